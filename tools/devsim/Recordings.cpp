// Recordings of the simulated devices and the media connections that play or download them.
#include "Recordings.h"

#include "MediaSource.h"
#include "StreamFormat.h"
#include "kestrin.h"
#include "kestrin_wire.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

using namespace kestrin;

namespace devsim {

namespace {

// Limits the short replies that go through Send. SendWaiting has no such limit, since a paused
// client may hold it for as long as the session lasts.
constexpr int kSendTimeoutMs = 2000;
// Both the pause between two calls of alive() and the longest wait in SendWaiting's poll, so a
// stop is noticed within about this time.
constexpr int kAliveCheckMs = 100;
// The largest payload of one DownloadData message; the last one of a file may be smaller.
constexpr size_t kDownloadChunk = 32 * 1024;
// Seconds of the test picture's motion that the key-frame size is measured on.
constexpr int kSizeSamples = 6;

const uint8_t kFlatLuma = 128;

// A libx264 encoder with the live stream's settings at a fixed quantiser (so that a picture's
// bytes follow from the picture alone), a key frame a second, no B-frames.
struct X264
{
    // Owned here. The FFmpeg free functions accept a pointer to null, so the destructor also
    // cleans up after an Open that failed halfway.
    AVCodecContext *ctx = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    int64_t pts = 0;

    ~X264()
    {
        avcodec_free_context(&ctx);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }

    bool Open(const RecordFormat &f, int qp)
    {
        // The log level holds for the whole process, not for this encoder alone.
        av_log_set_level(AV_LOG_ERROR);
        const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
        if (!codec)
            return false;
        ctx = avcodec_alloc_context3(codec);
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        if (!ctx || !frame || !packet)
            return false;
        ctx->width = f.width;
        ctx->height = f.height;
        ctx->pix_fmt = AV_PIX_FMT_YUV420P;
        ctx->time_base = AVRational{1, f.fps};
        ctx->framerate = AVRational{f.fps, 1};
        // The flat key frame and its repeats in MakeChannelVideo fill exactly one group: at 25 fps
        // they are pictures 0 to 24, so no repeat turns into a key frame by itself.
        ctx->gop_size = f.fps;
        ctx->max_b_frames = 0;
        ctx->thread_count = 1;
        av_opt_set(ctx->priv_data, "preset", f.preset.c_str(), 0);
        // Without lookahead or frame delay a picture's packet comes out right after the picture
        // went in, which Encode needs to return the picture it was just given.
        av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
        // H.264 quantisers for 8-bit video run from 0 to 51. A fixed one leaves out rate control,
        // so the sizes measured by MakeChannelVideo are a fair guide to later pictures.
        av_opt_set(ctx->priv_data, "qp", std::to_string(std::clamp(qp, 0, 51)).c_str(), 0);
        // Keeps x264 from placing key frames of its own where the picture changes sharply.
        av_opt_set(ctx->priv_data, "x264-params", "scenecut=0", 0);
        if (avcodec_open2(ctx, codec, nullptr) < 0)
            return false;
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = f.width;
        frame->height = f.height;
        // The buffer is sized from the format, width and height, so these must be set first.
        return av_frame_get_buffer(frame, 0) >= 0;
    }

    // Encodes the frame as drawn (a key frame when asked) and returns its NAL units without the
    // encoder's own information message; empty on failure.
    std::vector<uint8_t> Encode(bool key)
    {
        std::vector<uint8_t> out;
        // Counted in units of time_base, one per picture. Timestamps must rise from call to call,
        // so the counter lives in the struct.
        frame->pts = pts++;
        frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        if (avcodec_send_frame(ctx, frame) < 0)
            return out;
        while (avcodec_receive_packet(ctx, packet) == 0) {
            AppendWithoutSei(packet->data, static_cast<size_t>(packet->size), &out);
            av_packet_unref(packet);
        }
        return out;
    }

