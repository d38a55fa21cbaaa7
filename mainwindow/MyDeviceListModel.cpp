/*
 * Holds the full tree of groups, devices and video channels for the pages that share it, with a
 * filter letter on each row for the proxy to match. The constructor loads the store's devices
 * once; later changes come in through the slots, which read the store again and touch only the
 * rows concerned. Only the two channel-name signals are connected here, so the device and group
 * slots depend on someone else connecting them. Adding runs from AddGroup to AddDevice to
 * AddChannels.
 */
#include "mainwindow/MyDeviceListModel.h"

#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"
#include "controllers/ConfigureHandle.h"
#include "mainwindow/DeviceListItems.h"
#include "mainwindow/Tree_Item_Node.h"
#include "store/DataCenter.h"

namespace {
CMyDeviceListModel *g_pDeviceListModel = nullptr;

constexpr int kDecoderType = 4;
} // namespace

using namespace DeviceListItems;

// The first call fills the tree from the store as it is then; devices stored later appear only
// through slot_AddDevice.
CMyDeviceListModel *CMyDeviceListModel::GetInstance()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!g_pDeviceListModel)
        g_pDeviceListModel = new CMyDeviceListModel;
    return g_pDeviceListModel;
}

// Pointers from earlier GetInstance calls are dead after this. The next call builds a new model.
void CMyDeviceListModel::ReleaseInstance()
{
    CORVANE_ASSERT_GUI_THREAD();
    delete g_pDeviceListModel;
    g_pDeviceListModel = nullptr;
}

CMyDeviceListModel::CMyDeviceListModel(QObject *parent) : QStandardItemModel(0, 1, parent)
{
    CORVANE_ASSERT_GUI_THREAD();
    Load();
    // Channel names change when the user asks the device for them and at every login (the
    // login reads them into the store); both arrive from the main window's message thread.
    CConfigureHandle *configure = CConfigureHandle::GetInstance();
    connect(configure, &CConfigureHandle::sig_RefreshChannelName, this,
            &CMyDeviceListModel::slot_RefreshChannelName);
    connect(configure, &CConfigureHandle::sig_deviceLogined, this,
            &CMyDeviceListModel::slot_RefreshChannelName);
}

CMyDeviceListModel::~CMyDeviceListModel()
{
    RemoveAll();
}

// Qt's removeRow() leads here too, so inside the class it would remove nothing; use RemoveItem.
bool CMyDeviceListModel::removeRows(int, int, const QModelIndex &)
{
    return true;
}

QStringList CMyDeviceListModel::mimeTypes() const
{
    return MimeTypes();
}

QMimeData *CMyDeviceListModel::mimeData(const QModelIndexList &indexes) const
{
    return MimeData(indexes);
}

void CMyDeviceListModel::Load()
{
    CDataCenter *store = CDataCenter::GetInstance();
    // All devices are collected before the store is asked for anything else, since the position of
    // the walk is not held here and other calls would interrupt it.
    std::vector<CDeviceRef> devices;
    for (CDeviceRef info = store->GetFirstDevice(); info; info = store->GetNextDevice())
        devices.push_back(std::move(info));
    for (const CDeviceRef &info : devices) {
        ORG_INFO group;
        if (store->GetGroup(info->OrgID, &group) == 0 && AddGroup(&group) == 0)
            AddDevice(FindGroupItem(m_pRootItem, group.ID), info->ID);
    }
}

