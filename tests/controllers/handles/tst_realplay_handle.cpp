// The live-view handle through the real hub, inbox and dispatch: the program's own models behind
// the hub, the fake adapter and play library behind the models, and a recorded main window whose
// message thread hands replies and events back to the handle.
#include "FakeOvrel.h"
#include "FakeSdkTree.h"
#include "HubClient.h"
#include "LongFolder.h"
#include "MainWindowRecorder.h"
#include "ManualClock.h"
#include "SqliteRows.h"
#include "TempProgramTree.h"
#include "TestDeviceStore.h"
#include "TestSdk.h"
#include "app/GlobalContext.h"
#include "app/GlobalFunc.h"
#include "app/InitLanguage.h"
#include "app/IsolatedName.h"
#include "app/NewFileName.h"
#include "controllers/AlarmHandle.h"
#include "device/LogicMdl.h"
#include "device/LoginMdl.h"
#include "controllers/RealPlayHandle.h"
#include "device/TalkMdl.h"
#include "device/TalkSession.h"
#include "app/messages/TalkMessages.h"
#include "app/messages/AlarmMessages.h"
#include "app/messages/ConfigureMessages.h"
#include "app/messages/DeviceMessages.h"
#include "app/messages/LiveViewMessages.h"
#include "media/DecodeChannelMgr.h"
#include "store/AlarmLinkConfig.h"
#include "store/RecordFileMgr.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>

namespace {

constexpr int kFac = 3;

CGlobalContext *Ctx()
{
    return CGlobalContext::GetInstance();
}

CRealPlayHandle *Handle()
{
    return CRealPlayHandle::GetInstance();
}

// What a test reads of a window record, copied under the window lock.
struct WndView
{
    int device = 0;
    int channel = 0;
    int mode = 0;
    int opened = 0;
    int kind = 0;
    int lost = 0;
    QString caption;
};

WndView View(CPlayWindows::Set set, int i)
{
    PlayWndState s;
    Ctx()->PlayWindows()->Snapshot(set, i, &s);
    return WndView{s.m_nDeviceId, s.m_nChannel, s.m_nPlayMode, s.m_nPlayStatus,
                   s.m_nPlayKind, s.m_byLost,   s.m_strCaption};
}

WndView Live(int i)
{
    return View(CPlayWindows::LIVE, i);
}

// A live-grid window that shows a channel, as an answered open leaves it.
void ShowLive(int window, long device, int channel)
{
    Ctx()->PlayWindows()->Update(CPlayWindows::LIVE, window, [&](CPlayWndInfo &info) {
        info.m_nDeviceId = int(device);
        info.m_nChannel = channel;
        info.m_nPlayMode = CPlayWndInfo::PLAY_LIVE;
        info.m_nPlayStatus = 1;
        info.m_nPlayKind = CRealPlayHandle::OPEN_KIND_LIVE;
    });
}

QString Translated(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

// A channel as a sentence names it: "device:channel", each name isolated within the whole.
QString InSentence(const QString &device, const QString &channel)
{
    return IsolatedName(IsolatedName(device) + QLatin1Char(':') + IsolatedName(channel));
}

} // namespace

class TestRealPlayHandle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void openOnLoggedOutDeviceParksBehindALogin();
    void twoQuickOpensOfOneChannel();
    void ptzCodeTable_data();
    void ptzCodeTable();
    void startRecordAll_data();
    void startRecordAll();
    void recordPathMustFitTheIndex_data();
    void recordPathMustFitTheIndex();
    void deviceLostInThreeWindows();
    void recordReplySetsTheRecordButton_data();
    void recordReplySetsTheRecordButton();
    void recordingStopped_data();
    void recordingStopped();
    void diskFullStopLeavesALastingLine();
    // A talk that could not start gives the talking device back and tells the operator why.
    void failedTalkStartIsShown()
    {
        CGlobalContext::GetInstance()->m_nTalkDevice = 5;
        StartTalkRequest start;
        start.deviceId = 5;
        const MODEL_MESSAGE_HEAD request = start.Encode();
        StartTalkReply failed;
        failed.result = -3;
        failed.deviceId = 5;
        failed.failure = CTalkSession::FAIL_NO_MICROPHONE;
        MODEL_MESSAGE_HEAD reply = failed.Encode();
        reply.seq = request.seq;
        QCOMPARE(Handle()->OnReply(request, reply), 0);
        QCOMPARE(int(CGlobalContext::GetInstance()->m_nTalkDevice), 0);
        const QStringList tips = m_gui.Calls(QStringLiteral("ShowTipMessage true"));
        QCOMPARE(tips.size(), 1);
        QVERIFY2(tips.at(0).contains(QStringLiteral("microphone")), qPrintable(tips.at(0)));
    }

    // A talk that ended by itself (its microphone went away) is told like a failed start and
    // frees the talk, so the menu offers a new one; an end of a talk no longer counted as running
    // (stopped meanwhile, or another device's) says and changes nothing.
    void talkEndedByItselfIsShown_data()
    {
        QTest::addColumn<int>("talking");
        QTest::addColumn<int>("tips");
        QTest::addColumn<int>("after");
        QTest::newRow("the running talk") << 5 << 1 << 0;
        QTest::newRow("stopped meanwhile") << 0 << 0 << 0;
        QTest::newRow("another device talks") << 6 << 0 << 6;
    }
    void talkEndedByItselfIsShown()
    {
        QFETCH(int, talking);
        QFETCH(int, tips);
        QFETCH(int, after);
        CGlobalContext::GetInstance()->m_nTalkDevice = talking;
        TalkEndedEvent ended;
        ended.deviceId = 5;
        ended.failure = CTalkSession::FAIL_MICROPHONE_LOST;
        QCOMPARE(Handle()->OnTalkEnded(TalkEndedEvent::Decode(ended.Encode())), 0);
        QCOMPARE(int(CGlobalContext::GetInstance()->m_nTalkDevice), after);
        const QStringList shown = m_gui.Calls(QStringLiteral("ShowTipMessage true"));
        QCOMPARE(shown.size(), tips);
        if (tips)
            QCOMPARE(shown.at(0), QStringLiteral("ShowTipMessage true ") +
                                      CDevTalkMdl::StartFailureText(ended.failure));
        CGlobalContext::GetInstance()->m_nTalkDevice = 0;
    }

    void loginReplies_data();
    void loginReplies();
    void videoStates_data();
    void videoStates();
    void logoutClosesTheWindowsFirst();
    void closeAnswerLeavesAReusedWindowAlone_data();
    void closeAnswerLeavesAReusedWindowAlone();
    void channelClosedAndOpenedInAnotherWindowAtOnce();
    // The linkage of an alarm goes on only while the alarm video dialog is connected.
    void alarmLinkageNeedsTheAlarmVideoDialog();

private:
    CLoginDeviceMdl *LoginModel()
    {
        return static_cast<CLoginDeviceMdl *>(m_hub->GetModel(MODULE_LOGIN));
    }
    // The device joins the login model's retry queue, as the main window's start-up does it.
    bool AddForLogin(long device)
    {
        Handle()->NotifyDeviceAdded(device);
        return QTest::qWaitFor([&] { return HasRetryEntry(LoginModel()->RetryQueue(), device); },
                               5000);
    }
    static void ResetWindows()
    {
        for (const CPlayWindows::Set set : {CPlayWindows::LIVE, CPlayWindows::ALARM})
            Ctx()->PlayWindows()->UpdateEach(set, [](CPlayWndInfo &info) { info.Reset(); });
    }

