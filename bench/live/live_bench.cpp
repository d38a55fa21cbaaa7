// Live view under load: N channels of one device opened in N windows through the hub and the
// live-view model, through the real decode channels, the real play library and the real window
// players.
//
// Two sources:
//   device (default) - the simulated device as its own process (the devsim program, started
//     here on a free loopback port), reached through the real adapter and its network layer,
//     loaded from a temporary program tree through SDKInfo.xml; the device is logged in by the
//     login model. The device's encoding runs in the other process, so this process's CPU is
//     the client's alone. --stream names the device's stream: "cheap" (the test picture at
//     x264 ultrafast, constant quality, about a kilobyte a picture) or "camera:KBPS" (veryfast,
//     sensor noise, KBPS kbit/s held, a key frame every two seconds). Every picture carries its
//     number and capture time (the device's picture stamp).
//   fake - the fake adapter: a feeder thread plays the adapter's network thread and calls each
//     stream's data callback with pre-encoded blocks at the frame rate.
//
// Two kinds of windows (--windows):
//   offscreen (default) - plain widgets; the renderer is a stand-in that only counts what it is
//     given (no display), so the figures are the pipeline's up to the renderer.
//   shown - the live view's grid (CLumsel) shown on a real display (run under xvfb-run, xcb),
//     the windows drawn by the real renderer: --renderer gl (the OpenGL renderer; software
//     OpenGL where there is no GPU), qimage (the QImage renderer) or auto (the one the program
//     chooses by measuring both).
//
// Figures, per run over a measured span after a warm-up: pictures shown per second per window
// (a picture is shown when a window paints a picture it had not painted before), frames
// dropped (gaps in the pictures' numbers reaching the renderers, and pictures handed to a
// renderer but replaced before a paint showed them), device-stamp-to-screen latency (capture
// time to the end of the paint that showed the picture, p50/p95/p99), CPU per shown picture
// split by thread kind (per-thread CPU clocks from /proc/self/task, grouped by thread name;
// the GUI thread and the OpenGL driver's threads are the renderer's share, the rest the
// pipeline's up to the renderer), RSS per extra window (the growth from opening the second
// half of the windows, beside the growth per bare decoder), and beside them the bare
// single-threaded libavcodec decode of the same frames (channel 1 captured through the adapter
// before the windows open): paced at the frame rate on as many threads, each thread's tick
// offset by its share of the frame interval as the channels of one device arrive, and back to
// back. Each run opens the windows, measures, closes them and then measures the bare decodes,
// so every ratio is inside one run; the medians of the runs end the report. The paced decode
// also runs beside the pipeline in a second span (its threads' CPU left out of the pipeline's),
// for one more ratio: the device program's encoder loads the machine while the pipeline runs
// and is idle when the floor is measured afterwards, which weighs on the pipeline alone; the
// floor measured beside it shares that load (and the pipeline's).
//
//   live_bench [--source device|fake] [--channels 16] [--seconds 10] [--size 352x288]
//              [--fps 25] [--min-fps 24] [--limit 1.3] [--dump stream.h264]
//              [--stream cheap|camera:512] [--windows offscreen|shown] [--renderer gl|qimage|auto]
//              [--runs 3]
//
// --dump writes the captured H.264 stream (Annex B) for a check with ffmpeg. Exit code 1 when a
// target is missed: offscreen, the worst window's rate and the pipeline against the back-to-back
// decode (--limit); shown, the worst window's rate (--min-fps) and no picture lost.
#include "FakeSdkTree.h"
#include "LiveRig.h"
#include "PictureLog.h"
#include "TempProgramTree.h"
#include "TestDeviceStore.h"
#include "TestSdk.h"
#include "device/NetSdk.h"
#include "device/SdkManager.h"
#include "app/messages/LiveViewMessages.h"

#include "Lumsel.h"
#include "devsim.h"
#include "media/DecodeChannelMgr.h"
#include "media/GLRender.h"
#include "media/RendererChoice.h"
#include "media/QImageRender.h"
#include "media/WndInfo.h"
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
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <cstring>
#include <mutex>
#include <string>
#include <pthread.h>
#include <thread>
#include <vector>

