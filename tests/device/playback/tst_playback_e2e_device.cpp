// Record search, playback and download end to end with the program's components: a simulated
// device with a day of recordings on 127.0.0.1, the adapter, its network layer and the play
// library loaded from a temporary program tree through SDKInfo.xml, the hub with the login and
// playback models, the playback windows' decode channels and the window players with real
// windows. Only the renderer at the very end counts pictures instead of drawing them.
#include "LiveRig.h"
#include "PictureLog.h"
#include "TempProgramTree.h"
#include "device/LogicMdl.h"
#include "device/PlayBackMdl.h"
#include "app/PlaybackRegistry.h"
#include "app/messages/PlaybackMessages.h"
#include "media/DecodeChannel.h"
#include "media/DecodeChannelMgr.h"
#include "media/NewPlayer.h"

#include "devsim.h"
#include "kestrin_wire.h"
#include "StreamFormat.h"

#include <QtTest>

#include <memory>

namespace {

constexpr int kWaitMs = LiveRig::kWaitMs;
constexpr int kChannel = 0;
// The day that both the simulator's recordings and the queries are built from, through recordFrom
// and Midnight(); changing it here moves the two together.
const QDate kDay(2024, 3, 5);

// First second of kDay in the machine's local time zone, because a QDateTime built without a time
// spec is local. The value therefore differs between machines: 1709596800 in UTC, 3600 less one
// hour east of it.
qint64 Midnight()
{
    return QDateTime(kDay, QTime(0, 0)).toSecsSinceEpoch();
}

CPlaybackRegistry *Registry()
{
    return CPlaybackRegistry::GetInstance();
}

} // namespace

// The simulator, play library, decode channels and windows last for the whole run, while the rig
// is started and stopped around each test. The tests share m_day and take different entries from
// it (6, 10 and 11, 20 to 24, 30, 40).
class TestPlaybackE2eDevice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void queryTheDayInParts();
    void playFileIntoWindow();
    void playByTimeAcrossTwoRecordings();
    void pauseSpeedAndSeek();
    void downloadFileIsByteEqual();
    void downloadByTimePlaysBack();

