// The playback handle against the recording main window (no hub: requests are only recorded) and
// the fake play library behind the real decode channels: the day's time bar, the speed table,
// local files chained under one session by the play library's file-end reports, volume levels,
// and what the handle does with the start and stop replies.
#include "FakePlayApi.h"
#include "FakeSdkTree.h"
#include "MainWindowRecorder.h"
#include "TestSdk.h"
#include "app/GlobalContext.h"
#include "app/GlobalFunc.h"
#include "app/PlayWndInfo.h"
#include "controllers/PlaybackHandle.h"
#include "app/PlaybackRegistry.h"
#include "device/SdkManager.h"
#include "app/messages/PlaybackMessages.h"
#include "media/DecodeChannelMgr.h"
#include "media/PlaySdk.h"

#include <QtTest>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Bars are filled with this colour before painting, so a second that still holds it afterwards was
// left alone. It must differ from the record type colours under test, or painted and unpainted
// seconds would look the same.
const QRgb kGrey = qRgb(128, 128, 128);

// A wall clock time in March 2024, taken in the local time zone. The bar's date is also read back
// in local time, so 10:00:00 falls on second 36000 of the bar whatever zone the test runs in.
qint64 At(int day, int hour, int minute, int second)
{
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute, second)).toSecsSinceEpoch();
}

// Device and channel stay at their initial values here, so a test that stores the entry for a
// playback to find must set them itself. The times are narrowed to 32 bits, and a name too long
// for the field is cut and still terminated.
RECORD_FILE_INFO Entry(qint64 start, qint64 end, int type = 0, const char *name = "rec")
{
    RECORD_FILE_INFO e{};
    e.recordType = uint8_t(type);
    e.startTime = uint32_t(start);
    e.endTime = uint32_t(end);
    e.fileSize = 100;
    qstrncpy(e.fileName, name, sizeof e.fileName);
    return e;
}

// Built again on each call from the module loaded at that moment. Without an SDK the control wraps
// a null module, which initTestCase rules out through valid() before any test relies on call
// counts.
FakePlayApiControl Play()
{
    CPlaySdk *sdk = CSdkManager::GetInstance()->GetPlaySdk(0);
    return FakePlayApiControl(sdk ? sdk->GetModule() : nullptr);
}

CPlayWindows *Windows()
{
    return CGlobalContext::GetInstance()->PlayWindows();
}

// A copy of a playback window's state.
PlayWndState Wnd(int index)
{
    // Later changes to the window do not reach this copy, so the tests call Wnd() again after each
    // step instead of keeping a state.
    PlayWndState state;
    Windows()->Snapshot(CPlayWindows::PLAYBACK, index, &state);
    return state;
}

// The playback window as the handle sees it: each signal as a line, and whether it was emitted
// off the test's (GUI) thread.
class DialogRecorder
{
public:
    // Connected directly, so that the emitting thread is seen.
    void Listen(CPlaybackHandle *handle)
    {
        // The handle is both sender and context, so the connections end with it. Since cleanup
        // releases the handle after each test, init has to call Listen again on the instance it
        // gets.
        QObject::connect(
            handle, &CPlaybackHandle::sig_downloadStatus, handle,
            [this](int session, int state, const QString &text) {
                FlushDownLoadStatus(session, state, text);
            },
            Qt::DirectConnection);
        QObject::connect(
            handle, &CPlaybackHandle::sig_downloadFailed, handle,
            [this](int session, int reason) {
                Add(QStringLiteral("Failed %1 %2").arg(session).arg(reason));
            },
            Qt::DirectConnection);
        QObject::connect(
            handle, &CPlaybackHandle::sig_downloadNotAnswered, handle,
            [this](int session) { Add(QStringLiteral("Not answered %1").arg(session)); },
            Qt::DirectConnection);
        QObject::connect(
            handle, &CPlaybackHandle::sig_resetWindow, handle,
            [this](int window) { ResetWndBtnStatus(window); }, Qt::DirectConnection);
    }
    void FlushDownLoadStatus(int sessionId, int state, const QString &text)
    {
        // The text is reduced to present or absent, so the tests do not depend on its wording:
        // session 7, state 1 with a message is recorded as "Flush 7 1 text".
        Add(QStringLiteral("Flush %1 %2 %3")
                .arg(sessionId)
                .arg(state)
                .arg(text.isEmpty() ? "-" : "text"));
    }
    void ResetWndBtnStatus(int window)
    {
        // Only the four bound windows leave a line; a reset for a window number such as -1 is
        // dropped without trace.
        if (window >= 0 && window < 4)
            Add(QStringLiteral("Reset %1").arg(window));
    }
    void Clear()
    {
        // The lock is needed because direct connections run the recording code on whichever thread
        // emits, possibly while the test thread clears or reads the lines.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
        offGuiThread = false;
    }
    QStringList Lines()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    std::atomic<bool> offGuiThread{false};

private:
    void Add(const QString &line)
    {
        // Holding the lock here keeps appends from several threads apart. The thread flag is only
        // ever raised in this method, so one emission off the GUI thread stays visible until
        // Clear().
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines << line;
        if (QThread::currentThread() != qApp->thread())
            offGuiThread = true;
    }
    std::mutex m_mutex;
    QStringList m_lines;
};

} // namespace

