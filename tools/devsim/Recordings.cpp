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
#include <poll.h>
#include <thread>

using namespace kestrin;

namespace devsim {

namespace {

constexpr int kSendTimeoutMs = 2000;
constexpr size_t kDownloadChunk = 32 * 1024;

// The clip of a channel: the test picture, a key frame every second. Every recording of the
// channel plays this clip over and over, so it shows no time of day: one drawn into it could
// only contradict the recording's own time on the player's time bar.
bool EncodeClip(int device, int channel, std::vector<std::vector<uint8_t>>* frames, std::vector<bool>* keys)
{
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        return false;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    AVFrame* f = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    bool ok = ctx && f && pkt;
    if (ok) {
        ctx->width = RecordStore::kClipWidth;
        ctx->height = RecordStore::kClipHeight;
        ctx->pix_fmt = AV_PIX_FMT_YUV420P;
        ctx->time_base = AVRational{1, RecordStore::kClipFps};
        ctx->framerate = AVRational{RecordStore::kClipFps, 1};
        ctx->gop_size = RecordStore::kClipFps;
        ctx->max_b_frames = 0;
        ctx->thread_count = 1;
        av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
        av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
        av_opt_set(ctx->priv_data, "x264-params", "scenecut=0", 0);
        f->format = AV_PIX_FMT_YUV420P;
        f->width = ctx->width;
        f->height = ctx->height;
        ok = avcodec_open2(ctx, codec, nullptr) >= 0 && av_frame_get_buffer(f, 0) >= 0;
    }
    for (int i = 0; ok && i <= RecordStore::kClipFrames; ++i) {
        if (i < RecordStore::kClipFrames) {
            av_frame_make_writable(f);
            DrawTestPicture(f->data[0], f->linesize[0], f->width, f->height, device, channel, i, 0, false);
            for (int y = 0; y < f->height / 2; ++y) {
                std::memset(f->data[1] + static_cast<ptrdiff_t>(y) * f->linesize[1], 128, static_cast<size_t>(f->width / 2));
                std::memset(f->data[2] + static_cast<ptrdiff_t>(y) * f->linesize[2], 150, static_cast<size_t>(f->width / 2));
            }
            f->pts = i;
            ok = avcodec_send_frame(ctx, f) >= 0;
        } else {
            avcodec_send_frame(ctx, nullptr);
        }
        while (ok && avcodec_receive_packet(ctx, pkt) == 0) {
            frames->emplace_back(pkt->data, pkt->data + pkt->size);
            keys->push_back((pkt->flags & AV_PKT_FLAG_KEY) != 0);
            av_packet_unref(pkt);
        }
    }
    av_packet_free(&pkt);
    av_frame_free(&f);
    avcodec_free_context(&ctx);
    return ok && !frames->empty();
}

// A picture: the test picture at the picture's time, as a baseline JPEG.
std::vector<uint8_t> EncodePicture(int device, const Recording& r)
{
    std::vector<uint8_t> out;
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec)
        return out;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    AVFrame* f = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    bool ok = ctx && f && pkt;
    if (ok) {
        ctx->width = RecordStore::kPictureWidth;
        ctx->height = RecordStore::kPictureHeight;
        ctx->pix_fmt = AV_PIX_FMT_YUVJ420P;
        ctx->time_base = AVRational{1, 25};
        ctx->thread_count = 1;
        ctx->flags |= AV_CODEC_FLAG_QSCALE;
        ctx->global_quality = FF_QP2LAMBDA * 4;
        f->format = ctx->pix_fmt;
        f->width = ctx->width;
        f->height = ctx->height;
        ok = avcodec_open2(ctx, codec, nullptr) >= 0 && av_frame_get_buffer(f, 0) >= 0;
    }
    if (ok) {
        DrawTestPicture(f->data[0], f->linesize[0], f->width, f->height, device, r.channel, 0, r.start);
        for (int y = 0; y < f->height / 2; ++y) {
            std::memset(f->data[1] + static_cast<ptrdiff_t>(y) * f->linesize[1], 128, static_cast<size_t>(f->width / 2));
            std::memset(f->data[2] + static_cast<ptrdiff_t>(y) * f->linesize[2], 150, static_cast<size_t>(f->width / 2));
        }
        f->pts = 0;
        f->quality = ctx->global_quality;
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

int64_t NetTimeToUnix(const NET_TIME& t)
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
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}

NET_TIME_EX UnixToNetTimeEx(int64_t v)
{
    std::time_t t = static_cast<std::time_t>(v);
    std::tm tm{};
    localtime_r(&t, &tm);
    return NET_TIME_EX{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

NET_TIME ReadNetTime(Reader& rd)
{
    NET_TIME t;
    t.year = rd.I32();
    t.month = rd.I32();
    t.day = rd.I32();
    t.hour = rd.I32();
    t.minute = rd.I32();
    t.second = rd.I32();
    return t;
}

bool Send(int fd, std::mutex& writeLock, Msg type, const std::vector<uint8_t>& payload)
{
    std::lock_guard<std::mutex> g(writeLock);
    return SendFrame(fd, type, 0, payload, kSendTimeoutMs);
}

bool Readable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0;
}

} // namespace

std::string RecordStore::Add(int device, Recording r)
{
    std::lock_guard<std::mutex> g(m_lock);
    if (r.name.empty()) {
        char name[64];
        std::snprintf(name, sizeof name, "ch%02d_%lld_%d.%s", r.channel + 1, static_cast<long long>(r.start), m_next++,
                      IsPictureType(r.type) ? "jpg" : "h264");
        r.name = name;
    }
    auto& list = m_recordings[device];
    auto at = std::upper_bound(list.begin(), list.end(), r,
                               [](const Recording& a, const Recording& b) { return a.start < b.start; });
    list.insert(at, r);
    return r.name;
}

std::vector<Recording> RecordStore::Find(int device, int channel, int type, int64_t start, int64_t end,
                                         size_t max) const
{
    std::vector<Recording> out;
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
    for (const Recording& r : it->second) {
        if (out.size() >= max)
            break;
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
    for (const Recording& r : it->second)
        if (channel < 0 || r.channel == channel)
            out.push_back(r);
    return out;
}

void RecordStore::SetRecorder(Recorder recorder)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_recorder = std::move(recorder);
}

void RecordStore::Note(int device, uint16_t type, int32_t command, int32_t channel, const uint8_t* body,
                       size_t n) const
{
    Recorder recorder;
    {
        std::lock_guard<std::mutex> g(m_lock);
        recorder = m_recorder;
    }
    if (recorder)
        recorder(device, type, command, channel, body, n);
}

std::shared_ptr<const std::vector<uint8_t>> RecordStore::PictureOf(int device, const Recording& r)
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        auto it = m_pictures.find({device, r.name});
        if (it != m_pictures.end())
            return it->second;
    }
    auto picture = std::make_shared<const std::vector<uint8_t>>(EncodePicture(device, r));
    std::lock_guard<std::mutex> g(m_lock);
    auto& slot = m_pictures[{device, r.name}];
    if (!slot)
        slot = picture;
    return slot;
}

