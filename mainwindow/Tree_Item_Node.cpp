/*
 * Turns device-tree node records into item data and drag data, and back. An item holds the node's
 * address as a number, so that value is good only as long as the node itself lives. A drag holds a
 * header (version, process id, count) and then four integers per node; ReadTreeNodes checks the
 * header before it trusts the count.
 */
#include "mainwindow/Tree_Item_Node.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDropEvent>
#include <QMimeData>
#include <QModelIndex>
#include <QStandardItem>
#include <QTreeWidgetItem>

const char kTreeNodeMimeType[] = "application/x-corvane-tree-nodes";

namespace {
// Version of the drag record, so that a reader never misreads an older layout.
constexpr qint32 kTreeNodeMimeVersion = 1;
// A drag carries at most this many rows; more is not a drag a view produces.
constexpr qint32 kMaxDraggedNodes = 100000;
} // namespace

QVariant TreeNodeValue(const Tree_Item_Node *node)
{
    return QVariant(static_cast<qlonglong>(reinterpret_cast<quintptr>(node)));
}

Tree_Item_Node *TreeNodeFromValue(const QVariant &value)
{
    const qlonglong address = value.toLongLong();
    return address == 0 ? nullptr
                        : reinterpret_cast<Tree_Item_Node *>(static_cast<quintptr>(address));
}

Tree_Item_Node *TreeNodeOf(const QModelIndex &index)
{
    // The node is kept in column 0 alone, so an index from any other column of the row is led
    // there first.
    return index.isValid() ? TreeNodeFromValue(index.siblingAtColumn(0).data(kTreeNodeRole))
                           : nullptr;
}

Tree_Item_Node *TreeNodeOf(const QTreeWidgetItem *item)
{
    return item ? TreeNodeFromValue(item->data(0, kTreeNodeRole)) : nullptr;
}

Tree_Item_Node *TreeNodeOf(const QStandardItem *item)
{
    return item ? TreeNodeFromValue(item->data(kTreeNodeRole)) : nullptr;
}

void WriteTreeNodes(QMimeData *data, const QList<const Tree_Item_Node *> &nodes)
{
    if (!data)
        return;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The count goes out before the records, so null nodes are left out here by the same test as
    // in the loop below. Three nodes with one null give a count of 2, 16 header bytes and 32
    // record bytes.
    qint32 count = 0;
    for (const Tree_Item_Node *node : nodes)
        count += node ? 1 : 0;
    out << kTreeNodeMimeVersion << static_cast<qint64>(QCoreApplication::applicationPid()) << count;
    for (const Tree_Item_Node *node : nodes) {
        if (node)
            out << qint32(node->kind) << qint32(node->id) << qint32(node->channel)
                << qint32(node->channelType);
    }
    data->setData(QString::fromLatin1(kTreeNodeMimeType), bytes);
}

bool ReadTreeNodes(const QMimeData *data, QList<Tree_Item_Node> *nodes)
{
    if (!data || !nodes || !data->hasFormat(QString::fromLatin1(kTreeNodeMimeType)))
        return false;
    QDataStream in(data->data(QString::fromLatin1(kTreeNodeMimeType)));
    qint32 version = 0;
    qint64 pid = 0;
    qint32 count = 0;
    in >> version >> pid >> count;
    if (in.status() != QDataStream::Ok || version != kTreeNodeMimeVersion ||
        pid != static_cast<qint64>(QCoreApplication::applicationPid()) || count < 0 ||
        count > kMaxDraggedNodes)
        return false;
    // Records gather in a local list, so a record cut short leaves the caller's list as it was. On
    // success they replace its contents rather than add to them.
    QList<Tree_Item_Node> read;
    for (qint32 i = 0; i < count; ++i) {
        qint32 kind = 0, id = 0, channel = 0, channelType = 0;
        in >> kind >> id >> channel >> channelType;
        if (in.status() != QDataStream::Ok)
            return false;
        Tree_Item_Node node;
        node.kind = kind;
        node.id = id;
        node.channel = channel;
        node.channelType = channelType;
        read.append(node);
    }
    *nodes = read;
    return true;
}

bool ReadTreeNodes(const QDropEvent *event, QList<Tree_Item_Node> *nodes)
{
    // A drag from another program has no source object in this one.
    if (!event || !event->source())
        return false;
    // The process id in the header is still compared there.
    return ReadTreeNodes(event->mimeData(), nodes);
}
