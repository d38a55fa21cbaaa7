// Live streams and talk through the adapter, its vendor layer and the simulated device on
// 127.0.0.1: the block stream is checked block by block and its pictures decoded with libavcodec.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "OvrelSDK.h"
#include "StreamFormat.h"
#include "devsim.h"
#include "kestrin.h"
#include "kestrin_wire.h"

namespace {

using devsim::Simulator;
namespace sf = streamformat;

// How long a step waits for the device: only a hang guard, generous for a loaded machine under a
// sanitizer.
constexpr int kWait = 30000;

// Everything one stream delivered, checked as it arrives.
struct StreamCheck
{
    // Guards the plain fields, which the stream callback writes while a test may be reading them.
    // `calls` is atomic so that tests can poll it without the lock.
    std::mutex lock;
    bool sawHeader = false;
    sf::SystemHeader header;
    int blocks = 0;
    int videoFrames = 0;
    int audioFrames = 0;
    int faults = 0; // damaged blocks, wrong data types, blocks before the header
    int gaps = 0;   // sequence numbers that do not follow
    // -1 means no frame yet. The wider type keeps that mark apart from all 32-bit sequence
    // numbers.
    int64_t lastSequence = -1;
    std::vector<std::vector<uint8_t>> firstVideo; // payloads kept for decoding
    std::atomic<int> calls{0};

    // Sorts one delivered block into header, video, audio or fault. It only counts, and the test
    // judges the totals after the stream has stopped.
    void Take(int dataType, const char *data, int length)
    {
        // Counts every call, the header and faulty blocks included, so it can be higher than
        // videoFrames + audioFrames.
        ++calls;
        std::lock_guard<std::mutex> g(lock);
        ++blocks;
        sf::ParsedBlock b =
            sf::ParseBlock(reinterpret_cast<const uint8_t *>(data), static_cast<size_t>(length));
        // The header is accepted once, and only if the block fills the delivered data exactly. A
        // second header falls through to the next check and counts as a fault, because it is not a
        // frame.
        if (b.status == sf::ParseStatus::kSystemHeader && dataType == sf::kDataSystemHeader &&
            !sawHeader && b.consumed == static_cast<size_t>(length)) {
            sawHeader = true;
            header = b.system;
            return;
        }
        if (!sawHeader || b.status != sf::ParseStatus::kFrame ||
            b.consumed != static_cast<size_t>(length)) {
            ++faults;
            return;
        }
        bool video = sf::IsVideoCodec(b.frame.codec);
        // The data type passed beside the block has to agree with the codec named inside it.
        if (dataType != (video ? sf::kDataVideoFrame : sf::kDataAudioFrame)) {
            ++faults;
            return;
        }
        // Video and audio share one sequence, so a lost block of either kind shows as a gap. The
        // cast makes the wrap valid: after 4294967295 the sum 4294967296 becomes 0. The first
        // frame may carry any number.
        if (lastSequence >= 0 && b.frame.sequence != static_cast<uint32_t>(lastSequence + 1))
            ++gaps;
        lastSequence = b.frame.sequence;
        if (video) {
            if (videoFrames == 0 && !b.frame.keyFrame)
                ++faults; // a stream starts at a key frame
            ++videoFrames;
            // Eight payloads are enough for the decode check and keep memory small on long runs.
            // They are the first ones, so they begin at the key frame and need no earlier picture.
            if (firstVideo.size() < 8)
                firstVideo.emplace_back(b.payload, b.payload + b.frame.payloadLength);
        } else {
            ++audioFrames;
        }
    }
};

int OnData(int, int dataType, const char *data, int length, void *user)
{
    static_cast<StreamCheck *>(user)->Take(dataType, data, length);
    return 0;
}

// Decodes H.264 payloads; returns the pictures decoded and the size of the last one, and shows
// each picture to `each` when given.
int Decode(const std::vector<std::vector<uint8_t>> &payloads, int *width, int *height,
           const std::function<void(const AVFrame *)> &each = nullptr)
{
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    // One thread avoids the extra output delay of frame threading.
    ctx->thread_count = 1;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return 0;
    }
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    int pictures = 0;
    // One packet may yield no picture yet or several, so this takes pictures until the decoder has
    // none ready. The size is overwritten each time, which leaves that of the last picture.
    auto drain = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            ++pictures;
            *width = frame->width;
            *height = frame->height;
            if (each)
                each(frame);
            av_frame_unref(frame);
        }
    };
    for (const auto &p : payloads) {
        // av_new_packet allocates the padding behind the data that the decoder may read into; the
        // payload vectors have none.
        av_new_packet(pkt, static_cast<int>(p.size()));
        std::memcpy(pkt->data, p.data(), p.size());
        // The result is not looked at here: a payload that gives no picture lowers the returned
        // count, which the callers compare with the number of payloads.
        avcodec_send_packet(ctx, pkt);
        av_packet_unref(pkt);
        drain();
    }
    // A null packet starts the flush, so pictures the decoder still holds back come out in the
    // last drain.
    avcodec_send_packet(ctx, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return pictures;
}

