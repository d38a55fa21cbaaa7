#pragma once
// What the two device list models (CMyDeviceListModel, CMyDeviceListModeModel) build their
// items from and how they find and remove them: one place for the item rules both share.
//
// Threads: GUI thread only (the models' thread).
#include <QModelIndexList>
#include <QString>

struct CHANNEL_NAME_TABLE;
struct DEVICE_INFO;
struct ORG_INFO;
struct Tree_Item_Node;
class QMimeData;
class QStandardItem;
class QStandardItemModel;

namespace DeviceListItems {

// Item text of a group, a device (its name, or its address when the name is empty) and a
// channel (its stored name, or the numbered default when the table is missing or the name
// empty).
QString GroupText(const ORG_INFO &group);
QString DeviceText(const DEVICE_INFO &device);
QString ChannelText(const CHANNEL_NAME_TABLE *table, int channel);

// A new item carrying a new node (owned through the item: RemoveItem frees it) and the
// device-tree icon (iconKind, 0); not editable.
QStandardItem *NewItem(const QString &text, Tree_Item_Node *node, int iconKind);

// from itself when it is the group, else the first match among the children of group items,
// depth first; null when from is null or nothing matches.
QStandardItem *FindGroupItem(QStandardItem *from, long groupId);
// The direct device child of groupItem with that device id.
QStandardItem *FindDeviceChild(QStandardItem *groupItem, long device);
// The highest group above item that would be left empty without it (root never): 0 and *top,
// or -1.
int FindTopEmptyGroup(QStandardItem *root, QStandardItem *item, QStandardItem **top);
// Removes the children of item and, with removeSelf, the item itself, freeing every node; the
// root item is removed as a row of the model and *root cleared. Rows go through the model's
// base row removal.
void RemoveItem(QStandardItemModel *model, QStandardItem **root, QStandardItem *item,
                bool removeSelf);
// Removes a device's or group's item together with the highest group it leaves empty; the
// root item loses only its children. Nothing for a null item.
void RemoveWithEmptyGroups(QStandardItemModel *model, QStandardItem **root, QStandardItem *item);
// Gives a group's item below root the group's name from the store (nothing when either is
// missing).
void RenameGroupItem(QStandardItem *root, long group);
// The drag data of rows: their node ids (never addresses).
QMimeData *MimeData(const QModelIndexList &indexes);
QStringList MimeTypes();

} // namespace DeviceListItems
