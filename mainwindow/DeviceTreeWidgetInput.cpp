/*
 * Turns clicks in the tree into requests to the rest of the client. A click gives a view index,
 * NodeOfViewIndex finds its node, and the store and the active live window decide what may be done
 * and which questions come first. The work itself goes out through m_actions, so the handlers do
 * not wait for a new device state: icons and rows change later, through the slots that receive the
 * events. The context menu works in two steps, as OnClickTreeItem offers the entries and
 * Onmenutriggered finds the row again and acts on the chosen code.
 */
#include "mainwindow/DeviceTreeWidget.h"

#include "ui_DeviceTreeWidget.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/LogCategories.h"
#include "app/ThreadCheck.h"
#include "mainwindow/Tree_Item_Node.h"
#include "store/DataCenter.h"
#include "widgets/MyFilterProxyModel.h"
#include "widgets/MyFilterTreeView.h"
#include "widgets/TipsDlg.h"

#include <QCursor>
#include <QMenu>
#include <QMouseEvent>

namespace {

QString Translate(const QString &key)
{
    return CInitLanguage::GetInstance()->Translate(key);
}

// The active live window's state as the double click and the menu need it.
struct ActiveWindow
{
    // When exists is false only this index is filled in; the other fields keep their defaults and
    // say nothing about a window.
    int window = 0;
    bool exists = false;
    bool recording = false;
    int playKind = 0;
};

// Takes the values once, so a handler keeps deciding on the same window even if the active one
// changes while a question is open.
ActiveWindow ReadActiveWindow()
{
    ActiveWindow active;
    CGlobalContext *context = CGlobalContext::GetInstance();
    active.window = context->m_nActiveLiveWnd;
    PlayWndState info;
    if (context->PlayWindows()->Snapshot(CPlayWindows::LIVE, active.window, &info)) {
        active.exists = true;
        active.recording = info.m_byRecording != 0;
        active.playKind = info.m_nPlayKind;
    }
    return active;
}

} // namespace

// --- mouse ----------------------------------------------------------------------------------

void CDeviceTreeWidget::OnLeftClickTreeItem(const QModelIndex &index, QMouseEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    // For a missing event the position counts as 0, the left edge of the view.
    const int x = event ? int(event->position().x()) : 0;
    qCDebug(lcGui) << "device tree: left click at x" << x;
    const Tree_Item_Node *node = NodeOfViewIndex(index);
    if (!node || node->kind != TREE_NODE_GROUP)
        return;
    CMyFilterTreeView *view = m_pUi->m_devTreeView;
    // A click left of the row (on the branch indicator) is the view's own business.
    if (node->item && x < view->visualRect(index).left())
        return;
    // A click anywhere on a group's text opens or closes it. If the row starts at 20, a click at
    // 35 toggles it here, while one at 8 is left to the view; toggling there too would undo what
    // the view did.
    view->setExpanded(index, !view->isExpanded(index));
}

bool CDeviceTreeWidget::Ask(const char *key)
{
    // Only the result 1 is a yes, so any other way of leaving the dialog counts as a no. The
    // dialog runs its own event loop, in which items may be deleted, so node pointers must not be
    // used after this call.
    return TipsDlg(this).ShowMessage(Translate(QString::fromLatin1(key)),
                                     Translate(QStringLiteral("System.Prompt")), false, 0) == 1;
}

namespace {
// Keys of the two questions (their English texts are in the language file).
const char kLocalRecordQuestion[] = "Tip.This operation will stop local record,continue or not?";
const char kPollingQuestion[] = "Tip.The window is polling now,the operation will stop polling "
                                "until you close the window again,continue or not?";
} // namespace

