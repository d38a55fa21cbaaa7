// The play library, loaded as the client loads it, decoding streams made with libx264.
#include "PlayLibLoader.h"
#include "SoundServer.h"
#include "TestStream.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

using namespace std::chrono_literals;
using testplay::Lib;
using teststream::StreamOptions;
namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The microphone: a sound server of the test's own with a sine wave as its default input. The
// address is set before any thread runs; the server is started by the tests that need it.
SoundServer &Sound()
{
    static SoundServer server;
    return server;
}
const bool g_soundAddressSet = (Sound().UseForThisProcess(), true);

// Starts the sound server with the given input (see SoundServer::Start); skips the test only
// where the server program is not installed at all.
#define START_SOUND_SERVER(toneHz)                                                                 \
    do {                                                                                           \
        if (SoundServer::Program().empty())                                                        \
            GTEST_SKIP() << "pulseaudio binary not installed";                                     \
        std::string why_;                                                                          \
        ASSERT_TRUE(Sound().Start(toneHz, &why_)) << why_;                                         \
    } while (0)

// Collects what the display callback delivers.
struct Sink
{
    std::mutex mutex;
    std::condition_variable cond;
    int count = 0;
    int badSize = 0;
    int width = 0, height = 0, size = 0;
    std::vector<uint8_t> last;
    std::vector<std::chrono::steady_clock::time_point> times;
    std::vector<int> indices;
    std::atomic<bool> closed{false};
    std::atomic<int> afterClose{0};
    bool keepPictures = true;
    // Every picture kept past its callback (held twice: both holds must be let go), with a
    // checksum of its bytes as the callback saw them.
    bool holdPictures = false;
    struct Held
    {
        PLAYAPI_PICTURE first, second;
        const char *data;
        int size;
        uint64_t sum;
    };
    std::vector<Held> held;
    int otherPortHeld = 0;

    static uint64_t Checksum(const char *data, int size)
    {
        uint64_t h = 1469598103934665603ull;
        for (int i = 0; i < size; ++i)
            h = (h ^ uint8_t(data[i])) * 1099511628211ull;
        return h;
    }

    static void Display(int port, const char *data, int size, int width, int height, int, int,
                        void *user)
    {
        auto *s = static_cast<Sink *>(user);
        if (s->closed.load())
            s->afterClose.fetch_add(1);
        std::lock_guard<std::mutex> g(s->mutex);
        if (s->holdPictures) {
            if (PLAYAPI_PICTURE other = Lib().HoldPicture(port + 1)) {
                ++s->otherPortHeld;
                Lib().ReleasePicture(other);
            }
            s->held.push_back(Held{Lib().HoldPicture(port), Lib().HoldPicture(port), data, size,
                                   Checksum(data, size)});
        }
        ++s->count;
        if (size != width * height * 3 / 2)
            ++s->badSize;
        s->width = width;
        s->height = height;
        s->size = size;
        s->times.push_back(std::chrono::steady_clock::now());
        if (s->keepPictures) {
            s->last.assign(data, data + size);
            s->indices.push_back(teststream::ProbeIndex(s->last.data(), width, height));
        }
        s->cond.notify_all();
    }

    // The limit only ends a test whose pictures never come; a loaded machine under a sanitizer
    // may take many times the usual seconds.
    bool WaitFor(int n, std::chrono::milliseconds limit = 60s)
    {
        std::unique_lock<std::mutex> lk(mutex);
        return cond.wait_for(lk, limit, [&] { return count >= n; });
    }
    int Count()
    {
        std::lock_guard<std::mutex> g(mutex);
        return count;
    }
};

struct PasswordLog
{
    std::mutex mutex;
    std::vector<int> codes;
    static void Callback(int, int code, void *user)
    {
        auto *p = static_cast<PasswordLog *>(user);
        std::lock_guard<std::mutex> g(p->mutex);
        p->codes.push_back(code);
    }
    std::vector<int> Codes()
    {
        std::lock_guard<std::mutex> g(mutex);
        return codes;
    }
};

struct EndLog
{
    std::atomic<int> count{0};
    static void Callback(int, void *user) { static_cast<EndLog *>(user)->count.fetch_add(1); }
};

// All at once. framesOnly: blocks[0] is a frame too (a slice from the middle of a stream).
void Feed(int port, const std::vector<std::vector<uint8_t>> &blocks, int fromBlock = 0,
          bool framesOnly = false)
{
    for (size_t i = size_t(fromBlock); i < blocks.size(); ++i) {
        const int type =
            i == 0 && !framesOnly ? streamformat::kDataSystemHeader : streamformat::kDataVideoFrame;
        ASSERT_TRUE(Lib().InputData(port, reinterpret_cast<const char *>(blocks[i].data()),
                                    int(blocks[i].size()), type))
            << "block " << i;
    }
}

// Feeds blocks [from, to) the way a live source delivers them: each one once the port has taken
// in the ones before (nothing is left, or more than the last block: the parser is waiting for the
// rest of a block that claims more bytes). A live port drops frames that waited over two seconds
// when a newer key frame waits behind them, so a test that needs every picture must not leave a
// slow, loaded machine a backlog: no block is fed before the decode thread has come to the one
// before, however long that takes. A damaged block the parser waits to see completed looks the
// same as one not taken in yet: a test that feeds one names its index in `incomplete`, and the
// next block follows it after 200 ms. Taken in is not yet decoded: a test that needs every
// picture names its sink in `shown` (which has seen one picture for each block from block 1 on),
// and no block is fed while more than two pictures are still to come out, however long the
// decoding takes.
// dataType -1: the system header type for block 0, the video frame type for the others.
void FeedLive(int port, const std::vector<std::vector<uint8_t>> &blocks, int from = 0, int to = -1,
              int dataType = -1, const std::set<size_t> &incomplete = {}, Sink *shown = nullptr)
{
    size_t last = 0;
    const size_t end = to < 0 ? blocks.size() : size_t(to);
    for (size_t i = size_t(from); i < end; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const bool waitsForMore = i > 0 && incomplete.count(i - 1) != 0;
        for (;;) {
            const int remain = Lib().GetSourceBufferRemain(port);
            if (remain == 0 || size_t(remain) > last)
                break;
            const auto waited = std::chrono::steady_clock::now() - start;
            if (waitsForMore && waited > 200ms)
                break;
            // Only a hang guard: a port that takes nothing in for a minute is broken.
            ASSERT_LT(waited, 60s) << "block " << i - 1 << " was never taken in";
            std::this_thread::sleep_for(1ms);
        }
        if (shown) {
            // Blocks 1 to i - 1 are in; the pictures of all but the last two are out.
            const int due = int(i) - 3;
            ASSERT_TRUE(shown->WaitFor(due)) << "picture " << due << " never came";
        }
        const int type = dataType >= 0 ? dataType
                         : i == 0      ? streamformat::kDataSystemHeader
                                       : streamformat::kDataVideoFrame;
        ASSERT_TRUE(Lib().InputData(port, reinterpret_cast<const char *>(blocks[i].data()),
                                    int(blocks[i].size()), type))
            << "block " << i;
        last = blocks[i].size();
    }
}

// The local time an on-screen time names, in seconds since the epoch.
time_t OsdSeconds(const PLAYAPI_OSD_TIME &t)
{
    struct tm tm
    {};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;
    return mktime(&tm);
}

const std::vector<std::vector<uint8_t>> &CifStream()
{
    static const auto blocks = teststream::MakeStream(StreamOptions{});
    return blocks;
}

class TempDir
{
public:
    TempDir()
    {
        char tmpl[] = "/tmp/playlib-XXXXXX";
        path_ = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path_); }
    std::string File(const char *name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

// The limit only ends a test whose awaited state never comes (see Sink::WaitFor).
bool WaitUntil(const std::function<bool()> &pred, std::chrono::milliseconds limit = 60s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return pred();
}

// Writes a recording of the standard test stream through the library and returns its path.
std::string Record(const TempDir &dir, const char *name, int type,
                   const StreamOptions &o = StreamOptions{})
{
    const auto blocks = teststream::MakeStream(o);
    Sink sink;
    const int port = 20;
    EXPECT_TRUE(
        Lib().OpenStreamEx(port, 1 << 20, PLAYAPI_STREAM_REALTIME, &Sink::Display, 0, &sink));
    EXPECT_TRUE(Lib().StartPlay(port, 0));
    const std::string path = dir.File(name);
    EXPECT_TRUE(Lib().InputData(port, reinterpret_cast<const char *>(blocks[0].data()),
                                int(blocks[0].size()), streamformat::kDataSystemHeader));
    EXPECT_TRUE(Lib().StartDataRecord(port, path.c_str(), type));
    FeedLive(port, blocks, 1, -1, -1, {}, &sink);
    EXPECT_TRUE(sink.WaitFor(int(blocks.size()) - 1))
        << sink.Count() << " pictures of " << blocks.size() - 1 << ":" << [&] {
               std::lock_guard<std::mutex> g(sink.mutex);
               std::string s;
               for (int i : sink.indices)
                   s += ' ' + std::to_string(i);
               return s;
           }();
    EXPECT_TRUE(Lib().StopDataRecord(port));
    EXPECT_TRUE(Lib().StopPlay(port));
    EXPECT_TRUE(Lib().CloseStream(port));
    return path;
}

} // namespace

// Warnings and errors the play library passes to its log hook while a test runs (its decoders',
// scalers' and, since it shares this process's libavutil, the test encoders' too).
struct LibavWarnings
{
    static inline std::mutex mutex;
    static inline std::vector<std::string> lines;
    static void Log(int, const char *line, void *)
    {
        std::lock_guard<std::mutex> g(mutex);
        lines.push_back(line);
    }
    // Through the library's log hook: its decoders' warnings reach the host only there.
    LibavWarnings() { Lib().SetLogCallBack(&Log, nullptr); }
    ~LibavWarnings() { Lib().SetLogCallBack(nullptr, nullptr); }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> g(mutex);
        return std::exchange(lines, {});
    }
};

