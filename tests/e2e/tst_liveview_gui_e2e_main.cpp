// The live view as a user drives it, with the program's own main window and device logic and a
// simulated recorder on loopback: the device comes online in the tree, two channels opened by
// double click show pictures in consecutive windows, the PTZ pad and a preset move the camera
// (the light and the pattern, which the adapter cannot switch, show off again), a snapshot and a
// recording leave their files, the grid splits, and a window closes. The PTZ panel leaves the
// active window once its picture is closed, whichever way. A stream that waits for its decode
// password asks for it in every window that plays it.
#include "DecodePasswordAnswer.h"
#include "DialogDriver.h"
#include "E2eProgram.h"
#include "FileDialogScript.h"
#include "NextMenuChoice.h"
#include "SqliteRows.h"

#include "Lumsel.h"
#include "alarm/AlarmRegistration.h"
#include "alarm/AlarmVideoDlg.h"
#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "mainwindow/DeviceTreeWidget.h"
#include "mainwindow/DecodePasswordDlg.h"
#include "mainwindow/DisplayWidget.h"
#include "controllers/ConfigureHandle.h"
#include "controllers/PlaybackHandle.h"
#include "mainwindow/MyDeviceListModeModel.h"
#include "mainwindow/MyDeviceListModel.h"
#include "mainwindow/MainWidget.h"
#include "mainwindow/PageRegistry.h"
#include "mainwindow/PTZButtons.h"
#include "mainwindow/PTZContralWidget.h"
#include "widgets/ElasticWnd.h"
#include "widgets/PushButton.h"
#include "mainwindow/RTMonitorOption.h"
#include "media/DecodeChannel.h"
#include "media/DecodeChannelMgr.h"
#include "mainwindow/ToolsWidget.h"
#include "mainwindow/TourPlanList.h"
#include "mainwindow/TourPlanListItem.h"
#include "mainwindow/PlanTaskContralWidget.h"
#include "plans/MonitorTaskRegistration.h"
#include "playback/PlayBackDlg.h"
#include "playback/PlaybackRegistration.h"
#include "store/DataCenter.h"
#include "store/RecordFileMgr.h"
#include "store/StoreTables.h"
#include "store/XMLMonitorScheme.h"
#include "mainwindow/Tree_Item_Node.h"
#include "kestrin_config.h"
#include "kestrin_wire.h"
#include "widgets/MyFilterTreeView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QStandardItem>
#include <QTimer>
#include <QToolButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidgetItem>

namespace {

constexpr int kWaitMs = E2eProgram::kWaitMs;

QString TextOf(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}

PlayWndState LiveWindow(int window)
{
    PlayWndState state;
    CGlobalContext::GetInstance()->PlayWindows()->Snapshot(CPlayWindows::LIVE, window, &state);
    return state;
}

int PlayMode(int window)
{
    return LiveWindow(window).m_nPlayMode;
}

// Whether a live window still records (its record button shown pressed).
bool Recording(int window)
{
    return LiveWindow(window).m_byRecording != 0;
}

QFileInfoList RecordFiles(const QString &folder)
{
    QFileInfoList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        files << it.fileInfo();
    }
    return files;
}

// The texts of a device's rows below it in a device list model (the channels pickers show).
QStringList ChildTexts(const QStandardItemModel &model, long device)
{
    QStringList texts;
    QList<const QStandardItem *> pending{model.invisibleRootItem()};
    while (!pending.isEmpty()) {
        const QStandardItem *item = pending.takeFirst();
        for (int i = 0; i < item->rowCount(); ++i) {
            const QStandardItem *child = item->child(i);
            const Tree_Item_Node *node = TreeNodeOf(child);
            if (node && node->kind == TREE_NODE_DEVICE && node->id == device) {
                for (int c = 0; c < child->rowCount(); ++c)
                    texts << child->child(c)->text();
                return texts;
            }
            pending << child;
        }
    }
    return texts;
}

QStringList TreeTexts(const QTreeWidgetItem *item)
{
    QStringList texts;
    for (int i = 0; item && i < item->childCount(); ++i)
        texts << item->child(i)->text(0);
    return texts;
}

// The device's channel-name record as the simulated device keeps it: 32 names of 64 bytes.
std::vector<uint8_t> ChannelNameRecord(const QStringList &names)
{
    std::vector<uint8_t> record(32 * 64, 0);
    for (int i = 0; i < names.size() && i < 32; ++i) {
        const QByteArray name = names.at(i).toUtf8().left(63);
        std::copy(name.begin(), name.end(), record.begin() + i * 64);
    }
    return record;
}

// Whether a live window's record button shows recording: visible on the window, pressed, and
// the state the grid keeps for it on.
bool RecordButtonPressed(CLumsel *grid, int window)
{
    QAbstractButton *button = grid->ToolButton(window, BTN_RECORD);
    return button && button->isVisible() && button->isEnabled() && button->isChecked() &&
           grid->WndBtnState(window, BTN_RECORD) == LUMSEL_BTN_ON;
}

// What a window's record button shows, for a failure's message.
QString RecordButtonText(CLumsel *grid, int window)
{
    QAbstractButton *button = grid->ToolButton(window, BTN_RECORD);
    return QStringLiteral("window %1: %2, %3, state %4")
        .arg(window)
        .arg(button && button->isVisible() ? (button->isEnabled() ? "shown" : "shown disabled")
                                           : "hidden")
        .arg(button && button->isChecked() ? "pressed" : "not pressed")
        .arg(grid->WndBtnState(window, BTN_RECORD));
}

