#pragma once
// A frame around one wrapped widget with eight size handles (SizeHandleRect) on its corners
// and edge middles; the right and bottom handles resize the frame itself, live. The TV wall
// wraps its grid panel in one, and every wall monitor is one.
//
// Threads: GUI thread only.
#include <QRect>
#include <QVector>
#include <QWidget>

class QFrame;
class SizeHandleRect;

class FormResizer : public QWidget
{
    Q_OBJECT

public:
    explicit FormResizer(QWidget *parent = nullptr);

    // Replaces the wrapped widget (the old one is taken out of the frame, not deleted).
    void setFormWindow(QWidget *widget);
    QWidget *FormWindow() const { return m_pFormWindow; }
    // Sets every handle to the state (0 hidden, 1 inactive, 2 active).
    void setState(int state);
    // Places the handles inside the inner frame, in its corners and at its edge middles. (Hides
    // QWidget::updateGeometry on purpose: the frame has no layout hints to refresh.)
    void updateGeometry();
    SizeHandleRect *Handle(int position) const { return m_handles.value(position); }

signals:
    void formWindowSizeChanged(const QRect &start, const QRect &end);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QFrame *m_pFrame;
    QVector<SizeHandleRect *> m_handles;
    QWidget *m_pFormWindow = nullptr;
};