TEST(PlayLibLive, DecodesStreamIntoDisplayCallback)
{
    LibavWarnings warnings;
    Sink sink;
    const int port = 1;
    ASSERT_TRUE(Lib().OpenStreamEx(port, PLAYAPI_LIVE_SOURCE_BUFFER, PLAYAPI_STREAM_REALTIME,
                                   &Sink::Display, 1, &sink));
    ASSERT_TRUE(Lib().StartPlay(port, 0));
    const auto &blocks = CifStream();
    FeedLive(port, blocks, 0, -1, -1, {}, &sink);
    ASSERT_TRUE(sink.WaitFor(50));
    EXPECT_EQ(sink.width, 352);
    EXPECT_EQ(sink.height, 288);
    EXPECT_EQ(sink.size, 352 * 288 * 3 / 2);
    EXPECT_EQ(sink.badSize, 0);
    EXPECT_LE(teststream::ProbeDeviation(sink.last.data(), 352, 288), 6);
    // Frames come out in order: the band of the last picture carries index 49.
    EXPECT_EQ(sink.indices.back(), 49);
    // A clean stream decodes without a word from the decoder (a terminal full of warnings per
    // opened channel helps nobody).
    for (const std::string &line : warnings.Take())
        ADD_FAILURE() << "decoder said: " << line;

    ASSERT_TRUE(Lib().StopPlay(port));
    sink.closed = true;
    EXPECT_TRUE(Lib().CloseStream(port));
    EXPECT_FALSE(Lib().InputData(port, "x", 1, 0)) << "a closed port takes no data";
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(sink.afterClose.load(), 0);
}

struct DecodeCase
{
    const char *name;
    bool h265;
    int width, height;
};

class PlayLibLiveDecode : public ::testing::TestWithParam<DecodeCase>
{};

// Sizes whose planes the decoder can write where the display callback reads them (640 x 480,
// 1280 x 720) and sizes it cannot (CIF's narrow chroma rows, 1080 lines cut from 1088): every
// picture comes out whole and in order, and a colour adjustment changes only the pictures
// shown, never the ones the decoder predicts from.
TEST_P(PlayLibLiveDecode, PicturesWholeInOrderAndColourLeavesTheDecoderAlone)
{
    const DecodeCase c = GetParam();
    StreamOptions o;
    o.h265 = c.h265;
    o.width = c.width;
    o.height = c.height;
    o.frames = 30;
    o.gop = 30; // one key frame: every later picture is predicted from the ones before
    const auto blocks = teststream::MakeStream(o);
    Sink sink;
    sink.holdPictures = true;
    const int port = 8;
    ASSERT_TRUE(
        Lib().OpenStreamEx(port, 8 << 20, PLAYAPI_STREAM_REALTIME, &Sink::Display, 0, &sink));
    ASSERT_TRUE(Lib().StartPlay(port, 0));
    FeedLive(port, blocks, 0, 11);
    ASSERT_TRUE(sink.WaitFor(10));
    {
        std::lock_guard<std::mutex> g(sink.mutex);
        EXPECT_EQ(sink.width, c.width);
        EXPECT_EQ(sink.height, c.height);
        EXPECT_LE(teststream::ProbeDeviation(sink.last.data(), c.width, c.height), 6);
    }
    // Full brightness lifts the dark quadrant of the pictures shown ...
    ASSERT_TRUE(Lib().SetColor(port, 0, 128, 64, 64, 64));
    FeedLive(port, blocks, 11, 21);
    ASSERT_TRUE(sink.WaitFor(20));
    {
        std::lock_guard<std::mutex> g(sink.mutex);
        EXPECT_NEAR(sink.last[size_t(c.height / 4) * size_t(c.width) + size_t(c.width / 4)],
                    40 + 128, 8);
    }
    // ... and once it is back to neutral the pictures are as they were sent.
    ASSERT_TRUE(Lib().SetColor(port, 0, 64, 64, 64, 64));
    FeedLive(port, blocks, 21);
    ASSERT_TRUE(sink.WaitFor(o.frames));
    std::lock_guard<std::mutex> g(sink.mutex);
    EXPECT_EQ(sink.size, c.width * c.height * 3 / 2);
    EXPECT_EQ(sink.badSize, 0);
    EXPECT_LE(teststream::ProbeDeviation(sink.last.data(), c.width, c.height), 6);
    // The lifted pictures' index bands are lifted too.
    for (size_t i = 0; i < sink.indices.size(); ++i) {
        if (i < 10 || i >= 20) {
            EXPECT_EQ(sink.indices[i], int(i)) << "picture " << i;
        }
    }
    Lib().StopPlay(port);
    Lib().CloseStream(port);
    // Every picture kept is as its callback saw it, after the decoder has gone on predicting
    // from it and after the port has closed; a hold names the port of its callback only.
    EXPECT_EQ(sink.otherPortHeld, 0);
    ASSERT_EQ(sink.held.size(), size_t(o.frames));
    for (size_t i = 0; i < sink.held.size(); ++i) {
        const Sink::Held &h = sink.held[i];
        ASSERT_TRUE(h.first && h.second) << "picture " << i;
        EXPECT_EQ(Sink::Checksum(h.data, h.size), h.sum) << "picture " << i << " changed";
        if (i < 10 || i >= 20) {
            EXPECT_EQ(teststream::ProbeIndex(reinterpret_cast<const uint8_t *>(h.data), c.width,
                                             c.height),
                      int(i));
        }
        Lib().ReleasePicture(h.first);
    }
    for (const Sink::Held &h : sink.held) // the second hold keeps it after the first is let go
        EXPECT_EQ(Sink::Checksum(h.data, h.size), h.sum);
    for (const Sink::Held &h : sink.held)
        Lib().ReleasePicture(h.second);
    EXPECT_EQ(Lib().HoldPicture(port), nullptr) << "no picture is being shown";
}

INSTANTIATE_TEST_SUITE_P(Sizes, PlayLibLiveDecode,
                         ::testing::Values(DecodeCase{"H264_CIF", false, 352, 288},
                                           DecodeCase{"H265_CIF", true, 352, 288},
                                           DecodeCase{"H264_640x480", false, 640, 480},
                                           DecodeCase{"H265_640x480", true, 640, 480},
                                           DecodeCase{"H264_720p", false, 1280, 720},
                                           DecodeCase{"H264_1080p", false, 1920, 1080}),
                         [](const ::testing::TestParamInfo<DecodeCase> &info) {
                             return info.param.name;
                         });

// The pictures keep to the frames' times: none is shown sooner than its time after the feeding
// began, and the library does not make them slower either. A picture that came late (a loaded
// machine) does not hold back the ones after it, so the latest of them keep to their times even
// then: one of the second half's pictures at least is shown within half a second of its time
// after the first picture, which a pace 1.5 times too slow already misses.
TEST(PlayLibLive, PlaybackModePacesFramesAtStreamRate)
{
    Sink sink;
    const int port = 2;
    ASSERT_TRUE(Lib().OpenStreamEx(port, PLAYAPI_LIVE_SOURCE_BUFFER, PLAYAPI_STREAM_FILE,
                                   &Sink::Display, 1, &sink));
    ASSERT_TRUE(Lib().StartPlay(port, 0));
    const auto fed = std::chrono::steady_clock::now();
    Feed(port, CifStream()); // all at once: the library must spread them over two seconds
    ASSERT_TRUE(sink.WaitFor(50));
    Lib().StopPlay(port);
    Lib().CloseStream(port);
    std::lock_guard<std::mutex> g(sink.mutex);
    ASSERT_EQ(sink.times.size(), 50u);
    const auto seconds = [](std::chrono::steady_clock::duration d) {
        return std::chrono::duration<double>(d).count();
    };
    EXPECT_GT(seconds(sink.times.back() - fed), 49 * 0.040 * 0.9)
        << "not spread over the frames' times";
    double nearest = 1e9; // how late the second half's most punctual picture was, in seconds
    for (size_t i = 25; i < sink.times.size(); ++i)
        nearest =
            std::min(nearest, seconds(sink.times[i] - sink.times.front()) - double(i) * 0.040);
    EXPECT_LT(nearest, 0.5) << "every picture of the second half came late: paced too slowly";
}

// Live pictures that arrive together: within the display buffer they are shown at the stream's
// cadence (three quarters of the 40 ms frame distance at least), so none is replaced at once by
// the next; beyond it the stream is behind and pictures go out as fast as they decode; with a
// display buffer of one frame every picture goes out as decoded.
struct BurstCase
{
    int displayFrames; // 0: the library's default
    int burst;
    bool spaced;
};

class PlayLibLiveBurst : public ::testing::TestWithParam<BurstCase>
{};

TEST_P(PlayLibLiveBurst, PicturesArrivingTogether)
{
    const BurstCase c = GetParam();
    Sink sink;
    sink.keepPictures = false;
    const int port = 12;
    ASSERT_TRUE(Lib().OpenStreamEx(port, PLAYAPI_LIVE_SOURCE_BUFFER, PLAYAPI_STREAM_REALTIME,
                                   &Sink::Display, 1, &sink));
    if (c.displayFrames > 0) {
        ASSERT_TRUE(Lib().SetDisplayBuf(port, c.displayFrames));
    }
    ASSERT_TRUE(Lib().StartPlay(port, 0));
    const auto &blocks = CifStream();
    const int warm = 8; // fed as a live source delivers them
    FeedLive(port, blocks, 0, warm + 1);
    ASSERT_TRUE(sink.WaitFor(warm));
    std::this_thread::sleep_for(100ms);
    for (int i = warm + 1; i <= warm + c.burst; ++i) // all at once
        ASSERT_TRUE(Lib().InputData(port, reinterpret_cast<const char *>(blocks[size_t(i)].data()),
                                    int(blocks[size_t(i)].size()), streamformat::kDataVideoFrame));
    ASSERT_TRUE(sink.WaitFor(warm + c.burst));
    std::vector<double> gaps; // ms between the pictures of the burst
    {
        std::lock_guard<std::mutex> g(sink.mutex);
        for (int i = warm + 1; i < warm + c.burst; ++i)
            gaps.push_back(std::chrono::duration<double, std::milli>(sink.times[size_t(i)] -
                                                                     sink.times[size_t(i) - 1])
                               .count());
    }
    std::sort(gaps.begin(), gaps.end());
    // A picture's wait runs from when the one before went out; the thread can be held up after
    // that, before the callback notes the time (a loaded machine), which shortens one gap. So:
    // spaced, most gaps keep the cadence; not spaced, some pictures went out closer together
    // than any wait for the cadence allows.
    if (c.spaced) {
        EXPECT_GE(gaps[gaps.size() / 2], 25.0)
            << "pictures of the burst came right after the one before";
    } else {
        EXPECT_LT(gaps.front(), 25.0) << "the pictures waited although they should not";
    }
    Lib().StopPlay(port);
    Lib().CloseStream(port);
}