private:
    // The day's recordings on the channel, in two parts as the playback window asks for them.
    void QueryDay();
    // The request carries the session id and not the recording, so FileRequest or TimeRequest must
    // have stored the session in the registry first. Playback keeps the defaults; the downloads
    // pass byTime 0 and the path to save to.
    int Start(int session, int mode, int byTime = 1, const QString &save = QString())
    {
        StartPlaybackRequest start{session, mode, byTime, save};
        return m_rig.Request(start.Encode());
    }
    int Stop(int session, int mode)
    {
        StopPlaybackRequest stop;
        stop.sessionId = session;
        stop.mode = mode;
        return m_rig.Request(stop.Encode());
    }
    // Picks this session's progress values out of the notifications the rig has gathered, in their
    // order there. The scale depends on the mode: file sessions report a position that ends with
    // kPlaybackEndValue, playback by time reports epoch seconds.
    QList<int> Progress(int session)
    {
        QList<int> values;
        for (const MODEL_MESSAGE &m : m_rig.Gui().Matching(EVT_PLAYBACK_EVENT, MSG_NOTIFY)) {
            const PlaybackEvent ev = PlaybackEvent::Decode(m);
            if (ev.sessionId == session && ev.event == PLAYBACK_EVENT_PROGRESS)
                values << ev.value;
        }
        return values;
    }
    // Looks at all the values gathered so far and not just new ones, so it succeeds at once if a
    // matching report came before the call. To wait for something new, compare the list's size
    // instead, as the seek test does.
    bool WaitProgress(int session, const std::function<bool(int)> &pred, int ms = kWaitMs)
    {
        return QTest::qWaitFor(
            [&] {
                for (int v : Progress(session))
                    if (pred(v))
                        return true;
                return false;
            },
            ms);
    }
    // Counts the control messages the simulated device received with this code and value. It
    // returns a count and not a flag so that a control sent twice fails the test. init() clears
    // the received messages, so the count covers the current test.
    int Controls(int code, int value)
    {
        int n = 0;
        for (const devsim::Received &r : m_sim->ReceivedMessages(m_simDevice)) {
            if (r.type != uint16_t(kestrin::Msg::MediaControl) || r.command != code ||
                r.body.size() < 8)
                continue;
            // The value is the second 32-bit word of the body, hence the check for 8 bytes above.
            // It is copied out because the byte buffer promises no alignment for an int32_t.
            int32_t v;
            std::memcpy(&v, r.body.data() + 4, 4);
            n += v == value;
        }
        return n;
    }
    // Stores a file session for one entry of the day's list and returns a copy of it. The list
    // must have been queried before, since m_day.entries is dereferenced, and the window must not
    // be null, even for a download that shows nothing.
    Series_Play_Info_t FileRequest(int index, QWidget *window)
    {
        Series_Play_Info_t r;
        // Queries and sessions draw from the same counter, which runs on across tests. Ids are
        // never reused, so Progress() can't mix up two sessions.
        r.sessionId = ++m_nextId;
        r.deviceId = int(m_rig.Device());
        r.channel = kChannel;
        r.wndIndex = 0;
        r.wndKey = quintptr(window);
        r.wndHandle = quintptr(window->winId());
        r.files = *m_day.entries;
        r.fileIndex = index;
        Registry()->StoreFileSession(r.sessionId, r);
        return r;
    }
    // Stores a session for a span of epoch seconds. Play start and span start begin equal; a seek
    // later moves playStart alone. Unlike FileRequest it accepts a null window, which gives handle
    // 0, as the download by time needs.
    TIME_PLAY_INFO TimeRequest(qint64 start, qint64 end, QWidget *window, int wnd)
    {
        TIME_PLAY_INFO r;
        r.sessionId = ++m_nextId;
        r.spanStart = start;
        r.playStart = start;
        r.spanEnd = end;
        r.deviceId = int(m_rig.Device());
        r.channel = kChannel;
        r.wndIndex = wnd;
        r.wndKey = quintptr(window);
        r.wndHandle = window ? quintptr(window->winId()) : 0;
        Registry()->StoreTimeSession(r.sessionId, r);
        return r;
    }
    // Entry i of the queried day, with no range check of its own: i must be below m_day.total,
    // which is 200 after QueryDay().
    const RECORD_FILE_INFO &Day(int i) const { return (*m_day.entries)[size_t(i)]; }

    std::unique_ptr<TempProgramTree> m_tree;
    std::unique_ptr<devsim::Simulator> m_sim;
    int m_simDevice = -1;
    LiveRig m_rig;
    std::vector<std::unique_ptr<QWidget>> m_windows;
    // Filled by the first QueryDay() and kept for the later tests, so the search isn't repeated
    // for each one.
    RecordQueryResult m_day;
    int m_nextId = 5000;
};

void TestPlaybackE2eDevice::initTestCase()
{
    m_tree = std::make_unique<TempProgramTree>(TempProgramTree::Empty);
    QVERIFY(m_tree->isValid());
    QString why;
    QVERIFY2(InstallProgramSdk(*m_tree, &why), qPrintable(why));
    QVERIFY(CDecodeChannelMgr::GetInstance()->CreateChannels(CDecodeChannelMgr::kMaxChannels));
    InstallLoggingRenderer();
    NewPlayer::GetInstance();
    for (int i = 0; i < 2; ++i) {
        m_windows.push_back(std::make_unique<QWidget>());
        // The windows are given a size but are not shown here; calling winId() on them is enough
        // to create the native window that the players need.
        m_windows.back()->resize(352, 288);
    }

    m_sim = std::make_unique<devsim::Simulator>();
    QVERIFY(m_sim->Start());
    devsim::DeviceSpec spec;
    spec.name = "Archive recorder";
    spec.analogChannels = 2;
    spec.recordDays = 1;
    spec.recordFrom = kDay.toString(Qt::ISODate).toStdString();
    spec.recordSegmentMinutes = 1; // a minute of video each: played through at 16x in seconds
    m_simDevice = m_sim->AddDevice(spec);
    QVERIFY(m_simDevice >= 0);
}

void TestPlaybackE2eDevice::init()
{
    QString why;
    QVERIFY2(m_rig.Start(m_sim->Port(m_simDevice), false, &why), qPrintable(why));
    // Drops what the rig's start made the device receive, so that Controls() counts from zero in
    // each test.
    m_sim->ClearReceived(m_simDevice);
    // Lets a single test be run by name: the list is fetched here if no earlier test did so. The
    // query test is left out because it runs QueryDay() itself.
    if (!m_day.entries &&
        QString(QTest::currentTestFunction()) != QLatin1String("queryTheDayInParts"))
        QueryDay();
}