    // Annex B: every NAL unit but SEI (type 6), which x264 puts into its first picture only.
    static void AppendWithoutSei(const uint8_t *p, size_t n, std::vector<uint8_t> *out)
    {
        auto startCode = [&](size_t i) {
            // The length test comes first, so nothing is read past the end of the data.
            return i + 3 <= n && p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1;
        };
        size_t i = 0;
        while (i < n && !startCode(i))
            ++i;
        while (i < n) {
            // At the top of the loop i stands on a three-byte start code. For 00 00 01 67 AA 00 00
            // 00 01 68, body is 3 and next is 6; end then steps back over the zero at 5, which
            // leaves the unit 67 AA.
            size_t body = i + 3, next = body;
            while (next < n && !startCode(next))
                ++next;
            size_t end = next;
            while (next < n && end > body && p[end - 1] == 0) // the zero of a four-byte start code
                --end;
            // The unit type is in the low five bits of the unit's first byte; body < n leaves out
            // a start code with nothing behind it.
            if (body < n && (p[body] & 0x1f) != 6) {
                const uint8_t four[4] = {0, 0, 0, 1};
                // Units are written with a four-byte start code, whichever length they came with.
                out->insert(out->end(), four, four + 4);
                out->insert(out->end(), p + body, p + end);
            }
            i = next;
        }
    }
};

// The test picture of a second: the channel's picture at that moment of its motion, its tint, and
// the recorded date and time (or a text in place of them).
void DrawSecond(AVFrame *f, int device, int channel, int fps, int64_t t, const char *text = nullptr)
{
    // The encoder may still refer to the buffer of the picture before, so drawing into it needs a
    // buffer of its own.
    av_frame_make_writable(f);
    // The second of the UTC day as a frame number, so the motion follows from t alone and a second
    // always looks the same. For t = 86410 at 25 fps it is 10 * 25 = 250; the added 86400 keeps a
    // time before 1970 from giving a negative number.
    const int phase = static_cast<int>(((t % 86400) + 86400) % 86400) * fps;
    DrawTestPicture(f->data[0], f->linesize[0], f->width, f->height, device, channel, phase, 0,
                    false);
    if (text)
        DrawRecordedText(f->data[0], f->linesize[0], f->width, f->height, text);
    else
        DrawRecordedTime(f->data[0], f->linesize[0], f->width, f->height, t);
    // Channels differ in colour: u is 104, 128 or 152 for channel % 3, and v takes the same values
    // for channel / 3 % 3. Channel 0 gets 104 and 104, channel 4 the neutral 128 and 128, and the
    // tints repeat after nine channels.
    const uint8_t u = static_cast<uint8_t>(128 + 24 * ((channel % 3) - 1));
    const uint8_t v = static_cast<uint8_t>(128 + 24 * (((channel / 3) % 3) - 1));
    for (int y = 0; y < f->height / 2; ++y) {
        // Row by row, because linesize may be larger than the width of the plane.
        std::memset(f->data[1] + static_cast<ptrdiff_t>(y) * f->linesize[1], u,
                    static_cast<size_t>(f->width / 2));
        std::memset(f->data[2] + static_cast<ptrdiff_t>(y) * f->linesize[2], v,
                    static_cast<size_t>(f->width / 2));
    }
}

void DrawFlat(AVFrame *f)
{
    av_frame_make_writable(f);
    for (int plane = 0; plane < 3; ++plane) {
        // The chroma planes of 4:2:0 have half the width and half the height of the luma plane.
        const int h = plane ? f->height / 2 : f->height, w = plane ? f->width / 2 : f->width;
        for (int y = 0; y < h; ++y)
            std::memset(f->data[plane] + static_cast<ptrdiff_t>(y) * f->linesize[plane],
                        plane ? 128 : kFlatLuma, static_cast<size_t>(w));
    }
}

// A picture: the test picture at the picture's time, as a baseline JPEG.
std::vector<uint8_t> EncodePicture(int device, const Recording &r, const RecordFormat &format)
{
    std::vector<uint8_t> out;
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec)
        return out;
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    AVFrame *f = av_frame_alloc();
    AVPacket *pkt = av_packet_alloc();
    // A failure is carried in ok instead of returning at once, so the three objects are freed at
    // the end on the way out of either case.
    bool ok = ctx && f && pkt;
    if (ok) {
        ctx->width = format.width;
        ctx->height = format.height;
        // The full-range form of YUV 4:2:0 that JPEG uses; its planes are laid out as in YUV420P,
        // so DrawSecond can draw both.
        ctx->pix_fmt = AV_PIX_FMT_YUVJ420P;
        ctx->time_base = AVRational{1, 25};
        ctx->thread_count = 1;
        // Asks for a fixed quality, given as a quantiser scale of 4 in lambda units, in place of a
        // bit rate. The frame carries the same value further down.
        ctx->flags |= AV_CODEC_FLAG_QSCALE;
        ctx->global_quality = FF_QP2LAMBDA * 4;
        f->format = ctx->pix_fmt;
        f->width = ctx->width;
        f->height = ctx->height;
        ok = avcodec_open2(ctx, codec, nullptr) >= 0 && av_frame_get_buffer(f, 0) >= 0;
    }
    if (ok) {
        DrawSecond(f, device, r.channel, format.fps, r.start);
        f->pts = 0;
        f->quality = ctx->global_quality;
        // The null frame ends the stream, so that the loop below gets out whatever the encoder
        // still holds.
        ok = avcodec_send_frame(ctx, f) >= 0 && avcodec_send_frame(ctx, nullptr) >= 0;
        while (ok && avcodec_receive_packet(ctx, pkt) == 0) {
            out.insert(out.end(), pkt->data, pkt->data + pkt->size);
            av_packet_unref(pkt);
        }
    }
    av_packet_free(&pkt);
    av_frame_free(&f);
    avcodec_free_context(&ctx);
    return out;
}

int64_t NetTimeToUnix(const NET_TIME &t)
{
    // The fields are the client's: a year or month whose offset does not fit an int is no date
    // (mktime's own failure value), rather than an overflow.
    if (t.year < INT_MIN + 1900 || t.month == INT_MIN)
        return -1;
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    // Leaves it to mktime to find out whether summer time applies. The fields are local time, and
    // mktime carries those out of range over: hour 24 becomes hour 0 of the next day.
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}

NET_TIME_EX UnixToNetTimeEx(int64_t v)
{
    std::time_t t = static_cast<std::time_t>(v);
    std::tm tm{};
    localtime_r(&t, &tm);
    return NET_TIME_EX{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday,
                       tm.tm_hour,        tm.tm_min,     tm.tm_sec};
}

NET_TIME ReadNetTime(Reader &rd)
{
    NET_TIME t;
    // The order of the statements is the order on the wire. Whether the payload was long enough is
    // for the caller to ask with rd.ok() once everything is read.
    t.year = rd.I32();
    t.month = rd.I32();
    t.day = rd.I32();
    t.hour = rd.I32();
    t.minute = rd.I32();
    t.second = rd.I32();
    return t;
}

bool Send(int fd, std::mutex &writeLock, Msg type, const std::vector<uint8_t> &payload)
{
    // Held for the whole frame, so that another writer holding the same lock cannot put its bytes
    // in the middle.
    std::lock_guard<std::mutex> g(writeLock);
    return SendFrame(fd, type, 0, payload, kSendTimeoutMs);
}

bool Readable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0;
}

