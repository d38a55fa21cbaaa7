// Live view under load: N channels of one device opened in N windows through the hub and the
// live-view model, through the real decode channels, the real play library and the real window
// players. The renderer is a stand-in that only counts what it is given (no display here), so
// the figures are the pipeline's up to the renderer.
//
// Two sources:
//   device (default) - the simulated device as its own process (the devsim program, started
//     here on a free loopback port), reached through the real adapter and its network layer,
//     loaded from a temporary program tree through SDKInfo.xml; the device is logged in by the
//     login model. The device's encoding runs in the other process, so this process's CPU is
//     the client's alone.
//   fake - the fake adapter: a feeder thread plays the adapter's network thread and calls each
//     stream's data callback with pre-encoded blocks at the frame rate.
//
// Figures, over the measured span after a warm-up: pictures shown per second per window, this
// process's CPU time (CLOCK_PROCESS_CPUTIME_ID: every thread of the client - hub, models,
// adapter and network layer, play library decoders, window players, GUI thread) per shown
// picture, and the CPU time per frame of a bare single-threaded libavcodec decode of the same
// stream (thread_count 1, no conversion or copy, measured with CLOCK_THREAD_CPUTIME_ID on the
// decoding thread - the work of `ffmpeg -threads 1 -i stream.h264 -f null -`). For the device
// source the bare decode runs on a stretch of channel 1's stream captured through the adapter
// after the measured span; the device process's own CPU is reported beside, not counted.
// Beside the targets, for reference: the same decode paced at the frame rate with nothing
// around it (see PacedDecode), the floor any live pipeline meets on the machine it runs on.
//
//   live_bench [--source device|fake] [--channels 16] [--seconds 10] [--size 352x288]
//              [--fps 25] [--min-fps 24] [--limit 1.3] [--dump stream.h264]
//
// --dump writes the captured H.264 stream (Annex B) for a check with ffmpeg. Exit code 1 when a
// target is missed.
#include "FakeSdkTree.h"
#include "LiveRig.h"
#include "PictureLog.h"
#include "TempProgramTree.h"
#include "TestDeviceStore.h"
#include "TestSdk.h"
#include "device/NetSdk.h"
#include "device/SdkManager.h"
#include "device/messages/LiveViewMessages.h"

#include "media/DecodeChannelMgr.h"
#include "device/LogicMdl.h"
#include "media/NewPlayer.h"
#include "device/RealPlayMdl.h"
#include "RequestSink.h"
#include "StreamFormat.h"
#include "TestStream.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Options
{
    std::string source = "device";
    int channels = 16, seconds = 10, width = 352, height = 288, fps = 25;
    double minFps = 24.0, limit = 1.3;
    std::string dump;
};

double Seconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double ProcessCpu()
{
    return Seconds(CLOCK_PROCESS_CPUTIME_ID);
}