    FakeSdkTree m_sdk;
    std::unique_ptr<TempProgramTree> m_program;
    TestDeviceStore m_store;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<CLogicMdl> m_hub;
    MainWindowRecorder m_gui;
};

void TestRealPlayHandle::initTestCase()
{
    QVERIFY(LoadFakeLiveSdk(m_sdk, FakeSdkTree::fakePlayApi()));
    QVERIFY(CDecodeChannelMgr::GetInstance()->CreateChannels(CDecodeChannelMgr::kMaxChannels));
    // The libraries are loaded; from now on ../User (the local record index) is in this tree.
    m_program = std::make_unique<TempProgramTree>(TempProgramTree::Empty);
    QVERIFY(m_program->isValid());
    // Window keys as the grid binds them; the models only pass them to the decode channels.
    for (int i = 0; i < CGlobalContext::kLiveWindows; ++i)
        Ctx()->BindLiveWnd(reinterpret_cast<QWidget *>(quintptr(0x10000 + 16 * i)),
                           WId(0x20000 + i), i);
    for (int i = 0; i < CGlobalContext::kAlarmWindows; ++i)
        Ctx()->BindAlarmWnd(reinterpret_cast<QWidget *>(quintptr(0x30000 + 16 * i)),
                            WId(0x40000 + i), i);
}

void TestRealPlayHandle::init()
{
    FakeAdapter(0).reset();
    FakeAdapter(kFac).reset();
    QVERIFY(m_store.Open(true));
    // The operator may use PTZ (the handle checks the right).
    CDataCenter::GetInstance()->GetUserInfo()->UserPower = 1 << RightPTZControl;
    QDir().mkpath(m_store.RecordDir());
    m_clock = std::make_unique<ManualClock>();
    m_hub = std::make_unique<CLogicMdl>();
    m_gui.Start(m_hub.get());
    // The retry loop's first visit happens at once; afterwards it follows the test's clock.
    QVERIFY(LoginModel()->WaitForRetryVisits(1, 5000));
    ResetWindows();
    Ctx()->m_nActiveLiveWnd = 0;
}

void TestRealPlayHandle::cleanup()
{
    m_gui.Stop();
    m_hub.reset();
    m_gui.Release();
    m_gui.Clear();
    CRealPlayHandle::ReleaseInstance();
    CAlarmHandle::ReleaseInstance();
    MODEL_MESSAGE_HEAD m;
    while (Ctx()->TakeFirstMessage(&m) == 0) {
    }
    ResetWindows();
    m_clock.reset();
    m_store.Close();
}

void TestRealPlayHandle::cleanupTestCase()
{
    CRecordFileManager::ReleaseInstance();
    CDecodeChannelMgr::ReleaseInstance();
    m_program.reset();
}

// An open on a logged-out device parks the open behind one login and leaves the window alone;
// the login's reply repeats the open, and its video state gives the window its title.
void TestRealPlayHandle::openOnLoggedOutDeviceParksBehindALogin()
{
    CHANNEL_NAME_TABLE names{};
    for (int i = 0; i < 32; ++i)
        names.entries[i].channel = i;
    qstrncpy(names.entries[1].name, "Door", sizeof names.entries[1].name);
    FakeAdapter(kFac).set_config(DEV_CONFIG_CHANNEL_NAME, &names, sizeof names);
    const long dev = m_store.AddAt("Gate", 9100, kFac);
    QVERIFY(AddForLogin(dev));

    m_gui.Hold();
    Handle()->OpenVideo(dev, 1, 0, 2, CRealPlayHandle::OPEN_KIND_LIVE);
    QCOMPARE(m_gui.Posted(CMD_OPEN_VIDEO).size(), 0);
    const QList<MODEL_MESSAGE_HEAD> logins = m_gui.Posted(CMD_LOGIN_DEVICE);
    QCOMPARE(logins.size(), 1);
    const LoginDeviceRequest login = LoginDeviceRequest::Decode(logins[0]);
    QCOMPARE(login.deviceId, int(dev));
    QCOMPARE(login.parkedKey, 1);
    QCOMPARE(login.forMonitorPlan, 0);
    QCOMPARE(Handle()->ParkedCount(), 1);
    QCOMPARE(Live(2).device, 0);
    QCOMPARE(m_gui.Calls(QStringLiteral("SetFunctionParam")),
             QStringList{QStringLiteral("SetFunctionParam 2 0")});

    m_gui.Release();
    QVERIFY(m_gui.WaitCalls(QStringLiteral("SetWndTitle 2 0 Gate:Door"), 1));
    const WndView w = Live(2);
    QCOMPARE(w.device, int(dev));
    QCOMPARE(w.channel, 1);
    QCOMPARE(w.mode, int(CPlayWndInfo::PLAY_LIVE));
    QCOMPARE(w.opened, 1);
    QCOMPARE(w.caption, QStringLiteral("Gate:Door"));
    QCOMPARE(Handle()->ParkedCount(), 0);
    QCOMPARE(m_gui.Posted(CMD_OPEN_VIDEO).size(), 1);
    QCOMPARE(FakeAdapter(kFac).call_count("Ovrel_StartRealPlay"), 1);
    const QString entry = Translated("Oper.Device") +
                          QStringLiteral("[%1]").arg(IsolatedName(QStringLiteral("Gate"))) +
                          Translated("Tip.Login success");
    QCOMPARE(m_gui.Calls(QStringLiteral("InsertOperateInfo")),
             QStringList{QStringLiteral("InsertOperateInfo ") + entry});
    QCOMPARE(m_gui.Calls(QStringLiteral("CreateDevChannelItem %1 ").arg(dev)).size(), 1);
    QCOMPARE(m_gui.Calls(QStringLiteral("NotifyDeviceLogined %1").arg(dev)).size(), 1);
    // The channel's icon: playing, for a device that is not a camera.
    QVERIFY(m_gui.Calls(QStringLiteral("SetChannelImage 1 0 false false")).size() >= 1);
    CHANNEL_STATE cs;
    QVERIFY(CDataCenter::GetInstance()->GetChannelState(MakeChannelKey(dev, 1), &cs));
    QCOMPARE(cs.PlayState, 1);
    QCOMPARE(cs.OpenReturned, 1);
}