// Sends one frame however long the client takes to make room for it, as long as the session
// lasts: a client that does not read (its buffer is full, or it is paused) holds the sender.
// What the client sends meanwhile is read with readOne (false from it ends the sending).
bool SendWaiting(int fd, std::mutex &writeLock, Msg type, const std::vector<uint8_t> &payload,
                 const std::function<bool()> &alive, const std::atomic<bool> &stopping,
                 const std::function<bool()> &readOne)
{
    // Encoded into a copy of its own, so readOne may change what the caller took the payload from
    // while the frame is still going out.
    const std::vector<uint8_t> frame = EncodeFrame(type, 0, payload);
    size_t at = 0;
    int64_t nextCheck = NowMs() + kAliveCheckMs;
    while (at < frame.size()) {
        if (stopping)
            return false;
        if (NowMs() >= nextCheck) {
            if (!alive())
                return false;
            nextCheck = NowMs() + kAliveCheckMs;
        }
        // Also waits for input: a client that takes no data may be sending the very control that
        // changes this.
        pollfd p{fd, POLLOUT | POLLIN, 0};
        const int r = ::poll(&p, 1, kAliveCheckMs);
        if (r < 0 && errno != EINTR)
            return false;
        if (r <= 0)
            continue;
        // Tested before reading, so a connection that is gone ends the sending even if input is
        // left.
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL))
            return false;
        if ((p.revents & POLLIN) && !readOne())
            return false;
        if (!(p.revents & POLLOUT))
            continue;
        std::lock_guard<std::mutex> g(writeLock);
        // A writable socket may have room for less than the rest, hence no waiting here and the
        // count in at. MSG_NOSIGNAL turns a closed connection into an error instead of a SIGPIPE,
        // which would by default end the process.
        const ssize_t k =
            ::send(fd, frame.data() + at, frame.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        if (k <= 0)
            return false;
        at += static_cast<size_t>(k);
    }
    return true;
}

} // namespace

// ---- the seconds of a channel's recordings ----

struct ChannelVideo
{
    RecordFormat format;
    // Picture i of a second is repeats[i - 1], so there are fps - 1 of them; repeatCrcs runs in
    // step with it.
    std::vector<std::vector<uint8_t>> repeats; // the pictures after a second's key frame
    std::vector<uint32_t> repeatCrcs;
    size_t keySize = 0; // every key frame is padded to this size

    // The size of any second that SecondMaker::Second makes. It does not depend on the time shown,
    // which lets ContentSize multiply instead of encoding a whole recording.
    size_t SecondBytes() const
    {
        size_t n = streamformat::kFrameHeaderSize + keySize;
        for (const auto &r : repeats)
            n += streamformat::kFrameHeaderSize + r.size();
        return n;
    }
};

namespace {

// What a channel's seconds share. The pictures that repeat a key frame are the encoder's own
// repeats of a flat picture: they copy every block of the picture before them (the flat one is
// coded without loss), so they repeat any key frame of the same encoder settings. The key-frame
// size holds the largest of a few seconds drawn with the widest text, and a margin.
std::shared_ptr<const ChannelVideo> MakeChannelVideo(int device, int channel,
                                                     const RecordFormat &format)
{
    X264 x;
    if (!x.Open(format, format.quality))
        return nullptr;
    auto video = std::make_shared<ChannelVideo>();
    video->format = format;
    DrawFlat(x.frame);
    // The flat picture's own key frame is thrown away; it is encoded just so that the repeats have
    // a picture to refer to. The frame must stay undrawn until the repeats are done.
    if (x.Encode(true).empty())
        return nullptr;
    for (int i = 1; i < format.fps; ++i) {
        std::vector<uint8_t> repeat = x.Encode(false);
        if (repeat.empty())
            return nullptr;
        video->repeatCrcs.push_back(streamformat::Crc32(repeat.data(), repeat.size()));
        video->repeats.push_back(std::move(repeat));
    }
    size_t largest = 0;
    for (int i = 0; i < kSizeSamples; ++i) {
        // Samples at seconds 0, 7, 14 up to 35, with an 8 in the place of every digit.
        DrawSecond(x.frame, device, channel, format.fps, i * 7, "8888-88-88 88:88:88");
        largest = std::max(largest, x.Encode(true).size());
    }
    if (largest == 0)
        return nullptr;
    // A largest sample of 8000 bytes gives 8000 + 1000 + 256 = 9256. KeyFrame falls back to a
    // coarser encoder for a picture that still exceeds this.
    video->keySize = largest + largest / 8 + 256;
    return video;
}

} // namespace

