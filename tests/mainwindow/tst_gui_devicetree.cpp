// The live view's device tree on a real data store, driven with real mouse events: group chains
// and their write-back, removals, channel items from device-state events (sent from another
// thread, as the message thread does), names and icons, the context menu, double clicks,
// open-all and stream switching (recorded at the tree's action seam), and drags.
#include "NextMenuChoice.h"
#include "DeviceTreeFixture.h"
#include "MainWindowRecorder.h"
#include "PromptRecorder.h"

#include "controllers/ConfigureHandle.h"
#include "controllers/RealPlayHandle.h"
#include "app/messages/DeviceConfigMessages.h"
#include "app/messages/DeviceMessages.h"
#include "app/messages/DeviceConfigMessages.h"
#include "mainwindow/DeviceTreeWidget.h"
#include "mainwindow/QMyTreeWidget.h"
#include "mainwindow/Tree_Item_Node.h"
#include "widgets/MyFilterProxyModel.h"
#include "widgets/MyFilterTreeView.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <thread>

// Most tests follow one pattern: fill the store, build the tree with MakeTree, send an event or a
// mouse action, then compare the items or the recorded calls. Mouse actions go to the filtered
// view, while the checks read the item tree behind it.
class TestGuiDeviceTree : public QObject
{
    Q_OBJECT

    DeviceTreeFixture f;
    // Null until a test builds its tree, and owned here so that cleanup can destroy it before the
    // store goes.
    std::unique_ptr<CDeviceTreeWidget> m_tree;
    // One text per action in the order of the calls, so comparing the list checks order and
    // arguments together.
    QStringList m_calls;

    // Groups and devices that the tree should load by itself must be in the store before this
    // call. Those added later need slot_AddDevice.
    void MakeTree()
    {
        // No live-view handle is passed, because the actions that open and close video are
        // replaced just below.
        m_tree.reset(
            new CDeviceTreeWidget(Controllers{nullptr, nullptr, CConfigureHandle::GetInstance()}));
        // A reference to the tree's own table of actions, so the assignments take effect in the
        // tree. The recorders do nothing else: opening a channel here does not make it count as
        // open in the store.
        DeviceTreeActions &a = m_tree->Actions();
        a.loginDevice = [this](long d) { m_calls << QStringLiteral("login %1").arg(d); };
        a.openVideo = [this](long d, int c, int s, int w) {
            m_calls << QStringLiteral("open %1 %2 %3 %4").arg(d).arg(c).arg(s).arg(w);
        };
        a.closeVideoByChannel = [this](long d, int c) {
            m_calls << QStringLiteral("close %1 %2").arg(d).arg(c);
        };
        a.startTalk = [this](long d, int codec) {
            m_calls << QStringLiteral("talk %1 %2").arg(d).arg(codec);
        };
        a.stopTalk = [this](long d) { m_calls << QStringLiteral("stoptalk %1").arg(d); };
        a.stopAllSound = [this] { m_calls << QStringLiteral("silence"); };
        a.setActiveWnd = [this](int w) { m_calls << QStringLiteral("active %1").arg(w); };
        a.syncDeviceTime = [this](long d) { m_calls << QStringLiteral("sync %1").arg(d); };
        a.showRemoteConfigure = [this](long d) { m_calls << QStringLiteral("config %1").arg(d); };
        a.ioControl = [this](long d, int o, int t, bool on) {
            m_calls << QStringLiteral("io %1 %2 %3 %4").arg(d).arg(o).arg(t).arg(on);
        };
        a.refreshChannelInfo = [this](long d) { m_calls << QStringLiteral("names %1").arg(d); };
        m_tree->resize(m_tree->width(), 500);
        m_tree->show();
        // Mouse events need a window that is really on screen. A failure here marks the test as
        // failed but returns from this helper only; the calling test goes on.
        QVERIFY(QTest::qWaitForWindowExposed(m_tree.get()));
    }

    // A device-state event from another thread, as the main window's message thread sends it.
    void SendState(long device, int state)
    {
        // The event carries only the device's id, so the state has to be in the store before it is
        // sent.
        CDataCenter::GetInstance()->SetDeviceState(device, state);
        CDeviceTreeWidget *tree = m_tree.get();
        // Joining the thread guarantees that the event has been posted, not that it has been
        // handled. The tree reacts once this thread runs its event loop, which is why callers wait
        // with QTRY_COMPARE or process events.
        std::thread sender([tree, device] { tree->HandleDeviceState(device); });
        sender.join();
    }

    static QStringList Texts(const QTreeWidgetItem *item)
    {
        QStringList out;
        // Direct children only. A null item ends the loop at once and gives an empty list.
        for (int i = 0; item && i < item->childCount(); ++i)
            out << item->child(i)->text(0);
        return out;
    }

    QRect RowRect(const QTreeWidgetItem *item)
    {
        // The view shows the items through a filter, so the item is first translated into the
        // view's own index.
        const QModelIndex index = m_tree->ViewIndex(item);
        // visualRect is relative to the visible part of the view. Without scrolling, the centre of
        // a distant row would lie outside it and the click would miss.
        m_tree->View()->scrollTo(index);
        return m_tree->View()->visualRect(index);
    }

