/*
 * Starts drags of the current item by hand and decides which drags may enter or land. A press
 * records the start point, a move measures the distance from it, and PerformDrag packs the payload
 * and runs the drag. The enter, move and drop handlers share one test, AcceptsDrag. Drags begun by
 * a view on this tree's model bypass PerformDrag and get their payload from mimeData.
 */
#include "mainwindow/QMyTreeWidget.h"

#include "app/ThreadCheck.h"
#include "mainwindow/Tree_Item_Node.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>

const char QMyTreeWidget::kDragFormat[] = "mydata";
const char QMyTreeWidget::kDragText[] = "sssss";

QMyTreeWidget::QMyTreeWidget(QWidget *parent) : QTreeWidget(parent)
{
    CORVANE_ASSERT_GUI_THREAD();
    setAcceptDrops(true);
}

void QMyTreeWidget::mousePressEvent(QMouseEvent *event)
{
    // The base class goes first because it makes the pressed item current, and the right-click
    // signal below reports the current item.
    QTreeWidget::mousePressEvent(event);
    // Compares for equality, so a press while another button is held counts as neither case.
    if (event->buttons() == Qt::LeftButton)
        m_dragStart = event->position().toPoint();
    else if (event->buttons() == Qt::RightButton && currentItem())
        emit RclickDeviceTree(currentItem(), 0);
}

void QMyTreeWidget::mouseMoveEvent(QMouseEvent *event)
{
    // The distance is the sum of both axes: from (10,10) to (16,14) it is 6 + 4 = 10, enough for a
    // start distance of 10.
    if ((event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - m_dragStart).manhattanLength() >=
            QApplication::startDragDistance())
        PerformDrag();
    QTreeWidget::mouseMoveEvent(event);
}

void QMyTreeWidget::PerformDrag()
{
    CORVANE_ASSERT_GUI_THREAD();
    QTreeWidgetItem *item = currentItem();
    if (!item)
        return;
    auto *data = new QMimeData;
    data->setText(QString::fromLatin1(kDragText));
    data->setData(QString::fromLatin1(kDragFormat),
                  QByteArray::number(item->data(0, Qt::WhatsThisRole).toLongLong()));
    // An item without a node still drags, carrying just the text and the number.
    if (const Tree_Item_Node *node = TreeNodeOf(item))
        WriteTreeNodes(data, {node});
    // The drag takes ownership of the data, and Qt disposes of the drag object, so neither is
    // deleted here.
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    const QIcon icon = item->icon(0);
    if (!icon.isNull())
        drag->setPixmap(icon.pixmap(25, 25));
    // Blocks in an event loop of its own until the drag is dropped or cancelled.
    drag->exec(Qt::MoveAction);
}

bool QMyTreeWidget::AcceptsDrag(const QDropEvent *event) const
{
    // Only another tree of this program: a drag of another program has no source here.
    QObject *source = event->source();
    // The tree refuses its own drags as well.
    return source && source != this && qobject_cast<QMyTreeWidget *>(source);
}

void QMyTreeWidget::dragEnterEvent(QDragEnterEvent *event)
{
    if (AcceptsDrag(event)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void QMyTreeWidget::dragMoveEvent(QDragMoveEvent *event)
{
    if (AcceptsDrag(event)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void QMyTreeWidget::dropEvent(QDropEvent *event)
{
    // The drop is taken so the source sees a move, but nothing is inserted.
    if (AcceptsDrag(event)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

QStringList QMyTreeWidget::mimeTypes() const
{
    return {QString::fromLatin1(kTreeNodeMimeType)};
}

QMimeData *QMyTreeWidget::mimeData(const QList<QTreeWidgetItem *> &items) const
{
    QList<const Tree_Item_Node *> nodes;
    for (const QTreeWidgetItem *item : items)
        nodes.append(TreeNodeOf(item));
    auto *data = new QMimeData;
    WriteTreeNodes(data, nodes);
    return data;
}
