// The playback model and its sessions through the hub, against the recording fake adapter and
// the fake play library: query accumulation, start results, the adapter calls of seeks and
// speeds, progress, end and stall reports under a clock the test moves, downloads by time, a
// download whose connection or device is lost, the files a failed, unfinished or repeated download
// leaves, a download whose file cannot be made or written or that the device does not start
// (which says why, also when a late failure comes while its completion finds it), and a picture
// download that opens nothing itself.
#include "FakeSdkTree.h"
#include "HubClient.h"
#include "FakePlayApi.h"
#include "ManualClock.h"
#include "OvrelSDKError.h"
#include "OpenUrlRecorder.h"
#include "PrivateMounts.h"
#include "TestDeviceStore.h"
#include "TestSdk.h"
#include "device/LogicMdl.h"
#include "device/PlayBackMdl.h"
#include "device/PlaybackSession.h"
#include "app/PlaybackRegistry.h"
#include "device/SdkManager.h"
#include "app/messages/DeviceMessages.h"
#include "app/messages/PlaybackMessages.h"
#include "media/DecodeChannelMgr.h"
#include "media/PlaySdk.h"

#include <QScopeGuard>
#include <QtTest>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kFac = 3;
constexpr int kLogin = 7;
constexpr int kChannel = 2;
const QDateTime kTen(QDate(2024, 3, 5), QTime(10, 0, 0));

RECORD_FILE_INFO Entry(int device, int channel, qint64 start, qint64 end, int size,
                       const char *name = "rec")
{
    RECORD_FILE_INFO e{};
    e.deviceId = device;
    e.channel = uint8_t(channel);
    e.startTime = uint32_t(start);
    e.endTime = uint32_t(end);
    e.fileSize = size;
    qstrncpy(e.fileName, name, sizeof e.fileName);
    return e;
}

// Writes past a size limit fail (EFBIG), as on a full disk, until the limit goes.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldSignal);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_old{};
    void (*m_oldSignal)(int) = SIG_DFL;
};

// Stops the first thread that logs a message holding a gate's text there, until the test lets
// it go: a thread held at a message of its own stands at a known point of its work, so that the
// test can make another thread act just then. Messages go on to the handler that was there
// before (the test's, which ignores the messages a test expects). It lives as long as the test
// object: a thread may still be passing through it after the test has put its handler back.
class MessageGates
{
public:
    void Install()
    {
        s_self.store(this);
        m_previous.store(qInstallMessageHandler(&MessageGates::Handle));
    }
    // Lets every held thread go and puts the earlier handler back.
    void Uninstall()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const auto &gate : m_gates)
                gate->open = true;
            m_gates.clear();
            m_cond.notify_all();
        }
        qInstallMessageHandler(m_previous.load());
    }
    void Add(const QString &text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_gates.push_back(std::make_shared<Gate>(Gate{text}));
    }
    // Whether a thread stands at the gate (waits up to 30 s for one).
    bool WaitReached(const QString &text)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::seconds(30), [&] {
            const std::shared_ptr<Gate> gate = Find(text);
            return gate && gate->reached;
        });
    }
    void Release(const QString &text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (const std::shared_ptr<Gate> gate = Find(text))
            gate->open = true;
        m_cond.notify_all();
    }

private:
    struct Gate
    {
        QString text;
        bool reached = false;
        bool open = false;
    };
    std::shared_ptr<Gate> Find(const QString &text)
    {
        for (const auto &gate : m_gates)
            if (gate->text == text)
                return gate;
        return nullptr;
    }
    void Pass(const QString &message)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (const auto &entry : m_gates) {
            if (entry->reached || !message.contains(entry->text))
                continue;
            const std::shared_ptr<Gate> gate = entry;
            gate->reached = true;
            m_cond.notify_all();
            m_cond.wait(lock, [&gate] { return gate->open; });
            return;
        }
    }
    static void Handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        MessageGates *self = s_self.load();
        if (!self)
            return;
        self->Pass(message);
        if (const QtMessageHandler previous = self->m_previous.load())
            previous(type, context, message);
    }

    static inline std::atomic<MessageGates *> s_self{nullptr};
    std::atomic<QtMessageHandler> m_previous{nullptr};
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<std::shared_ptr<Gate>> m_gates;
};

FakePlayApiControl Play()
{
    CPlaySdk *sdk = CSdkManager::GetInstance()->GetPlaySdk(0);
    return FakePlayApiControl(sdk ? sdk->GetModule() : nullptr);
}

QString Args(const char *name, int index = -1)
{
    return QString::fromStdString(FakeAdapter(kFac).last_args(name, index));
}

int Calls(const char *name)
{
    return FakeAdapter(kFac).call_count(name);
}

} // namespace

class TestPlaybackModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase() { CDecodeChannelMgr::ReleaseInstance(); }

    void queryAccumulatesItsParts();
    void queryRefusals_data();
    void queryRefusals();
    void resultsStayReadableAfterReplacement();
    void recordFileLookup();
    void startResults_data();
    void startResults();
    void seekOffsets_data();
    void seekOffsets();
    void speedTable_data();
    void speedTable();
    void pauseToggles();
    void fileProgressAndOneEnd();
    void timeProgressEndsAtSpanEnd();
    void stallReportedOnce_data();
    void stallReportedOnce();
    void completionEndsTheWatch();
    void perMilleDoesNotOverflow();
    void downloadByTimeWritesItsFile();
    void lostDownloadFailsAtOnce_data();
    void lostDownloadFailsAtOnce();
    void failedDownloadKeepsForeignFiles_data();
    void failedDownloadKeepsForeignFiles();
    void unfinishedDownloadLeavesNoFile_data();
    void unfinishedDownloadLeavesNoFile();
    void secondDownloadLeavesTheFirst_data();
    void secondDownloadLeavesTheFirst();
    void downloadWithNoFileIsRefused_data();
    void downloadWithNoFileIsRefused();
    void unwritableFolderSaysWhy_data();
    void unwritableFolderSaysWhy();
    void deviceRefusalSaysWhy_data();
    void deviceRefusalSaysWhy();
    void writeFailureSaysWhy_data();
    void writeFailureSaysWhy();
    void lateFailureLeavesTheCompletionsReason_data();
    void lateFailureLeavesTheCompletionsReason();
    void cutShortFilePlaybackEnds();
    void pictureDownloadOpensNothingItself();

