#pragma once
// Small helpers of the widget tests: mouse events with an explicit global position (a drag
// moves the window under the pointer, so widget-relative positions would drift), enter and
// leave, keys to the focused widget, and solid pictures to tell button states apart.
#include <QApplication>
#include <QColor>
#include <QDir>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>
#include <QtTest>

namespace widgettest {

inline void sendMouse(QWidget *w, QEvent::Type type, const QPoint &local, const QPoint &global,
                      Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(local), QPointF(global), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

inline void enter(QWidget *w)
{
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(w->mapToGlobal(QPoint(1, 1))));
    QApplication::sendEvent(w, &e);
}

inline void leave(QWidget *w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

// A key typed by the user goes to the focused widget and climbs to its parents.
inline void typeKey(QWidget *window, Qt::Key key)
{
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QTest::keyClick(target, key);
}

// Writes a solid picture of the colour and returns its path.
inline QString solidPicture(const QString &dir, const QString &name, const QColor &color)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(color);
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name);
    if (!image.save(path))
        qWarning() << "cannot write" << path;
    return path;
}

// The colour in the middle of a widget as drawn.
inline QColor centreColor(QWidget *w)
{
    const QImage image = w->grab().toImage();
    return image.pixelColor(image.width() / 2, 2);
}

} // namespace widgettest