// Returns 0 when the group is in the tree, whether just added or found. A group whose OrgID equals
// its own ID is a root and becomes a top-level row. Any other group first gets its parent by
// recursion: for group 7 under root 3, row 3 is added, then looked up, then given row 7. A failed
// read of the parent ends the chain with the store's code, and -1 means the parent's row was not
// found.
int CMyDeviceListModel::AddGroup(ORG_INFO *group)
{
    if (FindGroupItem(m_pRootItem, group->ID))
        return 0;
    if (group->OrgID == group->ID) {
        auto *node = new Tree_Item_Node;
        node->kind = TREE_NODE_GROUP;
        node->id = group->ID;
        QStandardItem *item = NewItem(GroupText(*group), node, 0);
        item->setDragEnabled(false);
        item->setData(QStringLiteral("R"), kTreeFilterRole);
        appendRow(item);
        m_pRootItem = item;
        return 0;
    }
    ORG_INFO parent;
    int result = CDataCenter::GetInstance()->GetGroup(group->OrgID, &parent);
    if (result != 0)
        return result;
    result = AddGroup(&parent);
    if (result != 0)
        return result;
    QStandardItem *parentItem = FindGroupItem(m_pRootItem, parent.ID);
    if (!parentItem)
        return -1;
    auto *node = new Tree_Item_Node;
    node->kind = TREE_NODE_GROUP;
    node->id = group->ID;
    QStandardItem *item = NewItem(GroupText(*group), node, 0);
    item->setDragEnabled(false);
    item->setData(QStringLiteral("R"), kTreeFilterRole);
    parentItem->appendRow(item);
    return 0;
}

// The caller makes sure that the device has no row yet. A null group row, or a device gone from
// the store, adds nothing.
void CMyDeviceListModel::AddDevice(QStandardItem *groupItem, long device)
{
    DEVICE_INFO info;
    if (!groupItem || !CDataCenter::GetInstance()->CopyDeviceInfo(device, &info))
        return;
    auto *node = new Tree_Item_Node;
    node->kind = TREE_NODE_DEVICE;
    node->id = int(device);
    QStandardItem *item = NewItem(DeviceText(info), node, 1);
    item->setEditable(true);
    item->setDragEnabled(false);
    // The letter is set before the row is appended, so the filter proxy already finds it when it
    // judges the inserted row.
    item->setData(info.DevType == kDecoderType ? QStringLiteral("D") : QStringLiteral("E"),
                  kTreeFilterRole);
    groupItem->appendRow(item);
    AddChannels(item, info.TotalChannel);
}

// Appends one row per channel in order, so row i is channel i; slot_RefreshChannelName relies on
// that. A count of 0 adds none. When the name table cannot be read, ChannelText gets null in its
// place.
void CMyDeviceListModel::AddChannels(QStandardItem *deviceItem, int count)
{
    const Tree_Item_Node *deviceNode = TreeNodeOf(deviceItem);
    if (!deviceNode)
        return;
    CHANNEL_NAME_TABLE table;
    const bool haveTable =
        CDataCenter::GetInstance()->GetChannelNameTable(deviceNode->id, &table) == 0;
    QList<QStandardItem *> items;
    for (int i = 0; i < count; ++i) {
        auto *node = new Tree_Item_Node;
        node->kind = TREE_NODE_CHANNEL;
        node->id = deviceNode->id;
        node->channel = i;
        QStandardItem *item = NewItem(ChannelText(haveTable ? &table : nullptr, i), node, 2);
        item->setData(QStringLiteral("C"), kTreeFilterRole);
        items.append(item);
    }
    for (QStandardItem *item : items)
        deviceItem->appendRow(item);
}

QStandardItem *CMyDeviceListModel::FindGroupItem(QStandardItem *from, long groupId) const
{
    // Without the namespace this would call itself.
    return DeviceListItems::FindGroupItem(from, groupId);
}

// Searches the group the store gives for the device. groupId is used only if the store has no such
// device, so for a known device the argument makes no difference.
QStandardItem *CMyDeviceListModel::FindDeviceItem(long device, long groupId) const
{
    DEVICE_INFO info;
    const long group =
        CDataCenter::GetInstance()->CopyDeviceInfo(device, &info) ? info.OrgID : groupId;
    return FindDeviceChild(FindGroupItem(m_pRootItem, group), device);
}