// X264 is local to this file; this wrapper gives SecondMaker a named type it can hold by pointer.
struct SecondMaker::Encoder
{
    X264 x;
};

SecondMaker::SecondMaker(std::shared_ptr<const ChannelVideo> video, int device, int channel)
    : m_video(std::move(video)), m_device(device), m_channel(channel)
{}

// Defaulted here, where Encoder is complete, because destroying the encoders needs its definition.
SecondMaker::~SecondMaker() = default;

std::vector<uint8_t> SecondMaker::SystemHeader() const
{
    // Built from the shared format alone, so it is the same for a playback and a download of the
    // channel. It announces no audio, as recordings hold video frames alone.
    streamformat::SystemHeader sh;
    sh.width = static_cast<uint16_t>(m_video->format.width);
    sh.height = static_cast<uint16_t>(m_video->format.height);
    sh.frameRate = static_cast<uint16_t>(m_video->format.fps);
    sh.videoCodec = streamformat::kCodecH264;
    sh.audioCodec = streamformat::kCodecNone;
    return streamformat::MakeSystemHeaderBlock(sh);
}

std::vector<uint8_t> SecondMaker::KeyFrame(int64_t t)
{
    const RecordFormat &format = m_video->format;
    // Opened for the first key frame and then kept. The member is set after Open has worked, so a
    // failure is tried again at the next call.
    if (!m_encoder) {
        auto e = std::make_unique<Encoder>();
        if (!e->x.Open(format, format.quality))
            return {};
        m_encoder = std::move(e);
    }
    DrawSecond(m_encoder->x.frame, m_device, m_channel, format.fps, t);
    std::vector<uint8_t> key = m_encoder->x.Encode(true);
    if (key.size() > m_video->keySize) {
        // Beyond the size every second has: this second coarser, which always fits.
        if (!m_fallback) {
            auto e = std::make_unique<Encoder>();
            if (!e->x.Open(format, 51))
                return {};
            m_fallback = std::move(e);
        }
        // The fallback encoder has a frame of its own, so the picture is drawn again there.
        DrawSecond(m_fallback->x.frame, m_device, m_channel, format.fps, t);
        key = m_fallback->x.Encode(true);
    }
    // Refuses rather than returning a key frame of another size, which would break the sizes that
    // ContentSize announces.
    if (key.empty() || key.size() > m_video->keySize)
        return {};
    key.resize(m_video->keySize, 0); // trailing zero bytes of the byte stream, which decoders skip
    return key;
}

bool SecondMaker::Second(int64_t t, uint32_t *sequence, std::vector<Block> *out)
{
    out->clear();
    std::vector<uint8_t> key = KeyFrame(t);
    if (key.empty())
        return false;
    const RecordFormat &format = m_video->format;
    streamformat::FrameHeader h;
    h.codec = streamformat::kCodecH264;
    h.width = static_cast<uint16_t>(format.width);
    h.height = static_cast<uint16_t>(format.height);
    h.seconds = t;
    for (int i = 0; i < format.fps; ++i) {
        // The caller keeps the counter, so the numbers run on from one second to the next and also
        // across a seek.
        h.sequence = (*sequence)++;
        h.keyFrame = i == 0 ? 1 : 0;
        // Rounded down and below 1000: at 30 fps the last picture, 29, gets 966.
        h.milliseconds = static_cast<uint16_t>(i * 1000 / format.fps);
        Block b;
        b.key = i == 0;
        if (i == 0) {
            b.bytes = streamformat::MakeFrameBlock(h, key.data(), key.size());
        } else {
            // A repeat is the same bytes in any second, so its stored checksum is used and only
            // the header is encoded anew.
            const std::vector<uint8_t> &repeat = m_video->repeats[static_cast<size_t>(i - 1)];
            h.payloadLength = static_cast<uint32_t>(repeat.size());
            h.payloadCrc = m_video->repeatCrcs[static_cast<size_t>(i - 1)];
            b.bytes.resize(streamformat::kFrameHeaderSize + repeat.size());
            streamformat::EncodeFrameHeader(h, b.bytes.data());
            std::memcpy(b.bytes.data() + streamformat::kFrameHeaderSize, repeat.data(),
                        repeat.size());
        }
        out->push_back(std::move(b));
    }
    return true;
}

std::string RecordStore::Add(int device, Recording r)
{
    std::lock_guard<std::mutex> g(m_lock);
    if (r.name.empty()) {
        // Channel 0 with start 1700000000 and counter 5 gives ch01_1700000000_5.h264. The counter
        // keeps generated names apart when channel and start are the same. A name that the caller
        // gave is kept without a check for duplicates.
        char name[64];
        std::snprintf(name, sizeof name, "ch%02d_%lld_%d.%s", r.channel + 1,
                      static_cast<long long>(r.start), m_next++,
                      IsPictureType(r.type) ? "jpg" : "h264");
        r.name = name;
    }
    auto &list = m_recordings[device];
    // Keeps the list sorted by start, with equal starts in the order they were added. Find returns
    // this order, and playback walks through it.
    auto at =
        std::upper_bound(list.begin(), list.end(), r,
                         [](const Recording &a, const Recording &b) { return a.start < b.start; });
    list.insert(at, r);
    return r.name;
}