// Runs each test against a fresh simulator and SDK. The environment is filled before
// Ovrel_InitSDK, and the two simulator targets can be set only once the simulator has started.
class MediaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("KESTRIN_HEARTBEAT_MS", "500", 1);
        ASSERT_TRUE(m_sim.Start());
        ::setenv("KESTRIN_LAN_TARGETS", m_sim.LanTarget().c_str(), 1);
        ::setenv("KESTRIN_DIRECTORY", m_sim.DirectoryTarget().c_str(), 1);
        ASSERT_TRUE(Ovrel_InitSDK(3));
    }
    void TearDown() override
    {
        Ovrel_UnInitSDK();
        m_sim.Stop();
    }
    int AddDevice(int channels = 4)
    {
        devsim::DeviceSpec spec;
        spec.analogChannels = channels;
        int id = m_sim.AddDevice(spec);
        EXPECT_GE(id, 0);
        return id;
    }
    // Returns the login handle, with 0 meaning failure; the details in the result record are
    // dropped.
    int Login(int dev)
    {
        DEVICE_LOGIN_RESULT r{};
        return Ovrel_LoginDevice("127.0.0.1", m_sim.Port(dev), "admin", "", &r, 0);
    }
    // Picks the messages of one type and keeps the order in which the simulator lists them, so
    // tests can match them by index to the calls they made.
    std::vector<devsim::Received> Messages(int dev, kestrin::Msg type)
    {
        std::vector<devsim::Received> out;
        for (auto &r : m_sim.ReceivedMessages(dev))
            if (r.type == static_cast<uint16_t>(type))
                out.push_back(r);
        return out;
    }
    Simulator m_sim;
};

