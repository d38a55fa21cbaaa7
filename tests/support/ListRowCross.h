#pragma once
// Closing a row of a control list as a user does: onto the row's close cross, press, release.
// The cross is drawn once the row is shown; false when it never was.
#include "widgets/MyListItem.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>

inline bool PressRowCross(CMyListItem *row)
{
    if (!QTest::qWaitFor([row] { return row->isVisible() && !row->CrossRect().isEmpty(); }))
        return false;
    const QPoint at = row->CrossRect().center();
    auto send = [row, at](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), QPointF(row->mapToGlobal(at)), button, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(row, &event);
    };
    send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
    send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    return true;
}
