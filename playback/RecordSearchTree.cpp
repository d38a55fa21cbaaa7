/*
 * Builds and searches a tree whose nodes carry their id and kind as item data, so lookups compare
 * those and not the texts. AddDevice reads a device from the store, has AddGroupNode make the
 * group chain from the root down, and hangs the device under its group. LocateDevice looks under
 * one group first and then through the whole tree from m_pRoot. RemovalTop tells the caller which
 * node to delete so that no emptied groups stay behind. Attach must come before the first
 * AddDevice, because the root is put straight into the widget.
 */
#include "playback/RecordSearchTree.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "store/DataCenter.h"

#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <functional>

namespace {

// Depth-first search through group nodes only. A device or channel ends its branch, so one whose
// id equals groupId is not taken for the group.
QTreeWidgetItem *FindGroupBelow(QTreeWidgetItem *node, int groupId)
{
    if (!node || CRecordSearchTree::Kind(node) != CRecordSearchTree::NODE_GROUP)
        return nullptr;
    if (node->data(0, CRecordSearchTree::ROLE_ID).toInt() == groupId)
        return node;
    for (int i = 0; i < node->childCount(); ++i) {
        if (QTreeWidgetItem *found = FindGroupBelow(node->child(i), groupId))
            return found;
    }
    return nullptr;
}

// The node kind doubles as the icon number: 0 for a group, 1 for a device, 2 for a channel. With
// no icon the node just shows its text.
void SetIcon(QTreeWidgetItem *node, int kind)
{
    if (QIcon *icon = CGlobalContext::GetInstance()->GetIcon(kind, 0))
        node->setIcon(0, *icon);
}

} // namespace

int CRecordSearchTree::Kind(const QTreeWidgetItem *node)
{
    return node ? node->data(0, ROLE_KIND).toInt() : -1;
}

QString CRecordSearchTree::DeviceLabel(const DEVICE_INFO &device)
{
    // qstrnlen stops at the end of the field, so a name that fills it without a closing zero is
    // not read past its end.
    const QString name =
        QString::fromUtf8(device.DevName, int(qstrnlen(device.DevName, sizeof device.DevName)));
    return name.isEmpty() ? QString::fromUtf8(device.Adress,
                                              int(qstrnlen(device.Adress, sizeof device.Adress)))
                          : name;
}

QString CRecordSearchTree::ChannelName(long deviceId, int channel)
{
    const QString name = CDataCenter::GetInstance()->GetChannelName(deviceId, channel);
    if (!name.isEmpty())
        return name;
    // Channels count from 0 in the data and from 1 on screen: channel 0 without a stored name
    // shows the translated word followed by 1.
    return QStringLiteral("%1%2")
        .arg(CInitLanguage::GetInstance()->Translate(QStringLiteral("Playback.Channel")))
        .arg(channel + 1);
}

QTreeWidgetItem *CRecordSearchTree::NewChannelNode(long deviceId, int channel, int itemType)
{
    auto *node = new QTreeWidgetItem(itemType);
    node->setText(0, ChannelName(deviceId, channel));
    node->setData(0, ROLE_ID, channel);
    // The channel number under ROLE_ID repeats from device to device; only together with this id
    // does it name one channel.
    node->setData(0, ROLE_DEVICE, qlonglong(deviceId));
    node->setData(0, ROLE_KIND, NODE_CHANNEL);
    SetIcon(node, NODE_CHANNEL);
    return node;
}

QTreeWidgetItem *CRecordSearchTree::FindGroupNode(int groupId) const
{
    return FindGroupBelow(m_pRoot, groupId);
}

QTreeWidgetItem *CRecordSearchTree::FindDeviceNodeUnder(QTreeWidgetItem *groupNode, long deviceId)
{
    if (!groupNode)
        return nullptr;
    for (int i = 0; i < groupNode->childCount(); ++i) {
        QTreeWidgetItem *child = groupNode->child(i);
        // The kind is tested as well, since a subgroup among the children may have the same number
        // as the device.
        if (Kind(child) == NODE_DEVICE && child->data(0, ROLE_ID).toLongLong() == deviceId)
            return child;
    }
    return nullptr;
}