// Load test: sixteen channels stream at once, main and sub streams mixed and some with sound, and
// each must arrive without faults or gaps.
TEST_F(MediaTest, SixteenStreamsRunForTenSecondsAndDecode)
{
    constexpr int kStreams = 16;
    int dev = AddDevice(kStreams);
    int login = Login(dev);
    ASSERT_NE(login, 0);
    std::vector<std::unique_ptr<StreamCheck>> checks;
    std::vector<int> handles;
    for (int i = 0; i < kStreams; ++i) {
        // Held by pointer because StreamCheck has a mutex and cannot be moved, and because the
        // callback keeps its address while the vector grows.
        checks.push_back(std::make_unique<StreamCheck>());
        int error = 0;
        // Even channels on the main stream, odd ones on the sub stream; sound on every third.
        int h =
            Ovrel_StartRealPlay(login, i, i % 2 ? 3 : 0, 0, &OnData, checks.back().get(), &error);
        ASSERT_NE(h, 0) << "channel " << i << " error " << error;
        // Channels 0, 3, 6, 9, 12 and 15 get sound; the others must deliver no audio at all, which
        // is checked at the end.
        if (i % 3 == 0) {
            EXPECT_TRUE(OVREL_AudioEnableSend(h, true));
        }
        handles.push_back(h);
    }
    // Every stream is on a channel of its own, so none share an encoder and the count must reach
    // sixteen.
    EXPECT_TRUE(Simulator::WaitFor([&] { return m_sim.RunningEncoders() == kStreams; }, kWait));
    // Ten seconds of every stream: 250 pictures each at 25 a second, however long a loaded
    // machine takes to encode and carry them.
    constexpr int kTenSeconds = 250;
    // Returns the picture count of the slowest stream, capped at kTenSeconds because the minimum
    // starts there. It reaches 250 only when all sixteen streams have that many.
    const auto leastPictures = [&] {
        int least = kTenSeconds;
        for (const auto &c : checks) {
            std::lock_guard<std::mutex> g(c->lock);
            least = std::min(least, c->videoFrames);
        }
        return least;
    };
    EXPECT_TRUE(Simulator::WaitFor([&] { return leastPictures() >= kTenSeconds; }, 120000))
        << "the slowest stream brought " << leastPictures() << " pictures";
    for (int h : handles)
        EXPECT_EQ(Ovrel_StopRealPlay(h, login, 0), 1);
    EXPECT_TRUE(Simulator::WaitFor([&] { return m_sim.RunningEncoders() == 0; }, kWait));

    for (int i = 0; i < kStreams; ++i) {
        StreamCheck &c = *checks[i];
        std::lock_guard<std::mutex> g(c.lock);
        SCOPED_TRACE("channel " + std::to_string(i));
        ASSERT_TRUE(c.sawHeader);
        // The simulator's default sizes: 352x288 on the main stream (even channels) and 176x144 on
        // the sub stream (odd ones).
        int width = i % 2 ? 176 : 352, height = i % 2 ? 144 : 288;
        EXPECT_EQ(c.header.width, width);
        EXPECT_EQ(c.header.height, height);
        EXPECT_EQ(c.header.videoCodec, sf::kCodecH264);
        EXPECT_EQ(c.faults, 0);
        EXPECT_EQ(c.gaps, 0);
        EXPECT_GE(c.videoFrames, kTenSeconds);
        if (i % 3 == 0) {
            // Sound runs at about one block per picture but is switched on after the stream
            // starts, so a few may be missing: 250 pictures need at least 245 audio blocks.
            EXPECT_GE(c.audioFrames, c.videoFrames - 5);
        } else {
            EXPECT_EQ(c.audioFrames, 0);
        }
        int w = 0, hgt = 0;
        // Every kept payload must give exactly one picture.
        EXPECT_EQ(Decode(c.firstVideo, &w, &hgt), static_cast<int>(c.firstVideo.size()));
        EXPECT_EQ(w, width);
        EXPECT_EQ(hgt, height);
    }
    Ovrel_Logout(login);
}

// A camera-like sub stream: sensor noise, a held bitrate, a key frame every 50 pictures and the
// picture stamp. Every picture decodes with its stamp in order, and the stream's size follows
// the bitrate asked for.
class CameraStreamTest : public MediaTest, public ::testing::WithParamInterface<int>
{};

// Entry i of the three vectors describes the same picture. They are filled together under the lock
// and must stay the same length.
struct VideoCapture
{
    std::mutex lock;
    std::vector<std::vector<uint8_t>> payloads;
    std::vector<bool> keys;
    std::vector<int64_t> stamps; // device time of each picture, ms
};

int OnVideo(int, int dataType, const char *data, int length, void *user)
{
    auto *c = static_cast<VideoCapture *>(user);
    sf::ParsedBlock b =
        sf::ParseBlock(reinterpret_cast<const uint8_t *>(data), static_cast<size_t>(length));
    // Headers and audio are skipped, so an index into the capture is a picture number.
    if (dataType != sf::kDataVideoFrame || b.status != sf::ParseStatus::kFrame)
        return 0;
    std::lock_guard<std::mutex> g(c->lock);
    c->payloads.emplace_back(b.payload, b.payload + b.frame.payloadLength);
    c->keys.push_back(b.frame.keyFrame != 0);
    // Widened before multiplying: a present-day time in seconds times 1000 does not fit in 32
    // bits.
    c->stamps.push_back(int64_t(b.frame.seconds) * 1000 + b.frame.milliseconds);
    return 0;
}