private:
    CPlayBackMdl *Model() { return static_cast<CPlayBackMdl *>(m_hub->GetModel(MODULE_PLAYBACK)); }
    int StoreFile(const RECORD_FILE_INFO &entry, int wnd = 0)
    {
        Series_Play_Info_t r;
        r.sessionId = ++m_nextId;
        r.deviceId = int(m_device);
        r.channel = kChannel;
        r.wndIndex = wnd;
        r.wndKey = 0xA0 + quintptr(wnd);
        r.wndHandle = 0xB0 + quintptr(wnd);
        r.files = {entry};
        CPlaybackRegistry::GetInstance()->StoreFileSession(r.sessionId, r);
        return r.sessionId;
    }
    // A download of a minute from 10:00 in the mode's kind: a recording of size bytes, or the
    // span.
    int StoreDownload(int mode, int size)
    {
        const qint64 ten = kTen.toSecsSinceEpoch();
        return mode == PLAYBACK_MODE_DOWNLOAD_FILE
                   ? StoreFile(Entry(int(m_device), kChannel, ten, ten + 60, size))
                   : StoreTime(ten, ten, ten + 60);
    }
    int StoreTime(qint64 start, qint64 play, qint64 end)
    {
        TIME_PLAY_INFO r;
        r.sessionId = ++m_nextId;
        r.spanStart = start;
        r.playStart = play;
        r.spanEnd = end;
        r.deviceId = int(m_device);
        r.channel = kChannel;
        r.wndIndex = 1;
        r.wndKey = 0xA1;
        r.wndHandle = 0xB1;
        CPlaybackRegistry::GetInstance()->StoreTimeSession(r.sessionId, r);
        return r.sessionId;
    }
    int Start(int session, int mode, int byTime = 1, const QString &save = QString())
    {
        StartPlaybackRequest start;
        start.sessionId = session;
        start.mode = mode;
        start.byTimeInFile = byTime;
        start.savePath = save;
        return m_gui.Request(start);
    }
    // A start of a download and why its reply says it was refused (DOWNLOAD_FAILURE_).
    int StartDownload(int session, int mode, const QString &save, int *failure)
    {
        StartPlaybackRequest start;
        start.sessionId = session;
        start.mode = mode;
        start.byTimeInFile = 0;
        start.savePath = save;
        const int seq = m_gui.Post(start);
        MODEL_MESSAGE reply{};
        if (!m_gui.WaitFor(
                [seq](const MODEL_MESSAGE &m) { return m.kind == MSG_REPLY && m.seq == seq; },
                &reply))
            return HubClient::kNoReply;
        *failure = StartPlaybackReply::Decode(reply).failure;
        return reply.result;
    }
    int Stop(int session, int mode)
    {
        StopPlaybackRequest stop;
        stop.sessionId = session;
        stop.mode = mode;
        return m_gui.Request(stop);
    }
    int Query(int queryId, MODEL_MESSAGE *reply = nullptr)
    {
        m_gui.Clear();
        QueryRecordFilesRequest q;
        q.queryId = queryId;
        const int result = m_gui.Request(q);
        if (reply)
            m_gui.WaitFor(CMD_QUERY_RECORD_FILES, MSG_REPLY, reply);
        FakeAdapter(kFac).wait_query(30000);
        return result;
    }
    void SetQueryEntries(int count)
    {
        std::vector<RECORD_FILE_INFO> entries;
        for (int i = 0; i < count; ++i)
            entries.push_back(
                Entry(int(m_device), kChannel, 1000 + m_batch * 10000 + i, 2000 + i, i));
        ++m_batch;
        FakeAdapter(kFac).set_query_result(entries.data(), int(sizeof(RECORD_FILE_INFO)), count);
    }
    QList<PlaybackEvent> Events(int session)
    {
        QList<PlaybackEvent> out;
        for (const MODEL_MESSAGE &m : m_gui.Matching(EVT_PLAYBACK_EVENT, MSG_NOTIFY)) {
            const PlaybackEvent ev = PlaybackEvent::Decode(m);
            if (ev.sessionId == session)
                out << ev;
        }
        return out;
    }
    int Count(int session, int event, int value)
    {
        int n = 0;
        for (const PlaybackEvent &ev : Events(session))
            n += ev.event == event && ev.value == value;
        return n;
    }
    bool WaitEvent(int session, int event, int value)
    {
        return QTest::qWaitFor([&] { return Count(session, event, value) > 0; }, 30000);
    }

    FakeSdkTree m_tree;
    std::unique_ptr<TestDeviceStore> m_store;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<CLogicMdl> m_hub;
    HubClient m_gui;
    long m_device = 0;
    int m_nextId = 1000;
    int m_batch = 0;
    MessageGates m_gates;
};

void TestPlaybackModel::initTestCase()
{
    QVERIFY(LoadFakeLiveSdk(m_tree, FakeSdkTree::fakePlayApi()));
    QVERIFY(Play().valid());
    QVERIFY(CDecodeChannelMgr::GetInstance()->CreateChannels(CDecodeChannelMgr::kMaxChannels));
}

void TestPlaybackModel::init()
{
    m_store = std::make_unique<TestDeviceStore>();
    QVERIFY(m_store->Open(true));
    m_device = m_store->AddOnline("Yard", kFac, kLogin);
    FakeAdapter(kFac).reset();
    Play().reset();
    CPlaybackRegistry::GetInstance()->Clear();
    m_clock = std::make_unique<ManualClock>(kTen);
    m_hub = std::make_unique<CLogicMdl>([](int module, CProcessBase *hub) -> CProcessBase * {
        return module == MODULE_PLAYBACK ? new CPlayBackMdl(hub) : nullptr;
    });
    m_gui.Attach(m_hub.get());
    m_gui.Clear();
}

void TestPlaybackModel::cleanup()
{
    m_gui.Detach();
    m_hub.reset();
    m_clock.reset();
    m_store.reset();
}

void TestPlaybackModel::queryAccumulatesItsParts()
{
    RECORD_QUERY q{};
    q.deviceId = int(m_device);
    q.channel = kChannel;
    q.maxResults = 100;
    CPlaybackRegistry *registry = CPlaybackRegistry::GetInstance();
    registry->StoreQuery(77, q);

    SetQueryEntries(100);
    MODEL_MESSAGE reply{};
    QCOMPARE(Query(77, &reply), 0);
    QCOMPARE(QueryRecordFilesReply::Decode(reply).result, 0);
    QVERIFY(Args("Ovrel_QueryRecrodFile") != QStringLiteral("<none>"));
    RecordQueryResult result;
    QCOMPARE(registry->GetQueryResult(77, &result), 0);
    QCOMPARE(result.total, 100);
    QCOMPARE(result.lastBatch, 100);

    SetQueryEntries(20);
    QCOMPARE(Query(77), 0);
    QCOMPARE(registry->GetQueryResult(77, &result), 0);
    QCOMPARE(result.total, 120);
    QCOMPARE(result.lastBatch, 20);
    QCOMPARE(int(result.Entry(0)->startTime), 1000 + 0 * 10000); // the first part first
    QCOMPARE(int(result.Entry(99)->startTime), 1000 + 99);
    QCOMPARE(int(result.Entry(100)->startTime), 1000 + 1 * 10000);

    SetQueryEntries(0);
    QCOMPARE(Query(77), 0);
    QCOMPARE(registry->GetQueryResult(77, &result), 0);
    QCOMPARE(result.total, 120);
    QCOMPARE(result.lastBatch, 0);

    FakeAdapter(kFac).set_query_result(nullptr, 0, -1);
    QCOMPARE(Query(77, &reply), -1);
    QCOMPARE(QueryRecordFilesReply::Decode(reply).result, -1);
    QCOMPARE(registry->GetQueryResult(77, &result), 0);
    QCOMPARE(result.total, 120);
    QCOMPARE(Model()->ParkedCount(), 0);
}

void TestPlaybackModel::queryRefusals_data()
{
    QTest::addColumn<QString>("why");
    QTest::newRow("not stored") << "query";
    QTest::newRow("unknown device") << "device";
    QTest::newRow("offline") << "offline";
    QTest::newRow("adapter busy") << "busy";
}

void TestPlaybackModel::queryRefusals()
{
    QFETCH(QString, why);
    RECORD_QUERY q{};
    q.deviceId = why == QLatin1String("device") ? 999 : int(m_device);
    q.channel = kChannel;
    if (why != QLatin1String("query"))
        CPlaybackRegistry::GetInstance()->StoreQuery(5, q);
    if (why == QLatin1String("offline"))
        TestDeviceStore::SetLoginHandle(m_device, 0);
    if (why == QLatin1String("busy"))
        FakeAdapter(kFac).set_result("Ovrel_QueryRecrodFile", -1);
    QCOMPARE(Query(5), -1);
    QCOMPARE(Model()->ParkedCount(), 0);
    RecordQueryResult result;
    QCOMPARE(CPlaybackRegistry::GetInstance()->GetQueryResult(5, &result), -1);
}

void TestPlaybackModel::resultsStayReadableAfterReplacement()
{
    CPlaybackRegistry *registry = CPlaybackRegistry::GetInstance();
    const RECORD_FILE_INFO first[2] = {Entry(1, 0, 10, 20, 1, "a"), Entry(1, 0, 30, 40, 2, "b")};
    registry->AppendQueryResult(9, first, 2);
    RecordQueryResult held;
    QCOMPARE(registry->GetQueryResult(9, &held), 0);
    const RECORD_FILE_INFO more = Entry(1, 0, 50, 60, 3, "c");
    registry->AppendQueryResult(9, &more, 1);
    QCOMPARE(registry->RemoveQueryResult(9), 0);
    QCOMPARE(registry->RemoveQueryResult(9), -1);
    // The copy taken before still reads its own entries (the sanitizer builds watch this).
    QCOMPARE(held.total, 2);
    QCOMPARE(QByteArray(held.Entry(1)->fileName), QByteArray("b"));
    QVERIFY(!held.Entry(2));
    QCOMPARE(registry->RemoveQuery(12345), 0);
}

void TestPlaybackModel::recordFileLookup()
{
    CPlaybackRegistry *registry = CPlaybackRegistry::GetInstance();
    registry->AppendQueryResult(3, nullptr, 0); // a result with total 0
    QVERIFY(!registry->HasRecordFile(0, 0));
    const RECORD_FILE_INFO e = Entry(4, 5, 10, 20, 1);
    registry->AppendQueryResult(8, &e, 1);
    RecordQueryResult found;
    QVERIFY(registry->FindRecordFile(4, 5, &found));
    QCOMPARE(found.total, 1);
    QVERIFY(!registry->HasRecordFile(4, 6));
}

