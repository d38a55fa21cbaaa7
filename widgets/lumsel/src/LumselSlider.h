#pragma once
// A thin slider of the grid windows (progress in thousandths, volume 0..10): a click or a drag
// puts the value under the mouse, the release reports it. Values set from outside are ignored
// while the user drags. GUI thread only.
#include <QWidget>

class CLumselSlider : public QWidget
{
    Q_OBJECT
public:
    CLumselSlider(int maximum, QWidget *parent);

    void SetValue(int value);
    int Value() const { return m_value; }
    int Maximum() const { return m_max; }
    bool IsDragging() const { return m_dragging; }
    QSize sizeHint() const override;

signals:
    void sig_released(int value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int ValueAt(int x) const;

    int m_max;
    int m_value = 0;
    bool m_dragging = false;
};