// Lets QList<RECORD_FILE_INFO> travel through a QVariant, which QTest needs for the "entries"
// column of the time bar table.
Q_DECLARE_METATYPE(RECORD_FILE_INFO)

class TestPlaybackHandle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void timeBarSpans_data();
    void timeBarSpans();
    void playByTimePaintsTheWindowsBar();
    void playByTimeNeedsAPlaybackWindow();
    void speedTable_data();
    void speedTable();
    void volumeLevels();
    void threeLocalFilesChained();
    void downloadStartReply_data();
    void downloadStartReply();
    void failedPlaybackStartResetsTheWindow();
    void stopReplyPlaysTheFollowUp();
    void localFileWaitsForTheRemoteStop_data();
    void localFileWaitsForTheRemoteStop();
    void lateStopAnswerLeavesTheNextPlaybackAlone_data();
    void lateStopAnswerLeavesTheNextPlaybackAlone();

private:
    // A remote playback in the window, by time or by file: its session id.
    int PlayRemote(int window, bool byTime);
    // The answer of the playback model to a posted stop, as the playback window hands it on.
    void AnswerStop(const MODEL_MESSAGE_HEAD &stop);
    Series_Play_Info_t FileRequest(int window, const QList<RECORD_FILE_INFO> &files);

    FakeSdkTree m_tree;
    MainWindowRecorder m_gui;
    DialogRecorder m_dialog;
    // The address of each widget serves as its window key, in the binding as well as in the
    // requests, so the widgets must stay in place while the windows are bound.
    QWidget m_windows[4];
    CPlaybackHandle *m_handle = nullptr;
};

// Runs once, before the first init(). Window i is bound to the key &m_windows[i] and the handle
// 1000 + i, and FileRequest() builds the same pair; change both together.
void TestPlaybackHandle::initTestCase()
{
    QVERIFY(LoadFakeLiveSdk(m_tree, FakeSdkTree::fakePlayApi()));
    QVERIFY(Play().valid());
    QVERIFY(CDecodeChannelMgr::GetInstance()->CreateChannels(CDecodeChannelMgr::kMaxChannels));
    for (int i = 0; i < 4; ++i)
        Windows()->Bind(CPlayWindows::PLAYBACK, i, &m_windows[i], WId(1000 + i));
}

// Call counts, stored sessions and dialog lines start empty for each test, because the tests
// compare exact counts. The recorder is started before the handle is fetched and used, so what the
// handle posts is caught from its first message on.
void TestPlaybackHandle::init()
{
    Play().reset();
    CPlaybackRegistry::GetInstance()->Clear();
    m_gui.Start(nullptr);
    m_dialog.Clear();
    m_handle = CPlaybackHandle::GetInstance();
    m_dialog.Listen(m_handle);
}

// The windows are stopped while the handle and the recorder still exist, so stops posted here are
// recorded and then thrown away by Clear() instead of showing up in the next test.
void TestPlaybackHandle::cleanup()
{
    m_handle->StopAllWindows();
    CPlaybackHandle::ReleaseInstance();
    m_gui.Stop();
    m_gui.Clear();
}

// The session id is left unset: PlayRecordFile() and DownloadRecordFile() take the request by
// reference, and the tests read the id from it afterwards.
Series_Play_Info_t TestPlaybackHandle::FileRequest(int window, const QList<RECORD_FILE_INFO> &files)
{
    Series_Play_Info_t r;
    r.deviceId = 5;
    r.channel = 1;
    r.wndIndex = window;
    r.wndKey = quintptr(&m_windows[window]);
    r.wndHandle = quintptr(1000 + window);
    r.files.assign(files.begin(), files.end());
    return r;
}

