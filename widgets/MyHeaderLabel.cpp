/*
 * Paints a text shortened to the cell's width and shows the whole text as a tooltip when it was
 * cut; painting and the cut test both measure against TextRect.
 */
#include "widgets/MyHeaderLabel.h"

#include "app/ThreadCheck.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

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

QRect CMyHeaderLabel::TextRect() const
{
    return rect().adjusted(3, 0, 0, 0);
}

bool CMyHeaderLabel::IsTextElided() const
{
    // A text that just fits is not cut: a cell 103 pixels wide leaves 100, so an advance of 100
    // gives false and 101 gives true.
    return fontMetrics().horizontalAdvance(m_text) > TextRect().width();
}

void CMyHeaderLabel::paintEvent(QPaintEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect place = TextRect();
    painter.drawText(place, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(m_text, Qt::ElideRight, place.width()));
}

bool CMyHeaderLabel::event(QEvent *event)
{
    // A cut text shows whole on hover, unless the cell has a tooltip of its own.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        if (IsTextElided())
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), m_text, this);
        else
            QToolTip::hideText();
        // Handled in both cases, so the event does not go on to QFrame.
        return true;
    }
    return QFrame::event(event);
}