void TestPlaybackModel::startResults_data()
{
    QTest::addColumn<QString>("case_");
    QTest::addColumn<int>("result");
    QTest::newRow("started") << "ok" << 0;
    QTest::newRow("request missing") << "missing" << -1;
    QTest::newRow("device unknown") << "device" << -7;
    QTest::newRow("adapter refuses") << "refuse" << -1;
    QTest::newRow("channel busy") << "busy" << -10;
}

void TestPlaybackModel::startResults()
{
    QFETCH(QString, case_);
    QFETCH(int, result);
    const qint64 ten = kTen.toSecsSinceEpoch();
    int session = StoreFile(Entry(int(m_device), kChannel, ten, ten + 3600, 1000000));
    if (case_ == QLatin1String("missing"))
        session = 4242;
    if (case_ == QLatin1String("device"))
        CPlaybackRegistry::GetInstance()->UpdateFileSession(
            session, [](Series_Play_Info_t &r) { r.deviceId = 999; });
    if (case_ == QLatin1String("refuse"))
        FakeAdapter(kFac).set_result("Ovrel_PlaybackByTime", 0);
    if (case_ == QLatin1String("busy")) {
        QCOMPARE(
            Start(StoreFile(Entry(int(m_device), kChannel, ten, ten + 60, 10)), PLAYBACK_MODE_FILE),
            0);
        // A download on the playing channel is refused; the playback goes on.
        QCOMPARE(Start(session, PLAYBACK_MODE_DOWNLOAD_FILE, 0, m_store->Dir() + "/x.h264"),
                 result);
        QCOMPARE(Model()->SessionHandle(int(m_device), kChannel), 301);
        return;
    }
    QCOMPARE(Start(session, PLAYBACK_MODE_FILE), result);
    QCOMPARE(Model()->SessionHandle(int(m_device), kChannel), result == 0 ? 301 : 0);
    if (result == 0) {
        QCOMPARE(Stop(session, PLAYBACK_MODE_FILE), 0);
        QCOMPARE(Model()->SessionCount(), 0);
        QCOMPARE(Calls("Ovrel_StopPlayback"), 1);
        QCOMPARE(Stop(session, PLAYBACK_MODE_FILE), -1);
    }
}

void TestPlaybackModel::seekOffsets_data()
{
    QTest::addColumn<int>("byTime");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("args");
    const qint64 ten = kTen.toSecsSinceEpoch();
    // The restart is a new playback: handle 302.
    QTest::newRow("file at 500 of 1000000") << 0 << 500 << "Ovrel_SeekPlayBack"
                                            << "302,-1,500000,0,0";
    QTest::newRow("file at 0") << 0 << 0 << "Ovrel_SeekPlayBack"
                               << "302,-1,0,0,0";
    // 10:00 to 11:00 from 250 per mille asks for 10:15 to 11:00.
    QTest::newRow("by time at 250") << 1 << 250 << "Ovrel_PlaybackByTime"
                                    << QStringLiteral("7,2,%1,%2").arg(ten + 900).arg(ten + 3600);
}

void TestPlaybackModel::seekOffsets()
{
    QFETCH(int, byTime);
    QFETCH(int, position);
    QFETCH(QString, call);
    QFETCH(QString, args);
    const qint64 ten = kTen.toSecsSinceEpoch();
    const int session = StoreFile(Entry(int(m_device), kChannel, ten, ten + 3600, 1000000));
    QCOMPARE(Start(session, PLAYBACK_MODE_FILE, byTime), 0);
    SeekPlaybackRequest seek;
    seek.sessionId = session;
    seek.mode = PLAYBACK_MODE_FILE;
    seek.position = position;
    QCOMPARE(m_gui.Request(seek), 0);
    QVERIFY2(Args(call.toUtf8().constData()).startsWith(args),
             qPrintable(Args(call.toUtf8().constData())));
    QCOMPARE(Calls("Ovrel_StopPlayback"), 1);
    if (byTime) {
        Series_Play_Info_t r;
        QVERIFY(CPlaybackRegistry::GetInstance()->FindFileSession(session, &r));
        QCOMPARE(r.files[0].startTime, uint32_t(ten)); // the span start stays the file's start
    }
    seek.restart = 0;
    QCOMPARE(m_gui.Request(seek), -1);
}

void TestPlaybackModel::speedTable_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("level");
    QTest::newRow("faster 3, file") << 0 << 1 << 3;
    QTest::newRow("normal, file") << 0 << 1 << 0;
    QTest::newRow("slower 1, time") << 1 << 0 << 1;
    QTest::newRow("slower 3, kind 2 is a time session") << 2 << 0 << 3;
}

void TestPlaybackModel::speedTable()
{
    QFETCH(int, kind);
    QFETCH(int, direction);
    QFETCH(int, level);
    const qint64 ten = kTen.toSecsSinceEpoch();
    const int session = kind == 0 ? StoreFile(Entry(int(m_device), kChannel, ten, ten + 60, 10))
                                  : StoreTime(ten, ten, ten + 60);
    QCOMPARE(Start(session, kind == 0 ? PLAYBACK_MODE_FILE : PLAYBACK_MODE_TIME), 0);
    PlaybackSpeedRequest speed;
    speed.sessionId = session;
    speed.kind = kind;
    speed.direction = direction;
    speed.level = level;
    QCOMPARE(m_gui.Request(speed), 0);
    QCOMPARE(Args("Ovrel_PlaybackControl"),
             QStringLiteral("301,%1,%2,0,0").arg(direction).arg(level));
    speed.kind = kind == 0 ? 1 : 0; // the other kind of session has no such request
    QCOMPARE(m_gui.Request(speed), -1);
}

void TestPlaybackModel::pauseToggles()
{
    const qint64 ten = kTen.toSecsSinceEpoch();
    const int session = StoreFile(Entry(int(m_device), kChannel, ten, ten + 60, 10));
    PausePlaybackRequest pause;
    pause.sessionId = session;
    QCOMPARE(m_gui.Request(pause), -1); // no session yet
    QCOMPARE(Start(session, PLAYBACK_MODE_FILE), 0);
    QCOMPARE(m_gui.Request(pause), 0);
    QCOMPARE(Args("Ovrel_PausePlayback"), QStringLiteral("301,0,0,true"));
    QCOMPARE(QString::fromStdString(Play().last_args("PlayApi_PlayPause")), QStringLiteral("64,1"));
    QCOMPARE(m_gui.Request(pause), 0);
    QCOMPARE(Args("Ovrel_PausePlayback"), QStringLiteral("301,0,0,false"));
    FakeAdapter(kFac).set_result("Ovrel_PausePlayback", 0);
    QCOMPARE(m_gui.Request(pause), 1); // refused: 1, not -1
}

void TestPlaybackModel::fileProgressAndOneEnd()
{
    const qint64 ten = kTen.toSecsSinceEpoch();
    const int session = StoreFile(Entry(int(m_device), kChannel, ten, ten + 3600, 10));
    QCOMPARE(Start(session, PLAYBACK_MODE_FILE), 0);
    const char block[8] = {};
    FakeAdapter(kFac).fire_stream(301, 2, block, int(sizeof block));
    Play().set_osd_time(2024, 3, 5, 10, 30, 0);
    QVERIFY(WaitEvent(session, PLAYBACK_EVENT_PROGRESS, 500));
    QCOMPARE(Events(session).first().mode, PLAYBACK_MODE_FILE);

    // Paused: no progress.
    PausePlaybackRequest pause;
    pause.sessionId = session;
    QCOMPARE(m_gui.Request(pause), 0);
    Play().set_osd_time(2024, 3, 5, 10, 45, 0);
    m_clock->advanceSecs(2);
    QTest::qWait(100); // the watchdog's passes see a paused session: no progress
    QCOMPARE(Count(session, PLAYBACK_EVENT_PROGRESS, 750), 0);
    QCOMPARE(m_gui.Request(pause), 0);
    QVERIFY(WaitEvent(session, PLAYBACK_EVENT_PROGRESS, 750));

    // The adapter's completion and the watchdog both see the end: it is reported once.
    FakeAdapter(kFac).fire_pos(301, 3600, -1);
    Play().set_osd_time(2024, 3, 5, 11, 0, 0);
    for (int i = 0; i < 3; ++i) {
        m_clock->advanceSecs(11);
        QTest::qWait(50); // a watchdog pass at each step of the clock
    }
    QVERIFY(WaitEvent(session, PLAYBACK_EVENT_PROGRESS, kPlaybackEndValue));
    QCOMPARE(Count(session, PLAYBACK_EVENT_PROGRESS, kPlaybackEndValue), 1);
}

