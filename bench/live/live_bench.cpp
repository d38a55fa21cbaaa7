// Live view under load: N channels of one device opened in N windows through the hub and the
// live-view model, each fed at its frame rate with real H.264 blocks, through the real decode
// channels, the real play library and the real window players. The renderer is a stand-in
// that only counts what it is given (no display here), so the figures are the pipeline's up to
// the renderer.
//
// The source is the fake adapter, not the simulated device: a feeder thread plays the adapter's
// network thread and calls each stream's data callback (the one the session handed to
// Ovrel_StartRealPlay) at the stream's frame rate.
//
// Figures: pictures shown per second per window (after a warm-up second), and process CPU per
// shown picture against the CPU per frame of a bare single-threaded libavcodec decode of the
// same payloads.
//
//   live_bench [--channels 16] [--seconds 10] [--size 352x288] [--fps 25]
//              [--min-fps 24] [--limit 1.3]
//
// Exit code 1 when a target is missed.
#include "LiveFixture.h"

#include "DecodeChannelMgr.h"
#include "LogicMdl.h"
#include "NewPlayer.h"
#include "RealPlayMdl.h"
#include "RequestSink.h"
#include "TestStream.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QApplication>
#include <QElapsedTimer>

#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace live;

namespace {

double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double BareDecode(const std::vector<teststream::EncodedFrame> &frames, int copies)
{
    const AVCodec *dec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    long decoded = 0;
    const double start = CpuSeconds();
    for (int c = 0; c < copies; ++c) {
        AVCodecContext *ctx = avcodec_alloc_context3(dec);
        ctx->thread_count = 1;
        avcodec_open2(ctx, dec, nullptr);
        for (const auto &f : frames) {
            av_new_packet(pkt, int(f.data.size()));
            std::memcpy(pkt->data, f.data.data(), f.data.size());
            avcodec_send_packet(ctx, pkt);
            av_packet_unref(pkt);
            while (avcodec_receive_frame(ctx, frame) == 0) {
                ++decoded;
                av_frame_unref(frame);
            }
        }
        avcodec_free_context(&ctx);
    }
    const double cpu = CpuSeconds() - start;
    av_frame_free(&frame);
    av_packet_free(&pkt);
    return decoded ? cpu / double(decoded) : 0.0;
}

// The data callback and user value a session gave the adapter, read back from the fake's call
// record: "login,channel,type,reserved,callback,user,error".
struct StreamTarget
{
    STREAM_DATA_CALLBACK callback = nullptr;
    void *user = nullptr;
    int handle = 0;
};

StreamTarget TargetOfCall(int index, int handle)
{
    const QStringList parts = QString::fromStdString(Adapter(3).last_args("Ovrel_StartRealPlay", index)).split(',');
    StreamTarget t;
    if (parts.size() < 7)
        return t;
    bool ok1 = false, ok2 = false;
    t.callback = reinterpret_cast<STREAM_DATA_CALLBACK>(parts[4].toULongLong(&ok1, 16));
    t.user = reinterpret_cast<void *>(parts[5].toULongLong(&ok2, 16));
    t.handle = handle;
    if (!ok1 || !ok2)
        t.callback = nullptr;
    return t;
}

} // namespace