void CDeviceTreeWidget::OnNMDblclkTree1(const QModelIndex &index)
{
    CORVANE_ASSERT_GUI_THREAD();
    CMyFilterTreeView *view = m_pUi->m_devTreeView;
    // Only the current row is acted on; a double click reported for another index is dropped.
    if (!view->currentIndex().isValid() || view->currentIndex() != index)
        return;
    const Tree_Item_Node *found = NodeOfViewIndex(index);
    if (!found || found->kind == TREE_NODE_GROUP)
        return;
    const Tree_Item_Node node = *found; // the questions below run an event loop
    CDataCenter *store = CDataCenter::GetInstance();
    DEVICE_INFO device;
    // Channels and outputs carry the id of their device, so this one lookup serves the three kinds
    // that get this far.
    if (!store->CopyDeviceInfo(node.id, &device))
        return;
    const bool camera = IsCameraType(device.DevType);

    if (node.kind == TREE_NODE_ALARM_OUTPUT) {
        // Switch to the opposite state; the icon follows the reply.
        m_actions.ioControl(node.id, node.channel, 1, node.channelType != 1);
        return;
    }
    // A recorder's own row plays nothing: it only logs in, and only when logged out. A camera's
    // row goes on to the video part below.
    if (node.kind == TREE_NODE_DEVICE && !camera) {
        if (store->GetDeviceState(node.id) == DEVICE_STATE_LOGGED_OUT)
            m_actions.loginDevice(node.id);
        return;
    }

    // A camera's device row means its channel 0.
    const int channel = node.kind == TREE_NODE_DEVICE ? 0 : node.channel;
    const std::string key = MakeChannelKey(node.id, channel);
    const bool recorded = store->GetChannelRecordFlag(key) != 0;
    CHANNEL_STATE state;
    const bool open = store->GetChannelState(key, &state) && state.PlayState == 1;
    // A double click on a playing channel closes it. The question comes only when the channel is
    // being recorded, since closing would end the recording.
    if (open) {
        if (!recorded || Ask(kLocalRecordQuestion))
            m_actions.closeVideoByChannel(node.id, channel);
        return;
    }
    const ActiveWindow active = ReadActiveWindow();
    if (!active.exists)
        return;
    // The window counts as touring only while a project runs and its picture comes from the
    // monitor plan.
    const bool touring = CGlobalContext::GetInstance()->m_nProjectRunning == 1 &&
                         active.playKind == CPlayWndInfo::KIND_MONITOR_PLAN;
    if (touring && !Ask(kPollingQuestion))
        return;
    // One question covers both a recorded channel and a recording window. A touring window that
    // also records brings two questions in a row, and a no to either leaves everything as it was.
    if ((recorded || active.recording) && !Ask(kLocalRecordQuestion))
        return;
    // Stream 1 is the main stream and 2 the sub stream. Login types from LOGIN_TYPE_CLOUD_ID
    // upwards open the sub stream.
    const int streamType = device.bIp >= LOGIN_TYPE_CLOUD_ID ? 2 : 1;
    m_actions.openVideo(node.id, channel, streamType, active.window);
    // Consecutive double clicks fill consecutive windows.
    m_actions.setActiveWnd(active.window + 1);
}

// --- context menu ---------------------------------------------------------------------------