namespace {

struct Options
{
    std::string source = "device";
    int channels = 16, seconds = 10, width = 352, height = 288, fps = 25;
    double minFps = 24.0, limit = 1.3;
    std::string dump;
    std::string stream = "cheap";
    std::string windows = "offscreen";
    std::string renderer = "gl";
    int runs = 3;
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
    for (int pass = 0; pass < 2 || (Seconds(CLOCK_THREAD_CPUTIME_ID) - start < 1.0 && pass < 1000);
         ++pass) {
        BareDecoder decoder;
        for (const auto &p : payloads)
            decoded += decoder.Feed(&p);
        decoded += decoder.Feed(nullptr);
    }
    const double cpu = Seconds(CLOCK_THREAD_CPUTIME_ID) - start;
    return decoded ? cpu / double(decoded) : 0.0;
}

// The same decode at the pace of a live view, with nothing around it: one decoder per channel on
// a thread of its own, each given its next frame on the frame clock, the threads' ticks offset
// by their share of the frame interval (the channels of one device are encoded and arrive one
// after another, not all at one instant), the threads sleeping in between. CPU per decoded frame
// over all threads. This is the floor of any live pipeline on this machine: a decoder that
// waits between frames starts each one cold (caches, predictors), which a back-to-back decode
// never does.
// threadsCpu, when given, receives the whole CPU time of the threads (set-up included), for a
// caller that subtracts it from the process's.
double PacedDecode(const std::vector<std::vector<uint8_t>> &payloads, int channels, int fps,
                   int seconds, double *threadsCpu = nullptr)
{
    std::mutex lock;
    double cpu = 0, whole = 0;
    long decoded = 0;
    const auto start = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    std::vector<std::thread> threads;
    for (int t = 0; t < channels; ++t)
        threads.emplace_back([&, t] {
            pthread_setname_np(pthread_self(), "paced-floor");
            BareDecoder decoder;
            long mine = 0;
            const int64_t offset = int64_t(t) * 1000000 / fps / channels;
            const double begin = Seconds(CLOCK_THREAD_CPUTIME_ID);
            for (int i = 0; i < fps * seconds; ++i) {
                std::this_thread::sleep_until(
                    start + std::chrono::microseconds(offset + int64_t(i) * 1000000 / fps));
                const size_t at = size_t(i) % payloads.size();
                if (at == 0 && i > 0)
                    decoder.Restart(); // the stretch starts again at its key frame
                mine += decoder.Feed(&payloads[at]);
            }
            const double spent = Seconds(CLOCK_THREAD_CPUTIME_ID) - begin;
            std::lock_guard<std::mutex> g(lock);
            cpu += spent;
            decoded += mine;
            whole += Seconds(CLOCK_THREAD_CPUTIME_ID);
        });
    for (auto &t : threads)
        t.join();
    if (threadsCpu)
        *threadsCpu = whole;
    return decoded ? cpu / double(decoded) : 0.0;
}

struct RunFigures
{
    double meanFps = 0, worstFps = 0, load = 0, cpuPerPicture = 0, rendererPerPicture = 0,
           pipelinePerPicture = 0;
    double pipelinePerHanded =
        0; // the pipeline's CPU per picture handed to a renderer, shown or not
    double paced = 0, bare = 0;
    // The paced decode run at the same time as the pipeline, and the pipeline's CPU per shown
    // picture in that span.
    double pacedBeside = 0, pipelineBeside = 0;
    long shown = 0, delivered = 0, gaps = 0, skipped = 0, unread = 0;
    double losingWait = 0; // ms, the longest of the windows' (WindowProbe::Counts)
    int p50 = -1, p95 = -1, p99 = -1;
    std::map<std::string, double> perKind; // CPU seconds per thread kind
};

// This process's resident memory, bytes.
double Rss()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? double(fields[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) : 0.0;
}

// Resident memory per bare decoder: `count` decoders alive at once, each having decoded all the
// captured payloads, as the windows' decoders have decoded seconds of the stream when their
// memory is measured (after one second a decoder has not yet touched all it keeps).
double DecoderRss(const std::vector<std::vector<uint8_t>> &payloads, int count)
{
    // Freed heap memory still resident would take the decoders' first allocations unseen.
    malloc_trim(0);
    const double before = Rss();
    std::vector<std::unique_ptr<BareDecoder>> decoders;
    for (int i = 0; i < count; ++i) {
        decoders.push_back(std::make_unique<BareDecoder>());
        for (const auto &payload : payloads)
            decoders.back()->Feed(&payload);
    }
    return (Rss() - before) / double(count);
}

// CPU time per thread of this process, from /proc/self/task/<tid>/schedstat (nanoseconds on a
// CPU), with the thread's kind: its name without a trailing number, "GUI" for the main thread.
std::map<long, std::pair<std::string, double>> ThreadTimes()
{
    std::map<long, std::pair<std::string, double>> out;
    const long self = long(getpid());
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        QFile sched(tasks.filePath(tid + QStringLiteral("/schedstat")));
        if (!comm.open(QIODevice::ReadOnly) || !sched.open(QIODevice::ReadOnly))
            continue;
        QString name = QString::fromUtf8(comm.readAll()).trimmed();
        while (!name.isEmpty() &&
               (name.back().isDigit() || name.back() == QLatin1Char('-') ||
                name.back() == QLatin1Char(':') || name.back() == QLatin1Char('#')))
            name.chop(1);
        if (tid.toLong() == self)
            name = QStringLiteral("GUI");
        const double ns = sched.readAll().split(' ').value(0).toDouble();
        out[tid.toLong()] = {name.toStdString(), ns * 1e-9};
    }
    return out;
}

// Thread kinds whose CPU is the renderer's: the GUI thread (paints, texture uploads, the
// composition of the window), Qt's pooled helper threads (the raster engine's parallel image
// scaling and conversion), the X event reader and the software OpenGL driver's threads.
bool IsRendererThread(const std::string &kind)
{
    return kind == "GUI" || kind == "llvmpipe" || kind == "QXcbEventQueue" || kind == "softpipe" ||
           kind == "Thread (pooled)";
}