    // Right-clicks the item and returns the texts of the menu that opens (empty when none);
    // triggers the entry named trigger, else closes the menu.
    QStringList RightClickMenu(const QTreeWidgetItem *item, const QString &trigger = QString())
    {
        // Has to exist before the click: the menu runs its own event loop inside mouseClick, so
        // the choice must be ready when it opens.
        NextMenuChoice choice(trigger);
        QTest::mouseClick(m_tree->View()->viewport(), Qt::RightButton, {}, RowRect(item).center());
        return choice.Texts();
    }

    void DoubleClick(const QTreeWidgetItem *item)
    {
        const QPoint at = RowRect(item).center();
        // An item view accepts a double click only on the row that was pressed last and treats any
        // other as a plain press. The single click first makes this row that one.
        QTest::mouseClick(m_tree->View()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(m_tree->View()->viewport(), Qt::LeftButton, {}, at);
    }

    // Puts the store in the state of a channel that is playing. Whether it is being recorded is a
    // separate entry under the same key.
    static void SetOpen(long device, int channel, int streamType, bool recorded)
    {
        CHANNEL_STATE state;
        state.PlayState = 1;
        state.StreamType = streamType;
        CDataCenter::GetInstance()->SetChannelState(MakeChannelKey(device, channel), state);
        CDataCenter::GetInstance()->SetChannelRecordFlag(MakeChannelKey(device, channel),
                                                         recorded ? 1 : 0);
    }

    // The tree takes the active window and the size of the grid from the global context, so
    // setting them here stands in for a live view.
    static void SetGrid(int active, int count)
    {
        CGlobalContext::GetInstance()->m_nActiveLiveWnd = active;
        CGlobalContext::GetInstance()->m_nLiveWndCount = count;
    }

private slots:
    void init()
    {
        QVERIFY(f.setUp());
        // The administrator at the keyboard unless a test says otherwise.
        QVERIFY(CDataCenter::GetInstance()->SetCurrentUser(QStringLiteral("admin")));
        // The same test object serves all tests, so calls recorded by the previous one would
        // otherwise still be in the list.
        m_calls.clear();
    }
    void cleanup()
    {
        // The tree works on the store and therefore goes first.
        m_tree.reset();
        f.tearDown();
    }

    void groupChainsWrittenBack_data()
    {
        QTest::addColumn<int>("depth");
        QTest::newRow("device of the root group") << 0;
        QTest::newRow("device three groups deep") << 3;
    }
    void groupChainsWrittenBack()
    {
        QFETCH(int, depth);
        QList<int> chain{f.Root()};
        // Gives G1, G2, G3, each inside the one before. The temporary byte array lives until the
        // end of the statement, so its pointer is valid throughout the call.
        for (int i = 0; i < depth; ++i)
            chain << f.AddGroup(chain.last(), QByteArray("G").append(char('1' + i)).constData());
        // The tree is built between the groups and the device, so the device's item can only come
        // from slot_AddDevice.
        MakeTree();
        const long dev = f.AddDevice(chain.last(), "Cam");
        m_tree->slot_AddDevice(dev);
        QTreeWidgetItem *item = m_tree->DeviceItem(dev);
        QVERIFY(item);
        // Announced again (the start-up announces every device of the store): still one item.
        m_tree->slot_AddDevice(dev);
        QCOMPARE(item->parent()->childCount(), 1);
        // Walk up: the tree finds each group's item by the group's id.
        QTreeWidgetItem *up = item->parent();
        // Index and item climb together. With three groups the ids compared are those of G3, G2,
        // G1 and the root.
        for (int i = chain.size() - 1; i >= 0; --i, up = up->parent()) {
            QVERIFY(up);
            QCOMPARE(m_tree->GroupItem(chain[i]), up);
            QCOMPARE(TreeNodeOf(up)->id, chain[i]);
            QCOMPARE(up->icon(0).cacheKey(), DeviceTreeFixture::Icon(0, 0));
        }
        // Nothing may lie above the root group, so the climb has to end exactly when the chain
        // does.
        QVERIFY(!up);
        QCOMPARE(m_tree->ItemTree()->topLevelItem(0)->text(0), QStringLiteral("root"));
        QCOMPARE(item->icon(0).cacheKey(), DeviceTreeFixture::Icon(1, 1));
    }

    void highestEmptyGroupRemoved()
    {
        const int a = f.AddGroup(f.Root(), "A");
        const int b = f.AddGroup(a, "B");
        const int c = f.AddGroup(f.Root(), "C");
        const long lone = f.AddDevice(b, "Lone");
        const long one = f.AddDevice(c, "One");
        const long two = f.AddDevice(c, "Two");
        MakeTree();
        QTreeWidgetItem *root = m_tree->ItemTree()->topLevelItem(0);
        QCOMPARE(Texts(root), (QStringList{"A", "C"}));
        // Lone was the only device below A, so A is the highest group left empty and its removal
        // takes B along.
        m_tree->slot_DeleteDevTreeItem(m_tree->DeviceItem(lone), true);
        QCOMPARE(Texts(root), QStringList{"C"});
        // The lookup by id must forget the removed groups too, or it would hand out items that no
        // longer exist.
        for (int group : {a, b})
            QVERIFY(!m_tree->GroupItem(group));
        m_tree->slot_DeleteDevTreeItem(m_tree->DeviceItem(one), true);
        // The first child of the root is now C, which keeps its place because Two is still in it.
        QCOMPARE(Texts(root->child(0)), QStringList{"Two"});
        QVERIFY(!m_tree->DeviceItem(one));
        // A group deleted by id takes its devices' items with it, and the root group, which it
        // would leave empty, goes too (root is not read again: its item is gone).
        m_tree->DeleteGroupItemOf(c);
        // The item models behave differently here: they keep the row of the root group when it is
        // emptied.
        QCOMPARE(m_tree->ItemTree()->topLevelItemCount(), 0);
        QVERIFY(!m_tree->GroupItem(c));
        QVERIFY(!m_tree->DeviceItem(two));
    }

    void channelItemsOnLogin_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("texts");
        // An empty list means that no names are stored at all; the test then skips SetNames.
        QTest::newRow("no stored names")
            << QStringList() << QStringList{"Channel1", "Channel2", "Channel3", "Channel4"};
        // An empty name in the middle and a missing one at the end both fall back to the default
        // text, as Channel2 and Channel4 show.
        QTest::newRow("stored names") << QStringList{"Door", "", "Lane"}
                                      << QStringList{"Door", "Channel2", "Lane", "Channel4"};
    }
    void channelItemsOnLogin()
    {
        QFETCH(QStringList, names);
        const long rec = f.AddDevice(f.Root(), "Rec");
        if (!names.isEmpty())
            DeviceTreeFixture::SetNames(rec, names);
        MakeTree();
        QTreeWidgetItem *item = m_tree->DeviceItem(rec);
        // A device that is not logged in has no channel items. They are made when the login event
        // arrives.
        QCOMPARE(item->childCount(), 0);
        SendState(rec, DEVICE_STATE_ONLINE);
        // The event is still queued when SendState returns. This macro runs the event loop until
        // the count fits or its time is up.
        QTRY_COMPARE(item->childCount(), 4);
        QTEST(Texts(item), "texts");
        for (int i = 0; i < 4; ++i)
            QCOMPARE(item->child(i)->icon(0).cacheKey(), DeviceTreeFixture::Icon(2, 1));
        QTRY_COMPARE(item->icon(0).cacheKey(), DeviceTreeFixture::Icon(1, 0));
        QVERIFY(m_tree->View()->isExpanded(m_tree->ViewIndex(item)));
        // A second login event while the channels exist adds nothing (the sender has posted it
        // when SendState returns).
        SendState(rec, DEVICE_STATE_ONLINE);
        // The count is already four, so a waiting comparison would pass before the second event
        // was handled. Processing the events first makes the check count.
        QCoreApplication::processEvents();
        QCOMPARE(item->childCount(), 4);
        // Any other state takes the channels away and shows the device as not logged in.
        SendState(rec, DEVICE_STATE_RECONNECT);
        QTRY_COMPARE(item->childCount(), 0);
        QTRY_COMPARE(item->icon(0).cacheKey(), DeviceTreeFixture::Icon(1, 1));
    }

