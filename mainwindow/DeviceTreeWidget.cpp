/*
 * Builds the tree of groups and devices from the store and keeps it in step, with child rows for
 * channels and alarm outputs while a device is online. A new device enters through slot_AddDevice,
 * which first makes the groups missing above it. A state change enters through HandleDeviceState,
 * which reads the store and emits signals whose slots find the item by device id. AddGroupItem and
 * AddDeviceItem register their items in m_liveItems and an id map, and DeleteItem takes them out
 * again, so group and device items must be made and deleted through these methods. What the user
 * asks for leaves through m_actions.
 */
#include "mainwindow/DeviceTreeWidget.h"
#include "app/LogCategories.h"
#include "ui_DeviceTreeWidget.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/IsolatedName.h"
#include "app/ThreadCheck.h"
#include "controllers/ConfigureHandle.h"
#include "controllers/RealPlayHandle.h"
#include "app/messages/DeviceConfigMessages.h"
#include "app/messages/DeviceMessages.h"
#include "mainwindow/MainWidget.h"
#include "mainwindow/QMyTreeWidget.h"
#include "mainwindow/Tree_Item_Node.h"
#include "media/DecodeChannelMgr.h"
#include "store/DataCenter.h"
#include "widgets/ElidedNames.h"
#include "widgets/MyFilterProxyModel.h"
#include "widgets/MyFilterTreeView.h"
#include "widgets/TipsDlg.h"

#include <QCursor>
#include <QDebug>
#include <QMenu>
#include <QMouseEvent>

#include <cstring>

namespace {

QString Translate(const QString &key)
{
    return CInitLanguage::GetInstance()->Translate(key);
}

// The text of a recorder's channel: its stored name, or the numbered default when the table is
// missing, does not reach that far or holds an empty name.
QString ChannelText(const CHANNEL_NAME_TABLE *table, int channel)
{
    // The table's capacity is taken from its type, so the range check below follows when the array
    // changes size.
    constexpr int kNames =
        int(sizeof(CHANNEL_NAME_TABLE::entries) / sizeof(CHANNEL_NAME_TABLE::entries[0]));
    if (table && channel >= 0 && channel < kNames) {
        // strnlen stops at the field's size, because a name that fills the field has no
        // terminating zero.
        const char *name = table->entries[channel].name;
        const QString text =
            QString::fromUtf8(name, int(strnlen(name, sizeof(table->entries[channel].name))));
        if (!text.isEmpty())
            return text;
    }
    // Channels count from 0 inside the program and from 1 on screen: channel 4 without a stored
    // name shows the translated word followed by 5.
    return QStringLiteral("%1%2")
        .arg(Translate(QStringLiteral("Playback.Channel")))
        .arg(channel + 1);
}

// The text of a device: its name, or its address when the name is empty. Both fields are read up
// to their size at most, so neither needs a terminating zero.
QString DeviceText(const DEVICE_INFO &device)
{
    const QString name =
        QString::fromUtf8(device.DevName, int(strnlen(device.DevName, sizeof device.DevName)));
    return name.isEmpty()
               ? QString::fromUtf8(device.Adress, int(strnlen(device.Adress, sizeof device.Adress)))
               : name;
}

QString GroupText(const ORG_INFO &group)
{
    return QString::fromUtf8(group.OrgName, int(strnlen(group.OrgName, sizeof group.OrgName)));
}

// Here kind 0 is a group, 1 a recorder, 2 a channel, 3 a camera and 4 an alarm output. State 0 is
// the picture for online or switched on and 1 the one for the opposite; groups use state 0. When
// the context has no icon for the pair, the item keeps the one it had.
void SetIcon(QTreeWidgetItem *item, int kind, int state)
{
    if (QIcon *icon = CGlobalContext::GetInstance()->GetIcon(kind, state))
        item->setIcon(0, *icon);
}

} // namespace