void TestPlaybackHandle::timeBarSpans_data()
{
    QTest::addColumn<QList<RECORD_FILE_INFO>>("entries");
    QTest::addColumn<int>("day");  // the bar's day of the month
    // The range is half open, so equal values such as 0 and 0 mean that nothing may be painted.
    QTest::addColumn<int>("from"); // painted seconds [from, to) in the last entry's colour
    QTest::addColumn<int>("to");

    // 10:00:00 is 10 * 3600 = 36000, and five seconds are painted, 36000 to 36004; the end second
    // itself is not.
    QTest::newRow("five seconds") << QList<RECORD_FILE_INFO>{Entry(At(5, 10, 0, 0), At(5, 10, 0, 5),
                                                                   1)}
                                  << 5 << 36000 << 36005;
    // 23:59:00 is second 86340. The recording runs on into the next day, but painting stops before
    // 86399, so 59 seconds get the colour.
    QTest::newRow("past midnight")
        << QList<RECORD_FILE_INFO>{Entry(At(5, 23, 59, 0), At(6, 0, 10, 0), 2)} << 5 << 86340
        << 86399;
    // The start lies before the bar's day and is cut to second 0; the end at 00:10:00 gives 600.
    QTest::newRow("from the evening before")
        << QList<RECORD_FILE_INFO>{Entry(At(4, 23, 50, 0), At(5, 0, 10, 0), 2)} << 5 << 0 << 600;
    QTest::newRow("on the day before")
        << QList<RECORD_FILE_INFO>{Entry(At(4, 10, 0, 0), At(4, 11, 0, 0), 2)} << 5 << 0 << 0;
    // 7200 seconds after 23:00 is 01:00 on the first of April, so the end must be compared as a
    // point in time and not by its day number, which would be smaller than 31.
    QTest::newRow("into next month")
        << QList<RECORD_FILE_INFO>{Entry(At(31, 23, 0, 0), At(31, 23, 0, 0) + 7200, 0)} << 31
        << 82800 << 86399;
    // 01:30:00 is second 5400. The second entry lies inside the first and wins there because it
    // comes later in the list.
    QTest::newRow("later overwrites")
        << QList<RECORD_FILE_INFO>{Entry(At(5, 1, 0, 0), At(5, 2, 0, 0), 0),
                                   Entry(At(5, 1, 30, 0), At(5, 1, 30, 10), 3)}
        << 5 << 5400 << 5410;
    // A reversed recording paints nothing, rather than a range counted backwards or wrapped
    // around.
    QTest::newRow("ends before it starts")
        << QList<RECORD_FILE_INFO>{Entry(At(5, 12, 0, 0), At(5, 11, 0, 0), 1)} << 5 << 0 << 0;
}

void TestPlaybackHandle::timeBarSpans()
{
    QFETCH(QList<RECORD_FILE_INFO>, entries);
    QFETCH(int, day);
    QFETCH(int, from);
    QFETCH(int, to);
    RecordQueryResult result;
    result.total = entries.size();
    result.entries =
        std::make_shared<std::vector<RECORD_FILE_INFO>>(entries.begin(), entries.end());
    // PaintTimeBar() gets a bare pointer without a length, so the buffer must hold kTimeBarSeconds
    // values.
    std::vector<QRgb> bar(CPlayWndInfo::kTimeBarSeconds, kGrey);
    CPlaybackHandle::PaintTimeBar(result, bar.data(),
                                  QDateTime::fromSecsSinceEpoch(At(day, 0, 0, 0)).date());

    // The expected range belongs to the last entry, the one painted on top.
    const QRgb colour = RecordTypeColor(entries.last().recordType);
    QVERIFY(colour != kGrey);
    for (int s = from; s < to; ++s)
        QCOMPARE(bar[size_t(s)], colour);
    // The second at "to" is the first one past the range and must not have the colour. With
    // several entries this check always passes, and the else branch below looks at second 5410
    // instead.
    if (to > 0)
        QVERIFY(bar[size_t(to)] != colour || entries.size() > 1);
    // The last second of the day stays grey in all the rows, even where the recording goes on past
    // midnight.
    QCOMPARE(bar[86399], kGrey);
    if (entries.size() == 1) {
        // Counting over the whole bar finds stray seconds that the loop above would miss. When
        // nothing is to be painted the count must be 0.
        const int painted = int(std::count(bar.begin(), bar.end(), colour));
        QCOMPARE(painted, to - from);
    } else {
        // The earlier entry keeps the seconds around the later one.
        QCOMPARE(bar[3600], RecordTypeColor(entries.first().recordType));
        QCOMPARE(bar[5410], RecordTypeColor(entries.first().recordType));
    }
}

// The request carries no recordings, so the colours can only come from the query result stored
// beforehand under the same device and channel.
void TestPlaybackHandle::playByTimePaintsTheWindowsBar()
{
    RECORD_FILE_INFO e = Entry(At(5, 10, 0, 0), At(5, 10, 0, 5), 1);
    e.deviceId = 5;
    e.channel = 1;
    CPlaybackRegistry::GetInstance()->AppendQueryResult(40, &e, 1);

    TIME_PLAY_INFO request;
    request.deviceId = 5;
    request.channel = 1;
    request.wndIndex = 2;
    request.spanStart = At(5, 0, 0, 0);
    request.spanEnd = At(5, 23, 59, 59);
    QVERIFY(m_handle->PlayByTime(request));
    QVERIFY(request.sessionId > 0);
    // The test never set the key; the handle filled it in from the window bound at index 2.
    QCOMPARE(request.wndKey, quintptr(&m_windows[2]));

    const QList<MODEL_MESSAGE_HEAD> posted = m_gui.Posted(CMD_START_PLAYBACK);
    QCOMPARE(posted.size(), 1);
    QCOMPARE(StartPlaybackRequest::Decode(posted[0]).sessionId, request.sessionId);
    QCOMPARE(StartPlaybackRequest::Decode(posted[0]).mode, int(PLAYBACK_MODE_TIME));
    TIME_PLAY_INFO stored;
    QVERIFY(CPlaybackRegistry::GetInstance()->FindTimeSession(request.sessionId, &stored));

    // Both are already set though no reply has arrived: the window counts as playing remotely from
    // the moment the request is posted, with the start marked as pending.
    QCOMPARE(Wnd(2).m_nPlayMode, int(CPlayWndInfo::PLAY_REMOTE));
    QCOMPARE(int(Wnd(2).m_byStartPending), 1);
    std::vector<QRgb> bar;
    // The pixels are copied inside the callback, so the test does not keep a pointer into the
    // window's own data. A window without a bar leaves the vector empty, which the check below
    // reports.
    Windows()->Read(CPlayWindows::PLAYBACK, 2, [&bar](const CPlayWndInfo &info) {
        if (info.TimeBarData())
            bar.assign(info.TimeBarData(), info.TimeBarData() + CPlayWndInfo::kTimeBarSeconds);
    });
    QVERIFY(!bar.empty());
    QCOMPARE(bar[35999], kGrey);
    QCOMPARE(bar[36000], RecordTypeColor(1));
    QCOMPARE(bar[36005], kGrey);
}

