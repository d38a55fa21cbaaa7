#pragma once
// The node record of every device-tree item of the client (the live view's tree and the device
// list models), and the two ways it travels:
// - inside the process, in item data role 33 of column 0, as a 64-bit integer holding the
//   node's address (0: no node); readers convert with toLongLong();
// - in drag data, as ids only (kind, id, channel, channel type) under kTreeNodeMimeType,
//   together with the dragging process's id, so that a drop never sees an address and a drop
//   from another program is refused.
//
// Threads: the node of an item is created, read and freed on the GUI thread only; the helpers
// below are for the GUI thread.
#include <QList>
#include <QVariant>

class QDropEvent;
class QMimeData;
class QModelIndex;
class QStandardItem;
class QTreeWidgetItem;

struct Tree_Item_Node
{
    int kind = 0;                    // TreeNodeKind
    int id = 0;                      // group id (kind 0) or device id (kinds 1 to 3)
    int channel = 0;                 // 0-based channel, alarm output or alarm input
    int channelType = 0;             // see the tree and the models that set it
    QTreeWidgetItem *item = nullptr; // the live-view tree item of a group or device node
};

enum TreeNodeKind {
    TREE_NODE_GROUP = 0,
    TREE_NODE_DEVICE = 1,
    TREE_NODE_CHANNEL = 2,
    TREE_NODE_ALARM_OUTPUT = 3
};

// Item data role of the node; role of the list model's filter letter.
constexpr int kTreeNodeRole = 33;
constexpr int kTreeFilterRole = 42;

// The drag format of device-tree rows: ids only, never addresses.
extern const char kTreeNodeMimeType[];

// The role-33 value of a node (0 for null).
QVariant TreeNodeValue(const Tree_Item_Node *node);
// The node that a role-33 value names; null for 0 or no value.
Tree_Item_Node *TreeNodeFromValue(const QVariant &value);
Tree_Item_Node *TreeNodeOf(const QModelIndex &index);
Tree_Item_Node *TreeNodeOf(const QTreeWidgetItem *item);
Tree_Item_Node *TreeNodeOf(const QStandardItem *item);

// Writes the ids of the nodes (null nodes are skipped) as kTreeNodeMimeType data.
void WriteTreeNodes(QMimeData *data, const QList<const Tree_Item_Node *> &nodes);
// The dragged nodes (item pointers null) when the data holds kTreeNodeMimeType written by this
// process; false otherwise.
bool ReadTreeNodes(const QMimeData *data, QList<Tree_Item_Node> *nodes);
// The same for a drop: false as well when the drag came from another program.
bool ReadTreeNodes(const QDropEvent *event, QList<Tree_Item_Node> *nodes);