CDeviceTreeWidget::CDeviceTreeWidget(const Controllers &controllers, QWidget *parent)
    : QWidget(parent), m_pUi(new Ui::CDeviceTreeWidget)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->setupUi(this);
    // The tree widget is a child of this widget and stays hidden: it is only the store of the
    // items, while the view from the form is what the user sees.
    m_pTree = new QMyTreeWidget(this);
    m_pTree->setColumnCount(1);
    m_pTree->hide();

    CGlobalContext *context = CGlobalContext::GetInstance();
    if (context->GetOemType() == CGlobalContext::OEM_VANDEL)
        setStyleSheet(QStringLiteral("background:rgb(0,0,0);color:rgb(255,255,255);"));
    else
        setStyleSheet(context->GetStyleValue(QStringLiteral("/MultiView/MAIN_BKGround")));

    CMyFilterTreeView *view = m_pUi->m_devTreeView;
    view->setFocusPolicy(Qt::NoFocus);
    view->setDropIndicatorShown(true);
    // The view shows the items through its filter proxy, so an index of the view and an index of
    // the tree's model are not interchangeable. ViewIndex and NodeOfViewIndex convert between
    // them.
    view->setModel(m_pTree->model());
    view->SetDefaultDoubleClick(false);
    // Names end in "..." inside the panel, whole on hover, instead of running past its edge.
    FitTreeNamesToView(view);

    const QMargins margins = context->GetMainSideContentMargins();
    const int width = context->GetMainSideWidth() - margins.left() - margins.right();
    // The panel gets the side width less its margins, for example 300 with margins of 10 on both
    // sides gives 280. When nothing is left the width stays free, as a fixed width of zero or less
    // would hide the tree.
    if (width > 0)
        setFixedWidth(width);
    m_pUi->verticalLayout->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_pUi->verticalLayout->setSizeConstraint(QLayout::SetMaximumSize);

    connect(view, &QTreeView::doubleClicked, this, &CDeviceTreeWidget::OnNMDblclkTree1);
    connect(view, &CMyFilterTreeView::rightClicked, this, &CDeviceTreeWidget::OnClickTreeItem);
    connect(view, &CMyFilterTreeView::leftClicked, this, &CDeviceTreeWidget::OnLeftClickTreeItem);
    // These three signals come back to this same object. With Qt's automatic connection they run
    // at once when emitted on the GUI thread and are queued when emitted on another one, in the
    // order of emission. A direct connection here would let a foreign thread change the items.
    connect(this, &CDeviceTreeWidget::OnCreateDevChannelItem, this,
            &CDeviceTreeWidget::CreateDevChannelItemOf);
    connect(this, &CDeviceTreeWidget::OnSetDevImage, this, &CDeviceTreeWidget::SetDevImageOf);
    connect(this, &CDeviceTreeWidget::OnDeleteDevTreeItem, this,
            &CDeviceTreeWidget::DeleteDevTreeItemOf);
    connect(controllers.configure, &CConfigureHandle::sig_RefreshChannelName, this,
            &CDeviceTreeWidget::slot_RefreshChannelName);
    connect(controllers.configure, &CConfigureHandle::sig_syncDeviceTimeDone, this,
            &CDeviceTreeWidget::slot_SyncDeviceTimeDone);

    InstallDefaultActions(controllers);
    LoadTree();
}

CDeviceTreeWidget::~CDeviceTreeWidget()
{
    // The nodes are plain structs that the items only point to, so Qt would not free them with the
    // tree. They are released here, while m_pTree still exists; the tree itself goes later as a
    // child widget.
    CORVANE_ASSERT_GUI_THREAD();
    // Every top-level group goes, so that every node is freed and no group record keeps an item.
    while (m_pTree->topLevelItemCount() > 0)
        slot_DeleteDevTreeItem(m_pTree->topLevelItem(0), true);
    delete m_pUi;
}

