/*
 * Lets a strip drag the window two parent levels above it. The press records where the window and
 * the mouse were, each move adds the mouse's travel to that start, and the release ends the drag.
 */
#include "widgets/TopMoveWiget.h"

#include "app/ThreadCheck.h"

#include <QMouseEvent>

CTopMoveWiget::CTopMoveWiget(QWidget *parent) : QFrame(parent)
{
    CORVANE_ASSERT_GUI_THREAD();
}

QWidget *CTopMoveWiget::MovedWindow() const
{
    CORVANE_ASSERT_GUI_THREAD();
    return parentWidget() ? parentWidget()->parentWidget() : nullptr;
}

void CTopMoveWiget::mousePressEvent(QMouseEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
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
    CORVANE_ASSERT_GUI_THREAD();
    if (event->button() != Qt::LeftButton)
        return;
    m_bDragging = false;
    QWidget::mouseReleaseEvent(event);
}

void CTopMoveWiget::mouseMoveEvent(QMouseEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    QWidget *window = MovedWindow();
    if (!m_bDragging || !window || window->isFullScreen())
        return;
    // Global positions are needed because the strip moves along with the window. Window x 100,
    // pressed at 500, mouse now at 530: the window goes to 130.
    window->move(m_pressWindowPos + event->globalPosition().toPoint() - m_pressMousePos);
}
