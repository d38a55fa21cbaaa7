#pragma once
// Mouse input on the TV wall's grid as the window system delivers it, with global positions.
#include "plans/GridPanel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

inline void SendMouse(QWidget *w, QEvent::Type type, QPoint global, Qt::MouseButton button,
                      Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(w->mapFromGlobal(global)), QPointF(global), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// Draws on the panel from the middle of 20-pixel cell `from` to the middle of cell `to`.
inline void Draw(CGridPanel *panel, QPoint from, QPoint to)
{
    const QPoint a = panel->mapToGlobal(from * 20 + QPoint(10, 10));
    const QPoint b = panel->mapToGlobal(to * 20 + QPoint(10, 10));
    SendMouse(panel, QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
    SendMouse(panel, QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton);
    SendMouse(panel, QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
}