// The lambdas keep the raw controller pointers, so both controllers must live as long as an action
// can be called. Callers invoke the members without testing them, which is why the two the side
// panel hands in get an empty function here and not an unset one.
void CDeviceTreeWidget::InstallDefaultActions(const Controllers &controllers)
{
    CRealPlayHandle *live = controllers.liveView;
    CConfigureHandle *configure = controllers.configure;
    m_actions.loginDevice = [live](long device) { live->LoginDevice(device); };
    m_actions.openVideo = [live](long device, int channel, int streamType, int window) {
        live->OpenVideo(device, channel, streamType, window, CRealPlayHandle::OPEN_KIND_LIVE);
    };
    m_actions.closeVideoByChannel = [live](long device, int channel) {
        live->CloseVideoByChannel(device, channel);
    };
    m_actions.startTalk = [live](long device, int codec) { live->StartTalk(device, codec); };
    m_actions.stopTalk = [live](long device) { live->StopTalk(device); };
    m_actions.stopAllSound = [] { StopAllSound(); };
    // The main window's: the side panel hands them in.
    m_actions.setActiveWnd = [](int) {};
    // The remote configuration is the main window's page: the side panel hands it in.
    m_actions.showRemoteConfigure = [](long) {};
    // These go through the configuration handle; the replies of the first two come back as the
    // output's icon (through the main window) and as the handle's name-refresh signal.
    m_actions.ioControl = [configure](long device, int output, int type, bool on) {
        configure->IoControl(device, output, type, on ? 1 : 0);
    };
    m_actions.refreshChannelInfo = [configure](long device) {
        configure->RefreshChannelInfo(device);
    };
    // Its outcome comes back as the handle's signal: a refusal is told (slot_SyncDeviceTimeDone).
    m_actions.syncDeviceTime = [configure](long device) { configure->AskSyncDeviceTime(device); };
}

void CDeviceTreeWidget::slot_SyncDeviceTimeDone(long deviceId, bool ok)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (ok)
        return;
    // In the words of the remote configuration's Time tab, with the device they concern.
    DEVICE_INFO device;
    // The answer can arrive after the device was deleted. The store then has no record and the
    // message shows the bare id instead of the name.
    const QString name = CDataCenter::GetInstance()->CopyDeviceInfo(deviceId, &device)
                             ? IsolatedName(DeviceText(device))
                             : QString::number(deviceId);
    // The three texts are put in by a single arg call, which replaces the markers in one pass.
    // With chained calls a device name that holds "%3" would be taken for a marker.
    TipsDlg(this).ShowMessage(QStringLiteral("%1 (%2): %3")
                                  .arg(Translate(QStringLiteral("Dev.Sync time")), name,
                                       Translate(QStringLiteral("Cfg.Save failed"))),
                              Translate(QStringLiteral("System.Prompt")), true, 0);
}

CMyFilterTreeView *CDeviceTreeWidget::View() const
{
    return m_pUi->m_devTreeView;
}

// Goes from the item to its index in the hidden tree's model and then through the proxy. A row
// that the filter leaves out has no index in the view, so callers must check the result before
// using it.
QModelIndex CDeviceTreeWidget::ViewIndex(const QTreeWidgetItem *item) const
{
    if (!item)
        return QModelIndex();
    return m_pUi->m_devTreeView->FilterModel()->mapFromSource(m_pTree->IndexOf(item));
}

// The reverse of ViewIndex. The node returned still belongs to its item and dies with it, so a
// caller that runs an event loop has to copy it first.
Tree_Item_Node *CDeviceTreeWidget::NodeOfViewIndex(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    return TreeNodeOf(m_pUi->m_devTreeView->FilterModel()->mapToSource(index));
}

void CDeviceTreeWidget::ExpandItem(QTreeWidgetItem *item)
{
    // An item that is filtered out cannot be expanded and is passed over.
    const QModelIndex index = ViewIndex(item);
    if (index.isValid())
        m_pUi->m_devTreeView->expand(index);
}