void CMyDeviceListModel::RemoveItem(QStandardItem *item, bool removeSelf)
{
    DeviceListItems::RemoveItem(this, &m_pRootItem, item, removeSelf);
}

void CMyDeviceListModel::RemoveAll()
{
    RemoveItem(m_pRootItem, true);
    // A store with several root groups leaves further top-level rows; they go too.
    while (rowCount() > 0) {
        QStandardItem *root = item(0);
        // The loop ends only because the helper really takes the row out. With removeRow() in its
        // place the row count would stay the same and the loop would not end, as removeRows does
        // nothing here.
        DeviceListItems::RemoveItem(this, &root, root, true);
    }
}

void CMyDeviceListModel::slot_AddDevice(long device)
{
    CORVANE_ASSERT_GUI_THREAD();
    CDataCenter *store = CDataCenter::GetInstance();
    DEVICE_INFO info;
    ORG_INFO group;
    if (!store->CopyDeviceInfo(device, &info) || store->GetGroup(info.OrgID, &group) != 0)
        return;
    // AddGroup must succeed first, since the new row needs its group row. A device already listed
    // stays as it is.
    if (AddGroup(&group) != 0 || FindDeviceItem(device, group.ID))
        return;
    AddDevice(FindGroupItem(m_pRootItem, group.ID), device);
}

// The signal brings the group along because the device may already be gone from the store, and
// then its group cannot be read there.
void CMyDeviceListModel::slot_DelDevice(long device, long group)
{
    CORVANE_ASSERT_GUI_THREAD();
    RemoveWithEmptyGroups(this, &m_pRootItem, FindDeviceItem(device, group));
}

void CMyDeviceListModel::slot_UpDateDevice(long device)
{
    CORVANE_ASSERT_GUI_THREAD();
    DEVICE_INFO info;
    if (!CDataCenter::GetInstance()->CopyDeviceInfo(device, &info))
        return;
    QStandardItem *item = FindDeviceItem(device, info.OrgID);
    if (!item)
        return;
    // Channels are the only children in this model, so the row count is the channel count. Going
    // from 4 to 8 channels drops the 4 rows and adds 8 new ones; with an equal count the rows and
    // their names stay, and renaming is left to slot_RefreshChannelName.
    if (item->rowCount() != info.TotalChannel) {
        RemoveItem(item, false);
        AddChannels(item, info.TotalChannel);
    }
    const QString text = tr(DeviceText(info).toUtf8().constData());
    // Setting a text makes the model announce a change, so an equal text is not set again.
    if (item->text() != text)
        item->setText(text);
}

// Works by row position, which equals the channel number here. Without a name table the rows get
// the translated word and a one-based number, so row 0 ends in 1. A device without a row is
// ignored.
void CMyDeviceListModel::slot_RefreshChannelName(long device)
{
    CORVANE_ASSERT_GUI_THREAD();
    QStandardItem *item = FindDeviceItem(device, 0);
    if (!item)
        return;
    CHANNEL_NAME_TABLE table;
    const bool haveTable = CDataCenter::GetInstance()->GetChannelNameTable(device, &table) == 0;
    for (int i = 0; i < item->rowCount(); ++i) {
        QStandardItem *child = item->child(i);
        if (haveTable)
            child->setText(ChannelText(&table, i));
        else
            child->setText(QStringLiteral("%1%2")
                               .arg(CInitLanguage::GetInstance()->Translate(
                                   QStringLiteral("Playback.Channel")))
                               .arg(i + 1));
    }
}

void CMyDeviceListModel::slot_DelGroup(long group)
{
    CORVANE_ASSERT_GUI_THREAD();
    RemoveWithEmptyGroups(this, &m_pRootItem, FindGroupItem(m_pRootItem, group));
}

void CMyDeviceListModel::slot_UpDateGroup(long group)
{
    CORVANE_ASSERT_GUI_THREAD();
    RenameGroupItem(m_pRootItem, group);
}
