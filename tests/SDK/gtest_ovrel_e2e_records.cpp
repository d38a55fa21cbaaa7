// Record query, playback and download through the adapter, its vendor layer and the recordings
// of the simulated device on 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "OvrelSDK.h"
#include "OvrelSDKError.h"
#include "StreamFormat.h"
#include "devsim.h"
#include "kestrin.h"
#include "kestrin_wire.h"

namespace {

using devsim::Simulator;
namespace sf = streamformat;

// How long a step waits for the device: only a hang guard, generous for a loaded machine under a
// sanitizer, where a device encoding a minute of recording can take many seconds.
constexpr int kWait = 60000;

// Local time of a date.
int64_t Local(int year, int month, int day, int hour, int minute, int second = 0)
{
    // tm counts years from 1900 and months from 0, so March 2026 goes in as 126 and 2.
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // With -1 mktime decides itself whether daylight saving applied on that date. Left at the zero
    // of tm{} it would read the time as standard time, and a summer date would come out shifted in
    // a zone that changes its clocks.
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}

// What one query handed to OnQuery, shared between the test's thread and the thread the callback
// runs on; lock guards the fields while both are at work. The callback holds a plain pointer to
// it, so a test has to see Wait() succeed before the object goes out of scope.
struct QueryResult
{
    std::mutex lock;
    std::condition_variable cv;
    bool done = false;
    int calls = 0;
    // Starts at -2 because -1 (failed) and 0 (nothing found) are real answers; a -2 in a test's
    // message means that no callback came.
    int count = -2;
    std::vector<RECORD_FILE_INFO> files;
    // The callback waits here until released (to hold the query thread).
    bool hold = false;
    // Set on entry to the callback whether or not it is held, so a test can tell that the query
    // has got as far as its callback.
    bool holding = false;

