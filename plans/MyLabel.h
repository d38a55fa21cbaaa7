#pragma once
// A label of a wall monitor (its title and its screens) that knows its screen index and shows
// a green border while it has the keyboard focus. Mouse presses go on to the monitor.
//
// Threads: GUI thread only.
#include <QLabel>

class CMyLabel : public QLabel
{
    Q_OBJECT

public:
    explicit CMyLabel(QWidget *parent = nullptr);

    int index() const { return m_index; }
    void setIndex(int index) { m_index = index; }

    QSize sizeHint() const override { return QSize(30, 30); }
    QSize minimumSizeHint() const override { return QSize(30, 30); }

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    int m_index = 0;
};
