#include "widgets/TopMoveWiget.h"

#include <QMouseEvent>

CTopMoveWiget::CTopMoveWiget(QWidget *parent)
    : QFrame(parent)
{
}

QWidget *CTopMoveWiget::MovedWindow() const
{
    return parentWidget() ? parentWidget()->parentWidget() : nullptr;
}

void CTopMoveWiget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (event->position().toPoint().y() < 50)
        m_bDragging = true;
    if (QWidget *window = MovedWindow())
        m_pressWindowPos = window->pos();
    m_pressMousePos = event->globalPosition().toPoint();
}

void CTopMoveWiget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_bDragging = false;
    QWidget::mouseReleaseEvent(event);
}

void CTopMoveWiget::mouseMoveEvent(QMouseEvent *event)
{
    QWidget *window = MovedWindow();
    if (!m_bDragging || !window || window->isFullScreen())
        return;
    window->move(m_pressWindowPos + event->globalPosition().toPoint() - m_pressMousePos);
}