int main(int argc, char **argv)
{
    int channels = 16, seconds = 10, width = 352, height = 288, fps = 25;
    double minFps = 24.0, limit = 1.3;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--channels") channels = std::max(1, std::min(64, std::atoi(argv[i + 1])));
        else if (a == "--seconds") seconds = std::max(2, std::atoi(argv[i + 1]));
        else if (a == "--size") std::sscanf(argv[i + 1], "%dx%d", &width, &height);
        else if (a == "--fps") fps = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--min-fps") minFps = std::atof(argv[i + 1]);
        else if (a == "--limit") limit = std::atof(argv[i + 1]);
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    FakeSdkTree tree;
    if (!LoadSdk(tree, RealPlayLibrary())) {
        std::printf("cannot load the fake adapter and the play library (CORVANE_FAKE_OVREL, CORVANE_DIST_DIR)\n");
        return 1;
    }
    CDecodeChannelMgr::GetInstance()->CreateChannels(CDecodeChannelMgr::kMaxChannels);
    InstallCountingRenderer();
    NewPlayer::GetInstance();

    teststream::StreamOptions o;
    o.width = width;
    o.height = height;
    o.fps = fps;
    o.frames = fps * (seconds + 1);
    o.gop = fps;
    o.fill = teststream::FillMovingPicture;
    o.preset = "veryfast";
    const auto encoded = teststream::EncodeH264(o.width, o.height, o.fps, o.frames, o.gop, o.fill, o.preset);
    const auto blocks = teststream::MakeBlocks(o, encoded);
    std::printf("source: fake adapter (not the simulated device), %d channels of %dx%d at %d fps, %d s\n",
                channels, width, height, fps, seconds);

    int result = 0;
    {
        Store store;
        const long device = store.AddDevice("Bench", 3, 7);
        CLogicMdl hub([](int module, CProcessBase *h) -> CProcessBase * {
            return module == MODULE_REALPLAY ? new CRealPlayMdl(h) : nullptr;
        });
        RequestSink sink;
        sink.Attach(&hub);
        auto *model = static_cast<CRealPlayMdl *>(hub.GetModel(MODULE_REALPLAY));

        std::vector<std::unique_ptr<QWidget>> windows;
        std::vector<StreamTarget> targets;
        for (int ch = 0; ch < channels; ++ch) {
            windows.push_back(std::make_unique<QWidget>());
            MODEL_MESSAGE_HEAD open = OpenVideo(device, ch, windows.back().get());
            hub.PostGuiRequest(&open);
            MODEL_MESSAGE ev{};
            if (!sink.WaitFor([ch](const MODEL_MESSAGE &m) { return m.command == EVT_VIDEO_STATE && m.w16 == ch; }, &ev)
                || ev.w20 != 0) {
                std::printf("channel %d did not open (%d)\n", ch, ev.w20);
                return 1;
            }
            targets.push_back(TargetOfCall(ch, model->GetRealHandle(int(device), ch)));
            if (!targets.back().callback) {
                std::printf("channel %d: no data callback\n", ch);
                return 1;
            }
        }
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }

        // The adapter's network thread: every stream gets its next block on the frame clock.
        std::atomic<bool> done{false};
        std::atomic<long> fedFrames{0};
        QElapsedTimer wall;
        wall.start();
        std::thread feeder([&] {
            const auto start = std::chrono::steady_clock::now();
            for (size_t i = 0; i < blocks.size() && !done.load(); ++i) {
                if (i > 0)
                    std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(i - 1) * 1000000 / fps));
                for (const StreamTarget &t : targets)
                    t.callback(t.handle, i == 0 ? 1 : 2, reinterpret_cast<const char *>(blocks[i].data()),
                               int(blocks[i].size()), t.user);
                if (i > 0)
                    fedFrames.fetch_add(1);
            }
            done.store(true);
        });

        auto total = [&] {
            long sum = 0;
            for (auto &w : windows)
                sum += PictureCounter::Get().Pictures(w.get());
            return sum;
        };
        // Warm-up second, then the measured span.
        // The GUI thread only runs its events (window set-up, redraw timers), as the program's
        // would; it does not poll.
        auto runEvents = [] {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        };
        while (wall.elapsed() < 1000)
            runEvents();
        std::vector<int> before;
        for (auto &w : windows)
            before.push_back(PictureCounter::Get().Pictures(w.get()));
        const long totalBefore = total();
        const double cpuStart = CpuSeconds();
        const qint64 spanStart = wall.elapsed();
        while (!done.load())
            runEvents();
        feeder.join();
        QThread::msleep(100); // the last pictures of the decoders
        const double cpu = CpuSeconds() - cpuStart;
        const double span = double(wall.elapsed() - spanStart - 100) / 1000.0;
        const long shown = total() - totalBefore;

        double worstFps = 1e9, sumFps = 0;
        for (size_t i = 0; i < windows.size(); ++i) {
            const double f = double(PictureCounter::Get().Pictures(windows[i].get()) - before[i]) / span;
            worstFps = std::min(worstFps, f);
            sumFps += f;
        }
        const double perPicture = shown ? cpu / double(shown) : 0.0;
        const double bare = BareDecode(encoded, 2);
        const double ratio = bare > 0 ? perPicture / bare : 0.0;
        std::printf("pictures per second per window: mean %.2f, worst %.2f (target >= %.1f)\n",
                    sumFps / double(windows.size()), worstFps, minFps);
        std::printf("pipeline CPU per shown picture: %.1f us; bare decode: %.1f us; ratio %.3f (target <= %.2f)\n",
                    perPicture * 1e6, bare * 1e6, ratio, limit);
        std::printf("process CPU over the span: %.1f%% of one core\n", 100.0 * cpu / span);
        if (worstFps < minFps || ratio > limit || ratio == 0.0)
            result = 1;
        std::printf("targets: %s\n", result == 0 ? "met" : "NOT met");

        MODEL_MESSAGE_HEAD close = Message(CMD_CLOSE_DEVICE_VIDEOS, MSG_REQUEST, device, 0);
        close.seq = 1;
        hub.PostGuiRequest(&close);
        sink.WaitFor(CMD_CLOSE_DEVICE_VIDEOS, MSG_REPLY);
        sink.Detach();
    }
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    NewPlayer::ReleaseInstance();
    CDecodeChannelMgr::ReleaseInstance();
    return result;
}