// User and system time of another process, from /proc/<pid>/stat; -1 when unreadable.
double OtherProcessCpu(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    const int close = stat.lastIndexOf(')');
    if (close < 0)
        return -1;
    // After the command: state is field 3; utime and stime are fields 14 and 15.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// One single-threaded H.264 decoder as `ffmpeg -threads 1` runs it: every payload is copied into
// a packet and every picture it gives is taken and dropped.
class BareDecoder
{
public:
    BareDecoder()
    {
        const AVCodec *dec = avcodec_find_decoder(AV_CODEC_ID_H264);
        m_ctx = avcodec_alloc_context3(dec);
        m_ctx->thread_count = 1;
        avcodec_open2(m_ctx, dec, nullptr);
    }
    ~BareDecoder()
    {
        avcodec_free_context(&m_ctx);
        av_frame_free(&m_frame);
        av_packet_free(&m_pkt);
    }
    // Decodes one payload (null: drains the decoder); the pictures it gave.
    long Feed(const std::vector<uint8_t> *payload)
    {
        if (payload) {
            av_new_packet(m_pkt, int(payload->size()));
            std::memcpy(m_pkt->data, payload->data(), payload->size());
            avcodec_send_packet(m_ctx, m_pkt);
            av_packet_unref(m_pkt);
        } else {
            avcodec_send_packet(m_ctx, nullptr);
        }
        long pictures = 0;
        while (avcodec_receive_frame(m_ctx, m_frame) == 0) {
            ++pictures;
            av_frame_unref(m_frame);
        }
        return pictures;
    }
    void Restart() { avcodec_flush_buffers(m_ctx); }

private:
    AVCodecContext *m_ctx = nullptr;
    AVPacket *m_pkt = av_packet_alloc();
    AVFrame *m_frame = av_frame_alloc();
};

// CPU per decoded frame of a bare single-threaded decode of the payloads, back to back, repeated
// in fresh decoders until at least a second of CPU was spent (at least two passes).
double BareDecode(const std::vector<std::vector<uint8_t>> &payloads)
{
    long decoded = 0;
    const double start = Seconds(CLOCK_THREAD_CPUTIME_ID);
    for (int pass = 0; pass < 2 || (Seconds(CLOCK_THREAD_CPUTIME_ID) - start < 1.0 && pass < 1000); ++pass) {
        BareDecoder decoder;
        for (const auto &p : payloads)
            decoded += decoder.Feed(&p);
        decoded += decoder.Feed(nullptr);
    }
    const double cpu = Seconds(CLOCK_THREAD_CPUTIME_ID) - start;
    return decoded ? cpu / double(decoded) : 0.0;
}

// The same decode at the pace of a live view, with nothing around it: one decoder per channel on
// a thread of its own, every decoder given its next frame at the same tick of the frame clock
// (as the channels of one device arrive), the threads sleeping in between. CPU per decoded frame
// over all threads. This is the floor of any live pipeline on this machine: a decoder that
// waits between frames starts each one cold (caches, predictors), which a back-to-back decode
// never does.
double PacedDecode(const std::vector<std::vector<uint8_t>> &payloads, int channels, int fps, int seconds)
{
    std::mutex lock;
    double cpu = 0;
    long decoded = 0;
    const auto start = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    std::vector<std::thread> threads;
    for (int t = 0; t < channels; ++t)
        threads.emplace_back([&] {
            BareDecoder decoder;
            long mine = 0;
            const double begin = Seconds(CLOCK_THREAD_CPUTIME_ID);
            for (int i = 0; i < fps * seconds; ++i) {
                std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(i) * 1000000 / fps));
                const size_t at = size_t(i) % payloads.size();
                if (at == 0 && i > 0)
                    decoder.Restart(); // the stretch starts again at its key frame
                mine += decoder.Feed(&payloads[at]);
            }
            const double spent = Seconds(CLOCK_THREAD_CPUTIME_ID) - begin;
            std::lock_guard<std::mutex> g(lock);
            cpu += spent;
            decoded += mine;
        });
    for (auto &t : threads)
        t.join();
    return decoded ? cpu / double(decoded) : 0.0;
}

// Outside the measured span the GUI thread looks at its events every 10 ms while waiting for
// something (pictures flowing, a capture).
void RunEvents()
{
    QCoreApplication::processEvents();
    QThread::msleep(10);
}