bool RecordStore::Remove(int device, const std::string &name)
{
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_recordings.find(device);
    if (it == m_recordings.end())
        return false;
    auto &list = it->second;
    // Takes the first recording of that name, as Get does.
    auto at = std::find_if(list.begin(), list.end(),
                           [&name](const Recording &r) { return r.name == name; });
    if (at == list.end())
        return false;
    list.erase(at);
    return true;
}

std::vector<Recording> RecordStore::Find(int device, int channel, int type, int64_t start,
                                         int64_t end, size_t max) const
{
    std::vector<Recording> out;
    // Type 0 means any recording that is not a picture, 9 and 10 mean any picture, 1 to 4 and the
    // picture types mean themselves. Other types match nothing.
    auto matches = [type](int t) {
        if (type == 0)
            return !IsPictureType(t);
        if (type == 9 || type == 10)
            return IsPictureType(t);
        return (type >= 1 && type <= 4) || IsPictureType(type) ? t == type : false;
    };
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_recordings.find(device);
    if (it == m_recordings.end())
        return out;
    for (const Recording &r : it->second) {
        // The list is sorted by start, so a limit keeps the earliest matches.
        if (out.size() >= max)
            break;
        // Both ends count as part of the span: a recording of 100 to 199 matches a search from 199
        // on, but not one from 200 on.
        if (r.channel == channel && matches(r.type) && r.end >= start && r.start <= end)
            out.push_back(r);
    }
    return out;
}

std::vector<Recording> RecordStore::List(int device, int channel) const
{
    std::vector<Recording> out;
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_recordings.find(device);
    if (it == m_recordings.end())
        return out;
    // A negative channel lists all channels of the device.
    for (const Recording &r : it->second)
        if (channel < 0 || r.channel == channel)
            out.push_back(r);
    return out;
}

void RecordStore::SetRecorder(Recorder recorder)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_recorder = std::move(recorder);
}

void RecordStore::Note(int device, uint16_t type, int32_t command, int32_t channel,
                       const uint8_t *body, size_t n) const
{
    // Copied under the lock and called without it, so a recorder may use the store itself without
    // blocking on m_lock.
    Recorder recorder;
    {
        std::lock_guard<std::mutex> g(m_lock);
        recorder = m_recorder;
    }
    if (recorder)
        recorder(device, type, command, channel, body, n);
}

bool RecordStore::Get(int device, const std::string &name, Recording *out) const
{
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_recordings.find(device);
    if (it == m_recordings.end())
        return false;
    for (const Recording &r : it->second) {
        if (r.name == name) {
            *out = r;
            return true;
        }
    }
    return false;
}

void RecordStore::SetFormat(int device, const RecordFormat &format)
{
    std::lock_guard<std::mutex> g(m_lock);
    // To be set before the channel's first video is made: VideoOf keeps the one it has, with the
    // format it was made in.
    m_formats[device] = format;
}

RecordFormat RecordStore::Format(int device) const
{
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_formats.find(device);
    // A device without a format of its own gets the defaults of RecordFormat.
    return it == m_formats.end() ? RecordFormat() : it->second;
}

std::shared_ptr<const ChannelVideo> RecordStore::VideoOf(int device, int channel)
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        auto it = m_videos.find({device, channel});
        if (it != m_videos.end())
            return it->second;
    }
    // Made outside the store's lock (it takes a moment), one at a time so that every reader of a
    // channel sees the same one.
    std::lock_guard<std::mutex> making(m_makeLock);
    {
        std::lock_guard<std::mutex> g(m_lock);
        // Looked up again, because another thread may have made it while this one waited for
        // m_makeLock. The locks are taken in the order m_makeLock, m_lock.
        auto it = m_videos.find({device, channel});
        if (it != m_videos.end())
            return it->second;
    }
    // m_lock must be free here, since Format takes it.
    auto video = MakeChannelVideo(device, channel, Format(device));
    // A failure is not stored, so the next call tries again.
    if (video) {
        std::lock_guard<std::mutex> g(m_lock);
        m_videos[{device, channel}] = video;
    }
    return video;
}

std::unique_ptr<SecondMaker> RecordStore::Maker(int device, int channel)
{
    auto video = VideoOf(device, channel);
    // Makers of one channel share the video but have their own encoders, so two sessions do not
    // disturb each other's pictures.
    return video ? std::make_unique<SecondMaker>(video, device, channel) : nullptr;
}

std::vector<uint8_t> RecordStore::Picture(int device, const Recording &r)
{
    return EncodePicture(device, r, Format(device));
}