void TestPlaybackE2eDevice::cleanup()
{
    m_rig.Stop();
    // Waits until the device has seen the connection close, so the next test doesn't start while
    // the old one is still open.
    QVERIFY(
        devsim::Simulator::WaitFor([&] { return m_sim->Connections(m_simDevice) == 0; }, kWaitMs));
}

void TestPlaybackE2eDevice::cleanupTestCase()
{
    // The order matters: the device goes first, then the player and the decode channels while
    // their windows still exist, and last the program tree, because the play library was loaded
    // from it.
    m_sim.reset();
    NewPlayer::ReleaseInstance();
    CDecodeChannelMgr::ReleaseInstance();
    m_windows.clear();
    m_tree.reset();
}

// Fetches the first 200 entries of the day in two requests under one query id. A failed check
// returns from this function alone and not from its caller, so both callers have it as their last
// step.
void TestPlaybackE2eDevice::QueryDay()
{
    const int queryId = ++m_nextId;
    RECORD_QUERY q{};
    q.deviceId = int(m_rig.Device());
    q.channel = kChannel;
    q.startTime = uint32_t(Midnight());
    // The last second of the day, 23:59:59, as 86400 would already be the next midnight.
    q.endTime = uint32_t(Midnight() + 86399);
    q.recordType = 0;
    q.maxResults = 100; // less than the day holds: the search runs in two parts
    Registry()->StoreQuery(queryId, q);

    QCOMPARE(m_rig.Request(QueryRecordFilesRequest{queryId}.Encode()), 0);
    RecordQueryResult part;
    QCOMPARE(Registry()->GetQueryResult(queryId, &part), 0);
    QCOMPARE(part.total, 100);
    QCOMPARE(part.lastBatch, 100);
    // The next part runs from the end of the last entry found.
    QCOMPARE(Registry()->SetQueryNext(queryId, part.Entry(99)->endTime), 0);
    QCOMPARE(m_rig.Request(QueryRecordFilesRequest{queryId}.Encode()), 0);
    QCOMPARE(Registry()->GetQueryResult(queryId, &m_day), 0);

    int expected = 0;
    // Counts the recordings that overlap the day; one that ends exactly at midnight doesn't count.
    // More than 200 are needed so that both parts come back full.
    for (const devsim::Recording &r : m_sim->Recordings(m_simDevice, kChannel))
        expected += r.type < 10 && r.start < Midnight() + 86400 && r.end > Midnight();
    QVERIFY(expected > 200);
    // The second part is added to the first under the same id: total is 100 + 100, while lastBatch
    // counts the second part alone.
    QCOMPARE(m_day.total, 200);
    QCOMPARE(m_day.lastBatch, 100);
    // Strictly rising start times also show that the second part doesn't repeat the entry where
    // the first one stopped.
    for (int i = 1; i < m_day.total; ++i)
        QVERIFY(Day(i).startTime > Day(i - 1).startTime);
    QCOMPARE(QByteArray(Day(0).fileName),
             QByteArray(m_sim->Recordings(m_simDevice, kChannel).front().name.c_str()));
}

void TestPlaybackE2eDevice::queryTheDayInParts()
{
    QueryDay();
}

// Plays playback window n's decode channel 16 times as fast, as its fast button does.
static void Fastest(int window)
{
    // The playback windows' decode channels start at 64, so window 1 has channel 65.
    CDecodeChannel *channel = CDecodeChannelMgr::GetInstance()->GetChannel(64 + window);
    QVERIFY(channel);
    // Each step doubles the speed: 2, 4, 8, 16. A recording of 60 seconds then plays in about 4.
    for (int i = 0; i < 4; ++i)
        channel->PlayFast(0);
}