// In the measured span it runs its event loop as the program's would: asleep until an event
// (window set-up, redraw timers) comes, for the given time.
void RunEventLoopFor(qint64 ms)
{
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(int(ms), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Figures
{
    double meanFps = 0, worstFps = 0, cpuPerPicture = 0, bare = 0, paced = 0, processLoad = 0;
};

// Counts pictures per window over the span and the process CPU spent in it.
class Span
{
public:
    template <typename Count>
    void Begin(const std::vector<std::unique_ptr<QWidget>> &windows, Count count)
    {
        m_before.clear();
        for (auto &w : windows)
            m_before.push_back(count(w.get()));
        m_cpu = ProcessCpu();
        m_wall.start();
    }
    template <typename Count>
    Figures End(const std::vector<std::unique_ptr<QWidget>> &windows, Count count)
    {
        Figures f;
        const double cpu = ProcessCpu() - m_cpu;
        const double span = double(m_wall.nsecsElapsed()) * 1e-9;
        long shown = 0;
        f.worstFps = 1e9;
        for (size_t i = 0; i < windows.size(); ++i) {
            const int n = count(windows[i].get()) - m_before[i];
            shown += n;
            f.worstFps = std::min(f.worstFps, double(n) / span);
            f.meanFps += double(n) / span / double(windows.size());
        }
        f.cpuPerPicture = shown ? cpu / double(shown) : 0.0;
        f.processLoad = cpu / span;
        return f;
    }

private:
    std::vector<int> m_before;
    double m_cpu = 0;
    QElapsedTimer m_wall;
};

int Report(const Options &o, const Figures &f)
{
    const double ratio = f.bare > 0 ? f.cpuPerPicture / f.bare : 0.0;
    std::printf("pictures per second per window: mean %.2f, worst %.2f (target >= %.1f)\n", f.meanFps, f.worstFps,
                o.minFps);
    std::printf("client CPU per shown picture: %.1f us; bare decode: %.1f us per frame; ratio %.3f (target <= %.2f)\n",
                f.cpuPerPicture * 1e6, f.bare * 1e6, ratio, o.limit);
    std::printf("client process CPU over the span: %.1f%% of one core\n", 100.0 * f.processLoad);
    if (f.paced > 0)
        std::printf("for reference (no target): the bare decode paced at %d fps on %d threads costs %.1f us per frame "
                    "(%.2f times back-to-back); the pipeline costs %.2f times that\n",
                    o.fps, o.channels, f.paced * 1e6, f.bare > 0 ? f.paced / f.bare : 0.0,
                    f.cpuPerPicture / f.paced);
    const bool met = f.worstFps >= o.minFps && ratio > 0.0 && ratio <= o.limit;
    std::printf("targets: %s\n", met ? "met" : "NOT met");
    return met ? 0 : 1;
}

// ---- source: the simulated device in its own process ----------------------------------------

// The devsim program serving one device with the channels at the given sub-stream size; the
// device's port is read from what the program prints.
class DeviceProcess
{
public:
    bool Start(const Options &o)
    {
        const QString config = m_dir.filePath(QStringLiteral("bench.conf"));
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(QStringLiteral("[device]\nname = Bench recorder\nkind = 1\naddress = 127.0.0.1\nport = 0\n"
                               "account = admin:\nchannels = %1\nmain_size = 704x576\nsub_size = %2x%3\nframe_rate = %4\n")
                    .arg(o.channels).arg(o.width).arg(o.height).arg(o.fps).toUtf8());
        f.close();
        m_process.setProgram(qEnvironmentVariable("CORVANE_DIST_DIR") + QStringLiteral("/bin/devsim"));
        m_process.setArguments({config});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return false;
        const QRegularExpression served(QStringLiteral("\"Bench recorder\" on 127\\.0\\.0\\.1:(\\d+)"));
        QByteArray out;
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(200);
            out += m_process.readAllStandardOutput();
            const QRegularExpressionMatch m = served.match(QString::fromUtf8(out));
            if (m.hasMatch()) {
                m_port = m.captured(1).toInt();
                return m_port > 0;
            }
        }
        return false;
    }
    ~DeviceProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    int Port() const { return m_port; }
    qint64 Pid() const { return m_process.processId(); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

// Video payloads of one stream, from its first key frame.
struct Capture
{
    std::mutex lock;
    std::vector<std::vector<uint8_t>> payloads;

    static int OnData(int, int dataType, const char *data, int length, void *user)
    {
        auto *c = static_cast<Capture *>(user);
        if (dataType != streamformat::kDataVideoFrame || length <= 0)
            return 0;
        const streamformat::ParsedBlock b =
            streamformat::ParseBlock(reinterpret_cast<const uint8_t *>(data), size_t(length));
        if (b.status != streamformat::ParseStatus::kFrame || !streamformat::IsVideoCodec(b.frame.codec))
            return 0;
        std::lock_guard<std::mutex> g(c->lock);
        if (c->payloads.empty() && !b.frame.keyFrame)
            return 0;
        c->payloads.emplace_back(b.payload, b.payload + b.frame.payloadLength);
        return 0;
    }
    size_t Size()
    {
        std::lock_guard<std::mutex> g(lock);
        return payloads.size();
    }
};

int RunDevice(const Options &o)
{
    constexpr int kSubStream = 2;
    DeviceProcess device;
    if (!device.Start(o)) {
        std::printf("cannot start the devsim program from $CORVANE_DIST_DIR/bin\n");
        return 1;
    }
    TempProgramTree tree(TempProgramTree::Empty);
    QString why;
    if (!tree.isValid() || !InstallProgramSdk(tree, &why)) {
        std::printf("%s\n", qPrintable(why));
        return 1;
    }
    CDecodeChannelMgr::GetInstance()->CreateChannels(CDecodeChannelMgr::kMaxChannels);
    InstallLoggingRenderer();
    NewPlayer::GetInstance();
    std::printf("source: the devsim program (pid %lld, port %d) through the adapter; %d channels of %dx%d at "
                "%d fps (sub stream), %d s\n",
                device.Pid(), device.Port(), o.channels, o.width, o.height, o.fps, o.seconds);

    int result = 1;
    {
        LiveRig rig;
        if (!rig.Start(device.Port(), false, &why)) {
            std::printf("%s\n", qPrintable(why));
            return 1;
        }
        std::vector<std::unique_ptr<QWidget>> windows;
        for (int ch = 0; ch < o.channels; ++ch) {
            windows.push_back(std::make_unique<QWidget>());
            const int opened = rig.Open(ch, windows.back().get(), 1, kSubStream);
            if (opened != 0) {
                std::printf("channel %d did not open (%d)\n", ch + 1, opened);
                return 1;
            }
        }
        auto count = [](QWidget *w) { return PictureLog::Get().Pictures(w); };
        // Warm-up: every window shows pictures, then one more second.
        QDeadlineTimer flowing(30000);
        for (auto &w : windows)
            while (count(w.get()) < 2 && !flowing.hasExpired())
                RunEvents();
        QElapsedTimer warm;
        warm.start();
        while (warm.elapsed() < 1000)
            RunEvents();

        Span span;
        const double deviceCpu = OtherProcessCpu(device.Pid());
        span.Begin(windows, count);
        RunEventLoopFor(qint64(o.seconds) * 1000);
        Figures f = span.End(windows, count);
        const double deviceSpent = OtherProcessCpu(device.Pid()) - deviceCpu;

        rig.Request(CloseDeviceVideosRequest{int(rig.Device())}.Encode());

        // The same stream for the bare decode: channel 1 through the adapter, a few seconds.
        Capture capture;
        CNetSdk *sdk = CSdkManager::GetInstance()->GetNetSdk(kProgramSdkFac);
        const int login = TestDeviceStore::LoginHandle(rig.Device());
        int error = 0;
        const int stream = sdk->StartRealPlay(login, 0, kSubStream, 0, &Capture::OnData, &capture, &error);
        const size_t want = size_t(4 * o.fps);
        QDeadlineTimer captured(30000);
        while (stream != 0 && capture.Size() < want && !captured.hasExpired())
            RunEvents();
        if (stream != 0)
            sdk->StopRealPlay(stream, login, 0);
        if (capture.Size() < want) {
            std::printf("capture of channel 1 failed (%d, %zu frames)\n", error, capture.Size());
            return 1;
        }
        if (!o.dump.empty()) {
            QFile out(QString::fromStdString(o.dump));
            if (out.open(QIODevice::WriteOnly))
                for (const auto &p : capture.payloads)
                    out.write(reinterpret_cast<const char *>(p.data()), qint64(p.size()));
        }
        f.bare = BareDecode(capture.payloads);
        f.paced = PacedDecode(capture.payloads, o.channels, o.fps, std::min(o.seconds, 5));
        std::printf("bare decode over %zu captured frames of channel 1\n", capture.payloads.size());
        if (deviceCpu >= 0)
            std::printf("device process CPU over the span (not counted): %.1f%% of one core\n",
                        100.0 * deviceSpent / double(o.seconds));
        result = Report(o, f);
        rig.Stop();
    }
    for (int i = 0; i < 10; ++i)
        RunEvents();
    NewPlayer::ReleaseInstance();
    CDecodeChannelMgr::ReleaseInstance();
    return result;
}

// ---- source: the fake adapter ----------------------------------------------------------------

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
    const QStringList parts =
        QString::fromStdString(FakeAdapter(3).last_args("Ovrel_StartRealPlay", index)).split(',');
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

int RunFake(const Options &o)
{
    FakeSdkTree tree;
    if (!LoadFakeLiveSdk(tree, BuiltPlayLibrary())) {
        std::printf("cannot load the fake adapter and the play library (CORVANE_FAKE_OVREL, CORVANE_DIST_DIR)\n");
        return 1;
    }
    CDecodeChannelMgr::GetInstance()->CreateChannels(CDecodeChannelMgr::kMaxChannels);
    InstallLoggingRenderer();
    NewPlayer::GetInstance();

    teststream::StreamOptions so;
    so.width = o.width;
    so.height = o.height;
    so.fps = o.fps;
    so.frames = o.fps * (o.seconds + 1);
    so.gop = o.fps;
    so.fill = teststream::FillMovingPicture;
    so.preset = "veryfast";
    const auto encoded =
        teststream::EncodeH264(so.width, so.height, so.fps, so.frames, so.gop, so.fill, so.preset);
    const auto blocks = teststream::MakeBlocks(so, encoded);
    std::printf("source: fake adapter (not the simulated device), %d channels of %dx%d at %d fps, %d s\n",
                o.channels, o.width, o.height, o.fps, o.seconds);

    int result = 0;
    {
        TestDeviceStore store;
        if (!store.Open(true))
            return 1;
        const long device = store.AddOnline("Bench", 3, 7);
        CLogicMdl hub([](int module, CProcessBase *h) -> CProcessBase * {
            return module == MODULE_REALPLAY ? new CRealPlayMdl(h) : nullptr;
        });
        RequestSink sink;
        sink.Attach(&hub);
        auto *model = static_cast<CRealPlayMdl *>(hub.GetModel(MODULE_REALPLAY));

        std::vector<std::unique_ptr<QWidget>> windows;
        std::vector<StreamTarget> targets;
        for (int ch = 0; ch < o.channels; ++ch) {
            windows.push_back(std::make_unique<QWidget>());
            OpenVideoRequest open;
            open.deviceId = int(device);
            open.channel = ch;
            open.openKind = 1;
            open.windowKey = quintptr(windows.back().get());
            const MODEL_MESSAGE_HEAD head = open.Encode();
            hub.PostGuiRequest(&head);
            MODEL_MESSAGE ev{};
            if (!sink.WaitFor([ch](const MODEL_MESSAGE &m) {
                    return m.command == EVT_VIDEO_STATE && VideoStateEvent::Decode(m).channel == ch;
                }, &ev)
                || VideoStateEvent::Decode(ev).result != 0) {
                std::printf("channel %d did not open (%d)\n", ch, VideoStateEvent::Decode(ev).result);
                return 1;
            }
            targets.push_back(TargetOfCall(ch, model->GetRealHandle(int(device), ch)));
            if (!targets.back().callback) {
                std::printf("channel %d: no data callback\n", ch);
                return 1;
            }
        }
        for (int i = 0; i < 20; ++i)
            RunEvents();

        // The adapter's network thread: every stream gets its next block on the frame clock.
        std::atomic<bool> done{false};
        QElapsedTimer wall;
        wall.start();
        std::thread feeder([&] {
            const auto start = std::chrono::steady_clock::now();
            for (size_t i = 0; i < blocks.size() && !done.load(); ++i) {
                if (i > 0)
                    std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(i - 1) * 1000000 / o.fps));
                for (const StreamTarget &t : targets)
                    t.callback(t.handle, i == 0 ? 1 : 2, reinterpret_cast<const char *>(blocks[i].data()),
                               int(blocks[i].size()), t.user);
            }
            done.store(true);
        });

        auto count = [](QWidget *w) { return PictureLog::Get().Pictures(w); };
        while (wall.elapsed() < 1000)
            RunEvents();
        Span span;
        span.Begin(windows, count);
        // The feeder's last block is due (blocks - 1) frame intervals after its start.
        RunEventLoopFor(qint64(blocks.size() - 1) * 1000 / o.fps - wall.elapsed());
        while (!done.load())
            RunEvents();
        feeder.join();
        QThread::msleep(100); // the last pictures of the decoders
        Figures f = span.End(windows, count);
        std::vector<std::vector<uint8_t>> payloads;
        for (const auto &e : encoded)
            payloads.push_back(e.data);
        f.bare = BareDecode(payloads);
        f.paced = PacedDecode(payloads, o.channels, o.fps, std::min(o.seconds, 5));
        result = Report(o, f);

        MODEL_MESSAGE_HEAD close = CloseDeviceVideosRequest{int(device)}.Encode();
        close.seq = 1;
        hub.PostGuiRequest(&close);
        sink.WaitFor(CMD_CLOSE_DEVICE_VIDEOS, MSG_REPLY);
        sink.Detach();
    }
    for (int i = 0; i < 10; ++i)
        RunEvents();
    NewPlayer::ReleaseInstance();
    CDecodeChannelMgr::ReleaseInstance();
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--source") o.source = argv[i + 1];
        else if (a == "--channels") o.channels = std::max(1, std::min(64, std::atoi(argv[i + 1])));
        else if (a == "--seconds") o.seconds = std::max(2, std::atoi(argv[i + 1]));
        else if (a == "--size") std::sscanf(argv[i + 1], "%dx%d", &o.width, &o.height);
        else if (a == "--fps") o.fps = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--min-fps") o.minFps = std::atof(argv[i + 1]);
        else if (a == "--limit") o.limit = std::atof(argv[i + 1]);
        else if (a == "--dump") o.dump = argv[i + 1];
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (o.source == "fake")
        return RunFake(o);
    if (o.source != "device") {
        std::printf("unknown source %s (device or fake)\n", o.source.c_str());
        return 2;
    }
    return RunDevice(o);
}