void TestPlaybackModel::timeProgressEndsAtSpanEnd()
{
    const qint64 ten = kTen.toSecsSinceEpoch();
    const int session = StoreTime(ten, ten + 600, ten + 3600);
    QCOMPARE(Start(session, PLAYBACK_MODE_TIME), 0);
    QVERIFY(Args("Ovrel_PlaybackByTime")
                .startsWith(QStringLiteral("7,2,%1,%2").arg(ten + 600).arg(ten + 3600)));
    const char block[8] = {};
    FakeAdapter(kFac).fire_stream(301, 2, block, int(sizeof block));
    Play().set_osd_time(2024, 3, 5, 10, 20, 0);
    QVERIFY(WaitEvent(session, PLAYBACK_EVENT_PROGRESS, int(ten + 1200)));
    FakeAdapter(kFac).fire_pos(301, 3000, -1);
    QVERIFY(WaitEvent(session, PLAYBACK_EVENT_PROGRESS, int(ten + 3600)));
    m_clock->advanceSecs(20);
    QTest::qWait(100); // a watchdog pass after the span's end reports nothing more
    QCOMPARE(Count(session, PLAYBACK_EVENT_PROGRESS, int(ten + 3600)), 1);
    QCOMPARE(Count(session, PLAYBACK_EVENT_PROGRESS, kPlaybackEndValue), 0);
}

// A download that gets nothing for 30 s while its device stays connected (one that sends less
// than it announced and then nothing) is failed, once, as a broken transfer, however much of it
// came: only the adapter's word that the transfer is complete makes a download complete.
void TestPlaybackModel::stallReportedOnce_data()
{
    QTest::addColumn<int>("perMille"); // -1: nothing at all came
    QTest::newRow("950 came") << 950;
    QTest::newRow("500 came") << 500;
    QTest::newRow("nothing came") << -1;
}

void TestPlaybackModel::stallReportedOnce()
{
    QFETCH(int, perMille);
    const qint64 ten = kTen.toSecsSinceEpoch();
    const int session = StoreFile(Entry(int(m_device), kChannel, ten, ten + 60, 1000));
    QCOMPARE(Start(session, PLAYBACK_MODE_DOWNLOAD_FILE, 0, m_store->Dir() + "/d.h264"), 0);
    if (perMille >= 0) {
        FakeAdapter(kFac).fire_pos(401, 1000, perMille);
        QVERIFY(WaitEvent(session, PLAYBACK_EVENT_PROGRESS, perMille));
    }
    m_clock->advanceSecs(29);
    QTest::qWait(50); // a watchdog pass 29 s into the stall reports nothing yet
    QCOMPARE(Count(session, PLAYBACK_EVENT_FAILED, DOWNLOAD_FAILURE_BROKEN), 0);
    m_clock->advanceSecs(1);
    QVERIFY(WaitEvent(session, PLAYBACK_EVENT_FAILED, DOWNLOAD_FAILURE_BROKEN));
    QCOMPARE(Events(session).last().mode, PLAYBACK_MODE_DOWNLOAD_FILE);
    for (int i = 0; i < 3; ++i) {
        m_clock->advanceSecs(31);
        QTest::qWait(50); // a watchdog pass at each step of the clock
    }
    QCOMPARE(Count(session, PLAYBACK_EVENT_FAILED, DOWNLOAD_FAILURE_BROKEN), 1);
    QCOMPARE(Count(session, PLAYBACK_EVENT_PROGRESS, kPlaybackEndValue), 0);
    QCOMPARE(Events(session).size(), perMille >= 0 ? 2 : 1);
}

void TestPlaybackModel::completionEndsTheWatch()
{
    const qint64 ten = kTen.toSecsSinceEpoch();
    const int session = StoreFile(Entry(int(m_device), kChannel, ten, ten + 60, 1000));
    QCOMPARE(Start(session, PLAYBACK_MODE_DOWNLOAD_FILE, 0, m_store->Dir() + "/d.h264"), 0);
    FakeAdapter(kFac).fire_pos(401, 1000, 400);
    FakeAdapter(kFac).fire_pos(401, 1000, -1);
    QVERIFY(WaitEvent(session, PLAYBACK_EVENT_PROGRESS, kPlaybackEndValue));
    m_clock->advanceSecs(31);
    QTest::qWait(100); // the watch has ended: a pass 31 s on reports nothing
    QCOMPARE(Events(session).size(), 2);
    QCOMPARE(Stop(session, PLAYBACK_MODE_DOWNLOAD_FILE), 0);
    QCOMPARE(Calls("Ovrel_StopDownLoad"), 1);
}

void TestPlaybackModel::perMilleDoesNotOverflow()
{
    const qint64 ten = kTen.toSecsSinceEpoch();
    const int session = StoreFile(Entry(int(m_device), kChannel, ten, ten + 60, 1000));
    QCOMPARE(Start(session, PLAYBACK_MODE_DOWNLOAD_FILE, 0, m_store->Dir() + "/big.h264"), 0);
    FakeAdapter(kFac).fire_pos(401, 2000000000, 1500000000);
    QVERIFY(WaitEvent(session, PLAYBACK_EVENT_PROGRESS, 750));
    FakeAdapter(kFac).fire_pos(401, 2000000000, 1900000000);
    QVERIFY(WaitEvent(session, PLAYBACK_EVENT_PROGRESS, 950));
}

void TestPlaybackModel::downloadByTimeWritesItsFile()
{
    const qint64 ten = kTen.toSecsSinceEpoch();
    const QString path = m_store->Dir() + "/span.h264";
    const int session = StoreTime(ten, ten, ten + 100);
    QCOMPARE(Start(session, PLAYBACK_MODE_DOWNLOAD_TIME, 0, path), 0);
    QVERIFY(Args("Ovrel_PlaybackByTime")
                .startsWith(QStringLiteral("7,2,%1,%2").arg(ten).arg(ten + 100)));
    FakeAdapter(kFac).fire_stream(301, 1, "HEAD", 4);
    FakeAdapter(kFac).fire_stream(301, 2, "frame", 5);
    FakeAdapter(kFac).fire_stream(301, 4, "talk", 4); // bare audio is no part of a recording
    FakeAdapter(kFac).fire_pos(301, 100, 50);
    QVERIFY(WaitEvent(session, PLAYBACK_EVENT_PROGRESS, 500));
    FakeAdapter(kFac).fire_pos(301, 100, -1);
    QVERIFY(WaitEvent(session, PLAYBACK_EVENT_PROGRESS, kPlaybackEndValue));
    QCOMPARE(Events(session).last().mode, PLAYBACK_MODE_DOWNLOAD_TIME);
    QCOMPARE(Stop(session, PLAYBACK_MODE_DOWNLOAD_TIME), 0);
    // Started as a playback, stopped as one.
    QCOMPARE(Calls("Ovrel_StopPlayback"), 1);
    QCOMPARE(Calls("Ovrel_StopDownLoad"), 0);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("HEADframe"));
}

// A download whose connection ends before the device said it was complete (the adapter's
// position -2), or whose device is lost, is failed at once as a broken transfer: no clock moves
// here, so the failure comes from the loss itself and not from the 30 s watch. Its partial file goes with its stop;
// nothing ever stood under the final name. A lost device fails its own downloads only.
void TestPlaybackModel::lostDownloadFailsAtOnce_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("loss"); // "ended", "lost" or "other device lost"
    QTest::newRow("file, connection ended at 940") << int(PLAYBACK_MODE_DOWNLOAD_FILE) << "ended";
    QTest::newRow("file, device lost at 940") << int(PLAYBACK_MODE_DOWNLOAD_FILE) << "lost";
    QTest::newRow("time, connection ended at 940") << int(PLAYBACK_MODE_DOWNLOAD_TIME) << "ended";
    QTest::newRow("time, device lost at 940") << int(PLAYBACK_MODE_DOWNLOAD_TIME) << "lost";
    QTest::newRow("file, another device lost")
        << int(PLAYBACK_MODE_DOWNLOAD_FILE) << "other device lost";
}