// A second live-grid open of a channel waits for the first open's answer; an alarm window does
// not wait.
void TestRealPlayHandle::twoQuickOpensOfOneChannel()
{
    const long dev = m_store.AddOnline("Yard", kFac, 7);
    m_gui.Hold();
    Handle()->OpenVideo(dev, 0, 0, 0, CRealPlayHandle::OPEN_KIND_LIVE);
    Handle()->OpenVideo(dev, 0, 0, 1, CRealPlayHandle::OPEN_KIND_LIVE);
    Handle()->OpenVideo(dev, 0, 0, 0, CRealPlayHandle::OPEN_KIND_ALARM);
    const QList<MODEL_MESSAGE_HEAD> opens = m_gui.Posted(CMD_OPEN_VIDEO);
    QCOMPARE(opens.size(), 2);
    QCOMPARE(OpenVideoRequest::Decode(opens[0]).windowNumber, 0);
    QCOMPARE(OpenVideoRequest::Decode(opens[0]).openKind, 1);
    QCOMPARE(OpenVideoRequest::Decode(opens[0]).windowKey, quintptr(0x10000));
    QCOMPARE(OpenVideoRequest::Decode(opens[1]).openKind, 2);
    QCOMPARE(OpenVideoRequest::Decode(opens[1]).windowKey, quintptr(0x30000));
    QCOMPARE(Live(1).device, 0);

    m_gui.Release();
    QVERIFY(m_gui.WaitCalls(QStringLiteral("SetWndTitle 0 0 Yard:"), 1));
    QVERIFY(m_gui.WaitCalls(QStringLiteral("SetWndTitle 0 1 Yard:"), 1));
    QCOMPARE(FakeAdapter(kFac).call_count("Ovrel_StartRealPlay"), 1);
    QCOMPARE(View(CPlayWindows::ALARM, 0).device, int(dev));
    // Once answered, the channel is open with that stream type: another grid window gets nothing.
    Handle()->OpenVideo(dev, 0, 0, 1, CRealPlayHandle::OPEN_KIND_LIVE);
    QCOMPARE(m_gui.Posted(CMD_OPEN_VIDEO).size(), 2);
    QCOMPARE(Live(1).device, 0);
}

void TestRealPlayHandle::ptzCodeTable_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("stop");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("mode");    // the channel's PTZ function mode, -1 none stored
    QTest::addColumn<int>("command"); // 0: nothing is sent
    QTest::addColumn<int>("w20");
    QTest::addColumn<int>("w24");
    QTest::addColumn<int>("w48");
    QTest::newRow("direction, context speed")
        << 2 << 0 << 0 << -1 << int(CMD_PTZ_DIRECTION) << 2 << 6 << 0;
    QTest::newRow("direction 35 released")
        << 35 << 1 << 0 << -1 << int(CMD_PTZ_DIRECTION) << 35 << 6 << 1;
    QTest::newRow("zoom with own speed")
        << 4 << 1 << 5 << -1 << int(CMD_PTZ_COMMAND) << 4 << 5 << 1;
    QTest::newRow("preset pressed") << 11 << 0 << 0 << -1 << int(CMD_PTZ_CONTROL) << 11 << 9 << 0;
    QTest::newRow("preset released") << 11 << 1 << 0 << -1 << 0 << 0 << 0 << 0;
    QTest::newRow("cruise") << 14 << 1 << 0 << -1 << int(CMD_PTZ_CONTROL) << 14 << 3 << 1;
    QTest::newRow("light on") << 15 << 0 << 0 << -1 << int(CMD_PTZ_CONTROL) << 53 << 1 << 0;
    QTest::newRow("wiper off") << 16 << 1 << 0 << -1 << int(CMD_PTZ_CONTROL) << 54 << 2 << 0;
    QTest::newRow("centre runs") << 40 << 0 << 0 << 4 << int(CMD_PTZ_CONTROL) << 41 << 0 << 0;
    QTest::newRow("centre idle") << 40 << 0 << 0 << 0 << int(CMD_PTZ_CONTROL) << 40 << 0 << 0;
    QTest::newRow("scan runs") << 44 << 0 << 0 << 1 << int(CMD_PTZ_CONTROL) << 45 << 1 << 0;
    QTest::newRow("scan, nothing stored")
        << 44 << 0 << 0 << -1 << int(CMD_PTZ_CONTROL) << 44 << 1 << 0;
    QTest::newRow("pattern runs") << 48 << 0 << 0 << 2 << int(CMD_PTZ_CONTROL) << 49 << 1 << 0;
    QTest::newRow("other function") << 47 << 0 << 0 << 2 << int(CMD_PTZ_CONTROL) << 47 << 1 << 0;
    QTest::newRow("unknown code") << 99 << 0 << 0 << -1 << 0 << 0 << 0 << 0;
}

void TestRealPlayHandle::ptzCodeTable()
{
    QFETCH(int, code);
    QFETCH(int, stop);
    QFETCH(int, value);
    QFETCH(int, mode);
    QFETCH(int, command);
    QFETCH(int, w20);
    QFETCH(int, w24);
    QFETCH(int, w48);
    const long dev = m_store.AddOnline("Dome", kFac, 7);
    ShowLive(5, dev, 2);
    Ctx()->m_nActiveLiveWnd = 5;
    Ctx()->m_nPtzSpeed = 6;
    Ctx()->m_nPtzPreset = 9;
    Ctx()->m_nPtzCruise = 3;
    if (mode >= 0) {
        CHANNEL_PTZ_STATE ptz;
        ptz.FunctionMode = mode;
        CDataCenter::GetInstance()->SetChannelPtzState(MakeChannelKey(dev, 2), ptz);
    }
    m_gui.Hold();
    Handle()->SendPtzCommand(code, stop, value);
    const QList<MODEL_MESSAGE_HEAD> posted = m_gui.Posted();
    if (command == 0) {
        QCOMPARE(posted.size(), 0);
        return;
    }
    QCOMPARE(posted.size(), 1);
    QCOMPARE(posted[0].command, command);
    QCOMPARE(posted[0].kind, int(MSG_REQUEST));
    // The direction, lens and control requests share one layout.
    const PtzControlRequest ptz = PtzControlRequest::Decode(posted[0]);
    QCOMPARE(ptz.channel, 2);
    QCOMPARE(ptz.deviceId, int(dev));
    QCOMPARE(ptz.code, w20);
    QCOMPARE(ptz.value, w24);
    QCOMPARE(ptz.stop, w48);

    // Nothing goes out for a window that shows nothing.
    Ctx()->PlayWindows()->Reset(CPlayWindows::LIVE, 5);
    Handle()->SendPtzCommand(code, stop, value);
    QCOMPARE(m_gui.Posted().size(), 1);
}

void TestRealPlayHandle::startRecordAll_data()
{
    QTest::addColumn<bool>("path");
    QTest::addColumn<QString>("volume"); // "ok", "unreadable", or "full" (below 1 MiB free)
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("starts");
    QTest::newRow("no manual record path") << false << "ok" << false << -1 << 0;
    QTest::newRow("drive not readable") << true << "unreadable" << false << -2 << 0;
    QTest::newRow("full, windows skipped and said so") << true << "full" << false << -2 << 0;
    QTest::newRow("full after the clean-up") << true << "full" << true << -2 << 0;
    QTest::newRow("room on the drive") << true << "ok" << false << 0 << 2;
}