// --- building -------------------------------------------------------------------------------

void CDeviceTreeWidget::LoadTree()
{
    // Devices bring their groups with them, so a group with no device in it or below it gets no
    // item. Only the first top-level group is opened at the start.
    AddAllDevices();
    if (m_pTree->topLevelItemCount() > 0)
        ExpandItem(m_pTree->topLevelItem(0));
}

void CDeviceTreeWidget::AddAllDevices()
{
    // The ids are collected before any item is made, so that no other store call falls between
    // GetFirstDevice and GetNextDevice while the walk is under way.
    CDataCenter *store = CDataCenter::GetInstance();
    QList<long> devices;
    for (CDeviceRef info = store->GetFirstDevice(); info; info = store->GetNextDevice())
        devices.append(info->ID);
    for (long device : devices)
        slot_AddDevice(device);
}

// Climbs from the group to its topmost parent and makes the missing items on the way back down.
// With group 5 in 2 and 2 in 1, the call for 5 first makes 1, then 2, then 5. The climb ends at a
// group that already has an item or at one that is its own parent.
QTreeWidgetItem *CDeviceTreeWidget::AddGroupItem(const ORG_INFO &group)
{
    if (QTreeWidgetItem *existing = m_groupItems.value(group.ID))
        return existing;
    QTreeWidgetItem *parentItem = nullptr;
    // A group whose OrgID is its own ID is a top-level group.
    if (group.OrgID != group.ID) {
        ORG_INFO parent;
        // The parents are settled before the item is allocated, so an unknown parent leaves no
        // half-built chain and nothing to free.
        if (CDataCenter::GetInstance()->GetGroup(group.OrgID, &parent) != 0)
            return nullptr;
        parentItem = AddGroupItem(parent);
        if (!parentItem)
            return nullptr;
    }
    auto *item = new QTreeWidgetItem;
    item->setText(0, GroupText(group));
    auto *node = new Tree_Item_Node;
    node->kind = TREE_NODE_GROUP;
    node->id = group.ID;
    node->item = item;
    item->setData(0, kTreeNodeRole, TreeNodeValue(node));
    SetIcon(item, 0, 0);
    if (parentItem)
        parentItem->addChild(item);
    else
        m_pTree->addTopLevelItem(item);
    // Both containers must know the item: m_liveItems lets the slots accept its pointer, and
    // m_groupItems keeps a second device of this group from making the group again.
    m_liveItems.insert(item);
    m_groupItems.insert(group.ID, item);
    return item;
}

void CDeviceTreeWidget::AddDeviceItem(QTreeWidgetItem *groupItem, long deviceId)
{
    CDataCenter *store = CDataCenter::GetInstance();
    DEVICE_INFO device;
    // AddGroupItem hands over null when the group chain is broken, and such a device is not shown.
    // A device that already has an item is left alone, so adding it twice does no harm.
    if (!groupItem || m_deviceItems.contains(deviceId) || !store->CopyDeviceInfo(deviceId, &device))
        return;
    auto *item = new QTreeWidgetItem;
    item->setText(0, DeviceText(device));
    auto *node = new Tree_Item_Node;
    node->kind = TREE_NODE_DEVICE;
    node->id = int(deviceId);
    node->item = item;
    item->setData(0, kTreeNodeRole, TreeNodeValue(node));
    // A device starts as not logged in.
    SetIcon(item, IsCameraType(device.DevType) ? 3 : 1, 1);
    groupItem->addChild(item);
    m_liveItems.insert(item);
    m_deviceItems.insert(deviceId, item);
}

