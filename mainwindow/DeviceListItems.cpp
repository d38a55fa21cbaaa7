/*
 * Builds the items of a device tree, finds them again and removes them. Each item made here
 * carries its Tree_Item_Node as data, and searches go by the node's kind and id, so changing an
 * item's text does not affect them. Destroying an item does not free its node: RemoveItem does
 * that, so rows have to leave the tree through it.
 */
#include "mainwindow/DeviceListItems.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "mainwindow/Tree_Item_Node.h"
#include "store/DataCenter.h"
#include "store/DeviceRecords.h"
#include "store/StoreTables.h"

#include <QMimeData>
#include <QStandardItem>
#include <QStandardItemModel>

#include <cstring>

namespace DeviceListItems {

namespace {
// The length is bounded by the field's size, so a name that fills its array without a terminating
// NUL is not read past the end.
QString FieldText(const char *field, size_t size)
{
    return QString::fromUtf8(field, int(strnlen(field, size)));
}
} // namespace

QString GroupText(const ORG_INFO &group)
{
    return QObject::tr(FieldText(group.OrgName, sizeof group.OrgName).toUtf8().constData());
}

QString DeviceText(const DEVICE_INFO &device)
{
    const QString name = FieldText(device.DevName, sizeof device.DevName);
    return name.isEmpty() ? FieldText(device.Adress, sizeof device.Adress) : name;
}

// Channels count from 0 but are shown from 1: channel 0 without a stored name becomes the
// translated word followed by 1. An index outside the table gets the same default.
QString ChannelText(const CHANNEL_NAME_TABLE *table, int channel)
{
    constexpr int kNames =
        int(sizeof(CHANNEL_NAME_TABLE::entries) / sizeof(CHANNEL_NAME_TABLE::entries[0]));
    if (table && channel >= 0 && channel < kNames) {
        const QString name =
            FieldText(table->entries[channel].name, sizeof table->entries[channel].name);
        if (!name.isEmpty())
            return name;
    }
    return QObject::tr("%1%2")
        .arg(CInitLanguage::GetInstance()->Translate(QStringLiteral("Channel")))
        .arg(channel + 1);
}

QStandardItem *NewItem(const QString &text, Tree_Item_Node *node, int iconKind)
{
    auto *item = new QStandardItem(text);
    if (QIcon *icon = CGlobalContext::GetInstance()->GetIcon(iconKind, 0))
        item->setIcon(*icon);
    item->setEditable(false);
    item->setData(TreeNodeValue(node), kTreeNodeRole);
    return item;
}

// Descends only through group items, so what lies below a device is never searched. An item
// without a node ends its branch.
QStandardItem *FindGroupItem(QStandardItem *from, long groupId)
{
    const Tree_Item_Node *node = TreeNodeOf(from);
    if (!node)
        return nullptr;
    if (node->kind == TREE_NODE_GROUP && node->id == groupId)
        return from;
    if (node->kind != TREE_NODE_GROUP)
        return nullptr;
    for (int i = 0; i < from->rowCount(); ++i) {
        if (QStandardItem *found = FindGroupItem(from->child(i), groupId))
            return found;
    }
    return nullptr;
}

QStandardItem *FindDeviceChild(QStandardItem *groupItem, long device)
{
    if (!groupItem)
        return nullptr;
    for (int i = 0; i < groupItem->rowCount(); ++i) {
        QStandardItem *child = groupItem->child(i);
        const Tree_Item_Node *node = TreeNodeOf(child);
        if (node && node->kind == TREE_NODE_DEVICE && node->id == device)
            return child;
    }
    return nullptr;
}

// Climbs while each parent is a group whose only row is the branch being removed. With root > A >
// B > device, where A holds just B and B just the device, *top becomes A; if A had a second row,
// it would be B. When it returns -1, *top is left untouched.
int FindTopEmptyGroup(QStandardItem *root, QStandardItem *item, QStandardItem **top)
{
    QStandardItem *found = nullptr;
    for (QStandardItem *parent = item ? item->parent() : nullptr; parent && parent != root;
         parent = parent->parent()) {
        const Tree_Item_Node *node = TreeNodeOf(parent);
        if (parent->rowCount() != 1 || !node || node->kind != TREE_NODE_GROUP)
            break;
        found = parent;
    }
    if (!found)
        return -1;
    *top = found;
    return 0;
}

void RemoveWithEmptyGroups(QStandardItemModel *model, QStandardItem **root, QStandardItem *item)
{
    if (!item)
        return;
    QStandardItem *top = nullptr;
    if (FindTopEmptyGroup(*root, item, &top) == 0)
        RemoveItem(model, root, top, true);
    else
        RemoveItem(model, root, item, item != *root);
}

void RenameGroupItem(QStandardItem *root, long group)
{
    QStandardItem *item = FindGroupItem(root, group);
    ORG_INFO info;
    if (item && CDataCenter::GetInstance()->GetGroup(group, &info) == 0)
        item->setText(GroupText(info));
}

void RemoveItem(QStandardItemModel *model, QStandardItem **root, QStandardItem *item,
                bool removeSelf)
{
    if (!item)
        return;
    // Takes child 0 each time because the remaining rows move up after a removal. Each nested call
    // removes its own item, so the loop ends.
    while (item->rowCount() > 0)
        RemoveItem(model, root, item->child(0), true);
    if (!removeSelf)
        return;
    // The node and parent are read now, since removing the row destroys the item. A top-level item
    // has no parent, and the invalid index then stands for the model's top level.
    Tree_Item_Node *node = TreeNodeOf(item);
    QStandardItem *parent = item->parent();
    const QModelIndex parentIndex = parent ? parent->index() : QModelIndex();
    if (item == *root)
        *root = nullptr;
    model->QStandardItemModel::removeRows(item->row(), 1, parentIndex);
    // Freed last, because views and other listeners may still read the node while the model
    // announces the removal.
    delete node;
}

QStringList MimeTypes()
{
    return {QString::fromLatin1(kTreeNodeMimeType)};
}

QMimeData *MimeData(const QModelIndexList &indexes)
{
    QList<const Tree_Item_Node *> nodes;
    for (const QModelIndex &index : indexes) {
        // A selected row can supply one index per column; taking column 0 alone adds its node
        // once.
        if (index.column() == 0)
            nodes.append(TreeNodeOf(index));
    }
    auto *data = new QMimeData;
    WriteTreeNodes(data, nodes);
    return data;
}

} // namespace DeviceListItems