    void cameraWithAlarmOutputs()
    {
        // A camera of type 2 and factory 3 with one video channel, no alarm inputs and two alarm
        // outputs.
        const long cam = f.AddDevice(f.Root(), "Cam", 2, 3, 1, 0, 2);
        MakeTree();
        QTreeWidgetItem *item = m_tree->DeviceItem(cam);
        QCOMPARE(item->icon(0).cacheKey(), DeviceTreeFixture::Icon(3, 1));
        SendState(cam, DEVICE_STATE_ONLINE);
        // The camera's single video channel gets no item of its own: the two children are the
        // outputs, and the camera's item stands for the channel.
        QTRY_COMPARE(item->childCount(), 2);
        QCOMPARE(Texts(item), (QStringList{"Alarm out1", "Alarm out2"}));
        QCOMPARE(TreeNodeOf(item->child(1))->kind, int(TREE_NODE_ALARM_OUTPUT));
        QCOMPARE(item->child(0)->icon(0).cacheKey(), DeviceTreeFixture::Icon(4, 1));
        QTRY_COMPARE(item->icon(0).cacheKey(), DeviceTreeFixture::Icon(3, 0));
        // Output switched on: icon and state follow; a channel no child has changes nothing.
        m_tree->slot_SetChannelImage(item, 1, 0, true, true);
        QCOMPARE(item->child(1)->icon(0).cacheKey(), DeviceTreeFixture::Icon(4, 0));
        // For an alarm output, channelType holds whether it is switched on. The double click at
        // the end depends on it.
        QCOMPARE(TreeNodeOf(item->child(1))->channelType, 1);
        m_tree->slot_SetChannelImage(item, 5, 0, true, true);
        // Channel 5 matches no child, so the first output must still show the picture for off.
        QCOMPARE(item->child(0)->icon(0).cacheKey(), DeviceTreeFixture::Icon(4, 1));
        // The camera's own icon shows its channel state.
        m_tree->slot_SetChannelImage(item, 0, 3, true, false);
        // With the last argument false the call concerns video and not an output, so the picture
        // changes on the camera's own item: state 3 gives picture 3.
        QCOMPARE(item->icon(0).cacheKey(), DeviceTreeFixture::Icon(3, 3));
        // The same by the device's id, as the main window passes it on.
        m_tree->SetChannelImageOf(cam, 0, 0, true, true);
        QCOMPARE(item->child(0)->icon(0).cacheKey(), DeviceTreeFixture::Icon(4, 0));
        // Double-clicking the output that is on asks to switch it off.
        DoubleClick(item->child(1));
        // Output 1, control kind 1, new state 0. The output had been switched on above, so the
        // request is for the opposite.
        QCOMPARE(m_calls, QStringList{QStringLiteral("io %1 1 1 0").arg(cam)});
    }

