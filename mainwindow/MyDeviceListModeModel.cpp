/*
 * Builds a tree of groups, devices and their children from the store, limited by the mode mask,
 * and keeps it in step through slots. Load and slot_AddDevice take the same path: Accept checks
 * the device, AddGroup makes sure its chain of groups exists, and AddDevice appends the row and
 * its children. Rows hold copies of store texts, so a change in the store shows only after a slot
 * has run. m_pRootItem is where the searches for groups start.
 */
#include "mainwindow/MyDeviceListModeModel.h"

#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"
#include "controllers/ConfigureHandle.h"
#include "mainwindow/DeviceListItems.h"
#include "mainwindow/DeviceDirectory.h"
#include "mainwindow/Tree_Item_Node.h"
#include "store/DataCenter.h"

#include <vector>

namespace {
constexpr int kDecoderType = 4;
} // namespace

using namespace DeviceListItems;

// The tree is filled from the store first; the signals then carry only later changes. A login
// refreshes the channel names through the same slot as a rename. The group slots and
// slot_changeListMode are not connected here, so an owner that needs them connects or calls them
// itself.
CMyDeviceListModeModel::CMyDeviceListModeModel(ListMode mode, QObject *parent,
                                               CDeviceDirectory *devices,
                                               CConfigureHandle *configure)
    : QStandardItemModel(0, 1, parent), m_mode(mode)
{
    CORVANE_ASSERT_GUI_THREAD();
    Load();
    if (devices) {
        connect(devices, &CDeviceDirectory::sig_AddDevice, this,
                &CMyDeviceListModeModel::slot_AddDevice);
        connect(devices, &CDeviceDirectory::sig_DelDevice, this,
                &CMyDeviceListModeModel::slot_DelDevice);
        connect(devices, &CDeviceDirectory::sig_UpdateDevice, this,
                &CMyDeviceListModeModel::slot_UpDateDevice);
    }
    if (configure) {
        connect(configure, &CConfigureHandle::sig_RefreshChannelName, this,
                &CMyDeviceListModeModel::slot_RefreshChannelName);
        connect(configure, &CConfigureHandle::sig_deviceLogined, this,
                &CMyDeviceListModeModel::slot_RefreshChannelName);
    }
}

CMyDeviceListModeModel::~CMyDeviceListModeModel()
{
    RemoveAll();
}

// Reports success though nothing goes, so a caller cannot tell from the result. Qt's removeRow()
// ends up here as well, which is why the class takes its own rows out through the DeviceListItems
// helpers.
bool CMyDeviceListModeModel::removeRows(int, int, const QModelIndex &)
{
    return true;
}

QStringList CMyDeviceListModeModel::mimeTypes() const
{
    return MimeTypes();
}

QMimeData *CMyDeviceListModeModel::mimeData(const QModelIndexList &indexes) const
{
    return MimeData(indexes);
}

// Decoders need LIST_DECODER; other devices need LIST_ENCODER or LIST_CHANNEL. LIST_ALARMIN
// selects no device by itself: mask 8 alone gives an empty tree, while 9 lists the encoders with
// their alarm inputs.
bool CMyDeviceListModeModel::Accept(const DEVICE_INFO *device) const
{
    if (!device)
        return false;
    if (device->DevType == kDecoderType)
        return (m_mode & LIST_DECODER) != 0;
    return (m_mode & (LIST_ENCODER | LIST_CHANNEL)) != 0;
}

void CMyDeviceListModeModel::Load()
{
    CDataCenter *store = CDataCenter::GetInstance();
    // The store's walk takes no cursor from the caller, so it is finished before GetGroup and
    // CopyDeviceInfo are called; otherwise those calls would fall in the middle of it. Holding the
    // references also keeps the list usable after the walk.
    std::vector<CDeviceRef> devices;
    for (CDeviceRef info = store->GetFirstDevice(); info; info = store->GetNextDevice())
        devices.push_back(std::move(info));
    // Groups are added only on the way to an accepted device, so a group without one gets no row.
    // A device whose group cannot be read is left out.
    for (const CDeviceRef &info : devices) {
        ORG_INFO group;
        if (Accept(info.get()) && store->GetGroup(info->OrgID, &group) == 0 &&
            AddGroup(&group) == 0)
            AddDevice(FindGroupItem(m_pRootItem, group.ID), info->ID);
    }
}

