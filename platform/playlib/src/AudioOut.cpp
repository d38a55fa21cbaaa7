/*
 * Turns G.711 bytes into 16-bit samples and plays them through one Qt audio sink shared by the
 * whole process. Play appends to a mutex-guarded queue; the sink, on its own thread, pulls from it
 * through PullDevice, which fills gaps with silence. The first Play with samples sets up the
 * output, and later calls keep that outcome. No thread takes the queue lock while holding the
 * output lock.
 */
#include "AudioOut.h"

#include "StreamFormat.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>

namespace playlib {

// A-law bytes carry an XOR with 0x55, and a set sign bit means positive: 0xD5 becomes 0x80,
// segment 0, so +8; 0xAA becomes 0xFF, segment 7, so (0xF0 + 0x108) << 6 = 32256.
int16_t AlawToLinear(uint8_t a)
{
    a ^= 0x55;
    int t = (a & 0x0F) << 4;
    const int segment = (a & 0x70) >> 4;
    switch (segment) {
    case 0:
        t += 8;
        break;
    case 1:
        t += 0x108;
        break;
    default:
        t += 0x108;
        t <<= segment - 1;
        break;
    }
    return int16_t((a & 0x80) ? t : -t);
}

int16_t UlawToLinear(uint8_t u)
{
    u = uint8_t(~u);
    // The bias 0x84 goes in before the segment shift and comes off after it: 0xFF gives 0, and
    // 0x00 gives 132 - (252 << 7) = -32124.
    int t = ((u & 0x0F) << 3) + 0x84;
    t <<= (u & 0x70) >> 4;
    return int16_t((u & 0x80) ? (0x84 - t) : (t - 0x84));
}

void DecodeG711(uint8_t codec, const uint8_t *data, size_t length, int volume,
                std::vector<int16_t> &out)
{
    out.resize(length);
    const int scale = std::clamp(volume, 0, 0xFFFF);
    for (size_t i = 0; i < length; ++i) {
        const int s =
            codec == streamformat::kCodecG711U ? UlawToLinear(data[i]) : AlawToLinear(data[i]);
        // The largest product, 32256 * 65535, still fits a 32-bit int. Volume 32768 turns 32256
        // into 16128.
        out[i] = int16_t(s * scale / 0xFFFF);
    }
}

namespace {

// At most two seconds wait to be played; more is dropped (the output fell behind).
constexpr size_t kQueueLimit = 2 * AudioOut::kSampleRate;

struct Queue
{
    std::mutex mutex;
    std::deque<int16_t> samples;
    std::atomic<uint64_t> accepted{0};
};

Queue &TheQueue()
{
    static Queue *q = new Queue; // outlives every decode thread
    return *q;
}

// The sink pulls from here; silence while nothing waits, so the device keeps running.
class PullDevice : public QIODevice
{
public:
    PullDevice() { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    // Reports 3200 bytes (0.2 s) even with an empty queue, since readData can always answer with
    // silence.
    qint64 bytesAvailable() const override { return 3200 + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxlen) override
    {
        const size_t want = size_t(maxlen) / sizeof(int16_t);
        auto *out = reinterpret_cast<int16_t *>(data);
        Queue &q = TheQueue();
        std::lock_guard<std::mutex> g(q.mutex);
        size_t n = std::min(want, q.samples.size());
        std::copy(q.samples.begin(), q.samples.begin() + ptrdiff_t(n), out);
        q.samples.erase(q.samples.begin(), q.samples.begin() + ptrdiff_t(n));
        std::fill(out + n, out + want, int16_t(0));
        return qint64(want * sizeof(int16_t));
    }
    qint64 writeData(const char *, qint64) override { return -1; }
};

// The output thread with its event loop; made on the first sound, torn down with the
// application object.
struct Output
{
    QThread *thread = nullptr;
    QObject *context = nullptr; // lives in the output thread

    QAudioSink *sink = nullptr;
    PullDevice *device = nullptr;
    bool usable = false;
};

std::mutex g_outputMutex;
Output *g_output = nullptr;
bool g_outputTried = false;

void TearDown()
{
    std::lock_guard<std::mutex> g(g_outputMutex);
    if (!g_output)
        return;
    Output *o = g_output;
    if (o->thread) {
        // The sink and device are deleted on the thread that made them; quit comes last and ends
        // the event loop, which the wait below depends on.
        QMetaObject::invokeMethod(
            o->context,
            [o] {
                if (o->sink)
                    o->sink->stop();
                delete o->sink;
                delete o->device;
                o->sink = nullptr;
                o->device = nullptr;
                QThread::currentThread()->quit();
            },
            Qt::QueuedConnection);
        o->thread->wait(3000);
    }
    // g_outputTried stays set, so a later Play drops its samples instead of building a second
    // output.
    o->usable = false;
}

bool EnsureOutput()
{
    std::lock_guard<std::mutex> g(g_outputMutex);
    if (g_outputTried)
        return g_output && g_output->usable;
    // Set before the checks, so a failed attempt is not repeated on every Play.
    g_outputTried = true;
    if (!QCoreApplication::instance())
        return false;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return false;
    QAudioFormat format;
    format.setSampleRate(AudioOut::kSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        return false;

    auto *o = new Output;
    o->thread = new QThread;
    o->thread->setObjectName(QStringLiteral("playlib-audio"));
    o->context = new QObject;
    o->context->moveToThread(o->thread);
    o->thread->start();
    // The sink belongs to the output thread: make it there.
    QMetaObject::invokeMethod(
        o->context,
        [o, device, format] {
            o->device = new PullDevice;
            o->sink = new QAudioSink(device, format);
            o->sink->setBufferSize(AudioOut::kSampleRate / 5 * int(sizeof(int16_t)));
            o->sink->start(o->device);
        },
        Qt::BlockingQueuedConnection);
    // The blocking call has returned, so the sink is set and started by now.
    o->usable = o->sink && o->sink->error() == QAudio::NoError;
    g_output = o;
    qAddPostRoutine(TearDown);
    return o->usable;
}

} // namespace

void AudioOut::Play(const int16_t *samples, size_t count)
{
    if (!count || !EnsureOutput())
        return;
    Queue &q = TheQueue();
    std::lock_guard<std::mutex> g(q.mutex);
    // All or nothing: with 15900 samples waiting, a block of 160 would make 16060, over 16000, and
    // is dropped whole and not counted.
    if (q.samples.size() + count > kQueueLimit)
        return;
    q.samples.insert(q.samples.end(), samples, samples + count);
    q.accepted.fetch_add(count);
}

void AudioOut::Flush()
{
    Queue &q = TheQueue();
    std::lock_guard<std::mutex> g(q.mutex);
    // Samples the sink has already pulled are not recalled, and the accepted count stays.
    q.samples.clear();
}

uint64_t AudioOut::SamplesQueued()
{
    return TheQueue().accepted.load();
}

} // namespace playlib
