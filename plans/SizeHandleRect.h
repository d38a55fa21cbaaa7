#pragma once
// One of the eight square handles of a resize frame (FormResizer): dragging a handle on the
// right or bottom side resizes the resized widget live; the other handles only show the frame.
// Positions 0 top-left, 1 top, 2 top-right, 3 right, 4 bottom-right, 5 bottom, 6 bottom-left,
// 7 left. States 0 hidden, 1 shown (inactive outline), 2 shown (active outline); the face and
// the outlines are the skin's palette colours resizeHandle, resizeHandleInactive and
// resizeHandleActive.
//
// Threads: GUI thread only.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

class SizeHandleRect : public QWidget
{
    Q_OBJECT

public:
    enum { kHandleSize = 10 };

    SizeHandleRect(QWidget *parent, int position, QWidget *resized);

    int Position() const { return m_position; }
    int State() const { return m_state; }
    void setHandleState(int state);
    void tryResize(const QSize &delta);

signals:
    // A drag that changed the size has ended: rectangles from the origin to the press point
    // and to the last mouse point (in the resized widget), not the sizes.
    void mouseButtonReleased(const QRect &start, const QRect &end);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void chooseCursor();

    int m_position;
    QPoint m_startPoint;
    QPoint m_curPoint;
    QSize m_startSize;
    QSize m_curSize;
    QWidget *m_resizable;
    int m_state = 0;
};
