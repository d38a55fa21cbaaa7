#pragma once
// The list of the e-map picture strip: starts the drag of its current entry itself (move only,
// with the entry's picture id in MyMimeData) and reports right presses with the current entry.
//
// Threads: the GUI thread only.
#include <QListWidget>
#include <QPoint>

class CMyListWidgetItem;

class CListWidgetWithDrag : public QListWidget
{
    Q_OBJECT
public:
    explicit CListWidgetWithDrag(QWidget *parent = nullptr);

    // Starts a move drag of the current entry; returns when the drop is over.
    void performDrag();

signals:
    void itemRclicked(CMyListWidgetItem *item);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QPoint m_pressPoint;
};