// Adds the missing ancestors first, by recursion, and returns 0 when the group is in the tree. A
// root group is its own parent (OrgID equals ID). For group 5 under 2 under root 1, the calls go
// 5, 2, 1 and the rows are then added 1, 2, 5. If an ancestor cannot be read, the store's error
// code comes back and this group is not added.
int CMyDeviceListModeModel::AddGroup(ORG_INFO *group)
{
    if (FindGroupItem(m_pRootItem, group->ID))
        return 0;
    QStandardItem *parentItem = nullptr;
    if (group->OrgID != group->ID) {
        ORG_INFO parent;
        int result = CDataCenter::GetInstance()->GetGroup(group->OrgID, &parent);
        if (result != 0)
            return result;
        result = AddGroup(&parent);
        if (result != 0)
            return result;
        // The recursive call returns only a code, so the parent's row has to be looked up again.
        parentItem = FindGroupItem(m_pRootItem, parent.ID);
        if (!parentItem)
            return -1;
    }
    auto *node = new Tree_Item_Node;
    node->kind = TREE_NODE_GROUP;
    node->id = group->ID;
    QStandardItem *item = NewItem(GroupText(*group), node, 0);
    item->setDragEnabled(false);
    if (parentItem) {
        parentItem->appendRow(item);
    } else {
        appendRow(item);
        m_pRootItem = item;
    }
    return 0;
}

// Does not check for an existing row; callers must. Adds nothing when the group row is null or the
// store no longer has the device. Channels go in before alarm inputs, so the video channels come
// first among the children.
void CMyDeviceListModeModel::AddDevice(QStandardItem *groupItem, long device)
{
    DEVICE_INFO info;
    if (!groupItem || !CDataCenter::GetInstance()->CopyDeviceInfo(device, &info))
        return;
    auto *node = new Tree_Item_Node;
    node->kind = TREE_NODE_DEVICE;
    node->id = int(device);
    QStandardItem *item = NewItem(DeviceText(info), node, 1);
    item->setDragEnabled(true);
    groupItem->appendRow(item);
    AddChannels(item, info.TotalChannel);
    AddAlarmInputs(item, info.AlarmChannel);
}

// Children take the device id from the parent's node, so the item must already carry one. Only the
// mode bit is tested here, not the device type: with mask 6 decoders get channel rows too.
void CMyDeviceListModeModel::AddChannels(QStandardItem *deviceItem, int count)
{
    const Tree_Item_Node *deviceNode = TreeNodeOf(deviceItem);
    if (!deviceNode || !(m_mode & LIST_CHANNEL))
        return;
    CHANNEL_NAME_TABLE table;
    const bool haveTable =
        CDataCenter::GetInstance()->GetChannelNameTable(deviceNode->id, &table) == 0;
    for (int i = 0; i < count; ++i) {
        auto *node = new Tree_Item_Node;
        node->kind = TREE_NODE_CHANNEL;
        node->id = deviceNode->id;
        node->channel = i;
        // Type 1 marks a video channel and 0 an alarm input. Both use the same node kind, so this
        // field is what tells them apart in slot_RefreshChannelName.
        node->channelType = 1;
        deviceItem->appendRow(NewItem(ChannelText(haveTable ? &table : nullptr, i), node, 2));
    }
}

void CMyDeviceListModeModel::AddAlarmInputs(QStandardItem *deviceItem, int count)
{
    const Tree_Item_Node *deviceNode = TreeNodeOf(deviceItem);
    if (!deviceNode || count <= 0 || !(m_mode & LIST_ALARMIN))
        return;
    const QString alarm = CInitLanguage::GetInstance()->Translate(QStringLiteral("AlarmChannel"));
    for (int i = 0; i < count; ++i) {
        auto *node = new Tree_Item_Node;
        node->kind = TREE_NODE_CHANNEL;
        node->id = deviceNode->id;
        node->channel = i;
        node->channelType = 0;
        // Numbers are zero-based in the node and one-based on screen: the third input has channel
        // 2 and a label ending in 3.
        deviceItem->appendRow(NewItem(QStringLiteral("%1%2").arg(alarm).arg(i + 1), node, 5));
    }
}

// The namespace must be spelled out: the bare name would find this method and recurse without end.
QStandardItem *CMyDeviceListModeModel::FindGroupItem(QStandardItem *from, long groupId) const
{
    return DeviceListItems::FindGroupItem(from, groupId);
}