void TestPlaybackModel::lostDownloadFailsAtOnce()
{
    QFETCH(int, mode);
    QFETCH(QString, loss);
    const qint64 ten = kTen.toSecsSinceEpoch();
    const QDir folder(m_store->Dir() + "/Downloads");
    QVERIFY(folder.mkpath("."));
    const QString path = folder.filePath("03_Yard_3_20240305_100000.h264");
    const bool byFile = mode == PLAYBACK_MODE_DOWNLOAD_FILE;
    const int handle = byFile ? 401 : 301;
    const int session = byFile ? StoreFile(Entry(int(m_device), kChannel, ten, ten + 600, 1000))
                               : StoreTime(ten, ten, ten + 600);
    QCOMPARE(Start(session, mode, 0, path), 0);
    if (byFile) {
        // What the adapter wrote so far, where it was told to write.
        QFile part(Args("Ovrel_DownLoadByRecordFile").section(',', 3, 3));
        QVERIFY(part.open(QIODevice::Append));
        part.write(QByteArray(940, 'x'));
    } else {
        FakeAdapter(kFac).fire_stream(handle, 1, "HEAD", 4);
    }
    FakeAdapter(kFac).fire_pos(handle, 1000, 940);
    QVERIFY(WaitEvent(session, PLAYBACK_EVENT_PROGRESS, 940));
    QVERIFY(!QFileInfo::exists(path));

    if (loss == "ended") {
        FakeAdapter(kFac).fire_pos(handle, 1000, -2);
    } else if (loss == "lost") {
        m_gui.Post(DeviceDisconnectedNotice{int(m_device)});
    } else {
        const long other = m_store->AddOnline("Gate", kFac, kLogin + 1);
        m_gui.Post(DeviceDisconnectedNotice{int(other)});
        QTest::qWait(200); // the notice has been handled: this download goes on
        QCOMPARE(Count(session, PLAYBACK_EVENT_FAILED, DOWNLOAD_FAILURE_BROKEN), 0);
        if (byFile) {
            QFile rest(Args("Ovrel_DownLoadByRecordFile").section(',', 3, 3));
            QVERIFY(rest.open(QIODevice::Append));
            rest.write(QByteArray(60, 'y'));
        }
        FakeAdapter(kFac).fire_pos(handle, 1000, -1);
        QVERIFY(WaitEvent(session, PLAYBACK_EVENT_PROGRESS, kPlaybackEndValue));
        QCOMPARE(Stop(session, mode), 0);
        QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden),
                 QStringList{"03_Yard_3_20240305_100000.h264"});
        return;
    }
    QVERIFY(WaitEvent(session, PLAYBACK_EVENT_FAILED, DOWNLOAD_FAILURE_BROKEN));
    QCOMPARE(Events(session).last().mode, mode);
    // Said once: neither a later position nor the watch says more.
    FakeAdapter(kFac).fire_pos(handle, 1000, -2);
    m_gui.Post(DeviceDisconnectedNotice{int(m_device)});
    m_clock->advanceSecs(CPlaybackSession::kStallSeconds + 1);
    QTest::qWait(100);
    QCOMPARE(Count(session, PLAYBACK_EVENT_FAILED, DOWNLOAD_FAILURE_BROKEN), 1);
    QCOMPARE(Count(session, PLAYBACK_EVENT_PROGRESS, kPlaybackEndValue), 0);
    QVERIFY(!QFileInfo::exists(path));
    // The playback window stops a failed download.
    QCOMPARE(Stop(session, mode), 0);
    QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestPlaybackModel::failedDownloadKeepsForeignFiles_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("existed");
    QTest::newRow("file, new") << int(PLAYBACK_MODE_DOWNLOAD_FILE) << false;
    QTest::newRow("file, existing") << int(PLAYBACK_MODE_DOWNLOAD_FILE) << true;
    QTest::newRow("time, new") << int(PLAYBACK_MODE_DOWNLOAD_TIME) << false;
    QTest::newRow("time, existing") << int(PLAYBACK_MODE_DOWNLOAD_TIME) << true;
}

void TestPlaybackModel::failedDownloadKeepsForeignFiles()
{
    QFETCH(int, mode);
    QFETCH(bool, existed);
    const QString path = m_store->Dir() + "/target.h264";
    if (existed) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    FakeAdapter(kFac).set_result("Ovrel_PlaybackByTime", 0);
    FakeAdapter(kFac).set_result("Ovrel_DownLoadByRecordFile", 0);
    FakeAdapter(kFac).set_result("OVREL_GetLastError", OVREL_ERR_REFUSED);
    const int session = StoreDownload(mode, 10);
    QCOMPARE(Start(session, mode, 0, path),
             existed ? int(CPlayBackMdl::START_NO_FILE) : int(CPlayBackMdl::START_REFUSED));
    QCOMPARE(QFileInfo::exists(path), existed);
}

void TestPlaybackModel::unfinishedDownloadLeavesNoFile_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("end"); // "failed": stalled half-way; "stopped": paused or removed
    QTest::newRow("file, failed part-way") << int(PLAYBACK_MODE_DOWNLOAD_FILE) << "failed";
    QTest::newRow("file, stopped part-way") << int(PLAYBACK_MODE_DOWNLOAD_FILE) << "stopped";
    QTest::newRow("file, complete") << int(PLAYBACK_MODE_DOWNLOAD_FILE) << "complete";
    QTest::newRow("time, failed part-way") << int(PLAYBACK_MODE_DOWNLOAD_TIME) << "failed";
    QTest::newRow("time, complete") << int(PLAYBACK_MODE_DOWNLOAD_TIME) << "complete";
    // The device sends it all, but the disk takes only part of it.
    QTest::newRow("time, not written whole") << int(PLAYBACK_MODE_DOWNLOAD_TIME) << "unwritten";
}

// A download is written under its final name with ".part" and gets the final name only once it
// is complete; one that does not reach its end leaves nothing in the download folder, and nothing
// ever stood under the final name while it ran.
void TestPlaybackModel::unfinishedDownloadLeavesNoFile()
{
    QFETCH(int, mode);
    QFETCH(QString, end);
    const QDir folder(m_store->Dir() + "/Downloads");
    QVERIFY(folder.mkpath("."));
    const QString path = folder.filePath("03_Yard_3_20240305_100000.h264");
    const QString part = path + ".part";
    const bool byFile = mode == PLAYBACK_MODE_DOWNLOAD_FILE;
    const int handle = byFile ? 401 : 301;
    const int session = StoreDownload(mode, 1000);
    QCOMPARE(Start(session, mode, 0, path), 0);
    if (byFile) {
        // The adapter writes where it is told: the unfinished name.
        QCOMPARE(Args("Ovrel_DownLoadByRecordFile").section(',', 3, 3), part);
        QFile written(part);
        QVERIFY(written.open(QIODevice::Append));
        written.write(QByteArray(500, 'x'));
    } else {
        // A file size limit of 4 bytes stands in for a disk that fills up.
        std::optional<FileSizeLimit> full;
        if (end == "unwritten")
            full.emplace(4);
        FakeAdapter(kFac).fire_stream(handle, 1, "HEAD", 4);
        FakeAdapter(kFac).fire_stream(handle, 2, "frame", 5);
        if (end == "unwritten") {
            FakeAdapter(kFac).fire_pos(handle, 1000, -1);
            QVERIFY(WaitEvent(session, PLAYBACK_EVENT_FAILED, DOWNLOAD_FAILURE_NOT_WRITTEN));
            QCOMPARE(Count(session, PLAYBACK_EVENT_PROGRESS, kPlaybackEndValue), 0);
            QVERIFY(!QFileInfo::exists(path));
        }
    }
    FakeAdapter(kFac).fire_pos(handle, 1000, 500);
    if (end != "unwritten")
        QVERIFY(WaitEvent(session, PLAYBACK_EVENT_PROGRESS, 500));
    QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(part).fileName()});
    if (end == "failed") {
        m_clock->advanceSecs(CPlaybackSession::kStallSeconds);
        QVERIFY(WaitEvent(session, PLAYBACK_EVENT_FAILED, DOWNLOAD_FAILURE_BROKEN));
    } else if (end == "complete") {
        if (byFile) {
            QFile rest(part);
            QVERIFY(rest.open(QIODevice::Append));
            rest.write(QByteArray(500, 'y'));
        }
        FakeAdapter(kFac).fire_pos(handle, 1000, -1);
        QVERIFY(WaitEvent(session, PLAYBACK_EVENT_PROGRESS, kPlaybackEndValue));
        // The end is told once the file stands under its final name.
        QVERIFY(QFileInfo::exists(path));
    }
    // The playback window stops every download that ends, fails or is paused.
    QCOMPARE(Stop(session, mode), 0);
    const QStringList left = folder.entryList(QDir::Files | QDir::Hidden);
    if (end == "complete") {
        QCOMPARE(left, QStringList{QFileInfo(path).fileName()});
        QCOMPARE(QFileInfo(path).size(), byFile ? 1000 : 9);
    } else {
        QCOMPARE(left, QStringList());
    }
}

