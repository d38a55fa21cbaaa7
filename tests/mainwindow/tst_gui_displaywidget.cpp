// The live view's video area against the requests it posts and the window records it changes:
// PTZ by mouse, zoom and display range, window exchange, exclusive sound, the reconnect tick,
// the remembered layout (preview.xml) and the decode-password prompt, in a real main window
// without device logic.
#include "DecodePasswordAnswer.h"
#include "DialogDriver.h"
#include "LongFolder.h"
#include "MainWindowFixture.h"
#include "NextMenuChoice.h"
#include "PromptRecorder.h"
#include "RequestSink.h"
#include "RunOnWorker.h"

#include "Lumsel.h"
#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/GlobalFunc.h"
#include "app/IsolatedName.h"
#include "controllers/RealPlayHandle.h"
#include "app/messages/LiveViewMessages.h"
#include "app/messages/ConfigureMessages.h"
#include "app/messages/LiveViewMessages.h"
#include "app/messages/DeviceMessages.h"
#include "mainwindow/DecodePasswordDlg.h"
#include "mainwindow/DisplayWidget.h"
#include "mainwindow/PTZButtons.h"
#include "mainwindow/PTZContralWidget.h"
#include "mainwindow/RTMonitorOption.h"
#include "media/DecodeChannel.h"
#include "media/DecodeChannelMgr.h"
#include "store/ChannelTitle.h"
#include "store/DataCenter.h"
#include "store/StoreTables.h"
#include "widgets/PushButton.h"
#include "widgets/TipMessageWidget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <cstring>

#include <tinyxml.h>

