// The encoders of the simulated devices: one thread per watched (device, channel, stream) that
// draws the test picture, adds the stream's sensor noise, encodes it with libx264 (one thread,
// zero latency, no B-frames; preset, bitrate or quality and key-frame interval from the stream's
// encoding) and hands each block, with an A-law audio block per picture, to every session
// watching it.
#include "MediaSource.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

namespace devsim {

namespace {

constexpr int kAudioRate = 8000;

// Wall-clock time for the stamps in block headers and pictures. It may jump when the system clock
// is set, so Run paces the pictures by the steady clock instead.
int64_t NowMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

// Returns false for a block that was not queued, and the source answers that by making its next
// picture a key frame. While a key frame is awaited everything else is refused, audio included,
// because a decoder can't start from a picture that depends on missing ones.
bool MediaSink::Push(const BlockPtr &block)
{
    std::lock_guard<std::mutex> g(m_lock);
    if (m_needKey) {
        if (block->dataType != streamformat::kDataVideoFrame || !block->header.keyFrame)
            return false;
        m_needKey = false;
    }
    // A session too slow to empty its queue loses all of it rather than single blocks, since a gap
    // would spoil the pictures that follow. The block at hand is dropped too, and the queue fills
    // again from the next key frame.
    if (m_queue.size() >= kCapacity) {
        m_queue.clear();
        m_needKey = true;
        return false;
    }
    m_queue.push_back(block);
    m_cv.notify_one();
    return true;
}

bool MediaSink::Pop(BlockPtr *out, int timeoutMs)
{
    std::unique_lock<std::mutex> l(m_lock);
    // The predicate covers both spurious wake-ups and a block queued before the wait began. On a
    // timeout the caller's pointer is left as it was.
    if (!m_cv.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return !m_queue.empty(); }))
        return false;
    *out = std::move(m_queue.front());
    m_queue.pop_front();
    return true;
}

// One encoder and its thread, shared by all sessions watching the same key. Open must succeed
// before Start. From then on the codec objects and the picture belong to the thread, m_lock guards
// the sinks and the stop flag, and a key frame can be requested from any thread through an atomic.
class MediaSource
{
public:
    MediaSource(MediaHub &hub, const SourceKey &key, const MediaFormat &format)
        : m_hub(hub), m_key(key), m_format(format)
    {}
    ~MediaSource()
    {
        // The thread must have ended before the codec objects it uses are freed. The FFmpeg calls
        // accept null, so this also works after an Open that failed halfway.
        Stop();
        avcodec_free_context(&m_ctx);
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
    }

    bool Open()
    {
        av_log_set_level(AV_LOG_ERROR);
        const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
        if (!codec)
            return false;
        m_ctx = avcodec_alloc_context3(codec);
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
        if (!m_ctx || !m_frame || !m_packet)
            return false;
        // Rates outside 1 to 60 become 25. The result is stored back because Run divides by it.
        int fps = m_format.fps > 0 && m_format.fps <= 60 ? m_format.fps : 25;
        m_format.fps = fps;
        // 4:2:0 pictures have one chroma sample per 2x2 luma samples, so both sides must be even.
        m_ctx->width = m_format.width & ~1;
        m_ctx->height = m_format.height & ~1;
        m_ctx->pix_fmt = AV_PIX_FMT_YUV420P;
        m_ctx->time_base = AVRational{1, fps};
        m_ctx->framerate = AVRational{fps, 1};
        const StreamEncoding &e = m_format.encoding;
        // Without an interval of its own, a stream gets a key frame at least once a second.
        m_ctx->gop_size = e.keyInterval > 0 ? e.keyInterval : fps;
        m_ctx->max_b_frames = 0;
        m_ctx->thread_count = 1;
        av_opt_set(m_ctx->priv_data, "preset",
                   KnownPreset(e.preset) ? e.preset.c_str() : "ultrafast", 0);
        av_opt_set(m_ctx->priv_data, "tune", "zerolatency", 0);
        if (e.bitrateKbps > 0) {
            // As a camera holds its bitrate: the average, capped over a one-second buffer.
            m_ctx->bit_rate = int64_t(e.bitrateKbps) * 1000;
            m_ctx->rc_max_rate = m_ctx->bit_rate;
            // The buffer size is in bits, so one second's worth equals the rate: 2000 kbit/s gives
            // 2000000 for both.
            m_ctx->rc_buffer_size = static_cast<int>(m_ctx->bit_rate);
        } else {
            av_opt_set(m_ctx->priv_data, "crf",
                       std::to_string(std::clamp(e.quality, 0, 51)).c_str(), 0);
        }
        // With scene-cut detection off, key frames come only from the interval or a request, not
        // from changes in the picture.
        av_opt_set(m_ctx->priv_data, "x264-params", "scenecut=0", 0);
        if (avcodec_open2(m_ctx, codec, nullptr) < 0)
            return false;
        m_frame->format = AV_PIX_FMT_YUV420P;
        m_frame->width = m_ctx->width;
        m_frame->height = m_ctx->height;
        if (av_frame_get_buffer(m_frame, 0) < 0)
            return false;
        // One 40 ms block of a tone whose pitch tells the channels apart; 25 Hz steps give whole
        // periods per block, so the blocks join without clicks.
        m_audio.resize(static_cast<size_t>(kAudioRate / fps));
        double freq = 400.0 + 25.0 * (m_key.channel % 16);
        for (size_t i = 0; i < m_audio.size(); ++i)
            m_audio[i] = LinearToAlaw(
                static_cast<int16_t>(6000.0 * std::sin(2 * M_PI * freq * double(i) / kAudioRate)));
        return true;
    }