void TestRealPlayHandle::startRecordAll()
{
    QFETCH(bool, path);
    QFETCH(QString, volume);
    QFETCH(bool, overwrite);
    QFETCH(int, result);
    QFETCH(int, starts);
    const long dev = m_store.AddOnline("Hall", kFac, 7);
    ShowLive(3, dev, 0);
    ShowLive(4, dev, 1);
    // A channel that records already is left alone.
    ShowLive(6, dev, 2);
    CDataCenter::GetInstance()->SetChannelRecordFlag(MakeChannelKey(dev, 2), 1);
    TestDeviceStore::EditStorage([&](STORAGE_SETTINGS &s) {
        s.manualRecordPath = path ? m_store.RecordDir() : QString();
        s.overwriteManual = overwrite;
    });
    SetFreeSpaceProvider([volume](const QString &, quint64 &total, quint64 &freeBytes) {
        total = quint64(1) << 40;
        freeBytes = volume == QLatin1String("full") ? quint64(512) * 1024 : total / 2;
        return volume != QLatin1String("unreadable");
    });
    m_gui.Hold();
    const int started = Handle()->StartRecordAll();
    SetFreeSpaceProvider(nullptr);
    QCOMPARE(started, result);
    const QList<MODEL_MESSAGE_HEAD> posted = m_gui.Posted();
    QCOMPARE(posted.size(), starts);
    QCOMPARE(m_gui.Posted(CMD_START_RECORD).size(), starts);
    if (starts == 2) {
        QCOMPARE(StartRecordRequest::Decode(posted[0]).windowNumber, 3);
        QCOMPARE(StartRecordRequest::Decode(posted[1]).windowNumber, 4);
        QCOMPARE(StartRecordRequest::Decode(posted[1]).channel, 1);
    }
}

// The record index keeps a file's whole path in 255 bytes, and a taken name may grow by "_9999":
// a window whose recording's path could outgrow that is not started, the others are, and the
// result tells the operator. The lengths are bytes of UTF-8, not characters.
void TestRealPlayHandle::recordPathMustFitTheIndex_data()
{
    QTest::addColumn<int>("bytes");     // of the planned path of window 3's recording
    QTest::addColumn<QString>("other"); // the name of the device window 4 shows
    QTest::addColumn<int>("result");
    QTest::addColumn<QList<int>>("started"); // windows
    QTest::newRow("room for a taken name: both record")
        << 250 << QStringLiteral("Hall") << 0 << QList<int>{3, 4};
    QTest::newRow("no room for a taken name: neither records, said so")
        << 251 << QStringLiteral("Hall") << int(CRealPlayHandle::RECORD_PATH_TOO_LONG)
        << QList<int>{};
    QTest::newRow("one device's longer name: the other records, said so")
        << 240 << QStringLiteral("Hall with a lon") << int(CRealPlayHandle::RECORD_PATH_TOO_LONG)
        << QList<int>{3};
    QTest::newRow("a name counted in bytes")
        << 240 << QStringLiteral("Hall\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9")
        << int(CRealPlayHandle::RECORD_PATH_TOO_LONG) << QList<int>{3};
}

void TestRealPlayHandle::recordPathMustFitTheIndex()
{
    QFETCH(int, bytes);
    QFETCH(QString, other);
    QFETCH(int, result);
    QFETCH(QList<int>, started);
    const long hall = m_store.AddOnline("Hall", kFac, 7);
    const long second = m_store.AddOnline(other.toUtf8().constData(), kFac, 8);
    ShowLive(3, hall, 0);
    ShowLive(4, second, 0);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const int nameBytes = QByteArrayLiteral("03_Hall_1_20240305_080910.h264").size();
    const QString folder = MakeFolderOfBytes(base.path(), bytes - 1 - nameBytes);
    QVERIFY(!folder.isEmpty());
    TestDeviceStore::EditStorage([&](STORAGE_SETTINGS &s) {
        s.manualRecordPath = folder;
        s.overwriteManual = false;
    });
    SetFreeSpaceProvider([](const QString &, quint64 &total, quint64 &freeBytes) {
        total = quint64(1) << 40;
        freeBytes = total / 2;
        return true;
    });
    m_gui.Hold();
    const int answer = Handle()->StartRecordAll();
    SetFreeSpaceProvider(nullptr);
    QCOMPARE(answer, result);
    QList<int> windows;
    for (const MODEL_MESSAGE_HEAD &start : m_gui.Posted(CMD_START_RECORD))
        windows << StartRecordRequest::Decode(start).windowNumber;
    QCOMPARE(windows, started);
    QCOMPARE(m_gui.Posted().size(), started.size());
    // Nothing was made for a refused window.
    QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
}

// A device lost while three grid windows show it: each window waits for it with the reconnect
// timer; the alarm list gets one disconnect entry.
void TestRealPlayHandle::deviceLostInThreeWindows()
{
    const long dev = m_store.AddAt("Porch", 9200, kFac);
    QVERIFY(AddForLogin(dev));
    Handle()->LoginDevice(dev);
    QVERIFY(m_gui.WaitCalls(QStringLiteral("Reply 202 0"), 1));
    for (int w = 0; w < 3; ++w)
        Handle()->OpenVideo(dev, w, 0, w, CRealPlayHandle::OPEN_KIND_LIVE);
    QVERIFY(m_gui.WaitCalls(QStringLiteral("SetWndTitle"), 3));
    const int handle = TestDeviceStore::LoginHandle(dev);
    QVERIFY(handle != 0);

    m_gui.Clear();
    QVERIFY(FakeAdapter(kFac).fire_disconnect(handle));
    QVERIFY(m_gui.WaitCalls(QStringLiteral("RtMonitor 1 %1").arg(dev), 1));
    QCOMPARE(m_gui.Calls(QStringLiteral("StartReconnectTimer")).size(), 3);
    QCOMPARE(m_gui.Calls(QStringLiteral("InsertAlarmInfo")),
             QStringList{QStringLiteral("InsertAlarmInfo 7 %1 0").arg(dev)});
    for (int w = 0; w < 3; ++w)
        QCOMPARE(Live(w).lost, 1);
    const QList<MODEL_MESSAGE_HEAD> logouts = m_gui.Posted(CMD_LOGOUT_DEVICE);
    QCOMPARE(logouts.size(), 1);
    QCOMPARE(LogoutDeviceNotice::Decode(logouts[0]).factoryCode,
             int(LogoutDeviceNotice::kForNewLogin));
    QCOMPARE(LogoutDeviceNotice::Decode(logouts[0]).loginHandle, handle);
    QCOMPARE(m_gui.Posted(CMD_DEVICE_DISCONNECTED).size(), 1);
    QCOMPARE(
        m_gui
            .Calls(
                QStringLiteral("DelGroupDevFromPlaybackDlg %1 %2 1").arg(dev).arg(m_store.Root()))
            .size(),
        1);
}