// A download given the name of a complete file (the download list gives each download a name of
// its own; this is a name taken before the start, or while the transfer ran) never truncates,
// replaces or removes that file: the start is refused, or, when the name was taken meanwhile,
// the download leaves nothing whether it is paused or fails, and one that completes counts as
// failed.
void TestPlaybackModel::secondDownloadLeavesTheFirst_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("end"); // "refused": taken before the start; else taken meanwhile
    QTest::newRow("file, taken before: refused") << int(PLAYBACK_MODE_DOWNLOAD_FILE) << "refused";
    QTest::newRow("file, paused") << int(PLAYBACK_MODE_DOWNLOAD_FILE) << "paused";
    QTest::newRow("file, failed") << int(PLAYBACK_MODE_DOWNLOAD_FILE) << "failed";
    QTest::newRow("file, complete") << int(PLAYBACK_MODE_DOWNLOAD_FILE) << "complete";
    QTest::newRow("time, taken before: refused") << int(PLAYBACK_MODE_DOWNLOAD_TIME) << "refused";
    QTest::newRow("time, complete") << int(PLAYBACK_MODE_DOWNLOAD_TIME) << "complete";
}

void TestPlaybackModel::secondDownloadLeavesTheFirst()
{
    QFETCH(int, mode);
    QFETCH(QString, end);
    const QDir folder(m_store->Dir() + "/Downloads");
    QVERIFY(folder.mkpath("."));
    const QString path = folder.filePath("03_Yard_3_20240305_100000.h264");
    const QByteArray first("the first download, complete");
    auto keepFirst = [&] {
        QFile copy(path);
        QVERIFY(copy.open(QIODevice::WriteOnly | QIODevice::NewOnly));
        copy.write(first);
    };
    const bool byFile = mode == PLAYBACK_MODE_DOWNLOAD_FILE;
    const int handle = byFile ? 401 : 301;
    const int session = StoreDownload(mode, 1000);
    if (end == "refused") {
        keepFirst();
        QCOMPARE(Start(session, mode, 0, path), int(CPlayBackMdl::START_NO_FILE));
        QCOMPARE(Calls("Ovrel_DownLoadByRecordFile") + Calls("Ovrel_PlaybackByTime"), 0);
    } else {
        QCOMPARE(Start(session, mode, 0, path), 0);
        keepFirst();
        if (byFile) {
            // The adapter truncates and writes the file it is given.
            QFile written(Args("Ovrel_DownLoadByRecordFile").section(',', 3, 3));
            QVERIFY(written.open(QIODevice::WriteOnly | QIODevice::Truncate));
            written.write(QByteArray(1000, 's'));
        } else {
            FakeAdapter(kFac).fire_stream(handle, 1, "HEAD", 4);
        }
        FakeAdapter(kFac).fire_pos(handle, 1000, 500);
        QVERIFY(WaitEvent(session, PLAYBACK_EVENT_PROGRESS, 500));
        if (end == "failed") {
            FakeAdapter(kFac).fire_pos(handle, 1000, -2);
            QVERIFY(WaitEvent(session, PLAYBACK_EVENT_FAILED, DOWNLOAD_FAILURE_BROKEN));
        } else if (end == "complete") {
            FakeAdapter(kFac).fire_pos(handle, 1000, -1);
            QVERIFY(WaitEvent(session, PLAYBACK_EVENT_FAILED, DOWNLOAD_FAILURE_OTHER));
            QCOMPARE(Count(session, PLAYBACK_EVENT_PROGRESS, kPlaybackEndValue), 0);
        }
        QCOMPARE(Stop(session, mode), 0);
    }
    QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path).fileName()});
    QFile copy(path);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), first);
}

// A download whose file cannot be made is refused before the adapter is asked, with a result of
// its own (the window says it failed instead of waiting to try again).
void TestPlaybackModel::downloadWithNoFileIsRefused_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("nameBytes"); // 0: a short name in a folder that is not there
    QTest::addColumn<int>("reason");    // what the refusal says
    const int notWritten = DOWNLOAD_FAILURE_NOT_WRITTEN;
    QTest::newRow("file, no folder") << int(PLAYBACK_MODE_DOWNLOAD_FILE) << 0 << notWritten;
    QTest::newRow("time, no folder") << int(PLAYBACK_MODE_DOWNLOAD_TIME) << 0 << notWritten;
    // The adapter's path field holds 255 bytes: 256 would be cut to another name there.
    QTest::newRow("file, unfinished path of 256 bytes")
        << int(PLAYBACK_MODE_DOWNLOAD_FILE) << 256 << int(DOWNLOAD_FAILURE_PATH_TOO_LONG);
    QTest::newRow("file, unfinished path of 255 bytes fits")
        << int(PLAYBACK_MODE_DOWNLOAD_FILE) << 255 << -1;
}

void TestPlaybackModel::downloadWithNoFileIsRefused()
{
    QFETCH(int, mode);
    QFETCH(int, nameBytes);
    QFETCH(int, reason);
    const QDir folder(m_store->Dir() + "/Downloads");
    QVERIFY(folder.mkpath("."));
    QString path = m_store->Dir() + "/missing/03_Yard_3_20240305_100000.h264";
    if (nameBytes > 0) {
        // "é" takes two bytes: the path is measured in the adapter's bytes, not in characters.
        const int room =
            nameBytes - int(folder.absolutePath().toUtf8().size()) - 1 - int(qstrlen(".h264.part"));
        QVERIFY(room > 10 && room < 250);
        const QString name = QString(room / 2, QChar(0xE9)) + QString(room % 2, QLatin1Char('x'));
        path = folder.filePath(name + ".h264");
        QCOMPARE(int((path + ".part").toUtf8().size()), nameBytes);
    }
    const int session = StoreDownload(mode, 10);
    if (nameBytes == 255) {
        QCOMPARE(Start(session, mode, 0, path), 0);
        QCOMPARE(Args("Ovrel_DownLoadByRecordFile").section(',', 3, 3), path + ".part");
        QCOMPARE(Stop(session, mode), 0);
        return;
    }
    int failure = -1;
    QCOMPARE(StartDownload(session, mode, path, &failure), int(CPlayBackMdl::START_NO_FILE));
    QCOMPARE(failure, reason);
    QCOMPARE(Calls("Ovrel_DownLoadByRecordFile") + Calls("Ovrel_PlaybackByTime"), 0);
    QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(Model()->SessionHandle(int(m_device), kChannel), 0);
}

// A download folder that takes no new file refuses the download at its start, before the
// adapter is asked, and the refusal says why as a write failure would: a disk with no room for
// one more file is full; a plain file in place of the folder, a read-only disk or a folder the
// user may not write to cannot be written to. The log names the system's cause and the file. A
// second try is refused the same way and says so again; nothing is left behind.
void TestPlaybackModel::unwritableFolderSaysWhy_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("folder"); // what stands at the download folder's path
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("cause"); // what the log says of it
    const int notWritten = DOWNLOAD_FAILURE_NOT_WRITTEN;
    for (const int mode : {int(PLAYBACK_MODE_DOWNLOAD_FILE), int(PLAYBACK_MODE_DOWNLOAD_TIME)}) {
        const char *kind = mode == PLAYBACK_MODE_DOWNLOAD_FILE ? "file" : "time";
        QTest::addRow("%s, a plain file in place of the folder", kind)
            << mode << "plain file" << notWritten << "Not a directory";
        QTest::addRow("%s, a read-only disk", kind)
            << mode << "read-only disk" << notWritten << "Read-only file system";
        QTest::addRow("%s, no right to write", kind)
            << mode << "no right" << notWritten << "Permission denied";
        QTest::addRow("%s, no room for one more file", kind)
            << mode << "no room" << int(DOWNLOAD_FAILURE_DISK_FULL) << "No space left on device";
    }
}