// What each window was handed and showed: pictures handed to its renderer, gaps in their
// numbers, paints that showed a picture the window had not shown before, and the latency of
// each from its capture time (the device's stamp) to the end of that paint.
class WindowProbe
{
public:
    // A play library display thread, before the picture goes to the renderer.
    void Handed(const uchar *y, int width, int height)
    {
        uint32_t number = 0, millis = 0;
        const bool read = devsim::ReadPictureStamp(y, width, width, height, &number, &millis);
        std::lock_guard<std::mutex> g(m_lock);
        ++m_delivered;
        ++m_newestSerial;
        if (!read) {
            ++m_unread;
            m_newestRead = false;
            return;
        }
        if (m_haveLast && number > m_lastNumber + 1)
            m_gaps += long(number - m_lastNumber - 1);
        if (m_haveLast && number < m_lastNumber) {
            // A new stream (the windows were opened again): its numbers start afresh.
            m_waiting.clear();
            m_haveShownNumber = false;
        }
        m_lastNumber = number;
        m_haveLast = true;
        m_newest = number;
        m_newestMillis = millis;
        m_newestRead = true;
        m_waiting.push_back(number);
        if (m_waiting.size() > 1000) // nothing reads them back (no stamped paints)
            m_waiting.pop_front();
    }
    // The GUI thread, after a paint that showed the picture of this stamp (QImage renderer: read
    // from the buffer the window painted). A picture painted again is not counted again.
    void PaintedPicture(uint32_t number, uint32_t millis)
    {
        const uint32_t now = uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
        const auto paintedAt = std::chrono::steady_clock::now();
        std::lock_guard<std::mutex> g(m_lock);
        m_exact = true;
        // Painted again, or still a picture of the stream before (never newer than the newest
        // handed).
        if ((m_haveShownNumber && number == m_shownNumber) || (m_haveLast && number > m_lastNumber))
            return;
        // Pictures handed before this one and never painted were replaced before a paint; those
        // handed after it are still on their way.
        const long replacedBefore = m_replaced;
        while (!m_waiting.empty() && m_waiting.front() < number) {
            m_waiting.pop_front();
            ++m_replaced;
        }
        // How late the paint that lost a picture came: what tells a GUI thread that was kept
        // from running apart from pictures handed too close together.
        if (m_replaced > replacedBefore && m_havePaint && m_recording)
            m_longestLosingWait = std::max(
                m_longestLosingWait,
                std::chrono::duration<double, std::milli>(paintedAt - m_lastPaint).count());
        m_lastPaint = paintedAt;
        m_havePaint = true;
        if (!m_waiting.empty() && m_waiting.front() == number)
            m_waiting.pop_front();
        m_haveShownNumber = true;
        m_shownNumber = number;
        ++m_shown;
        if (m_recording)
            m_latencies.push_back(int(int32_t(now - millis)));
    }
    // The GUI thread, after a paint of the window, where the painted picture cannot be read back
    // (OpenGL: the newest picture handed is taken as the one painted); offscreen: every picture
    // handed counts as shown at once.
    void Painted()
    {
        const uint32_t now = uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
        std::lock_guard<std::mutex> g(m_lock);
        if (m_newestSerial == m_shownSerial)
            return;
        m_shownSerial = m_newestSerial;
        ++m_shown;
        if (m_newestRead && m_recording)
            m_latencies.push_back(int(int32_t(now - m_newestMillis)));
    }
    struct Counts
    {
        long delivered = 0, shown = 0, gaps = 0, unread = 0, replaced = 0;
        bool exact = false; // replaced pictures known from the painted pictures' stamps
        // While recording: the longest time between two paints of new pictures where the
        // second showed a picture that had been replaced (ms).
        double longestLosingWait = 0;
    };
    Counts Read()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return {m_delivered, m_shown, m_gaps, m_unread, m_replaced, m_exact, m_longestLosingWait};
    }
    long Shown()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_shown;
    }
    // Latencies from now on are kept (and those kept so far forgotten).
    void Record(bool on)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_recording = on;
        if (on) {
            m_latencies.clear();
            m_longestLosingWait = 0;
        }
    }
    std::vector<int> Latencies()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_latencies;
    }

private:
    std::mutex m_lock;
    long m_delivered = 0, m_shown = 0, m_gaps = 0, m_unread = 0;
    bool m_haveLast = false, m_newestRead = false, m_recording = false, m_haveShownNumber = false,
         m_exact = false;
    uint32_t m_shownNumber = 0;
    long m_replaced = 0;
    std::chrono::steady_clock::time_point m_lastPaint; // the last paint of a new picture
    bool m_havePaint = false;
    double m_longestLosingWait = 0;
    std::deque<uint32_t> m_waiting; // numbers handed and not painted yet
    uint32_t m_lastNumber = 0, m_newest = 0, m_newestMillis = 0;
    long m_newestSerial = 0, m_shownSerial = 0;
    std::vector<int> m_latencies;
};

// The stamp of a picture from the QImage renderer's 24-bit buffer (B, G, R): the stamp's blocks
// are black or white, so the green bytes stand for the luma. The renderer converts a picture much
// larger than its window at the window's size, picking the nearest pixels; each stamp pixel is
// read where that scale put it (the middle of a block stays inside its block for scales down to
// a fifth).
bool ReadStampBGR(const uchar *bgr, int width, int height, QSize picture, uint32_t *number,
                  uint32_t *millis)
{
    if (!bgr || picture.width() < devsim::kStampWidth || picture.height() < devsim::kStampHeight)
        return false;
    std::vector<uint8_t> luma(size_t(devsim::kStampWidth) * devsim::kStampHeight);
    for (int row = 0; row < devsim::kStampHeight; ++row) {
        const qint64 by = qint64(row) * height / picture.height();
        for (int x = 0; x < devsim::kStampWidth; ++x) {
            const qint64 bx = qint64(x) * width / picture.width();
            if (bx >= width || by >= height)
                return false;
            luma[size_t(row) * devsim::kStampWidth + size_t(x)] =
                bgr[(size_t(by) * size_t(width) + size_t(bx)) * 3 + 1];
        }
    }
    return devsim::ReadPictureStamp(luma.data(), devsim::kStampWidth, devsim::kStampWidth,
                                    devsim::kStampHeight, number, millis);
}

class Probes
{
public:
    static Probes &Get()
    {
        static Probes probes;
        return probes;
    }
    std::shared_ptr<WindowProbe> For(QWidget *window)
    {
        std::lock_guard<std::mutex> g(m_lock);
        auto &p = m_probes[window];
        if (!p)
            p = std::make_shared<WindowProbe>();
        return p;
    }

private:
    std::mutex m_lock;
    std::map<QWidget *, std::shared_ptr<WindowProbe>> m_probes;
};