// Pictures in the window, a position that rises, one end report once the window has shown the
// recording (which the device sent well before).
void TestPlaybackE2eDevice::playFileIntoWindow()
{
    QWidget *w = m_windows[0].get();
    // The windows are shared between tests and their picture counts run on, so the test counts
    // from the current number.
    const int before = PictureLog::Get().Pictures(w);
    const Series_Play_Info_t r = FileRequest(6, w);
    QCOMPARE(Start(r.sessionId, PLAYBACK_MODE_FILE), 0);
    QVERIFY(PictureLog::Get().WaitPictures(w, before + 10, kWaitMs));
    Fastest(0);
    QVERIFY(WaitProgress(r.sessionId, [](int v) { return v == kPlaybackEndValue; }));
    QTest::qWait(1500); // the end is not reported again in this time
    QList<int> values = Progress(r.sessionId);
    QCOMPARE(values.count(kPlaybackEndValue), 1);
    QCOMPARE(values.last(), kPlaybackEndValue);
    // With the end report taken off, the checks below apply to positions only.
    values.removeLast();
    QVERIFY2(values.size() >= 2,
             qPrintable(QStringLiteral("%1 progress reports").arg(values.size())));
    // A slow machine may report one picture's time twice; it never goes back.
    for (int i = 1; i < values.size(); ++i)
        QVERIFY(values[i] >= values[i - 1]);
    QVERIFY(values.last() > values.first() && values.last() < 1000);
    QCOMPARE(Stop(r.sessionId, PLAYBACK_MODE_FILE), 0);
    // Stopping must also remove the session from the model, not just return 0.
    auto *model = dynamic_cast<CPlayBackMdl *>(m_rig.Gui().Hub()->GetModel(MODULE_PLAYBACK));
    QVERIFY(model);
    QCOMPARE(model->SessionCount(), 0);
}

void TestPlaybackE2eDevice::playByTimeAcrossTwoRecordings()
{
    QWidget *w = m_windows[1].get();
    const int before = PictureLog::Get().Pictures(w);
    const TIME_PLAY_INFO r = TimeRequest(Day(10).startTime, Day(11).endTime, w, 1);
    QCOMPARE(Start(r.sessionId, PLAYBACK_MODE_TIME), 0);
    QVERIFY(PictureLog::Get().WaitPictures(w, before + 10, kWaitMs));
    Fastest(1);
    // Progress is in epoch seconds here, so a value past the end of entry 10 can only come from
    // entry 11. The end is reported as spanEnd itself and not as kPlaybackEndValue.
    const qint64 boundary = Day(10).endTime;
    QVERIFY(WaitProgress(r.sessionId, [&](int v) { return v > boundary; }));
    QVERIFY(WaitProgress(r.sessionId, [&](int v) { return v == int(r.spanEnd); }));
    QTest::qWait(1500); // the end is not reported again in this time
    QCOMPARE(Progress(r.sessionId).count(int(r.spanEnd)), 1);
    QCOMPARE(Stop(r.sessionId, PLAYBACK_MODE_TIME), 0);
}

void TestPlaybackE2eDevice::pauseSpeedAndSeek()
{
    QWidget *w = m_windows[0].get();
    const int before = PictureLog::Get().Pictures(w);
    // Five recordings of a minute each, played at normal speed at first, leave enough video for
    // all the steps, and two recordings from the seek target on.
    const TIME_PLAY_INFO r = TimeRequest(Day(20).startTime, Day(24).endTime, w, 0);
    QCOMPARE(Start(r.sessionId, PLAYBACK_MODE_TIME), 0);
    QVERIFY(PictureLog::Get().WaitPictures(w, before + 3, kWaitMs));

    // The same request pauses and resumes: the first sends control 0, the second control 1.
    // Waiting for each control before the next request keeps the two apart.
    QCOMPARE(m_rig.Request(PausePlaybackRequest{r.sessionId, PLAYBACK_MODE_TIME}.Encode()), 0);
    QTRY_COMPARE_WITH_TIMEOUT(Controls(0, 0), 1, kWaitMs);
    QCOMPARE(m_rig.Request(PausePlaybackRequest{r.sessionId, PLAYBACK_MODE_TIME}.Encode()), 0);
    QTRY_COMPARE_WITH_TIMEOUT(Controls(1, 0), 1, kWaitMs);

    // The third field selects the control, 1 giving code 3 and 0 giving code 4, and the last field
    // arrives as its value.
    QCOMPARE(m_rig.Request(PlaybackSpeedRequest{r.sessionId, 1, 1, 2}.Encode()), 0);
    QTRY_COMPARE_WITH_TIMEOUT(Controls(3, 2), 1, kWaitMs);
    QCOMPARE(m_rig.Request(PlaybackSpeedRequest{r.sessionId, 1, 0, 1}.Encode()), 0);
    QTRY_COMPARE_WITH_TIMEOUT(Controls(4, 1), 1, kWaitMs);

    // The window moved the play start; the session restarts there.
    const qint64 target = Day(23).startTime;
    // The seek request holds no position, only the id and mode, so playStart must be changed in
    // the registry before it is sent.
    QVERIFY(Registry()->UpdateTimeSession(r.sessionId,
                                          [&](TIME_PLAY_INFO &t) { t.playStart = target; }));
    SeekPlaybackRequest seek;
    seek.sessionId = r.sessionId;
    seek.mode = PLAYBACK_MODE_TIME;
    QCOMPARE(m_rig.Request(seek.Encode()), 0);
    // The list only grows, so this size is the index of the first report after the seek returned.
    // That report must already be at or past the target; a late one from the old position would
    // fail the test.
    const int seekAt = Progress(r.sessionId).size();
    QVERIFY(QTest::qWaitFor([&] { return Progress(r.sessionId).size() > seekAt; }, kWaitMs));
    QVERIFY(Progress(r.sessionId)[seekAt] >= target);
    QCOMPARE(Stop(r.sessionId, PLAYBACK_MODE_TIME), 0);
}

