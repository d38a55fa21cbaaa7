// The playback handle through the real hub, the playback model and the main window's dispatch
// (MainWindowRecorder), against the fake adapter and play library: a query fills the registry, a
// file plays in a playback window and stops, and a start the adapter refuses puts the window back.
#include "FakePlayApi.h"
#include "FakeSdkTree.h"
#include "MainWindowRecorder.h"
#include "TestDeviceStore.h"
#include "TestSdk.h"
#include "app/GlobalContext.h"
#include "app/PlayWndInfo.h"
#include "device/LogicMdl.h"
#include "device/PlayBackMdl.h"
#include "controllers/PlaybackHandle.h"
#include "app/PlaybackRegistry.h"
#include "media/DecodeChannelMgr.h"

#include <QtTest>
#include <QWidget>

#include <memory>

namespace {

// Used both to register the device and to pick the fake adapter, so the calls counted on
// FakeAdapter(kFac) are those made for this test's device.
constexpr int kFac = 3;
constexpr int kLogin = 7;
constexpr int kChannel = 2;

// Reads the mode from a snapshot of the playback window's state, so each call sees the state at
// that moment and can be polled with QTRY_COMPARE.
int PlayMode(int window)
{
    PlayWndState state;
    CGlobalContext::GetInstance()->PlayWindows()->Snapshot(CPlayWindows::PLAYBACK, window, &state);
    return state.m_nPlayMode;
}

} // namespace

// Each test gets a fresh store, hub and device from init(), while the SDK, the decode channels and
// the window binding are made once in initTestCase() and shared.
class TestPlaybackHandleHub : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase() { CDecodeChannelMgr::ReleaseInstance(); }

    void queryThenPlayAndStop();
    void refusedStartResetsTheWindow();

private:
    Series_Play_Info_t QueryOneDay(int entries);

    FakeSdkTree m_tree;
    // Its address serves as the window key, both in the binding and in each request. The native
    // handle is the made-up value 77 in both places.
    QWidget m_window;
    std::unique_ptr<TestDeviceStore> m_store;
    std::unique_ptr<CLogicMdl> m_hub;
    MainWindowRecorder m_gui;
    long m_device = 0;
};

void TestPlaybackHandleHub::initTestCase()
{
    QVERIFY(LoadFakeLiveSdk(m_tree, FakeSdkTree::fakePlayApi()));
    QVERIFY(CDecodeChannelMgr::GetInstance()->CreateChannels(CDecodeChannelMgr::kMaxChannels));
    CGlobalContext::GetInstance()->PlayWindows()->Bind(CPlayWindows::PLAYBACK, 0, &m_window,
                                                       WId(77));
}

void TestPlaybackHandleHub::init()
{
    m_store = std::make_unique<TestDeviceStore>();
    QVERIFY(m_store->Open(true));
    m_device = m_store->AddOnline("Yard", kFac, kLogin);
    // The adapter is shared by all tests: without the reset, earlier calls and the refusal set by
    // one test would carry over and break the call counts of 1.
    FakeAdapter(kFac).reset();
    CPlaybackRegistry::GetInstance()->Clear();
    // Only the playback module gets a model; the factory answers null for all others.
    m_hub = std::make_unique<CLogicMdl>([](int module, CProcessBase *hub) -> CProcessBase * {
        return module == MODULE_PLAYBACK ? new CPlayBackMdl(hub) : nullptr;
    });
    m_gui.Start(m_hub.get());
    m_gui.Clear();
}

void TestPlaybackHandleHub::cleanup()
{
    // Stops are answered asynchronously, so the teardown waits for as many stop replies as stops
    // were posted, whatever their result, before it takes the recorder and then the hub away.
    CPlaybackHandle::GetInstance()->StopAllWindows();
    m_gui.WaitCalls(QStringLiteral("Reply 404"), m_gui.Posted(CMD_STOP_PLAYBACK).size());
    m_gui.Stop();
    CPlaybackHandle::ReleaseInstance();
    m_hub.reset();
    m_store.reset();
}