void TestRealPlayHandle::recordReplySetsTheRecordButton_data()
{
    QTest::addColumn<bool>("start");
    QTest::addColumn<int>("flag");    // the channel's manual-recording flag the model left
    QTest::addColumn<int>("refusal"); // why the model did not start it
    QTest::addColumn<QString>("tip"); // the text key the operator is told, before the channel
    QTest::newRow("started") << true << 1 << 0 << QString();
    // The channel records already or has no stream: nothing was tried, nothing to tell.
    QTest::newRow("start not tried")
        << true << 0 << int(StartRecordReply::kNotRefused) << QString();
    QTest::newRow("start refused: the file")
        << true << 0 << int(StartRecordReply::kRefused)
        << QStringLiteral("Tip.Recording could not be started!");
    QTest::newRow("start refused: an AVI file of a stream waiting for its password")
        << true << 0 << int(StartRecordReply::kRefusedLocked)
        << QStringLiteral("Tip.Recording was not started: the stream waits for its decode "
                          "password. Enter it (right-click the window) or record h264 files.");
    QTest::newRow("stopped") << false << 0 << 0 << QString();
}

// The reply to a record start or stop puts the window's record button in the recording's state:
// the grid makes the next click on it a stop only while it shows a recording. A start that was
// refused tells the operator which channel does not record, and why.
void TestRealPlayHandle::recordReplySetsTheRecordButton()
{
    QFETCH(bool, start);
    QFETCH(int, flag);
    QFETCH(int, refusal);
    QFETCH(QString, tip);
    const long dev = m_store.AddOnline("Gate", kFac, 7);
    ShowLive(5, dev, 2);
    CDataCenter::GetInstance()->SetChannelRecordFlag(MakeChannelKey(dev, 2), flag);
    MODEL_MESSAGE_HEAD request;
    MODEL_MESSAGE_HEAD reply;
    if (start) {
        StartRecordRequest r;
        r.deviceId = int(dev);
        r.channel = 2;
        r.windowNumber = 5;
        request = r.Encode();
        StartRecordReply answer = StartRecordReply::Decode(request);
        answer.result = flag ? 0 : -1;
        answer.refusal = refusal;
        reply = answer.Encode();
    } else {
        StopRecordRequest r;
        r.deviceId = int(dev);
        r.channel = 2;
        r.windowNumber = 5;
        request = r.Encode();
        reply = request;
        reply.kind = MSG_REPLY;
    }
    QCOMPARE(Handle()->OnReply(request, reply), 0);
    QCOMPARE(m_gui.Calls(QStringLiteral("SetWndBtnState 5 1 %1").arg(flag)).size(), 1);
    QCOMPARE(m_gui.Calls(QStringLiteral("SetWndBtnState 5 1 %1").arg(1 - flag)).size(), 0);
    PlayWndState window;
    QVERIFY(Ctx()->PlayWindows()->Snapshot(CPlayWindows::LIVE, 5, &window));
    QCOMPARE(int(window.m_byRecording), flag);
    // Not recording: the tree shows the channel playing, without the recording mark.
    QCOMPARE(
        m_gui.Calls(QStringLiteral("SetChannelImage 2 %1 false false").arg(flag ? 3 : 2)).size(),
        1);
    const QStringList tips = m_gui.Calls(QStringLiteral("ShowTipMessage"));
    if (tip.isEmpty())
        QVERIFY2(tips.isEmpty(), qPrintable(tips.join(QLatin1Char('|'))));
    else
        QCOMPARE(tips,
                 QStringList{QStringLiteral("ShowTipMessage true ") +
                             CInitLanguage::GetInstance()->Translate(tip) + QLatin1Char('\n') +
                             InSentence(QStringLiteral("Gate"),
                                        Translated("Dev.Channel") + QStringLiteral("3"))});
}

void TestRealPlayHandle::recordingStopped_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("reason");
    // The recording's file was moved away and another file took its name before the stop came.
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QString>(
        "tip"); // the tip's text key, with the file name after it for a write failure
    QTest::addColumn<int>("pathBytes"); // of the file's whole path; 0: in the record folder
    const QString diskFull = QStringLiteral("Tip.The disk is full,so all the handle record is "
                                            "stoped,please remove the files in the disk!");
    const QString writeFailed =
        QStringLiteral("Tip.The record file could not be written, so the recording is stopped!");
    const QString nothing = QStringLiteral("Tip.Nothing was recorded:");
    const QString locked =
        QStringLiteral("Tip.The AVI recording was stopped: the stream waits for its decode "
                       "password. Enter it (right-click the window) or record h264 files.");
    // A file that holds no more than its header: removed, and the operator, who took the channel
    // for recorded, is told which channel recorded nothing.
    QTest::newRow("1024 bytes: deleted, told") << 1024 << 0 << false << false << nothing << 0;
    QTest::newRow("split with nothing: deleted, told") << 0 << 1 << false << false << nothing << 0;
    QTest::newRow("device lost with nothing: deleted, told")
        << 100 << 3 << false << false << nothing << 0;
    // A stop that says why already is not told twice.
    QTest::newRow("disk full with nothing: deleted, the stop told")
        << 0 << 2 << false << false << diskFull << 0;
    QTest::newRow("AVI of a stream waiting for its password: deleted, told why")
        << 0 << 5 << false << false << locked << 0;
    QTest::newRow("1025 bytes: indexed") << 1025 << 0 << false << true << QString() << 0;
    QTest::newRow("disk full: the operator is told") << 4096 << 2 << false << true << diskFull << 0;
    QTest::newRow("write failed: told which file, what was written kept")
        << 4096 << 4 << false << true << writeFailed << 0;
    QTest::newRow("another file under the name: neither removed nor indexed")
        << 1024 << 0 << true << true << QString() << 0;
    // A row with the path cut to the index's 255 bytes would name no file: there is none.
    QTest::newRow("path longer than the index holds: kept, not indexed")
        << 4096 << 0 << false << true << QString() << 256;
    QTest::newRow("path of 255 bytes: indexed whole")
        << 4096 << 0 << false << true << QString() << 255;
}