void TestPlaybackE2eDevice::downloadFileIsByteEqual()
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/record.h264");
    Series_Play_Info_t r = FileRequest(30, m_windows[0].get());
    QCOMPARE(Start(r.sessionId, PLAYBACK_MODE_DOWNLOAD_FILE, 0, path), 0);
    QVERIFY(WaitProgress(r.sessionId, [](int v) { return v == kPlaybackEndValue; }));
    QCOMPARE(Stop(r.sessionId, PLAYBACK_MODE_DOWNLOAD_FILE), 0);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const std::vector<uint8_t> want = m_sim->RecordingContent(m_simDevice, Day(30).fileName);
    // Without this, an empty download of an empty recording would pass as equal.
    QVERIFY(!want.empty());
    const QByteArray got = file.readAll();
    // The sizes are compared first, so memcmp can't read past the end of the shorter buffer.
    QCOMPARE(got.size(), int(want.size()));
    QVERIFY(std::memcmp(got.constData(), want.data(), want.size()) == 0);
    const QList<int> values = Progress(r.sessionId);
    QCOMPARE(values.count(kPlaybackEndValue), 1);
    for (int v : values)
        QVERIFY(v == kPlaybackEndValue || (v >= 0 && v <= 1000));
}

// The download of a span is the stream's block sequence: a file the play library plays.
void TestPlaybackE2eDevice::downloadByTimePlaysBack()
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/span.h264");
    const TIME_PLAY_INFO r = TimeRequest(Day(40).startTime, Day(40).endTime, nullptr, 0);
    QCOMPARE(Start(r.sessionId, PLAYBACK_MODE_DOWNLOAD_TIME, 0, path), 0);
    QVERIFY(WaitProgress(r.sessionId, [](int v) { return v == kPlaybackEndValue; }));
    QCOMPARE(Stop(r.sessionId, PLAYBACK_MODE_DOWNLOAD_TIME), 0);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Ensures there is data after the header, and that the four bytes of the magic number can be
    // read.
    QVERIFY(bytes.size() > int(streamformat::kSystemHeaderSize));
    uint32_t magic;
    std::memcpy(&magic, bytes.constData(), 4);
    QCOMPARE(magic, streamformat::kSystemHeaderMagic);

    QWidget *w = m_windows[1].get();
    // Window 1's decode channel, used directly here: the file is played from disk without a
    // session or the device.
    CDecodeChannel *channel = CDecodeChannelMgr::GetInstance()->GetChannel(65);
    QVERIFY(channel);
    const int before = PictureLog::Get().Pictures(w);
    QVERIFY(channel->OpenFileEx(0, 0, path.toUtf8().constData()));
    channel->AddWnd(w, w->winId());
    QVERIFY(channel->StartPlay(w->winId()));
    QVERIFY(PictureLog::Get().WaitPictures(w, before + 10, kWaitMs));
    channel->StopPlay(0, 1);
    channel->CloseFile(0);
}

QTEST_MAIN(TestPlaybackE2eDevice)
#include "tst_playback_e2e_device.moc"