    // The tree's own actions (not stand-ins): double-clicking an alarm output and "Dev.Refresh
    // ChanName" are requests of the configuration handle; the output's icon follows the main
    // window's answer to a switch reply, and a name reply renames the channels.
    void outputSwitchAndNameRefreshGoThroughTheConfigurationHandle()
    {
        const long cam = f.AddDevice(f.Root(), "Cam", 2, 3, 1, 0, 2);
        const long rec = f.AddDevice(f.Root(), "Rec", 0, 3, 2, 0, 0);
        // Takes the place of the main window: it collects the requests that are posted and the
        // calls that come back. It is started before the tree is built and used.
        MainWindowRecorder gui;
        gui.Start(nullptr);
        // MakeTree is avoided on purpose, since it would replace the very actions this test is
        // about.
        m_tree.reset(new CDeviceTreeWidget(
            Controllers{CRealPlayHandle::GetInstance(), nullptr, CConfigureHandle::GetInstance()}));
        m_tree->resize(m_tree->width(), 500);
        m_tree->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_tree.get()));
        SendState(cam, DEVICE_STATE_ONLINE);
        SendState(rec, DEVICE_STATE_ONLINE);
        QTRY_COMPARE(m_tree->DeviceItem(cam)->childCount(), 2);
        QTRY_COMPARE(m_tree->DeviceItem(rec)->childCount(), 2);

        // The texts are kept so that a failure can print which entries the menu really had.
        const QStringList entries =
            RightClickMenu(m_tree->DeviceItem(rec), DeviceTreeFixture::Tr("Dev.Refresh ChanName"));
        QVERIFY2(gui.WaitPosted(CMD_REFRESH_CHANNEL_INFO, 1), qPrintable(entries.join(", ")));
        const MODEL_MESSAGE_HEAD names = gui.Posted(CMD_REFRESH_CHANNEL_INFO).first();
        QCOMPARE(long(RefreshChannelInfoRequest::Decode(names).deviceId), rec);
        DeviceTreeFixture::SetNames(rec, {"Gate", "Yard"}); // what the model stores from the device
        // The reply starts as a copy of the request, so all fields except kind and result agree
        // with what was sent.
        MODEL_MESSAGE_HEAD named = names;
        named.kind = MSG_REPLY;
        named.result = 0;
        // The reply is handled on another thread, as in the program, so the new names reach the
        // items later and are waited for. The join keeps the captured references valid.
        std::thread([&] { CConfigureHandle::GetInstance()->OnReply(names, named); }).join();
        QTRY_COMPARE(Texts(m_tree->DeviceItem(rec)), (QStringList{"Gate", "Yard"}));

        DoubleClick(m_tree->DeviceItem(cam)->child(1));
        QVERIFY(gui.WaitPosted(CMD_IO_CONTROL, 1));
        const MODEL_MESSAGE_HEAD request = gui.Posted(CMD_IO_CONTROL).first();
        const IoControlRequest io = IoControlRequest::Decode(request);
        QCOMPARE(long(io.deviceId), cam);
        QCOMPARE(io.output, 1);
        QCOMPARE(io.controlKind, 1);
        QCOMPARE(io.on, 1); // it was off
        MODEL_MESSAGE_HEAD reply = request;
        reply.kind = MSG_REPLY;
        reply.result = 0;
        CConfigureHandle::GetInstance()->OnReply(request, reply);
        // Output 1 in state 0, the picture for on. This reply was handled on the test's own
        // thread, and the recorded call can be compared at once.
        QCOMPARE(gui.Calls(QStringLiteral("SetChannelImage")),
                 QStringList{QStringLiteral("SetChannelImage 1 0 true true")});
        // The order matters: the recorder stops first, then the tree goes, and last the handle
        // whose pointer the tree was given.
        gui.Stop();
        m_tree.reset();
        CConfigureHandle::ReleaseInstance();
    }

    void refreshRenamesChannelsOnly()
    {
        // Two video channels and one alarm output make three children, so a renaming that touched
        // every child would show.
        const long rec = f.AddDevice(f.Root(), "Rec", 0, 3, 2, 0, 1);
        MakeTree();
        SendState(rec, DEVICE_STATE_ONLINE);
        QTreeWidgetItem *item = m_tree->DeviceItem(rec);
        QTRY_COMPARE(item->childCount(), 3);
        DeviceTreeFixture::SetNames(rec, {"North", "South"});
        m_tree->slot_RefreshChannelName(rec);
        QCOMPARE(Texts(item), (QStringList{"North", "South", "Alarm out1"}));
        // A recorder with two channels has no channel 7, so nothing may change. The first child is
        // checked to still have its starting picture.
        m_tree->slot_SetChannelImage(item, 7, 0, false, false);
        QCOMPARE(item->child(0)->icon(0).cacheKey(), DeviceTreeFixture::Icon(2, 1));
        // The number of the state selects the picture within the channel's set: state 3 shows
        // picture 3.
        m_tree->slot_SetChannelImage(item, 1, 3, false, false);
        QCOMPARE(item->child(1)->icon(0).cacheKey(), DeviceTreeFixture::Icon(2, 3));
        // The item takes its new text from the store, so the changed record is written back before
        // the slot gets the id.
        DEVICE_INFO d = TestDeviceStore::Copy(rec);
        qstrncpy(d.DevName, "Renamed", sizeof d.DevName);
        CDataCenter::GetInstance()->UpdateDevice(rec, &d);
        m_tree->slot_UpdateDevice(rec);
        QCOMPARE(item->text(0), QStringLiteral("Renamed"));
    }

    // Events still queued for a device that is deleted meanwhile find nothing (and never touch
    // the freed item: the address sanitizer build runs this too).
    void eventsAfterDeletionAreSafe()
    {
        const long rec = f.AddDevice(f.Root(), "Rec");
        // A second device keeps the root group from being emptied and removed, so the tree can
        // still be inspected at the end.
        f.AddDevice(f.Root(), "Other");
        MakeTree();
        // This pointer is kept beyond the life of its item. From the deletion on it may be
        // compared with known items but not followed.
        QTreeWidgetItem *stale = m_tree->DeviceItem(rec);
        SendState(rec, DEVICE_STATE_ONLINE); // queued, not yet delivered
        CDataCenter::GetInstance()->DeleteDevice(rec);
        // Record and item are both gone before the queued login event is delivered by the next
        // line. Handling it must neither find the device nor create channels for it.
        m_tree->slot_DeleteDevTreeItem(stale, true);
        QCoreApplication::processEvents();
        QVERIFY(!m_tree->DeviceItem(rec));
        // These slots take an item pointer, so each has to make sure that the item still belongs
        // to the tree before using it.
        m_tree->slot_SetChannelImage(stale, 0, 0, false, false);
        m_tree->slot_SetDevImage(stale, 0, false);
        m_tree->slot_CreateDevChannelItem(stale, rec, 4, 0, false);
        m_tree->slot_DeleteDevTreeItem(stale, true);
        // The main window's operations by id find nothing for the deleted device.
        m_tree->SetChannelImageOf(rec, 0, 0, false, false);
        m_tree->SetDevImageOf(rec, 0, false);
        m_tree->CreateDevChannelItemOf(rec, 4, 0, false);
        m_tree->DeleteDevTreeItemOf(rec, true);
        QCOMPARE(Texts(m_tree->ItemTree()->topLevelItem(0)), QStringList{"Other"});
    }

    void menuEntries_data()
    {
        QTest::addColumn<int>("devType");
        QTest::addColumn<int>("fac");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("loginType");
        QTest::addColumn<int>("talk");
        QTest::addColumn<int>("power"); // an operator's rights; -1: the administrator
        QTest::addColumn<QStringList>("keys");
        // Compared with the next row, a recorder reached by cloud id is not offered to open all
        // channels with the main stream.
        QTest::newRow("recorder by cloud id")
            << 0 << 0 << 2 << int(LOGIN_TYPE_CLOUD_ID) << 0 << -1
            << QStringList{"Dev.RemoteConfig", "Dev.Sync time", "Dev.Refresh ChanName",
                           "Dev.Open All SubStream", "Dev.Close All Channel"};
        // The talk flag is what adds the entry for starting a talk.
        QTest::newRow("recorder by address with talk")
            << 0 << 0 << 2 << int(LOGIN_TYPE_IP) << 1 << -1
            << QStringList{"Dev.RemoteConfig",        "Dev.Sync time",
                           "Dev.StartTalk",           "Dev.Refresh ChanName",
                           "Dev.Open All MainStream", "Dev.Open All SubStream",
                           "Dev.Close All Channel"};
        // A camera offers its two streams even when it is not logged in, while the entry for
        // setting the time needs a login.
        QTest::newRow("offline camera") << 2 << 0 << 0 << int(LOGIN_TYPE_IP) << 0 << -1
                                        << QStringList{"Dev.Main Stream", "Dev.Extern Stream"};
        QTest::newRow("online camera of factory 10")
            << 2 << 10 << 2 << int(LOGIN_TYPE_IP) << 0 << -1
            << QStringList{"Dev.Sync time", "Dev.Main Stream", "Dev.Extern Stream"};
        // Factory 1 is reduced to the time entry: no streams, and no talk although the device
        // supports it.
        QTest::newRow("online camera of factory 1")
            << 3 << 1 << 2 << int(LOGIN_TYPE_IP) << 1 << -1 << QStringList{"Dev.Sync time"};
        // An empty list stands for no menu at all.
        QTest::newRow("online recorder of factory 1")
            << 0 << 1 << 2 << int(LOGIN_TYPE_IP) << 1 << -1 << QStringList();
        QTest::newRow("recorder of factory 12")
            << 0 << 12 << 2 << int(LOGIN_TYPE_IP) << 0 << -1
            << QStringList{"Dev.Refresh ChanName", "Dev.Close All Channel"};
        // State 3 is neither logged in nor plainly offline, and a recorder in it offers nothing.
        QTest::newRow("reconnecting recorder")
            << 0 << 0 << 3 << int(LOGIN_TYPE_IP) << 0 << -1 << QStringList();
        // Remote configuration is device management: an operator without that right is not offered it.
        QTest::newRow("operator without device management")
            << 0 << 0 << 2 << int(LOGIN_TYPE_IP) << 0 << (0xFF & ~(1 << RightDeviceManage))
            << QStringList{"Dev.Sync time", "Dev.Refresh ChanName", "Dev.Open All MainStream",
                           "Dev.Open All SubStream", "Dev.Close All Channel"};
        // Here the operator holds this one right and no other, yet gets the full list. The
        // remaining entries thus do not depend on the operator's rights.
        QTest::newRow("operator with device management")
            << 0 << 0 << 2 << int(LOGIN_TYPE_IP) << 0 << (1 << RightDeviceManage)
            << QStringList{"Dev.RemoteConfig",       "Dev.Sync time",
                           "Dev.Refresh ChanName",   "Dev.Open All MainStream",
                           "Dev.Open All SubStream", "Dev.Close All Channel"};
    }
    void menuEntries()
    {
        QFETCH(int, devType);
        QFETCH(int, fac);
        QFETCH(int, state);
        QFETCH(int, loginType);
        QFETCH(int, talk);
        QFETCH(int, power);
        QFETCH(QStringList, keys);
        // Rows with -1 keep the administrator that init has set.
        if (power >= 0) {
            QVERIFY(QDir().mkpath(f.tree->path(QStringLiteral("User/operator"))));
            QVERIFY(CDataCenter::GetInstance()->SetCurrentUser(QStringLiteral("operator")));
            // The rights belong to the current user's record, so they are set after the switch to
            // the operator.
            CDataCenter::GetInstance()->GetUserInfo()->UserPower = power;
        }
        const long dev = f.AddDevice(f.Root(), "Dev", devType, fac, 2, 0, 0, loginType, talk);
        // The state is stored before the tree exists, so the menu can be tested without sending an
        // event.
        CDataCenter::GetInstance()->SetDeviceState(dev, state);
        MakeTree();
        QStringList texts;
        for (const QString &key : keys)
            texts << DeviceTreeFixture::Tr(key.toLatin1().constData());
        // Without a trigger the menu is closed and nothing is chosen. The comparison covers the
        // order of the entries as well as their texts.
        QCOMPARE(RightClickMenu(m_tree->DeviceItem(dev)), texts);
    }

    void channelMenuAndStreamSwitch()
    {
        const long rec = f.AddDevice(f.Root(), "Rec");
        MakeTree();
        SendState(rec, DEVICE_STATE_ONLINE);
        QTreeWidgetItem *item = m_tree->DeviceItem(rec);
        QTRY_COMPARE(item->childCount(), 4);
        SetGrid(1, 4);
        // Channel 2 plays stream type 1, the main stream.
        SetOpen(rec, 2, 1, false);
        const QString mainStream = DeviceTreeFixture::Tr("Dev.Main Stream");
        const QString subStream = DeviceTreeFixture::Tr("Dev.Extern Stream");
        // The stream that already plays: closed.
        QCOMPARE(RightClickMenu(item->child(2), mainStream), (QStringList{mainStream, subStream}));
        // A single close and no open: choosing the playing stream works as a switch to turn it
        // off.
        QCOMPARE(m_calls, QStringList{QStringLiteral("close %1 2").arg(rec)});
        m_calls.clear();
        // The other stream: reopened with it in the active window, which stays active.
        RightClickMenu(item->child(2), subStream);
        // The recorder did not really close the channel, so the store still shows it playing the
        // main stream. It is closed first and then opened with stream 2 in window 1.
        QCOMPARE(m_calls, (QStringList{QStringLiteral("close %1 2").arg(rec),
                                       QStringLiteral("open %1 2 2 1").arg(rec)}));
    }

    void openAllWrapsOverTheGrid()
    {
        // Sixteen channels for a grid of four windows: only as many channels as there are windows
        // may be opened.
        const long rec = f.AddDevice(f.Root(), "Rec", 0, 0, 16);
        CDataCenter::GetInstance()->SetDeviceState(rec, DEVICE_STATE_ONLINE);
        MakeTree();
        SetGrid(2, 4);
        RightClickMenu(m_tree->DeviceItem(rec), DeviceTreeFixture::Tr("Dev.Open All MainStream"));
        QStringList expected;
        // Channel i goes to window (2 + i) % 4, which gives 2, 3, 0, 1 when starting from the
        // active window 2.
        const int windows[] = {2, 3, 0, 1};
        for (int i = 0; i < 4; ++i)
            expected << QStringLiteral("close %1 %2").arg(rec).arg(i)
                     << QStringLiteral("open %1 %2 1 %3").arg(rec).arg(i).arg(windows[i]);
        // After a full round the window that was active at the start is made active again.
        expected << QStringLiteral("active 2");
        QCOMPARE(m_calls, expected);
    }

    void menuActionsOfADevice()
    {
        const long rec = f.AddDevice(f.Root(), "Rec", 0, 0, 3, 0, 0, LOGIN_TYPE_IP, 1);
        CDataCenter::GetInstance()->SetDeviceState(rec, DEVICE_STATE_ONLINE);
        MakeTree();
        QTreeWidgetItem *item = m_tree->DeviceItem(rec);
        RightClickMenu(item, DeviceTreeFixture::Tr("Dev.Sync time"));
        RightClickMenu(item, DeviceTreeFixture::Tr("Dev.RemoteConfig"));
        RightClickMenu(item, DeviceTreeFixture::Tr("Dev.Refresh ChanName"));
        RightClickMenu(item, DeviceTreeFixture::Tr("Dev.Close All Channel"));
        RightClickMenu(item, DeviceTreeFixture::Tr("Dev.StartTalk"));
        // Stands for a talk with another device. Starting one here must first end that talk, which
        // the calls show as stoptalk 999 ahead of the new talk.
        CGlobalContext::GetInstance()->m_nTalkDevice = 999;
        RightClickMenu(item, DeviceTreeFixture::Tr("Dev.StartTalk"));
        // The recorder only notes the call and does not set the talking device, so the test sets
        // it. The menu then offers to stop the talk.
        CGlobalContext::GetInstance()->m_nTalkDevice = int(rec);
        RightClickMenu(item, DeviceTreeFixture::Tr("Dev.StopTalk"));
        // The context is shared, so the value is put back to none for whatever uses it next.
        CGlobalContext::GetInstance()->m_nTalkDevice = 0;
        const QString d = QString::number(rec);
        QCOMPARE(
            m_calls,
            (QStringList{"sync " + d, "config " + d, "names " + d, "close " + d + " 0",
                         "close " + d + " 1", "close " + d + " 2", "silence", "talk " + d + " 2",
                         "silence", "stoptalk 999", "talk " + d + " 2", "stoptalk " + d}));
    }

    void doubleClicks_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("recorded");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("questions");
        // The device's id is not known when the rows are made, so it is left out here and inserted
        // by the test.
        QTest::addColumn<QStringList>("calls");
        // Answering no leaves the channel and its recording untouched, so no call is expected.
        QTest::newRow("open and recorded, no") << true << true << 0 << 1 << QStringList();
        QTest::newRow("open and recorded, yes") << true << true << 1 << 1 << QStringList{"close 2"};
        QTest::newRow("open") << true << false << 0 << 0 << QStringList{"close 2"};
        // Channel 2 opens with stream 1 in the active window 1. The next window then becomes
        // active, ready for the next double click.
        QTest::newRow("closed") << false << false << 0 << 0
                                << QStringList{"open 2 1 1", "active 2"};
        // A recording leads to the question even when the channel is not shown.
        QTest::newRow("closed but recorded, yes")
            << false << true << 1 << 1 << QStringList{"open 2 1 1", "active 2"};
    }
    void doubleClicks()
    {
        QFETCH(bool, open);
        QFETCH(bool, recorded);
        QFETCH(int, answer);
        QFETCH(QStringList, calls);
        const long rec = f.AddDevice(f.Root(), "Rec");
        MakeTree();
        SendState(rec, DEVICE_STATE_ONLINE);
        QTreeWidgetItem *item = m_tree->DeviceItem(rec);
        QTRY_COMPARE(item->childCount(), 4);
        SetGrid(1, 4);
        if (open)
            SetOpen(rec, 2, 1, recorded);
        else
            CDataCenter::GetInstance()->SetChannelRecordFlag(MakeChannelKey(rec, 2),
                                                             recorded ? 1 : 0);
        // Prepared before the double click, because the question is asked and answered while the
        // click is being handled.
        PromptRecorder prompts(answer);
        DoubleClick(item->child(2));
        QTEST(prompts.count(), "questions");
        if (prompts.count() > 0)
            QCOMPARE(prompts.at(0).text,
                     DeviceTreeFixture::Tr(
                         "Tip.This operation will stop local record,continue or not?"));
        QStringList expected;
        // For a device with id 5, "open 2 1 1" becomes "open 5 2 1 1". The text for the active
        // window stays as it is, since it names a window and no device.
        for (const QString &call : calls) {
            QStringList parts = call.split(QLatin1Char(' '));
            if (parts[0] != QLatin1String("active"))
                parts.insert(1, QString::number(rec));
            expected << parts.join(QLatin1Char(' '));
        }
        QCOMPARE(m_calls, expected);
    }

    void doubleClickOfflineRecorderLogsIn()
    {
        const long rec = f.AddDevice(f.Root(), "Rec");
        MakeTree();
        // A double click on a group must not cause any action.
        DoubleClick(m_tree->ItemTree()->topLevelItem(0));
        QVERIFY(m_calls.isEmpty());
        DoubleClick(m_tree->DeviceItem(rec));
        // The login is the only call: no channel is opened for a device that is not logged in.
        QCOMPARE(m_calls, QStringList{QStringLiteral("login %1").arg(rec)});
    }

    // Drags between trees of this program carry ids and are taken with the move action without
    // changing either tree; a drag onto its own tree and a drop from another program are refused.
    void dragBetweenTrees()
    {
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            QSKIP("the offscreen platform ends every drag at once");
        const long rec = f.AddDevice(f.Root(), "Rec");
        MakeTree();
        QMyTreeWidget other;
        // One item of its own, so that a drop which added or nested anything would change the
        // counts checked at the end.
        other.addTopLevelItem(new QTreeWidgetItem(QStringList{"x"}));
        other.resize(200, 200);
        other.move(400, 0);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QMyTreeWidget *source = m_tree->ItemTree();
        // The item tree is shown as a window in its own right, because the drag has to start from
        // it and not from the filtered view.
        source->resize(200, 300);
        source->show();
        QVERIFY(QTest::qWaitForWindowExposed(source));
        QTreeWidgetItem *item = m_tree->DeviceItem(rec);
        source->setCurrentItem(item);

        // Sends the tree an enter event of its own and reports whether it was accepted with the
        // move action, although copying was offered too.
        auto enter = [](QWidget *target, const QMimeData *data) {
            QDragEnterEvent event(QPoint(5, 5), Qt::MoveAction | Qt::CopyAction, data,
                                  Qt::LeftButton, {});
            QCoreApplication::sendEvent(target, &event);
            return event.isAccepted() && event.dropAction() == Qt::MoveAction;
        };
        // Both flags start with the value that fails the test, so a drag that never begins cannot
        // pass.
        bool acceptedByOther = false;
        bool acceptedBySelf = true;
        QList<Tree_Item_Node> nodes;
        QByteArray number;
        // A drag runs its own event loop inside the mouse move below, so that call does not return
        // until the drag ends. The timer fires within that loop and does the checks there.
        QTimer::singleShot(50, [&] {
            // Qt makes the drag object a child of the widget it starts from, which is how it can
            // be found here.
            auto *drag = source->findChild<QDrag *>();
            if (drag) {
                acceptedByOther = enter(other.viewport(), drag->mimeData());
                acceptedBySelf = enter(source->viewport(), drag->mimeData());
                ReadTreeNodes(drag->mimeData(), &nodes);
                number = drag->mimeData()->data(QStringLiteral("mydata"));
                QDropEvent drop(QPointF(5, 5), Qt::MoveAction, drag->mimeData(), Qt::LeftButton,
                                {});
                QCoreApplication::sendEvent(other.viewport(), &drop);
            }
            // Ends the drag's event loop. It stands outside the condition and so runs even when no
            // drag object was found.
            QDrag::cancel();
        });
        const QPoint at = source->visualItemRect(item).center();
        QTest::mousePress(source->viewport(), Qt::LeftButton, {}, at);
        // The pointer has to travel further than the system's start distance, or the press would
        // not turn into a drag.
        QTest::mouseMove(source->viewport(), at + QPoint(QApplication::startDragDistance() + 5, 0));
        QTest::mouseRelease(source->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(acceptedByOther);
        QVERIFY(!acceptedBySelf);
        QCOMPARE(number, QByteArray("0"));
        QCOMPARE(nodes.size(), 1);
        QCOMPARE(nodes[0].kind, int(TREE_NODE_DEVICE));
        QCOMPARE(nodes[0].id, int(rec));
        // The drop was delivered with the move action, yet the target has gained nothing and the
        // source, checked last, still has its device.
        QCOMPARE(other.topLevelItemCount(), 1);
        QCOMPARE(other.topLevelItem(0)->childCount(), 0);
        QCOMPARE(m_tree->ItemTree()->topLevelItem(0)->childCount(), 1);
    }

    // With no drag of this program running, drag data comes from another program: refused.
    void dropFromAnotherProgramRefused()
    {
        QMyTreeWidget tree;
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        QMimeData foreign;
        // The format has the name the trees use themselves, so the refusal cannot be due to an
        // unknown format.
        foreign.setData(QStringLiteral("mydata"), "0");
        QDragEnterEvent event(QPoint(5, 5), Qt::MoveAction | Qt::CopyAction, &foreign,
                              Qt::LeftButton, {});
        QCoreApplication::sendEvent(tree.viewport(), &event);
        QVERIFY(!event.isAccepted());
        QList<Tree_Item_Node> nodes;
        // The reader is also given the drop event directly, so that it is tested apart from the
        // tree's own refusal on entering.
        QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &foreign, Qt::LeftButton, {});
        QVERIFY(!ReadTreeNodes(&drop, &nodes));
    }
};

QTEST_MAIN(TestGuiDeviceTree)
#include "tst_gui_devicetree.moc"