// Windows are numbered 0 to 3, so 4 is the first index outside. The refusal must come before a
// session id is given out or a message is posted.
void TestPlaybackHandle::playByTimeNeedsAPlaybackWindow()
{
    TIME_PLAY_INFO request;
    request.wndIndex = 4;
    QVERIFY(!m_handle->PlayByTime(request));
    QCOMPARE(request.sessionId, 0);
    QVERIFY(m_gui.Posted().isEmpty());

    // Multi-play with no window playing sends no seek.
    QList<TIME_PLAY_INFO> none;
    m_handle->StartMultiTimePlayback(none);
    QVERIFY(!m_handle->IsMultiPlay());
    // A list with one request switches multi-play on, even though its window index is not valid;
    // the seek then finds nothing to act on and returns false.
    QList<TIME_PLAY_INFO> one{request};
    m_handle->StartMultiTimePlayback(one);
    QVERIFY(m_handle->IsMultiPlay());
    QVERIFY(!m_handle->SeekTimePlayback(request));
    QVERIFY(m_gui.Posted(CMD_SEEK_PLAYBACK).isEmpty());
}

// 1024 is normal speed and each step doubles or halves it, between 128 and 8192. The level counts
// the doublings or halvings away from normal: 8192 = 1024 * 2^3 and 128 = 1024 / 2^3 both give
// level 3. Direction is 1 at or above normal and 0 below it, so slowing 2048 down to 1024 sends
// level 0 with direction 1. Refused rows have no message, and their level and direction go unused.
void TestPlaybackHandle::speedTable_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<bool>("fast");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("newSpeed");

    QTest::newRow("fast to the top") << 4096 << true << false << true << 3 << 1 << 8192;
    QTest::newRow("fast at the top") << 8192 << true << false << false << 0 << 0 << 8192;
    QTest::newRow("slow from normal") << 1024 << false << false << true << 1 << 0 << 512;
    QTest::newRow("slow to normal") << 2048 << false << false << true << 0 << 1 << 1024;
    QTest::newRow("slow to the bottom") << 256 << false << false << true << 3 << 0 << 128;
    QTest::newRow("slow at the bottom") << 128 << false << false << false << 0 << 0 << 128;
    QTest::newRow("fast while paused") << 1024 << true << true << false << 0 << 0 << 1024;
}

void TestPlaybackHandle::speedTable()
{
    QFETCH(int, speed);
    QFETCH(bool, fast);
    QFETCH(bool, paused);
    QFETCH(bool, ok);
    QFETCH(int, level);
    QFETCH(int, direction);
    QFETCH(int, newSpeed);

    Series_Play_Info_t request = FileRequest(1, {Entry(At(5, 9, 0, 0), At(5, 9, 30, 0))});
    QVERIFY(m_handle->PlayRecordFile(request));
    // The speed is written straight into the window, so each row tests one step from a known value
    // instead of a chain of steps. A play status of 2 is what the handle treats as paused.
    Windows()->Update(CPlayWindows::PLAYBACK, 1, [&](CPlayWndInfo &info) {
        info.m_nSpeed = speed;
        if (paused)
            info.m_nPlayStatus = 2;
    });
    QCOMPARE(fast ? m_handle->PlayFast(1) : m_handle->PlaySlow(1), ok);

    const QList<MODEL_MESSAGE_HEAD> posted = m_gui.Posted(CMD_PLAYBACK_SPEED);
    // A refused step posts nothing, and the last check shows that it leaves the speed as it was.
    QCOMPARE(posted.size(), ok ? 1 : 0);
    if (ok) {
        // An accepted step goes two ways: as a message with level and direction, and as a single
        // call into the play library for the window's own decode channel. This local hides the
        // fetched "speed" inside the block.
        const PlaybackSpeedRequest speed = PlaybackSpeedRequest::Decode(posted[0]);
        QCOMPARE(speed.sessionId, request.sessionId);
        QCOMPARE(speed.kind, 0);
        QCOMPARE(speed.level, level);
        QCOMPARE(speed.direction, direction);
        QCOMPARE(Play().call_count(fast ? "PlayApi_PlayFast" : "PlayApi_PlaySlow"), 1);
    }
    QCOMPARE(Wnd(1).m_nSpeed, newSpeed);
}