// The live-view model's EVT_RECORD_STOPPED as it arrives in the inbox.
void TestRealPlayHandle::recordingStopped()
{
    QFETCH(int, size);
    QFETCH(int, reason);
    QFETCH(bool, replaced);
    QFETCH(bool, kept);
    QFETCH(QString, tip);
    QFETCH(int, pathBytes);
    const QString index = m_program->userDir() + QStringLiteral("/StoryageInfo.db");
    SqliteRows(index, QStringLiteral("DELETE FROM ManualRecord")); // no row of an earlier case
    const long dev = m_store.AddOnline("Shed", kFac, 7);
    ShowLive(7, dev, 3);
    CDataCenter::GetInstance()->SetChannelRecordFlag(MakeChannelKey(dev, 3), 1);
    const QString name = QStringLiteral("%1_%2_rec.h264").arg(kFac).arg(size);
    QString folder = m_store.RecordDir();
    if (pathBytes > 0)
        folder = MakeFolderOfBytes(m_store.RecordDir(), pathBytes - 1 - name.size());
    QVERIFY(!folder.isEmpty());
    QFile file(folder + QLatin1Char('/') + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(QByteArray(size, 'r')), qint64(size));
    file.close();
    const FileIdentity written = FileIdentityOf(file.fileName());
    QVERIFY(written.IsValid());
    const QString moved = file.fileName() + QStringLiteral(".moved");
    if (replaced) {
        QVERIFY(QFile::rename(file.fileName(), moved));
        QVERIFY(file.open(QIODevice::WriteOnly)); // a new recording's file, near empty still
        QCOMPARE(file.write(QByteArray(48, 'n')), qint64(48));
        file.close();
        QVERIFY(FileIdentityOf(file.fileName()) != written);
    }

    RecordStoppedEvent event;
    event.deviceId = int(dev);
    event.channel = 3;
    event.reason = reason;
    event.startTime = 1700000000;
    event.stopTime = 1700000060;
    event.fileName = name;
    event.directory = folder;
    event.fileDevice = quintptr(written.device);
    event.fileInode = quintptr(written.inode);
    const MODEL_MESSAGE_HEAD m = event.Encode();
    Ctx()->PostMessage(&m);
    QVERIFY(m_gui.WaitCalls(QStringLiteral("Handled 10"), 1));

    QCOMPARE(file.exists(), kept);
    const int goesOn = reason == 1 ? 1 : 0; // a split goes on into the next file
    QCOMPARE(CDataCenter::GetInstance()->GetChannelRecordFlag(MakeChannelKey(dev, 3)), goesOn);
    QCOMPARE(m_gui.Calls(QStringLiteral("SetWndBtnState 7 1 %1").arg(goesOn)).size(), 1);
    PlayWndState window;
    QVERIFY(Ctx()->PlayWindows()->Snapshot(CPlayWindows::LIVE, 7, &window));
    QCOMPARE(int(window.m_byRecording), goesOn);
    const QStringList tips = m_gui.Calls(QStringLiteral("ShowTipMessage"));
    if (tip.isEmpty()) {
        QVERIFY2(tips.isEmpty(), qPrintable(tips.join(QLatin1Char('|'))));
    } else {
        QString tipText = CInitLanguage::GetInstance()->Translate(tip);
        if (reason == 4)
            tipText += QLatin1Char('\n') + name;
        else if (reason == 5 || tip == QLatin1String("Tip.Nothing was recorded:"))
            tipText +=
                QLatin1Char('\n') +
                InSentence(QStringLiteral("Shed"), Translated("Dev.Channel") + QStringLiteral("4"));
        QCOMPARE(tips, QStringList{QStringLiteral("ShowTipMessage true ") + tipText});
    }

    // The index as it stands, read before a search (which drops a row whose file is not there,
    // as it would a row whose path was cut short).
    const QList<QVariantList> indexed = SqliteRows(
        index, QStringLiteral("SELECT filePath FROM ManualRecord WHERE devID=%1").arg(dev));
    QCOMPARE(indexed.size(), kept && !replaced && pathBytes <= 255 ? 1 : 0);
    if (!indexed.isEmpty())
        QCOMPARE(indexed.at(0).at(0).toString(), file.fileName());

    RECORD_QUERY query{};
    query.deviceId = int(dev);
    query.channel = 3;
    query.startTime = 1699990000;
    query.endTime = 1700010000;
    query.recordType = 4;
    query.maxResults = 10;
    query.localFlag = 1;
    RECORD_FILE_INFO found[4];
    const int rows = CRecordFileManager::GetInstance()->QueryRecords(query, found, 4);
    QCOMPARE(rows, kept && !replaced && pathBytes <= 255 ? 1 : 0);
    if (replaced) {
        QCOMPARE(QFileInfo(moved).size(), qint64(size)); // where the recording went, untouched
        QVERIFY(QFile::remove(moved));
        QVERIFY(file.remove());
    } else if (kept && rows == 0) {
        QVERIFY(file.remove());
    } else if (kept) {
        QCOMPARE(found[0].fileSize, size / 1024);
        QCOMPARE(QString::fromUtf8(found[0].fileName), file.fileName());
        QCOMPARE(int(found[0].recordType), 4);
        QCOMPARE(found[0].startTime, 1700000000u);
        QVERIFY(file.remove());
    }
}

// A stop for want of room stays where an operator who was away finds it: besides the corner
// notice, which closes by itself, one system-information line (the ticker, the alarm list and
// the operation log take it) for all the recordings that one stop ends; once a recording runs
// again, the next such stop is a line of its own. Other stops leave no line.
void TestRealPlayHandle::diskFullStopLeavesALastingLine()
{
    const long dev = m_store.AddOnline("Shed", kFac, 7);
    const auto stopped = [&](int channel, int reason) {
        CDataCenter::GetInstance()->SetChannelRecordFlag(MakeChannelKey(dev, channel), 1);
        RecordStoppedEvent event;
        event.deviceId = int(dev);
        event.channel = channel;
        event.reason = reason;
        event.directory = m_store.RecordDir();
        return Handle()->OnRecordStopped(event);
    };
    const QString text = Translated("Tip.The disk is full,so all the handle record is "
                                    "stoped,please remove the files in the disk!");
    const QStringList line{QStringLiteral("InsertOperateInfo ") + text};

    QCOMPARE(stopped(1, 0), 0); // asked for
    QCOMPARE(m_gui.Calls(QStringLiteral("InsertOperateInfo")), QStringList());
    for (int channel : {1, 2, 3})
        QCOMPARE(stopped(channel, 2), 0);
    QCOMPARE(m_gui.Calls(QStringLiteral("ShowTipMessage true")).size(), 3);
    QCOMPARE(m_gui.Calls(QStringLiteral("InsertOperateInfo")), line);

    // A start the model refused changes nothing; one that records does.
    StartRecordRequest start;
    start.deviceId = int(dev);
    start.channel = 1;
    start.windowNumber = 0;
    const MODEL_MESSAGE_HEAD request = start.Encode();
    MODEL_MESSAGE_HEAD reply = request;
    reply.result = -1;
    CDataCenter::GetInstance()->SetChannelRecordFlag(MakeChannelKey(dev, 1), 0);
    QCOMPARE(Handle()->OnReply(request, reply), 0);
    QCOMPARE(stopped(2, 2), 0);
    QCOMPARE(m_gui.Calls(QStringLiteral("InsertOperateInfo")), line);
    reply.result = 0;
    CDataCenter::GetInstance()->SetChannelRecordFlag(MakeChannelKey(dev, 1), 1);
    QCOMPARE(Handle()->OnReply(request, reply), 0);
    QCOMPARE(stopped(1, 2), 0);
    QCOMPARE(m_gui.Calls(QStringLiteral("InsertOperateInfo")), line + line);
}