void CDeviceTreeWidget::slot_AddDevice(long deviceId)
{
    // Also serves the first load, through AddAllDevices. The new item has no children yet; they
    // come with the online event.
    CORVANE_ASSERT_GUI_THREAD();
    CDataCenter *store = CDataCenter::GetInstance();
    DEVICE_INFO device;
    if (!store->CopyDeviceInfo(deviceId, &device))
        return;
    ORG_INFO group;
    if (store->GetGroup(device.OrgID, &group) != 0)
        return;
    AddDeviceItem(AddGroupItem(group), deviceId);
}

void CDeviceTreeWidget::slot_CreateDevChannelItem(QTreeWidgetItem *deviceItem, long deviceId,
                                                  int channelCount, int alarmOutCount,
                                                  bool cameraDevice)
{
    CORVANE_ASSERT_GUI_THREAD();
    // Only the live item of that very device: a stale pointer of a deleted device is ignored.
    if (!deviceItem || m_deviceItems.value(deviceId) != deviceItem || deviceItem->childCount() > 0)
        return;
    // A camera gets no channel rows, because its device item itself stands for channel 0.
    if (!cameraDevice) {
        CHANNEL_NAME_TABLE table;
        const bool haveTable =
            CDataCenter::GetInstance()->GetChannelNameTable(deviceId, &table) == 0;
        for (int i = 0; i < channelCount; ++i) {
            auto *item = new QTreeWidgetItem;
            item->setText(0, ChannelText(haveTable ? &table : nullptr, i));
            auto *node = new Tree_Item_Node;
            node->kind = TREE_NODE_CHANNEL;
            node->id = int(deviceId);
            // Only the channel number and the kind tell the children apart. A recorder with 4
            // channels and 2 outputs has channels 0 to 3 followed by outputs 0 and 1, so a search
            // by number must test the kind as well.
            node->channel = i;
            item->setData(0, kTreeNodeRole, TreeNodeValue(node));
            SetIcon(item, 2, 1);
            deviceItem->addChild(item);
        }
    }
    for (int j = 0; j < alarmOutCount; ++j) {
        auto *item = new QTreeWidgetItem;
        item->setText(0, QStringLiteral("%1%2")
                             .arg(Translate(QStringLiteral("Dev.Alarm output Channel")))
                             .arg(j + 1));
        auto *node = new Tree_Item_Node;
        node->kind = TREE_NODE_ALARM_OUTPUT;
        node->id = int(deviceId);
        node->channel = j;
        // For an output this field holds whether it is on: 1 for on, 0 for off. It starts as off,
        // slot_SetChannelImage updates it and the double click reads it to choose the opposite
        // state.
        node->channelType = 0;
        item->setData(0, kTreeNodeRole, TreeNodeValue(node));
        SetIcon(item, 4, 1);
        deviceItem->addChild(item);
    }
    // The index is expanded after the children are in place. A camera stays closed even when it
    // has alarm outputs.
    if (!cameraDevice)
        ExpandItem(deviceItem);
}

void CDeviceTreeWidget::slot_SetDevImage(QTreeWidgetItem *deviceItem, int state, bool cameraDevice)
{
    CORVANE_ASSERT_GUI_THREAD();
    // The set is asked about the address before the pointer is used, so a pointer to a deleted
    // item is turned away without being read.
    if (!deviceItem || !m_liveItems.contains(deviceItem))
        return;
    SetIcon(deviceItem, cameraDevice ? 3 : 1, state);
}