    void Start()
    {
        m_thread = std::thread([this] { Run(); });
    }

    // May be called more than once: the hub stops a source and the destructor does so again, when
    // there is no thread left to join. The flag is set under the lock so that Run can't miss the
    // wake-up between testing it and going to sleep. It must not be called on the encoder thread,
    // which would wait for itself.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_stop = true;
            m_cv.notify_all();
        }
        if (m_thread.joinable())
            m_thread.join();
    }

    void Add(const std::shared_ptr<MediaSink> &sink)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_sinks.push_back(sink);
        // A new watcher can only begin at a key frame, so one is requested now instead of waiting
        // for the interval.
        m_forceKey = true;
    }

    // Returns the sinks left.
    size_t Remove(const std::shared_ptr<MediaSink> &sink)
    {
        std::lock_guard<std::mutex> g(m_lock);
        for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it) {
            if (*it == sink) {
                m_sinks.erase(it);
                break;
            }
        }
        return m_sinks.size();
    }

    void ForceKeyFrame() { m_forceKey = true; }

private:
    void Deliver(const BlockPtr &block)
    {
        // Works on a copy of the list, so that sinks can be added or removed while blocks are
        // pushed. A sink removed meanwhile may still get this block; the shared pointer keeps it
        // valid.
        std::vector<std::shared_ptr<MediaSink>> sinks;
        {
            std::lock_guard<std::mutex> g(m_lock);
            sinks = m_sinks;
        }
        for (auto &s : sinks)
            if (!s->Push(block))
                m_forceKey = true;
    }

    // Draws, encodes and delivers one picture, then one audio block with the same time. If the
    // frame can't be written or the encoder refuses it, the turn ends without audio too.
    void EncodeOne(int index)
    {
        int64_t now = NowMicros();
        // The encoder may still hold a reference to the last picture's buffer; this call then
        // gives the frame a fresh copy to draw on.
        if (av_frame_make_writable(m_frame) < 0)
            return;
        std::pair<int, int> view;
        const bool steered = m_hub.m_view && m_hub.m_view(m_key.device, m_key.channel, &view);
        DrawTestPicture(m_frame->data[0], m_frame->linesize[0], m_frame->width, m_frame->height,
                        m_key.device, m_key.channel, index, now / 1000000, true,
                        steered ? &view : nullptr);
        // A tint per channel; the sub stream a little paler.
        uint8_t u = static_cast<uint8_t>(128 + 24 * ((m_key.channel % 3) - 1));
        uint8_t v =
            static_cast<uint8_t>(128 + 24 * (((m_key.channel / 3) % 3) - 1) - 4 * m_key.stream);
        for (int y = 0; y < m_frame->height / 2; ++y) {
            std::memset(m_frame->data[1] + static_cast<ptrdiff_t>(y) * m_frame->linesize[1], u,
                        static_cast<size_t>(m_frame->width / 2));
            std::memset(m_frame->data[2] + static_cast<ptrdiff_t>(y) * m_frame->linesize[2], v,
                        static_cast<size_t>(m_frame->width / 2));
        }
        if (m_format.encoding.noise > 0)
            AddNoise();
        // Drawn after the noise, so that the noise doesn't alter the stamp's samples.
        if (m_format.encoding.stamp)
            DrawPictureStamp(m_frame->data[0], m_frame->linesize[0], m_frame->width,
                             m_frame->height, static_cast<uint32_t>(index),
                             static_cast<uint32_t>(now / 1000));
        m_frame->pts = index;
        // The request is taken and cleared in one step. One that arrives later, while this picture
        // is being encoded, stays set for the next.
        m_frame->pict_type = m_forceKey.exchange(false) ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        if (avcodec_send_frame(m_ctx, m_frame) < 0)
            return;
        ++m_hub.m_encoded;
        // Takes whatever the encoder has ready, until it asks for more input. Each packet is
        // copied into a block of its own, since the packet is released before the block is
        // delivered.
        while (avcodec_receive_packet(m_ctx, m_packet) == 0) {
            auto block = std::make_shared<MediaBlock>();
            block->dataType = streamformat::kDataVideoFrame;
            block->header.keyFrame = (m_packet->flags & AV_PKT_FLAG_KEY) ? 1 : 0;
            block->header.codec = streamformat::kCodecH264;
            block->header.width = static_cast<uint16_t>(m_ctx->width);
            block->header.height = static_cast<uint16_t>(m_ctx->height);
            block->header.seconds = now / 1000000;
            block->header.milliseconds = static_cast<uint16_t>((now / 1000) % 1000);
            block->payload.assign(m_packet->data, m_packet->data + m_packet->size);
            // The sequence number stays unset here, as every live session numbers its blocks
            // itself.
            block->header.payloadLength = static_cast<uint32_t>(block->payload.size());
            block->header.payloadCrc =
                streamformat::Crc32(block->payload.data(), block->payload.size());
            av_packet_unref(m_packet);
            Deliver(block);
        }
        auto audio = std::make_shared<MediaBlock>();
        audio->dataType = streamformat::kDataAudioFrame;
        audio->header.codec = streamformat::kCodecG711A;
        audio->header.seconds = now / 1000000;
        audio->header.milliseconds = static_cast<uint16_t>((now / 1000) % 1000);
        audio->payload = m_audio;
        audio->header.payloadLength = static_cast<uint32_t>(m_audio.size());
        audio->header.payloadCrc = streamformat::Crc32(m_audio.data(), m_audio.size());
        Deliver(audio);
    }

    // Sensor noise: every luma sample moves by up to +-noise, chroma by half of that.
    void AddNoise()
    {
        // Halving for chroma means that an amplitude of 1 leaves the chroma planes unchanged.
        const int n = std::clamp(m_format.encoding.noise, 0, 64);
        auto plane = [this](uint8_t *p, int stride, int w, int h, int amp) {
            if (amp <= 0)
                return;
            const int span = 2 * amp + 1;
            for (int y = 0; y < h; ++y) {
                uint8_t *row = p + static_cast<ptrdiff_t>(y) * stride;
                for (int x = 0; x < w; ++x) {
                    // xorshift32: cheap and plenty random for an encoder
                    m_noiseState ^= m_noiseState << 13;
                    m_noiseState ^= m_noiseState >> 17;
                    m_noiseState ^= m_noiseState << 5;
                    // Scales one random byte to 0..span-1 without a division and centres it: an
                    // amplitude of 10 has a span of 21, so 0 to 255 map to 0 to 20 and then to -10
                    // to +10. The clamp stops dark and bright samples from wrapping round.
                    const int v =
                        row[x] + int(((m_noiseState >> 8) & 0xff) * uint32_t(span) >> 8) - amp;
                    row[x] = static_cast<uint8_t>(std::clamp(v, 0, 255));
                }
            }
        };
        plane(m_frame->data[0], m_frame->linesize[0], m_frame->width, m_frame->height, n);
        plane(m_frame->data[1], m_frame->linesize[1], m_frame->width / 2, m_frame->height / 2,
              n / 2);
        plane(m_frame->data[2], m_frame->linesize[2], m_frame->width / 2, m_frame->height / 2,
              n / 2);
    }

    // Encodes the first picture at once and the others on a fixed schedule. The deadline advances
    // by the interval and not from the current time, so encoding time doesn't add up to drift.
    // When less than a second late, it runs pictures back to back until it is on time again.
    void Run()
    {
        using clock = std::chrono::steady_clock;
        const auto interval = std::chrono::microseconds(1000000 / m_format.fps);
        auto next = clock::now();
        for (int index = 0;; ++index) {
            EncodeOne(index);
            next += interval;
            auto now = clock::now();
            if (next < now - std::chrono::seconds(1))
                next = now; // fell far behind: do not try to catch up in a burst
            std::unique_lock<std::mutex> l(m_lock);
            // Sleeps until the next picture is due, but Stop wakes it at once. With the deadline
            // already past, it only tests the flag.
            if (m_cv.wait_until(l, next, [&] { return m_stop; }))
                return;
        }
    }

    MediaHub &m_hub;
    SourceKey m_key;
    MediaFormat m_format;
    AVCodecContext *m_ctx = nullptr;
    AVFrame *m_frame = nullptr;
    AVPacket *m_packet = nullptr;
    std::vector<uint8_t> m_audio;
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_stop = false;
    std::vector<std::shared_ptr<MediaSink>> m_sinks;
    // Starts as true, so the first picture is a key frame.
    std::atomic<bool> m_forceKey{true};
    // Carried on from picture to picture, so the noise keeps changing. It must not start at zero,
    // because xorshift would then yield zero for ever.
    uint32_t m_noiseState = 0x9e3779b9u;
};

