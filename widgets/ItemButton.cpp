#include "widgets/ItemButton.h"

#include <QMouseEvent>

CItemButton::CItemButton(QWidget *parent)
    : QToolButton(parent)
{
}

CItemButton::CItemButton(const QString &text, QWidget *parent)
    : QToolButton(parent)
{
    setText(text);
}

void CItemButton::SetSize(int width, int height)
{
    setFixedHeight(height);
    setFixedWidth(width);
}

void CItemButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit pressed(this);
    QToolButton::mousePressEvent(event);
}