void CDeviceTreeWidget::OnClickTreeItem(const QModelIndex &index)
{
    CORVANE_ASSERT_GUI_THREAD();
    const Tree_Item_Node *node = NodeOfViewIndex(index);
    if (!node)
        return;
    DEVICE_INFO device;
    CDataCenter *store = CDataCenter::GetInstance();
    if (!store->CopyDeviceInfo(node->id, &device))
        return;
    const bool camera = IsCameraType(device.DevType);
    const int fac = device.DevFac;

    struct Entry
    {
        int code;
        QString text;
    };
    QList<Entry> entries;
    // The entries are gathered first and the menu is built only if there are some, so an empty
    // menu never pops up.
    auto add = [&entries](int code, const QString &text) { entries.append({code, text}); };
    const QString mainStream = Translate(QStringLiteral("Dev.Main Stream"));
    const QString subStream = Translate(QStringLiteral("Dev.Extern Stream"));
    QWidget *menuParent = nullptr;

    if (node->kind == TREE_NODE_DEVICE) {
        const int state = store->GetDeviceState(node->id);
        // A logged-out camera still offers its two streams, while a logged-out recorder has no
        // menu. States other than logged out and online add nothing.
        if (state == DEVICE_STATE_LOGGED_OUT) {
            if (camera && fac != 12) {
                add(MENU_MAIN_STREAM, mainStream);
                add(MENU_SUB_STREAM, subStream);
            }
        } else if (state == DEVICE_STATE_ONLINE && fac == 1) {
            if (camera)
                add(MENU_SYNC_TIME, Translate(QStringLiteral("Dev.Sync time")));
        } else if (state == DEVICE_STATE_ONLINE) {
            // DevFac 0 and 10 exclude each other, so the time entry cannot appear twice. The
            // user's right is asked for the remote configuration only.
            if (fac == 0 && device.DevType != 3) {
                if (store->HasRight(RightDeviceManage))
                    add(MENU_REMOTE_CONFIG, Translate(QStringLiteral("Dev.RemoteConfig")));
                add(MENU_SYNC_TIME, Translate(QStringLiteral("Dev.Sync time")));
            }
            if (fac == 10)
                add(MENU_SYNC_TIME, Translate(QStringLiteral("Dev.Sync time")));
            if (device.TalkChannel > 0) {
                // The same code serves for starting and stopping; just the text differs.
                // Onmenutriggered looks at the talking device again when it acts.
                const bool talking = CGlobalContext::GetInstance()->m_nTalkDevice == node->id;
                add(MENU_TALK, talking ? Translate(QStringLiteral("Dev.StopTalk"))
                                       : Translate(QStringLiteral("Dev.StartTalk")));
            }
            if (!camera && fac != 6 && fac != 7)
                add(MENU_REFRESH_NAMES, Translate(QStringLiteral("Dev.Refresh ChanName")));
            if (camera) {
                if (fac != 12) {
                    add(MENU_MAIN_STREAM, mainStream);
                    add(MENU_SUB_STREAM, subStream);
                }
            } else {
                if (fac != 12) {
                    // A recorder reached by LOGIN_TYPE_CLOUD_ID is offered all channels in the sub
                    // stream only.
                    if (device.bIp != LOGIN_TYPE_CLOUD_ID)
                        add(MENU_OPEN_ALL_MAIN,
                            Translate(QStringLiteral("Dev.Open All MainStream")));
                    add(MENU_OPEN_ALL_SUB, Translate(QStringLiteral("Dev.Open All SubStream")));
                }
                add(MENU_CLOSE_ALL, Translate(QStringLiteral("Dev.Close All Channel")));
            }
        }
    } else if (node->kind == TREE_NODE_CHANNEL) {
        add(MENU_MAIN_STREAM, mainStream);
        add(MENU_SUB_STREAM, subStream);
        menuParent = m_pUi->m_devTreeView;
    }
    // Groups and alarm outputs end here, because neither branch above adds an entry for them. This
    // also covers a group whose id happens to match a device in the store.
    if (entries.isEmpty())
        return;
    QMenu menu(menuParent);
    // The code travels in the action's data, so the handler does not depend on the translated
    // text.
    for (const Entry &entry : entries)
        menu.addAction(entry.text)->setData(entry.code);
    connect(&menu, &QMenu::triggered, this, &CDeviceTreeWidget::Onmenutriggered);
    // exec returns after the choice was made and handled, so the menu can live on the stack. The
    // node is not used afterwards, as it may be gone by then.
    menu.exec(QCursor::pos());
}

void CDeviceTreeWidget::Onmenutriggered(QAction *action)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!action)
        return;
    // The signal brings only the action, so the row is taken from the view's current index and not
    // from the index the menu was opened for.
    const Tree_Item_Node *found = NodeOfViewIndex(m_pUi->m_devTreeView->currentIndex());
    if (!found)
        return;
    const Tree_Item_Node node = *found;
    const int code = action->data().toInt();
    // The row was looked up anew, so the codes meant for devices check its kind again before they
    // act.
    const bool deviceNode = node.kind == TREE_NODE_DEVICE;
    switch (code) {
    case MENU_REMOTE_CONFIG:
        if (deviceNode) {
            setCursor(Qt::WaitCursor);
            m_actions.showRemoteConfigure(node.id);
            setCursor(Qt::ArrowCursor);
        }
        break;
    case MENU_SYNC_TIME:
        if (deviceNode)
            m_actions.syncDeviceTime(node.id);
        break;
    case MENU_TALK:
        if (deviceNode) {
            const int talking = CGlobalContext::GetInstance()->m_nTalkDevice;
            // A talking device of 0 means that nobody talks. Only one device talks at a time: with
            // 5 talking and 8 chosen, the sound is silenced, 5 is stopped and then 8 is started.
            // Choosing 5 itself just stops it.
            if (talking == 0) {
                m_actions.stopAllSound();
                m_actions.startTalk(node.id, 2);
            } else if (talking == node.id) {
                m_actions.stopTalk(node.id);
            } else {
                m_actions.stopAllSound();
                m_actions.stopTalk(talking);
                m_actions.startTalk(node.id, 2);
            }
        }
        break;
    case MENU_REFRESH_NAMES:
        if (deviceNode)
            m_actions.refreshChannelInfo(node.id);
        break;
    case MENU_MAIN_STREAM:
    case MENU_SUB_STREAM:
        OpenOrCloseStream(node, code == MENU_MAIN_STREAM ? 1 : 2);
        break;
    case MENU_OPEN_ALL_MAIN:
    case MENU_OPEN_ALL_SUB:
        if (deviceNode)
            OpenAllChannels(node.id, code == MENU_OPEN_ALL_MAIN ? 1 : 2);
        break;
    case MENU_CLOSE_ALL:
        if (deviceNode) {
            DEVICE_INFO device;
            if (CDataCenter::GetInstance()->CopyDeviceInfo(node.id, &device)) {
                // Closes the channels one after the other without asking and without checking
                // which of them play.
                for (int i = 0; i < device.TotalChannel; ++i)
                    m_actions.closeVideoByChannel(node.id, i);
            }
        }
        break;
    default:
        break;
    }
}

