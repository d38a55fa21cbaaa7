#pragma once
// Drag data of device-tree rows for drop tests, as the program's trees make it (ids, never
// addresses), and a drop delivered while a drag of this program runs, as a real drag and drop
// does. Header only: tests that use it link the main window's library (the node record).
//
//   QMimeData *data = DeviceTreeDrag::Channels(cam, {0, 1, 2});
//   DeviceTreeDrag::DropDuringDrag(table, data);     // the target sees a drop from this program
//   DeviceTreeDrag::DropFromOutside(table, data2);   // no drag of this program: another program's
//
// DropDuringDrag needs a platform with drag and drop (xcb); the offscreen platform ends every
// drag at once. The test's (GUI) thread.
#include "mainwindow/Tree_Item_Node.h"

#include <QCoreApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace DeviceTreeDrag {

inline QMimeData *Nodes(const QList<Tree_Item_Node> &nodes)
{
    QList<const Tree_Item_Node *> pointers;
    for (const Tree_Item_Node &node : nodes)
        pointers.append(&node);
    auto *data = new QMimeData;
    WriteTreeNodes(data, pointers);
    return data;
}

// Channel rows (kind 2, video channels) of one device.
inline QMimeData *Channels(long device, const QList<int> &channels)
{
    QList<Tree_Item_Node> nodes;
    for (int channel : channels) {
        Tree_Item_Node node;
        node.kind = TREE_NODE_CHANNEL;
        node.id = int(device);
        node.channel = channel;
        node.channelType = 1;
        nodes.append(node);
    }
    return Nodes(nodes);
}

// Sends the drop to the target from inside a running drag whose source is `source` (the target
// when null); takes the data. True when the target accepted the drop.
inline bool DropDuringDrag(QWidget *target, QMimeData *data, QObject *source = nullptr)
{
    bool accepted = false;
    QPointer<QWidget> guard(target);
    auto *drag = new QDrag(source ? source : target);
    drag->setMimeData(data);
    QTimer::singleShot(50, [&] {
        if (guard) {
            QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction | Qt::CopyAction, data,
                                  Qt::LeftButton, {});
            QCoreApplication::sendEvent(guard, &enter);
            QDropEvent drop(QPointF(5, 5), Qt::MoveAction, data, Qt::LeftButton, {});
            QCoreApplication::sendEvent(guard, &drop);
            accepted = drop.isAccepted();
        }
        QDrag::cancel();
    });
    drag->exec(Qt::MoveAction | Qt::CopyAction);
    return accepted;
}

// A drop with no drag of this program running, as one from another program arrives.
inline bool DropFromOutside(QWidget *target, QMimeData *data)
{
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::MoveAction, data, Qt::LeftButton, {});
    drop.ignore();
    QCoreApplication::sendEvent(target, &drop);
    delete data;
    return drop.isAccepted();
}

} // namespace DeviceTreeDrag