INSTANTIATE_TEST_SUITE_P(Display, PlayLibLiveBurst,
                         ::testing::Values(BurstCase{0, 4, true}, // the default buffer
                                           BurstCase{6, 4, true},
                                           BurstCase{1, 4, false},    // as decoded
                                           BurstCase{0, 40, false})); // behind

TEST(PlayLibLive, InputNeverBlocksAndRefusesWhatDoesNotFit)
{
    const int port = 3;
    ASSERT_TRUE(Lib().OpenStreamEx(port, 0, PLAYAPI_STREAM_REALTIME, nullptr, 0, nullptr));
    // Not started: nothing is consumed, so the bounded buffer fills and then refuses. A refusal
    // does not wait for room: the calls take next to no time, where a wait of a mere 50 ms for
    // each refused one would add up to more than the bound (which leaves a loaded machine the
    // rest).
    std::vector<char> chunk(64 * 1024, 'x');
    int accepted = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 200; ++i)
        if (Lib().InputData(port, chunk.data(), int(chunk.size()), 0))
            ++accepted;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
    EXPECT_GT(accepted, 0);
    EXPECT_LT(accepted, 200);
    EXPECT_EQ(Lib().GetSourceBufferRemain(port), accepted * int(chunk.size()));
    EXPECT_TRUE(Lib().ResetSourceBuffer(port));
    EXPECT_EQ(Lib().GetSourceBufferRemain(port), 0);
    EXPECT_TRUE(Lib().CloseStream(port));
    EXPECT_FALSE(Lib().CloseStream(port));
    EXPECT_FALSE(Lib().OpenStreamEx(PLAYAPI_MAX_PORT, 0, 0, nullptr, 0, nullptr));
    EXPECT_FALSE(Lib().OpenStreamEx(-1, 0, 0, nullptr, 0, nullptr));
}

// Damaged blocks are skipped; pictures resume at the next key frame (gop 10).
TEST(PlayLibLive, DamagedBlocksAreSkipped)
{
    StreamOptions o;
    o.frames = 50;
    o.gop = 10;
    auto blocks = teststream::MakeStream(o);
    // Frame 13: a payload byte flipped (bad CRC).
    blocks[1 + 13][streamformat::kFrameHeaderSize + 5] ^= 0x55;
    // Frame 25: a length claiming 1000 bytes more than there are (the bytes that follow belong
    // to the next blocks).
    {
        auto &b = blocks[1 + 25];
        uint32_t len;
        std::memcpy(&len, b.data() + 24, 4);
        len += 1000;
        std::memcpy(b.data() + 24, &len, 4);
    }
    // Frame 33: an impossible length.
    {
        auto &b = blocks[1 + 33];
        const uint32_t len = 0x7FFFFFFF;
        std::memcpy(b.data() + 24, &len, 4);
    }
    // Garbage between frames 40 and 41.
    blocks[1 + 40].insert(blocks[1 + 40].end(), {'C', 'V', 0, 1, 2, 3, 'x'});

    Sink sink;
    const int port = 4;
    ASSERT_TRUE(
        Lib().OpenStreamEx(port, 1 << 20, PLAYAPI_STREAM_REALTIME, &Sink::Display, 0, &sink));
    ASSERT_TRUE(Lib().StartPlay(port, 0));
    // The parser waits for the rest of frame 25 and may wait on the garbage after frame 40.
    FeedLive(port, blocks, 0, -1, -1, {1 + 25, 1 + 40});
    // Shown: 0-12, then 20-24 (25 lost), 30-32, then 40-49.
    const std::vector<int> expected = [] {
        std::vector<int> v;
        for (int i = 0; i <= 12; ++i)
            v.push_back(i);
        for (int i = 20; i <= 24; ++i)
            v.push_back(i);
        for (int i = 30; i <= 32; ++i)
            v.push_back(i);
        for (int i = 40; i <= 49; ++i)
            v.push_back(i);
        return v;
    }();
    ASSERT_TRUE(sink.WaitFor(int(expected.size())));
    std::this_thread::sleep_for(100ms);
    Lib().StopPlay(port);
    Lib().CloseStream(port);
    EXPECT_EQ(sink.indices, expected);
    EXPECT_LE(teststream::ProbeDeviation(sink.last.data(), 352, 288), 6);
}

// Frame times are the source's: seconds at the ends of their range are shown, recorded in both
// file types and played back from the recording without an overflow anywhere.
TEST(PlayLibLive, FrameTimesAtTheEndsOfTheirRange)
{
    StreamOptions o;
    o.frames = 12;
    o.gop = 4;
    auto blocks = teststream::MakeStream(o);
    for (size_t i = 1; i < blocks.size(); ++i) {
        const int64_t seconds = (i % 3 == 0) ? INT64_MIN : (i % 3 == 1) ? INT64_MAX : 0;
        streamformat::detail::Put64(blocks[i].data() + 16, uint64_t(seconds));
    }
    TempDir dir;
    const std::string h264 = dir.File("wild.h264"), avi = dir.File("wild.avi");
    for (int type : {0, 1}) {
        Sink sink;
        const int port = 7;
        ASSERT_TRUE(
            Lib().OpenStreamEx(port, 1 << 20, PLAYAPI_STREAM_FILE, &Sink::Display, 0, &sink));
        ASSERT_TRUE(Lib().StartPlay(port, 0));
        Feed(port, {blocks[0]});
        ASSERT_TRUE(Lib().StartDataRecord(port, (type == 0 ? h264 : avi).c_str(), type));
        FeedLive(port, blocks, 1);
        EXPECT_TRUE(sink.WaitFor(int(blocks.size()) - 1));
        PLAYAPI_OSD_TIME t{};
        int len = 0;
        Lib().QueryInfo(port, 1, reinterpret_cast<char *>(&t), sizeof t, &len);
        Lib().StopDataRecord(port);
        Lib().StopPlay(port);
        Lib().CloseStream(port);
    }
    for (const std::string &path : {h264, avi}) {
        Sink sink;
        EndLog end;
        const int port = 8;
        if (!Lib().OpenFileEx(port, path.c_str(), nullptr, &Sink::Display, &sink)) {
            EXPECT_EQ(path, avi) << "the block recording opens";
            continue;
        }
        ASSERT_TRUE(Lib().SetFileEndCallBack(port, &EndLog::Callback, &end));
        ASSERT_TRUE(Lib().StartPlay(port, 0));
        Lib().SetPlayPos(port, 0.5f);
        EXPECT_TRUE(WaitUntil([&] { return end.count.load() == 1; })) << path;
        Lib().GetPlayPos(port);
        Lib().StopPlay(port);
        Lib().CloseFile(port);
    }
}