void TestRealPlayHandle::loginReplies_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("loginHandle");
    QTest::addColumn<int>("forPlan");
    QTest::addColumn<QString>("entry"); // "success", "error" or "" (none)
    QTest::addColumn<bool>("treeBuilt");
    QTest::addColumn<bool>("resumed");
    QTest::newRow("logged in") << 0 << 7 << 0 << "success" << true << true;
    QTest::newRow("already online") << 1 << 7 << 0 << "success" << false << true;
    QTest::newRow("failed") << -2 << 0 << 0 << "error" << false << false;
    // The record still holds a login handle, yet the login failed: it is no success.
    QTest::newRow("failed with a stale handle") << -1 << 7 << 0 << "error" << false << false;
    QTest::newRow("failed for a monitor plan") << -2 << 0 << 1 << "" << false << false;
}

// The login reply handler alone, fed as the message thread feeds it.
void TestRealPlayHandle::loginReplies()
{
    QFETCH(int, result);
    QFETCH(int, loginHandle);
    QFETCH(int, forPlan);
    QFETCH(QString, entry);
    QFETCH(bool, treeBuilt);
    QFETCH(bool, resumed);
    const long dev = loginHandle ? m_store.AddOnline("Gate", kFac, loginHandle)
                                 : m_store.AddAt("Gate", 9300, kFac);
    m_gui.Hold();
    OpenVideoRequest open;
    open.deviceId = int(dev);
    open.channel = 4;
    open.openKind = forPlan ? CRealPlayHandle::OPEN_KIND_PLAN : CRealPlayHandle::OPEN_KIND_LIVE;
    open.windowNumber = 6;
    LoginDeviceRequest login;
    login.deviceId = int(dev);
    login.forMonitorPlan = forPlan;
    login.parkedKey = Handle()->ParkRequest(open.Encode());
    const MODEL_MESSAGE_HEAD request = login.Encode();
    MODEL_MESSAGE_HEAD reply = request;
    reply.kind = MSG_REPLY;
    reply.result = result;
    QCOMPARE(Handle()->OnReply(request, reply), 0);

    const QString text = Translated("Oper.Device") +
                         QStringLiteral("[%1]").arg(IsolatedName(QStringLiteral("Gate")));
    QStringList expected;
    if (entry == QLatin1String("success"))
        expected << QStringLiteral("InsertOperateInfo ") + text + Translated("Tip.Login success");
    else if (entry == QLatin1String("error"))
        expected << QStringLiteral("InsertOperateInfo ") + text + Translated("Tip.Login error");
    QCOMPARE(m_gui.Calls(QStringLiteral("InsertOperateInfo")), expected);
    QCOMPARE(m_gui.Calls(QStringLiteral("CreateDevChannelItem")).size(), treeBuilt ? 1 : 0);
    QCOMPARE(m_gui.Posted(CMD_OPEN_VIDEO).size(), resumed ? 1 : 0);
    // The parked open is used up either way.
    QCOMPARE(Handle()->ParkedCount(), 0);
    if (resumed)
        QCOMPARE(Live(6).device, int(dev));
}

void TestRealPlayHandle::videoStates_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("shownChannel"); // what window 8 shows when the answer comes
    QTest::addColumn<bool>("waiting");     // window 8 waits for its device to come back
    QTest::addColumn<bool>("sameInWindow9");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<bool>("closed"); // a close goes out for the answered channel
    QTest::newRow("answer for a window showing another channel")
        << 0 << 5 << false << false << true << true;
    QTest::newRow("failure resets the window") << -3 << 4 << false << false << false << false;
    QTest::newRow("failure keeps a waiting window") << -3 << 4 << true << false << true << false;
    QTest::newRow("already shown, stream in another window")
        << -14 << 4 << false << true << false << false;
    QTest::newRow("already shown, nowhere else") << -14 << 4 << false << false << true << false;
}

// EVT_VIDEO_STATE as the message thread hands it over.
void TestRealPlayHandle::videoStates()
{
    QFETCH(int, result);
    QFETCH(int, shownChannel);
    QFETCH(bool, waiting);
    QFETCH(bool, sameInWindow9);
    QFETCH(bool, kept);
    QFETCH(bool, closed);
    const long dev = m_store.AddOnline("Lane", kFac, 7);
    ShowLive(8, dev, shownChannel);
    if (sameInWindow9)
        ShowLive(9, dev, 4);
    Ctx()->PlayWindows()->Update(CPlayWindows::LIVE, 8,
                                 [&](CPlayWndInfo &info) { info.m_byLost = waiting ? 1 : 0; });
    m_gui.Hold();
    VideoStateEvent event;
    event.deviceId = int(dev);
    event.channel = 4;
    event.result = result;
    event.windowNumber = 8;
    event.openKind = CRealPlayHandle::OPEN_KIND_LIVE;
    const MODEL_MESSAGE_HEAD m = event.Encode();
    QCOMPARE(Handle()->OnVideoState(event), 0);

    QCOMPARE(Live(8).device, kept ? int(dev) : 0);
    const QList<MODEL_MESSAGE_HEAD> closes = m_gui.Posted(CMD_CLOSE_VIDEO);
    QCOMPARE(closes.size(), closed ? 1 : 0);
    if (closed) {
        const CloseVideoRequest close = CloseVideoRequest::Decode(closes[0]);
        QCOMPARE(close.channel, 4);
        QCOMPARE(close.windowNumber, 8);
        QCOMPARE(close.windowKey, quintptr(0x10000 + 16 * 8));
        QCOMPARE(Live(8).channel, shownChannel);
    }
    const QString message = QStringLiteral("SetWndMessage 8 0 ") + GetMessageErrorText(m);
    QCOMPARE(m_gui.Calls(QStringLiteral("SetWndMessage")),
             result == 0 ? QStringList() : QStringList{message});
}

// Logging a device out resets its windows and closes them in the live-view model first; the
// logout follows the model's reply.
void TestRealPlayHandle::logoutClosesTheWindowsFirst()
{
    const long dev = m_store.AddAt("Dock", 9400, kFac);
    QVERIFY(AddForLogin(dev));
    Handle()->LoginDevice(dev);
    QVERIFY(m_gui.WaitCalls(QStringLiteral("Reply 202 0"), 1));
    Handle()->OpenVideo(dev, 0, 0, 4, CRealPlayHandle::OPEN_KIND_LIVE);
    QVERIFY(m_gui.WaitCalls(QStringLiteral("SetWndTitle 4 0"), 1));

    Handle()->LogoutDevice(dev);
    QCOMPARE(Live(4).device, 0);
    QCOMPARE(m_gui.Calls(QStringLiteral("ResetWnd 4 0")).size(), 1);
    QCOMPARE(m_gui.Posted(CMD_CLOSE_DEVICE_VIDEOS).size(), 1);
    QCOMPARE(
        CloseDeviceVideosRequest::Decode(m_gui.Posted(CMD_CLOSE_DEVICE_VIDEOS)[0]).logoutAfterwards,
        1);
    QCOMPARE(m_gui.Posted(CMD_STOP_TALK).size(), 1);
    QVERIFY(m_gui.WaitPosted(CMD_LOGOUT_DEVICE, 1));
    QCOMPARE(FakeAdapter(kFac).call_count("Ovrel_StopRealPlay"), 1);
    QTRY_COMPARE(FakeAdapter(kFac).call_count("Ovrel_Logout"), 1);
}