// The group recorded in the store wins. groupId counts only when the store no longer has the
// device, as can happen when a deletion is reported after the fact.
QStandardItem *CMyDeviceListModeModel::FindDeviceItem(long device, long groupId) const
{
    DEVICE_INFO info;
    const long group =
        CDataCenter::GetInstance()->CopyDeviceInfo(device, &info) ? info.OrgID : groupId;
    return FindDeviceChild(FindGroupItem(m_pRootItem, group), device);
}

void CMyDeviceListModeModel::RemoveItem(QStandardItem *item, bool removeSelf)
{
    DeviceListItems::RemoveItem(this, &m_pRootItem, item, removeSelf);
}

void CMyDeviceListModeModel::RemoveAll()
{
    RemoveItem(m_pRootItem, true);
    // m_pRootItem names only the root added last; the loop clears any other top-level rows.
    while (rowCount() > 0) {
        QStandardItem *root = item(0);
        DeviceListItems::RemoveItem(this, &root, root, true);
    }
}

void CMyDeviceListModeModel::slot_changeListMode(ListMode mode)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (mode == m_mode)
        return;
    // The order matters. Load reads the new mode through Accept and the Add methods, and it does
    // not look for existing device rows, so without RemoveAll first the devices would be listed
    // twice.
    m_mode = mode;
    RemoveAll();
    Load();
}

void CMyDeviceListModeModel::slot_AddDevice(long device)
{
    CORVANE_ASSERT_GUI_THREAD();
    CDataCenter *store = CDataCenter::GetInstance();
    DEVICE_INFO info;
    ORG_INFO group;
    if (!store->CopyDeviceInfo(device, &info) || !Accept(&info) ||
        store->GetGroup(info.OrgID, &group) != 0)
        return;
    // A device that already has a row is left alone, so a repeated signal adds no second one.
    if (AddGroup(&group) != 0 || FindDeviceItem(device, group.ID))
        return;
    AddDevice(FindGroupItem(m_pRootItem, group.ID), device);
}

void CMyDeviceListModeModel::slot_DelDevice(long device, long group)
{
    CORVANE_ASSERT_GUI_THREAD();
    RemoveWithEmptyGroups(this, &m_pRootItem, FindDeviceItem(device, group));
}

void CMyDeviceListModeModel::slot_UpDateDevice(long device)
{
    CORVANE_ASSERT_GUI_THREAD();
    DEVICE_INFO info;
    if (!CDataCenter::GetInstance()->CopyDeviceInfo(device, &info))
        return;
    QStandardItem *item = FindDeviceItem(device, info.OrgID);
    if (!item)
        return;
    if (item->rowCount() != info.TotalChannel) {
        // Passing false keeps the device row itself and clears only what is below it.
        RemoveItem(item, false);
        AddChannels(item, info.TotalChannel);
        AddAlarmInputs(item, info.AlarmChannel);
    }
    const QString text = tr(DeviceText(info).toUtf8().constData());
    if (item->text() != text)
        item->setText(text);
}

void CMyDeviceListModeModel::slot_RefreshChannelName(long device)
{
    CORVANE_ASSERT_GUI_THREAD();
    // The 0 is just the fallback group for a device the store does not have.
    QStandardItem *item = FindDeviceItem(device, 0);
    if (!item)
        return;
    CHANNEL_NAME_TABLE table;
    const bool haveTable = CDataCenter::GetInstance()->GetChannelNameTable(device, &table) == 0;
    for (int i = 0; i < item->rowCount(); ++i) {
        QStandardItem *child = item->child(i);
        const Tree_Item_Node *node = TreeNodeOf(child);
        // Alarm inputs are passed over, as their labels do not come from the channel name table.
        // The number is read from the node, not from the row position, because a device may have
        // alarm rows as well.
        if (node && node->kind == TREE_NODE_CHANNEL && node->channelType == 1)
            child->setText(ChannelText(haveTable ? &table : nullptr, node->channel));
    }
}

void CMyDeviceListModeModel::slot_DelGroup(long group)
{
    CORVANE_ASSERT_GUI_THREAD();
    RemoveWithEmptyGroups(this, &m_pRootItem, FindGroupItem(m_pRootItem, group));
}

void CMyDeviceListModeModel::slot_UpDateGroup(long group)
{
    CORVANE_ASSERT_GUI_THREAD();
    RenameGroupItem(m_pRootItem, group);
}