TEST_P(CameraStreamTest, DecodesAndItsSizeFollowsTheBitrate)
{
    const int kbps = GetParam();
    devsim::DeviceSpec spec;
    spec.analogChannels = 1;
    // Makes the sub stream 352x288 instead of the 176x144 it has by default, with the encoder
    // settings varied for this stream only.
    spec.subWidth = 352;
    spec.subHeight = 288;
    spec.subEncoding.preset = "veryfast";
    spec.subEncoding.bitrateKbps = kbps;
    spec.subEncoding.noise = 4;
    spec.subEncoding.keyInterval = 50;
    spec.subEncoding.stamp = true;
    const int dev = m_sim.AddDevice(spec);
    ASSERT_GE(dev, 0);
    const int login = Login(dev);
    ASSERT_NE(login, 0);
    VideoCapture capture;
    int error = 0;
    const int h = Ovrel_StartRealPlay(login, 0, 3, 0, &OnVideo, &capture, &error);
    ASSERT_NE(h, 0) << error;
    // 150 pictures are six seconds at 25 a second; the limit of 20000 ms leaves room for a slow
    // machine.
    ASSERT_TRUE(Simulator::WaitFor(
        [&] {
            std::lock_guard<std::mutex> g(capture.lock);
            return capture.payloads.size() >= 150;
        },
        20000));
    // Stopped before the lock is taken, because OnVideo needs the same lock: a stop that waited
    // for a running callback while the test held it would hang.
    EXPECT_EQ(Ovrel_StopRealPlay(h, login, 0), 1);
    std::lock_guard<std::mutex> g(capture.lock);

    // Key frames every 50 pictures from the first.
    ASSERT_TRUE(capture.keys[0]);
    // Pictures 0, 50 and 100 must be key frames and the others must not.
    for (size_t i = 0; i < 150; ++i)
        EXPECT_EQ(capture.keys[i], i % 50 == 0) << "picture " << i;
    // After the first second the rate control holds the bitrate (one-second buffer).
    size_t bytes = 0;
    for (size_t i = 25; i < 150; ++i)
        bytes += capture.payloads[i].size();
    // 125 pictures at 25 a second are five seconds, so 160000 bytes give 256 kbit/s. With the 25
    // percent margin, 256 allows 192 to 320 and 1024 allows 768 to 1280.
    const double kbpsSeen = double(bytes) * 8.0 / 1000.0 / (125.0 / 25.0);
    EXPECT_GT(kbpsSeen, 0.75 * kbps);
    EXPECT_LT(kbpsSeen, 1.25 * kbps);

    // Every picture decodes and carries its stamp: numbers one apart, the block's capture time.
    std::vector<std::vector<uint8_t>> first(capture.payloads.begin(),
                                            capture.payloads.begin() + 150);
    int width = 0, height = 0, read = 0;
    int64_t lastNumber = -1;
    const int pictures = Decode(first, &width, &height, [&](const AVFrame *f) {
        uint32_t number = 0, millis = 0;
        // The stamp is read from the luma plane. An unreadable one returns without raising `read`,
        // so the final count falls short of 150.
        if (!devsim::ReadPictureStamp(f->data[0], f->linesize[0], f->width, f->height, &number,
                                      &millis))
            return;
        if (lastNumber >= 0) {
            EXPECT_EQ(int64_t(number), lastNumber + 1);
        }
        // `read` doubles as the index of the picture's block. The picture holds only the low 32
        // bits of the time in milliseconds, hence the cast of the 64-bit stamp.
        EXPECT_EQ(millis, uint32_t(capture.stamps[size_t(read)]));
        lastNumber = number;
        ++read;
    });
    EXPECT_EQ(pictures, 150);
    EXPECT_EQ(read, 150) << "stamps readable";
    EXPECT_EQ(width, 352);
    EXPECT_EQ(height, 288);
    Ovrel_Logout(login);
}

INSTANTIATE_TEST_SUITE_P(Bitrates, CameraStreamTest, ::testing::Values(256, 1024));