void TestPlaybackHandle::volumeLevels()
{
    Series_Play_Info_t request = FileRequest(0, {Entry(At(5, 9, 0, 0), At(5, 9, 30, 0))});
    QVERIFY(m_handle->PlayRecordFile(request));
    for (int v = 0; v <= 10; ++v) {
        QVERIFY(m_handle->SetVolume(0, v));
        // A channel that reports back the volume it was given.
        const QStringList args =
            QString::fromStdString(Play().last_args("PlayApi_SetVolume")).split(',');
        // Volume steps are scaled by 6553, so 10 becomes 65530, which still fits into 16 bits.
        QCOMPARE(args.value(1).toInt(), v * 6553);
        Play().set_result("PlayApi_GetVolume", args.value(1).toInt());
        // Reading back divides the scale out again: 3 is sent as 19659 and returns as 3. A level
        // of 0 is reported as 1, the lowest value GetVolume() gives here.
        QCOMPARE(m_handle->GetVolume(0), v == 0 ? 1 : v);
    }
    QCOMPARE(m_handle->GetVolume(3), 1); // idle window
}

// One PlayLocalFile() call stores all three files under one session but opens only the first; each
// later one is opened when the file before it ends.
void TestPlaybackHandle::threeLocalFilesChained()
{
    Series_Play_Info_t request =
        FileRequest(1, {Entry(At(5, 1, 0, 0), At(5, 2, 0, 0), 0, "/rec/3_a.h264"),
                        Entry(At(5, 2, 0, 0), At(5, 3, 0, 0), 0, "/rec/3_b.h264"),
                        Entry(At(5, 3, 0, 0), At(5, 4, 0, 0), 0, "/rec/3_c.h264")});
    request.localFlag = 1;
    QVERIFY(m_handle->PlayLocalFile(request, true));
    const int session = Wnd(1).m_nSessionId;
    Series_Play_Info_t stored;
    QVERIFY(CPlaybackRegistry::GetInstance()->FindFileSession(session, &stored));
    QCOMPARE(stored.files.size(), size_t(3));
    QCOMPARE(Play().call_count("PlayApi_OpenFileEx"), 1);
    QVERIFY(QString::fromStdString(Play().last_args("PlayApi_OpenFileEx")).contains("3_a.h264"));

    const char *next[] = {"3_b.h264", "3_c.h264"};
    for (int i = 0; i < 2; ++i) {
        // Window 1 decodes on kFirstDecodeChannel + 1, so the file-end report has to be fired for
        // that channel.
        QCOMPARE(Play().fire_file_end(CPlaybackHandle::kFirstDecodeChannel + 1), 1);
        // The report arrives on another thread and is handled in this thread's event loop, so the
        // test has to wait while events run. The first file was opened before the loop, hence i +
        // 2: two opens after the first end, three after the second.
        QTRY_COMPARE(Play().call_count("PlayApi_OpenFileEx"), i + 2);
        QVERIFY(QString::fromStdString(Play().last_args("PlayApi_OpenFileEx")).contains(next[i]));
        QCOMPARE(Wnd(1).m_nPlayMode, int(CPlayWndInfo::PLAY_LOCAL_FILE));
        QCOMPARE(Wnd(1).m_nSessionId, session);
    }
    // With no file left after the third, the same report ends the playback and the window goes
    // idle instead of opening anything.
    QCOMPARE(Play().fire_file_end(CPlaybackHandle::kFirstDecodeChannel + 1), 1);
    QTRY_COMPARE(m_dialog.Lines().count(QStringLiteral("Reset 1")), 3);
    QCOMPARE(Wnd(1).m_nPlayMode, int(CPlayWndInfo::PLAY_IDLE));
    QCOMPARE(Play().call_count("PlayApi_OpenFileEx"), 3);
    // As many closes as opens: no file stays open on the channel after the chain.
    QCOMPARE(Play().call_count("PlayApi_CloseFile"), 3);
    // The file-end reports came on the play library's thread; the windows were handled here.
    QVERIFY(!m_dialog.offGuiThread);
    QVERIFY(m_gui.Posted().isEmpty());
}

