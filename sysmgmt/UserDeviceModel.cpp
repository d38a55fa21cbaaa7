/*
 * Fills the checkable tree from the data store once, then keeps it in step through the slots. The
 * first fill and slot_AddDevice take the same path: EnsureGroupItem makes the missing groups from
 * the root down, then AddDeviceItem hangs the device below its group. Both delete slots ask
 * EmptiedChain how far up the removal reaches and leave the work to RemoveItem, which also frees
 * the nodes. Searches start at m_pRootItem, which is null as long as the tree has no item.
 */
#include "sysmgmt/UserDeviceModel.h"

#include "app/GlobalContext.h"
#include "app/ThreadCheck.h"
#include "mainwindow/DeviceListItems.h"
#include "store/DataCenter.h"

#include <cstring>

namespace {
CUserDeviceModel *g_pUserDeviceModel = nullptr;

// Deeper group chains than this are a broken store (a parent loop), not a tree.
constexpr int kMaxGroupDepth = 256;

// Links item and node both ways: the role holds the node, and the node points back to the item.
// Everything is set before the item joins the model, so no change signals go out for it. iconKind
// is 0 for groups and 1 for devices.
QStandardItem *NewNodeItem(const QString &text, UserDeviceNode *node, int iconKind)
{
    auto *item = new QStandardItem(text);
    if (QIcon *icon = CGlobalContext::GetInstance()->GetIcon(iconKind, 0))
        item->setIcon(*icon);
    item->setEditable(false);
    item->setDragEnabled(false);
    item->setDropEnabled(false);
    item->setCheckable(true);
    item->setCheckState(Qt::Unchecked);
    item->setData(TreeNodeValue(node), kTreeNodeRole);
    node->standardItem = item;
    return item;
}

// The cast holds because AddDeviceItem and EnsureGroupItem put a UserDeviceNode into each item
// they make.
UserDeviceNode *NodeOf(const QStandardItem *item)
{
    return static_cast<UserDeviceNode *>(TreeNodeOf(item));
}
} // namespace

CUserDeviceModel *CUserDeviceModel::GetInstance()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!g_pUserDeviceModel)
        g_pUserDeviceModel = new CUserDeviceModel;
    return g_pUserDeviceModel;
}

void CUserDeviceModel::ReleaseInstance()
{
    CORVANE_ASSERT_GUI_THREAD();
    delete g_pUserDeviceModel;
    g_pUserDeviceModel = nullptr;
}

bool CUserDeviceModel::HasInstance()
{
    return g_pUserDeviceModel != nullptr;
}

CUserDeviceModel::CUserDeviceModel(QObject *parent) : QStandardItemModel(0, 1, parent)
{
    CORVANE_ASSERT_GUI_THREAD();
    Build();
}

// The items do not own their nodes, so the tree is taken down through RemoveItem before the base
// class would delete the items alone. Clearing the global pointer here also covers a deletion that
// does not come through ReleaseInstance.
CUserDeviceModel::~CUserDeviceModel()
{
    RemoveItem(m_pRootItem, true);
    if (g_pUserDeviceModel == this)
        g_pUserDeviceModel = nullptr;
}

void CUserDeviceModel::Build()
{
    CDataCenter *store = CDataCenter::GetInstance();
    // Copies first: the store's cursor is not held while items are made.
    QList<DEVICE_INFO> devices;
    for (CDeviceRef info = store->GetFirstDevice(); info; info = store->GetNextDevice())
        devices.append(*info);
    for (const DEVICE_INFO &device : devices) {
        ORG_INFO group;
        // A device whose group the store does not know gets no item.
        if (store->GetGroup(device.OrgID, &group) != 0)
            continue;
        if (QStandardItem *groupItem = EnsureGroupItem(group))
            AddDeviceItem(groupItem, device);
    }
}

// Recurses upwards until it meets an existing item or the root, and makes items only on the way
// back, so a failure above leaves nothing half built. For group 5 below 3 below root 1 in an empty
// tree, the calls run 5, 3, 1 at depths 0, 1, 2, and the items are made in the order 1, 3, 5.
QStandardItem *CUserDeviceModel::EnsureGroupItem(const ORG_INFO &group, int depth)
{
    if (QStandardItem *found = FindGroupItem(m_pRootItem, group.ID))
        return found;
    if (depth > kMaxGroupDepth)
        return nullptr;
    QStandardItem *parentItem = nullptr;
    // The root is the group that names itself as its parent.
    if (group.OrgID != group.ID) {
        ORG_INFO parent;
        if (CDataCenter::GetInstance()->GetGroup(group.OrgID, &parent) != 0)
            return nullptr;
        parentItem = EnsureGroupItem(parent, depth + 1);
        if (!parentItem)
            return nullptr;
    } else if (m_pRootItem) {
        // A second group that is its own parent: the tree has one root.
        return nullptr;
    }
    auto *node = new UserDeviceNode;
    node->kind = TREE_NODE_GROUP;
    node->id = group.ID;
    QStandardItem *item = NewNodeItem(DeviceListItems::GroupText(group), node, 0);
    if (parentItem) {
        parentItem->appendRow(item);
    } else {
        appendRow(item);
        m_pRootItem = item;
    }
    return item;
}