QTreeWidgetItem *CRecordSearchTree::FindDeviceNode(long deviceId) const
{
    std::function<QTreeWidgetItem *(QTreeWidgetItem *)> walk =
        [&](QTreeWidgetItem *node) -> QTreeWidgetItem * {
        if (!node)
            return nullptr;
        // A device node ends its branch whether it matches or not, so channel nodes are not
        // visited.
        if (Kind(node) == NODE_DEVICE)
            return node->data(0, ROLE_ID).toLongLong() == deviceId ? node : nullptr;
        for (int i = 0; i < node->childCount(); ++i) {
            if (QTreeWidgetItem *found = walk(node->child(i)))
                return found;
        }
        return nullptr;
    };
    return walk(m_pRoot);
}

QTreeWidgetItem *CRecordSearchTree::LocateDevice(long deviceId, long groupId) const
{
    int group = int(groupId);
    DEVICE_INFO device;
    if (CDataCenter::GetInstance()->CopyDeviceInfo(deviceId, &device))
        group = device.OrgID;
    if (QTreeWidgetItem *node = FindDeviceNodeUnder(FindGroupNode(group), deviceId))
        return node;
    return FindDeviceNode(deviceId); // moved to another group meanwhile
}

QTreeWidgetItem *CRecordSearchTree::AddGroupNode(const ORG_INFO &group, int depth)
{
    // A group already in the tree ends the climb, so a second device of the same group reuses the
    // whole chain.
    if (QTreeWidgetItem *existing = FindGroupNode(group.ID))
        return existing;
    // A cycle in the group file would otherwise recurse without end.
    if (depth > 64)
        return nullptr;
    // The root is its own parent (or, in files that write it so, names the parent 0 that no
    // group has). A group under a root numbered 0, as the first-run tree numbers it, names 0
    // too, and is no root.
    bool root = group.OrgID == group.ID;
    QTreeWidgetItem *parentNode = nullptr;
    if (!root) {
        ORG_INFO parent;
        if (CDataCenter::GetInstance()->GetGroup(group.OrgID, &parent) != 0) {
            if (group.OrgID != 0)
                return nullptr;
            root = true;
        } else {
            // The parent is made before its child, so a chain that fails further up leaves no
            // half-built groups in the tree.
            parentNode = AddGroupNode(parent, depth + 1);
            if (!parentNode)
                return nullptr;
        }
    }
    if (root && m_pRoot)
        return nullptr; // a second root: the tree shows one organisation
    auto *node = new QTreeWidgetItem(0);
    node->setText(
        0, QString::fromUtf8(group.OrgName, int(qstrnlen(group.OrgName, sizeof group.OrgName))));
    node->setData(0, ROLE_ID, group.ID);
    node->setData(0, ROLE_KIND, NODE_GROUP);
    SetIcon(node, NODE_GROUP);
    if (parentNode) {
        parentNode->addChild(node);
    } else {
        m_pTree->addTopLevelItem(node);
        m_pRoot = node;
    }
    // An item can be expanded only once it belongs to a tree widget, so this follows the
    // insertion.
    node->setExpanded(true);
    return node;
}

QTreeWidgetItem *CRecordSearchTree::AddDevice(long deviceId)
{
    DEVICE_INFO device;
    CDataCenter *store = CDataCenter::GetInstance();
    if (!store->CopyDeviceInfo(deviceId, &device))
        return nullptr;
    if (FindDeviceNodeUnder(FindGroupNode(device.OrgID), deviceId))
        return nullptr;
    ORG_INFO group;
    if (store->GetGroup(device.OrgID, &group) != 0)
        return nullptr;
    // A device whose group chain cannot be built gets no node.
    QTreeWidgetItem *groupNode = AddGroupNode(group);
    if (!groupNode)
        return nullptr;
    auto *node = new QTreeWidgetItem(0);
    node->setText(0, DeviceLabel(device));
    node->setData(0, ROLE_ID, qlonglong(deviceId));
    node->setData(0, ROLE_KIND, NODE_DEVICE);
    SetIcon(node, NODE_DEVICE);
    groupNode->addChild(node);
    groupNode->setExpanded(true);
    return node;
}

QTreeWidgetItem *CRecordSearchTree::RemovalTop(QTreeWidgetItem *deviceNode) const
{
    QTreeWidgetItem *highest = deviceNode;
    // Climbs while the parent is a group with this one child. For root, A, B, device in a single
    // line the result is A; with a second child under A it is B. The root ends the climb even if
    // the removal empties it.
    while (QTreeWidgetItem *parent = highest->parent()) {
        if (Kind(parent) != NODE_GROUP || parent == m_pRoot || parent->childCount() != 1)
            break;
        highest = parent;
    }
    return highest;
}