// Three streams on channel 1 from two logins: types 0 and 1 both mean the main stream and type 2
// the sub stream, so two encoders serve all three.
TEST_F(MediaTest, SessionsOnOneChannelShareOneEncoder)
{
    int dev = AddDevice();
    int a = Login(dev), b = Login(dev);
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    StreamCheck ca, cb, cs;
    int error = 0;
    int ha = Ovrel_StartRealPlay(a, 1, 0, 0, &OnData, &ca, &error);
    int hb = Ovrel_StartRealPlay(b, 1, 1, 0, &OnData, &cb, &error);
    int hs = Ovrel_StartRealPlay(b, 1, 2, 0, &OnData, &cs, &error);
    ASSERT_NE(ha, 0);
    ASSERT_NE(hb, 0);
    ASSERT_NE(hs, 0);
    ASSERT_TRUE(
        Simulator::WaitFor([&] { return ca.calls > 20 && cb.calls > 20 && cs.calls > 20; }, kWait));
    EXPECT_EQ(m_sim.RunningEncoders(), 2) << "one for the main stream, one for the sub stream";
    // Stopping works with 0 in place of the login; the stream handle is enough.
    EXPECT_EQ(Ovrel_StopRealPlay(ha, 0, 0), 1);
    // The other watcher of the main stream keeps it going.
    int before = cb.calls;
    EXPECT_TRUE(Simulator::WaitFor([&] { return cb.calls > before + 10; }, kWait));
    EXPECT_EQ(m_sim.RunningEncoders(), 2);
    EXPECT_EQ(Ovrel_StopRealPlay(hb, 0, 0), 1);
    EXPECT_EQ(Ovrel_StopRealPlay(hs, 0, 0), 1);
    EXPECT_TRUE(Simulator::WaitFor([&] { return m_sim.RunningEncoders() == 0; }, kWait));
    for (StreamCheck *c : {&ca, &cb, &cs}) {
        std::lock_guard<std::mutex> g(c->lock);
        EXPECT_EQ(c->faults, 0);
        EXPECT_EQ(c->gaps, 0);
    }
}

TEST_F(MediaTest, StreamTypesSelectMainOrSubStream)
{
    int dev = AddDevice();
    int login = Login(dev);
    ASSERT_NE(login, 0);
    // Types 2, 3 and 4 select the sub stream. All other values tried, the unknown 7 and -1
    // included, fall back to the main stream.
    const int types[] = {0, 1, 2, 3, 4, 7, -1};
    const int expected[] = {0, 0, 1, 1, 1, 0, 0};
    for (int t : types) {
        int error = 0;
        // No callback is given, and the stream still opens: the test looks at the request the
        // device received, not at pictures.
        int h = Ovrel_StartRealPlay(login, 0, t, 0, nullptr, nullptr, &error);
        ASSERT_NE(h, 0);
        EXPECT_EQ(Ovrel_StopRealPlay(h, 0, 0), 1);
    }
    auto opens = Messages(dev, kestrin::Msg::MediaOpen);
    // One open request per call, in call order, so opens[i] belongs to types[i]. Its body is a
    // single 32-bit stream number.
    ASSERT_EQ(opens.size(), sizeof types / sizeof types[0]);
    for (size_t i = 0; i < opens.size(); ++i) {
        int32_t stream = 0;
        ASSERT_EQ(opens[i].body.size(), sizeof stream);
        std::memcpy(&stream, opens[i].body.data(), sizeof stream);
        EXPECT_EQ(stream, expected[i]) << "stream type " << types[i];
        EXPECT_EQ(opens[i].command, kestrin::kMediaLive);
    }
}

TEST_F(MediaTest, FailuresNeverReportErrorZero)
{
    int dev = AddDevice(2);
    int login = Login(dev);
    ASSERT_NE(login, 0);
    StreamCheck c;
    int error = 0;
    // Channels count from 0, so a device with two has 0 and 1, and 2 is the first that does not
    // exist.
    EXPECT_EQ(Ovrel_StartRealPlay(login, 2, 0, 0, &OnData, &c, &error), 0) << "no such channel";
    EXPECT_EQ(error, KESTRIN_ERR_PARAM);
    // Set back to 0 so that the code checked next can only come from the second call.
    error = 0;
    EXPECT_EQ(Ovrel_StartRealPlay(424242, 0, 0, 0, &OnData, &c, &error), 0) << "no such login";
    EXPECT_EQ(error, KESTRIN_ERR_HANDLE);
    // A value the call would not produce by itself, to show that success leaves the caller's
    // variable alone.
    error = 77;
    int h = Ovrel_StartRealPlay(login, 1, 0, 0, &OnData, &c, &error);
    ASSERT_NE(h, 0);
    EXPECT_EQ(error, 77) << "untouched on success";
    EXPECT_EQ(Ovrel_StopRealPlay(h, 0, 0), 1);
    EXPECT_EQ(Ovrel_StopRealPlay(h, 0, 0), 0) << "stopped already";
    EXPECT_EQ(Ovrel_StartTalk(424242, nullptr, nullptr, nullptr), 0);
    EXPECT_FALSE(Ovrel_StopTalk(424242, 0));
    EXPECT_EQ(Ovrel_SendTalkData(424242, "x", 1), 0);
    EXPECT_FALSE(OVREL_AudioEnableSend(h, true)) << "the stream is gone";
}