void TestRealPlayHandle::closeAnswerLeavesAReusedWindowAlone_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("reused");
    QTest::newRow("live window left empty") << int(CRealPlayHandle::OPEN_KIND_LIVE) << false;
    QTest::newRow("live window given another channel")
        << int(CRealPlayHandle::OPEN_KIND_LIVE) << true;
    QTest::newRow("alarm window left empty") << int(CRealPlayHandle::OPEN_KIND_ALARM) << false;
    QTest::newRow("alarm window given another channel")
        << int(CRealPlayHandle::OPEN_KIND_ALARM) << true;
}

// A window closed and given another channel before the close is answered (as opening all of a
// device's channels does) keeps its new video; the answer resets only a window left empty.
void TestRealPlayHandle::closeAnswerLeavesAReusedWindowAlone()
{
    QFETCH(int, kind);
    QFETCH(bool, reused);
    const int grid = kind == CRealPlayHandle::OPEN_KIND_ALARM ? 1 : 0;
    const long dev = m_store.AddOnline("Dock", kFac, 7);
    Handle()->OpenVideo(dev, 0, 1, 3, kind);
    QVERIFY(m_gui.WaitCalls(QStringLiteral("SetWndTitle 3 %1 Dock:").arg(grid), 1));

    m_gui.Hold();
    Handle()->CloseVideoInWindow(3, kind);
    if (reused)
        Handle()->OpenVideo(dev, 1, 1, 3, kind);
    m_gui.Release();
    QVERIFY(m_gui.WaitCalls(QStringLiteral("Reply %1 0").arg(CMD_CLOSE_VIDEO), 1));
    if (reused)
        QVERIFY(m_gui.WaitCalls(QStringLiteral("SetWndTitle 3 %1 Dock:").arg(grid), 2));
    QCOMPARE(m_gui.Calls(QStringLiteral("ResetWnd 3 %1").arg(grid)).size(), reused ? 0 : 1);
    const WndView view = View(grid == 1 ? CPlayWindows::ALARM : CPlayWindows::LIVE, 3);
    QCOMPARE(view.device, reused ? int(dev) : 0);
    QCOMPARE(view.channel, reused ? 1 : 0);
}

// Opening all of a device's channels from another window closes each channel and opens it in
// the next window before the model has closed anything (the window it goes to may show the next
// channel, which that open closes): every open goes out with the same stream type, and each
// channel ends up shown in its new window only.
void TestRealPlayHandle::channelClosedAndOpenedInAnotherWindowAtOnce()
{
    const long dev = m_store.AddOnline("Quay", kFac, 7);
    Handle()->OpenVideo(dev, 2, 1, 0, CRealPlayHandle::OPEN_KIND_LIVE);
    Handle()->OpenVideo(dev, 3, 1, 1, CRealPlayHandle::OPEN_KIND_LIVE);
    QVERIFY(m_gui.WaitCalls(QStringLiteral("SetWndTitle 0 0 Quay:"), 1));
    QVERIFY(m_gui.WaitCalls(QStringLiteral("SetWndTitle 1 0 Quay:"), 1));

    m_gui.Hold();
    int window = 1;
    for (int channel = 2; channel <= 3; ++channel, ++window) {
        Handle()->CloseVideoByChannel(dev, channel);
        Handle()->OpenVideo(dev, channel, 1, window, CRealPlayHandle::OPEN_KIND_LIVE);
    }
    QCOMPARE(m_gui.Posted(CMD_OPEN_VIDEO).size(), 4);
    QCOMPARE(Live(0).device, 0);
    QCOMPARE(Live(1).channel, 2);
    QCOMPARE(Live(2).channel, 3);
    m_gui.Release();
    QVERIFY(m_gui.WaitCalls(QStringLiteral("SetWndTitle 2 0 Quay:"), 1));
    QVERIFY(m_gui.WaitCalls(QStringLiteral("SetWndTitle 1 0 Quay:"), 2));
    QVERIFY(m_gui.WaitCalls(QStringLiteral("Reply %1 0").arg(CMD_CLOSE_VIDEO), 2));
    QCOMPARE(FakeAdapter(kFac).call_count("Ovrel_StartRealPlay"), 4);
    for (int channel = 2; channel <= 3; ++channel) {
        QCOMPARE(Live(channel - 1).device, int(dev));
        QCOMPARE(Live(channel - 1).mode, int(CPlayWndInfo::PLAY_LIVE));
        CHANNEL_STATE cs;
        QVERIFY(CDataCenter::GetInstance()->GetChannelState(MakeChannelKey(dev, channel), &cs));
        QCOMPARE(cs.PlayState, 1);
    }
}

void TestRealPlayHandle::alarmLinkageNeedsTheAlarmVideoDialog()
{
    CDataCenter::GetInstance()->EditSystemSettings([](SYSTEM_SETTINGS &s) {
        s.alarm.popDialog = true;
        s.alarm.popEmap = true;
    });
    CRealPlayHandle *live = Handle();
    QSignalSpy emap(live, &CRealPlayHandle::sig_emapAlarm);
    QStringList opened;
    auto linkage = [&](int state) {
        ALARM_LINK_TASK task;
        task.device = 3;
        task.channel = 2;
        task.alarmType = 1;
        task.policy = std::make_shared<CAlarmLinkPolicy>(int16_t(1));
        task.policy->Emap = 1;
        QCOMPARE(live->OnAlarmLinkage(task, state), 0);
    };

    // No dialog: nothing pops up and the e-map hears nothing.
    QVERIFY(!live->AlarmVideoConnected());
    linkage(1);
    QVERIFY(m_gui.Calls(QStringLiteral("Show")).isEmpty());
    QCOMPARE(emap.size(), 0);

    QObject dialog;
    connect(
        live, &CRealPlayHandle::sig_openAlarmLinkVideo, &dialog,
        [&](ALARM_LINK_TASK task) {
            opened << QStringLiteral("%1 %2").arg(task.device).arg(task.channel);
        },
        Qt::DirectConnection);
    QVERIFY(live->AlarmVideoConnected());
    linkage(1);
    QCOMPARE(opened, QStringList{QStringLiteral("3 2")});
    QCOMPARE(m_gui.Calls(QStringLiteral("Show")),
             (QStringList{QStringLiteral("ShowAlarmVideoDlg"), QStringLiteral("ShowEmap")}));
    QCOMPARE(emap.size(), 1);
    // The alarm's end only reaches the e-map.
    linkage(0);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(m_gui.Calls(QStringLiteral("Show")).size(), 2);
    QCOMPARE(emap.size(), 2);
    QCOMPARE(emap.last().at(3).toInt(), 0);

    // Detached (the dialog going away): as without a dialog again.
    CRealPlayHandle::DetachAlarmVideo(&dialog);
    QVERIFY(!live->AlarmVideoConnected());
    linkage(1);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(emap.size(), 2);
}

QTEST_GUILESS_MAIN(TestRealPlayHandle)
#include "tst_realplay_handle.moc"