void TestPlaybackModel::unwritableFolderSaysWhy()
{
    QFETCH(int, mode);
    QFETCH(QString, folder);
    QFETCH(int, reason);
    QFETCH(QString, cause);
    QString downloads = m_store->Dir() + "/Downloads";
    std::optional<PrivateTmpfs> disk;
    if (folder == "read-only disk" || folder == "no room") {
        RERUN_IN_PRIVATE_MOUNTS();
        // A tmpfs has one file (its root) per inode: with one inode it takes no new file.
        disk.emplace(downloads, folder == "no room" ? "size=64k,nr_inodes=1" : "size=64k",
                     folder == "read-only disk" ? MS_RDONLY : 0);
        QVERIFY2(disk->isValid(), qPrintable(disk->Error()));
    } else if (folder == "plain file") {
        QFile blocker(downloads);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write("not a folder");
    } else if (geteuid() == 0) {
        // Permissions do not stop root; a folder of the system's that takes no file does.
        downloads = QStringLiteral("/sys");
        const QByteArray probe = QFile::encodeName(downloads + "/corvane-probe.part");
        const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        const int error = errno;
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.constData());
        }
        if (fd >= 0 || error != EACCES)
            QSKIP("run as root, and /sys does not refuse a new file for want of permission");
    } else {
        QVERIFY(QDir().mkpath(downloads));
        QVERIFY(QFile::setPermissions(downloads, QFile::ReadOwner | QFile::ExeOwner));
    }
    auto writable = qScopeGuard([&] {
        if (folder == "no right" && downloads != QLatin1String("/sys"))
            QFile::setPermissions(downloads,
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    const QString path = downloads + "/03_Yard_3_20240305_100000.h264";
    for (int attempt = 0; attempt < 2; ++attempt) {
        QTest::ignoreMessage(
            QtWarningMsg,
            qPrintable(
                QStringLiteral("download refused: cannot make %1.part: %2").arg(path, cause)));
        const int session = StoreDownload(mode, 10);
        int failure = -1;
        QCOMPARE(StartDownload(session, mode, path, &failure), int(CPlayBackMdl::START_NO_FILE));
        QCOMPARE(failure, reason);
    }
    QCOMPARE(Calls("Ovrel_DownLoadByRecordFile") + Calls("Ovrel_PlaybackByTime"), 0);
    QCOMPARE(Model()->SessionHandle(int(m_device), kChannel), 0);
    QVERIFY(!QFileInfo::exists(path + ".part"));
    if (folder == "plain file") {
        QFile blocker(downloads);
        QVERIFY(blocker.open(QIODevice::ReadOnly));
        QCOMPARE(blocker.readAll(), QByteArray("not a folder"));
    }
}

// A download the adapter does not start fails at its start and says why, as the adapter tells
// it: the device refused it (it no longer has the recording), or the start met no answer (also
// when the adapter does not say why), which may be tried again. Its unfinished file goes, and
// the log names the cause, the session and the file. A second try says so again.
void TestPlaybackModel::deviceRefusalSaysWhy_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("cause"); // what the adapter says of the start
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("log"); // with the session, the channel and the file
    const int file = PLAYBACK_MODE_DOWNLOAD_FILE, time = PLAYBACK_MODE_DOWNLOAD_TIME;
    const int refused = CPlayBackMdl::START_REFUSED, silent = CPlayBackMdl::START_NO_ANSWER;
    const QString refusal = QStringLiteral("download refused: the device refused the transfer of "
                                           "session %1 (channel %2) into %3.part");
    const QString noAnswer = QStringLiteral("download not started: the device did not answer the "
                                            "start of session %1 (channel %2) into %3.part");
    QTest::newRow("file, refused")
        << file << int(OVREL_ERR_REFUSED) << refused << int(DOWNLOAD_FAILURE_REFUSED) << refusal;
    QTest::newRow("time, refused")
        << time << int(OVREL_ERR_REFUSED) << refused << int(DOWNLOAD_FAILURE_REFUSED) << refusal;
    QTest::newRow("file, no answer") << file << int(OVREL_ERR_NO_ANSWER) << silent
                                     << int(DOWNLOAD_FAILURE_NO_ANSWER) << noAnswer;
    QTest::newRow("time, no answer") << time << int(OVREL_ERR_NO_ANSWER) << silent
                                     << int(DOWNLOAD_FAILURE_NO_ANSWER) << noAnswer;
    QTest::newRow("file, another cause")
        << file << int(OVREL_ERR_OTHER) << silent << int(DOWNLOAD_FAILURE_NO_ANSWER)
        << QStringLiteral("download not started: the device library could not start session %1 "
                          "(channel %2) into %3.part, and the device did not refuse it");
    QTest::newRow("file, no cause told")
        << file << int(OVREL_ERR_NONE) << silent << int(DOWNLOAD_FAILURE_NO_ANSWER)
        << QStringLiteral("download not started: the device library did not start session %1 "
                          "(channel %2) into %3.part and does not say why");
    // The device said yes, but the device library could not open the file for writing: the
    // download folder's fault, not the device's, and no start again helps.
    QTest::newRow("file, the device library could not open the file")
        << file << int(OVREL_ERR_LOCAL_FILE) << int(CPlayBackMdl::START_NO_FILE)
        << int(DOWNLOAD_FAILURE_NOT_WRITTEN)
        << QStringLiteral("download not started: the device library could not open the file of "
                          "session %1 (channel %2) for writing: %3.part");
}

void TestPlaybackModel::deviceRefusalSaysWhy()
{
    QFETCH(int, mode);
    QFETCH(int, cause);
    QFETCH(int, result);
    QFETCH(int, failure);
    QFETCH(QString, log);
    const QDir folder(m_store->Dir() + "/Downloads");
    QVERIFY(folder.mkpath("."));
    const QString path = folder.filePath("03_Yard_3_20240305_100000.h264");
    FakeAdapter(kFac).set_result("Ovrel_PlaybackByTime", 0);
    FakeAdapter(kFac).set_result("Ovrel_DownLoadByRecordFile", 0);
    FakeAdapter(kFac).set_result("OVREL_GetLastError", cause);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int session = StoreDownload(mode, 10);
        QTest::ignoreMessage(QtWarningMsg, qPrintable(log.arg(session).arg(kChannel).arg(path)));
        int why = -1;
        QCOMPARE(StartDownload(session, mode, path, &why), result);
        QCOMPARE(why, failure);
        QCOMPARE(Calls("Ovrel_DownLoadByRecordFile") + Calls("Ovrel_PlaybackByTime"), attempt + 1);
        QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), QStringList());
    }
    QCOMPARE(Model()->SessionHandle(int(m_device), kChannel), 0);
}

// A download whose file cannot take its bytes fails at once, once, and says why: a disk with no
// room left (or a quota used up) as such, any other write failure (a write past a file size
// limit among them) as a file not written. The
// adapter tells it for a download of a file (OVREL_POS_WRITE_FAILED less the system's error
// number); a download of a time span finds it writing the stream's blocks, here past a file size
// limit. The log names the cause and the file; the unfinished file goes with the stop and nothing
// stood under the final name. Neither a later end of the adapter nor the stall watch says more.
void TestPlaybackModel::writeFailureSaysWhy_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("error"); // the system's error number of the write; 0: none named
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("cause"); // what the log says of it
    QTest::newRow("file, no room left")
        << int(PLAYBACK_MODE_DOWNLOAD_FILE) << ENOSPC << int(DOWNLOAD_FAILURE_DISK_FULL)
        << "No space left on device";
    QTest::newRow("file, quota used up")
        << int(PLAYBACK_MODE_DOWNLOAD_FILE) << EDQUOT << int(DOWNLOAD_FAILURE_DISK_FULL) << "quota";
    QTest::newRow("file, input/output error")
        << int(PLAYBACK_MODE_DOWNLOAD_FILE) << EIO << int(DOWNLOAD_FAILURE_NOT_WRITTEN)
        << "Input/output error";
    QTest::newRow("file, past a file size limit")
        << int(PLAYBACK_MODE_DOWNLOAD_FILE) << EFBIG << int(DOWNLOAD_FAILURE_NOT_WRITTEN)
        << "File too large";
    QTest::newRow("file, no error named")
        << int(PLAYBACK_MODE_DOWNLOAD_FILE) << 0 << int(DOWNLOAD_FAILURE_NOT_WRITTEN)
        << "its file was not written";
    QTest::newRow("time, past a file size limit")
        << int(PLAYBACK_MODE_DOWNLOAD_TIME) << EFBIG << int(DOWNLOAD_FAILURE_NOT_WRITTEN)
        << "File too large";
}