void CDeviceTreeWidget::slot_SetChannelImage(QTreeWidgetItem *deviceItem, int channel, int state,
                                             bool cameraDevice, bool alarmOutput)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!deviceItem || !m_liveItems.contains(deviceItem))
        return;
    // A camera has no channel row, so its channel state is shown on the device item, whatever the
    // channel number.
    if (!alarmOutput && cameraDevice) {
        SetIcon(deviceItem, 3, state);
        return;
    }
    const int kind = alarmOutput ? TREE_NODE_ALARM_OUTPUT : TREE_NODE_CHANNEL;
    // The row is found by kind and channel number, not by position, since outputs come after the
    // channels. When the number matches no row, nothing changes.
    for (int i = 0; i < deviceItem->childCount(); ++i) {
        QTreeWidgetItem *child = deviceItem->child(i);
        Tree_Item_Node *node = TreeNodeOf(child);
        if (!node || node->kind != kind || node->channel != channel)
            continue;
        if (alarmOutput) {
            // The icon state and the stored state run opposite ways: icon state 0 means on and is
            // stored as 1. After state 0 the next double click therefore asks for off, and after
            // state 1 for on.
            node->channelType = state == 0 ? 1 : 0;
            SetIcon(child, 4, state);
        } else {
            SetIcon(child, 2, state);
        }
        return;
    }
}

// --- removal --------------------------------------------------------------------------------

int CDeviceTreeWidget::FindTopEmptyGroup(QTreeWidgetItem *item, QTreeWidgetItem **top)
{
    // Finds the highest group that would be left empty once the item is gone. If group A holds
    // only group B and B holds only the device, the result is A; if A also holds group C, the
    // climb stops there and the result is B. Returns 0 with top set, or -1 with top untouched.
    QTreeWidgetItem *found = nullptr;
    for (QTreeWidgetItem *parent = item ? item->parent() : nullptr; parent;
         parent = parent->parent()) {
        const Tree_Item_Node *node = TreeNodeOf(parent);
        if (parent->childCount() != 1 || !node || node->kind != TREE_NODE_GROUP)
            break;
        found = parent;
        item = parent;
    }
    if (!found)
        return -1;
    *top = found;
    return 0;
}

// Deletes the children with everything below them, and the item itself only when destroy is true.
// With false a device keeps its row and its map entry and loses its channels and outputs.
void CDeviceTreeWidget::DeleteItem(QTreeWidgetItem *item, bool destroy)
{
    if (!item)
        return;
    // Qt would delete the children along with the item, but not their nodes or their entries in
    // the maps. Going through them one by one clears these too. The loop ends because a deleted
    // item takes itself out of its parent.
    while (item->childCount() > 0)
        DeleteItem(item->child(0), true);
    if (!destroy)
        return;
    Tree_Item_Node *node = TreeNodeOf(item);
    // The map entry is dropped only when it names this very item, so an entry that points to
    // another item under the same id survives.
    if (node && node->kind == TREE_NODE_GROUP && m_groupItems.value(node->id) == item)
        m_groupItems.remove(node->id);
    else if (node && node->kind == TREE_NODE_DEVICE && m_deviceItems.value(node->id) == item)
        m_deviceItems.remove(node->id);
    m_liveItems.remove(item);
    // The item goes first because its data carries the node pointer for as long as it exists.
    delete item;
    delete node;
}

void CDeviceTreeWidget::slot_DeleteDevTreeItem(QTreeWidgetItem *item, bool destroy)
{
    CORVANE_ASSERT_GUI_THREAD();
    // Channel and output items are not in m_liveItems, so they are refused here; they are removed
    // through their device.
    if (!item || !m_liveItems.contains(item))
        return;
    QTreeWidgetItem *top = nullptr;
    // Destroying the last device of a group takes the group away with it, and further parents that
    // held nothing else. Without destroy the groups stay, since the device's row stays.
    if (destroy && FindTopEmptyGroup(item, &top) == 0)
        DeleteItem(top, true);
    else
        DeleteItem(item, destroy);
}

void CDeviceTreeWidget::slot_DestroyDevChannelItem(QTreeWidgetItem *item)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!item || !m_liveItems.contains(item))
        return;
    DeleteItem(item, false);
}

// --- renaming -------------------------------------------------------------------------------