bool RecordStore::Get(int device, const std::string& name, Recording* out) const
{
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_recordings.find(device);
    if (it == m_recordings.end())
        return false;
    for (const Recording& r : it->second) {
        if (r.name == name) {
            *out = r;
            return true;
        }
    }
    return false;
}

std::shared_ptr<const RecordStore::Clip> RecordStore::ClipOf(int device, int channel)
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        auto it = m_clips.find({device, channel});
        if (it != m_clips.end())
            return it->second;
    }
    auto clip = std::make_shared<Clip>();
    EncodeClip(device, channel, &clip->frames, &clip->keys);
    std::lock_guard<std::mutex> g(m_lock);
    auto& slot = m_clips[{device, channel}];
    if (!slot)
        slot = clip; // the first one made wins, so that every reader sees the same bytes
    return slot;
}

std::vector<RecordStore::TimedBlock> RecordStore::Blocks(int device, const Recording& r)
{
    std::vector<TimedBlock> out;
    auto clip = ClipOf(device, r.channel);
    size_t n = clip->frames.size();
    int64_t span = std::max<int64_t>(r.end - r.start, 0);
    for (size_t i = 0; i < n; ++i) {
        streamformat::FrameHeader h;
        h.sequence = static_cast<uint32_t>(i);
        h.keyFrame = clip->keys[i] ? 1 : 0;
        h.codec = streamformat::kCodecH264;
        h.width = kClipWidth;
        h.height = kClipHeight;
        h.seconds = r.start + span * static_cast<int64_t>(i) / static_cast<int64_t>(n);
        h.milliseconds = 0;
        TimedBlock b;
        b.dataType = streamformat::kDataVideoFrame;
        b.key = clip->keys[i];
        b.seconds = h.seconds;
        b.block = streamformat::MakeFrameBlock(h, clip->frames[i].data(), clip->frames[i].size());
        out.push_back(std::move(b));
    }
    return out;
}

std::vector<uint8_t> RecordStore::Content(int device, const Recording& r)
{
    if (IsPictureType(r.type))
        return *PictureOf(device, r);
    streamformat::SystemHeader sh;
    sh.width = kClipWidth;
    sh.height = kClipHeight;
    sh.frameRate = kClipFps;
    std::vector<uint8_t> out = streamformat::MakeSystemHeaderBlock(sh);
    for (auto& b : Blocks(device, r))
        out.insert(out.end(), b.block.begin(), b.block.end());
    return out;
}