namespace {

int64_t SecondsOf(const Recording &r)
{
    // The end is the last second, not the one after it: 100 to 109 is 10 seconds. An end before
    // the start still counts as one second.
    return std::max<int64_t>(r.end - r.start + 1, 1);
}

// Hands a recording's bytes to `sink` piece by piece (a second at a time); false when making
// them fails or the sink refuses.
bool MakeContent(RecordStore &store, int device, const Recording &r,
                 const std::function<bool(const uint8_t *, size_t)> &sink)
{
    auto maker = store.Maker(device, r.channel);
    if (!maker)
        return false;
    std::vector<uint8_t> head = maker->SystemHeader();
    if (!sink(head.data(), head.size()))
        return false;
    // Numbers the frames from 0 for the whole recording, so making it twice gives the same
    // numbers.
    uint32_t sequence = 0;
    std::vector<SecondMaker::Block> blocks;
    std::vector<uint8_t> piece;
    for (int64_t t = r.start; t < r.start + SecondsOf(r); ++t) {
        if (!maker->Second(t, &sequence, &blocks))
            return false;
        // The buffer is reused for the next second; sink has to take what it needs before it
        // returns.
        piece.clear();
        for (const auto &b : blocks)
            piece.insert(piece.end(), b.bytes.begin(), b.bytes.end());
        if (!sink(piece.data(), piece.size()))
            return false;
    }
    return true;
}

} // namespace

std::vector<uint8_t> RecordStore::Content(int device, const Recording &r)
{
    if (IsPictureType(r.type))
        return Picture(device, r);
    std::vector<uint8_t> out;
    if (!MakeContent(*this, device, r, [&](const uint8_t *p, size_t n) {
            out.insert(out.end(), p, p + n);
            return true;
        }))
        out.clear();
    return out;
}

size_t RecordStore::ContentSize(int device, const Recording &r)
{
    if (IsPictureType(r.type))
        return Picture(device, r).size();
    auto video = VideoOf(device, r.channel);
    if (!video)
        return 0;
    // Must agree with what MakeContent produces, a system header and SecondsOf(r) seconds of equal
    // size: ten minutes are the header plus 600 times SecondBytes. ServeDownload announces this
    // number and checks it at the end. The first call for a channel makes its video.
    return streamformat::kSystemHeaderSize +
           static_cast<size_t>(SecondsOf(r)) * video->SecondBytes();
}

// ---- the generated schedule ----

std::vector<Recording> DaySchedule(int channel, int64_t midnight, int64_t nextMidnight,
                                   int segmentMinutes)
{
    std::vector<Recording> out;
    const int64_t edge = 600; // the recording over midnight runs from 23:50 to 00:10
    // At least one minute, as a step of zero would never end the loop below.
    const int64_t segment = std::max(segmentMinutes, 1) * int64_t(60);
    const int64_t lastStart = nextMidnight - edge;
    int k = 0;
    for (int64_t s = midnight + edge; s < lastStart; s += segment, ++k) {
        // The last segment is cut off at 23:50. With 60 minutes they run from 00:10:00 to 01:09:59
        // and so on, and the last from 23:10:00 to 23:49:59.
        int64_t e = std::min(s + segment, lastStart) - 1;
        int type = 3;
        // Spreads the other types differently over the channels. For channel 0, segments 11, 35
        // and so on get type 1, segments 3, 15, 27 and so on type 2, and segment 6 type 4. The
        // first case that fits wins; the rest stay type 3.
        if (k % 24 == (channel * 7 + 11) % 24)
            type = 1;
        else if (k % 12 == (channel * 5 + 3) % 12)
            type = 2;
        else if (k == 6 * (channel % 8 + 1))
            type = 4;
        out.push_back(Recording{channel, type, s, e, ""});
        // A segment of another type than 3 also gets a picture five seconds after its start, of
        // type 11, 12 or 14. Its start and end are the same second.
        if (type != 3)
            out.push_back(Recording{channel, 10 + type, s + 5, s + 5, ""});
    }
    // Runs to 00:09:59 of the next day. That is why the loop starts at 00:10: the first ten
    // minutes belong to the schedule of the day before.
    out.push_back(Recording{channel, 3, lastStart, nextMidnight + edge - 1, ""});
    return out;
}