    // Waits for the end of the callback, not its start: while hold is set, done stays false.
    // Returns false after kWait, which the tests turn into a failure with ASSERT_TRUE.
    bool Wait()
    {
        std::unique_lock<std::mutex> l(lock);
        return cv.wait_for(l, std::chrono::milliseconds(kWait), [&] { return done; });
    }
};

// Copies the rows into the QueryResult behind user, so that the tests can look at them after the
// callback has returned. A count of -1 or 0 leaves files empty in a fresh result; calls counts the
// callbacks, which lets a test notice a second one for the same query.
void OnQuery(const RECORD_FILE_INFO *files, int count, void *user)
{
    auto *r = static_cast<QueryResult *>(user);
    std::unique_lock<std::mutex> l(r->lock);
    ++r->calls;
    r->count = count;
    if (count > 0)
        r->files.assign(files, files + count);
    // Announced before the wait below, which gives up the lock while it sleeps. That lets the test
    // take the lock, see holding and clear hold. Without a hold the condition is true at once and
    // the callback goes straight on.
    r->holding = true;
    r->cv.notify_all();
    r->cv.wait_for(l, std::chrono::milliseconds(kWait), [&] { return !r->hold; });
    // Comes last and under the lock: Wait() can't return until this thread lets go of the lock, so
    // the result is still there for the notify that follows.
    r->done = true;
    r->cv.notify_all();
}

// Starts a query; the thread of the one before may still be finishing after its callback.
int StartQuery(const RECORD_QUERY *q, QueryResult *result)
{
    // Any result other than 0 counts as "still busy" and is tried again, up to 200 times with 5 ms
    // between, so a start that is refused for good takes about a second to come back. The last
    // result is returned. A test that wants to see the refusal itself has to call
    // Ovrel_QueryRecrodFile directly.
    int r = -1;
    for (int i = 0; i < 200 && (r = Ovrel_QueryRecrodFile(q, &OnQuery, result)) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return r;
}

// Gives each test its own simulator with one device, an initialised SDK logged in to it, and an
// empty temporary folder for downloads. The device has no recordings added yet; the tests add what
// they need and then ask for it through the SDK.
class RecordTest : public ::testing::Test
{
protected:
    // A failed ASSERT leaves SetUp at once; googletest then skips the test's body but still runs
    // TearDown.
    void SetUp() override
    {
        ASSERT_TRUE(m_sim.Start());
        ::setenv("KESTRIN_LAN_TARGETS", m_sim.LanTarget().c_str(), 1);
        // Added before the login because the login needs the port that the simulator gave to this
        // device.
        m_dev = m_sim.AddDevice(devsim::DeviceSpec());
        ASSERT_GE(m_dev, 0);
        ASSERT_TRUE(Ovrel_InitSDK(3));
        DEVICE_LOGIN_RESULT r{};
        m_login = Ovrel_LoginDevice("127.0.0.1", m_sim.Port(m_dev), "admin", "", &r, 0);
        ASSERT_NE(m_login, 0);
        // An array and not a pointer to a literal: mkdtemp overwrites the six X in place with the
        // name it made.
        char dir[] = "/tmp/ovrelrecXXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        m_dir = dir;
    }
    void TearDown() override
    {
        // Goes down in the reverse order of SetUp: the SDK with its login first, then the device
        // at the other end.
        Ovrel_UnInitSDK();
        m_sim.Stop();
        // rmdir removes only an empty folder, so a test that keeps a download has to name it
        // a.h264; a file of another name would leave the folder behind.
        std::remove((m_dir + "/a.h264").c_str());
        ::rmdir(m_dir.c_str());
    }
    // Builds a query with the fields not named here zeroed. The default type 0 finds recordings of
    // the types 1 to 4 and no pictures; maxResults is the room for rows, above which the list is
    // cut. The times are local dates turned into seconds and narrowed to the 32 bits of the
    // query's fields.
    RECORD_QUERY Query(int channel, int64_t start, int64_t end, int maxResults = 1024, int type = 0)
    {
        RECORD_QUERY q;
        std::memset(&q, 0, sizeof q);
        q.loginHandle = m_login;
        // Just a number to recognise: the rows are expected to carry it back unchanged.
        q.deviceId = 42;
        q.channel = channel;
        q.startTime = static_cast<uint32_t>(start);
        q.endTime = static_cast<uint32_t>(end);
        q.recordType = type;
        q.maxResults = maxResults;
        return q;
    }
    // The search requests the device got since the last ClearReceived. The adapter sends one for
    // each page, so their number is the number of pages fetched.
    std::vector<devsim::Received> Searches()
    {
        std::vector<devsim::Received> out;
        for (auto &r : m_sim.ReceivedMessages(m_dev))
            if (r.type == static_cast<uint16_t>(kestrin::Msg::FindFile))
                out.push_back(r);
        return out;
    }
    Simulator m_sim;
    int m_dev = -1;
    int m_login = 0;
    std::string m_dir;
};

TEST_F(RecordTest, QueryPagesThroughTheDevice)
{
    // Recording i runs from t0 + 600 * i to 599 seconds later, so the next one begins a second
    // after it with no gap and no overlap. The last ends at t0 + 89999, one second before the
    // query's end of t0 + 90000.
    const int64_t t0 = Local(2026, 3, 10, 1, 0);
    for (int i = 0; i < 150; ++i)
        m_sim.AddRecording(m_dev, devsim::Recording{1, 3, t0 + 600 * i, t0 + 600 * i + 599, ""});
    m_sim.AddRecording(m_dev, devsim::Recording{2, 3, t0, t0 + 599, ""}); // another channel
    // Without this, searches from before the query could be counted among its pages.
    m_sim.ClearReceived(m_dev);
    QueryResult result;
    RECORD_QUERY q = Query(1, t0, t0 + 150 * 600);
    ASSERT_EQ(StartQuery(&q, &result), 0);
    ASSERT_TRUE(result.Wait());
    EXPECT_EQ(result.calls, 1);
    ASSERT_EQ(result.count, 150);
    for (int i = 0; i < 150; ++i) {
        const RECORD_FILE_INFO &f = result.files[static_cast<size_t>(i)];
        EXPECT_EQ(f.deviceId, 42);
        EXPECT_EQ(f.channel, 1);
        EXPECT_EQ(f.pictureFlag, 0);
        EXPECT_EQ(f.startTime, static_cast<uint32_t>(t0 + 600 * i));
        EXPECT_EQ(f.endTime, static_cast<uint32_t>(t0 + 600 * i + 599));
        EXPECT_GT(f.fileSize, 0);
    }
    // Three pages: 64, 64, 22; each next page starts one second after the last entry before.
    auto searches = Searches();
    ASSERT_EQ(searches.size(), 3u);
    // Reads the start time out of a search request: two leading values are skipped, then year,
    // month, day, hour, minute and second follow. Declaring them one after the other in a single
    // statement keeps the reads in that order; as arguments of one call their order would be
    // unspecified.
    auto pageStart = [&](const devsim::Received &r) {
        kestrin::Reader rd(r.body);
        rd.I32();
        rd.I32();
        int y = rd.I32(), mo = rd.I32(), d = rd.I32(), h = rd.I32(), mi = rd.I32(), s = rd.I32();
        return Local(y, mo, d, h, mi, s);
    };
    EXPECT_EQ(pageStart(searches[0]), t0);
    // Entry 63 is the last of the first page and ends at t0 + 38399, so the second page asks from
    // t0 + 38400, where entry 64 starts. In the same way entry 127 ends at t0 + 76799 and the
    // third page asks from t0 + 76800.
    EXPECT_EQ(pageStart(searches[1]), t0 + 600 * 63 + 599 + 1);
    EXPECT_EQ(pageStart(searches[2]), t0 + 600 * 127 + 599 + 1);

    // A small room stops after the first page.
    m_sim.ClearReceived(m_dev);
    QueryResult small;
    // The first page brings 64 entries where 10 fit: the count is cut to 10 and no second search
    // goes out.
    q.maxResults = 10;
    ASSERT_EQ(StartQuery(&q, &small), 0);
    ASSERT_TRUE(small.Wait());
    EXPECT_EQ(small.count, 10);
    EXPECT_EQ(Searches().size(), 1u);
}

TEST_F(RecordTest, MidnightFilesAndFilesBeforeTheQuery)
{
    const int64_t start = Local(2026, 3, 10, 12, 0);
    // Shares a single second with the query, its own end, and is expected to be left out; the next
    // one, starting in that same second, is expected in.
    m_sim.AddRecording(m_dev,
                       devsim::Recording{0, 1, start - 600, start, ""}); // ends at the query start
    m_sim.AddRecording(m_dev, devsim::Recording{0, 1, start, start + 600, ""});
    int64_t late = Local(2026, 3, 10, 23, 50);
    m_sim.AddRecording(m_dev, devsim::Recording{0, 1, late, Local(2026, 3, 11, 0, 10), ""});
    const int64_t end = Local(2026, 3, 10, 23, 59, 59);
    QueryResult result;
    RECORD_QUERY q = Query(0, start, end, 1024, 1);
    ASSERT_EQ(StartQuery(&q, &result), 0);
    ASSERT_TRUE(result.Wait());
    // Two of the three: the one from 12:00 and the one from 23:50, whose end of 00:10 lies past
    // the query's end and is given as 23:59:59.
    ASSERT_EQ(result.count, 2);
    EXPECT_EQ(result.files[0].startTime, static_cast<uint32_t>(start));
    EXPECT_EQ(result.files[0].recordType, 1);
    EXPECT_EQ(result.files[1].startTime, static_cast<uint32_t>(late));
    EXPECT_EQ(result.files[1].endTime, static_cast<uint32_t>(end))
        << "runs past midnight: the query's end";

    // The next day searched from its midnight: the same file, with its own end.
    const int64_t nextDay = Local(2026, 3, 11, 0, 0);
    // Shows that a start before the query does not shut a file out as long as it runs on past the
    // query's start: it began at 23:50, ten minutes before this query's midnight, and ends at
    // 00:10, inside it.
    QueryResult next;
    RECORD_QUERY n = Query(0, nextDay, Local(2026, 3, 11, 23, 59, 59), 1024, 1);
    ASSERT_EQ(StartQuery(&n, &next), 0);
    ASSERT_TRUE(next.Wait());
    ASSERT_EQ(next.count, 1);
    EXPECT_EQ(next.files[0].startTime, static_cast<uint32_t>(late));
    EXPECT_EQ(next.files[0].endTime, static_cast<uint32_t>(Local(2026, 3, 11, 0, 10)))
        << "begun the evening before: its own end, not the query's";
}

TEST_F(RecordTest, OneQueryAtATimeAndFailures)
{
    m_sim.AddRecording(m_dev, devsim::Recording{0, 3, 1000000, 1000600, ""});
    QueryResult first, second;
    // Set before the query starts, since the callback reads it on another thread and might
    // otherwise run through without stopping.
    first.hold = true;
    RECORD_QUERY q = Query(0, 999000, 1002000);
    ASSERT_EQ(StartQuery(&q, &first), 0);
    {
        // Once holding is seen the callback is inside its wait, so the first query is certain to
        // be running when the second is tried.
        std::unique_lock<std::mutex> l(first.lock);
        ASSERT_TRUE(
            first.cv.wait_for(l, std::chrono::milliseconds(kWait), [&] { return first.holding; }));
    }
    // Called directly, because StartQuery would take the refusal for a query about to finish and
    // keep trying. The refused query must not call back either, which second.calls shows further
    // down.
    EXPECT_EQ(Ovrel_QueryRecrodFile(&q, &OnQuery, &second), -1) << "a query still runs";
    {
        // Cleared under the lock and then notified, so that the waiting callback can't miss the
        // change and sleep on until its time limit.
        std::lock_guard<std::mutex> g(first.lock);
        first.hold = false;
        first.cv.notify_all();
    }
    ASSERT_TRUE(first.Wait());
    EXPECT_EQ(first.count, 1);
    EXPECT_EQ(second.calls, 0);

    // A search the vendor refuses at once: count -1. Nothing found: 0.
    QueryResult failed, empty;
    RECORD_QUERY bad = Query(0, 999000, 1002000);
    // A handle that no login returned. The start still answers 0; the failure arrives later,
    // through the callback.
    bad.loginHandle = 424242;
    ASSERT_EQ(StartQuery(&bad, &failed), 0);
    ASSERT_TRUE(failed.Wait());
    EXPECT_EQ(failed.count, -1);
    // The one recording of this test is on channel 0, so channel 3 has none in the same span.
    RECORD_QUERY none = Query(3, 999000, 1002000);
    ASSERT_EQ(StartQuery(&none, &empty), 0);
    ASSERT_TRUE(empty.Wait());
    EXPECT_EQ(empty.count, 0);
    // The failed query's thread had ended before the next could start: its one callback stays one.
    EXPECT_EQ(failed.calls, 1);
    EXPECT_EQ(empty.calls, 1);
}

// What a playback delivered.
struct PlaybackProbe
{
    // Guards the fields below, which the callbacks fill while the test's thread reads them. A test
    // that changes room during a playback has to hold it too.
    std::mutex lock;
    bool header = false;
    int frames = 0;
    // Counts what should not happen: a frame before the header, a block that is neither header nor
    // video frame, and a break in the sequence numbers. Counting instead of asserting leaves the
    // verdict to the test's own thread.
    int faults = 0;
    // -1 until the first frame, which may therefore carry any number.
    int64_t lastSequence = -1;
    int64_t firstSeconds = -1;
    std::vector<int64_t> seconds;
    std::vector<int> milliseconds;
    std::vector<std::vector<uint8_t>> payloads;
    std::vector<int> positions;
    // How often the end was reported, kept as a count so that a second report shows up as 2.
    int ends = 0;
    int total = -1;
    void *posUser = nullptr;
    // Frames taken at most: beyond them every block is refused (a full buffer), and counted.
    int room = INT_MAX;
    int refused = 0;
};

// Takes one block of a playback. The result tells the sender what became of it: 1 is taken, 0 is
// refused, and a refused block is expected to be offered again. A faulty block also returns 1, so
// that it is counted once and does not hold the playback up.
int OnPlayData(int, int dataType, const char *data, int length, void *user)
{
    auto *p = static_cast<PlaybackProbe *>(user);
    std::lock_guard<std::mutex> g(p->lock);
    sf::ParsedBlock b =
        sf::ParseBlock(reinterpret_cast<const uint8_t *>(data), static_cast<size_t>(length));
    if (dataType == sf::kDataSystemHeader && b.status == sf::ParseStatus::kSystemHeader) {
        p->header = true;
        return 1;
    }
    if (!p->header || dataType != sf::kDataVideoFrame || b.status != sf::ParseStatus::kFrame) {
        ++p->faults;
        return 1;
    }
    // Checked before lastSequence changes. With room 30 the thirty-first frame is turned away and
    // the last number stays that of the thirtieth, so the same frame still follows on when it
    // comes back and is taken.
    if (p->frames >= p->room) {
        ++p->refused;
        return 0;
    }
    if (p->lastSequence >= 0 && b.frame.sequence != p->lastSequence + 1)
        ++p->faults;
    p->lastSequence = b.frame.sequence;
    ++p->frames;
    p->seconds.push_back(b.frame.seconds);
    p->milliseconds.push_back(b.frame.milliseconds);
    // Sixty frames are 2.4 seconds at 25 a second: enough to see the drawn time change twice, and
    // few enough to keep and decode cheaply.
    if (p->payloads.size() < 60)
        p->payloads.emplace_back(b.payload, b.payload + b.frame.payloadLength);
    return 1;
}

// Serves playbacks and downloads alike. A current of -1 marks the end and is kept out of
// positions, which would otherwise appear to run backwards. The unit differs: seconds for a
// playback by file, bytes for a download.
void OnPlayPos(int, int total, int current, void *user)
{
    auto *p = static_cast<PlaybackProbe *>(user);
    std::lock_guard<std::mutex> g(p->lock);
    p->posUser = user;
    p->total = total;
    if (current == -1)
        ++p->ends;
    else
        p->positions.push_back(current);
}

// Decodes the payloads and reads the recorded time drawn into every picture (-1 where it cannot
// be read); *width is the pictures' width.
std::vector<int64_t> ShownTimes(const std::vector<std::vector<uint8_t>> &payloads, int *width)
{
    std::vector<int64_t> times;
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = 1;
    avcodec_open2(ctx, codec, nullptr);
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    // Runs one step further than there are payloads. In that extra step a null packet tells the
    // decoder that no more will come, and it hands out the pictures it still holds; without it the
    // last ones could be missing from the list.
    for (size_t i = 0; i <= payloads.size(); ++i) {
        if (i < payloads.size()) {
            // av_new_packet also allocates the padding that the decoder may read beyond the data,
            // which the payload's own vector does not offer. Hence the copy.
            av_new_packet(pkt, static_cast<int>(payloads[i].size()));
            std::memcpy(pkt->data, payloads[i].data(), payloads[i].size());
            avcodec_send_packet(ctx, pkt);
            // Frees the packet's buffer before the next round allocates another one into the same
            // packet.
            av_packet_unref(pkt);
        } else {
            avcodec_send_packet(ctx, nullptr);
        }
        while (avcodec_receive_frame(ctx, frame) == 0) {
            *width = frame->width;
            // The first plane holds the brightness. Its rows can be longer in memory than the
            // picture is wide, so a row is found by the stride and not by the width.
            const uint8_t *y = frame->data[0];
            const int stride = frame->linesize[0];
            // Read while the frame still holds the picture: the unref that follows lets its planes
            // go.
            times.push_back(
                devsim::ReadRecordedTime([&](int px, int py) { return int(y[py * stride + px]); },
                                         frame->width, frame->height));
            av_frame_unref(frame);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return times;
}

// The frames of a recording's bytes (stream format), and their times.
int CountFrames(const std::vector<uint8_t> &content, int64_t *first, int64_t *last)
{
    // Walks the blocks by the length the parser consumed; blocks other than frames are stepped
    // over without being counted. Content without a frame gives 0 and leaves both times as the
    // caller set them.
    int frames = 0;
    for (size_t at = 0; at < content.size();) {
        sf::ParsedBlock b = sf::ParseBlock(content.data() + at, content.size() - at);
        // A block that takes up no bytes would keep the loop in one place for good, so the count
        // ends as -1, which no expected number matches.
        if (b.consumed == 0)
            return -1;
        if (b.status == sf::ParseStatus::kFrame) {
            if (frames++ == 0)
                *first = b.frame.seconds;
            *last = b.frame.seconds;
        }
        at += b.consumed;
    }
    return frames;
}

TEST_F(RecordTest, PlaybackByFileIsVideoOfItsSpanWithItsTimeAndReportsTheEndOnce)
{
    // Both ends of the span are played: from t0 to t0 + 19 are twenty seconds of pictures,
    // although the total reported is the difference, 19.
    const int64_t t0 = Local(2026, 3, 10, 8, 0);
    std::string name = m_sim.AddRecording(m_dev, devsim::Recording{1, 3, t0, t0 + 19, ""});
    QueryResult found;
    RECORD_QUERY q = Query(1, t0, t0 + 3600);
    ASSERT_EQ(StartQuery(&q, &found), 0);
    ASSERT_TRUE(found.Wait());
    ASSERT_EQ(found.count, 1);
    PlaybackProbe probe;
    int h =
        Ovrel_PlaybackByRecordFile(m_login, 1, &found.files[0], &OnPlayPos, &OnPlayData, &probe);
    ASSERT_NE(h, 0);
    ASSERT_TRUE(Simulator::WaitFor(
        [&] {
            std::lock_guard<std::mutex> g(probe.lock);
            return probe.ends > 0;
        },
        kWait));
    // Time for a second report of the end to arrive, should there be one; checked at once, ends
    // would be 1 either way.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Stopped before the lock is taken, as a callback still under way needs the same lock to
    // finish.
    EXPECT_TRUE(Ovrel_StopPlayback(h, 0, 0));
    std::lock_guard<std::mutex> g(probe.lock);
    EXPECT_EQ(probe.ends, 1);
    EXPECT_EQ(probe.posUser, &probe);
    EXPECT_EQ(probe.total, 19);
    EXPECT_EQ(probe.faults, 0);
    // Twenty seconds at the channel's 25 pictures a second, each stamped with its time.
    ASSERT_EQ(probe.frames, 20 * 25);
    // At 25 pictures a second they are 40 ms apart: picture 26 belongs to second t0 + 1 and
    // carries 40 ms.
    for (int i = 0; i < probe.frames; ++i) {
        ASSERT_EQ(probe.seconds[static_cast<size_t>(i)], t0 + i / 25) << i;
        ASSERT_EQ(probe.milliseconds[static_cast<size_t>(i)], i % 25 * 40) << i;
    }
    ASSERT_FALSE(probe.positions.empty());
    for (size_t i = 1; i < probe.positions.size(); ++i)
        EXPECT_GE(probe.positions[i], probe.positions[i - 1]);
    // The pictures show the recorded date and time of their second.
    int width = 0;
    std::vector<int64_t> shown = ShownTimes(probe.payloads, &width);
    ASSERT_EQ(shown.size(), probe.payloads.size());
    // The drawn time has whole seconds, so 25 pictures in a row show the same one: picture 59
    // shows t0 + 2.
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i], t0 + static_cast<int64_t>(i) / 25) << i;
    EXPECT_EQ(width, 352);
}

TEST_F(RecordTest, PlaybackByTimeGoesAtTheClientsPaceSkipsGapsPausesAndSeeks)
{
    const int64_t t0 = Local(2026, 3, 10, 9, 0);
    // Thirty seconds here and twenty in the next recording, with t0 + 30 to t0 + 39 empty between
    // them. The playback is asked for up to t0 + 79, twenty seconds beyond the last picture, so it
    // has to find its end by itself.
    m_sim.AddRecording(m_dev, devsim::Recording{0, 3, t0, t0 + 29, ""});
    m_sim.AddRecording(m_dev, devsim::Recording{0, 3, t0 + 40, t0 + 59, ""}); // ten seconds without
    PlaybackProbe probe;
    // Set before the start, as the first blocks may come before the call returns. Thirty pictures
    // are 1.2 seconds of video.
    probe.room = 30;
    int h =
        Ovrel_PlaybackByTime(m_login, 0, static_cast<unsigned>(t0), static_cast<unsigned>(t0 + 79),
                             &OnPlayPos, &OnPlayData, &probe, 0);
    ASSERT_NE(h, 0);
    // A client that takes no more holds the playback: the refused block comes again.
    ASSERT_TRUE(Simulator::WaitFor(
        [&] {
            // Three refusals with the frame count still at 30 show that the device's side keeps
            // offering and does not run ahead or give up.
            std::lock_guard<std::mutex> g(probe.lock);
            return probe.frames == 30 && probe.refused >= 3;
        },
        kWait));
    {
        std::lock_guard<std::mutex> g(probe.lock);
        EXPECT_EQ(probe.ends, 0);
        probe.room = INT_MAX;
    }
    // Taken on, it runs to its end with no block lost, over the gap.
    ASSERT_TRUE(Simulator::WaitFor(
        [&] {
            std::lock_guard<std::mutex> g(probe.lock);
            return probe.ends == 1;
        },
        kWait));
    size_t played;
    {
        std::lock_guard<std::mutex> g(probe.lock);
        EXPECT_EQ(probe.faults, 0);
        // Only the fifty recorded seconds count, 1250 pictures; the gap adds none.
        ASSERT_EQ(probe.frames, 50 * 25);
        // Where the first run ended in the list; what comes after the seek is measured from here.
        played = probe.seconds.size();
        for (size_t i = 1; i < played; ++i)
            EXPECT_TRUE(probe.seconds[i] == probe.seconds[i - 1] ||
                        probe.seconds[i] == probe.seconds[i - 1] + 1 ||
                        (probe.seconds[i - 1] == t0 + 29 && probe.seconds[i] == t0 + 40))
                << i;
    }
    // Paused, a seek sends nothing; resumed, the playback runs again from the seek point.
    EXPECT_FALSE(Ovrel_SeekPlayBack(h, 5, 5, 0, 0)) << "neither offset nor position is -1";
    // The playback has already reported its end, yet the handle stays in use: it takes a pause and
    // a seek until it is stopped.
    EXPECT_TRUE(Ovrel_PausePlayback(h, 0, 0, true));
    // Exactly one of the two places is given and the other is -1. Here it is 45 seconds from the
    // start, which is t0 + 45, five seconds into the second recording.
    EXPECT_TRUE(Ovrel_SeekPlayBack(h, 45, -1, 0, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    {
        std::lock_guard<std::mutex> g(probe.lock);
        EXPECT_EQ(probe.seconds.size(), played) << "nothing while paused";
    }
    EXPECT_TRUE(Ovrel_PausePlayback(h, 0, 0, false));
    ASSERT_TRUE(Simulator::WaitFor(
        [&] {
            std::lock_guard<std::mutex> g(probe.lock);
            // The run after the seek reports an end of its own, so the count goes to 2.
            return probe.ends == 2;
        },
        kWait));
    EXPECT_TRUE(Ovrel_StopPlayback(h, 0, 0));
    // The first stop gave the handle up, so a second one finds nothing to stop.
    EXPECT_FALSE(Ovrel_StopPlayback(h, 0, 0));
    std::lock_guard<std::mutex> g(probe.lock);
    // Covers the seek as well: the first frame after it must carry the number that follows the
    // last one played before it.
    EXPECT_EQ(probe.faults, 0);
    // From t0 + 45 to t0 + 59 are fifteen seconds, 375 pictures on top of the 1250.
    ASSERT_EQ(probe.seconds.size(), played + 15 * 25);
    EXPECT_EQ(probe.seconds[played], t0 + 45) << "continues from the seek point";
    EXPECT_EQ(probe.seconds.back(), t0 + 59);
}

TEST_F(RecordTest, DownloadIsByteEqualAndReportsItsEnd)
{
    const int64_t t0 = Local(2026, 3, 10, 10, 0);
    std::string name = m_sim.AddRecording(m_dev, devsim::Recording{2, 3, t0, t0 + 29, ""});
    QueryResult found;
    RECORD_QUERY q = Query(2, t0, t0 + 3600);
    ASSERT_EQ(StartQuery(&q, &found), 0);
    ASSERT_TRUE(found.Wait());
    ASSERT_EQ(found.count, 1);
    EXPECT_STREQ(found.files[0].fileName, name.c_str());
    // The simulator's own bytes of the recording serve as the measure for the size in the row, the
    // file on disk and the reported progress.
    std::vector<uint8_t> expected = m_sim.RecordingContent(m_dev, name);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(found.files[0].fileSize, static_cast<int>(expected.size()));

    PlaybackProbe probe;
    std::string path = m_dir + "/a.h264";
    int h =
        Ovrel_DownLoadByRecordFile(m_login, 0, &found.files[0], path.c_str(), &OnPlayPos, &probe);
    ASSERT_NE(h, 0);
    ASSERT_TRUE(Simulator::WaitFor(
        [&] {
            std::lock_guard<std::mutex> g(probe.lock);
            return probe.ends > 0;
        },
        kWait));
    EXPECT_TRUE(Ovrel_StopDownLoad(h, 0, 0));
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first argument keep this from being read as the declaration
    // of a function.
    std::vector<uint8_t> got((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    EXPECT_EQ(got, expected);
    // As long as the recording: its thirty seconds at 25 pictures a second.
    int64_t first = 0, last = 0;
    EXPECT_EQ(CountFrames(got, &first, &last), 30 * 25);
    EXPECT_EQ(first, t0);
    EXPECT_EQ(last, t0 + 29);
    std::lock_guard<std::mutex> g(probe.lock);
    // For a download total and positions are in bytes, so the last position before the end equals
    // the size of the file.
    EXPECT_EQ(probe.total, static_cast<int>(expected.size()));
    ASSERT_FALSE(probe.positions.empty());
    EXPECT_EQ(probe.positions.back(), static_cast<int>(expected.size()));
    EXPECT_EQ(probe.ends, 1);

    // A recording the device does not have: no download and no file.
    RECORD_FILE_INFO missing = found.files[0];
    // Only the name is changed; the rest of the row still describes a recording that exists, so
    // the name alone is what the device can refuse.
    std::strcpy(missing.fileName, "nosuch.h264");
    // A name of its own, because a.h264 is already there from the first download and would hide a
    // file made by mistake.
    std::string other = m_dir + "/b.h264";
    EXPECT_EQ(Ovrel_DownLoadByRecordFile(m_login, 0, &missing, other.c_str(), &OnPlayPos, &probe),
              0);
    EXPECT_NE(::access(other.c_str(), F_OK), 0);
}

// Why a start of a download or playback failed, as the adapter tells it to the thread that made
// the start: a device that answered with a refusal apart from one that could not be reached or
// did not answer, and both apart from a download whose file the adapter could not make (the
// device had said yes); a start that runs says none. Another thread has its own answer.
enum class Call { Download, DownloadIntoAMissingFolder, PlaybackByTime, PlaybackByFile };
// The state the device is put in after the login and just before the start under test: PortClosed
// stops it listening, Silent keeps it there but without answers. Both are expected to give the
// same cause.
enum class DeviceState { AsItIs, PortClosed, Silent };
struct StartCase
{
    // Also becomes the last part of the test's name, so it has to be unique among the cases and
    // made of letters, digits and underscores.
    const char *name;
    Call call;
    DeviceState device;
    bool knownRecording; // false: a name (or for a playback by time a channel) the device lacks
    int cause;           // OVREL_GetLastError after the start
};

// googletest finds this by the type of the parameter and prints the name in its messages, where it
// would otherwise show the bytes of the struct.
void PrintTo(const StartCase &c, std::ostream *os)
{
    *os << c.name;
}

class StartFailure : public RecordTest, public ::testing::WithParamInterface<StartCase>
{};

// Makes one start that is refused, puts the device in the case's state, makes the start under
// test, and then compares the handle, the cause on this thread and the cause on another one.
TEST_P(StartFailure, TheLastStartOfTheThreadSaysWhyItFailed)
{
    const StartCase &c = GetParam();
    const int64_t t0 = Local(2026, 3, 10, 10, 0);
    // Filled by hand and not taken from a query, so that the name can be one the device does not
    // know; the fields not set stay zero.
    RECORD_FILE_INFO file{};
    file.deviceId = 42;
    file.channel = 1;
    file.startTime = static_cast<uint32_t>(t0);
    file.endTime = static_cast<uint32_t>(t0 + 29);
    const std::string name = m_sim.AddRecording(m_dev, devsim::Recording{1, 3, t0, t0 + 29, ""});
    std::snprintf(file.fileName, sizeof file.fileName, "%s",
                  c.knownRecording ? name.c_str() : "nosuch.h264");
    PlaybackProbe probe;
    const std::string path = m_dir + "/a.h264";

    // What a start before said is not what this one says.
    RECORD_FILE_INFO missing = file;
    std::strcpy(missing.fileName, "nosuch.h264");
    ASSERT_EQ(Ovrel_DownLoadByRecordFile(m_login, 1, &missing, path.c_str(), &OnPlayPos, &probe),
              0);
    ASSERT_EQ(OVREL_GetLastError(), OVREL_ERR_REFUSED);

    // Comes after the refused start above, because a refusal needs a device that still answers.
    if (c.device == DeviceState::PortClosed)
        m_sim.SetListening(m_dev, false);
    else if (c.device == DeviceState::Silent)
        m_sim.SetFault(m_dev, devsim::Fault::StopAnswering);
    int h = 0;
    switch (c.call) {
    case Call::Download:
        h = Ovrel_DownLoadByRecordFile(m_login, 1, &file, path.c_str(), &OnPlayPos, &probe);
        break;
    case Call::DownloadIntoAMissingFolder:
        // The folder "missing" is not created, so the file can't be opened although the device
        // knows the recording.
        h = Ovrel_DownLoadByRecordFile(m_login, 1, &file, (m_dir + "/missing/a.h264").c_str(),
                                       &OnPlayPos, &probe);
        break;
    case Call::PlaybackByTime:
        // A playback by time names no recording, so the thing the device lacks is a channel: 9 in
        // place of 1.
        h = Ovrel_PlaybackByTime(m_login, c.knownRecording ? 1 : 9, file.startTime, file.endTime,
                                 &OnPlayPos, &OnPlayData, &probe, 0);
        break;
    case Call::PlaybackByFile:
        h = Ovrel_PlaybackByRecordFile(m_login, 1, &file, &OnPlayPos, &OnPlayData, &probe);
        break;
    }
    // Read straight after the start and kept, before other calls are made on this thread.
    const int cause = OVREL_GetLastError();
    int elsewhere = -1;
    // This thread has made no start and should see no cause, whatever the one above got. It is
    // joined at once, so elsewhere can be read without a lock.
    std::thread([&elsewhere] { elsewhere = OVREL_GetLastError(); }).join();
    // Goes by the handle and not by the expected cause, so a start that succeeds against
    // expectation is stopped as well.
    if (h != 0) {
        if (c.call == Call::Download || c.call == Call::DownloadIntoAMissingFolder)
            EXPECT_TRUE(Ovrel_StopDownLoad(h, 0, 0));
        else
            EXPECT_TRUE(Ovrel_StopPlayback(h, 0, 0));
    }
    // Handle and cause have to agree: a handle comes with OVREL_ERR_NONE, and a 0 with one of the
    // errors.
    EXPECT_EQ(h != 0, c.cause == OVREL_ERR_NONE);
    EXPECT_EQ(cause, c.cause);
    EXPECT_EQ(elsewhere, OVREL_ERR_NONE);
    EXPECT_EQ(OVREL_GetLastError(), c.cause); // asking does not clear it
}

// The function at the end names each test after its case, so that a failure or a filter shows the
// case and not its index.
INSTANTIATE_TEST_SUITE_P(
    Starts, StartFailure,
    ::testing::Values(
        StartCase{"DownloadStarted", Call::Download, DeviceState::AsItIs, true, OVREL_ERR_NONE},
        StartCase{"DownloadOfARecordingTheDeviceLacks", Call::Download, DeviceState::AsItIs, false,
                  OVREL_ERR_REFUSED},
        StartCase{"DownloadWithTheDevicesPortClosed", Call::Download, DeviceState::PortClosed, true,
                  OVREL_ERR_NO_ANSWER},
        StartCase{"DownloadFromASilentDevice", Call::Download, DeviceState::Silent, true,
                  OVREL_ERR_NO_ANSWER},
        StartCase{"DownloadIntoAFileThatCannotBeMade", Call::DownloadIntoAMissingFolder,
                  DeviceState::AsItIs, true, OVREL_ERR_LOCAL_FILE},
        StartCase{"PlaybackByTimeStarted", Call::PlaybackByTime, DeviceState::AsItIs, true,
                  OVREL_ERR_NONE},
        StartCase{"PlaybackByTimeOfAChannelTheDeviceLacks", Call::PlaybackByTime,
                  DeviceState::AsItIs, false, OVREL_ERR_REFUSED},
        StartCase{"PlaybackByFileWithTheDevicesPortClosed", Call::PlaybackByFile,
                  DeviceState::PortClosed, true, OVREL_ERR_NO_ANSWER}),
    [](const ::testing::TestParamInfo<StartCase> &info) { return std::string(info.param.name); });

// A device whose recordings come from its config: two days of the fixed schedule on two channels.
class ScheduleTest : public RecordTest
{
protected:
    // Replaces the SetUp of RecordTest and does not call it, because the schedule has to be in the
    // spec when the device is added. TearDown is inherited, so the same members must be filled
    // here.
    void SetUp() override
    {
        ASSERT_TRUE(m_sim.Start());
        ::setenv("KESTRIN_LAN_TARGETS", m_sim.LanTarget().c_str(), 1);
        devsim::DeviceSpec spec;
        spec.analogChannels = 2;
        spec.recordDays = 2;
        // Has to stay the same date as m_day1; m_day2 is the second of the two recorded days.
        spec.recordFrom = "2026-03-10";
        // Ten minutes make 144 slots a day, which is what lets a single day need more than two
        // pages of 64.
        spec.recordSegmentMinutes = 10;
        m_dev = m_sim.AddDevice(spec);
        ASSERT_GE(m_dev, 0);
        ASSERT_TRUE(Ovrel_InitSDK(3));
        DEVICE_LOGIN_RESULT r{};
        m_login = Ovrel_LoginDevice("127.0.0.1", m_sim.Port(m_dev), "admin", "", &r, 0);
        ASSERT_NE(m_login, 0);
        char dir[] = "/tmp/ovrelrecXXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        m_dir = dir;
    }
    // The device's own entries of a channel that a search of [start, end] finds.
    std::vector<devsim::Recording> OnDevice(int channel, int64_t start, int64_t end,
                                            bool (*kind)(int))
    {
        std::vector<devsim::Recording> out;
        // Both ends count as inside, so a recording that merely touches the span is included. The
        // one from 23:50 ends at 00:09:59 and is therefore found for either day.
        for (auto &r : m_sim.Recordings(m_dev, channel))
            if (kind(r.type) && r.end >= start && r.start <= end)
                out.push_back(r);
        return out;
    }
    static bool IsRecording(int type) { return type >= 1 && type <= 4; }
    static bool IsPicture(int type) { return type > 10; }
    // The type for motion pictures is 12 where motion recordings have 2.
    static bool IsMotionPicture(int type) { return type == 12; }
    const int64_t m_day1 = Local(2026, 3, 10, 0, 0);
    const int64_t m_day2 = Local(2026, 3, 11, 0, 0);
};

TEST_F(ScheduleTest, ADayOfRecordingsInSeveralPagesWithTheOneOverMidnight)
{
    // One second before midnight, so the second day's first recording stays out while the one from
    // 23:50 still reaches in.
    const int64_t end = m_day2 - 1;
    std::vector<devsim::Recording> expected = OnDevice(1, m_day1, end, &IsRecording);
    ASSERT_GT(expected.size(), 128u) << "more than two vendor pages";
    m_sim.ClearReceived(m_dev);
    QueryResult result;
    RECORD_QUERY q = Query(1, m_day1, end);
    ASSERT_EQ(StartQuery(&q, &result), 0);
    ASSERT_TRUE(result.Wait());
    EXPECT_EQ(result.calls, 1);
    ASSERT_EQ(result.count, static_cast<int>(expected.size()));
    // Rounds up to whole pages of 64: 130 entries would give 193 / 64 = 3.
    EXPECT_EQ(Searches().size(), (expected.size() + 63) / 64);
    // Indexed by the type itself, 1 to 4, which IsRecording guarantees for these entries; place 0
    // stays unused.
    int kinds[5] = {};
    for (size_t i = 0; i < expected.size(); ++i) {
        const RECORD_FILE_INFO &f = result.files[i];
        const devsim::Recording &r = expected[i];
        EXPECT_STREQ(f.fileName, r.name.c_str());
        EXPECT_EQ(f.channel, 1);
        // The rows repeat the 0 that was asked for, not the type the device holds; that one is
        // counted from the device's own entries below.
        EXPECT_EQ(f.recordType, 0);
        EXPECT_EQ(f.pictureFlag, 0);
        EXPECT_EQ(f.startTime, static_cast<uint32_t>(r.start));
        // Such a recording ends after the query, so its row shows the query's end of 23:59:59 in
        // place of 00:09:59.
        bool overMidnight = r.end >= m_day2;
        EXPECT_EQ(f.endTime, static_cast<uint32_t>(overMidnight ? end : r.end)) << r.name;
        ++kinds[r.type];
    }
    EXPECT_EQ(expected.back().start, m_day2 - 600) << "the day ends with the recording from 23:50";
    EXPECT_EQ(expected.back().end, m_day2 + 599);
    // With all four types present, the search with type 0 is shown to leave none of them out.
    EXPECT_GT(kinds[1], 0);
    EXPECT_GT(kinds[2], 0);
    EXPECT_GT(kinds[3], 0);
    EXPECT_GT(kinds[4], 0);
}

TEST_F(ScheduleTest, NoonToNoonAndTheQueryPartsThatFollowEachOther)
{
    // Noon to noon: the recording over midnight ends before the query does, and is reported with
    // its own end.
    const int64_t start = m_day1 + 12 * 3600, end = m_day2 + 12 * 3600;
    std::vector<devsim::Recording> expected = OnDevice(0, start, end, &IsRecording);
    QueryResult whole;
    RECORD_QUERY q = Query(0, start, end);
    ASSERT_EQ(StartQuery(&q, &whole), 0);
    ASSERT_TRUE(whole.Wait());
    ASSERT_EQ(whole.count, static_cast<int>(expected.size()));
    int overMidnight = 0;
    for (int i = 0; i < whole.count; ++i) {
        // Recognised by its start at 23:50. Counting it matters, since without a match the loop
        // would check nothing and still pass.
        if (expected[static_cast<size_t>(i)].start == m_day2 - 600) {
            EXPECT_EQ(whole.files[static_cast<size_t>(i)].endTime,
                      static_cast<uint32_t>(m_day2 + 599));
            ++overMidnight;
        }
    }
    EXPECT_EQ(overMidnight, 1);

    // The same span asked for in parts of 100, each part starting one second after the end of the
    // last entry of the part before, gives the same list.
    std::vector<std::string> names;
    int64_t from = start;
    // At most ten parts, so a list that does not move on can't keep the loop going; the size check
    // below then fails.
    for (int part = 0; part < 10; ++part) {
        QueryResult r;
        RECORD_QUERY pq = Query(0, from, end, 100);
        ASSERT_EQ(StartQuery(&pq, &r), 0);
        ASSERT_TRUE(r.Wait());
        ASSERT_GE(r.count, 0);
        for (int i = 0; i < r.count; ++i)
            names.push_back(r.files[static_cast<size_t>(i)].fileName);
        // A part with rows to spare has reached the end of the span.
        if (r.count < 100)
            break;
        // The part was full, so there is a last row. If it ended at 14:09:59 the next part asks
        // from 14:10:00, and the recording is not found twice.
        from = static_cast<int64_t>(r.files.back().endTime) + 1;
    }
    ASSERT_EQ(names.size(), expected.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(names[i], expected[i].name);
}

TEST_F(ScheduleTest, PicturesAndRecordingsAreSearchedApart)
{
    const int64_t end = m_day2 - 1;
    QueryResult motion, pictures, motionPictures;
    // Three searches of one day, differing in type alone: 2 finds motion recordings, 9 finds
    // pictures of every type, and 12 finds motion pictures.
    RECORD_QUERY q = Query(0, m_day1, end, 1024, 2);
    ASSERT_EQ(StartQuery(&q, &motion), 0);
    ASSERT_TRUE(motion.Wait());
    RECORD_QUERY pq = Query(0, m_day1, end, 1024, 9);
    ASSERT_EQ(StartQuery(&pq, &pictures), 0);
    ASSERT_TRUE(pictures.Wait());
    RECORD_QUERY mq = Query(0, m_day1, end, 1024, 12);
    ASSERT_EQ(StartQuery(&mq, &motionPictures), 0);
    ASSERT_TRUE(motionPictures.Wait());

    ASSERT_GT(motion.count, 0);
    for (auto &f : motion.files) {
        EXPECT_EQ(f.pictureFlag, 0);
        EXPECT_EQ(f.recordType, 2);
        EXPECT_NE(std::string(f.fileName).find(".h264"), std::string::npos);
    }
    const std::vector<devsim::Recording> onDevice = OnDevice(0, m_day1, end, &IsPicture);
    // Compared with the device's own list, in the same order, so that the types can be checked row
    // by row.
    ASSERT_EQ(pictures.count, static_cast<int>(onDevice.size()));
    // A search of every picture: each row says it is a picture, with its own type.
    for (int i = 0; i < pictures.count; ++i) {
        const RECORD_FILE_INFO &f = pictures.files[static_cast<size_t>(i)];
        EXPECT_EQ(f.pictureFlag, 1);
        EXPECT_EQ(f.recordType, onDevice[static_cast<size_t>(i)].type);
    }
    ASSERT_EQ(motionPictures.count,
              static_cast<int>(OnDevice(0, m_day1, end, &IsMotionPicture).size()));
    EXPECT_EQ(motionPictures.count, motion.count) << "one picture to every motion recording";
    for (int i = 0; i < motionPictures.count; ++i) {
        const RECORD_FILE_INFO &f = motionPictures.files[static_cast<size_t>(i)];
        EXPECT_EQ(f.pictureFlag, 1);
        EXPECT_EQ(f.recordType, 12);
        // Both lists run in the same order, so picture i belongs to recording i and was taken five
        // seconds into it.
        EXPECT_EQ(f.startTime, motion.files[static_cast<size_t>(i)].startTime + 5);
        EXPECT_NE(std::string(f.fileName).find(".jpg"), std::string::npos);
    }

    // A picture downloads as the JPEG the device holds.
    const RECORD_FILE_INFO &pic = motionPictures.files[0];
    std::vector<uint8_t> expected = m_sim.RecordingContent(m_dev, pic.fileName);
    ASSERT_GT(expected.size(), 2u);
    // FF D8 are the two bytes that open a JPEG.
    EXPECT_EQ(expected[0], 0xFF);
    EXPECT_EQ(expected[1], 0xD8);
    EXPECT_EQ(pic.fileSize, static_cast<int>(expected.size()));
    PlaybackProbe probe;
    // Named like a video although it holds a picture, as this is the name TearDown removes.
    std::string path = m_dir + "/a.h264";
    int h = Ovrel_DownLoadByRecordFile(m_login, 0, &pic, path.c_str(), &OnPlayPos, &probe);
    ASSERT_NE(h, 0);
    ASSERT_TRUE(Simulator::WaitFor(
        [&] {
            std::lock_guard<std::mutex> g(probe.lock);
            return probe.ends > 0;
        },
        kWait));
    EXPECT_TRUE(Ovrel_StopDownLoad(h, 0, 0));
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> got((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    EXPECT_EQ(got, expected);
}

TEST_F(ScheduleTest, ThePlaybackControlsReachTheDeviceWithTheirValues)
{
    PlaybackProbe probe;
    probe.room = 0; // holds the device: the controls reach it all the same
    // One hour of the first day, from 01:00 to 02:00, so that the seeks to 300 and 1200 seconds
    // lie inside it.
    int h = Ovrel_PlaybackByTime(m_login, 0, static_cast<unsigned>(m_day1 + 3600),
                                 static_cast<unsigned>(m_day1 + 7200), &OnPlayPos, &OnPlayData,
                                 &probe, 0);
    ASSERT_NE(h, 0);
    // Cleared once the playback runs, which leaves the controls sent from here on.
    m_sim.ClearReceived(m_dev);
    EXPECT_TRUE(Ovrel_PausePlayback(h, 0, 0, true));
    EXPECT_TRUE(Ovrel_PausePlayback(h, 0, 0, false));
    EXPECT_TRUE(Ovrel_PlaybackControl(h, 1, 3, 0, 0));
    EXPECT_TRUE(Ovrel_PlaybackControl(h, 2, 3, 0, 0));
    EXPECT_TRUE(Ovrel_PlaybackControl(h, 0, 2, 0, 0));
    EXPECT_TRUE(Ovrel_SeekPlayBack(h, -1, 1200, 0, 0));
    EXPECT_TRUE(Ovrel_SeekPlayBack(h, 300, -1, 0, 0));
    EXPECT_FALSE(Ovrel_SeekPlayBack(h, 300, 1200, 0, 0));
    // Code and value of each control in the order of the calls. Pause is 0 and resume 1; the
    // controls 2 and 0 both arrive as code 4; both ways of seeking arrive as code 2 with the
    // seconds as value. Eight calls give seven entries, because the seek with two places is
    // refused and sends nothing.
    const std::vector<std::pair<int, int>> expected = {{0, 0}, {1, 0},    {3, 3},  {4, 3},
                                                       {4, 2}, {2, 1200}, {2, 300}};
    std::vector<std::pair<int, int>> got;
    ASSERT_TRUE(Simulator::WaitFor(
        [&] {
            // Each look goes through the messages from the beginning, so what the look before
            // collected has to go first.
            got.clear();
            for (auto &r : m_sim.ReceivedMessages(m_dev)) {
                if (r.type != static_cast<uint16_t>(kestrin::Msg::MediaControl))
                    continue;
                kestrin::Reader rd(r.body);
                // The two reads happen in this order because they are separate declarations;
                // written as arguments of emplace_back they could be swapped.
                int code = rd.I32(), value = rd.I32();
                EXPECT_EQ(r.channel, 0);
                got.emplace_back(code, value);
            }
            // At least as many, not exactly: a control too many then shows in the comparison at
            // the end.
            return got.size() >= expected.size();
        },
        kWait));
    EXPECT_TRUE(Ovrel_StopPlayback(h, 0, 0));
    EXPECT_EQ(got, expected);
}

} // namespace
