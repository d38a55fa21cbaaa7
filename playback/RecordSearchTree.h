#pragma once
// The group / device / channel tree of the playback window's search pages: one organisation
// root, the group chain of every device built from the store's groups, a node per device and a
// node per channel. The pages keep what differs (check boxes, refreshing channels in place);
// this keeps the nodes' data and their lookup. Does not own the tree widget.
//
// Threads: GUI thread only.
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;
struct DEVICE_INFO;
struct ORG_INFO;

class CRecordSearchTree
{
public:
    // Item data roles of the nodes and the node kinds under ROLE_KIND.
    enum { ROLE_ID = 33, ROLE_DEVICE = 34, ROLE_KIND = 35 };
    enum { NODE_GROUP = 0, NODE_DEVICE = 1, NODE_CHANNEL = 2 };

    void Attach(QTreeWidget *tree) { m_pTree = tree; }
    QTreeWidgetItem *Root() const { return m_pRoot; }

    // The node's kind, -1 for none.
    static int Kind(const QTreeWidgetItem *node);
    // The device's name, or its address when it has none.
    static QString DeviceLabel(const DEVICE_INFO &device);
    // The channel's name in the store, or "Channel" and its 1-based number.
    static QString ChannelName(long deviceId, int channel);
    // A channel node (0-based channel) of the given item type, not yet in the tree.
    static QTreeWidgetItem *NewChannelNode(long deviceId, int channel, int itemType);

    QTreeWidgetItem *FindGroupNode(int groupId) const;
    static QTreeWidgetItem *FindDeviceNodeUnder(QTreeWidgetItem *groupNode, long deviceId);
    QTreeWidgetItem *FindDeviceNode(long deviceId) const;
    // The device's node under its current group in the store (groupId when the store no longer
    // has it), or anywhere in the tree when it moved meanwhile.
    QTreeWidgetItem *LocateDevice(long deviceId, long groupId) const;
    // Adds the device's node, without channels, under its group (the group chain built first);
    // nullptr when the store does not know it, its group node has it already or its group chain
    // cannot be built.
    QTreeWidgetItem *AddDevice(long deviceId);
    // What to delete to take the device node away: the highest group above it left empty by it
    // (never the root), or the node itself.
    QTreeWidgetItem *RemovalTop(QTreeWidgetItem *deviceNode) const;

private:
    // The group's node, made with its chain of parents when missing; null when the chain
    // cannot be built.
    QTreeWidgetItem *AddGroupNode(const ORG_INFO &group, int depth = 0);

    QTreeWidget *m_pTree = nullptr;
    QTreeWidgetItem *m_pRoot = nullptr;
};