// Whether it shows no recording: not pressed (the button of a window that is not the active
// one may be hidden).
bool RecordButtonReleased(CLumsel *grid, int window)
{
    QAbstractButton *button = grid->ToolButton(window, BTN_RECORD);
    return button && !button->isChecked() &&
           grid->WndBtnState(window, BTN_RECORD) == LUMSEL_BTN_OFF;
}

// Opens the device's first channel into the active window as a user does: a click on its row in
// the device tree, then a double-click; waits until the window plays it live. The row's point is
// returned for the next double-click.
QPoint OpenFirstChannel(CDeviceTreeWidget *tree, long device, int window)
{
    CMyFilterTreeView *view = tree->View();
    const QModelIndex channel = tree->ViewIndex(tree->DeviceItem(device)->child(0));
    view->scrollTo(channel);
    const QPoint at = view->visualRect(channel).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    if (!QTest::qWaitFor([window] { return PlayMode(window) == int(CPlayWndInfo::PLAY_LIVE); },
                         kWaitMs))
        qWarning("the channel did not open live");
    return at;
}

} // namespace

class TestLiveViewE2eMain : public QObject
{
    Q_OBJECT

private slots:
    void userOpensSplitsAndCloses()
    {
        E2eProgram program;
        devsim::DeviceSpec spec;
        spec.name = "Yard Recorder";
        const long id = program.Open(spec, QSize(1010, 700));
        QVERIFY(id > 0);
        const int simDevice = 0;
        devsim::Simulator &sim = program.Sim();
        CDataCenter *store = program.Store();
        CMainWidget *window = program.Window();

        // Online: the recorder's four channels appear under it.
        CDeviceTreeWidget *tree_ = window->SidePanel()->DeviceTree();
        QTRY_VERIFY_WITH_TIMEOUT(tree_->DeviceItem(id) && tree_->DeviceItem(id)->childCount() == 4,
                                 kWaitMs);

        // Two channels by double click: each opens in the active window, the next becomes active.
        CMyFilterTreeView *view = tree_->View();
        for (int channel = 0; channel < 2; ++channel) {
            const QModelIndex index = tree_->ViewIndex(tree_->DeviceItem(id)->child(channel));
            QVERIFY(index.isValid());
            view->scrollTo(index);
            const QPoint at = view->visualRect(index).center();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            QTRY_COMPARE_WITH_TIMEOUT(PlayMode(channel), int(CPlayWndInfo::PLAY_LIVE), kWaitMs);
            QTRY_COMPARE(int(CGlobalContext::GetInstance()->m_nActiveLiveWnd), channel + 1);
        }
        CLumsel *grid = window->DisplayWidget()->Grid();
        auto *first = static_cast<QWidget *>(grid->GetHWND(0));
        auto *second = static_cast<QWidget *>(grid->GetHWND(1));
        QTRY_VERIFY_WITH_TIMEOUT(E2eProgram::ShowsPicture(first), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(E2eProgram::ShowsPicture(second), kWaitMs);

        // PTZ from the side panel acts on the device: window 0 picked with the mouse, the pad's
        // up wedge held and let go, then a preset chosen and gone to.
        QTest::mouseClick(first, Qt::LeftButton, Qt::NoModifier, first->rect().center());
        QTRY_COMPARE(int(CGlobalContext::GetInstance()->m_nActiveLiveWnd), 0);
        window->SidePanel()->PtzElastic()->SetExpanded(true);
        PTZContralWidget *ptz = window->SidePanel()->PtzPanel();
        QTRY_VERIFY(ptz->m_pPad->isVisible());
        QWidget *up = ptz->m_pPad->m_pBtnUp;
        const QPoint upAt =
            up->mask().isEmpty() ? up->rect().center() : up->mask().boundingRect().center();
        QTest::mousePress(up, Qt::LeftButton, Qt::NoModifier, upAt);
        QTRY_COMPARE_WITH_TIMEOUT(sim.Ptz(simDevice, 0).moving, 0, kWaitMs); // vendor code 0: up
        QTest::mouseRelease(up, Qt::LeftButton, Qt::NoModifier, upAt);
        QTRY_COMPARE_WITH_TIMEOUT(sim.Ptz(simDevice, 0).moving, -1, kWaitMs);
        QVERIFY(ptz->m_pPresetCombo->count() > 3);
        ptz->m_pPresetCombo->setCurrentIndex(3);
        QTest::mouseClick(ptz->m_pGotoPreset, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(sim.Ptz(simDevice, 0).lastPreset, 4, kWaitMs);
        QCOMPARE(sim.Ptz(simDevice, 1).lastPreset, 0); // the other channel did not move

        // The adapter has no code for the light or the pattern: switching either on sends
        // nothing to the device, and the toggle goes back off once the refusal is back.
        sim.ClearReceived(simDevice);
        for (CPushButton *toggle : {ptz->m_pLightToggle, ptz->m_pPatternToggle}) {
            QVERIFY(!toggle->isChecked());
            QTest::mouseClick(toggle, Qt::LeftButton);
            QVERIFY(toggle->isChecked());
            QTRY_VERIFY_WITH_TIMEOUT(!toggle->isChecked(), kWaitMs);
        }
        for (const devsim::Received &r : sim.ReceivedMessages(simDevice))
            QVERIFY(r.type != uint16_t(kestrin::Msg::Ptz));

        // A snapshot of window 0 lands in the picture folder as a file that holds a picture.
        STORAGE_SETTINGS storage;
        store->GetStorageSettings(&storage);
        qInfo() << "picture path" << storage.picturePath;
        QVERIFY(!storage.picturePath.isEmpty());
        // (The file is there, empty, from the moment its name is taken until the picture is
        // written into it.)
        window->DisplayWidget()->slot_OnWndBtnClicked(0, BTN_SNAPSHOT);
        const auto pictureFiles = [&] {
            return QDir(storage.picturePath)
                .entryList({QStringLiteral("*.jpg"), QStringLiteral("*.bmp")}, QDir::Files);
        };
        QTRY_COMPARE_WITH_TIMEOUT(pictureFiles().size(), 1, kWaitMs);
        const QString picture = QDir(storage.picturePath).filePath(pictureFiles().first());
        QTRY_VERIFY2_WITH_TIMEOUT(!QImage(picture).isNull(), qPrintable(picture), kWaitMs);

        // Recording all playing windows for five seconds leaves one growing file per window in the
        // manual record folder; stopping closes them.
        QVERIFY(!storage.manualRecordPath.isEmpty());
        window->DisplayWidget()->slot_OnWndBtnClicked(0, BTN_RECORD);
        QTRY_COMPARE_WITH_TIMEOUT(RecordFiles(storage.manualRecordPath).size(), 2, kWaitMs);
        QTest::qWait(5000); // the length of the recording the user asked for
        // On a loaded machine those seconds may bring less of the streams: the files grow on
        // until each holds more than a few pictures.
        const auto allGrown = [&] {
            for (const QFileInfo &file : RecordFiles(storage.manualRecordPath))
                if (file.size() <= 10 * 1024)
                    return false;
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(allGrown(), kWaitMs);
        window->DisplayWidget()->slot_OnWndBtnClicked(0, BTN_STOP_RECORD);
        // Each window's recording stops on its own reply: wait for both, as a user would see both
        // record buttons go back before closing a window.
        QTRY_VERIFY_WITH_TIMEOUT(store->GetChannelRecordFlag(MakeChannelKey(id, 0)) == 0 &&
                                     store->GetChannelRecordFlag(MakeChannelKey(id, 1)) == 0 &&
                                     !Recording(0) && !Recording(1),
                                 kWaitMs);
        for (const QFileInfo &file : RecordFiles(storage.manualRecordPath))
            QVERIFY2(file.size() > 10 * 1024, qPrintable(file.filePath()));

        // Split to nine and back to four.
        window->SidePanel()->ChangeWndNum(9);
        QCOMPARE(int(CGlobalContext::GetInstance()->m_nLiveWndCount), 9);
        window->SidePanel()->ChangeWndNum(4);
        QCOMPARE(int(CGlobalContext::GetInstance()->m_nLiveWndCount), 4);

        // Closing window 1 leaves it idle and window 0 playing.
        window->DisplayWidget()->slot_OnWndBtnClicked(1, BTN_CLOSE);
        QTRY_COMPARE_WITH_TIMEOUT(PlayMode(1), int(CPlayWndInfo::PLAY_IDLE), kWaitMs);
        QCOMPARE(PlayMode(0), int(CPlayWndInfo::PLAY_LIVE));

        program.Close();
    }

    // The PTZ panel and the windows' record buttons follow what the operator sees, at the
    // window's default size with real clicks: a channel opened from the tree into the one window
    // shown is at once what the panel acts on; choosing the one-window layout binds the panel to
    // the window shown (a live one enables it, an empty one disables it); a recording started
    // from one window's record button shows that button pressed on every window it records, and
    // released on each once stopped.
    void ptzPanelAndRecordButtonsFollowTheWindows()
    {
        E2eProgram program;
        devsim::DeviceSpec spec;
        spec.name = "Yard Recorder";
        const long id = program.Open(spec, QSize(1010, 700));
        QVERIFY(id > 0);
        CMainWidget *window = program.Window();
        CGlobalContext *context = CGlobalContext::GetInstance();
        QTRY_VERIFY_WITH_TIMEOUT(program.InTree(id, 4), kWaitMs);
        CDeviceTreeWidget *tree = window->SidePanel()->DeviceTree();
        CMyFilterTreeView *view = tree->View();
        CLumsel *grid = window->DisplayWidget()->Grid();
        window->SidePanel()->PtzElastic()->SetExpanded(true);
        PTZContralWidget *ptz = window->SidePanel()->PtzPanel();
        QTRY_VERIFY(ptz->m_pPad->isVisible());
        QVERIFY(!ptz->m_pPad->isEnabled());

        const auto openFromTree = [&](int channel) {
            const QModelIndex index = tree->ViewIndex(tree->DeviceItem(id)->child(channel));
            view->scrollTo(index);
            const QPoint at = view->visualRect(index).center();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        };
        const auto split = [&](int count) {
            auto *button = grid->findChild<QToolButton *>(QStringLiteral("split%1").arg(count));
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(int(context->m_nLiveWndCount), count);
        };
        const auto pick = [&](int number) {
            auto *video = static_cast<QWidget *>(grid->GetHWND(number));
            QTest::mouseClick(video, Qt::LeftButton, Qt::NoModifier, video->rect().center());
            QTRY_COMPARE(int(context->m_nActiveLiveWnd), number);
        };
        const auto playing = [&](int number) {
            QTRY_COMPARE_WITH_TIMEOUT(PlayMode(number), int(CPlayWndInfo::PLAY_LIVE), kWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(
                E2eProgram::ShowsPicture(static_cast<QWidget *>(grid->GetHWND(number))), kWaitMs);
        };

        // One window: the channel opened into it from the tree enables the panel, no click on
        // the window needed.
        split(1);
        QCOMPARE(int(context->m_nActiveLiveWnd), 0);
        openFromTree(0);
        playing(0);
        QCOMPARE(int(context->m_nActiveLiveWnd), 0);
        QTRY_VERIFY(ptz->m_pPad->isEnabled());
        QVERIFY(ptz->m_pZoomPlus->isEnabled());

        // Four windows: channel 1 into window 1; the next window, empty, becomes the active one.
        split(4);
        pick(1);
        openFromTree(1);
        playing(1);
        QTRY_COMPARE(int(context->m_nActiveLiveWnd), 2);
        QTRY_VERIFY(!ptz->m_pPad->isEnabled());
        // The one-window layout shows window 0: it becomes the active window and the panel acts
        // on its camera.
        split(1);
        QTRY_COMPARE(int(context->m_nActiveLiveWnd), 0);
        QTRY_VERIFY(ptz->m_pPad->isEnabled());
        // With window 0 emptied by its own close button and the live window 1 active, the one
        // window shown is the empty one: the panel is disabled.
        split(4);
        pick(0);
        QAbstractButton *close = grid->ToolButton(0, BTN_CLOSE);
        QTRY_VERIFY(close->isVisible() && close->isEnabled());
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(PlayMode(0), int(CPlayWndInfo::PLAY_IDLE), kWaitMs);
        pick(1);
        QTRY_VERIFY(ptz->m_pPad->isEnabled());
        split(1);
        QTRY_COMPARE(int(context->m_nActiveLiveWnd), 0);
        QTRY_VERIFY(!ptz->m_pPad->isEnabled());

        // Windows 0 and 1 play; window 0's record button records both, and each shows it.
        split(4);
        pick(0);
        openFromTree(0);
        playing(0);
        pick(0);
        QAbstractButton *record = grid->ToolButton(0, BTN_RECORD);
        QTRY_VERIFY(record->isVisible() && record->isEnabled());
        QVERIFY(RecordButtonReleased(grid, 0) && RecordButtonReleased(grid, 1));
        QTest::mouseClick(record, Qt::LeftButton);
        for (int number : {0, 1})
            QTRY_VERIFY2_WITH_TIMEOUT(RecordButtonPressed(grid, number),
                                      qPrintable(RecordButtonText(grid, number)), kWaitMs);
        QVERIFY(Recording(0) && Recording(1));
        for (int number : {2, 3})
            QVERIFY(RecordButtonReleased(grid, number));
        // An empty window picked: the recording windows still show their buttons pressed.
        pick(2);
        for (int number : {0, 1})
            QVERIFY2(RecordButtonPressed(grid, number), qPrintable(RecordButtonText(grid, number)));
        // Window 0's pressed button, now a stop, ends both recordings (the click picks window 0
        // first), and every button is released.
        QTest::mouseClick(record, Qt::LeftButton);
        QCOMPARE(int(context->m_nActiveLiveWnd), 0);
        for (int number : {0, 1})
            QTRY_VERIFY2_WITH_TIMEOUT(RecordButtonReleased(grid, number),
                                      qPrintable(RecordButtonText(grid, number)), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!Recording(0) && !Recording(1), kWaitMs);
        program.Close();
    }

    // The active window emptied while the PTZ panel acts on it: by the X on its bar (in the
    // four- and the one-window layout), the window menu's Close Video and Close All Video, and a
    // second double click on its channel in the tree. The panel is disabled as for any empty
    // window, with no other window picked.
    void ptzPanelLeavesAnEmptiedWindow_data()
    {
        QTest::addColumn<int>("windows");
        QTest::addColumn<QString>("how");
        QTest::newRow("close button, four windows") << 4 << "button";
        QTest::newRow("close button, one window") << 1 << "button";
        QTest::newRow("window menu Close Video") << 4 << "Dis.Close Video";
        QTest::newRow("window menu Close All Video") << 4 << "Dis.Close All Video";
        QTest::newRow("channel double-clicked again in the tree") << 4 << "tree";
    }

    void ptzPanelLeavesAnEmptiedWindow()
    {
        QFETCH(int, windows);
        QFETCH(QString, how);
        E2eProgram program;
        devsim::DeviceSpec spec;
        spec.name = "Yard Recorder";
        const long id = program.Open(spec, QSize(1010, 700));
        QVERIFY(id > 0);
        CMainWidget *window = program.Window();
        CGlobalContext *context = CGlobalContext::GetInstance();
        QTRY_VERIFY_WITH_TIMEOUT(program.InTree(id, 4), kWaitMs);
        CDeviceTreeWidget *tree = window->SidePanel()->DeviceTree();
        CMyFilterTreeView *view = tree->View();
        CLumsel *grid = window->DisplayWidget()->Grid();
        window->SidePanel()->PtzElastic()->SetExpanded(true);
        PTZContralWidget *ptz = window->SidePanel()->PtzPanel();
        QTRY_VERIFY(ptz->m_pPad->isVisible());

        auto *split = grid->findChild<QToolButton *>(QStringLiteral("split%1").arg(windows));
        QVERIFY(split);
        QTest::mouseClick(split, Qt::LeftButton);
        QCOMPARE(int(context->m_nLiveWndCount), windows);
        const QModelIndex channel = tree->ViewIndex(tree->DeviceItem(id)->child(0));
        view->scrollTo(channel);
        const QPoint at = view->visualRect(channel).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTRY_COMPARE_WITH_TIMEOUT(PlayMode(0), int(CPlayWndInfo::PLAY_LIVE), kWaitMs);
        auto *video = static_cast<QWidget *>(grid->GetHWND(0));
        QTRY_VERIFY_WITH_TIMEOUT(E2eProgram::ShowsPicture(video), kWaitMs);
        QTest::mouseClick(video, Qt::LeftButton, Qt::NoModifier, video->rect().center());
        QTRY_COMPARE(int(context->m_nActiveLiveWnd), 0);
        QTRY_VERIFY(ptz->m_pPad->isEnabled() && ptz->m_pZoomPlus->isEnabled());

        if (how == "button") {
            QAbstractButton *close = grid->ToolButton(0, BTN_CLOSE);
            QTRY_VERIFY(close->isVisible() && close->isEnabled());
            QTest::mouseClick(close, Qt::LeftButton);
        } else if (how == "tree") {
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        } else {
            NextMenuChoice choice(TextOf(how.toLatin1().constData()));
            QTest::mouseClick(video, Qt::RightButton, Qt::NoModifier, video->rect().center());
            QTRY_VERIFY(choice.Texts().contains(TextOf(how.toLatin1().constData())));
        }
        QTRY_COMPARE_WITH_TIMEOUT(PlayMode(0), int(CPlayWndInfo::PLAY_IDLE), kWaitMs);
        QCOMPARE(int(context->m_nActiveLiveWnd), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!ptz->m_pPad->isEnabled(), kWaitMs);
        for (QWidget *control : std::initializer_list<QWidget *>{
                 ptz->m_pZoomPlus, ptz->m_pGotoPreset, ptz->m_pScanToggle, ptz->m_pLightToggle})
            QVERIFY(!control->isEnabled());
        program.Close();
    }

    // The device tree's name refresh and the pickers' channel names with a simulated recorder
    // that names its channels: at the login the tree and both device list models show the
    // device's names; after the device's names change, "Dev.Refresh ChanName" from the tree's
    // menu brings the new ones into the tree and the models.
    void treeRefreshesNamesAndPickersFollow()
    {
        E2eProgram program;
        devsim::DeviceSpec spec;
        spec.name = "Named Recorder";
        spec.channelNames = {"North Gate", "South Gate", "Lobby", "Dock"};
        QVERIFY(program.Start({spec}));
        QVERIFY(program.Show(QSize(1010, 700)));
        CMainWidget *window = program.Window();
        // A picker made before the device comes (as the e-map editor makes one).
        CMyDeviceListModeModel picker(ListMode(LIST_ENCODER | LIST_CHANNEL), nullptr,
                                      &window->Devices(), CConfigureHandle::GetInstance());
        DEVICE_INFO device;
        qstrncpy(device.DevName, "Named Recorder", sizeof device.DevName);
        qstrncpy(device.Adress, "127.0.0.1", sizeof device.Adress);
        qstrncpy(device.UserName, "admin", sizeof device.UserName);
        device.Port = program.Sim().Port(0);
        QCOMPARE(window->Devices().AddDevice(device), 0);
        long id = -1;
        for (CDeviceRef added = program.Store()->GetFirstDevice(); added;
             added = program.Store()->GetNextDevice()) {
            id = added->ID;
        }
        QVERIFY(id > 0);

        const QStringList names{"North Gate", "South Gate", "Lobby", "Dock"};
        CDeviceTreeWidget *tree = window->SidePanel()->DeviceTree();
        QTRY_VERIFY_WITH_TIMEOUT(program.InTree(id, 4), kWaitMs);
        QCOMPARE(TreeTexts(tree->DeviceItem(id)).mid(0, 4), names);
        QTRY_COMPARE_WITH_TIMEOUT(ChildTexts(*CMyDeviceListModel::GetInstance(), id), names,
                                  kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(ChildTexts(picker, id), names, kWaitMs);

        // The device renames two channels; the user asks for the names again.
        const QStringList renamed{"Main Gate", "South Gate", "Reception", "Dock"};
        program.Sim().StoreConfig(0, KESTRIN_CFG_CHANNEL_NAMES, -1, ChannelNameRecord(renamed));
        CMyFilterTreeView *view = tree->View();
        const QModelIndex deviceRow = tree->ViewIndex(tree->DeviceItem(id));
        view->scrollTo(deviceRow);
        NextMenuChoice choice(TextOf("Dev.Refresh ChanName"));
        QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier,
                          view->visualRect(deviceRow).center());
        const QStringList entries = choice.Texts();
        QVERIFY2(entries.contains(TextOf("Dev.Refresh ChanName")), qPrintable(entries.join(", ")));
        QTRY_COMPARE_WITH_TIMEOUT(TreeTexts(tree->DeviceItem(id)).mid(0, 4), renamed, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(ChildTexts(*CMyDeviceListModel::GetInstance(), id), renamed,
                                  kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(ChildTexts(picker, id), renamed, kWaitMs);

        program.Close();
    }

    // A stream that needs a decode password: the window asks for it, and keeps asking whatever
    // the user clicks (the PTZ panel acts on the camera meanwhile); closed and opened again at
    // once, the new stream asks again; the window menu takes the password in a small dialog; a
    // wrong password is asked for again, the right one brings the pictures.
    void decodePasswordFromTheWindowMenu()
    {
        E2eProgram program;
        devsim::DeviceSpec spec;
        spec.name = "Locked Recorder";
        spec.decodePassword = "vault-7";
        const long id = program.Open(spec, QSize(1010, 700));
        QVERIFY(id > 0);
        CMainWidget *window = program.Window();
        CDeviceTreeWidget *tree = window->SidePanel()->DeviceTree();
        QTRY_VERIFY_WITH_TIMEOUT(program.InTree(id, 4), kWaitMs);
        CMyFilterTreeView *view = tree->View();
        const QPoint at = OpenFirstChannel(tree, id, 0);
        QCOMPARE(PlayMode(0), int(CPlayWndInfo::PLAY_LIVE));

        CLumsel *grid = window->DisplayWidget()->Grid();
        auto *video = static_cast<QWidget *>(grid->GetHWND(0));
        const QString prompt = TextOf("Tip.Please input right decode password!");
        QTRY_COMPARE_WITH_TIMEOUT(grid->Message(0), prompt, kWaitMs);
        QVERIFY(!E2eProgram::ShowsPicture(video));

        QTest::mouseClick(video, Qt::LeftButton, Qt::NoModifier, video->rect().center());
        QTRY_COMPARE(int(CGlobalContext::GetInstance()->m_nActiveLiveWnd), 0);
        QCOMPARE(grid->Message(0), prompt);
        PTZContralWidget *ptz = window->SidePanel()->PtzPanel();
        QTRY_VERIFY(ptz->m_pPad->isEnabled());
        {
            NextMenuChoice closeMenu{QString()};
            QTest::mouseClick(video, Qt::RightButton, Qt::NoModifier, video->rect().center());
            QTRY_VERIFY2(closeMenu.Texts().contains(TextOf("Dis.Input Decode Password")),
                         qPrintable(closeMenu.Texts().join(", ")));
            // Closed as a user would (one closed while it was still being shown can stay up).
            if (QWidget *menu = QApplication::activePopupWidget())
                QTest::keyClick(menu, Qt::Key_Escape);
            QVERIFY(!QApplication::activePopupWidget());
        }
        QCOMPARE(grid->Message(0), prompt);

        QAbstractButton *close = grid->ToolButton(0, BTN_CLOSE);
        QTRY_VERIFY(close->isVisible() && close->isEnabled());
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(PlayMode(0), int(CPlayWndInfo::PLAY_IDLE), kWaitMs);
        QTRY_COMPARE(grid->Message(0), QString());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTRY_COMPARE_WITH_TIMEOUT(PlayMode(0), int(CPlayWndInfo::PLAY_LIVE), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(grid->Message(0), prompt, kWaitMs);

        DialogDriver dialogs;
        for (const char *password : {"wrong", "vault-7"}) {
            bool emptyBox = false;
            dialogs.Interact([&, password](QDialog *dialog) {
                auto *ask = qobject_cast<CDecodePasswordDlg *>(dialog);
                QVERIFY(ask);
                emptyBox = ask->PasswordEdit()->text().isEmpty() && !ask->OkButton()->isEnabled();
                QTest::keyClicks(ask->PasswordEdit(), QString::fromLatin1(password));
                QTest::mouseClick(ask->OkButton(), Qt::LeftButton);
            });
            // The stream's new report is handed on by the message thread: it is counted on
            // this thread, through a queued connection, so that the test never reads what
            // another thread is still writing.
            QObject collector;
            int asked = 0;
            QObject::connect(
                window, &CMainWidget::sig_DecodePasswordWanted, &collector,
                [&asked](int, int, int, int) { ++asked; }, Qt::QueuedConnection);
            NextMenuChoice choice(TextOf("Dis.Input Decode Password"));
            QTest::mouseClick(video, Qt::RightButton, Qt::NoModifier, video->rect().center());
            QTRY_VERIFY2(dialogs.Pending() == 0, qPrintable(choice.Texts().join(", ")));
            QVERIFY2(emptyBox, "the password box starts empty every time");
            if (QByteArray(password) == "wrong") {
                // The stream says again that it wants the right password.
                QTRY_VERIFY_WITH_TIMEOUT(asked > 0, kWaitMs);
                QTRY_COMPARE_WITH_TIMEOUT(grid->Message(0), prompt, kWaitMs);
                QVERIFY(!E2eProgram::ShowsPicture(video));
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(E2eProgram::ShowsPicture(video), kWaitMs);
        QCOMPARE(grid->Message(0), QString());
        program.Close();
    }

    // Windows of other kinds that open the channel of a stream waiting for its decode password
    // join the running stream, as the demo's yard camera shows: live window 2 opened the
    // camera's channel, a one-window tour puts the channel's sub stream into window 1 and the
    // alarm video pop-up's first window opens the channel for an alarm. Each asks for the
    // password, the tour window also once window 2 is closed, and the tour window's menu takes
    // it: the pictures come in both windows, and neither asks any more.
    void windowsThatJoinAWaitingStreamAskForItsPassword()
    {
        E2eProgram program;
        devsim::DeviceSpec spec;
        spec.name = "Yard Camera";
        spec.decodePassword = "yard";
        QVERIFY(program.Start({spec}));
        RegisterMonitorTaskRunner();
        RegisterAlarmPages();
        QVERIFY(program.Show(QSize(1010, 700)));
        const long id = program.AddDevice(0);
        QVERIFY(id > 0);
        CMainWidget *window = program.Window();
        QTRY_VERIFY_WITH_TIMEOUT(program.InTree(id, 4), kWaitMs);
        CLumsel *grid = window->DisplayWidget()->Grid();
        const QString prompt = TextOf("Tip.Please input right decode password!");

        auto *second = static_cast<QWidget *>(grid->GetHWND(1));
        QTest::mouseClick(second, Qt::LeftButton, Qt::NoModifier, second->rect().center());
        QTRY_COMPARE(int(CGlobalContext::GetInstance()->m_nActiveLiveWnd), 1);
        OpenFirstChannel(window->SidePanel()->DeviceTree(), id, 1);
        QTRY_COMPARE_WITH_TIMEOUT(grid->Message(1), prompt, kWaitMs);

        XMLTask *task = program.Store()->GetMonitorScheme()->CreateTask("Yard tour", 1);
        QVERIFY(task);
        task->SetWindowCount(1);
        task->GetWindow(0)->AddChannel(int32_t(id), 0, 2, 600, 0);
        CToolsWidget *tools = window->SidePanel()->Tools();
        tools->PlanButton()->click();
        QVERIFY(tools->PlanPage());
        CTourPlanList *plans = tools->PlanPage()->List();
        plans->slot_itemUpdate();
        QCOMPARE(plans->Count(), 1);
        auto *row = qobject_cast<CTourPlanListItem *>(plans->Item(0));
        QVERIFY(row);
        row->ExecuteButton()->click();
        auto *tour = static_cast<QWidget *>(grid->GetHWND(0));
        QTRY_VERIFY_WITH_TIMEOUT(PlayMode(0) == int(CPlayWndInfo::PLAY_LIVE) &&
                                     LiveWindow(0).m_nPlayKind == CPlayWndInfo::KIND_MONITOR_PLAN,
                                 kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(grid->Title(0).startsWith(QStringLiteral("Yard Camera:")),
                                 kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(grid->Message(0), prompt, kWaitMs);

        auto *popup = qobject_cast<CAlarmVideoDlg *>(window->Page(PAGE_ALARM_VIDEO));
        QVERIFY(popup);
        popup->show();
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        popup->PlayLinkVideo(id, 0, 600, 0, false, 0);
        QTRY_VERIFY_WITH_TIMEOUT(popup->Grid()->Title(0).startsWith(QStringLiteral("Yard Camera:")),
                                 kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(popup->Grid()->Message(0), prompt, kWaitMs);

        QTest::mouseClick(second, Qt::LeftButton, Qt::NoModifier, second->rect().center());
        QAbstractButton *close = grid->ToolButton(1, BTN_CLOSE);
        QTRY_VERIFY(close->isVisible() && close->isEnabled());
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(PlayMode(1), int(CPlayWndInfo::PLAY_IDLE), kWaitMs);
        QTRY_COMPARE(grid->Message(1), QString());
        QCOMPARE(grid->Message(0), prompt);
        QVERIFY(!E2eProgram::ShowsPicture(tour));

        DialogDriver dialogs;
        dialogs.Interact(TypeDecodePassword(QStringLiteral("yard")));
        NextMenuChoice choice(TextOf("Dis.Input Decode Password"));
        QTest::mouseClick(tour, Qt::RightButton, Qt::NoModifier, tour->rect().center());
        QTRY_VERIFY2(dialogs.Pending() == 0, qPrintable(choice.Texts().join(", ")));
        QCOMPARE(dialogs.Ran(), QStringList{QStringLiteral("CDecodePasswordDlg")});
        QTRY_VERIFY_WITH_TIMEOUT(E2eProgram::ShowsPicture(tour), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(
            E2eProgram::ShowsPicture(static_cast<QWidget *>(popup->Grid()->GetHWND(0))), kWaitMs);
        QCOMPARE(grid->Message(0), QString());
        QCOMPARE(popup->Grid()->Message(0), QString());

        row->ExecuteButton()->click();
        program.Close();
    }

    // A camera whose stream waits for its decode password, recorded before the password is
    // given: an AVI recording is refused, saying why, and its button does not stay pressed; an
    // h264 recording takes the stream's blocks as they come, its file is listed in the local
    // record index, and the playback window plays it once the password is typed there.
    void recordingBeforeTheDecodePassword()
    {
        // The local record index is opened in the program tree of the test that first uses it:
        // this test's recording goes into its own tree's index.
        CRecordFileManager::ReleaseInstance();
        E2eProgram program;
        devsim::DeviceSpec spec;
        spec.name = "Locked Recorder";
        spec.decodePassword = "vault-7";
        QVERIFY(program.Start({spec}));
        RegisterPlaybackPages();
        QVERIFY(program.Show(QSize(1010, 700)));
        const long id = program.AddDevice(0);
        QVERIFY(id > 0);
        CMainWidget *window = program.Window();
        CDeviceTreeWidget *tree = window->SidePanel()->DeviceTree();
        QTRY_VERIFY_WITH_TIMEOUT(program.InTree(id, 4), kWaitMs);
        OpenFirstChannel(tree, id, 0);
        QCOMPARE(PlayMode(0), int(CPlayWndInfo::PLAY_LIVE));
        CLumsel *grid = window->DisplayWidget()->Grid();
        auto *video = static_cast<QWidget *>(grid->GetHWND(0));
        const QString prompt = TextOf("Tip.Please input right decode password!");
        QTRY_COMPARE_WITH_TIMEOUT(grid->Message(0), prompt, kWaitMs);
        QTest::mouseClick(video, Qt::LeftButton, Qt::NoModifier, video->rect().center());
        QTRY_COMPARE(int(CGlobalContext::GetInstance()->m_nActiveLiveWnd), 0);
        QAbstractButton *record = grid->ToolButton(0, BTN_RECORD);
        QTRY_VERIFY(record->isVisible() && record->isEnabled());
        CDataCenter *store = program.Store();
        const QString folder = store->GetSystemSettings().storage.manualRecordPath;

        // The corner notices, collected on this thread.
        QObject collector;
        QStringList tips;
        QObject::connect(
            window, &CMainWidget::sig_showTipMessage, &collector,
            [&tips](const QString &text) { tips << text; }, Qt::QueuedConnection);

        store->EditSystemSettings([](SYSTEM_SETTINGS &s) { s.storage.recordFormat = 1; });
        QTest::mouseClick(record, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!tips.isEmpty(), kWaitMs);
        QVERIFY2(tips.first().startsWith(
                     TextOf("Tip.Recording was not started: the stream waits for its decode "
                            "password. Enter it (right-click the window) or record h264 files.")),
                 qPrintable(tips.first()));
        QVERIFY2(RecordButtonReleased(grid, 0), qPrintable(RecordButtonText(grid, 0)));
        QVERIFY(!Recording(0));
        QVERIFY(RecordFiles(folder).isEmpty());

        store->EditSystemSettings([](SYSTEM_SETTINGS &s) { s.storage.recordFormat = 0; });
        QTest::mouseClick(record, Qt::LeftButton);
        QTRY_VERIFY2_WITH_TIMEOUT(RecordButtonPressed(grid, 0),
                                  qPrintable(RecordButtonText(grid, 0)), kWaitMs);
        // The stream's blocks reach the file while the window shows none of its pictures.
        QTRY_VERIFY_WITH_TIMEOUT(RecordFiles(folder).size() == 1 &&
                                     RecordFiles(folder).first().size() > 64 * 1024,
                                 kWaitMs);
        QVERIFY(!E2eProgram::ShowsPicture(video));
        QTest::mouseClick(record, Qt::LeftButton);
        QTRY_VERIFY2_WITH_TIMEOUT(RecordButtonReleased(grid, 0),
                                  qPrintable(RecordButtonText(grid, 0)), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!Recording(0), kWaitMs);
        const QFileInfoList files = RecordFiles(folder);
        QCOMPARE(files.size(), 1);
        const QString path = files.first().absoluteFilePath();
        QVERIFY(path.endsWith(QLatin1String(".h264")));
        const QString index = program.Tree().userDir() + QStringLiteral("/StoryageInfo.db");
        QTRY_COMPARE_WITH_TIMEOUT(
            SqliteRows(index,
                       QStringLiteral("SELECT filePath FROM ManualRecord WHERE devID=%1").arg(id)),
            QList<QVariantList>{QVariantList{path}}, kWaitMs);
        QVERIFY(QFileInfo(path).size() > 64 * 1024);
        QCOMPARE(tips.size(), 1); // nothing more to tell: it recorded

        // The playback window opens the file: it waits for its password, which its window's
        // menu takes.
        auto *playbackButton = window->findChild<QToolButton *>(QStringLiteral("tabpage_PlayBack"));
        QVERIFY(playbackButton);
        QTest::mouseClick(playbackButton, Qt::LeftButton);
        QTRY_VERIFY(window->Page(PAGE_PLAYBACK) && window->Page(PAGE_PLAYBACK)->isVisible());
        auto *playback = qobject_cast<CPlayBackDlg *>(window->Page(PAGE_PLAYBACK));
        QVERIFY(playback);
        QVERIFY(QTest::qWaitForWindowExposed(playback));
        QWidget *screen = playback->Grid()->Window(0);
        FileDialogScript chooser;
        chooser.Answer(path);
        QAbstractButton *open = playback->Grid()->ToolButton(0, BTN_OPEN_FILE);
        QTRY_VERIFY(open && open->isVisible());
        QTest::mouseClick(open, Qt::LeftButton);
        QCOMPARE(chooser.Asked().size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(playback->Grid()->Message(0), prompt, kWaitMs);
        CDecodeChannel *player = CDecodeChannelMgr::GetInstance()->GetChannel(64);
        QVERIFY(player);
        QCOMPARE(player->DecodedPictureCount(), 0u);

        DialogDriver dialogs;
        dialogs.Interact([](QDialog *dialog) {
            auto *ask = qobject_cast<CDecodePasswordDlg *>(dialog);
            QVERIFY(ask);
            QTest::keyClicks(ask->PasswordEdit(), QStringLiteral("vault-7"));
            QTest::mouseClick(ask->OkButton(), Qt::LeftButton);
        });
        NextMenuChoice choice(TextOf("Dis.Input Decode Password"));
        QTest::mouseClick(screen, Qt::RightButton, Qt::NoModifier, screen->rect().center());
        QTRY_VERIFY2(dialogs.Pending() == 0, qPrintable(choice.Texts().join(", ")));
        // Its pictures come (the file, a few seconds long, may have played to its end by the
        // time this looks: the pictures the channel handed out tell).
        QTRY_VERIFY_WITH_TIMEOUT(player->DecodedPictureCount() > 0, kWaitMs);
        QCOMPARE(playback->Grid()->Message(0), QString());
        CPlaybackHandle::GetInstance()->StopAllWindows();
        program.Close();
        CRecordFileManager::ReleaseInstance();
    }
};

QTEST_MAIN(TestLiveViewE2eMain)
#include "tst_liveview_gui_e2e_main.moc"