void CUserDeviceModel::AddDeviceItem(QStandardItem *parent, const DEVICE_INFO &device)
{
    if (!parent)
        return;
    auto *node = new UserDeviceNode;
    node->kind = TREE_NODE_DEVICE;
    node->id = int(device.ID);
    // Copies 63 bytes at most; the last byte of the zero-initialised field stays 0 and ends the
    // text.
    std::memcpy(node->address, device.Adress, sizeof node->address - 1);
    node->port = device.Port;
    parent->appendRow(NewNodeItem(DeviceListItems::DeviceText(device), node, 1));
}

QStandardItem *CUserDeviceModel::FindGroupItem(QStandardItem *start, long groupId) const
{
    return DeviceListItems::FindGroupItem(start, groupId);
}

// The store's group wins over groupId, which counts only once the store has dropped the device, as
// can happen when a delete signal arrives.
QStandardItem *CUserDeviceModel::FindDeviceItem(long deviceId, long groupId) const
{
    DEVICE_INFO info;
    const long group =
        CDataCenter::GetInstance()->CopyDeviceInfo(deviceId, &info) ? long(info.OrgID) : groupId;
    return DeviceListItems::FindDeviceChild(FindGroupItem(m_pRootItem, group), deviceId);
}

QStandardItem *CUserDeviceModel::ChildAt(QStandardItem *parent, int row)
{
    if (!parent || row < 0 || row >= parent->rowCount())
        return nullptr;
    return parent->child(row, 0);
}

void CUserDeviceModel::UncheckAll()
{
    if (m_pRootItem)
        SetCheckRecursive(m_pRootItem, false);
}

void CUserDeviceModel::SetCheckRecursive(QStandardItem *item, bool checked)
{
    if (!item)
        return;
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    for (int row = 0; row < item->rowCount(); ++row)
        SetCheckRecursive(item->child(row, 0), checked);
}

QStandardItem *CUserDeviceModel::EmptiedChain(QStandardItem *item) const
{
    QStandardItem *top = nullptr;
    return DeviceListItems::FindTopEmptyGroup(m_pRootItem, item, &top) == 0 ? top : nullptr;
}

// Children go first, each taking its own node with it. The loop ends because removing child 0 with
// removeSelf set shortens the row count each time. With removeSelf false the item stays as an
// empty parent.
void CUserDeviceModel::RemoveItem(QStandardItem *item, bool removeSelf)
{
    if (!item)
        return;
    while (item->rowCount() > 0)
        RemoveItem(item->child(0, 0), true);
    if (!removeSelf)
        return;
    UserDeviceNode *node = NodeOf(item);
    QStandardItem *parent = item->parent();
    // Cleared before the row goes, so that no later search starts at a deleted item; the next
    // EnsureGroupItem may then make a new root.
    if (item == m_pRootItem)
        m_pRootItem = nullptr;
    // removeRow deletes the item; its node goes after it.
    if (parent)
        parent->removeRow(item->row());
    else
        removeRow(item->row());
    delete node;
}

void CUserDeviceModel::slot_UpDateDevice(long deviceId)
{
    CORVANE_ASSERT_GUI_THREAD();
    DEVICE_INFO info;
    if (!CDataCenter::GetInstance()->CopyDeviceInfo(deviceId, &info))
        return;
    if (QStandardItem *item = FindDeviceItem(deviceId, info.OrgID))
        item->setText(DeviceListItems::DeviceText(info));
}

void CUserDeviceModel::slot_AddDevice(long deviceId)
{
    CORVANE_ASSERT_GUI_THREAD();
    CDataCenter *store = CDataCenter::GetInstance();
    DEVICE_INFO info;
    ORG_INFO group;
    if (!store->CopyDeviceInfo(deviceId, &info) || store->GetGroup(info.OrgID, &group) != 0)
        return;
    QStandardItem *groupItem = EnsureGroupItem(group);
    // One item per device, also when the signal comes twice.
    if (groupItem && !DeviceListItems::FindDeviceChild(groupItem, deviceId))
        AddDeviceItem(groupItem, info);
}

// Removing the topmost emptied group takes the device with it and keeps the rule that only groups
// leading to a device are shown. If other devices still hold the group, just the device item goes.
void CUserDeviceModel::slot_DelDevice(long deviceId, long groupId)
{
    CORVANE_ASSERT_GUI_THREAD();
    QStandardItem *item = FindDeviceItem(deviceId, groupId);
    if (!item)
        return;
    if (QStandardItem *top = EmptiedChain(item))
        RemoveItem(top, true);
    else
        RemoveItem(item, true);
}

void CUserDeviceModel::slot_DelGroup(long groupId)
{
    CORVANE_ASSERT_GUI_THREAD();
    QStandardItem *item = FindGroupItem(m_pRootItem, groupId);
    if (!item)
        return;
    // The root is emptied but keeps its own item; another group goes with its whole subtree, or
    // with the parents that it alone kept filled.
    if (QStandardItem *top = EmptiedChain(item))
        RemoveItem(top, true);
    else
        RemoveItem(item, item != m_pRootItem);
}

void CUserDeviceModel::slot_UpDateGroup(long groupId)
{
    CORVANE_ASSERT_GUI_THREAD();
    QStandardItem *item = FindGroupItem(m_pRootItem, groupId);
    ORG_INFO group;
    if (item && CDataCenter::GetInstance()->GetGroup(groupId, &group) == 0)
        item->setText(DeviceListItems::GroupText(group));
}