void CDeviceTreeWidget::slot_UpdateDevice(long deviceId)
{
    CORVANE_ASSERT_GUI_THREAD();
    // Only the text follows the store here; the item keeps its group and its icon.
    QTreeWidgetItem *item = m_deviceItems.value(deviceId);
    DEVICE_INFO device;
    if (!item || !CDataCenter::GetInstance()->CopyDeviceInfo(deviceId, &device))
        return;
    const QString text = tr(DeviceText(device).toUtf8().constData());
    if (item->text(0) != text)
        item->setText(0, text);
}

void CDeviceTreeWidget::slot_RefreshChannelName(long deviceId)
{
    CORVANE_ASSERT_GUI_THREAD();
    QTreeWidgetItem *item = m_deviceItems.value(deviceId);
    if (!item)
        return;
    CHANNEL_NAME_TABLE table;
    const bool haveTable = CDataCenter::GetInstance()->GetChannelNameTable(deviceId, &table) == 0;
    // The channel number comes from the node, not from the loop position. Alarm outputs keep their
    // text, and without a table the channels go back to their numbered defaults.
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem *child = item->child(i);
        const Tree_Item_Node *node = TreeNodeOf(child);
        if (node && node->kind == TREE_NODE_CHANNEL)
            child->setText(0, ChannelText(haveTable ? &table : nullptr, node->channel));
    }
}

// --- device-state events --------------------------------------------------------------------

void CDeviceTreeWidget::HandleDeviceState(long device)
{
    // This may run away from the GUI thread, so it works on a copy of the record and touches
    // neither the items nor the maps. Only ids and plain values go into the signals.
    CDataCenter *store = CDataCenter::GetInstance();
    DEVICE_INFO info;
    if (!store->CopyDeviceInfo(device, &info))
        return;
    const int state = store->GetDeviceState(device);
    const bool camera = IsCameraType(info.DevType);
    // The rows are requested before the icon. Alarm outputs are passed on for DevFac 3 only: with
    // AlarmOutChannel 4 such a device gets 4 output rows, and a device with another DevFac gets
    // none.
    if (state == DEVICE_STATE_ONLINE) {
        emit OnCreateDevChannelItem(device, info.TotalChannel,
                                    info.DevFac == 3 ? info.AlarmOutChannel : 0, camera);
        emit OnSetDevImage(device, 0, camera);
    } else {
        // Any state but online counts as offline. The false keeps the device's row and removes
        // just its children, so the next online event can build them afresh.
        emit OnSetDevImage(device, 1, camera);
        emit OnDeleteDevTreeItem(device, false);
    }
}

void CDeviceTreeWidget::CreateDevChannelItemOf(long device, int channels, int alarmOutputs,
                                               bool camera)
{
    CORVANE_ASSERT_GUI_THREAD();
    // An id without an item gives null from the map, and the slot ignores null. The other methods
    // that take an id rely on the same thing.
    slot_CreateDevChannelItem(m_deviceItems.value(device), device, channels, alarmOutputs, camera);
}

void CDeviceTreeWidget::SetDevImageOf(long device, int state, bool camera)
{
    CORVANE_ASSERT_GUI_THREAD();
    slot_SetDevImage(m_deviceItems.value(device), state, camera);
}

void CDeviceTreeWidget::SetChannelImageOf(long device, int channel, int state, bool camera,
                                          bool alarmOutput)
{
    CORVANE_ASSERT_GUI_THREAD();
    slot_SetChannelImage(m_deviceItems.value(device), channel, state, camera, alarmOutput);
}

void CDeviceTreeWidget::DeleteDevTreeItemOf(long device, bool destroy)
{
    CORVANE_ASSERT_GUI_THREAD();
    slot_DeleteDevTreeItem(m_deviceItems.value(device), destroy);
}

void CDeviceTreeWidget::DeleteGroupItemOf(long group)
{
    CORVANE_ASSERT_GUI_THREAD();
    // Destroys the group with all it holds, and also the parents that would be left empty by it.
    slot_DeleteDevTreeItem(m_groupItems.value(group), true);
}
