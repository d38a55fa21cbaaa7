/*
 * Announces a left press with the button itself as argument, so one slot can serve many buttons,
 * then lets QToolButton handle the press.
 */
#include "widgets/ItemButton.h"

#include "app/ThreadCheck.h"

#include <QMouseEvent>

CItemButton::CItemButton(QWidget *parent) : QToolButton(parent)
{
    CORVANE_ASSERT_GUI_THREAD();
}

CItemButton::CItemButton(const QString &text, QWidget *parent) : QToolButton(parent)
{
    CORVANE_ASSERT_GUI_THREAD();
    setText(text);
}

void CItemButton::SetSize(int width, int height)
{
    CORVANE_ASSERT_GUI_THREAD();
    setFixedHeight(height);
    setFixedWidth(width);
}

void CItemButton::mousePressEvent(QMouseEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    // Other mouse buttons emit nothing here but still reach the base class.
    if (event->button() == Qt::LeftButton)
        emit pressed(this);
    QToolButton::mousePressEvent(event);
}