// The renderer each window player makes in the benchmark: the real one (OpenGL or QImage), or a
// stand-in that only counts, with the window's probe before it (the picture's stamp as it is
// handed on) and after it (the paint that shows it, watched on the widget that paints).
class ProbeRender : public QObject, public VideoRender
{
public:
    enum Kind { Counting, OpenGL, Software };
    explicit ProbeRender(Kind kind) : m_kind(kind)
    {
        if (kind == OpenGL)
            m_inner.reset(new GLRender);
        else if (kind == Software)
            m_inner.reset(new QImageRender);
        else
            m_inner.reset(new LoggingRender);
    }
    int Init(int id, QWidget *target, int width, int height, bool first) override
    {
        const int r = m_inner->Init(id, target, width, height, first);
        if (r == 0 && !m_probe) {
            m_probe = Probes::Get().For(target);
            m_painter = m_kind == OpenGL ? static_cast<GLRender *>(m_inner.get())->View() : target;
            // The QImage renderer watches its window's paints itself (its buffer is written in
            // place between them) and says when one has ended, while the buffer is still the
            // painted picture.
            if (m_kind == Software)
                connect(static_cast<QImageRender *>(m_inner.get()), &QImageRender::sig_Painted,
                        this, &ProbeRender::SoftwarePainted, Qt::DirectConnection);
            else if (m_kind == OpenGL && m_painter)
                m_painter->installEventFilter(this);
        }
        return r;
    }
    int Release() override { return m_inner->Release(); }
    int DrawFrame(const uchar *y, const uchar *u, const uchar *v, int width, int height,
                  const int *range) override
    {
        if (m_probe)
            m_probe->Handed(y, width, height);
        m_pictureWidth.store(width, std::memory_order_relaxed);
        m_pictureHeight.store(height, std::memory_order_relaxed);
        const int r = m_inner->DrawFrame(y, u, v, width, height, range);
        if (m_probe && m_kind == Counting)
            m_probe->Painted();
        return r;
    }
    int UpdateWndRect() override { return m_inner->UpdateWndRect(); }
    void SetZoomRegion(bool show, int x1, int y1, int x2, int y2) override
    {
        m_inner->SetZoomRegion(show, x1, y1, x2, y2);
    }
    void GetWndSize(int *width, int *height) override { m_inner->GetWndSize(width, height); }
    bool KeepsPicture() const override { return m_inner->KeepsPicture(); }
    void Redraw() override { m_inner->Redraw(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_painter || event->type() != QEvent::Paint || !m_probe)
            return false;
        // The paint itself, then its end time.
        static_cast<QObject *>(watched)->event(event);
        m_probe->Painted();
        return true;
    }

private:
    void SoftwarePainted()
    {
        const auto *render = static_cast<QImageRender *>(m_inner.get());
        const QSize size = render->BufferSize();
        uint32_t number = 0, millis = 0;
        const QSize picture(m_pictureWidth.load(std::memory_order_relaxed),
                            m_pictureHeight.load(std::memory_order_relaxed));
        if (m_probe &&
            ReadStampBGR(render->Buffer(), size.width(), size.height(), picture, &number, &millis))
            m_probe->PaintedPicture(number, millis);
    }

    Kind m_kind;
    std::unique_ptr<VideoRender> m_inner;
    std::shared_ptr<WindowProbe> m_probe;
    QPointer<QWidget> m_painter;
    // The size of the pictures handed on (display thread), for reading a stamp the renderer scaled.
    std::atomic<int> m_pictureWidth{0}, m_pictureHeight{0};
};

int Percentile(std::vector<int> v, double p)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// A measured span over the windows' probes, the per-thread CPU clocks and the wall clock.
class ProbeSpan
{
public:
    void Begin(const std::vector<QWidget *> &windows)
    {
        m_before.clear();
        for (QWidget *w : windows) {
            auto probe = Probes::Get().For(w);
            probe->Record(true);
            m_before.push_back(probe->Read());
        }
        m_threads = ThreadTimes();
        m_cpu = ProcessCpu();
        m_wall.start();
    }
    // foreign: CPU of this process's threads in the span that are not the client's (the paced
    // decode run beside it), left out of every figure.
    RunFigures End(const std::vector<QWidget *> &windows, double foreign = 0)
    {
        RunFigures f;
        const double span = double(m_wall.nsecsElapsed()) * 1e-9;
        const double cpu = ProcessCpu() - m_cpu - foreign;
        const auto threads = ThreadTimes();
        std::vector<int> latencies;
        f.worstFps = 1e9;
        for (size_t i = 0; i < windows.size(); ++i) {
            auto probe = Probes::Get().For(windows[i]);
            const WindowProbe::Counts c = probe->Read();
            const long shown = c.shown - m_before[i].shown;
            const long delivered = c.delivered - m_before[i].delivered;
            f.shown += shown;
            f.delivered += delivered;
            f.gaps += c.gaps - m_before[i].gaps;
            f.unread += c.unread - m_before[i].unread;
            // Where the painted pictures are known, exactly; else pictures handed and not
            // painted, which counts the ones still on their way when the span ends.
            f.skipped +=
                c.exact ? c.replaced - m_before[i].replaced : std::max(0L, delivered - shown);
            f.losingWait = std::max(f.losingWait, c.longestLosingWait);
            f.worstFps = std::min(f.worstFps, double(shown) / span);
            f.meanFps += double(shown) / span / double(windows.size());
            const std::vector<int> l = probe->Latencies();
            latencies.insert(latencies.end(), l.begin(), l.end());
            probe->Record(false);
        }
        // Threads that ended within the span are missing from the end snapshot; threads that
        // started in it count from zero.
        double renderer = 0;
        for (const auto &t : threads) {
            auto before = m_threads.find(t.first);
            const double spent =
                t.second.second - (before != m_threads.end() ? before->second.second : 0.0);
            f.perKind[t.second.first] += spent;
            if (IsRendererThread(t.second.first))
                renderer += spent;
        }
        f.load = cpu / span;
        f.cpuPerPicture = f.shown ? cpu / double(f.shown) : 0.0;
        f.rendererPerPicture = f.shown ? renderer / double(f.shown) : 0.0;
        f.pipelinePerPicture = f.shown ? (cpu - renderer) / double(f.shown) : 0.0;
        f.pipelinePerHanded = f.delivered ? (cpu - renderer) / double(f.delivered) : 0.0;
        f.p50 = Percentile(latencies, 0.50);
        f.p95 = Percentile(latencies, 0.95);
        f.p99 = Percentile(latencies, 0.99);
        return f;
    }

private:
    std::vector<WindowProbe::Counts> m_before;
    std::map<long, std::pair<std::string, double>> m_threads;
    double m_cpu = 0;
    QElapsedTimer m_wall;
};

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
    std::printf("pictures per second per window: mean %.2f, worst %.2f (target >= %.1f)\n",
                f.meanFps, f.worstFps, o.minFps);
    std::printf("client CPU per shown picture: %.1f us; bare decode: %.1f us per frame; ratio %.3f "
                "(target <= %.2f)\n",
                f.cpuPerPicture * 1e6, f.bare * 1e6, ratio, o.limit);
    std::printf("client process CPU over the span: %.1f%% of one core\n", 100.0 * f.processLoad);
    if (f.paced > 0)
        std::printf("for reference (no target): the bare decode paced at %d fps on %d threads "
                    "costs %.1f us per frame "
                    "(%.2f times back-to-back); the pipeline costs %.2f times that\n",
                    o.fps, o.channels, f.paced * 1e6, f.bare > 0 ? f.paced / f.bare : 0.0,
                    f.cpuPerPicture / f.paced);
    const bool met = f.worstFps >= o.minFps && ratio > 0.0 && ratio <= o.limit;
    std::printf("targets: %s\n", met ? "met" : "NOT met");
    return met ? 0 : 1;
}