// The %1 in a status stands for the session id, known only once the download has been started.
// Only result 0 keeps the stored request; the other results drop it, including the positive one,
// which shows nothing.
void TestPlaybackHandle::downloadStartReply_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("failure");    // why the reply says a download was refused
    QTest::addColumn<QString>("status"); // empty: none shown
    QTest::addColumn<bool>("kept");      // the request stays stored

    const int other = DOWNLOAD_FAILURE_OTHER;
    QTest::newRow("started") << 0 << other << "Flush %1 1 text" << true;
    QTest::newRow("busy channel") << -10 << other << "Failed %1 0" << false;
    // A start that cannot be made or that the device refuses fails, saying why.
    QTest::newRow("no file: folder not writable")
        << -9 << int(DOWNLOAD_FAILURE_NOT_WRITTEN) << "Failed %1 2" << false;
    QTest::newRow("no file: disk full")
        << -9 << int(DOWNLOAD_FAILURE_DISK_FULL) << "Failed %1 1" << false;
    QTest::newRow("no file: path too long")
        << -9 << int(DOWNLOAD_FAILURE_PATH_TOO_LONG) << "Failed %1 3" << false;
    QTest::newRow("device refused")
        << -11 << int(DOWNLOAD_FAILURE_REFUSED) << "Failed %1 4" << false;
    // One that met no answer goes back to its queue, to be tried again.
    QTest::newRow("no answer") << -12 << int(DOWNLOAD_FAILURE_NO_ANSWER) << "Not answered %1"
                               << false;
    QTest::newRow("failed") << -1 << other << "Flush %1 0 text" << false;
    QTest::newRow("positive") << 1 << other << QString() << false;
}

void TestPlaybackHandle::downloadStartReply()
{
    QFETCH(int, result);
    QFETCH(int, failure);
    QFETCH(QString, status);
    QFETCH(bool, kept);

    // A file that was at the save path before the download must survive a failed start.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clip.h264"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("before");
    file.close();

    // Each row runs once for a download by file and once by time, as the two kinds are kept in
    // separate session lookups but must react alike.
    for (bool byTime : {false, true}) {
        // Without this the second round would also see the first round's start message, and the
        // count of one would fail.
        m_gui.Clear();
        int session = 0;
        if (byTime) {
            TIME_PLAY_INFO request;
            QVERIFY(m_handle->DownloadByTime(request, path));
            session = request.sessionId;
        } else {
            Series_Play_Info_t request = FileRequest(0, {Entry(At(5, 1, 0, 0), At(5, 2, 0, 0))});
            QVERIFY(m_handle->DownloadRecordFile(request, path));
            session = request.sessionId;
        }
        const QList<MODEL_MESSAGE_HEAD> posted = m_gui.Posted(CMD_START_PLAYBACK);
        QCOMPARE(posted.size(), 1);
        const StartPlaybackRequest start = StartPlaybackRequest::Decode(posted[0]);
        QCOMPARE(start.mode, byTime ? 3 : 2);
        QCOMPARE(start.savePath, path);

        // The reply is a copy of the posted request with its kind and result changed, then
        // overlaid with the reply's own fields.
        MODEL_MESSAGE_HEAD reply = posted[0];
        reply.kind = MSG_REPLY;
        reply.result = result;
        StartPlaybackReply why;
        why.failure = failure;
        msgfields::WriteInto(why, reply);
        // The recorder keeps the lines of the earlier round, so only those added by this reply are
        // compared. With session 7 the disk full row must add exactly "Failed 7 1".
        const int before = m_dialog.Lines().size();
        m_handle->OnReply(posted[0], reply);
        const QStringList shown = m_dialog.Lines().mid(before);
        QCOMPARE(shown, status.isEmpty() ? QStringList() : QStringList{status.arg(session)});

        TIME_PLAY_INFO t;
        Series_Play_Info_t f;
        const bool stored = byTime ? CPlaybackRegistry::GetInstance()->FindTimeSession(session, &t)
                                   : CPlaybackRegistry::GetInstance()->FindFileSession(session, &f);
        QCOMPARE(stored, kept);
        QVERIFY(QFile::exists(path));
    }
}

void TestPlaybackHandle::failedPlaybackStartResetsTheWindow()
{
    TIME_PLAY_INFO request;
    request.deviceId = 5;
    request.wndIndex = 3;
    QVERIFY(m_handle->PlayByTime(request));
    // value(0) gives an empty message if nothing was posted, where indexing would go out of range.
    const MODEL_MESSAGE_HEAD start = m_gui.Posted(CMD_START_PLAYBACK).value(0);
    MODEL_MESSAGE_HEAD reply = start;
    reply.kind = MSG_REPLY;
    reply.result = -1;
    // The failing window is made the active one, so that its reset must also be announced through
    // sig_activeWnd with its number.
    CGlobalContext::GetInstance()->m_nActivePlaybackWnd = 3;
    QSignalSpy active(m_handle, &CPlaybackHandle::sig_activeWnd);
    m_handle->OnReply(start, reply);

    QCOMPARE(active.size(), 1);
    QCOMPARE(active[0][0].toInt(), 3);
    TIME_PLAY_INFO stored;
    QVERIFY(!CPlaybackRegistry::GetInstance()->FindTimeSession(request.sessionId, &stored));
    QCOMPARE(Wnd(3).m_nPlayMode, int(CPlayWndInfo::PLAY_IDLE));
    QCOMPARE(int(Wnd(3).m_byStartPending), 0);
    // The context is shared by all the tests and is not reset by cleanup(), so the active window
    // is put back here.
    CGlobalContext::GetInstance()->m_nActivePlaybackWnd = 0;
    // Stopping it now finds nothing to stop.
    QVERIFY(!m_handle->StopTimePlayback(request.sessionId, 0, false));
    QVERIFY(m_gui.Posted(CMD_STOP_PLAYBACK).isEmpty());
}

