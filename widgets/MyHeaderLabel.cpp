#include "widgets/MyHeaderLabel.h"

#include "app/ThreadCheck.h"

#include <QPainter>

CMyHeaderLabel::CMyHeaderLabel(const QString &text, QWidget *parent) : QFrame(parent), m_text(text)
{
    CORVANE_ASSERT_GUI_THREAD();
}

void CMyHeaderLabel::SetText(const QString &text)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_text = text;
    update();
}

void CMyHeaderLabel::paintEvent(QPaintEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.drawText(rect().adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}