// A live stream whose pictures waited more than two seconds (here: the port was paused) goes
// on from the newest key frame it holds instead of showing the stale ones.
TEST(PlayLibLive, LiveStreamBehindSkipsToNewestKeyFrame)
{
    StreamOptions o;
    o.frames = 100; // key frames at 0, 25, 50, 75
    const auto blocks = teststream::MakeStream(o);
    Sink sink;
    const int port = 9;
    ASSERT_TRUE(Lib().OpenStreamEx(port, PLAYAPI_LIVE_SOURCE_BUFFER, PLAYAPI_STREAM_REALTIME,
                                   &Sink::Display, 0, &sink));
    ASSERT_TRUE(Lib().StartPlay(port, 0));
    ASSERT_TRUE(Lib().PlayPause(port, 1));
    Feed(port, blocks);
    std::this_thread::sleep_for(2300ms);
    EXPECT_EQ(sink.Count(), 0);
    ASSERT_TRUE(Lib().PlayPause(port, 0));
    ASSERT_TRUE(sink.WaitFor(25));
    ASSERT_TRUE(WaitUntil([&] { return Lib().GetSourceBufferRemain(port) == 0; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(sink.Count(), 25);
    {
        std::lock_guard<std::mutex> g(sink.mutex);
        EXPECT_EQ(sink.indices.front(), 75 % 50);
        EXPECT_EQ(sink.indices.back(), 99 % 50);
    }
    Lib().StopPlay(port);
    Lib().CloseStream(port);
}

// What the decoders say about a damaged stream goes to the host's log hook, never to the
// terminal: libav's own default would write it to the standard error stream of the host.
TEST(PlayLibLog, DecoderComplaintsReachTheHookOnly)
{
    StreamOptions o;
    o.frames = 10;
    auto frames =
        teststream::EncodeH264(o.width, o.height, o.fps, o.frames, o.gop, o.fill, o.preset);
    // Slice data damaged past the parameter sets; the blocks around it stay sound.
    for (auto &frame : frames)
        for (size_t k = frame.data.size() / 3; k < frame.data.size(); k += 5)
            frame.data[k] ^= 0xA5;
    const auto blocks = teststream::MakeBlocks(o, frames);
    auto play = [&](int port) {
        Sink sink;
        ASSERT_TRUE(Lib().OpenStreamEx(port, PLAYAPI_LIVE_SOURCE_BUFFER, PLAYAPI_STREAM_REALTIME,
                                       &Sink::Display, 0, &sink));
        ASSERT_TRUE(Lib().StartPlay(port, 0));
        FeedLive(port, blocks);
        ASSERT_TRUE(WaitUntil([&] { return Lib().GetSourceBufferRemain(port) == 0; }));
        Lib().StopPlay(port);
        Lib().CloseStream(port);
    };

    TempDir dir;
    const std::string captured = dir.File("stderr.txt");
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    FILE *capture = std::fopen(captured.c_str(), "w");
    ASSERT_NE(capture, nullptr);
    dup2(fileno(capture), STDERR_FILENO);
    Lib(); // loaded without a hook
    play(20);
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::fclose(capture);
    std::ifstream in(captured);
    const std::string written((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    EXPECT_EQ(written, "") << "without a hook the library is silent";

    LibavWarnings warnings;
    play(21);
    EXPECT_FALSE(warnings.Take().empty()) << "the damage is reported to the hook";
}

// A stream that fell behind skips to its newest key frame; when that one turns out damaged, the
// frames after it have nothing to be decoded against, so nothing is shown until the next key
// frame comes.
TEST(PlayLibLive, LiveSkipOntoADamagedKeyFrameWaitsForTheNextOne)
{
    StreamOptions o;
    o.frames = 150; // key frames every 25
    auto blocks = teststream::MakeStream(o);
    blocks[1 + 100][streamformat::kFrameHeaderSize + 5] ^= 0x55; // key frame 100: bad CRC
    Sink sink;
    const int port = 10;
    ASSERT_TRUE(Lib().OpenStreamEx(port, PLAYAPI_LIVE_SOURCE_BUFFER, PLAYAPI_STREAM_REALTIME,
                                   &Sink::Display, 0, &sink));
    ASSERT_TRUE(Lib().StartPlay(port, 0));
    // The decoder is in the middle of the stream (frames 0-9 shown) when the port is paused.
    FeedLive(port, blocks, 0, 1 + 10);
    ASSERT_TRUE(sink.WaitFor(10));
    ASSERT_TRUE(Lib().PlayPause(port, 1));
    Feed(port, std::vector<std::vector<uint8_t>>(blocks.begin() + 1 + 10, blocks.begin() + 1 + 111),
         0, true);
    std::this_thread::sleep_for(2300ms); // frames 10-110 are now over two seconds old
    ASSERT_TRUE(Lib().PlayPause(port, 0));
    ASSERT_TRUE(WaitUntil([&] { return Lib().GetSourceBufferRemain(port) == 0; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(sink.Count(), 10) << "frames 101-110 have no key frame to be decoded against";
    FeedLive(port, blocks, 1 + 111);
    ASSERT_TRUE(sink.WaitFor(10 + 25));
    ASSERT_TRUE(WaitUntil([&] { return Lib().GetSourceBufferRemain(port) == 0; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(sink.Count(), 10 + 25);
    {
        std::lock_guard<std::mutex> g(sink.mutex);
        ASSERT_EQ(sink.indices.size(), 10u + 25u);
        EXPECT_EQ(sink.indices[10], 125 % 50);
        EXPECT_EQ(sink.indices.back(), 149 % 50);
    }
    Lib().StopPlay(port);
    Lib().CloseStream(port);
}

// Audio blocks between the video frames share the sequence count and do not disturb the
// pictures.
TEST(PlayLibLive, AudioFramesBetweenVideoFrames)
{
    using namespace streamformat;
    StreamOptions o;
    o.frames = 30;
    const auto video = teststream::EncodeH264(o.width, o.height, o.fps, o.frames, o.gop);
    std::vector<std::vector<uint8_t>> blocks;
    SystemHeader sh;
    sh.width = uint16_t(o.width);
    sh.height = uint16_t(o.height);
    sh.audioCodec = kCodecG711A;
    sh.flags = kFlagHasAudio;
    blocks.push_back(MakeSystemHeaderBlock(sh));
    uint32_t sequence = 0;
    const std::vector<uint8_t> alaw(320, 0xD5);
    for (int i = 0; i < o.frames; ++i) {
        FrameHeader v;
        v.sequence = sequence++;
        v.keyFrame = video[size_t(i)].key;
        v.width = uint16_t(o.width);
        v.height = uint16_t(o.height);
        v.seconds = o.startSeconds;
        blocks.push_back(
            MakeFrameBlock(v, video[size_t(i)].data.data(), video[size_t(i)].data.size()));
        FrameHeader a;
        a.sequence = sequence++;
        a.codec = kCodecG711A;
        a.seconds = o.startSeconds;
        blocks.push_back(MakeFrameBlock(a, alaw.data(), alaw.size()));
    }
    Sink sink;
    const int port = 7;
    ASSERT_TRUE(
        Lib().OpenStreamEx(port, 1 << 20, PLAYAPI_STREAM_REALTIME, &Sink::Display, 0, &sink));
    ASSERT_TRUE(Lib().StartPlay(port, 0));
    ASSERT_TRUE(Lib().PlaySound(port));
    FeedLive(port, blocks, 0, -1, streamformat::kDataStream);
    ASSERT_TRUE(sink.WaitFor(o.frames));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(sink.Count(), o.frames);
    EXPECT_EQ(sink.indices.back(), o.frames - 1);
    Lib().StopPlay(port);
    Lib().CloseStream(port);
}

// Many ports at once, each with its own stream, none losing a picture.
TEST(PlayLibLive, SixtyFourPortsDecodeAtOnce)
{
    const int ports = 64;
    StreamOptions o;
    o.frames = kSanitized ? 10 : 50;
    // One key frame only: 64 decode threads on a loaded machine may well hold frames for over two
    // seconds, and a live port that has a newer key frame to go to then drops the stale ones. With
    // nowhere to skip to, every picture must come out, so any loss is a fault.
    o.gop = o.frames;
    const auto blocks = teststream::MakeStream(o);
    std::vector<std::unique_ptr<Sink>> sinks;
    for (int p = 0; p < ports; ++p) {
        sinks.push_back(std::make_unique<Sink>());
        sinks.back()->keepPictures = false;
        ASSERT_TRUE(Lib().OpenStreamEx(p, PLAYAPI_LIVE_SOURCE_BUFFER, PLAYAPI_STREAM_REALTIME,
                                       &Sink::Display, 1, sinks.back().get()));
        ASSERT_TRUE(Lib().StartPlay(p, 0));
    }
    // Feed from four threads, as adapter threads would.
    std::vector<std::thread> feeders;
    for (int t = 0; t < 4; ++t)
        feeders.emplace_back([&, t] {
            for (int p = t; p < ports; p += 4)
                Feed(p, blocks);
        });
    for (auto &f : feeders)
        f.join();
    for (int p = 0; p < ports; ++p)
        EXPECT_TRUE(sinks[p]->WaitFor(o.frames, 120s)) << "port " << p;
    for (int p = 0; p < ports; ++p) {
        EXPECT_TRUE(Lib().StopPlay(p));
        sinks[p]->closed = true;
        EXPECT_TRUE(Lib().CloseStream(p));
    }
    for (int p = 0; p < ports; ++p) {
        EXPECT_EQ(sinks[p]->Count(), o.frames) << "port " << p;
        EXPECT_EQ(sinks[p]->badSize, 0);
        EXPECT_EQ(sinks[p]->afterClose.load(), 0);
    }
}

// A live port that reports a missing or wrong decode password to the log: the library's calls
// that a live view makes, in its order.
bool OpenLiveWithPasswordLog(int port, Sink &sink, PasswordLog &log)
{
    return Lib().SetNeedDecodePasswordCallbackFun(port, &PasswordLog::Callback, &log) &&
           Lib().OpenStreamEx(port, 1 << 20, PLAYAPI_STREAM_REALTIME, &Sink::Display, 0, &sink) &&
           Lib().StartPlay(port, 0);
}

TEST(PlayLibPassword, WrongOrMissingPasswordGivesNoPictures)
{
    StreamOptions o;
    o.password = "s3cret";
    o.gop = 10;
    const auto blocks = teststream::MakeStream(o);
    Sink sink;
    PasswordLog log;
    const int port = 5;
    ASSERT_TRUE(OpenLiveWithPasswordLog(port, sink, log));
    auto feedRange = [&](int from, int to) { FeedLive(port, blocks, from, to); };
    auto drained = [&] {
        return WaitUntil([&] { return Lib().GetSourceBufferRemain(port) == 0; });
    };

    feedRange(0, 21); // header and frames 0-19
    ASSERT_TRUE(drained());
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(sink.Count(), 0);
    EXPECT_EQ(log.Codes(), std::vector<int>{1}); // once, not per frame

    PLAYAPI_DECODE_PASSWORD_PARAM pw{};
    std::snprintf(pw.password, sizeof pw.password, "%s", "wrong");
    ASSERT_TRUE(Lib().SetParam(port, PLAYAPI_PARAM_DECODE_PASSWORD, &pw));
    feedRange(21, 31);
    ASSERT_TRUE(drained());
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(sink.Count(), 0);
    EXPECT_EQ(log.Codes(), (std::vector<int>{1, 2}));

    std::snprintf(pw.password, sizeof pw.password, "%s", "s3cret");
    ASSERT_TRUE(Lib().SetParam(port, PLAYAPI_PARAM_DECODE_PASSWORD, &pw));
    feedRange(31, 51); // frames 30-49: pictures from the key frame at 30
    ASSERT_TRUE(sink.WaitFor(20));
    EXPECT_EQ(sink.indices.front(), 30);
    EXPECT_EQ(log.Codes().size(), 2u);
    Lib().StopPlay(port);
    Lib().CloseStream(port);
    Lib().SetNeedDecodePasswordCallbackFun(port, nullptr, nullptr);
}

// Whether the port's stream waits for its decode password, as the library tells it.
int StreamLocked(int port)
{
    int32_t locked = -1;
    int len = 0;
    if (!Lib().QueryInfo(port, PLAYAPI_QUERY_STREAM_LOCKED, reinterpret_cast<char *>(&locked),
                         sizeof locked, &len) ||
        len != int(sizeof locked))
        return -1;
    return locked;
}

// The blocks of a block file: its system header (first) and the sequence numbers of its frames;
// false when anything else is in it.
bool ReadBlockFile(const std::string &path, streamformat::SystemHeader *system,
                   std::vector<uint32_t> *frames)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    size_t at = 0;
    while (at < bytes.size()) {
        const auto block = streamformat::ParseBlock(bytes.data() + at, bytes.size() - at);
        if (block.status == streamformat::ParseStatus::kSystemHeader && at == 0)
            *system = block.system;
        else if (block.status == streamformat::ParseStatus::kFrame && at > 0)
            frames->push_back(block.frame.sequence);
        else
            return false;
        at += block.consumed;
    }
    return at > 0;
}

// A live stream recorded in the block format while it waits for its decode password: the file
// takes every frame as it comes, with the stream's own header (password flag, salt, verifier).
// Played, the file asks for the password and stays at its first frame; once the password is set
// it plays from there, every picture.
TEST(PlayLibPassword, BlockRecordingOfALockedStreamPlaysOnceThePasswordIsSet)
{
    TempDir dir;
    StreamOptions o;
    o.password = "s3cret";
    o.gop = 10;
    o.frames = 30;
    const auto blocks = teststream::MakeStream(o);
    const std::string path = dir.File("locked.h264");
    PLAYAPI_DECODE_PASSWORD_PARAM pw{};
    std::snprintf(pw.password, sizeof pw.password, "%s", "s3cret");
    {
        Sink sink;
        PasswordLog log;
        const int port = 21;
        ASSERT_TRUE(OpenLiveWithPasswordLog(port, sink, log));
        ASSERT_TRUE(Lib().StartDataRecord(port, path.c_str(), 0));
        FeedLive(port, blocks, 0, 21); // header and frames 0-19, no password
        // All taken out: the decode thread has dealt with every frame but perhaps the last (no
        // key frame), so none of them is shown once the password is set.
        ASSERT_TRUE(WaitUntil([&] { return Lib().GetSourceBufferRemain(port) == 0; }));
        ASSERT_TRUE(WaitUntil([&] { return !log.Codes().empty(); }));
        EXPECT_EQ(sink.Count(), 0);
        EXPECT_EQ(StreamLocked(port), 1);
        // Frames 20-29 with the password: the pictures from the key frame at 20 come out, each
        // after its frame went to the file.
        ASSERT_TRUE(Lib().SetParam(port, PLAYAPI_PARAM_DECODE_PASSWORD, &pw));
        EXPECT_EQ(StreamLocked(port), 0);
        FeedLive(port, blocks, 21, 31);
        ASSERT_TRUE(sink.WaitFor(10));
        EXPECT_EQ(sink.Count(), 10);
        EXPECT_TRUE(Lib().StopDataRecord(port));
        Lib().StopPlay(port);
        Lib().CloseStream(port);
        Lib().SetNeedDecodePasswordCallbackFun(port, nullptr, nullptr);
    }

    streamformat::SystemHeader system;
    std::vector<uint32_t> frames;
    ASSERT_TRUE(ReadBlockFile(path, &system, &frames));
    EXPECT_TRUE(system.flags & streamformat::kFlagPasswordRequired);
    EXPECT_TRUE(streamformat::CheckPassword(system, "s3cret"));
    EXPECT_FALSE(streamformat::CheckPassword(system, ""));
    ASSERT_EQ(frames.size(), 30u) << "the frames of the locked part are in the file too";
    EXPECT_EQ(frames.front(), 0u);
    EXPECT_EQ(frames.back(), 29u);

    Sink sink;
    PasswordLog log;
    EndLog end;
    const int port = 65;
    ASSERT_TRUE(Lib().SetNeedDecodePasswordCallbackFun(port, &PasswordLog::Callback, &log));
    ASSERT_TRUE(Lib().OpenFileEx(port, path.c_str(), nullptr, &Sink::Display, &sink));
    ASSERT_TRUE(Lib().SetFileEndCallBack(port, &EndLog::Callback, &end));
    ASSERT_TRUE(Lib().StartPlay(port, 0));
    ASSERT_TRUE(WaitUntil([&] { return !log.Codes().empty(); }));
    EXPECT_EQ(log.Codes(), std::vector<int>{1});
    EXPECT_EQ(StreamLocked(port), 1);
    std::this_thread::sleep_for(300ms); // a file of 1.2 s would have run far by now
    EXPECT_EQ(sink.Count(), 0);
    EXPECT_EQ(end.count.load(), 0) << "the file waits for its password, it does not run out";
    EXPECT_FLOAT_EQ(Lib().GetPlayPos(port), 0.0f);

    PLAYAPI_DECODE_PASSWORD_PARAM wrong{};
    std::snprintf(wrong.password, sizeof wrong.password, "%s", "guess");
    ASSERT_TRUE(Lib().SetParam(port, PLAYAPI_PARAM_DECODE_PASSWORD, &wrong));
    ASSERT_TRUE(WaitUntil([&] { return log.Codes().size() == 2; }));
    EXPECT_EQ(log.Codes().back(), 2);
    EXPECT_EQ(sink.Count(), 0);

    ASSERT_TRUE(Lib().SetParam(port, PLAYAPI_PARAM_DECODE_PASSWORD, &pw));
    ASSERT_TRUE(WaitUntil([&] { return end.count.load() == 1; }));
    EXPECT_EQ(sink.Count(), 30);
    {
        std::lock_guard<std::mutex> g(sink.mutex);
        EXPECT_EQ(sink.indices.front(), 0);
        EXPECT_EQ(sink.indices.back(), 29);
    }
    EXPECT_EQ(StreamLocked(port), 0);
    Lib().StopPlay(port);
    Lib().CloseFile(port);
    Lib().SetNeedDecodePasswordCallbackFun(port, nullptr, nullptr);
}

// An AVI file has no place for the password's verifier: a stream that waits for its password
// gives it no frame, and the library says the stream is locked, so that its host can refuse or
// stop such a recording. Frames that come once the password is set are recorded.
TEST(PlayLibPassword, AviRecordingOfALockedStreamWritesNoFrame)
{
    TempDir dir;
    StreamOptions o;
    o.password = "s3cret";
    o.gop = 10;
    o.frames = 30;
    const auto blocks = teststream::MakeStream(o);
    const std::string path = dir.File("locked.avi");
    Sink sink;
    PasswordLog log;
    const int port = 22;
    ASSERT_TRUE(OpenLiveWithPasswordLog(port, sink, log));
    EXPECT_EQ(StreamLocked(port), 0) << "no header yet: nothing is known to be locked";
    ASSERT_TRUE(Lib().StartDataRecord(port, path.c_str(), 1));
    FeedLive(port, blocks, 0, 1);
    ASSERT_TRUE(WaitUntil([&] { return StreamLocked(port) == 1; }))
        << "the header asks for a password and none is set";
    FeedLive(port, blocks, 1, 21);
    ASSERT_TRUE(WaitUntil([&] { return Lib().GetSourceBufferRemain(port) == 0; }));
    ASSERT_TRUE(WaitUntil([&] { return !log.Codes().empty(); }));
    PLAYAPI_DECODE_PASSWORD_PARAM pw{};
    std::snprintf(pw.password, sizeof pw.password, "%s", "guess");
    ASSERT_TRUE(Lib().SetParam(port, PLAYAPI_PARAM_DECODE_PASSWORD, &pw));
    EXPECT_EQ(StreamLocked(port), 1) << "a wrong password leaves it locked";
    std::snprintf(pw.password, sizeof pw.password, "%s", "s3cret");
    ASSERT_TRUE(Lib().SetParam(port, PLAYAPI_PARAM_DECODE_PASSWORD, &pw));
    EXPECT_EQ(StreamLocked(port), 0);
    FeedLive(port, blocks, 21, 31);
    ASSERT_TRUE(sink.WaitFor(10)); // each picture after its frame went to the file
    EXPECT_TRUE(Lib().StopDataRecord(port));
    Lib().StopPlay(port);
    Lib().CloseStream(port);
    Lib().SetNeedDecodePasswordCallbackFun(port, nullptr, nullptr);

    AVFormatContext *fmt = nullptr;
    ASSERT_EQ(avformat_open_input(&fmt, path.c_str(), nullptr, nullptr), 0);
    int packets = 0;
    AVPacket *pkt = av_packet_alloc();
    while (av_read_frame(fmt, pkt) >= 0) {
        ++packets;
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    EXPECT_EQ(packets, 10) << "frames 20-29, none of the 20 before the password";
}

TEST(PlayLibFile, RecordingPlaysBackWithPositionsEndAndOsdTime)
{
    TempDir dir;
    StreamOptions o;
    o.frames = 100; // four seconds
    const std::string path = Record(dir, "rec.h264", 0, o);
    ASSERT_GT(fs::file_size(path), 1000u);

    Sink sink;
    EndLog end;
    const int port = 64;
    ASSERT_TRUE(Lib().OpenFileEx(port, path.c_str(), nullptr, &Sink::Display, &sink));
    ASSERT_TRUE(Lib().SetFileEndCallBack(port, &EndLog::Callback, &end));
    ASSERT_TRUE(Lib().PlayFast(port));
    ASSERT_TRUE(Lib().PlayFast(port)); // four times normal speed: about one second
    ASSERT_TRUE(Lib().StartPlay(port, 0));

    // The on-screen time is the recording's, looked at once some pictures are out: during the
    // play, or (should this thread not run again before the end, on a loaded machine) at its end.
    const auto checkOsd = [&] {
        PLAYAPI_OSD_TIME t{};
        int len = 0;
        ASSERT_TRUE(Lib().QueryInfo(port, PLAYAPI_QUERY_OSD_TIME, reinterpret_cast<char *>(&t),
                                    sizeof t, &len));
        EXPECT_EQ(len, 24);
        const time_t shown = OsdSeconds(t);
        EXPECT_GE(shown, o.startSeconds);
        EXPECT_LE(shown, o.startSeconds + 4);
    };
    std::vector<float> positions;
    bool osdChecked = false;
    while (end.count.load() == 0 && positions.size() < 2000) {
        positions.push_back(Lib().GetPlayPos(port));
        if (!osdChecked && sink.Count() > 10) {
            checkOsd();
            osdChecked = true;
        }
        std::this_thread::sleep_for(5ms);
    }
    if (!osdChecked)
        checkOsd();
    ASSERT_EQ(end.count.load(), 1);
    EXPECT_EQ(sink.Count(), 100);
    EXPECT_FLOAT_EQ(Lib().GetPlayPos(port), 1.0f);
    // The positions looked at while it played (one look every 5 ms or so; on a loaded machine
    // perhaps only a few) never went back.
    for (size_t i = 1; i < positions.size(); ++i)
        EXPECT_GE(positions[i], positions[i - 1]);
    EXPECT_GE(positions.size(), 2u);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(end.count.load(), 1) << "the end is reported once";

    // Seek to the middle while paused: the picture moved to lies within a second of 2 s into
    // the recording, and the on-screen time says so.
    ASSERT_TRUE(Lib().PlayPause(port, 1));
    const int before = sink.Count();
    ASSERT_TRUE(Lib().SetPlayPos(port, 0.5f));
    ASSERT_TRUE(sink.WaitFor(before + 1));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(sink.Count(), before + 1) << "paused: one picture only";
    PLAYAPI_OSD_TIME t{};
    int len = 0;
    ASSERT_TRUE(Lib().QueryInfo(port, 1, reinterpret_cast<char *>(&t), sizeof t, &len));
    EXPECT_NEAR(double(OsdSeconds(t)), double(o.startSeconds + 2), 1.0);
    EXPECT_NEAR(Lib().GetPlayPos(port), 0.5f, 0.25f); // 0.25 of a 3.96 s span is under a second
    {
        std::lock_guard<std::mutex> g(sink.mutex);
        EXPECT_EQ(sink.indices.back(), 50 % 50)
            << "frame 50 (2.000 s) is the first at or after 1.98 s";
    }
    ASSERT_TRUE(Lib().PlayPause(port, 0));
    EXPECT_TRUE(WaitUntil([&] { return end.count.load() == 2; }));
    EXPECT_TRUE(Lib().StopPlay(port));
    EXPECT_TRUE(Lib().CloseFile(port));
}

TEST(PlayLibFile, AviRecordingIsARealAviAndPlaysBack)
{
    TempDir dir;
    StreamOptions o;
    o.frames = 50;
    const std::string path = Record(dir, "rec.avi", 1, o);

    AVFormatContext *fmt = nullptr;
    ASSERT_EQ(avformat_open_input(&fmt, path.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(fmt, nullptr), 0);
    EXPECT_STREQ(fmt->iformat->name, "avi");
    ASSERT_EQ(fmt->nb_streams, 1u);
    const AVCodecParameters *par = fmt->streams[0]->codecpar;
    EXPECT_EQ(par->codec_id, AV_CODEC_ID_H264);
    EXPECT_EQ(par->width, 352);
    EXPECT_EQ(par->height, 288);
    int packets = 0;
    AVPacket *pkt = av_packet_alloc();
    while (av_read_frame(fmt, pkt) >= 0) {
        ++packets;
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    EXPECT_EQ(packets, 50);

    Sink sink;
    EndLog end;
    const int port = 65;
    ASSERT_TRUE(Lib().OpenFileEx(port, path.c_str(), nullptr, &Sink::Display, &sink));
    ASSERT_TRUE(Lib().SetFileEndCallBack(port, &EndLog::Callback, &end));
    Lib().PlayFast(port);
    Lib().PlayFast(port);
    ASSERT_TRUE(Lib().StartPlay(port, 0));
    ASSERT_TRUE(WaitUntil([&] { return end.count.load() == 1; }));
    EXPECT_EQ(sink.Count(), 50);
    EXPECT_LE(teststream::ProbeDeviation(sink.last.data(), 352, 288), 6);
    PLAYAPI_OSD_TIME t{};
    int len = 0;
    ASSERT_TRUE(Lib().QueryInfo(port, 1, reinterpret_cast<char *>(&t), sizeof t, &len));
    struct tm tm
    {};
    const time_t lastFrame = time_t(o.startSeconds + 1);
    localtime_r(&lastFrame, &tm);
    EXPECT_EQ(t.year, tm.tm_year + 1900);
    EXPECT_EQ(t.minute, tm.tm_min);
    EXPECT_NEAR(t.second, tm.tm_sec, 1);

    // Seek in the AVI file while paused: frame 25 (1.000 s) is the first at or after 0.98 s.
    ASSERT_TRUE(Lib().PlayPause(port, 1));
    const int before = sink.Count();
    ASSERT_TRUE(Lib().SetPlayPos(port, 0.5f));
    ASSERT_TRUE(sink.WaitFor(before + 1));
    {
        std::lock_guard<std::mutex> g(sink.mutex);
        EXPECT_EQ(sink.indices.back(), 25);
    }
    EXPECT_NEAR(Lib().GetPlayPos(port), 0.5f, 0.03f);
    Lib().StopPlay(port);
    Lib().CloseFile(port);
}

// Writes the CIF test pictures as an AVI file with this comment and stream time base.
void WriteAvi(const std::string &path, const char *comment, AVRational timeBase, int frames)
{
    const auto encoded = teststream::EncodeH264(352, 288, 25, frames, 5);
    AVFormatContext *fmt = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&fmt, nullptr, "avi", path.c_str()), 0);
    AVStream *st = avformat_new_stream(fmt, nullptr);
    st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    st->codecpar->codec_id = AV_CODEC_ID_H264;
    st->codecpar->width = 352;
    st->codecpar->height = 288;
    st->time_base = timeBase;
    av_dict_set(&fmt->metadata, "comment", comment, 0);
    ASSERT_GE(avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(fmt, nullptr), 0);
    AVPacket *pkt = av_packet_alloc();
    for (size_t i = 0; i < encoded.size(); ++i) {
        av_new_packet(pkt, int(encoded[i].data.size()));
        std::memcpy(pkt->data, encoded[i].data.data(), encoded[i].data.size());
        pkt->pts = pkt->dts = int64_t(i);
        pkt->duration = 1;
        if (encoded[i].key)
            pkt->flags |= AV_PKT_FLAG_KEY;
        av_packet_rescale_ts(pkt, timeBase, st->time_base);
        av_write_frame(fmt, pkt);
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    av_write_trailer(fmt);
    avio_closep(&fmt->pb);
    avformat_free_context(fmt);
}

// An AVI file's own wall clock and time base are the file's: values at the ends of their range
// play to the end without an overflow.
// A file that is not an AVI is not opened through another container: a playlist or concat
// list could make the player read other files or addresses than the one it was given.
TEST(PlayLibFile, FileNamingOtherFilesIsRefused)
{
    TempDir dir;
    StreamOptions o;
    o.frames = 10;
    const std::string real = Record(dir, "rec.avi", 1, o);
    Sink sink;
    const int port = 67;
    const std::string concat = dir.File("list.avi");
    std::ofstream(concat) << "ffconcat version 1.0\nfile '" << real << "'\n";
    EXPECT_FALSE(Lib().OpenFileEx(port, concat.c_str(), nullptr, &Sink::Display, &sink));
    const std::string playlist = dir.File("list.m3u8");
    std::ofstream(playlist) << "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nfile://" << real
                            << "\n#EXT-X-ENDLIST\n";
    EXPECT_FALSE(Lib().OpenFileEx(port, playlist.c_str(), nullptr, &Sink::Display, &sink));
    // A real recording whose name holds a colon still opens.
    const std::string colon = dir.File("cam:1.avi");
    ASSERT_EQ(std::rename(real.c_str(), colon.c_str()), 0);
    ASSERT_TRUE(Lib().OpenFileEx(port, colon.c_str(), nullptr, &Sink::Display, &sink));
    Lib().CloseFile(port);
}

TEST(PlayLibFile, AviTimesAtTheEndsOfTheirRange)
{
    TempDir dir;
    struct Case
    {
        const char *comment;
        AVRational timeBase;
    };
    const Case cases[] = {{"wallclock_ms=9223372036854775807", {1, 25}},
                          {"wallclock_ms=-9223372036854775808", {1, 25}},
                          {"wallclock_ms=0", {2147483647, 1}}};
    for (const Case &c : cases) {
        const std::string path = dir.File("times.avi");
        WriteAvi(path, c.comment, c.timeBase, 10);
        Sink sink;
        EndLog end;
        const int port = 67;
        ASSERT_TRUE(Lib().OpenFileEx(port, path.c_str(), nullptr, &Sink::Display, &sink))
            << c.comment;
        ASSERT_TRUE(Lib().SetFileEndCallBack(port, &EndLog::Callback, &end));
        for (int i = 0; i < 4; ++i)
            Lib().PlayFast(port);
        ASSERT_TRUE(Lib().StartPlay(port, 0));
        Lib().SetPlayPos(port, 0.5f);
        EXPECT_TRUE(WaitUntil([&] { return end.count.load() == 1; })) << c.comment;
        PLAYAPI_OSD_TIME t{};
        int len = 0;
        Lib().QueryInfo(port, 1, reinterpret_cast<char *>(&t), sizeof t, &len);
        Lib().StopPlay(port);
        Lib().CloseFile(port);
    }
}

TEST(PlayLibFile, TruncatedOrDamagedFileEndsCleanly)
{
    TempDir dir;
    const std::string path = Record(dir, "rec.h264", 0);
    // Damage one block in the middle and cut the file inside its last block.
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const auto &blocks = CifStream();
    size_t offset = streamformat::kSystemHeaderSize;
    for (int i = 1; i <= 30; ++i)
        offset += blocks[size_t(i)].size();
    bytes[offset + streamformat::kFrameHeaderSize + 3] ^= 0x40; // frame 30: bad CRC
    bytes.resize(bytes.size() - blocks.back().size() / 2);      // frame 49 cut in half
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    Sink sink;
    EndLog end;
    const int port = 66;
    ASSERT_TRUE(Lib().OpenFileEx(port, path.c_str(), nullptr, &Sink::Display, &sink));
    ASSERT_TRUE(Lib().SetFileEndCallBack(port, &EndLog::Callback, &end));
    for (int i = 0; i < 3; ++i)
        Lib().PlayFast(port);
    ASSERT_TRUE(Lib().StartPlay(port, 0));
    ASSERT_TRUE(WaitUntil([&] { return end.count.load() == 1; }));
    // Frames 0-29 are shown; 30 is skipped and 31-48 need the key frame that never comes
    // (gop 25: the next key frame is 50); 49 is cut off.
    EXPECT_EQ(sink.Count(), 30);
    Lib().StopPlay(port);
    Lib().CloseFile(port);

    // Not a recording at all.
    const std::string junk = dir.File("junk.h264");
    std::ofstream(junk) << "not a stream";
    EXPECT_FALSE(Lib().OpenFileEx(port, junk.c_str(), nullptr, &Sink::Display, &sink));
    EXPECT_FALSE(
        Lib().OpenFileEx(port, dir.File("missing.h264").c_str(), nullptr, nullptr, nullptr));
}

// Writes that fail while the disk has room (here a file size limit, as a quota or an I/O error
// would): the port tells the error, nothing more is written, and the file plays back up to the
// failure, in both formats.
class PlayLibRecordWriteFailure : public ::testing::TestWithParam<int>
{};

TEST_P(PlayLibRecordWriteFailure, ErrorIsToldAndTheFilePlaysUpToIt)
{
    const int type = GetParam();
    TempDir dir;
    StreamOptions o;
    o.frames = 100;
    const auto blocks = teststream::MakeStream(o);
    const uintmax_t whole =
        fs::file_size(Record(dir, type == 1 ? "whole.avi" : "whole.h264", type, o));
    const std::string path = dir.File(type == 1 ? "cut.avi" : "cut.h264");

    Sink live;
    const int port = 21;
    ASSERT_TRUE(
        Lib().OpenStreamEx(port, 1 << 20, PLAYAPI_STREAM_REALTIME, &Sink::Display, 0, &live));
    ASSERT_TRUE(Lib().StartPlay(port, 0));
    ASSERT_TRUE(Lib().InputData(port, reinterpret_cast<const char *>(blocks[0].data()),
                                int(blocks[0].size()), streamformat::kDataSystemHeader));
    int32_t error = -1;
    int length = 0;
    // Not recording: nothing to tell.
    ASSERT_TRUE(Lib().QueryInfo(port, PLAYAPI_QUERY_RECORD_ERROR, reinterpret_cast<char *>(&error),
                                sizeof error, &length));
    EXPECT_EQ(length, 4);
    EXPECT_EQ(error, 0);

    EXPECT_TRUE(Lib().StartDataRecord(port, path.c_str(), type));
    FeedLive(port, blocks, 1, 20, -1, {}, &live);
    EXPECT_TRUE(live.WaitFor(19));
    ASSERT_TRUE(Lib().QueryInfo(port, PLAYAPI_QUERY_RECORD_ERROR, reinterpret_cast<char *>(&error),
                                sizeof error, &length));
    EXPECT_EQ(error, 0);

    // From here on files of this process may grow by half of what the rest of the recording
    // needs; beyond, writes fail with EFBIG (the signal that would end the process is ignored).
    const uintmax_t written = fs::file_size(path);
    ASSERT_LT(written + 8192, whole);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    limit.rlim_cur = rlim_t(written + (whole - written) / 2);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    FeedLive(port, blocks, 20, -1, -1, {}, &live);
    EXPECT_TRUE(live.WaitFor(int(blocks.size()) - 1));
    EXPECT_TRUE(Lib().QueryInfo(port, PLAYAPI_QUERY_RECORD_ERROR, reinterpret_cast<char *>(&error),
                                sizeof error, &length));
    EXPECT_FALSE(Lib().StopDataRecord(port)) << "the file could not be completed";
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(error, EFBIG);
    EXPECT_TRUE(Lib().StopPlay(port));
    EXPECT_TRUE(Lib().CloseStream(port));
    EXPECT_LE(fs::file_size(path), uintmax_t(limit.rlim_cur));

    // What was written before the failure plays back, and the file ends cleanly.
    LibavWarnings warnings;
    Sink sink;
    EndLog end;
    const int player = 67;
    ASSERT_TRUE(Lib().OpenFileEx(player, path.c_str(), nullptr, &Sink::Display, &sink));
    ASSERT_TRUE(Lib().SetFileEndCallBack(player, &EndLog::Callback, &end));
    for (int i = 0; i < 3; ++i)
        Lib().PlayFast(player);
    ASSERT_TRUE(Lib().StartPlay(player, 0));
    EXPECT_TRUE(WaitUntil([&] { return end.count.load() == 1; }));
    EXPECT_GE(sink.Count(), 20);
    EXPECT_LT(sink.Count(), 100);
    EXPECT_EQ(sink.badSize, 0);
    Lib().StopPlay(player);
    Lib().CloseFile(player);
    // No frame written in part reaches the decoder (other tests' threads may still log here).
    for (const std::string &line : warnings.Take())
        EXPECT_EQ(line.find("error"), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Formats, PlayLibRecordWriteFailure, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(info.param == 1 ? "Avi" : "Blocks");
                         });

// The client plays the next file from inside the file-end callback: stop, close, open and
// start on the same port, on the library's own thread.
TEST(PlayLibFile, NextFileFromInsideTheEndCallback)
{
    TempDir dir;
    StreamOptions o;
    o.frames = 20;
    const std::string path = Record(dir, "rec.h264", 0, o);
    struct Chain
    {
        std::string path;
        Sink sink;
        std::atomic<int> ends{0};
        static void End(int port, void *user)
        {
            auto *c = static_cast<Chain *>(user);
            if (c->ends.fetch_add(1) > 0)
                return;
            Lib().StopPlay(port);
            Lib().CloseFile(port);
            Lib().OpenFileEx(port, c->path.c_str(), nullptr, &Sink::Display, &c->sink);
            for (int i = 0; i < 4; ++i)
                Lib().PlayFast(port);
            Lib().SetFileEndCallBack(port, &Chain::End, c);
            Lib().StartPlay(port, 0);
        }
    } chain;
    chain.path = path;
    const int port = 67;
    ASSERT_TRUE(Lib().OpenFileEx(port, path.c_str(), nullptr, &Sink::Display, &chain.sink));
    ASSERT_TRUE(Lib().SetFileEndCallBack(port, &Chain::End, &chain));
    for (int i = 0; i < 4; ++i)
        Lib().PlayFast(port);
    ASSERT_TRUE(Lib().StartPlay(port, 0));
    ASSERT_TRUE(WaitUntil([&] { return chain.ends.load() == 2; }));
    EXPECT_EQ(chain.sink.Count(), 40);
    EXPECT_TRUE(Lib().StopPlay(port));
    EXPECT_TRUE(Lib().CloseFile(port));
}

TEST(PlayLibFile, PauseStepAndStepBack)
{
    TempDir dir;
    StreamOptions o;
    o.frames = 50;
    o.gop = 10;
    const std::string path = Record(dir, "rec.h264", 0, o);
    Sink sink;
    const int port = 68;
    ASSERT_TRUE(Lib().OpenFileEx(port, path.c_str(), nullptr, &Sink::Display, &sink));
    ASSERT_TRUE(Lib().PlayPause(port, 1));
    ASSERT_TRUE(Lib().StartPlay(port, 0));
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(sink.Count(), 0) << "paused before the first picture";
    for (int i = 0; i < 15; ++i) {
        ASSERT_TRUE(Lib().PlayOneByOneForhead(port));
        ASSERT_TRUE(sink.WaitFor(i + 1));
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(sink.Count(), 15);
    EXPECT_EQ(sink.indices.back(), 14);
    // A refresh shows the picture shown last again, a decoded one and one a step back held.
    ASSERT_TRUE(Lib().RefreshPlay(port));
    ASSERT_TRUE(sink.WaitFor(16));
    EXPECT_EQ(sink.indices.back(), 14);
    ASSERT_TRUE(Lib().PlayOneByOneBack(port));
    ASSERT_TRUE(sink.WaitFor(17));
    EXPECT_EQ(sink.indices.back(), 13);
    ASSERT_TRUE(Lib().PlayOneByOneBack(port));
    ASSERT_TRUE(sink.WaitFor(18));
    EXPECT_EQ(sink.indices.back(), 12);
    ASSERT_TRUE(Lib().RefreshPlay(port));
    ASSERT_TRUE(sink.WaitFor(19));
    EXPECT_EQ(sink.indices.back(), 12);
    EXPECT_EQ(sink.badSize, 0);
    ASSERT_TRUE(Lib().PlayPause(port, 0));
    ASSERT_TRUE(sink.WaitFor(22));
    Lib().StopPlay(port);
    Lib().CloseFile(port);
}

TEST(PlayLibPictures, SnapshotsAndColour)
{
    LibavWarnings warnings;
    TempDir dir;
    Sink sink;
    const int port = 6;
    ASSERT_TRUE(
        Lib().OpenStreamEx(port, 1 << 20, PLAYAPI_STREAM_REALTIME, &Sink::Display, 0, &sink));
    EXPECT_FALSE(Lib().CatchPic(port, dir.File("none.jpg").c_str(), 0)) << "no picture yet";
    ASSERT_TRUE(Lib().StartPlay(port, 0));
    const auto &blocks = CifStream();
    Feed(port, std::vector<std::vector<uint8_t>>(blocks.begin(), blocks.begin() + 11));
    ASSERT_TRUE(sink.WaitFor(10));

    const std::string jpg = dir.File("snap.jpg"), bmp = dir.File("snap.bmp");
    ASSERT_TRUE(Lib().CatchPic(port, jpg.c_str(), 0));
    ASSERT_TRUE(Lib().CatchPic(port, bmp.c_str(), 1));
    EXPECT_FALSE(Lib().CatchPic(port, (dir.File("no/such/dir") + "/x.jpg").c_str(), 0));
    EXPECT_EQ(warnings.Take(), std::vector<std::string>{}) << "snapshots log no warning";
    {
        AVFormatContext *fmt = nullptr;
        ASSERT_EQ(avformat_open_input(&fmt, jpg.c_str(), nullptr, nullptr), 0);
        ASSERT_GE(avformat_find_stream_info(fmt, nullptr), 0);
        EXPECT_EQ(fmt->streams[0]->codecpar->codec_id, AV_CODEC_ID_MJPEG);
        EXPECT_EQ(fmt->streams[0]->codecpar->width, 352);
        // The picture in the JPEG's full range: the light grey quadrant (luma 200 of 16-235)
        // comes out near 214 of 0-255.
        const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
        AVCodecContext *ctx = avcodec_alloc_context3(codec);
        std::ifstream in(jpg, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        AVPacket *pkt = av_packet_alloc();
        AVFrame *frame = av_frame_alloc();
        ASSERT_EQ(avcodec_open2(ctx, codec, nullptr), 0);
        pkt->data = bytes.data();
        pkt->size = int(bytes.size());
        ASSERT_EQ(avcodec_send_packet(ctx, pkt), 0);
        ASSERT_EQ(avcodec_receive_frame(ctx, frame), 0);
        EXPECT_NEAR(frame->data[0][72 * frame->linesize[0] + 264], 214, 8);
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&ctx);
        avformat_close_input(&fmt);
    }
    {
        std::ifstream in(bmp, std::ios::binary);
        std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
        ASSERT_GE(b.size(), 54u + 352u * 3u * 288u);
        auto le32 = [&](size_t at) {
            return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
        };
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(le32(18), 352u);
        EXPECT_EQ(le32(22), 288u);
        // Top-right quadrant is light grey (luma 200): bottom-up rows, so row 288-1-72.
        const size_t row = 288 - 1 - 72, at = 54 + row * 352 * 3 + 264 * 3;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(b[at + size_t(c)], 217, 12);
    }

    // Colour: full brightness lifts the dark quadrant.
    int br = 0, co = 0, sa = 0, hu = 0;
    ASSERT_TRUE(Lib().GetColor(port, 0, &br, &co, &sa, &hu));
    EXPECT_EQ(br, 64);
    ASSERT_TRUE(Lib().SetColor(port, 0, 128, 64, 64, 64));
    ASSERT_TRUE(Lib().GetColor(port, 0, &br, &co, &sa, &hu));
    EXPECT_EQ(br, 128);
    Feed(port, std::vector<std::vector<uint8_t>>(blocks.begin() + 11, blocks.begin() + 21));
    ASSERT_TRUE(sink.WaitFor(20));
    {
        std::lock_guard<std::mutex> g(sink.mutex);
        EXPECT_NEAR(sink.last[size_t(72) * 352 + 88], 40 + 128, 8);
    }
    Lib().StopPlay(port);
    Lib().CloseStream(port);
}

TEST(PlayLibSound, VolumeAndSound)
{
    const int port = 99;
    ASSERT_TRUE(Lib().OpenStream(port, nullptr, 0, 1024000));
    ASSERT_TRUE(Lib().SetStreamOpenMode(port, PLAYAPI_STREAM_REALTIME));
    ASSERT_TRUE(Lib().StartPlay(port, 0));
    ASSERT_TRUE(Lib().PlaySound(port));
    ASSERT_TRUE(Lib().SetVolume(port, 6 * 6553));
    EXPECT_EQ(Lib().GetVolume(port), 6 * 6553);
    std::vector<char> alaw(320, char(0xD5));
    EXPECT_TRUE(Lib().InputData(port, alaw.data(), int(alaw.size()), streamformat::kDataTalkG711A));
    EXPECT_TRUE(Lib().StopSound());
    EXPECT_TRUE(Lib().StopPlay(port));
    EXPECT_TRUE(Lib().CloseStream(port));
}

// The microphone is the sound server's default input: blocks of the asked size, 16-bit or 8-bit,
// carrying the input's tone; none after the close.
TEST(PlayLibSound, MicrophoneDeliversTheDefaultInputInBlocks)
{
    START_SOUND_SERVER(SoundServer::kToneHz);
    struct Mic
    {
        std::mutex mutex;
        std::vector<uint8_t> bytes;
        std::atomic<int> blocks{0};
        std::atomic<int> badLength{0};
        std::atomic<bool> closed{false};
        std::atomic<int> afterClose{0};
        int expected = 0;
        static void Capture(const char *data, int length, void *user)
        {
            auto *m = static_cast<Mic *>(user);
            if (length != m->expected)
                m->badLength.fetch_add(1);
            if (m->closed.load())
                m->afterClose.fetch_add(1);
            {
                std::lock_guard<std::mutex> g(m->mutex);
                m->bytes.insert(m->bytes.end(), data, data + length);
            }
            m->blocks.fetch_add(1);
        }
    };
    for (const int bits : {16, 8}) {
        SCOPED_TRACE(bits);
        Mic mic;
        mic.expected = bits == 16 ? 960 : 320;
        ASSERT_TRUE(Lib().OpenAudioRecord(&Mic::Capture, bits, 8000, mic.expected, 0, &mic));
        EXPECT_FALSE(Lib().OpenAudioRecord(&Mic::Capture, bits, 8000, mic.expected, 0, &mic))
            << "one at a time";
        // A quarter of a second: 110 periods of the tone.
        EXPECT_TRUE(WaitUntil([&] { return mic.blocks.load() * mic.expected >= 2000 * bits / 8; }));
        EXPECT_TRUE(Lib().CloseAudioRecord());
        mic.closed = true;
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(mic.afterClose.load(), 0);
        EXPECT_EQ(mic.badLength.load(), 0);
        EXPECT_FALSE(Lib().CloseAudioRecord());

        std::lock_guard<std::mutex> g(mic.mutex);
        std::vector<int> samples;
        for (size_t i = 0; i + size_t(bits / 8) <= mic.bytes.size() && samples.size() < 2000;
             i += size_t(bits / 8))
            samples.push_back(bits == 16 ? int(int16_t(mic.bytes[i] | (mic.bytes[i + 1] << 8)))
                                         : (int(mic.bytes[i]) - 128) * 256);
        ASSERT_EQ(samples.size(), 2000u);
        int crossings = 0;
        double energy = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            energy += double(samples[i]) * samples[i];
            if (i > 0 && (samples[i - 1] < 0) != (samples[i] < 0))
                ++crossings;
        }
        EXPECT_GT(std::sqrt(energy / double(samples.size())), 3000.0) << "not silence";
        // 440 Hz for a quarter second: 220 crossings.
        EXPECT_NEAR(crossings, 2 * SoundServer::kToneHz / 4, 4) << "the input's tone, not noise";
    }
    Sound().Stop();
}

// No sound server, or one whose only input repeats its output: no capture opens, and no block
// of silence stands in for a microphone.
TEST(PlayLibSound, NoMicrophoneNoCapture)
{
    struct Mic
    {
        static void Capture(const char *, int, void *user)
        {
            static_cast<std::atomic<int> *>(user)->fetch_add(1);
        }
    };
    std::atomic<int> blocks{0};
    Sound().Stop();
    EXPECT_FALSE(Lib().OpenAudioRecord(&Mic::Capture, 16, 8000, 960, 0, &blocks))
        << "no sound server";
    START_SOUND_SERVER(0);
    EXPECT_FALSE(Lib().OpenAudioRecord(&Mic::Capture, 16, 8000, 960, 0, &blocks))
        << "only the output's monitor";
    EXPECT_FALSE(Lib().CloseAudioRecord());
    Sound().Stop();
    EXPECT_EQ(blocks.load(), 0);
}

// A capture closed from its own callback lets its thread go; a capture opened before that
// callback returns must not bring the old thread back to life (it would keep calling the old
// callback with the old user pointer, and no close could ever stop it).
TEST(PlayLibSound, MicrophoneClosedFromItsCallbackStaysClosedAfterReopen)
{
    struct First
    {
        std::mutex mutex;
        std::condition_variable cond;
        bool closeDone = false;
        bool closedInside = false;
        bool reopened = false;
        std::atomic<int> calls{0};
        static void Capture(const char *, int, void *user)
        {
            auto *f = static_cast<First *>(user);
            if (f->calls.fetch_add(1) != 0)
                return;
            const bool closed = Lib().CloseAudioRecord();
            std::unique_lock<std::mutex> lk(f->mutex);
            f->closedInside = closed;
            f->closeDone = true;
            f->cond.notify_all();
            // Return only once the next capture runs.
            f->cond.wait_for(lk, 60s, [f] { return f->reopened; });
        }
    };
    struct Second
    {
        std::atomic<int> blocks{0};
        static void Capture(const char *, int, void *user)
        {
            static_cast<Second *>(user)->blocks.fetch_add(1);
        }
    };
    // Static: should the old thread survive, it must not touch a dead stack frame.
    static First first;
    static Second second;
    START_SOUND_SERVER(SoundServer::kToneHz);
    ASSERT_TRUE(Lib().OpenAudioRecord(&First::Capture, 16, 8000, 160, 0, &first));
    {
        std::unique_lock<std::mutex> lk(first.mutex);
        ASSERT_TRUE(first.cond.wait_for(lk, 60s, [] { return first.closeDone; }));
        EXPECT_TRUE(first.closedInside);
    }
    ASSERT_TRUE(Lib().OpenAudioRecord(&Second::Capture, 16, 8000, 160, 0, &second));
    {
        std::lock_guard<std::mutex> g(first.mutex);
        first.reopened = true;
        first.cond.notify_all();
    }
    EXPECT_TRUE(WaitUntil([] { return second.blocks.load() >= 10; }));
    EXPECT_EQ(first.calls.load(), 1);
    EXPECT_TRUE(Lib().CloseAudioRecord());
    Sound().Stop();
}