void TestPlaybackHandle::stopReplyPlaysTheFollowUp()
{
    // A local file session waiting to be played after the remote one stops.
    Series_Play_Info_t local =
        FileRequest(2, {Entry(At(5, 1, 0, 0), At(5, 2, 0, 0), 0, "/rec/3_x.h264")});
    // The id is chosen by the test and stored by hand: the follow-up is passed to the stop as a
    // bare session id, and its files are looked up in the registry when the reply comes.
    local.sessionId = 900;
    CPlaybackRegistry::GetInstance()->StoreFileSession(local.sessionId, local);

    Series_Play_Info_t remote = FileRequest(2, {Entry(At(5, 9, 0, 0), At(5, 9, 30, 0))});
    QVERIFY(m_handle->PlayRecordFile(remote));
    QVERIFY(m_handle->StopFilePlayback(remote.sessionId, true, local.sessionId, false));
    const MODEL_MESSAGE_HEAD stop = m_gui.Posted(CMD_STOP_PLAYBACK).value(0);
    const StopPlaybackRequest stopped = StopPlaybackRequest::Decode(stop);
    QCOMPARE(stopped.linkedWindow, -1);
    QCOMPARE(stopped.stopOnly, 1);
    QCOMPARE(stopped.followSessionId, 900);
    QCOMPARE(stopped.windowNumber, 2);

    MODEL_MESSAGE_HEAD reply = stop;
    reply.kind = MSG_REPLY;
    // The follow-up is opened within this call, as the checks below run without processing events
    // first.
    m_handle->OnReply(stop, reply);
    // No linked window: the buttons of one window only.
    QCOMPARE(m_dialog.Lines(), QStringList{QStringLiteral("Reset 2")});
    Series_Play_Info_t gone;
    QVERIFY(!CPlaybackRegistry::GetInstance()->FindFileSession(remote.sessionId, &gone));
    QCOMPARE(Play().call_count("PlayApi_OpenFileEx"), 1);
    QCOMPARE(Wnd(2).m_nPlayMode, int(CPlayWndInfo::PLAY_LOCAL_FILE));
    QCOMPARE(Wnd(2).m_nSessionId, 900);
}

// Returns 0 when the handle refuses the playback, so callers test for an id above 0. Playing in a
// window that is already busy also posts the stop of its old playback.
int TestPlaybackHandle::PlayRemote(int window, bool byTime)
{
    if (byTime) {
        TIME_PLAY_INFO request;
        request.deviceId = 5;
        request.channel = 1;
        request.wndIndex = window;
        request.spanStart = At(5, 9, 0, 0);
        request.spanEnd = At(5, 10, 0, 0);
        request.playStart = request.spanStart;
        return m_handle->PlayByTime(request) ? request.sessionId : 0;
    }
    Series_Play_Info_t request = FileRequest(window, {Entry(At(5, 9, 0, 0), At(5, 9, 30, 0))});
    return m_handle->PlayRecordFile(request) ? request.sessionId : 0;
}

// Calls OnReply() directly with a copy of the stop marked as a successful reply, which lets a test
// choose the moment the answer arrives.
void TestPlaybackHandle::AnswerStop(const MODEL_MESSAGE_HEAD &stop)
{
    MODEL_MESSAGE_HEAD reply = stop;
    reply.kind = MSG_REPLY;
    reply.result = 0;
    m_handle->OnReply(stop, reply);
}

void TestPlaybackHandle::localFileWaitsForTheRemoteStop_data()
{
    QTest::addColumn<bool>("byTime");       // the remote playback the file replaces
    QTest::addColumn<QString>("meanwhile"); // done before the model answers the stop
    QTest::addColumn<QString>("opened");    // the file opened after the answer; "": none
    QTest::addColumn<int>("mode");          // the window's state then

    const int local = CPlayWndInfo::PLAY_LOCAL_FILE, remote = CPlayWndInfo::PLAY_REMOTE,
              idle = CPlayWndInfo::PLAY_IDLE;
    QTest::newRow("into a file playback") << false << ""
                                          << "00_a.h264" << local;
    QTest::newRow("into a time playback") << true << ""
                                          << "00_a.h264" << local;
    // The second file takes the place of the waiting one, so only 00_b.h264 is ever opened.
    QTest::newRow("another file meanwhile") << false << "file"
                                            << "00_b.h264" << local;
    // A new remote playback or a stop of all windows cancels the waiting file: the late answer
    // must open nothing and leave the window's state as it is.
    QTest::newRow("a remote playback meanwhile") << false << "remote"
                                                 << "" << remote;
    QTest::newRow("stopped meanwhile") << true << "stop"
                                       << "" << idle;
}