TEST_F(MediaTest, NullUserGetsNoData)
{
    int dev = AddDevice();
    int login = Login(dev);
    ASSERT_NE(login, 0);
    StreamCheck watcher, blind;
    int error = 0;
    int h1 = Ovrel_StartRealPlay(login, 0, 0, 0, &OnData, &watcher, &error);
    // OnData uses its user pointer without checking it, so a single call for this stream would go
    // through null. The watcher on the same channel shows that data was flowing meanwhile.
    int h2 = Ovrel_StartRealPlay(login, 0, 0, 0, &OnData, nullptr, &error);
    ASSERT_NE(h1, 0);
    ASSERT_NE(h2, 0);
    ASSERT_TRUE(Simulator::WaitFor([&] { return watcher.calls > 10; }, kWait));
    EXPECT_EQ(blind.calls, 0);
    EXPECT_EQ(Ovrel_StopRealPlay(h2, 0, 0), 1);
    EXPECT_EQ(Ovrel_StopRealPlay(h1, 0, 0), 1);
}

// Notes, per video block, whether it is a key frame.
struct KeyProbe
{
    std::mutex lock;
    std::vector<bool> keys;
};

int OnKeyProbe(int, int dataType, const char *data, int length, void *user)
{
    auto *p = static_cast<KeyProbe *>(user);
    sf::FrameHeader h;
    // Only the frame header is decoded, as the key flag is all this probe needs. Other data types
    // add nothing, so indexes count pictures.
    if (dataType == sf::kDataVideoFrame &&
        sf::DecodeFrameHeader(data, static_cast<size_t>(length), &h)) {
        std::lock_guard<std::mutex> g(p->lock);
        p->keys.push_back(h.keyFrame != 0);
    }
    return 0;
}

TEST_F(MediaTest, KeyFrameRequestIsAnsweredWithinAFewPictures)
{
    int dev = AddDevice();
    int login = Login(dev);
    ASSERT_NE(login, 0);
    KeyProbe probe;
    int error = 0;
    int h = Ovrel_StartRealPlay(login, 2, 3, 0, &OnKeyProbe, &probe, &error);
    ASSERT_NE(h, 0);
    // A key frame comes once a second (25 pictures); ask right after the one at the start.
    ASSERT_TRUE(Simulator::WaitFor(
        [&] {
            std::lock_guard<std::mutex> g(probe.lock);
            return probe.keys.size() >= 3;
        },
        kWait));
    size_t asked;
    {
        std::lock_guard<std::mutex> g(probe.lock);
        asked = probe.keys.size();
    }
    // Channel and stream type must name the stream that is being watched, here channel 2 and type
    // 3.
    ASSERT_TRUE(Ovrel_MakeKeyFrame(login, 2, 3));
    ASSERT_TRUE(Simulator::WaitFor(
        [&] {
            std::lock_guard<std::mutex> g(probe.lock);
            return probe.keys.size() >= asked + 8;
        },
        kWait));
    EXPECT_EQ(Ovrel_StopRealPlay(h, 0, 0), 1);
    std::lock_guard<std::mutex> g(probe.lock);
    EXPECT_TRUE(probe.keys[0]) << "a stream starts at a key frame";
    bool early = false;
    // Any key frame in the eight pictures after the request will do, since some may already have
    // been on their way when it was made.
    for (size_t i = asked; i < asked + 8; ++i)
        early |= probe.keys[i];
    EXPECT_TRUE(early) << "a key frame well before the next regular one";
}

// Counts calls and notes any call that comes after its stream was stopped.
struct StopProbe
{
    std::atomic<int> calls{0};
    std::atomic<bool> stopped{false};
    std::atomic<int> late{0};
    std::atomic<int> handle{0};
    // Calls are counted from 1, so -1 never matches and the probe only watches. It is a plain int
    // and has to be set before the stream starts.
    int stopAt = -1; // stop from inside the callback at this call
    std::atomic<int> stopResult{-1};
};