// Queries a day with the given number of recordings and returns a request for window 0 to play
// the first of them.
Series_Play_Info_t TestPlaybackHandleHub::QueryOneDay(int entries)
{
    const qint64 ten = QDateTime(QDate(2024, 3, 5), QTime(10, 0, 0)).toSecsSinceEpoch();
    std::vector<RECORD_FILE_INFO> found;
    for (int i = 0; i < entries; ++i) {
        RECORD_FILE_INFO e{};
        e.deviceId = int(m_device);
        e.channel = kChannel;
        // Recordings start ten minutes apart and last five: entry 1 runs from 10:10 to 10:15.
        e.startTime = uint32_t(ten + i * 600);
        e.endTime = uint32_t(ten + i * 600 + 300);
        e.fileSize = 1000;
        qsnprintf(e.fileName, sizeof e.fileName, "rec%d", i);
        found.push_back(e);
    }
    FakeAdapter(kFac).set_query_result(found.data(), int(sizeof(RECORD_FILE_INFO)), entries);

    RECORD_QUERY query{};
    query.deviceId = int(m_device);
    query.channel = kChannel;
    query.maxResults = 100;
    const int queryId = CGlobalContext::GetInstance()->NextSequenceNumber();
    // The request must be stored first, since the query call is given only its id.
    CPlaybackRegistry::GetInstance()->StoreQuery(queryId, query);
    CPlaybackHandle::GetInstance()->QueryRecordFiles(queryId);
    // QVERIFY returns without a value, which this function cannot do, so it sits in a lambda. A
    // failure leaves only the lambda, and the function still goes on to build a request.
    [&] { QVERIFY(m_gui.WaitCalls(QStringLiteral("Reply 402 0"), 1)); }();

    RecordQueryResult result;
    CPlaybackRegistry::GetInstance()->GetQueryResult(queryId, &result);
    Series_Play_Info_t request;
    request.deviceId = int(m_device);
    request.channel = kChannel;
    request.wndIndex = 0;
    request.wndKey = quintptr(&m_window);
    request.wndHandle = 77;
    if (result.entries)
        request.files = *result.entries;
    return request;
}

void TestPlaybackHandleHub::queryThenPlayAndStop()
{
    Series_Play_Info_t request = QueryOneDay(3);
    QCOMPARE(request.files.size(), size_t(3));
    CPlaybackHandle *handle = CPlaybackHandle::GetInstance();

    // Plays the second recording, so the window's start time must be 10:10 and not the first
    // file's 10:00.
    request.fileIndex = 1;
    QVERIFY(handle->PlayRecordFile(request));
    QVERIFY(m_gui.WaitCalls(QStringLiteral("Reply 403 0"), 1));
    QCOMPARE(FakeAdapter(kFac).call_count("Ovrel_PlaybackByTime"), 1);
    QCOMPARE(PlayMode(0), int(CPlayWndInfo::PLAY_REMOTE));
    PlayWndState info;
    CGlobalContext::GetInstance()->PlayWindows()->Snapshot(CPlayWindows::PLAYBACK, 0, &info);
    // The test sets no session id itself; it compares the one the request holds after
    // PlayRecordFile with the window's.
    QCOMPARE(info.m_nSessionId, request.sessionId);
    QCOMPARE(info.m_nTimeStart, qint64(request.files[1].startTime));

    handle->StopWindow(0);
    // Checked without waiting: the window must be idle as soon as StopWindow returns, before the
    // stop reply is awaited.
    QCOMPARE(PlayMode(0), int(CPlayWndInfo::PLAY_IDLE));
    QVERIFY(m_gui.WaitCalls(QStringLiteral("Reply 404 0"), 1));
    QCOMPARE(FakeAdapter(kFac).call_count("Ovrel_StopPlayback"), 1);
    // The stop reply lets the request go.
    Series_Play_Info_t stored;
    QTRY_VERIFY(!CPlaybackRegistry::GetInstance()->FindFileSession(request.sessionId, &stored));
}

void TestPlaybackHandleHub::refusedStartResetsTheWindow()
{
    Series_Play_Info_t request = QueryOneDay(1);
    // A playback handle of 0 means the adapter refused the start. PlayRecordFile still returns
    // true, because the refusal arrives only with the reply, as result -1.
    FakeAdapter(kFac).set_result("Ovrel_PlaybackByTime", 0);
    QVERIFY(CPlaybackHandle::GetInstance()->PlayRecordFile(request));
    QVERIFY(m_gui.WaitCalls(QStringLiteral("Reply 403 -1"), 1));
    QTRY_COMPARE(PlayMode(0), int(CPlayWndInfo::PLAY_IDLE));
    Series_Play_Info_t stored;
    // Checked once, without polling: the stored request must be gone by the time the window reads
    // idle.
    QVERIFY(!CPlaybackRegistry::GetInstance()->FindFileSession(request.sessionId, &stored));
}

QTEST_MAIN(TestPlaybackHandleHub)
#include "tst_playback_handle_hub.moc"