int64_t LocalMidnight(const std::string &date, int64_t now, int day)
{
    std::tm tm{};
    if (date.empty()) {
        std::time_t t = static_cast<std::time_t>(now);
        localtime_r(&t, &tm);
    } else {
        int y = 0, m = 0, d = 0;
        char tail = 0;
        // The last %c catches anything behind the date: 2024-05-01x gives 4 conversions and is
        // refused.
        if (std::sscanf(date.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3 || y < 1971 ||
            y > 2100 || m < 1 || m > 12 || d < 1 || d > 31)
            return -1;
        tm.tm_year = y - 1900;
        tm.tm_mon = m - 1;
        tm.tm_mday = d;
    }
    // Moved by calendar days, not by 86400 seconds, because a day on which the clocks change is
    // shorter or longer. mktime carries over, so 31 January plus 1 becomes 1 February.
    tm.tm_mday += day;
    tm.tm_hour = 0;
    tm.tm_min = 0;
    tm.tm_sec = 0;
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}

// ---- the device's answers ----

std::vector<uint8_t> FindFileAnswer(RecordStore &store, int device,
                                    const std::vector<uint8_t> &payload)
{
    Reader rd(payload);
    int32_t channel = rd.I32();
    int32_t type = rd.I32();
    NET_TIME start = ReadNetTime(rd);
    NET_TIME end = ReadNetTime(rd);
    int32_t max = rd.I32();
    Writer w;
    // One check after all the reads covers a payload that ended at any of the fields.
    if (!rd.ok() || max <= 0) {
        w.I32(KESTRIN_ERR_PARAM);
        return w.Data();
    }
    auto found = store.Find(device, channel, type, NetTimeToUnix(start), NetTimeToUnix(end),
                            static_cast<size_t>(std::min(max, 64)));
    w.I32(0);
    for (const Recording &r : found) {
        // Zeroed first, because the whole struct is sent as it lies in memory, including the bytes
        // behind a short name.
        NET_RECORD_FILE f{};
        f.channel = r.channel;
        // The field has 32 bits, so a larger size is shown as INT32_MAX; ServeDownload refuses
        // such a recording.
        f.size = static_cast<int32_t>(std::min<size_t>(store.ContentSize(device, r), INT32_MAX));
        std::snprintf(f.name, sizeof f.name, "%s", r.name.c_str());
        f.start = UnixToNetTimeEx(r.start);
        f.end = UnixToNetTimeEx(r.end);
        f.recordType = r.type;
        w.Bytes(&f, sizeof f);
    }
    return w.Data();
}

void ServePlayback(RecordStore &store, int fd, std::mutex &writeLock, int device, int channel,
                   const NET_PLAYBACK_REQ &req, const std::function<bool()> &alive,
                   const std::atomic<bool> &stopping)
{
    const int64_t start = NetTimeToUnix(req.start), end = NetTimeToUnix(req.end);
    // The length of the span in seconds, gaps included, and 0 when the end is before the start.
    // The positions sent later are measured against it.
    const int32_t total = static_cast<int32_t>(std::max<int64_t>(end - start, 0));
    Writer reply;
    reply.I32(0).I32(total);
    if (!Send(fd, writeLock, Msg::MediaReply, reply.Data()))
        return;
    // The recordings of the span, in time order (their list only: the seconds are made as they
    // are sent).
    const std::vector<Recording> recordings = store.Find(device, channel, 0, start, end, SIZE_MAX);
    auto maker = store.Maker(device, channel);
    if (!maker)
        return;

    // The next second to send: recording `index`, second `at` of it; the blocks of the second
    // being sent.
    size_t index = 0;
    int64_t at = 0;
    std::vector<SecondMaker::Block> blocks;
    size_t nextBlock = 0;
    auto seek = [&](int64_t to) {
        // With recordings of 100 to 199 and 300 to 399, going to 150 gives the first at 150, and
        // going to 250 the second at 300. Past the last one, index equals the size and the main
        // loop ends the playback. Dropping the blocks makes sending start again at a key frame.
        index = 0;
        while (index < recordings.size() && recordings[index].end < to)
            ++index;
        at = index < recordings.size() ? std::max(recordings[index].start, to) : 0;
        blocks.clear();
        nextBlock = 0;
    };
    seek(start);
    bool paused = false, ended = false;
    // One control from the client.
    auto readControl = [&]() {
        FrameHeader h;
        std::vector<uint8_t> payload;
        if (!RecvFrame(fd, &h, &payload, 5000))
            return false;
        if (h.type != static_cast<uint16_t>(Msg::MediaControl))
            return true;
        Reader rd(payload);
        int32_t code = rd.I32(), value = rd.I32();
        // Noted before the check below, so a control that is too short is noted as well.
        store.Note(device, h.type, code, channel, payload.data(), payload.size());
        if (!rd.ok())
            return true;
        if (code == 0) {
            paused = true;
        } else if (code == 1) {
            paused = false;
        } else if (code == 2) {
            // Seek: from the key frame of the second start + value seconds on.
            seek(start + std::max(value, 0));
            // A client can go back after the end was sent. A pause is not lifted by a seek.
            ended = false;
        }
        // Faster and slower (3, 4) change nothing here: the client shows the pictures at its
        // speed and takes them as fast as it shows them.
        return true;
    };
    auto send = [&](Msg type, const std::vector<uint8_t> &payload) {
        // Passing readControl means that a pause or a seek can happen inside this call. After it
        // the main loop must look at the state afresh instead of going on with what it knew
        // before.
        return SendWaiting(fd, writeLock, type, payload, alive, stopping, readControl);
    };
    Writer head;
    head.I32(streamformat::kDataSystemHeader);
    const std::vector<uint8_t> sh = maker->SystemHeader();
    head.Bytes(sh.data(), sh.size());
    if (!send(Msg::MediaData, head.Data()))
        return;

    uint32_t sequence = 0;
    int64_t nextCheck = NowMs() + kAliveCheckMs;
    while (!stopping) {
        if (NowMs() >= nextCheck) {
            if (!alive())
                break;
            nextCheck = NowMs() + kAliveCheckMs;
        }
        // While paused or at the end this wait keeps the loop from spinning; otherwise it just
        // looks whether a control is there. Controls go before pictures.
        if (Readable(fd, paused || ended ? 50 : 0)) {
            if (!readControl())
                break;
            continue;
        }
        if (paused || ended)
            continue;
        if (nextBlock >= blocks.size()) {
            // The next second, from the next recording after the last second of one.
            while (index < recordings.size() && at > std::min(recordings[index].end, end)) {
                // Gaps are skipped: after 199 the next second is 300 if the next recording starts
                // there. If it starts at 150 instead, the larger value, 200, is kept, so no second
                // is sent twice.
                ++index;
                if (index < recordings.size())
                    at = std::max(recordings[index].start, at);
            }
            if (index >= recordings.size() || at > end) {
                Writer pos;
                pos.I32(total).I32(total);
                if (!send(Msg::MediaPos, pos.Data()) || !send(Msg::MediaEnd, {}))
                    break;
                // The connection stays open, waiting for a seek or for the client to leave.
                ended = true;
                continue;
            }
            // Moved on before anything is sent, so a seek read while sending sets the position
            // last and is not disturbed.
            const int64_t second = at++;
            if (!maker->Second(second, &sequence, &blocks))
                break;
            nextBlock = 0;
            Writer pos;
            // Seconds since the start of the span: second 160 of a span from 100 is position 60.
            pos.I32(total).I32(static_cast<int32_t>(second - start));
            if (!send(Msg::MediaPos, pos.Data()))
                break;
            continue; // a control read while sending may have moved on
        }
        Writer w;
        // Counted up before sending and copied into w, because a seek during the send clears
        // blocks and sets nextBlock to 0. Counting afterwards would then skip the key frame.
        const std::vector<uint8_t> &block = blocks[nextBlock++].bytes;
        w.Data().reserve(4 + block.size());
        w.I32(streamformat::kDataVideoFrame).Bytes(block.data(), block.size());
        if (!send(Msg::MediaData, w.Data()))
            break;
    }
}

void ServeDownload(RecordStore &store, int fd, std::mutex &writeLock, int device,
                   const NET_RECORD_FILE &file, const std::function<bool()> &alive,
                   const std::atomic<bool> &stopping)
{
    // One byte longer than the field and filled with zeros, so the name is terminated even if the
    // client used the whole field.
    char name[sizeof file.name + 1] = {};
    std::memcpy(name, file.name, sizeof file.name);
    Recording r;
    Writer reply;
    if (!store.Get(device, name, &r) || r.channel != file.channel) {
        reply.I32(KESTRIN_ERR_NOT_FOUND).I32(0);
        Send(fd, writeLock, Msg::MediaReply, reply.Data());
        return;
    }
    const size_t size = store.ContentSize(device, r);
    // Size 0 means that the content could not be made; a size above INT32_MAX does not fit the
    // reply.
    if (size == 0 || size > INT32_MAX) {
        reply.I32(KESTRIN_ERR_NOT_FOUND).I32(0);
        Send(fd, writeLock, Msg::MediaReply, reply.Data());
        return;
    }
    reply.I32(0).I32(static_cast<int32_t>(size));
    if (!Send(fd, writeLock, Msg::MediaReply, reply.Data()))
        return;
    // The bytes as they are made, in pieces, as fast as the client takes them. A download has no
    // controls: what the client sends is read and dropped.
    auto ignore = [fd]() {
        FrameHeader h;
        std::vector<uint8_t> payload;
        return RecvFrame(fd, &h, &payload, 5000);
    };
    std::vector<uint8_t> pending;
    size_t sent = 0;
    auto flush = [&](bool all) {
        size_t at = 0;
        // Sends full chunks and keeps the rest, or sends that too when all is set. Of 70000 bytes,
        // two chunks of 32768 go out and 4464 wait for the next piece.
        while (pending.size() - at >= (all ? 1 : kDownloadChunk)) {
            const size_t n = std::min(kDownloadChunk, pending.size() - at);
            if (!SendWaiting(fd, writeLock, Msg::DownloadData,
                             std::vector<uint8_t>(pending.begin() + static_cast<ptrdiff_t>(at),
                                                  pending.begin() + static_cast<ptrdiff_t>(at + n)),
                             alive, stopping, ignore))
                return false;
            at += n;
            sent += n;
        }
        // Removed once after the loop, so the remaining bytes are moved a single time per call.
        pending.erase(pending.begin(), pending.begin() + static_cast<ptrdiff_t>(at));
        return true;
    };
    bool ok;
    if (IsPictureType(r.type)) {
        // Encoded again after ContentSize did so; the check of sent against size below covers a
        // difference between the two.
        pending = store.Picture(device, r);
        ok = flush(true);
    } else {
        ok = MakeContent(store, device, r,
                         [&](const uint8_t *p, size_t n) {
                             pending.insert(pending.end(), p, p + n);
                             return flush(false);
                         }) &&
             flush(true);
    }
    // MediaEnd is sent when exactly the announced size went out, so a download that broke off does
    // not look complete.
    if (!ok || sent != size || !Send(fd, writeLock, Msg::MediaEnd, {}))
        return;
    // Stay until the client closes its side.
    while (!stopping && alive()) {
        // A short wait, so that stopping and alive() are looked at even when the client is silent.
        if (!Readable(fd, 50))
            continue;
        FrameHeader h;
        std::vector<uint8_t> payload;
        if (!RecvFrame(fd, &h, &payload, 5000))
            break;
    }
}

} // namespace devsim