int OnProbe(int handle, int, const char *, int, void *user)
{
    auto *p = static_cast<StopProbe *>(user);
    // Tested before this call is counted, so the call that stops the stream is not itself late.
    if (p->stopped)
        ++p->late;
    int n = ++p->calls;
    if (n == p->stopAt) {
        // Stops through the handle passed to the callback, which needs nothing from the test
        // thread. The result is stored before `stopped` is set, so a test that sees `stopped` can
        // read it.
        p->stopResult = Ovrel_StopRealPlay(handle, 0, 0);
        p->stopped = true;
    }
    return 0;
}

TEST_F(MediaTest, NoCallbackAfterStopAndStoppingFromTheCallbackItself)
{
    int dev = AddDevice();
    int login = Login(dev);
    ASSERT_NE(login, 0);
    StopProbe outside, inside;
    inside.stopAt = 15;
    int error = 0;
    int ho = Ovrel_StartRealPlay(login, 0, 0, 0, &OnProbe, &outside, &error);
    int hi = Ovrel_StartRealPlay(login, 1, 0, 0, &OnProbe, &inside, &error);
    ASSERT_NE(ho, 0);
    ASSERT_NE(hi, 0);
    ASSERT_TRUE(Simulator::WaitFor([&] { return outside.calls > 10; }, kWait));
    EXPECT_EQ(Ovrel_StopRealPlay(ho, 0, 0), 1);
    // Set only after the stop has returned: a callback running during the stop is allowed, one
    // beginning afterwards counts as late.
    outside.stopped = true;
    ASSERT_TRUE(Simulator::WaitFor([&] { return inside.stopped.load(); }, kWait));
    EXPECT_EQ(inside.stopResult, 1);
    // At 25 pictures a second, about seven more per stream would arrive in this time if a stop had
    // not taken effect.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(outside.late, 0);
    EXPECT_EQ(inside.late, 0);
    // The stream stopped itself in its 15th call, so the count must stay exactly there.
    EXPECT_EQ(inside.calls, 15);
    EXPECT_TRUE(Simulator::WaitFor([&] { return m_sim.RunningEncoders() == 0; }, kWait));
    EXPECT_EQ(Ovrel_StopRealPlay(hi, 0, 0), 0) << "stopped already";
}

TEST_F(MediaTest, LogoutEndsTheDevicesSideOfItsStreams)
{
    int dev = AddDevice();
    int login = Login(dev);
    ASSERT_NE(login, 0);
    StopProbe probe;
    int error = 0;
    int h = Ovrel_StartRealPlay(login, 0, 0, 0, &OnProbe, &probe, &error);
    ASSERT_NE(h, 0);
    ASSERT_TRUE(Simulator::WaitFor([&] { return probe.calls > 5; }, kWait));
    // Logs out with the stream still open: the device has to end its encoder by itself, while the
    // client's handle stays valid until it is stopped.
    Ovrel_Logout(login);
    EXPECT_TRUE(Simulator::WaitFor([&] { return m_sim.RunningEncoders() == 0; }, kWait));
    EXPECT_EQ(Ovrel_StopRealPlay(h, 0, 0), 1) << "the handle is still the client's to stop";
}

// Talk: what the device received and what came back.
struct TalkEcho
{
    std::mutex lock;
    std::vector<std::vector<uint8_t>> audio;
    std::vector<int> flags;
    std::atomic<int> calls{0};
};

int OnTalk(int, const char *data, int length, unsigned char flag, void *user)
{
    auto *e = static_cast<TalkEcho *>(user);
    std::lock_guard<std::mutex> g(e->lock);
    e->audio.emplace_back(data, data + length);
    e->flags.push_back(flag);
    // Raised last, so a test that sees three calls knows that three entries have been stored.
    ++e->calls;
    return 0;
}

// Builds an eight-byte head and the payload behind it. The codec is byte 4 and the length is in
// bytes 6 and 7, low byte first: 320 is 0x0140 and goes out as 0x40, 0x01. Two bytes limit the
// payload to 65535.
std::vector<uint8_t> TalkPacket(uint8_t codec, const std::vector<uint8_t> &payload)
{
    std::vector<uint8_t> p(8 + payload.size());
    const uint8_t head[8] = {0x00,
                             0x00,
                             0x01,
                             0xF0,
                             codec,
                             0x02,
                             static_cast<uint8_t>(payload.size()),
                             static_cast<uint8_t>(payload.size() >> 8)};
    std::memcpy(p.data(), head, sizeof head);
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!payload.empty())
        std::memcpy(p.data() + 8, payload.data(), payload.size());
    return p;
}