// The playback model closes a remote playback's decode channel when it carries out the stop, on
// its own thread: a local file is opened on the channel only once the model has answered.
void TestPlaybackHandle::localFileWaitsForTheRemoteStop()
{
    QFETCH(bool, byTime);
    QFETCH(QString, meanwhile);
    QFETCH(QString, opened);
    QFETCH(int, mode);

    const int remote = PlayRemote(2, byTime);
    QVERIFY(remote > 0);
    Series_Play_Info_t file =
        FileRequest(2, {Entry(At(5, 1, 0, 0), At(5, 2, 0, 0), 4, "/rec/00_a.h264")});
    file.localFlag = 1;
    // Returns true although nothing is opened yet: the file is accepted and waits, while the stop
    // of the remote playback is posted at once.
    QVERIFY(m_handle->PlayLocalFile(file, true));
    const QList<MODEL_MESSAGE_HEAD> stops = m_gui.Posted(CMD_STOP_PLAYBACK);
    QCOMPARE(stops.size(), 1);
    QCOMPARE(StopPlaybackRequest::Decode(stops[0]).sessionId, remote);
    QCOMPARE(StopPlaybackRequest::Decode(stops[0]).windowNumber, 2);
    // Nothing is opened on the channel while the model may still hold it.
    QCOMPARE(Play().call_count("PlayApi_OpenFileEx"), 0);
    QCOMPARE(Wnd(2).m_nPlayMode, int(CPlayWndInfo::PLAY_IDLE));

    if (meanwhile == "file") {
        Series_Play_Info_t other =
            FileRequest(2, {Entry(At(5, 3, 0, 0), At(5, 4, 0, 0), 4, "/rec/00_b.h264")});
        other.localFlag = 1;
        QVERIFY(m_handle->PlayLocalFile(other, true));
    } else if (meanwhile == "remote") {
        QVERIFY(PlayRemote(2, false) > 0);
    } else if (meanwhile == "stop") {
        m_handle->StopAllWindows();
    }
    QCOMPARE(Play().call_count("PlayApi_OpenFileEx"), 0);

    // This answers the first stop, whatever has happened to the window since.
    AnswerStop(stops[0]);
    // The open is queued to the handle's thread, this one.
    QCoreApplication::processEvents();
    QCOMPARE(Play().call_count("PlayApi_OpenFileEx"), opened.isEmpty() ? 0 : 1);
    if (!opened.isEmpty())
        QVERIFY(QString::fromStdString(Play().last_args("PlayApi_OpenFileEx")).contains(opened));
    QCOMPARE(Wnd(2).m_nPlayMode, mode);
    // Still the one stop from the beginning. None of the steps in between may ask for the same
    // remote playback to be stopped again.
    QCOMPARE(m_gui.Posted(CMD_STOP_PLAYBACK).size(), 1);
}

void TestPlaybackHandle::lateStopAnswerLeavesTheNextPlaybackAlone_data()
{
    QTest::addColumn<bool>("firstByTime");
    QTest::addColumn<bool>("nextByTime");
    QTest::newRow("file after file") << false << false;
    QTest::newRow("time after file") << false << true;
    QTest::newRow("file after time") << true << false;
}

// The answer to the stop of a window's playback can come after the window's next playback has
// started: the next one keeps its buttons; a window that is idle by then is reset.
void TestPlaybackHandle::lateStopAnswerLeavesTheNextPlaybackAlone()
{
    QFETCH(bool, firstByTime);
    QFETCH(bool, nextByTime);

    QVERIFY(PlayRemote(1, firstByTime) > 0);
    // Starting in the occupied window posts the stop of the first playback, which is left
    // unanswered until the next one is running.
    const int next = PlayRemote(1, nextByTime);
    QVERIFY(next > 0);
    const MODEL_MESSAGE_HEAD stop = m_gui.Posted(CMD_STOP_PLAYBACK).value(0);
    // Drops the lines recorded while the two playbacks were started, so that the comparison below
    // covers the late answer alone.
    m_dialog.Clear();
    AnswerStop(stop);
    QCOMPARE(m_dialog.Lines(), QStringList());
    // The answer names the old session, so the window's newer session and its mode must come
    // through unchanged.
    QCOMPARE(Wnd(1).m_nSessionId, next);
    QCOMPARE(Wnd(1).m_nPlayMode, int(CPlayWndInfo::PLAY_REMOTE));

    // Its own stop's answer resets the window.
    m_handle->StopWindow(1);
    // Index 1 is the second stop posted in this test, the one for the playback now ending; index 0
    // was answered above.
    AnswerStop(m_gui.Posted(CMD_STOP_PLAYBACK).value(1));
    QCOMPARE(m_dialog.Lines(), QStringList{QStringLiteral("Reset 1")});
}

// Creates the QApplication before the test object, which the QWidget members of the class need in
// order to be constructed.
QTEST_MAIN(TestPlaybackHandle)
#include "tst_playback_handle.moc"