MediaHub::~MediaHub()
{
    // The encoder threads use the hub's members, so they must end before those are destroyed.
    StopAll();
}

// Joins the running source of this key or starts one; null if its encoder can't be opened. The
// format is used only when a source is created, so later watchers get the encoding of the first.
// The lock is held during Open, which prevents two sources for one key but makes other subscribers
// wait.
std::shared_ptr<MediaSink> MediaHub::Subscribe(const SourceKey &key, const MediaFormat &format)
{
    auto sink = std::make_shared<MediaSink>();
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_sources.find(key);
    if (it == m_sources.end()) {
        auto source = std::make_shared<MediaSource>(*this, key, format);
        if (!source->Open())
            return nullptr;
        // Added before the thread starts, so that the very first picture, a key frame, already
        // reaches the sink.
        source->Add(sink);
        source->Start();
        m_sources[key] = source;
        return sink;
    }
    it->second->Add(sink);
    return sink;
}

void MediaHub::Unsubscribe(const SourceKey &key, const std::shared_ptr<MediaSink> &sink)
{
    std::shared_ptr<MediaSource> idle;
    {
        std::lock_guard<std::mutex> g(m_lock);
        auto it = m_sources.find(key);
        // Does nothing more if StopAll has already taken the source or other sinks still use it.
        if (it == m_sources.end() || it->second->Remove(sink) != 0)
            return;
        idle = it->second;
        m_sources.erase(it);
    }
    // The source has left the map by now, so a new subscriber gets a fresh one and can't join an
    // encoder that is ending. The local pointer keeps this one alive until its thread is joined.
    idle->Stop(); // outside the hub lock: the encoder may be delivering
}

void MediaHub::ForceKeyFrame(const SourceKey &key)
{
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_sources.find(key);
    if (it != m_sources.end())
        it->second->ForceKeyFrame();
}

int MediaHub::Running() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return static_cast<int>(m_sources.size());
}

void MediaHub::StopAll()
{
    std::map<SourceKey, std::shared_ptr<MediaSource>> all;
    {
        std::lock_guard<std::mutex> g(m_lock);
        // Emptying the map under the lock and joining outside it lets sessions that end meanwhile
        // call Unsubscribe, which finds no source and returns without waiting for the encoders.
        all.swap(m_sources);
    }
    for (auto &kv : all)
        kv.second->Stop();
}

} // namespace devsim