// ---- source: the simulated device in its own process ----------------------------------------

// The stream the device sends, from --stream.
struct StreamChoice
{
    bool camera = false;
    int kbps = 0;
    std::string Describe() const
    {
        return camera ? "camera-like, x264 veryfast, " + std::to_string(kbps) +
                            " kbit/s held, sensor noise 3, key frame every 50"
                      : std::string("cheap: the test picture, x264 ultrafast at constant quality "
                                    "28, no noise");
    }
    std::string ConfigLines() const
    {
        if (!camera)
            return "sub_preset = ultrafast\nsub_quality = 28\nsub_stamp = 1\n";
        return "sub_preset = veryfast\nsub_bitrate = " + std::to_string(kbps) +
               "\nsub_noise = 3\nsub_key_interval = 50\nsub_stamp = 1\n";
    }
};

bool ParseStream(const std::string &text, StreamChoice *out)
{
    if (text == "cheap") {
        *out = StreamChoice();
        return true;
    }
    if (text.compare(0, 7, "camera:") == 0) {
        out->camera = true;
        out->kbps = std::atoi(text.c_str() + 7);
        return out->kbps > 0;
    }
    return false;
}

// The devsim program serving one device with the channels at the given sub-stream size; the
// device's port is read from what the program prints.
class DeviceProcess
{
public:
    bool Start(const Options &o, const StreamChoice &stream)
    {
        const QString config = m_dir.filePath(QStringLiteral("bench.conf"));
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(QStringLiteral(
                    "[device]\nname = Bench recorder\nkind = 1\naddress = 127.0.0.1\nport = 0\n"
                    "account = admin:\nchannels = %1\nmain_size = 704x576\nsub_size = "
                    "%2x%3\nframe_rate = %4\n")
                    .arg(o.channels)
                    .arg(o.width)
                    .arg(o.height)
                    .arg(o.fps)
                    .toUtf8());
        f.write(stream.ConfigLines().c_str());
        f.close();
        m_process.setProgram(qEnvironmentVariable("CORVANE_DIST_DIR") +
                             QStringLiteral("/bin/devsim"));
        m_process.setArguments({config});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return false;
        const QRegularExpression served(
            QStringLiteral("\"Bench recorder\" on 127\\.0\\.0\\.1:(\\d+)"));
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
        if (b.status != streamformat::ParseStatus::kFrame ||
            !streamformat::IsVideoCodec(b.frame.codec))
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

// Opens a channel in a window as the live view does: the window's native handle is handed on
// when it has one, never forced (a forced native window would not compose OpenGL views).
int OpenWindow(LiveRig &rig, int channel, QWidget *window, int streamType)
{
    rig.Sink().Clear();
    OpenVideoRequest open;
    open.deviceId = int(rig.Device());
    open.channel = channel;
    open.openKind = 1;
    open.streamType = streamType;
    open.windowKey = quintptr(window);
    open.windowHandle = quintptr(window->internalWinId());
    rig.Post(open.Encode());
    MODEL_MESSAGE ev{};
    if (!rig.Gui().WaitEvent(
            EVT_VIDEO_STATE, &ev,
            [&](const MODEL_MESSAGE &m) {
                const VideoStateEvent state = VideoStateEvent::Decode(m);
                return state.channel == channel && state.openKind == 1;
            },
            LiveRig::kWaitMs))
        return HubClient::kNoReply;
    return VideoStateEvent::Decode(ev).result;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

int RunDevice(const Options &o)
{
    constexpr int kSubStream = 2;
    StreamChoice stream;
    if (!ParseStream(o.stream, &stream)) {
        std::printf("unknown stream %s (cheap or camera:KBPS)\n", o.stream.c_str());
        return 2;
    }
    const bool shown = o.windows == "shown";
    DeviceProcess device;
    if (!device.Start(o, stream)) {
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
    const RendererKind chosen = shown ? ChosenRenderer() : RendererKind::QImage;
    const ProbeRender::Kind kind = !shown                           ? ProbeRender::Counting
                                   : chosen == RendererKind::OpenGL ? ProbeRender::OpenGL
                                                                    : ProbeRender::Software;
    if (shown && o.renderer == "auto") {
        const RendererCosts costs = ChosenRendererCosts();
        std::printf("renderer chosen by the program: %s (measured CPU per picture: OpenGL %.0f us, "
                    "QImage %.0f us)\n",
                    chosen == RendererKind::OpenGL ? "OpenGL" : "QImage", costs.openGL * 1e6,
                    costs.qimage * 1e6);
    }
    if (shown && o.renderer == "gl" && GLRender::ProbeOpenGL() != 0) {
        std::printf("no OpenGL on this display (QT_QPA_PLATFORM=%s)\n",
                    qgetenv("QT_QPA_PLATFORM").constData());
        return 1;
    }
    CWndInfo::SetHardwareRendererFactory(
        [kind]() -> VideoRender * { return new ProbeRender(kind); });
    NewPlayer::GetInstance();
    const double picture = double(o.width) * o.height * 1.5;
    std::printf("source: the devsim program (pid %lld, port %d) through the adapter; %d channels "
                "of %dx%d at "
                "%d fps (sub stream), %d s per run, %d runs\n",
                device.Pid(), device.Port(), o.channels, o.width, o.height, o.fps, o.seconds,
                o.runs);
    std::printf("stream: %s\n", stream.Describe().c_str());
    std::printf("windows: %s\n",
                shown ? (kind == ProbeRender::OpenGL
                             ? "shown in the live view's grid, OpenGL renderer"
                             : "shown in the live view's grid, QImage renderer")
                      : "offscreen, counting stand-in renderer (the pipeline up to the renderer)");

    int result = 1;
    {
        LiveRig rig;
        if (!rig.Start(device.Port(), false, &why)) {
            std::printf("%s\n", qPrintable(why));
            return 1;
        }
        // Channel 1 through the adapter, before any window opens: the bare decodes' frames.
        Capture capture;
        CNetSdk *sdk = CSdkManager::GetInstance()->GetNetSdk(kProgramSdkFac);
        const int login = TestDeviceStore::LoginHandle(rig.Device());
        int error = 0;
        const int captureStream =
            sdk->StartRealPlay(login, 0, kSubStream, 0, &Capture::OnData, &capture, &error);
        const size_t want = size_t(4 * o.fps);
        QDeadlineTimer captured(30000);
        while (captureStream != 0 && capture.Size() < want && !captured.hasExpired())
            RunEvents();
        if (captureStream != 0)
            sdk->StopRealPlay(captureStream, login, 0);
        if (capture.Size() < want) {
            std::printf("capture of channel 1 failed (%d, %zu frames)\n", error, capture.Size());
            return 1;
        }
        std::vector<std::vector<uint8_t>> payloads;
        {
            std::lock_guard<std::mutex> g(capture.lock);
            payloads = capture.payloads;
        }
        size_t bytes = 0;
        for (const auto &p : payloads)
            bytes += p.size();
        std::printf("captured %zu frames of channel 1: %.0f bytes a frame, %.0f kbit/s\n",
                    payloads.size(), double(bytes) / double(payloads.size()),
                    double(bytes) * 8.0 / 1000.0 / (double(payloads.size()) / o.fps));
        if (!o.dump.empty()) {
            QFile out(QString::fromStdString(o.dump));
            if (out.open(QIODevice::WriteOnly))
                for (const auto &p : payloads)
                    out.write(reinterpret_cast<const char *>(p.data()), qint64(p.size()));
        }
        const double decoderRss = DecoderRss(payloads, 8);

        // The windows: the live view's grid, shown, or plain widgets.
        std::unique_ptr<CLumsel> grid;
        std::vector<std::unique_ptr<QWidget>> plain;
        std::vector<QWidget *> windows;
        if (shown) {
            grid = std::make_unique<CLumsel>(nullptr, WND_TYPE_LIVE, 64);
            grid->SetShowWndNo(o.channels);
            const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
            grid->setGeometry(screen);
            grid->show();
            QDeadlineTimer exposed(10000);
            while (!grid->windowHandle()->isExposed() && !exposed.hasExpired())
                RunEvents();
            for (int ch = 0; ch < o.channels; ++ch)
                windows.push_back(grid->Window(ch));
            std::printf("grid of %d windows on a %dx%d screen, window %dx%d\n", o.channels,
                        screen.width(), screen.height(), windows[0]->width(), windows[0]->height());
        } else {
            for (int ch = 0; ch < o.channels; ++ch) {
                plain.push_back(std::make_unique<QWidget>());
                windows.push_back(plain.back().get());
            }
        }
        auto showing = [&](int from, int to) {
            QDeadlineTimer flowing(30000);
            for (int i = from; i < to; ++i)
                while (Probes::Get().For(windows[size_t(i)])->Shown() < 2 && !flowing.hasExpired())
                    RunEvents();
            QElapsedTimer warm;
            warm.start();
            while (warm.elapsed() < 1000)
                RunEvents();
        };
        auto open = [&](int from, int to) {
            for (int ch = from; ch < to; ++ch) {
                const int opened = OpenWindow(rig, ch, windows[size_t(ch)], kSubStream);
                if (opened != 0) {
                    std::printf("channel %d did not open (%d)\n", ch + 1, opened);
                    return false;
                }
            }
            showing(from, to);
            return true;
        };

        std::vector<RunFigures> runs;
        double rssPerWindow = 0;
        for (int run = 0; run < o.runs; ++run) {
            if (run == 0) {
                // RSS per extra window: half of the windows, then the other half.
                const int half = o.channels / 2;
                if (!open(0, half))
                    return 1;
                malloc_trim(0); // as for the bare decoders
                const double before = Rss();
                if (!open(half, o.channels))
                    return 1;
                if (o.channels > half)
                    rssPerWindow = (Rss() - before) / double(o.channels - half);
            } else if (!open(0, o.channels)) {
                return 1;
            }
            ProbeSpan span;
            const double deviceCpu = OtherProcessCpu(device.Pid());
            span.Begin(windows);
            RunEventLoopFor(qint64(o.seconds) * 1000);
            RunFigures f = span.End(windows);
            const double deviceSpent = OtherProcessCpu(device.Pid()) - deviceCpu;
            {
                // A second span, for one ratio only: the floor again, at the same time as the
                // pipeline, so that the device's encoder and the pipeline load the machine for
                // both alike (the floor measured afterwards runs on a machine the device no longer
                // loads). Its threads end within the span; it loads the pipeline too, which is
                // why every other figure comes from the span before.
                const int besideSeconds = std::min(o.seconds, 5);
                double besidePaced = 0, besideCpu = 0;
                span.Begin(windows);
                std::thread beside([&] {
                    const double begin = Seconds(CLOCK_THREAD_CPUTIME_ID);
                    besidePaced =
                        PacedDecode(payloads, o.channels, o.fps, besideSeconds, &besideCpu);
                    besideCpu += Seconds(CLOCK_THREAD_CPUTIME_ID) - begin;
                });
                RunEventLoopFor(qint64(besideSeconds) * 1000 + 500);
                beside.join();
                const RunFigures b = span.End(windows, besideCpu);
                f.pacedBeside = besidePaced;
                f.pipelineBeside = b.pipelinePerPicture;
            }
            rig.Request(CloseDeviceVideosRequest{int(rig.Device())}.Encode());
            QElapsedTimer settle;
            settle.start();
            while (settle.elapsed() < 500)
                RunEvents();
            f.paced = PacedDecode(payloads, o.channels, o.fps, std::min(o.seconds, 5));
            f.bare = BareDecode(payloads);
            std::printf("\nrun %d: pictures shown per second per window: mean %.2f, worst %.2f; "
                        "shown %ld of %ld handed "
                        "to the renderers\n",
                        run + 1, f.meanFps, f.worstFps, f.shown, f.delivered);
            std::printf("  dropped: %ld sequence gaps before the renderers, %ld pictures replaced "
                        "before a paint%s\n",
                        f.gaps, f.skipped, f.unread ? " (some stamps unreadable)" : "");
            if (f.losingWait > 0)
                std::printf("  the paints that lost a picture came up to %.0f ms after the "
                            "window's paint before (a "
                            "picture every %.0f ms)\n",
                            f.losingWait, 1000.0 / o.fps);
            std::printf("  device-stamp-to-screen latency: p50 %d ms, p95 %d ms, p99 %d ms\n",
                        f.p50, f.p95, f.p99);
            std::printf("  process CPU %.1f%% of one core; per shown picture %.1f us: pipeline up "
                        "to the renderer %.1f "
                        "us, renderer (GUI thread, Qt paint helpers, GL driver threads) %.1f us\n",
                        100.0 * f.load, f.cpuPerPicture * 1e6, f.pipelinePerPicture * 1e6,
                        f.rendererPerPicture * 1e6);
            std::printf("  per thread kind (us per shown picture):");
            for (const auto &k : f.perKind)
                std::printf(" %s %.1f;", k.first.c_str(),
                            f.shown ? k.second / double(f.shown) * 1e6 : 0.0);
            std::printf("\n  bare decode: paced %.1f us per frame on %d threads (ticks offset), "
                        "back to back %.1f us "
                        "(paced/back-to-back %.2f)\n",
                        f.paced * 1e6, o.channels, f.bare * 1e6,
                        f.bare > 0 ? f.paced / f.bare : 0.0);
            if (deviceCpu >= 0)
                std::printf("  device process CPU (not counted): %.1f%% of one core\n",
                            100.0 * deviceSpent / double(o.seconds));
            std::printf("  ratios: pipeline/paced %.3f (per picture handed to a renderer %.3f), "
                        "renderer/paced %.3f, "
                        "whole/paced %.3f, whole/back-to-back %.3f\n",
                        f.pipelinePerPicture / f.paced, f.pipelinePerHanded / f.paced,
                        f.rendererPerPicture / f.paced, f.cpuPerPicture / f.paced,
                        f.cpuPerPicture / f.bare);
            if (f.pacedBeside > 0)
                std::printf("  paced decode beside the pipeline (a second span): %.1f us per "
                            "frame, pipeline %.1f us per "
                            "shown picture; pipeline/paced-beside %.3f\n",
                            f.pacedBeside * 1e6, f.pipelineBeside * 1e6,
                            f.pipelineBeside / f.pacedBeside);
            runs.push_back(f);
        }

        auto median = [&](double RunFigures::*field) {
            std::vector<double> v;
            for (const RunFigures &f : runs)
                v.push_back(f.*field);
            return Median(v);
        };
        auto medianRatio = [&](double RunFigures::*num, double RunFigures::*den) {
            std::vector<double> v;
            for (const RunFigures &f : runs)
                v.push_back(f.*den > 0 ? f.*num / f.*den : 0.0);
            return Median(v);
        };
        std::vector<double> p95s;
        long lost = 0;
        for (const RunFigures &f : runs) {
            p95s.push_back(f.p95);
            lost += f.gaps + f.skipped;
        }
        const double worst = median(&RunFigures::worstFps);
        std::printf("\nmedians of %d runs (%d windows, %dx%d, %s, %s):\n", o.runs, o.channels,
                    o.width, o.height,
                    stream.camera ? ("camera " + std::to_string(stream.kbps) + " kbit/s").c_str()
                                  : "cheap stream",
                    shown ? (kind == ProbeRender::OpenGL ? "shown, OpenGL" : "shown, QImage")
                          : "offscreen");
        std::printf("  pictures per second per window: mean %.2f, worst %.2f (target >= %.1f)\n",
                    median(&RunFigures::meanFps), worst, o.minFps);
        std::printf("  process load: %.2f cores\n", median(&RunFigures::load));
        std::printf("  CPU per shown picture: whole %.1f us, pipeline %.1f us, renderer %.1f us; "
                    "paced decode %.1f us, "
                    "back to back %.1f us\n",
                    median(&RunFigures::cpuPerPicture) * 1e6,
                    median(&RunFigures::pipelinePerPicture) * 1e6,
                    median(&RunFigures::rendererPerPicture) * 1e6, median(&RunFigures::paced) * 1e6,
                    median(&RunFigures::bare) * 1e6);
        std::printf("  RATIO pipeline/paced %.3f (per picture handed to a renderer %.3f); "
                    "renderer/paced %.3f; "
                    "whole/paced %.3f; whole/back-to-back %.3f; paced/back-to-back %.3f\n",
                    medianRatio(&RunFigures::pipelinePerPicture, &RunFigures::paced),
                    medianRatio(&RunFigures::pipelinePerHanded, &RunFigures::paced),
                    medianRatio(&RunFigures::rendererPerPicture, &RunFigures::paced),
                    medianRatio(&RunFigures::cpuPerPicture, &RunFigures::paced),
                    medianRatio(&RunFigures::cpuPerPicture, &RunFigures::bare),
                    medianRatio(&RunFigures::paced, &RunFigures::bare));
        std::printf("  RATIO against the paced decode beside the pipeline (second span): "
                    "pipeline/paced-beside %.3f "
                    "(paced beside %.1f us per frame, pipeline %.1f us per shown picture)\n",
                    medianRatio(&RunFigures::pipelineBeside, &RunFigures::pacedBeside),
                    median(&RunFigures::pacedBeside) * 1e6,
                    median(&RunFigures::pipelineBeside) * 1e6);
        std::printf(
            "  latency p95 %.0f ms (median of the runs); pictures lost over all runs: %ld\n",
            Median(p95s), lost);
        std::printf("  RSS per extra window: %.0f kB = %.2f pictures; per bare decoder %.0f kB = "
                    "%.2f pictures; "
                    "beyond the decoder's own %.2f pictures\n",
                    rssPerWindow / 1024, rssPerWindow / picture, decoderRss / 1024,
                    decoderRss / picture, (rssPerWindow - decoderRss) / picture);
        bool met = worst >= o.minFps;
        if (shown) {
            met = met && lost == 0;
        } else {
            const double ratio = medianRatio(&RunFigures::cpuPerPicture, &RunFigures::bare);
            std::printf("  pipeline against the back-to-back decode %.3f (target <= %.2f)\n", ratio,
                        o.limit);
            met = met && ratio > 0 && ratio <= o.limit;
        }
        std::printf("targets: %s\n", met ? "met" : "NOT met");
        result = met ? 0 : 1;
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
        std::printf("cannot load the fake adapter and the play library (CORVANE_FAKE_OVREL, "
                    "CORVANE_DIST_DIR)\n");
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
    std::printf(
        "source: fake adapter (not the simulated device), %d channels of %dx%d at %d fps, %d s\n",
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
            if (!sink.WaitFor(
                    [ch](const MODEL_MESSAGE &m) {
                        return m.command == EVT_VIDEO_STATE &&
                               VideoStateEvent::Decode(m).channel == ch;
                    },
                    &ev) ||
                VideoStateEvent::Decode(ev).result != 0) {
                std::printf("channel %d did not open (%d)\n", ch,
                            VideoStateEvent::Decode(ev).result);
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
                    std::this_thread::sleep_until(
                        start + std::chrono::microseconds(int64_t(i - 1) * 1000000 / o.fps));
                for (const StreamTarget &t : targets)
                    t.callback(t.handle, i == 0 ? 1 : 2,
                               reinterpret_cast<const char *>(blocks[i].data()),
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
    // The program caps glibc's heap arenas at two (see its main); so does its benchmark, or every
    // decode thread's own arena would count as memory per window.
    if (!std::getenv("MALLOC_ARENA_MAX"))
        mallopt(M_ARENA_MAX, 2);
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--source")
            o.source = argv[i + 1];
        else if (a == "--channels")
            o.channels = std::max(1, std::min(64, std::atoi(argv[i + 1])));
        else if (a == "--seconds")
            o.seconds = std::max(2, std::atoi(argv[i + 1]));
        else if (a == "--size")
            std::sscanf(argv[i + 1], "%dx%d", &o.width, &o.height);
        else if (a == "--fps")
            o.fps = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--min-fps")
            o.minFps = std::atof(argv[i + 1]);
        else if (a == "--limit")
            o.limit = std::atof(argv[i + 1]);
        else if (a == "--dump")
            o.dump = argv[i + 1];
        else if (a == "--stream")
            o.stream = argv[i + 1];
        else if (a == "--windows")
            o.windows = argv[i + 1];
        else if (a == "--renderer")
            o.renderer = argv[i + 1];
        else if (a == "--runs")
            o.runs = std::max(1, std::atoi(argv[i + 1]));
    }
    if (o.windows != "offscreen" && o.windows != "shown") {
        std::printf("unknown windows %s (offscreen or shown)\n", o.windows.c_str());
        return 2;
    }
    if (o.renderer != "gl" && o.renderer != "qimage" && o.renderer != "auto") {
        std::printf("unknown renderer %s (gl, qimage or auto)\n", o.renderer.c_str());
        return 2;
    }
    // The program's own choice, or the renderer named (also for the grid's windows, which only
    // hold an OpenGL surface when they draw with OpenGL).
    if (o.renderer == "auto")
        qunsetenv("CORVANE_RENDERER");
    else
        qputenv("CORVANE_RENDERER", o.renderer == "gl" ? "opengl" : "qimage");
    // Shown windows need a real display (xvfb-run gives one to the xcb platform).
    if (o.windows == "offscreen")
        qputenv("QT_QPA_PLATFORM", "offscreen");
    else if (qgetenv("QT_QPA_PLATFORM") == "offscreen")
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    if (o.source == "fake")
        return RunFake(o);
    if (o.source != "device") {
        std::printf("unknown source %s (device or fake)\n", o.source.c_str());
        return 2;
    }
    return RunDevice(o);
}
