#pragma once
// A strip inside a larger frameless window that drags that window (two levels up) with the
// left button pressed in its top 50 pixels; a full-screen window is not moved. GUI thread only.
#include <QFrame>
#include <QPoint>

class CTopMoveWiget : public QFrame
{
    Q_OBJECT

public:
    explicit CTopMoveWiget(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QWidget *MovedWindow() const;

    bool m_bDragging = false;
    QPoint m_pressWindowPos;
    QPoint m_pressMousePos;
};