size_t RecordStore::ContentSize(int device, const Recording& r)
{
    if (IsPictureType(r.type))
        return PictureOf(device, r)->size();
    auto clip = ClipOf(device, r.channel);
    size_t n = streamformat::kSystemHeaderSize;
    for (auto& f : clip->frames)
        n += streamformat::kFrameHeaderSize + f.size();
    return n;
}

// ---- the generated schedule ----

std::vector<Recording> DaySchedule(int channel, int64_t midnight, int64_t nextMidnight, int segmentMinutes)
{
    std::vector<Recording> out;
    const int64_t edge = 600; // the recording over midnight runs from 23:50 to 00:10
    const int64_t segment = std::max(segmentMinutes, 1) * int64_t(60);
    const int64_t lastStart = nextMidnight - edge;
    int k = 0;
    for (int64_t s = midnight + edge; s < lastStart; s += segment, ++k) {
        int64_t e = std::min(s + segment, lastStart) - 1;
        int type = 3;
        if (k % 24 == (channel * 7 + 11) % 24)
            type = 1;
        else if (k % 12 == (channel * 5 + 3) % 12)
            type = 2;
        else if (k == 6 * (channel % 8 + 1))
            type = 4;
        out.push_back(Recording{channel, type, s, e, ""});
        if (type != 3)
            out.push_back(Recording{channel, 10 + type, s + 5, s + 5, ""});
    }
    out.push_back(Recording{channel, 3, lastStart, nextMidnight + edge - 1, ""});
    return out;
}