// Ends in one of three ways: the chosen stream already plays and is closed, another stream plays
// and is replaced, or nothing plays and the channel is opened in the active window.
void CDeviceTreeWidget::OpenOrCloseStream(const Tree_Item_Node &node, int streamType)
{
    if (node.kind != TREE_NODE_DEVICE && node.kind != TREE_NODE_CHANNEL)
        return;
    const int channel = node.kind == TREE_NODE_DEVICE ? 0 : node.channel;
    CDataCenter *store = CDataCenter::GetInstance();
    const std::string key = MakeChannelKey(node.id, channel);
    const bool recorded = store->GetChannelRecordFlag(key) != 0;
    CHANNEL_STATE state;
    const bool open = store->GetChannelState(key, &state) && state.PlayState == 1;
    // Read before any question or close, so the new picture goes to the window that was active
    // when the entry was chosen.
    const ActiveWindow active = ReadActiveWindow();
    const bool touring = active.exists && active.playKind == CPlayWndInfo::KIND_MONITOR_PLAN;
    if (open && state.StreamType == streamType) {
        // Choosing the stream that already plays closes it.
        if (!recorded || Ask(kLocalRecordQuestion))
            m_actions.closeVideoByChannel(node.id, channel);
        return;
    }
    // Changing the stream means closing and opening again. A channel playing stream 1 with 2
    // chosen is closed and comes back with stream 2 in the active window, which need not be the
    // one it was in. All questions come before the close, so a no keeps the old picture.
    if (open) {
        if (touring && !Ask(kPollingQuestion))
            return;
        if ((recorded || active.recording) && !Ask(kLocalRecordQuestion))
            return;
        m_actions.closeVideoByChannel(node.id, channel);
        // Without an active window the channel is closed and not opened again.
        if (active.exists)
            m_actions.openVideo(node.id, channel, streamType, active.window);
        return;
    }
    if (!active.exists)
        return;
    if (touring && !Ask(kPollingQuestion))
        return;
    if (active.recording && !Ask(kLocalRecordQuestion))
        return;
    m_actions.openVideo(node.id, channel, streamType, active.window);
}

// Spreads the channels over the windows from the active one on, wrapping at the end. With 4
// windows, window 2 active and 6 channels, channels 0 to 3 go to windows 2, 3, 0 and 1. No
// question is asked on the way.
void CDeviceTreeWidget::OpenAllChannels(long deviceId, int streamType)
{
    DEVICE_INFO device;
    if (!CDataCenter::GetInstance()->CopyDeviceInfo(deviceId, &device))
        return;
    CGlobalContext *context = CGlobalContext::GetInstance();
    const int start = context->m_nActiveLiveWnd;
    const int count = context->m_nLiveWndCount;
    int window = start;
    for (int i = 0; i < device.TotalChannel; ++i) {
        // The channel is closed first, so one that plays already moves to its new window and
        // stream.
        m_actions.closeVideoByChannel(deviceId, i);
        m_actions.openVideo(deviceId, i, streamType, window);
        window = window + 1 < count ? window + 1 : 0;
        // Back at the first window all are used. Going on would replace pictures just opened, so
        // the remaining channels are left as they are.
        if (window == start)
            break;
    }
    // The window after the last one filled becomes active, ready for the next channel: two
    // channels started at window 2 of 4 leave window 0 active. After a full round it is the
    // starting window again.
    m_actions.setActiveWnd(window);
}