namespace {

CPlayWindows *Windows()
{
    return CGlobalContext::GetInstance()->PlayWindows();
}

// A copy of a live window's state.
PlayWndState Window(int index)
{
    PlayWndState state;
    Windows()->Snapshot(CPlayWindows::LIVE, index, &state);
    return state;
}

// Makes a window show a live video of a device, as an answered open would.
void MakeLive(int index, long device, int channel, int kind = CPlayWndInfo::KIND_ORDINARY)
{
    Windows()->Update(CPlayWindows::LIVE, index, [&](CPlayWndInfo &info) {
        info.m_nDeviceId = int(device);
        info.m_nChannel = channel;
        info.m_nPlayStatus = 1;
        info.m_nPlayMode = CPlayWndInfo::PLAY_LIVE;
        info.m_nPlayKind = kind;
    });
}

long AddDevice(const char *name, int factory, int state = DEVICE_STATE_ONLINE)
{
    // The store keeps one device per address and port.
    static int port = 34567;
    DEVICE_INFO device;
    qstrncpy(device.DevName, name, sizeof(device.DevName));
    qstrncpy(device.Adress, "127.0.0.1", sizeof(device.Adress));
    device.Port = port++;
    device.DevFac = factory;
    device.TotalChannel = 4;
    device.LoginHandle = 7; // logged in
    CDataCenter *store = CDataCenter::GetInstance();
    const long id = store->AddDevice(&device);
    if (id <= 0)
        return -1;
    store->SetDeviceState(id, state);
    return id;
}

QString Tr(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

QString Prompt()
{
    return Tr("Tip.Please input right decode password!");
}

// A window's bar button as the user reaches it: the window clicked (the bar shows on the active
// window), the button shown and enabled.
QAbstractButton *PickedWindowButton(CLumsel *grid, int window, Btn_type_EX button)
{
    auto *video = static_cast<QWidget *>(grid->GetHWND(window));
    QTest::mouseClick(video, Qt::LeftButton, Qt::NoModifier, video->rect().center());
    QAbstractButton *picked = grid->ToolButton(window, button);
    if (!QTest::qWaitFor([picked] { return picked->isVisible() && picked->isEnabled(); },
                         corvanetest::kTryTimeoutMs))
        qWarning("the window's button did not come up");
    return picked;
}

CDecodeChannelMgr *Ports()
{
    return CDecodeChannelMgr::GetInstance();
}

// A live stream as the live session runs one: begun on a port for a device channel, a window
// registered on the port's decode channel and the window's open answered with the stream's
// serial, as the live-view model does on the message thread; it reports a missing password
// through the manager's callback, as the play library does, and ends as the session closes it.
struct StreamDouble
{
    int port = -1;
    int serial = 0;
    QList<QWidget *> windows;

    void Begin(int onPort, long device, int channel, int window)
    {
        port = onPort;
        serial = Ports()->BeginLiveStream(port, int(device), channel);
        Show(window);
    }
    // The window (the one that began the stream, or one that joins it) plays the stream.
    void Show(int window)
    {
        const PlayWndState shown = Window(window);
        Ports()->GetChannel(port)->AddWnd(shown.m_pWnd, 0);
        windows << shown.m_pWnd;
        const VideoStateEvent answer{
            shown.m_nDeviceId, shown.m_nChannel, 0, window, shown.m_nPlayKind, serial};
        RunOnWorker([&] { CRealPlayHandle::GetInstance()->OnVideoState(answer); });
    }
    void Report(int code = 1) const { CDecodeChannelMgr::DecodeErrorCallback(port, code, Ports()); }
    // The report the stream made while it ran, as the message thread gets it.
    DecodeErrorEvent Reported() const
    {
        DecodeErrorEvent event;
        event.decodeChannel = port;
        event.errorCode = 1;
        event.streamSerial = serial;
        return event;
    }
    void End()
    {
        if (port < 0)
            return;
        for (QWidget *widget : windows)
            Ports()->GetChannel(port)->RemoveWnd(widget, 0);
        windows.clear();
        Ports()->SetLivePortFree(port, true);
        port = -1;
    }
};

// What a user gets from a window's right-button menu: its entries; none when no menu opened.
// The menu is closed again with Escape, as a user would (one closed by the menu reader while it
// was still being shown can stay up).
QStringList MenuOf(CLumsel *grid, int window)
{
    NextMenuChoice read{QString()};
    auto *video = static_cast<QWidget *>(grid->GetHWND(window));
    QTest::mouseClick(video, Qt::RightButton, Qt::NoModifier, video->rect().center());
    // No menu is an answer too: the caller checks the entries.
    (void)QTest::qWaitFor([&] { return !read.Texts().isEmpty(); }, corvanetest::kTryTimeoutMs);
    if (QWidget *menu = QApplication::activePopupWidget())
        QTest::keyClick(menu, Qt::Key_Escape);
    return read.Texts();
}

} // namespace

class TestDisplayWidget : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_f.setUp());
        m_f.window->resize(1010, 700);
        m_f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_f.window.get()));
        m_area = m_f.window->DisplayWidget();
        QVERIFY(m_area);
        m_posted.reset(new RequestSink);
        m_posted->CaptureGuiRequests();
        // The window without device logic has no decode channels of its own.
        QVERIFY(Ports()->CreateChannels(CDecodeChannelMgr::kMaxChannels));
    }
    void cleanup()
    {
        for (StreamDouble &stream : m_streams)
            stream.End();
        m_posted.reset();
        m_f.tearDown();
        CDecodeChannelMgr::ReleaseInstance();
    }

    void ptzByMouse_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("command"); // 0: nothing posted
        QTest::addColumn<int>("code");
        QTest::newRow("up") << 1 << int(CMD_PTZ_DIRECTION) << 0;
        QTest::newRow("down") << 2 << int(CMD_PTZ_DIRECTION) << 1;
        QTest::newRow("left") << 3 << int(CMD_PTZ_DIRECTION) << 2;
        QTest::newRow("right") << 4 << int(CMD_PTZ_DIRECTION) << 3;
        QTest::newRow("up-left") << 5 << int(CMD_PTZ_DIRECTION) << 32;
        QTest::newRow("up-right") << 6 << int(CMD_PTZ_DIRECTION) << 34;
        QTest::newRow("down-left") << 7 << int(CMD_PTZ_DIRECTION) << 33;
        QTest::newRow("down-right") << 8 << int(CMD_PTZ_DIRECTION) << 35;
        QTest::newRow("below the table") << 0 << 0 << 255;
        QTest::newRow("above the table") << 11 << 0 << 255;
    }
    void ptzByMouse()
    {
        QFETCH(int, direction);
        QFETCH(int, command);
        QFETCH(int, code);
        QCOMPARE(CDisplayWidget::PtzCodeOfDirection(direction), code);
        const long device = AddDevice("Dome", 0);
        MakeLive(0, device, 2);
        CGlobalContext::GetInstance()->m_nActiveLiveWnd = 0;
        m_posted->Clear();
        m_area->slot_OnPTZSend(0, direction, 0);
        if (command == 0) {
            QCOMPARE(m_posted->Count(), 0);
            return;
        }
        const QList<MODEL_MESSAGE> sent = m_posted->Matching(command);
        QCOMPARE(sent.size(), 1);
        const PtzDirectionRequest ptz = PtzDirectionRequest::Decode(sent.first());
        QCOMPARE(ptz.code, code);
        QCOMPARE(ptz.channel, 2);
        QCOMPARE(long(ptz.deviceId), device);
    }

    void regionsOnlyForLiveWindows_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addColumn<QPoint>("first");
        QTest::addColumn<QPoint>("second");
        QTest::addColumn<int>("rangeOn"); // -1: nothing posted
        QTest::newRow("idle window") << false << QPoint(10, 10) << QPoint(50, 40) << -1;
        QTest::newRow("drawn right") << true << QPoint(10, 10) << QPoint(50, 40) << 1;
        QTest::newRow("drawn left clears") << true << QPoint(50, 10) << QPoint(10, 40) << 0;
        QTest::newRow("both at origin clears") << true << QPoint(0, 0) << QPoint(0, 0) << 0;
    }
    void regionsOnlyForLiveWindows()
    {
        QFETCH(bool, live);
        QFETCH(QPoint, first);
        QFETCH(QPoint, second);
        QFETCH(int, rangeOn);
        const long device = AddDevice("Gate", 0);
        if (live)
            MakeLive(1, device, 0);
        m_posted->Clear();
        m_area->slot_RectanglePoint(1, first, second);
        m_area->slot_RealRange(1, first, second);
        if (rangeOn < 0) {
            QCOMPARE(m_posted->Count(), 0);
            return;
        }
        QCOMPARE(m_posted->Matching(CMD_SET_ZOOM_REGION).size(), 1);
        const QList<MODEL_MESSAGE> ranges = m_posted->Matching(CMD_SET_DISPLAY_RANGE);
        QCOMPARE(ranges.size(), 1);
        const SetDisplayRangeRequest range = SetDisplayRangeRequest::Decode(ranges.first());
        QCOMPARE(range.on, rangeOn);
        QCOMPARE(range.first, first);
        QCOMPARE(range.second, second);
        QCOMPARE(range.windowKey, reinterpret_cast<quintptr>(Window(1).m_pWnd));
    }

    void exchange_data()
    {
        QTest::addColumn<bool>("sourceLive");
        QTest::addColumn<bool>("targetLive");
        QTest::addColumn<int>("sourceKind");
        QTest::addColumn<int>("factory");
        QTest::addColumn<bool>("posted");
        QTest::newRow("live onto idle")
            << true << false << int(CPlayWndInfo::KIND_ORDINARY) << 0 << true;
        QTest::newRow("live onto live")
            << true << true << int(CPlayWndInfo::KIND_ORDINARY) << 0 << true;
        QTest::newRow("idle onto idle")
            << false << false << int(CPlayWndInfo::KIND_ORDINARY) << 0 << false;
        QTest::newRow("alarm video window")
            << true << true << int(CPlayWndInfo::KIND_ALARM_LINK) << 0 << false;
        QTest::newRow("plan window")
            << true << false << int(CPlayWndInfo::KIND_MONITOR_PLAN) << 0 << false;
        QTest::newRow("device that draws itself (4)")
            << true << false << int(CPlayWndInfo::KIND_ORDINARY) << 4 << false;
        QTest::newRow("device that draws itself (9)")
            << true << false << int(CPlayWndInfo::KIND_ORDINARY) << 9 << false;
    }
    void exchange()
    {
        QFETCH(bool, sourceLive);
        QFETCH(bool, targetLive);
        QFETCH(int, sourceKind);
        QFETCH(int, factory);
        QFETCH(bool, posted);
        const long device = AddDevice("Lobby", factory);
        if (sourceLive)
            MakeLive(0, device, 1, sourceKind);
        if (targetLive)
            MakeLive(3, device, 2);
        m_posted->Clear();
        m_area->slot_ExchangeDisplay(0, 3);
        m_area->slot_ExchangeDisplay(2, 2); // onto itself: never
        const QList<MODEL_MESSAGE> sent = m_posted->Matching(CMD_EXCHANGE_DISPLAY);
        QCOMPARE(sent.size(), posted ? 1 : 0);
        if (!posted)
            return;
        const ExchangeDisplayRequest request = ExchangeDisplayRequest::Decode(sent.first());
        QCOMPARE(request.windowNumberA, 0);
        QCOMPARE(request.windowNumberB, 3);
        QCOMPARE(request.channelA, 1);
        QCOMPARE(request.windowA, reinterpret_cast<quintptr>(Window(0).m_pWnd));
        QCOMPARE(request.windowB, reinterpret_cast<quintptr>(Window(3).m_pWnd));
    }

    // Dragging a live window onto another: the request names the dragged window first, and its
    // reply leaves the dragged video in the window dropped on, which becomes the active one.
    void exchangeByDragActivatesTheDropTarget()
    {
        const long gate = AddDevice("Gate", 0);
        const long lobby = AddDevice("Lobby", 0);
        MakeLive(0, gate, 1);
        MakeLive(3, lobby, 2);
        CLumsel *grid = m_area->Grid();
        auto *source = static_cast<QWidget *>(grid->GetHWND(0));
        auto *target = static_cast<QWidget *>(grid->GetHWND(3));
        const QPoint drop = source->mapFrom(grid, target->mapTo(grid, QPoint(40, 40)));
        m_posted->Clear();
        QTest::mousePress(source, Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
        QTest::mouseMove(source, QPoint(60, 60));
        QTest::mouseMove(source, drop);
        QTest::mouseRelease(source, Qt::LeftButton, Qt::NoModifier, drop);
        const QList<MODEL_MESSAGE> sent = m_posted->Matching(CMD_EXCHANGE_DISPLAY);
        QCOMPARE(sent.size(), 1);
        const ExchangeDisplayRequest exchange = ExchangeDisplayRequest::Decode(sent.first());
        QCOMPARE(exchange.windowNumberA, 0); // the dragged window
        QCOMPARE(exchange.windowNumberB, 3); // the window dropped on
        QCOMPARE(grid->ActiveWnd(), 0);

        MODEL_MESSAGE_HEAD request{};
        std::memcpy(&request, &sent.first(), sizeof request);
        MODEL_MESSAGE_HEAD reply = request;
        reply.kind = MSG_REPLY;
        reply.result = 0;
        CRealPlayHandle::GetInstance()->OnReply(request, reply);
        QTRY_COMPARE(grid->ActiveWnd(), 3);
        QTRY_COMPARE(CGlobalContext::GetInstance()->m_nActiveLiveWnd, 3);
        QCOMPARE(Window(3).m_nDeviceId, int(gate));
        QCOMPARE(Window(3).m_nChannel, 1);
        QCOMPARE(Window(0).m_nDeviceId, int(lobby));
        QCOMPARE(Window(0).m_nChannel, 2);
    }

    // Only one window plays sound: turning it on in one turns it off in every other live window;
    // during a talk the button only springs back.
    void soundIsExclusive()
    {
        const long device = AddDevice("Hall", 0);
        CLumsel *grid = m_area->Grid();
        for (int i = 0; i < 3; ++i)
            MakeLive(i, device, i);
        m_area->slot_OnWndBtnClicked(0, BTN_SOUND);
        QCOMPARE(int(Window(0).m_bySound), 1);
        QCOMPARE(grid->WndBtnState(0, BTN_SOUND), 1);
        QCOMPARE(m_posted->Matching(CMD_OPEN_SOUND).size(), 1);

        m_area->slot_OnWndBtnClicked(2, BTN_SOUND);
        QCOMPARE(int(Window(2).m_bySound), 1);
        QCOMPARE(int(Window(0).m_bySound), 0);
        QCOMPARE(grid->WndBtnState(0, BTN_SOUND), 0);
        QCOMPARE(grid->WndBtnState(2, BTN_SOUND), 1);

        m_area->slot_OnWndBtnClicked(2, BTN_SOUND); // off again
        QCOMPARE(int(Window(2).m_bySound), 0);
        QCOMPARE(grid->WndBtnState(2, BTN_SOUND), 0);
        QCOMPARE(m_posted->Matching(CMD_CLOSE_SOUND).size(), 1);

        CGlobalContext::GetInstance()->m_nTalkDevice = int(device);
        m_posted->Clear();
        m_area->slot_OnWndBtnClicked(1, BTN_SOUND);
        QCOMPARE(int(Window(1).m_bySound), 0);
        QCOMPARE(grid->WndBtnState(1, BTN_SOUND), 0);
        QCOMPARE(m_posted->Matching(CMD_OPEN_SOUND).size(), 0);
        CGlobalContext::GetInstance()->m_nTalkDevice = 0;

        // A window without a live video cannot have sound.
        m_area->slot_OnWndBtnClicked(5, BTN_SOUND);
        QCOMPARE(grid->WndBtnState(5, BTN_SOUND), 0);
        QCOMPARE(m_posted->Matching(CMD_OPEN_SOUND).size(), 0);
    }

    // A folder of that many bytes below base made the record folder (h264 files) or the picture
    // folder (JPEG), on a disk with room to spare; empty when it cannot be made. The caller takes
    // the free-space provider away again.
    static QString UseFolderOfBytes(const QString &base, int bytes, bool recording)
    {
        const QString folder = MakeFolderOfBytes(base, bytes);
        if (folder.isEmpty())
            return folder;
        CDataCenter::GetInstance()->EditSystemSettings([&](SYSTEM_SETTINGS &s) {
            if (recording) {
                s.storage.manualRecordPath = folder;
                s.storage.recordFormat = 0;
            } else {
                s.storage.picturePath = folder;
                s.storage.captureFormat = 0;
            }
        });
        SetFreeSpaceProvider([](const QString &, quint64 &total, quint64 &freeBytes) {
            total = quint64(1) << 40;
            freeBytes = total / 2;
            return true;
        });
        return folder;
    }

    // The record and camera buttons of a live window, clicked with the mouse: a recording or a
    // picture whose file's path would be longer than the record index holds (with room for a taken
    // name's "_9999") is not asked for, and the operator is told which folder of the System page
    // to shorten. The picture folder is set too long by hand here (the System page refuses one).
    void windowButtonRefusesAPathTheIndexCannotHold_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("bytes"); // of the planned path
        QTest::addColumn<bool>("asked");
        const int record = BTN_RECORD, snapshot = BTN_SNAPSHOT;
        QTest::newRow("recording fits") << record << 250 << true;
        QTest::newRow("recording too long for the index") << record << 251 << false;
        QTest::newRow("picture fits") << snapshot << 250 << true;
        QTest::newRow("picture too long for the index") << snapshot << 251 << false;
    }
    void windowButtonRefusesAPathTheIndexCannotHold()
    {
        QFETCH(int, button);
        QFETCH(int, bytes);
        QFETCH(bool, asked);
        const bool recording = button == BTN_RECORD;
        QTemporaryDir base;
        QVERIFY(base.isValid());
        // As the live-view model names a manual recording or picture of channel 1 of Gate.
        const int nameBytes =
            recording ? QByteArrayLiteral("03_Gate_1_20240305_080910.h264").size()
                      : QByteArrayLiteral("[RealCapture][Gate_1]20240305_080910.jpg").size();
        const QString folder = UseFolderOfBytes(base.path(), bytes - 1 - nameBytes, recording);
        QVERIFY(!folder.isEmpty());
        const long device = AddDevice("Gate", 3);
        MakeLive(0, device, 0);
        QAbstractButton *clicked = PickedWindowButton(m_area->Grid(), 0, Btn_type_EX(button));
        QVERIFY(clicked->isVisible() && clicked->isEnabled());
        m_posted->Clear();
        PromptRecorder prompts(1);
        QTest::mouseClick(clicked, Qt::LeftButton);
        SetFreeSpaceProvider(nullptr);
        QCOMPARE(m_posted->Matching(recording ? CMD_START_RECORD : CMD_CAPTURE_PICTURE).size(),
                 asked ? 1 : 0);
        if (asked) {
            QCOMPARE(prompts.count(), 0);
            return;
        }
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.at(0).title, Tr("System.Prompt"));
        const QString expected =
            recording
                ? Tr("Tip.The path of the record file would be too long. "
                     "Please choose a shorter folder on the System page for:") +
                      QStringLiteral("\nManual recording path\n\n") + Tr("Tip.Not recording:") +
                      QLatin1Char('\n') + IsolatedChannelTitle(device, 0)
                : Tr("Tip.The picture was not taken: the path of its file "
                     "would be too long. Please choose a shorter folder on the "
                     "System page for:") +
                      QStringLiteral("\nPicture path");
        QCOMPARE(prompts.at(0).text, expected);
        // Nothing was made in the folder.
        QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
    }

    // Emptying the active window greys its bar's buttons (it has no video to record, picture or
    // close any more); emptying another window leaves the active window's bar as it is, and a
    // video coming up in the active window brings the buttons back.
    void emptiedActiveWindowGreysItsBar()
    {
        const long gate = AddDevice("Gate", 3);
        MakeLive(0, gate, 0);
        MakeLive(1, gate, 1);
        CLumsel *grid = m_area->Grid();
        QAbstractButton *record = PickedWindowButton(grid, 0, BTN_RECORD);
        QVERIFY(record->isEnabled());

        Windows()->Update(CPlayWindows::LIVE, 1, [](CPlayWndInfo &info) { info.Reset(); });
        m_area->slot_resetWnd(1);
        QVERIFY(record->isEnabled());

        Windows()->Update(CPlayWindows::LIVE, 0, [](CPlayWndInfo &info) { info.Reset(); });
        m_area->slot_resetWnd(0);
        for (Btn_type_EX button : {BTN_RECORD, BTN_SNAPSHOT, BTN_SOUND, BTN_CLOSE})
            QVERIFY2(!grid->ToolButton(0, button)->isEnabled(),
                     qPrintable(QString::number(button)));

        MakeLive(0, gate, 2);
        m_area->refreshWndStatus(Windows()->Record(CPlayWindows::LIVE, 0));
        QVERIFY(record->isEnabled());
    }

    // Recording every window with a record folder too long for one channel's file name but not
    // for another's: the one that fits records, and the answer names the channel that does not
    // (its device's longer name makes its file's path too long), once also when two windows
    // show it.
    void recordAllNamesTheChannelsNotStarted_data()
    {
        QTest::addColumn<bool>("twoWindows");
        QTest::newRow("the channel in one window") << false;
        QTest::newRow("the channel in two windows") << true;
    }
    void recordAllNamesTheChannelsNotStarted()
    {
        QFETCH(bool, twoWindows);
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const int nameBytes = QByteArrayLiteral("03_Gate_1_20240305_080910.h264").size();
        QVERIFY(!UseFolderOfBytes(base.path(), 250 - 1 - nameBytes, true).isEmpty());
        const long gate = AddDevice("Gate", 3);
        const long house = AddDevice("Gate House", 3);
        MakeLive(0, gate, 0);
        MakeLive(1, house, 1);
        if (twoWindows)
            MakeLive(2, house, 1);
        QAbstractButton *record = PickedWindowButton(m_area->Grid(), 0, BTN_RECORD);
        QVERIFY(record->isVisible() && record->isEnabled());
        m_posted->Clear();
        PromptRecorder prompts(1);
        QTest::mouseClick(record, Qt::LeftButton);
        SetFreeSpaceProvider(nullptr);

        const QList<MODEL_MESSAGE> started = m_posted->Matching(CMD_START_RECORD);
        QCOMPARE(started.size(), 1);
        QCOMPARE(StartRecordRequest::Decode(started.at(0)).deviceId, int(gate));
        QCOMPARE(prompts.count(), 1);
        const QString title = ChannelTitle(house, 1);
        QVERIFY2(title.startsWith(QStringLiteral("Gate House:")), qPrintable(title));
        QCOMPARE(prompts.at(0).text,
                 Tr("Tip.The path of the record file would be too long. Please choose a shorter "
                    "folder on the System page for:") +
                     QStringLiteral("\nManual recording path\n\n") + Tr("Tip.Not recording:") +
                     QLatin1Char('\n') + IsolatedChannelTitle(house, 1));
        QVERIFY(!prompts.at(0).text.contains(QStringLiteral("Gate:")));
    }

    // The record button of a live window whose stream waits for its decode password, with AVI
    // files chosen: the live view refuses the start and its answer says why. The button does not
    // stay pressed, and a corner notice tells which channel does not record, and why.
    void refusedRecordingIsToldAndTheButtonStaysUp()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        CDataCenter::GetInstance()->EditSystemSettings([&](SYSTEM_SETTINGS &s) {
            s.storage.manualRecordPath = folder.path();
            s.storage.recordFormat = 1;
        });
        SetFreeSpaceProvider([](const QString &, quint64 &total, quint64 &freeBytes) {
            total = quint64(1) << 40;
            freeBytes = total / 2;
            return true;
        });
        const long device = AddDevice("Yard Camera", 0);
        MakeLive(0, device, 0);
        CLumsel *grid = m_area->Grid();
        QAbstractButton *record = PickedWindowButton(grid, 0, BTN_RECORD);
        QVERIFY(record->isVisible() && record->isEnabled());
        m_posted->Clear();
        PromptRecorder prompts(1);
        QTest::mouseClick(record, Qt::LeftButton);
        SetFreeSpaceProvider(nullptr);
        const QList<MODEL_MESSAGE> starts = m_posted->Matching(CMD_START_RECORD);
        QCOMPARE(starts.size(), 1);
        QCOMPARE(prompts.count(), 0);

        // The live-view model's answer, as the message thread hands it to the handle.
        MODEL_MESSAGE_HEAD request{};
        std::memcpy(&request, &starts.first(), sizeof request);
        StartRecordReply refused = StartRecordReply::Decode(request);
        refused.result = -1;
        refused.refusal = StartRecordReply::kRefusedLocked;
        MODEL_MESSAGE_HEAD reply = refused.Encode();
        reply.seq = request.seq;
        CRealPlayHandle::GetInstance()->OnReply(request, reply);

        const QString expected =
            CInitLanguage::GetInstance()->Translate(QStringLiteral(
                "Tip.Recording was not started: the stream waits for its decode password. Enter it "
                "(right-click the window) or record h264 files.")) +
            QLatin1Char('\n') +
            IsolatedName(IsolatedName(QStringLiteral("Yard Camera")) + QLatin1Char(':') +
                         IsolatedName(CInitLanguage::GetInstance()->Translate(
                                          QStringLiteral("Dev.Channel")) +
                                      QStringLiteral("1")));
        const auto shownTips = [] {
            QStringList texts;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *tip = qobject_cast<CTipMessageWidget *>(w); tip && tip->isVisible())
                    texts << tip->TextEdit()->toPlainText();
            return texts;
        };
        QTRY_COMPARE(shownTips(), QStringList{expected});
        QTRY_COMPARE(grid->WndBtnState(0, BTN_RECORD), 0);
        QVERIFY(!record->isChecked());
        QCOMPARE(int(Window(0).m_byRecording), 0);
        QCOMPARE(CDataCenter::GetInstance()->GetChannelRecordFlag(MakeChannelKey(device, 0)), 0);
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *tip = qobject_cast<CTipMessageWidget *>(w))
                tip->slot_Closewindow();
    }

    void reconnectTick_data()
    {
        QTest::addColumn<int>("deviceState");
        QTest::addColumn<int>("openReturned");
        QTest::addColumn<int>("playState");
        QTest::addColumn<bool>("reopened");
        QTest::newRow("back online, closed") << int(DEVICE_STATE_ONLINE) << 1 << 0 << true;
        QTest::newRow("still offline") << int(DEVICE_STATE_RECONNECT) << 1 << 0 << false;
        QTest::newRow("open under way") << int(DEVICE_STATE_ONLINE) << 0 << 0 << false;
        QTest::newRow("stream runs already") << int(DEVICE_STATE_ONLINE) << 1 << 1 << false;
    }
    void reconnectTick()
    {
        QFETCH(int, deviceState);
        QFETCH(int, openReturned);
        QFETCH(int, playState);
        QFETCH(bool, reopened);
        const long device = AddDevice("Yard", 0, deviceState);
        MakeLive(2, device, 3);
        Windows()->Update(CPlayWindows::LIVE, 2, [](CPlayWndInfo &info) {
            info.m_byLost = 1;
            info.m_nStreamType = 1;
        });
        const std::string key = MakeChannelKey(device, 3);
        CHANNEL_STATE state;
        state.OpenReturned = openReturned;
        state.PlayState = playState;
        CDataCenter::GetInstance()->SetChannelState(key, state);

        m_area->slot_startReconnectTimer();
        QVERIFY(m_area->IsReconnecting());
        m_posted->Clear();
        m_area->slot_TimerOut();
        m_area->slot_TimerOut(); // asked once, not on every tick
        const QList<MODEL_MESSAGE> opens = m_posted->Matching(CMD_OPEN_VIDEO);
        QCOMPARE(opens.size(), reopened ? 1 : 0);
        if (reopened) {
            const OpenVideoRequest open = OpenVideoRequest::Decode(opens.first());
            QCOMPARE(long(open.deviceId), device);
            QCOMPARE(open.channel, 3);
            QCOMPARE(open.streamType, 1);
            QCOMPARE(open.windowNumber, 2);
            QCOMPARE(open.windowKey, reinterpret_cast<quintptr>(Window(2).m_pWnd));
            CDataCenter::GetInstance()->GetChannelState(key, &state);
            QCOMPARE(state.OpenReturned, 0);
        }
        // The timer runs while a window carries the lost flag, and stops on the first tick after.
        QVERIFY(m_area->IsReconnecting());
        Windows()->Update(CPlayWindows::LIVE, 2, [](CPlayWndInfo &info) { info.m_byLost = 0; });
        m_area->slot_TimerOut();
        QVERIFY(!m_area->IsReconnecting());
    }

    // Nine windows with live videos in 0 and 4 are saved and, in a new window of the next run,
    // the split comes back and exactly those two are asked for again.
    void previewRoundTrip()
    {
        CDataCenter *store = CDataCenter::GetInstance();
        SYSTEM_SETTINGS settings = store->GetSystemSettings();
        settings.basic.recoverPreview = true;
        store->SetSystemSettings(settings);
        const long device = AddDevice("Dock", 0);
        m_f.window->SidePanel()->ChangeWndNum(9);
        MakeLive(0, device, 0);
        MakeLive(4, device, 3);
        Windows()->Update(CPlayWindows::LIVE, 4,
                          [](CPlayWndInfo &info) { info.m_nStreamType = 1; });
        MakeLive(5, device, 1, CPlayWndInfo::KIND_ALARM_LINK); // not part of the layout
        QVERIFY(QMetaObject::invokeMethod(m_f.window.get(), "SavePreview"));
        const QString path = store->GetUserFolder() + QStringLiteral("/preview.xml");
        QVERIFY(QFile::exists(path));
        QCOMPARE(QFile(path).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());
        TiXmlDocument document;
        QVERIFY(document.LoadFile(path.toUtf8().constData()));
        TiXmlElement *monitor = document.FirstChildElement("preview")->FirstChildElement("monitor");
        int count = 0;
        QCOMPARE(monitor->QueryIntAttribute("ScreenNumber", &count), int(TIXML_SUCCESS));
        QCOMPARE(count, 9);

        // The next run: the windows are empty again.
        Windows()->UpdateEach(CPlayWindows::LIVE, [](CPlayWndInfo &info) {
            info.m_nPlayStatus = 0;
            info.m_nPlayMode = CPlayWndInfo::PLAY_IDLE;
            info.m_nPlayKind = 0;
        });
        m_f.window->SidePanel()->ChangeWndNum(4);
        m_posted->Clear();
        m_f.window->LoadPreview();
        QCOMPARE(int(CGlobalContext::GetInstance()->m_nLiveWndCount), 9);
        const QList<MODEL_MESSAGE> opens = m_posted->Matching(CMD_OPEN_VIDEO);
        QCOMPARE(opens.size(), 2);
        QList<QPair<int, int>> opened;
        for (const MODEL_MESSAGE &m : opens) {
            const OpenVideoRequest open = OpenVideoRequest::Decode(m);
            QCOMPARE(long(open.deviceId), device);
            opened << qMakePair(open.windowNumber, open.channel);
            if (open.windowNumber == 4)
                QCOMPARE(open.streamType, 1);
        }
        std::sort(opened.begin(), opened.end());
        QCOMPARE(opened, (QList<QPair<int, int>>{{0, 0}, {4, 3}}));
    }

    // A window whose stream waits for its decode password says so whatever the user clicks: a
    // left click picks the window, a right click opens its menu, which offers to take the
    // password. The PTZ panel acts on the window meanwhile: it shows a channel, whose camera
    // turns whether or not its picture can be decoded.
    void promptStaysThroughClicks_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("left click") << int(Qt::LeftButton);
        QTest::newRow("right click, menu opened and closed") << int(Qt::RightButton);
    }
    void promptStaysThroughClicks()
    {
        QFETCH(int, button);
        const long yard = AddDevice("Yard", 0);
        MakeLive(1, yard, 0);
        m_streams[0].Begin(3, yard, 0, 1);
        m_streams[0].Report();
        CLumsel *grid = m_area->Grid();
        QTRY_COMPARE(grid->Message(1), Prompt());

        auto *video = static_cast<QWidget *>(grid->GetHWND(1));
        if (button == Qt::LeftButton) {
            QTest::mouseClick(video, Qt::LeftButton, Qt::NoModifier, video->rect().center());
        } else {
            const QStringList entries = MenuOf(grid, 1);
            QVERIFY2(entries.contains(Tr("Dis.Input Decode Password")),
                     qPrintable(entries.join(", ")));
        }
        QCOMPARE(int(CGlobalContext::GetInstance()->m_nActiveLiveWnd), 1);
        QCOMPARE(grid->Message(1), Prompt());
        PTZContralWidget *ptz = m_f.window->SidePanel()->PtzPanel();
        QVERIFY(ptz->m_pPad->isEnabled());
        QVERIFY(ptz->m_pZoomPlus->isEnabled());
        // Picking another window and this one again changes nothing either.
        auto *other = static_cast<QWidget *>(grid->GetHWND(0));
        QTest::mouseClick(other, Qt::LeftButton, Qt::NoModifier, other->rect().center());
        QTest::mouseClick(video, Qt::LeftButton, Qt::NoModifier, video->rect().center());
        QCOMPARE(grid->Message(1), Prompt());
        QVERIFY(MenuOf(grid, 1).contains(Tr("Dis.Input Decode Password")));
    }

    // The prompt goes as soon as the window no longer shows the waiting stream, however the
    // window got another channel or was emptied, and its menu stops offering to take a password.
    void promptLeavesWithTheWindowsStream_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("stillLive"); // the window shows a channel afterwards
        QTest::newRow("another channel opened into it") << "open" << true;
        // A stream of its own, which asks for itself.
        QTest::newRow("its channel opened into it again") << "reopen" << true;
        QTest::newRow("a tour puts another channel into it") << "tour" << true;
        QTest::newRow("closed by its X") << "close button" << false;
        QTest::newRow("closed from its menu") << "Dis.Close Video" << false;
        QTest::newRow("all closed from its menu") << "Dis.Close All Video" << false;
        QTest::newRow("its device deleted") << "deleted" << false;
        QTest::newRow("its device's connection lost") << "lost" << true;
    }
    void promptLeavesWithTheWindowsStream()
    {
        QFETCH(QString, how);
        QFETCH(bool, stillLive);
        const long yard = AddDevice("Yard", 0);
        const long lobby = AddDevice("Lobby", 0);
        MakeLive(1, yard, 0);
        CLumsel *grid = m_area->Grid();
        auto *video = static_cast<QWidget *>(grid->GetHWND(1));
        QTest::mouseClick(video, Qt::LeftButton, Qt::NoModifier, video->rect().center());
        QCOMPARE(int(CGlobalContext::GetInstance()->m_nActiveLiveWnd), 1);
        m_streams[0].Begin(3, yard, 0, 1);
        m_streams[0].Report();
        QTRY_COMPARE(grid->Message(1), Prompt());

        CRealPlayHandle *live = CRealPlayHandle::GetInstance();
        if (how == "open") {
            live->OpenVideo(lobby, 2, 1, 1, CRealPlayHandle::OPEN_KIND_LIVE);
        } else if (how == "reopen") {
            live->OpenVideo(yard, 0, 1, 1, CRealPlayHandle::OPEN_KIND_LIVE);
            QCOMPARE(Window(1).m_nDeviceId, int(yard));
        } else if (how == "tour") {
            // The monitor-task runner opens its channels from its own thread.
            RunOnWorker([&] { live->OpenVideo(lobby, 2, 1, 1, CRealPlayHandle::OPEN_KIND_PLAN); });
        } else if (how == "close button") {
            QAbstractButton *close = grid->ToolButton(1, BTN_CLOSE);
            QTRY_VERIFY(close->isVisible() && close->isEnabled());
            QTest::mouseClick(close, Qt::LeftButton);
        } else if (how == "deleted") {
            live->CloseDeviceVideosAndLogout(yard, 7, 0);
        } else if (how == "lost") {
            CDataCenter::GetInstance()->SetDeviceState(yard, DEVICE_STATE_RECONNECT);
            DeviceStateEvent lost;
            lost.deviceId = int(yard);
            lost.lostLoginHandle = 7;
            // The message thread hands the event over; the grid hears of it on its own thread.
            RunOnWorker([&] { live->OnDeviceState(lost); });
        } else {
            NextMenuChoice choice(Tr(how.toUtf8().constData()));
            QTest::mouseClick(video, Qt::RightButton, Qt::NoModifier, video->rect().center());
            QTRY_VERIFY(choice.Texts().contains(Tr(how.toUtf8().constData())));
        }
        QTRY_COMPARE(grid->Message(1), QString());
        QCOMPARE(Window(1).m_nPlayMode,
                 int(stillLive ? CPlayWndInfo::PLAY_LIVE : CPlayWndInfo::PLAY_IDLE));
        if (stillLive) {
            const QStringList entries = MenuOf(grid, 1);
            QVERIFY(!entries.isEmpty());
            QVERIFY(!entries.contains(Tr("Dis.Input Decode Password")));
        }
        // A click on the window brings back no prompt.
        QTest::mouseClick(video, Qt::LeftButton, Qt::NoModifier, video->rect().center());
        QCOMPARE(grid->Message(1), QString());
    }

    // Dragging the window of a waiting stream onto another window: once the exchange is done the
    // prompt is on the window that shows the stream now, and the other window has none.
    void promptFollowsTheExchangedStream_data()
    {
        QTest::addColumn<bool>("targetLive");
        QTest::newRow("onto a live window") << true;
        QTest::newRow("onto an empty window") << false;
    }
    void promptFollowsTheExchangedStream()
    {
        QFETCH(bool, targetLive);
        const long yard = AddDevice("Yard", 0);
        const long lobby = AddDevice("Lobby", 0);
        MakeLive(0, yard, 0);
        if (targetLive)
            MakeLive(3, lobby, 2);
        m_streams[0].Begin(4, yard, 0, 0);
        m_streams[0].Report();
        CLumsel *grid = m_area->Grid();
        QTRY_COMPARE(grid->Message(0), Prompt());

        auto *source = static_cast<QWidget *>(grid->GetHWND(0));
        auto *target = static_cast<QWidget *>(grid->GetHWND(3));
        const QPoint drop = source->mapFrom(grid, target->mapTo(grid, QPoint(40, 40)));
        m_posted->Clear();
        QTest::mousePress(source, Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
        QTest::mouseMove(source, QPoint(60, 60));
        QTest::mouseMove(source, drop);
        QTest::mouseRelease(source, Qt::LeftButton, Qt::NoModifier, drop);
        const QList<MODEL_MESSAGE> sent = m_posted->Matching(CMD_EXCHANGE_DISPLAY);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(grid->Message(0), Prompt()); // nothing exchanged yet

        // The live-view model moves the windows between the streams and answers.
        MODEL_MESSAGE_HEAD request{};
        std::memcpy(&request, &sent.first(), sizeof request);
        MODEL_MESSAGE_HEAD reply = request;
        reply.kind = MSG_REPLY;
        reply.result = 0;
        RunOnWorker([&] { CRealPlayHandle::GetInstance()->OnReply(request, reply); });
        QTRY_COMPARE(grid->Message(3), Prompt());
        QTRY_COMPARE(grid->Message(0), QString());
        QVERIFY(MenuOf(grid, 3).contains(Tr("Dis.Input Decode Password")));
        if (targetLive) {
            const QStringList entries = MenuOf(grid, 0);
            QVERIFY(!entries.isEmpty());
            QVERIFY(!entries.contains(Tr("Dis.Input Decode Password")));
        }
    }

    // A tour window that opens the channel of a stream waiting for its password joins that
    // stream (the live-view model answers its open with the stream's serial; no new report
    // comes): it asks for the password too, also once the window that opened the stream has
    // closed, and its menu takes it, which ends the wait of every window of the stream.
    void aTourWindowThatJoinsAWaitingStreamAsksToo_data()
    {
        QTest::addColumn<bool>("firstCloses");
        QTest::newRow("the window that opened the stream stays") << false;
        QTest::newRow("the window that opened the stream closes") << true;
    }
    void aTourWindowThatJoinsAWaitingStreamAsksToo()
    {
        QFETCH(bool, firstCloses);
        const long yard = AddDevice("Yard", 0);
        CRealPlayHandle *live = CRealPlayHandle::GetInstance();
        live->OpenVideo(yard, 0, 1, 1, CRealPlayHandle::OPEN_KIND_LIVE);
        StreamDouble &stream = m_streams[0];
        stream.Begin(3, yard, 0, 1);
        stream.Report();
        CLumsel *grid = m_area->Grid();
        QTRY_COMPARE(grid->Message(1), Prompt());

        // The tour runner opens the channel's sub stream into window 0 from its own thread.
        m_posted->Clear();
        RunOnWorker([&] { live->OpenVideo(yard, 0, 2, 0, CRealPlayHandle::OPEN_KIND_PLAN); });
        QCOMPARE(m_posted->Matching(CMD_OPEN_VIDEO).size(), 1);
        stream.Show(0);
        QTRY_COMPARE(grid->Message(0), Prompt());
        QCOMPARE(Window(0).m_nPlayKind, int(CPlayWndInfo::KIND_MONITOR_PLAN));
        if (firstCloses) {
            QTest::mouseClick(PickedWindowButton(grid, 1, BTN_CLOSE), Qt::LeftButton);
            QTRY_COMPARE(grid->Message(1), QString());
            QCOMPARE(Window(1).m_nPlayMode, int(CPlayWndInfo::PLAY_IDLE));
        }
        QCOMPARE(grid->Message(0), Prompt());

        DialogDriver dialogs;
        dialogs.Interact(TypeDecodePassword(QStringLiteral("yard")));
        m_posted->Clear();
        NextMenuChoice choice(Tr("Dis.Input Decode Password"));
        auto *tour = static_cast<QWidget *>(grid->GetHWND(0));
        QTest::mouseClick(tour, Qt::RightButton, Qt::NoModifier, tour->rect().center());
        QTRY_VERIFY2(dialogs.Pending() == 0, qPrintable(choice.Texts().join(", ")));
        QCOMPARE(dialogs.Ran(), QStringList{QStringLiteral("CDecodePasswordDlg")});
        const QList<MODEL_MESSAGE> sent = m_posted->Matching(CMD_SET_DECODE_PASSWORD);
        QCOMPARE(sent.size(), 1);
        const SetDecodePasswordRequest request = SetDecodePasswordRequest::Decode(sent.first());
        QCOMPARE(request.deviceId, int(yard));
        QCOMPARE(request.channel, 0);
        QCOMPARE(request.password, QByteArray("yard"));
        QCOMPARE(grid->Message(0), QString());
        QCOMPARE(grid->Message(1), QString());
    }

    // The device logic ends (the live-view handle goes) while the password box is up: the
    // password typed is sent nowhere, and nothing reaches the handle that is gone.
    void passwordBoxOutlivingTheLiveViewHandleSendsNothing()
    {
        const long yard = AddDevice("Yard", 0);
        MakeLive(0, yard, 0);
        m_streams[0].Begin(4, yard, 0, 0);
        m_streams[0].Report();
        CLumsel *grid = m_area->Grid();
        QTRY_COMPARE(grid->Message(0), Prompt());

        DialogDriver dialogs;
        dialogs.Interact(
            TypeDecodePassword(QStringLiteral("yard"), [] { CRealPlayHandle::ReleaseInstance(); }));
        m_posted->Clear();
        NextMenuChoice choice(Tr("Dis.Input Decode Password"));
        auto *video = static_cast<QWidget *>(grid->GetHWND(0));
        QTest::mouseClick(video, Qt::RightButton, Qt::NoModifier, video->rect().center());
        QTRY_VERIFY2(dialogs.Pending() == 0, qPrintable(choice.Texts().join(", ")));
        QCOMPARE(dialogs.Ran(), QStringList{QStringLiteral("CDecodePasswordDlg")});
        QCOMPARE(m_posted->Matching(CMD_SET_DECODE_PASSWORD).size(), 0);
    }

    // A stream's report that the message thread handles late puts no prompt on a window that
    // shows another channel by then: neither once the stream has closed and its port serves the
    // next channel, nor while the window already shows the next channel and the live-view model
    // has yet to close the stream. A report of a stream that still runs in its window does.
    void lateReportPutsNoPromptOnAnotherChannel_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<bool>("prompted");
        QTest::newRow("nothing changed") << "nothing" << true;
        QTest::newRow("stream closed, its port serves the next channel") << "port reused" << false;
        QTest::newRow("window shows the next channel, stream not closed yet")
            << "window reused" << false;
    }
    void lateReportPutsNoPromptOnAnotherChannel()
    {
        QFETCH(QString, meanwhile);
        QFETCH(bool, prompted);
        const long yard = AddDevice("Yard", 0);
        const long lobby = AddDevice("Lobby", 0);
        const long gate = AddDevice("Gate", 0);
        CRealPlayHandle *live = CRealPlayHandle::GetInstance();
        live->OpenVideo(yard, 0, 1, 0, CRealPlayHandle::OPEN_KIND_LIVE);
        QCOMPARE(Window(0).m_nDeviceId, int(yard));
        StreamDouble &yardStream = m_streams[0];
        yardStream.Begin(5, yard, 0, 0);
        const DecodeErrorEvent report = yardStream.Reported();

        // Meanwhile the operator opens Lobby into the window (as the tree and the tours do).
        if (meanwhile != "nothing") {
            live->OpenVideo(lobby, 1, 1, 0, CRealPlayHandle::OPEN_KIND_LIVE);
            QCOMPARE(Window(0).m_nDeviceId, int(lobby));
        }
        if (meanwhile == "port reused") {
            // The live-view model closes the Yard stream and opens Lobby's on the free port.
            yardStream.End();
            m_streams[1].Begin(5, lobby, 1, 0);
        }
        // The report comes; then one of a stream of another window, which the message thread
        // handles after it.
        MODEL_MESSAGE_HEAD late = report.Encode();
        CGlobalContext::GetInstance()->PostMessage(&late);
        MakeLive(2, gate, 3);
        m_streams[2].Begin(6, gate, 3, 2);
        m_streams[2].Report();
        CLumsel *grid = m_area->Grid();
        QTRY_COMPARE(grid->Message(2), Prompt());
        QCOMPARE(grid->Message(0), prompted ? Prompt() : QString());
    }

private:
    MainWindowFixture m_f;
    CDisplayWidget *m_area = nullptr;
    std::unique_ptr<RequestSink> m_posted;
    StreamDouble m_streams[3];
};

QTEST_MAIN(TestDisplayWidget)
#include "tst_gui_displaywidget.moc"