void TestPlaybackModel::writeFailureSaysWhy()
{
    QFETCH(int, mode);
    QFETCH(int, error);
    QFETCH(int, reason);
    QFETCH(QString, cause);
    const QDir folder(m_store->Dir() + "/Downloads");
    QVERIFY(folder.mkpath("."));
    const QString path = folder.filePath("03_Yard_3_20240305_100000.h264");
    const QString part = path + ".part";
    const bool byFile = mode == PLAYBACK_MODE_DOWNLOAD_FILE;
    const int handle = byFile ? 401 : 301;
    const int session = StoreDownload(mode, 1000);
    QCOMPARE(Start(session, mode, 0, path), 0);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("download of session %1 stopped at .*: "
                                                           ".*%2.* writing %3$")
                                                .arg(session)
                                                .arg(QRegularExpression::escape(cause),
                                                     QRegularExpression::escape(part))));
    if (byFile) {
        FakeAdapter(kFac).fire_pos(handle, 1000, 400);
        QVERIFY(WaitEvent(session, PLAYBACK_EVENT_PROGRESS, 400));
        FakeAdapter(kFac).fire_pos(handle, 1000, OVREL_POS_WRITE_FAILED - error);
    } else {
        FileSizeLimit limit(4);
        FakeAdapter(kFac).fire_stream(handle, 1, "HEAD", 4);
        FakeAdapter(kFac).fire_stream(handle, 2, "frame", 5);
    }
    QVERIFY(WaitEvent(session, PLAYBACK_EVENT_FAILED, reason));
    QCOMPARE(Events(session).last().mode, mode);
    FakeAdapter(kFac).fire_pos(handle, 1000, byFile ? OVREL_POS_BROKEN : OVREL_POS_FINISHED);
    m_clock->advanceSecs(CPlaybackSession::kStallSeconds + 1);
    QTest::qWait(100);
    int failures = 0;
    for (const PlaybackEvent &ev : Events(session))
        failures += ev.event == PLAYBACK_EVENT_FAILED;
    QCOMPARE(failures, 1);
    QCOMPARE(Count(session, PLAYBACK_EVENT_PROGRESS, kPlaybackEndValue), 0);
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(Stop(session, mode), 0);
    QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), QStringList());
}

// A download's end is settled once, by its completion or by a failure, whichever comes first,
// with the reason that one found. Here the disk does not take a block of a download by time just
// as the device says it sent it all: the completion holds the end, and finds the missing block
// closing the file. A failure that comes while it does (the device lost, the connection ended)
// is too late to count and leaves no reason of its own: the download fails, once, as a file not
// written.
void TestPlaybackModel::lateFailureLeavesTheCompletionsReason_data()
{
    QTest::addColumn<QString>("late"); // "device lost" or "connection ended"
    QTest::newRow("device lost during the completion") << "device lost";
    QTest::newRow("connection ended during the completion") << "connection ended";
}

void TestPlaybackModel::lateFailureLeavesTheCompletionsReason()
{
    QFETCH(QString, late);
    constexpr int handle = 301;
    const QDir folder(m_store->Dir() + "/Downloads");
    QVERIFY(folder.mkpath("."));
    const QString path = folder.filePath("03_Yard_3_20240305_100000.h264");
    const int session = StoreDownload(PLAYBACK_MODE_DOWNLOAD_TIME, 1000);
    QCOMPARE(Start(session, PLAYBACK_MODE_DOWNLOAD_TIME, 0, path), 0);
    FakeAdapter(kFac).fire_stream(handle, 1, "HEAD", 4);

    // The data thread is held where it has found the block not written, before it fails the
    // download; the completion where it has found the same closing the file, before it says why.
    const QString notWritten = QStringLiteral("download of session %1 stopped at").arg(session);
    const QString closing = QStringLiteral("a download could not be written whole");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(notWritten)));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(closing)));
    if (late == "connection ended")
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("download cut short"));
    std::thread data, completion;
    m_gates.Install();
    const auto letGo = qScopeGuard([&] {
        m_gates.Uninstall();
        for (std::thread *t : {&data, &completion})
            if (t->joinable())
                t->join();
    });
    m_gates.Add(notWritten);
    m_gates.Add(closing);
    {
        // A file size limit of 4 bytes stands in for a disk that fills up.
        FileSizeLimit full(4);
        data = std::thread([] { FakeAdapter(kFac).fire_stream(handle, 2, "frame", 5); });
        QVERIFY(m_gates.WaitReached(notWritten));
    }
    completion = std::thread([] { FakeAdapter(kFac).fire_pos(handle, 1000, OVREL_POS_FINISHED); });
    QVERIFY(m_gates.WaitReached(closing));

    if (late == "device lost") {
        m_gui.Post(DeviceDisconnectedNotice{int(m_device)});
        // The playback model handles its messages in order: once a later request is answered,
        // the loss has reached the download.
        QCOMPARE(Stop(++m_nextId, PLAYBACK_MODE_DOWNLOAD_TIME), -1);
    } else {
        FakeAdapter(kFac).fire_pos(handle, 1000, OVREL_POS_BROKEN);
    }
    m_gates.Release(closing);
    completion.join();
    m_gates.Release(notWritten);
    data.join();

    QTRY_VERIFY(Count(session, PLAYBACK_EVENT_FAILED, DOWNLOAD_FAILURE_BROKEN) +
                    Count(session, PLAYBACK_EVENT_FAILED, DOWNLOAD_FAILURE_NOT_WRITTEN) >
                0);
    QCOMPARE(Count(session, PLAYBACK_EVENT_FAILED, DOWNLOAD_FAILURE_NOT_WRITTEN), 1);
    QCOMPARE(Count(session, PLAYBACK_EVENT_FAILED, DOWNLOAD_FAILURE_BROKEN), 0);
    QCOMPARE(Count(session, PLAYBACK_EVENT_PROGRESS, kPlaybackEndValue), 0);
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(Stop(session, PLAYBACK_MODE_DOWNLOAD_TIME), 0);
    QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), QStringList());
}

// A playback of a file has no span to end it: when its connection ends before the device's end,
// it ends once the window has shown what it got, as after the device's end.
void TestPlaybackModel::cutShortFilePlaybackEnds()
{
    const qint64 ten = kTen.toSecsSinceEpoch();
    const int session = StoreFile(Entry(int(m_device), kChannel, ten, ten + 3600, 1000000));
    QCOMPARE(Start(session, PLAYBACK_MODE_FILE, 0), 0);
    QCOMPARE(Calls("Ovrel_PlaybackByRecordFile"), 1);
    const char block[8] = {};
    FakeAdapter(kFac).fire_stream(301, 2, block, int(sizeof block));
    FakeAdapter(kFac).fire_pos(301, 1000000, 400000);
    FakeAdapter(kFac).fire_pos(301, 1000000, -2);
    for (int i = 0; i < 3; ++i) {
        m_clock->advanceSecs(2);
        QTest::qWait(50); // a watchdog pass at each step of the clock
    }
    QVERIFY(WaitEvent(session, PLAYBACK_EVENT_PROGRESS, kPlaybackEndValue));
    QCOMPARE(Count(session, PLAYBACK_EVENT_PROGRESS, kPlaybackEndValue), 1);
    QCOMPARE(Count(session, PLAYBACK_EVENT_FAILED, 0), 0);
}

// The playback window shows a picture once its download has stopped (and says so when no
// program opens it): the download itself only saves it.
void TestPlaybackModel::pictureDownloadOpensNothingItself()
{
    OpenUrlRecorder opened;
    const qint64 ten = kTen.toSecsSinceEpoch();
    const QString path = m_store->Dir() + "/picture-1.jpg";
    const int session = StoreFile(Entry(int(m_device), kChannel, ten, ten + 1, 10));
    CPlaybackRegistry::GetInstance()->UpdateFileSession(
        session, [](Series_Play_Info_t &r) { r.noQueue = 1; });
    QCOMPARE(Start(session, PLAYBACK_MODE_DOWNLOAD_FILE, 0, path), 0);
    QCOMPARE(Args("Ovrel_DownLoadByRecordFile").section(',', 3, 3), path + ".part");
    {
        QFile picture(path + ".part");
        QVERIFY(picture.open(QIODevice::WriteOnly));
        picture.write("\xff\xd8 picture");
    }
    FakeAdapter(kFac).fire_pos(401, 10, -1);
    QVERIFY(WaitEvent(session, PLAYBACK_EVENT_PROGRESS, kPlaybackEndValue));
    QCOMPARE(Stop(session, PLAYBACK_MODE_DOWNLOAD_FILE), 0);
    QCoreApplication::processEvents();
    QVERIFY(opened.Urls().isEmpty());
    QVERIFY(QFileInfo::exists(path));
}

QTEST_MAIN(TestPlaybackModel)
#include "tst_playback_model.moc"