int64_t LocalMidnight(const std::string& date, int64_t now, int day)
{
    std::tm tm{};
    if (date.empty()) {
        std::time_t t = static_cast<std::time_t>(now);
        localtime_r(&t, &tm);
    } else {
        int y = 0, m = 0, d = 0;
        char tail = 0;
        if (std::sscanf(date.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3 || y < 1971 || y > 2100 || m < 1 ||
            m > 12 || d < 1 || d > 31)
            return -1;
        tm.tm_year = y - 1900;
        tm.tm_mon = m - 1;
        tm.tm_mday = d;
    }
    tm.tm_mday += day;
    tm.tm_hour = 0;
    tm.tm_min = 0;
    tm.tm_sec = 0;
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}

// ---- the device's answers ----

std::vector<uint8_t> FindFileAnswer(RecordStore& store, int device, const std::vector<uint8_t>& payload)
{
    Reader rd(payload);
    int32_t channel = rd.I32();
    int32_t type = rd.I32();
    NET_TIME start = ReadNetTime(rd);
    NET_TIME end = ReadNetTime(rd);
    int32_t max = rd.I32();
    Writer w;
    if (!rd.ok() || max <= 0) {
        w.I32(KESTRIN_ERR_PARAM);
        return w.Data();
    }
    auto found = store.Find(device, channel, type, NetTimeToUnix(start), NetTimeToUnix(end),
                            static_cast<size_t>(std::min(max, 64)));
    w.I32(0);
    for (const Recording& r : found) {
        NET_RECORD_FILE f{};
        f.channel = r.channel;
        f.size = static_cast<int32_t>(store.ContentSize(device, r));
        std::snprintf(f.name, sizeof f.name, "%s", r.name.c_str());
        f.start = UnixToNetTimeEx(r.start);
        f.end = UnixToNetTimeEx(r.end);
        f.value144 = r.type;
        w.Bytes(&f, sizeof f);
    }
    return w.Data();
}

void ServePlayback(RecordStore& store, int fd, std::mutex& writeLock, int device, int channel,
                   const NET_PLAYBACK_REQ& req, const std::function<bool()>& alive, const std::atomic<bool>& stopping)
{
    int64_t start = NetTimeToUnix(req.start), end = NetTimeToUnix(req.end);
    int32_t total = static_cast<int32_t>(std::max<int64_t>(end - start, 0));
    Writer reply;
    reply.I32(0).I32(total);
    if (!Send(fd, writeLock, Msg::MediaReply, reply.Data()))
        return;
    // The timeline: every block of the recordings in the span, in time order.
    std::vector<RecordStore::TimedBlock> timeline;
    for (const Recording& r : store.Find(device, channel, 0, start, end, SIZE_MAX)) {
        for (auto& b : store.Blocks(device, r))
            if (b.seconds >= start && b.seconds <= end)
                timeline.push_back(std::move(b));
    }
    streamformat::SystemHeader sh;
    sh.width = RecordStore::kClipWidth;
    sh.height = RecordStore::kClipHeight;
    sh.frameRate = RecordStore::kClipFps;
    Writer head;
    head.I32(streamformat::kDataSystemHeader);
    auto shBlock = streamformat::MakeSystemHeaderBlock(sh);
    head.Bytes(shBlock.data(), shBlock.size());
    if (!Send(fd, writeLock, Msg::MediaData, head.Data()))
        return;

    size_t next = 0;
    bool paused = false, needKey = true, ended = false;
    double speed = 1.0;
    uint32_t sequence = 0;
    auto due = std::chrono::steady_clock::now();
    int64_t lastPos = -1;
    while (!stopping && alive()) {
        int wait = 0;
        auto now = std::chrono::steady_clock::now();
        if (paused || ended)
            wait = 50;
        else if (due > now)
            wait = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count());
        if (Readable(fd, wait)) {
            FrameHeader h;
            std::vector<uint8_t> payload;
            if (!RecvFrame(fd, &h, &payload, 5000))
                break;
            if (h.type == static_cast<uint16_t>(Msg::MediaControl)) {
                Reader rd(payload);
                int32_t code = rd.I32(), value = rd.I32();
                store.Note(device, h.type, code, channel, payload.data(), payload.size());
                if (!rd.ok())
                    continue;
                if (code == 0)
                    paused = true;
                else if (code == 1)
                    paused = false;
                else if (code == 2) {
                    // Seek: the first block at or after start + value seconds, from a key frame.
                    int64_t at = start + std::max(value, 0);
                    next = 0;
                    while (next < timeline.size() && timeline[next].seconds < at)
                        ++next;
                    needKey = true;
                    ended = false;
                } else if (code == 3 || code == 4) {
                    int level = std::min(std::max(value, 0), 4);
                    speed = code == 3 ? double(1 << level) : 1.0 / double(1 << level);
                }
            }
            continue;
        }
        if (paused || ended)
            continue;
        if (next >= timeline.size()) {
            Writer pos;
            pos.I32(total).I32(total);
            if (!Send(fd, writeLock, Msg::MediaPos, pos.Data()) || !Send(fd, writeLock, Msg::MediaEnd, {}))
                break;
            ended = true;
            continue;
        }
        RecordStore::TimedBlock& b = timeline[next++];
        if (needKey && !b.key)
            continue;
        needKey = false;
        // Number the block for this session; its payload CRC stays valid.
        streamformat::detail::Put32(b.block.data() + 4, sequence++);
        Writer w;
        w.I32(b.dataType).Bytes(b.block.data(), b.block.size());
        if (!Send(fd, writeLock, Msg::MediaData, w.Data()))
            break;
        int64_t current = b.seconds - start;
        if (current != lastPos) {
            Writer pos;
            pos.I32(total).I32(static_cast<int32_t>(current));
            if (!Send(fd, writeLock, Msg::MediaPos, pos.Data()))
                break;
            lastPos = current;
        }
        due = std::chrono::steady_clock::now() +
              std::chrono::microseconds(static_cast<int64_t>(1e6 / RecordStore::kClipFps / speed));
    }
}

void ServeDownload(RecordStore& store, int fd, std::mutex& writeLock, int device, const NET_RECORD_FILE& file,
                   const std::function<bool()>& alive, const std::atomic<bool>& stopping)
{
    char name[sizeof file.name + 1] = {};
    std::memcpy(name, file.name, sizeof file.name);
    Recording r;
    Writer reply;
    if (!store.Get(device, name, &r) || r.channel != file.channel) {
        reply.I32(KESTRIN_ERR_NOT_FOUND).I32(0);
        Send(fd, writeLock, Msg::MediaReply, reply.Data());
        return;
    }
    std::vector<uint8_t> content = store.Content(device, r);
    reply.I32(0).I32(static_cast<int32_t>(content.size()));
    if (!Send(fd, writeLock, Msg::MediaReply, reply.Data()))
        return;
    for (size_t at = 0; at < content.size(); at += kDownloadChunk) {
        if (stopping || !alive())
            return;
        size_t n = std::min(kDownloadChunk, content.size() - at);
        if (!Send(fd, writeLock, Msg::DownloadData, std::vector<uint8_t>(content.begin() + at, content.begin() + at + n)))
            return;
    }
    if (!Send(fd, writeLock, Msg::MediaEnd, {}))
        return;
    // Stay until the client closes its side.
    while (!stopping && alive()) {
        if (!Readable(fd, 50))
            continue;
        FrameHeader h;
        std::vector<uint8_t> payload;
        if (!RecvFrame(fd, &h, &payload, 5000))
            break;
    }
}

} // namespace devsim
