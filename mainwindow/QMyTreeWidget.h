#pragma once
// A QTreeWidget with its own drag start. Inside the live view's device tree it is, hidden, the
// store of the tree items. Its drags carry numbers and node ids, never addresses, and it takes
// drags only from another tree of its kind in this program (a drop inserts nothing).
// GUI thread only.
#include <QPoint>
#include <QTreeWidget>

class QMyTreeWidget : public QTreeWidget
{
    Q_OBJECT
public:
    // The format of the number the drag carries (the dragged item's what's-this data).
    static const char kDragFormat[];
    static const char kDragText[];

    explicit QMyTreeWidget(QWidget *parent = nullptr);

    // Starts a move drag of the current item (nothing without one).
    void PerformDrag();
    // The model index of an item, for the view that shows this tree's model.
    QModelIndex IndexOf(const QTreeWidgetItem *item) const { return indexFromItem(item); }

signals:
    void RclickDeviceTree(QTreeWidgetItem *item, int column);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    // A view dragging rows of this model gets the rows' node ids, never their addresses.
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override;

private:
    bool AcceptsDrag(const QDropEvent *event) const;

    QPoint m_dragStart;
};