TEST_F(MediaTest, TalkPacketsReachTheDeviceAndTheirAudioComesBack)
{
    int dev = AddDevice();
    int login = Login(dev);
    ASSERT_NE(login, 0);
    TalkEcho echo;
    TALK_AUDIO_FORMAT format{2, 16, 8000, 0};
    int talk = Ovrel_StartTalk(login, &format, &OnTalk, &echo);
    ASSERT_NE(talk, 0);
    int talk2 = Ovrel_StartTalk(login, nullptr, &OnTalk, &echo);
    ASSERT_NE(talk2, 0) << "a null format behaves as a valid one";
    EXPECT_TRUE(Ovrel_StopTalk(talk2, 0));

    // The step 13 is odd, so the first 256 bytes take every value once, and a changed or shifted
    // byte shows in the comparison.
    std::vector<uint8_t> alaw(320);
    for (size_t i = 0; i < alaw.size(); ++i)
        alaw[i] = static_cast<uint8_t>(i * 13 + 5);
    std::vector<uint8_t> a = TalkPacket(0x0E, alaw);
    std::vector<uint8_t> u = TalkPacket(0x0A, std::vector<uint8_t>(160, 0x7F));
    // PCM 16 bits, each byte carried with 0x80 added: silence becomes 0x80 0x80.
    std::vector<uint8_t> pcm = TalkPacket(0x0C, std::vector<uint8_t>(64, 0x80));
    std::vector<uint8_t> bad = a;
    // Turns the low length byte 0x40 into 0x41: the head claims 321 bytes while 320 follow.
    bad[6] ^= 1; // the length field no longer matches
    // The damaged packet is also accepted with 1: sending does not check the length field, and the
    // device is the one to drop it.
    for (auto *p : {&a, &u, &pcm, &bad})
        EXPECT_EQ(Ovrel_SendTalkData(talk, reinterpret_cast<const char *>(p->data()),
                                     static_cast<int>(p->size())),
                  1);
    // One byte over the limit is refused before sending, so the device sees four packets, not
    // five.
    std::vector<char> tooLong(TALK_PACKET_MAX + 1, 0);
    EXPECT_EQ(Ovrel_SendTalkData(talk, tooLong.data(), static_cast<int>(tooLong.size())), 0);

    // Four packets went out but only three echoes are due, as the damaged one is not answered.
    ASSERT_TRUE(Simulator::WaitFor([&] { return echo.calls >= 3; }, kWait));
    auto got = Messages(dev, kestrin::Msg::TalkData);
    ASSERT_TRUE(Simulator::WaitFor(
        [&] { return Messages(dev, kestrin::Msg::TalkData).size() == 4; }, kWait));
    got = Messages(dev, kestrin::Msg::TalkData);
    EXPECT_EQ(got[0].body, a) << "byte for byte";
    EXPECT_EQ(got[0].command, 0x0E);
    EXPECT_EQ(got[3].body, bad);
    EXPECT_EQ(got[3].command, -1) << "the device drops a packet whose framing is wrong";

    // Leaves time for a wrong fourth echo to arrive before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::lock_guard<std::mutex> g(echo.lock);
    ASSERT_EQ(echo.audio.size(), 3u);
    EXPECT_EQ(echo.audio[0], alaw);
    EXPECT_EQ(echo.flags[0], sf::kDataTalkG711A);
    EXPECT_EQ(echo.audio[1], std::vector<uint8_t>(160, 0x7F));
    EXPECT_EQ(echo.flags[1], sf::kDataTalkG711U);
    // 64 bytes of 16-bit PCM are 32 samples, and A-law takes one byte for each, so 32 bytes come
    // back, flagged as A-law instead of PCM.
    EXPECT_EQ(echo.audio[2], std::vector<uint8_t>(32, 0xD5)) << "PCM silence as A-law";
    EXPECT_EQ(echo.flags[2], sf::kDataTalkG711A);
    EXPECT_TRUE(Ovrel_StopTalk(talk, 0));
    EXPECT_FALSE(Ovrel_StopTalk(talk, 0));
    EXPECT_EQ(Ovrel_SendTalkData(talk, reinterpret_cast<const char *>(a.data()),
                                 static_cast<int>(a.size())),
              0);
}

} // namespace
