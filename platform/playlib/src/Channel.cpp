#include "Channel.h"

#include "AudioOut.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <pthread.h>

namespace playlib {

using namespace streamformat;
using Clock = std::chrono::steady_clock;

namespace {
// Contiguous pictures for the display callbacks, shared by every channel of the process: a
// picture only lives while its callback runs, so a few buffers serve all the channels instead
// of one resident picture each. Buffers are matched by size; the free list keeps the most
// recently returned ones.
class DisplayBuffers
{
public:
    std::vector<uint8_t> Take(size_t bytes)
    {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            for (auto it = m_free.rbegin(); it != m_free.rend(); ++it) {
                if (it->size() != bytes)
                    continue;
                std::vector<uint8_t> found = std::move(*it);
                m_free.erase(std::next(it).base());
                return found;
            }
        }
        return std::vector<uint8_t>(bytes);
    }
    void Give(std::vector<uint8_t> &&buffer)
    {
        if (buffer.empty())
            return;
        std::vector<uint8_t> dropped;
        std::lock_guard<std::mutex> g(m_mutex);
        m_free.push_back(std::move(buffer));
        if (m_free.size() > kKept) {
            dropped = std::move(m_free.front()); // freed after the lock is let go
            m_free.erase(m_free.begin());
        }
    }

private:
    // Enough for the callbacks that run at once (each one lasts a copy and a conversion of one
    // picture); a buffer returned beyond these is freed.
    static constexpr size_t kKept = 8;
    std::mutex m_mutex;
    std::vector<std::vector<uint8_t>> m_free;
};

DisplayBuffers &SharedDisplayBuffers()
{
    // Never destroyed: a decode thread may still show a picture while the process exits.
    static DisplayBuffers *buffers = new DisplayBuffers;
    return *buffers;
}

// The picture a display callback on this thread is being given, for PlayApi_HoldPicture.
struct Showing
{
    int port;
    const AVFrame *frame;              // went out as decoded, or
    std::vector<uint8_t> *buffer;      // converted for the callback
    std::shared_ptr<KeptPicture> kept; // made by the first hold, shared by the later ones
};
thread_local Showing *t_showing = nullptr;

// Marks the picture as being shown for the duration of its callback.
class ShowingScope
{
public:
    explicit ShowingScope(Showing *s) : m_previous(t_showing) { t_showing = s; }
    ~ShowingScope() { t_showing = m_previous; }
    ShowingScope(const ShowingScope &) = delete;
    ShowingScope &operator=(const ShowingScope &) = delete;

private:
    Showing *m_previous;
};

// Bare talk audio kept at most (bytes) while nobody reads it.
constexpr size_t kRawAudioLimit = 1024 * 1024;
// A gap in the frame times larger than this restarts the pacing instead of waiting it out.
constexpr int64_t kPacingGapMs = 5000;
// A live stream whose frames waited longer than this in the input buffer is behind: the decode
// thread skips to the newest key frame it holds.
constexpr auto kLiveLagLimit = std::chrono::seconds(2);
// A live picture due this long after the one before or more follows no cadence: shown at once.
constexpr int64_t kSmoothGapLimitMs = 200;
// Arrival records kept at most (one per input call); older ones are merged away.
constexpr size_t kArrivalLimit = 16384;
} // namespace

// A picture kept past its display callback: a reference on the decoded frame when it went out as
// decoded (the decoder never writes a frame it has output), otherwise the converted buffer, which
// goes back to the shared buffers once let go.
struct KeptPicture
{
    AVFrame *frame = nullptr;
    std::vector<uint8_t> buffer;
    KeptPicture() = default;
    KeptPicture(const KeptPicture &) = delete;
    KeptPicture &operator=(const KeptPicture &) = delete;
    ~KeptPicture()
    {
        av_frame_free(&frame);
        SharedDisplayBuffers().Give(std::move(buffer));
    }
};

} // namespace playlib

struct PLAYAPI_PICTURE_S
{
    std::shared_ptr<playlib::KeptPicture> kept;
};

namespace playlib {

PLAYAPI_PICTURE Channel::HoldShownPicture(int port)
{
    Showing *s = t_showing;
    if (!s || s->port != port)
        return nullptr;
    if (!s->kept) {
        auto kept = std::make_shared<KeptPicture>();
        if (s->frame) {
            kept->frame = av_frame_clone(s->frame);
            if (!kept->frame)
                return nullptr;
        } else if (s->buffer && !s->buffer->empty()) {
            // The vector's block moves, the callback's pointer into it stays valid.
            kept->buffer = std::move(*s->buffer);
        } else {
            return nullptr;
        }
        s->kept = std::move(kept);
    }
    return new (std::nothrow) PLAYAPI_PICTURE_S{s->kept};
}

void Channel::ReleasePicture(PLAYAPI_PICTURE picture)
{
    delete picture;
}

Channel::Channel(Port *port, int portNumber, Kind kind, int mode, size_t bufferCapacity)
    : m_port(port), m_portNumber(portNumber), m_kind(kind), m_mode(mode), m_capacity(bufferCapacity)
{
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    m_last = av_frame_alloc();
    m_shown = av_frame_alloc();
}

Channel::~Channel()
{
    m_stop.store(true);
    if (m_thread.joinable()) {
        if (std::this_thread::get_id() == m_thread.get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
    {
        std::lock_guard<std::mutex> g(m_recMutex);
        if (m_recorder)
            m_recorder->Close();
        m_recorder.reset();
    }
    CloseDecoder();
    sws_freeContext(m_sws);
    av_packet_free(&m_packet);
    av_buffer_pool_uninit(&m_packetPool);
    av_buffer_pool_uninit(&m_framePool);
    av_frame_free(&m_frame);
    av_frame_free(&m_last);
    av_frame_free(&m_shown);
}

bool Channel::OpenFile(const std::string &path)
{
    m_file = FileSource::Open(path);
    if (!m_file)
        return false;
    m_paceMs = m_file->FirstMs();
    return true;
}

bool Channel::Start()
{
    if (std::this_thread::get_id() == m_threadId.load())
        return false;
    std::lock_guard<std::mutex> g(m_stopMutex);
    if (m_started || m_stop.load())
        return false;
    if (!m_packet || !m_frame || !m_last)
        return false;
    m_started = true;
    m_running.store(true);
    m_thread = std::thread([self = shared_from_this()] { self->Run(); });
    return true;
}

void Channel::Stop()
{
    m_stop.store(true);
    {
        std::lock_guard<std::mutex> g(m_inMutex);
        m_inCond.notify_all();
    }
    // Called from one of our own callbacks: the thread ends when the callback returns.
    if (std::this_thread::get_id() == m_threadId.load())
        return;
    std::lock_guard<std::mutex> g(m_stopMutex);
    if (m_thread.joinable())
        m_thread.join();
    m_running.store(false);
}

// ---------------------------------------------------------------------------------------------
// Input side (any thread)

bool Channel::Input(const char *data, int length, int dataType)
{
    if (!data || length <= 0 || m_kind != Kind::Stream)
        return false;
    if (!Take(data, size_t(length), dataType))
        return false;
    // Woken after the lock is let go, so the decode thread does not wake into a held lock.
    m_inCond.notify_one();
    return true;
}

// Input lock taken here. Keeps one input call's bytes; false when they do not fit.
bool Channel::Take(const char *data, size_t n, int dataType)
{
    std::lock_guard<std::mutex> g(m_inMutex);
    if (dataType == kDataTalkG711A || dataType == kDataTalkG711U) {
        if (m_rawAudioBytes + n > std::min(m_capacity, kRawAudioLimit))
            return false;
        m_rawAudio.emplace_back(dataType, std::vector<uint8_t>(data, data + n));
        m_rawAudioBytes += n;
        return true;
    }
    const size_t used = m_in.size() - m_inStart;
    if (used + n > m_capacity)
        return false; // full: refuse, never wait
    if (m_inStart == m_in.size()) {
        m_in.clear();
        m_inStart = 0;
    } else if (m_inStart > 0 && (m_inStart >= used || m_in.size() + n > m_in.capacity())) {
        m_in.erase(m_in.begin(), m_in.begin() + ptrdiff_t(m_inStart));
        m_inStart = 0;
    }
    m_in.insert(m_in.end(), data, data + n);
    m_inTotal += n;
    if (m_arrivals.size() >= kArrivalLimit)
        m_arrivals.pop_front();
    m_arrivals.push_back({m_inTotal, Clock::now()});
    return true;
}

size_t Channel::BufferedBytes()
{
    std::lock_guard<std::mutex> g(m_inMutex);
    return m_in.size() - m_inStart + m_rawAudioBytes;
}

void Channel::ResetSource()
{
    std::lock_guard<std::mutex> g(m_inMutex);
    m_in.clear();
    m_in.shrink_to_fit();
    m_inStart = 0;
    m_outTotal = m_inTotal;
    m_keyScanEnd = 0;
    m_arrivals.clear();
    m_rawAudio.clear();
    m_rawAudioBytes = 0;
    m_sourceReset = true;
}

bool Channel::Pause(bool pause)
{
    std::lock_guard<std::mutex> g(m_inMutex);
    if (!pause)
        m_stepRequests = 0;
    if (m_paused != pause)
        m_resetPacing = true;
    m_paused = pause;
    m_inCond.notify_all();
    return true;
}

bool Channel::SpeedStep(int delta)
{
    std::lock_guard<std::mutex> g(m_inMutex);
    int next = std::clamp(m_speedStep + delta, -4, 4);
    m_speedStep = next;
    m_resetPacing = true;
    m_inCond.notify_all();
    return true;
}

bool Channel::StepForward()
{
    std::lock_guard<std::mutex> g(m_inMutex);
    m_paused = true;
    ++m_stepRequests;
    m_inCond.notify_all();
    return true;
}

bool Channel::StepBack()
{
    if (m_kind != Kind::File)
        return false;
    std::lock_guard<std::mutex> g(m_inMutex);
    m_paused = true;
    m_stepRequests = 0;
    m_stepBackRequest = true;
    m_inCond.notify_all();
    return true;
}

bool Channel::Refresh()
{
    std::lock_guard<std::mutex> g(m_inMutex);
    m_refreshRequest = true;
    m_inCond.notify_all();
    return true;
}

float Channel::Position()
{
    std::lock_guard<std::mutex> g(m_lastMutex);
    return m_position;
}

bool Channel::Seek(float position)
{
    if (m_kind != Kind::File || !(position >= 0.0f))
        return false;
    std::lock_guard<std::mutex> g(m_inMutex);
    m_seekRequest = std::min(position, 1.0f);
    m_inCond.notify_all();
    return true;
}

bool Channel::OsdTime(int64_t *timeMs)
{
    std::lock_guard<std::mutex> g(m_lastMutex);
    if (!m_haveLastTime)
        return false;
    *timeMs = m_lastTimeMs;
    return true;
}

void Channel::PasswordChanged()
{
    std::lock_guard<std::mutex> g(m_inMutex);
    ++m_passwordChanges;
    m_inCond.notify_all();
}

bool Channel::StartRecord(const std::string &fileName, int type)
{
    streamformat::SystemHeader system;
    bool haveSystem;
    {
        std::lock_guard<std::mutex> g(m_lastMutex);
        system = m_systemCopy;
        haveSystem = m_haveSystemCopy;
    }
    std::lock_guard<std::mutex> g(m_recMutex);
    if (m_recorder) {
        m_recorder->Close();
        m_recorder.reset();
    }
    m_recorder = Recorder::Create(fileName, type, haveSystem ? &system : nullptr);
    m_recording.store(m_recorder != nullptr);
    return m_recorder != nullptr;
}

bool Channel::StopRecord()
{
    std::lock_guard<std::mutex> g(m_recMutex);
    if (!m_recorder)
        return false;
    bool ok = m_recorder->Close();
    m_recorder.reset();
    m_recording.store(false);
    return ok;
}

int Channel::RecordError()
{
    std::lock_guard<std::mutex> g(m_recMutex);
    return m_recorder ? m_recorder->Error() : 0;
}

bool Channel::Snapshot(const std::string &fileName, int type)
{
    AVFrame *copy = nullptr;
    {
        std::lock_guard<std::mutex> g(m_lastMutex);
        if (m_last && m_last->buf[0])
            copy = av_frame_clone(m_last);
    }
    if (!copy)
        return false;
    bool ok = WritePicture(copy, fileName, type);
    av_frame_free(&copy);
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Decode thread

void Channel::Run()
{
    m_threadId.store(std::this_thread::get_id());
    pthread_setname_np(pthread_self(), "playlib-decode"); // for top -H and debuggers
    Block b;
    while (!Stopping()) {
        Next r = m_kind == Kind::Stream ? NextStreamBlock(b) : NextFileBlock(b);
        if (r == Next::Stop)
            break;
        if (r == Next::Idle)
            continue;
        if (r == Next::End) {
            DrainDecoder();
            {
                std::lock_guard<std::mutex> g(m_lastMutex);
                m_position = 1.0f;
            }
            if (!m_endReported) {
                m_endReported = true;
                PLAYAPI_FILE_END_CALLBACK cb;
                void *user;
                m_port->GetFileEnd(&cb, &user);
                if (cb && !Stopping())
                    cb(m_portNumber, user);
            }
            continue;
        }
        if (b.isSystem) {
            HandleSystemHeader(b.system);
            Record(b, false);
            continue;
        }
        if (b.rawAudio) {
            HandleAudio(b);
            continue;
        }
        if (m_haveSequence && b.frame.sequence != m_lastSequence + 1)
            m_needKey = true; // frames went missing: wait for the next key frame
        m_haveSequence = true;
        m_lastSequence = b.frame.sequence;
        const bool video = IsVideoCodec(b.frame.codec);
        if (!video && !IsAudioCodec(b.frame.codec))
            continue;
        bool locked = CheckLocked();
        if (locked && m_kind == Kind::File) {
            // A file that waits for its password would otherwise run to its end unseen, and
            // its window would close before anyone could give the password.
            if (!WaitForPassword())
                continue; // closed, moved or stepped back first: the frame is not shown
            locked = false;
        }
        // A live stream's frames are recorded also while it waits for its password: the block
        // file keeps the stream's protection (the recorder decides), and plays once the
        // password is given.
        Record(b, locked);
        if (locked)
            continue;
        if (video)
            HandleVideo(b);
        else
            HandleAudio(b);
    }
    m_running.store(false);
}

// Serves pending refresh requests; called with the input lock held, releases it around the
// callback.
void Channel::ServeRefresh(std::unique_lock<std::mutex> &lk)
{
    if (!m_refreshRequest)
        return;
    m_refreshRequest = false;
    if (!m_shown->buf[0] && m_shownPicture.data.empty())
        return;
    lk.unlock();
    if (m_shown->buf[0])
        DisplayFrame(m_shown);
    else
        Display(m_shownPicture);
    lk.lock();
}

Channel::Next Channel::NextStreamBlock(Block &b)
{
    std::unique_lock<std::mutex> lk(m_inMutex);
    for (;;) {
        if (Stopping())
            return Next::Stop;
        ServeRefresh(lk);
        if (m_sourceReset) {
            m_sourceReset = false;
            m_needKey = true;
            m_haveSequence = false;
            m_smoothMs = -1;
        }
        if (m_paused && m_stepRequests == 0) {
            m_inCond.wait(lk);
            continue;
        }
        if (!m_rawAudio.empty()) {
            auto item = std::move(m_rawAudio.front());
            m_rawAudio.pop_front();
            m_rawAudioBytes -= item.second.size();
            b.isSystem = false;
            b.rawAudio = true;
            b.frame = FrameHeader{};
            b.frame.codec = item.first == kDataTalkG711U ? kCodecG711U : kCodecG711A;
            b.payload = std::move(item.second);
            return Next::Block;
        }
        const uint8_t *data = m_in.data() + m_inStart;
        const size_t avail = m_in.size() - m_inStart;
        ParsedBlock p = ParseBlock(data, avail);
        switch (p.status) {
        case ParseStatus::kSystemHeader:
            b.isSystem = true;
            b.rawAudio = false;
            b.system = p.system;
            Consume(p.consumed);
            return Next::Block;
        case ParseStatus::kFrame:
            if (m_mode.load() == PLAYAPI_STREAM_REALTIME && IsVideoCodec(p.frame.codec) &&
                Clock::now() - ArrivalOf(m_outTotal + p.consumed) > kLiveLagLimit &&
                SkipToNewestKeyFrame())
                continue;
            b.isSystem = false;
            b.rawAudio = false;
            b.frame = p.frame;
            b.payload.assign(p.payload, p.payload + p.frame.payloadLength);
            Consume(p.consumed);
            return Next::Block;
        case ParseStatus::kDamaged:
            // Skipped bytes that held a frame show up as a gap in the sequence numbers.
            Consume(p.consumed);
            continue;
        case ParseStatus::kNeedMore:
            m_inCond.wait(lk);
            continue;
        }
    }
}

// Input lock held. Marks n unread bytes as read.
void Channel::Consume(size_t n)
{
    m_inStart += n;
    m_outTotal += n;
}

// Input lock held. When the byte that ends at absolute offset `end` arrived (the input call
// that delivered it); now when unknown.
Clock::time_point Channel::ArrivalOf(uint64_t end)
{
    while (!m_arrivals.empty() && m_arrivals.front().first < end)
        m_arrivals.pop_front();
    return m_arrivals.empty() ? Clock::now() : m_arrivals.front().second;
}

// Input lock held. Drops the unread frames before the newest complete video key frame of the
// buffer (the stream fell behind). False when there is no later key frame to go to.
bool Channel::SkipToNewestKeyFrame()
{
    const uint8_t *data = m_in.data();
    const size_t size = m_in.size();
    // Blocks an earlier scan walked without finding a key frame are not walked again.
    size_t pos = m_inStart;
    if (m_keyScanEnd > m_outTotal && m_keyScanEnd - m_outTotal <= size - m_inStart)
        pos += size_t(m_keyScanEnd - m_outTotal);
    size_t newest = m_inStart;
    FrameHeader f;
    while (pos < size) {
        if (DecodeFrameHeader(data + pos, size - pos, &f)) {
            if (f.payloadLength > kMaxPayloadLength ||
                f.payloadLength > size - pos - kFrameHeaderSize)
                break;
            if (f.keyFrame && IsVideoCodec(f.codec))
                newest = pos;
            pos += kFrameHeaderSize + f.payloadLength;
        } else if (DecodeSystemHeader(data + pos, size - pos, nullptr)) {
            pos += kSystemHeaderSize;
        } else {
            break; // damaged or incomplete: the normal parse deals with it
        }
    }
    if (newest == m_inStart) {
        m_keyScanEnd = m_outTotal + (pos - m_inStart);
        return false;
    }
    Consume(newest - m_inStart);
    // The skip is no loss when it lands on a key frame, but the header scan does not check the
    // payload: should that key frame prove damaged, the frames after it must not be decoded
    // against the pictures from before the skip.
    m_haveSequence = false;
    m_needKey = true;
    return true;
}

Channel::Next Channel::NextFileBlock(Block &b)
{
    {
        std::unique_lock<std::mutex> lk(m_inMutex);
        for (;;) {
            if (Stopping())
                return Next::Stop;
            ServeRefresh(lk);
            if (m_seekRequest >= 0.0f || m_stepBackRequest) {
                int64_t target;
                if (m_stepBackRequest) {
                    m_stepBackRequest = false;
                    int64_t current;
                    {
                        std::lock_guard<std::mutex> g(m_lastMutex);
                        current = m_haveLastTime ? m_lastTimeMs : m_file->FirstMs();
                    }
                    if (current <= m_file->FirstMs())
                        continue; // nothing before the first
                    m_stepBackTargetMs = current;
                    m_heldPicture.data.clear();
                    target = current - 1;
                } else {
                    const int64_t first = m_file->FirstMs(), last = m_file->LastMs();
                    target = first + int64_t(double(last - first) * m_seekRequest + 0.5);
                    m_seekRequest = -1.0f;
                    m_skipUntilMs = target;
                    m_stepBackTargetMs = -1;
                    // A paused file shows the picture it was moved to.
                    if (m_paused)
                        m_stepRequests = std::max(m_stepRequests, 1);
                }
                lk.unlock();
                m_file->Seek(target);
                if (m_codec)
                    avcodec_flush_buffers(m_codec);
                m_needKey = true;
                m_haveSequence = false;
                m_endReported = false;
                lk.lock();
                m_resetPacing = true;
                continue;
            }
            if (m_endReported || (m_paused && m_stepRequests == 0 && m_stepBackTargetMs < 0)) {
                m_inCond.wait(lk);
                continue;
            }
            break;
        }
    }
    if (!m_file->Next(b))
        return Next::End;
    return Next::Block;
}

void Channel::HandleSystemHeader(const SystemHeader &h)
{
    m_system = h;
    m_haveSystem = true;
    m_needKey = true;
    m_checkedPasswordGeneration = UINT32_MAX; // check the password against this header
    std::lock_guard<std::mutex> g(m_lastMutex);
    m_systemCopy = h;
    m_haveSystemCopy = true;
}

bool Channel::CheckLocked()
{
    if (!m_haveSystem || !(m_system.flags & kFlagPasswordRequired))
        return false;
    const uint32_t generation = m_port->GetPasswordGeneration();
    if (generation == m_checkedPasswordGeneration)
        return m_locked;
    uint32_t seen;
    bool none = false;
    const bool opens = m_port->PasswordOpens(m_system, &seen, &none);
    m_checkedPasswordGeneration = seen;
    if (opens) {
        if (m_locked)
            m_needKey = true;
        m_locked = false;
    } else {
        m_locked = true;
        ReportPassword(none ? kNeedPasswordMissing : kNeedPasswordWrong);
    }
    return m_locked;
}

// A file stays at its first locked frame until a password that matches is set: true then;
// false when it is stopped, moved or stepped back first.
bool Channel::WaitForPassword()
{
    for (;;) {
        uint64_t seen;
        {
            std::lock_guard<std::mutex> g(m_inMutex);
            seen = m_passwordChanges;
        }
        // Looked at after the count was read: a password set from here on wakes the wait.
        if (!CheckLocked())
            return true;
        std::unique_lock<std::mutex> lk(m_inMutex);
        const auto interrupted = [&] {
            return Stopping() || m_seekRequest >= 0.0f || m_stepBackRequest;
        };
        while (!interrupted() && m_passwordChanges == seen)
            m_inCond.wait(lk);
        if (interrupted())
            return false;
    }
}

bool Channel::StreamLocked()
{
    streamformat::SystemHeader system;
    {
        std::lock_guard<std::mutex> g(m_lastMutex);
        if (!m_haveSystemCopy)
            return false;
        system = m_systemCopy;
    }
    if (!(system.flags & kFlagPasswordRequired))
        return false;
    uint32_t generation;
    return !m_port->PasswordOpens(system, &generation);
}

void Channel::ReportPassword(int code)
{
    PLAYAPI_NEED_PASSWORD_CALLBACK cb;
    void *user;
    m_port->GetNeedPassword(&cb, &user);
    if (cb && !Stopping())
        cb(m_portNumber, code, user);
}

void Channel::Record(const Block &b, bool locked)
{
    if (!m_recording.load(std::memory_order_relaxed))
        return;
    std::lock_guard<std::mutex> g(m_recMutex);
    if (m_recorder && (!locked || m_recorder->KeepsDecodePassword()))
        m_recorder->Write(b);
}

void Channel::HandleAudio(const Block &b)
{
    bool on;
    int volume;
    m_port->GetSound(&on, &volume);
    if (!on || b.payload.empty() || !IsAudioCodec(b.frame.codec))
        return;
    DecodeG711(b.frame.codec, b.payload.data(), b.payload.size(), volume, m_pcm);
    AudioOut::Play(m_pcm.data(), m_pcm.size());
}

// Decoded pictures whose planes can lie one after the other as the display callback wants them
// (rows of the plane widths, no padding between planes) are decoded that way, so that they go to
// the callback without a copy: the decoder then needs every row of every plane to start on its
// alignment, and writes only inside the size it asks for. The buffer ends with room for the rows
// the decoder's motion compensation reads beyond a plane. Other sizes (CIF's chroma rows are 176
// bytes) and formats get the decoder's own buffers. The choice depends on the size alone, so one
// stream never mixes the two layouts.
int Channel::GetFrameBuffer(AVCodecContext *ctx, AVFrame *frame, int flags)
{
    auto *self = static_cast<Channel *>(ctx->opaque);
    const int w = frame->width, h = frame->height;
    if (frame->format != AV_PIX_FMT_YUV420P && frame->format != AV_PIX_FMT_YUVJ420P)
        return avcodec_default_get_buffer2(ctx, frame, flags);
    int alignedW = w, alignedH = h;
    int align[AV_NUM_DATA_POINTERS] = {};
    avcodec_align_dimensions2(ctx, &alignedW, &alignedH, align);
    if (w <= 0 || h <= 0 || w % 2 || h % 16 || align[0] <= 0 || align[1] <= 0 || align[2] <= 0 ||
        w % align[0] || (w / 2) % align[1] || (w / 2) % align[2])
        return avcodec_default_get_buffer2(ctx, frame, flags);
    const size_t luma = size_t(w) * size_t(h);
    const size_t bytes =
        luma + luma / 2 + size_t(alignedH - h + 2) * size_t(w) + AV_INPUT_BUFFER_PADDING_SIZE;
    if (!self->m_framePool || self->m_framePoolSize != bytes) {
        av_buffer_pool_uninit(&self->m_framePool); // buffers still out free themselves
        self->m_framePool = av_buffer_pool_init(bytes, av_buffer_alloc);
        self->m_framePoolSize = self->m_framePool ? bytes : 0;
        if (!self->m_framePool)
            return AVERROR(ENOMEM);
    }
    frame->buf[0] = av_buffer_pool_get(self->m_framePool);
    if (!frame->buf[0])
        return AVERROR(ENOMEM);
    uint8_t *base = frame->buf[0]->data;
    frame->data[0] = base;
    frame->data[1] = base + luma;
    frame->data[2] = base + luma + luma / 4;
    frame->linesize[0] = w;
    frame->linesize[1] = frame->linesize[2] = w / 2;
    frame->extended_data = frame->data;
    return 0;
}

// The frame's planes lie as the display callback wants them: Y, then Cb, then Cr, each row as
// wide as the plane.
bool Channel::IsContiguous(const AVFrame *f)
{
    if (f->format != AV_PIX_FMT_YUV420P && f->format != AV_PIX_FMT_YUVJ420P)
        return false;
    const int w = f->width, h = f->height;
    if (w <= 0 || h <= 0 || (w | h) & 1)
        return false;
    const size_t luma = size_t(w) * size_t(h);
    return f->linesize[0] == w && f->linesize[1] == w / 2 && f->linesize[2] == w / 2 &&
           f->data[1] == f->data[0] + luma && f->data[2] == f->data[1] + luma / 4;
}

bool Channel::EnsureDecoder(uint8_t codec)
{
    if (m_codec && m_codecId == codec)
        return true;
    CloseDecoder();
    const AVCodec *dec =
        avcodec_find_decoder(codec == kCodecH265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    if (!dec)
        return false;
    m_codec = avcodec_alloc_context3(dec);
    if (!m_codec)
        return false;
    m_codec->thread_count = 1;
    // No threading of any kind: left at its default, the frame threading asked for made the
    // decoder warn on every open that our buffer callback is not marked thread-safe.
    m_codec->thread_type = 0;
    m_codec->flags |= AV_CODEC_FLAG_LOW_DELAY;
    m_codec->opaque = this;
    m_codec->get_buffer2 = &Channel::GetFrameBuffer;
    if (avcodec_open2(m_codec, dec, nullptr) < 0) {
        avcodec_free_context(&m_codec);
        return false;
    }
    m_codecId = codec;
    return true;
}

void Channel::CloseDecoder()
{
    if (m_codec)
        avcodec_free_context(&m_codec);
    m_codecId = 0;
}

void Channel::HandleVideo(const Block &b)
{
    if (m_needKey) {
        if (!b.frame.keyFrame)
            return;
        m_needKey = false;
    }
    if (!EnsureDecoder(b.frame.codec))
        return;
    av_packet_unref(m_packet);
    AVBufferRef *bytes = PacketBuffer(b.payload.size());
    if (!bytes)
        return;
    m_packet->buf = bytes;
    m_packet->data = bytes->data;
    m_packet->size = int(b.payload.size());
    std::memcpy(m_packet->data, b.payload.data(), b.payload.size());
    std::memset(m_packet->data + b.payload.size(), 0, AV_INPUT_BUFFER_PADDING_SIZE);
    m_packet->pts = FrameTimeMs(b.frame);
    if (b.frame.keyFrame)
        m_packet->flags |= AV_PKT_FLAG_KEY;
    int rc = avcodec_send_packet(m_codec, m_packet);
    if (rc < 0 && rc != AVERROR(EAGAIN)) {
        m_needKey = true;
        return;
    }
    DeliverDecoded();
}

// A packet's bytes: a buffer of a pool, so that a frame costs no allocation once the stream
// runs. A frame larger than the pool's buffers (a key frame, mostly) starts a pool of larger ones;
// the old pool goes once the decoder lets go of its last buffer.
AVBufferRef *Channel::PacketBuffer(size_t n)
{
    constexpr size_t kStep = 16 * 1024;
    const size_t need = n + AV_INPUT_BUFFER_PADDING_SIZE;
    if (!m_packetPool || need > m_packetPoolSize) {
        av_buffer_pool_uninit(&m_packetPool);
        m_packetPoolSize = (need + kStep - 1) / kStep * kStep;
        m_packetPool = av_buffer_pool_init(m_packetPoolSize, nullptr);
        if (!m_packetPool)
            return nullptr;
    }
    return av_buffer_pool_get(m_packetPool);
}

void Channel::DrainDecoder()
{
    if (!m_codec)
        return;
    if (avcodec_send_packet(m_codec, nullptr) >= 0)
        DeliverDecoded();
    avcodec_flush_buffers(m_codec);
    // A stepped-back picture that never met its target (the file ended first) is shown now.
    if (m_stepBackTargetMs >= 0) {
        m_stepBackTargetMs = -1;
        if (!m_heldPicture.data.empty())
            ShowHeldPicture();
    }
}

bool Channel::DeliverDecoded()
{
    bool any = false;
    while (!Stopping()) {
        int rc = avcodec_receive_frame(m_codec, m_frame);
        if (rc < 0)
            break;
        any = true;
        const int64_t ms = m_frame->best_effort_timestamp != AV_NOPTS_VALUE
                               ? m_frame->best_effort_timestamp
                               : m_frame->pts;
        {
            std::lock_guard<std::mutex> g(m_lastMutex);
            av_frame_unref(m_last);
            av_frame_ref(m_last, m_frame);
        }
        if (m_skipUntilMs >= 0) {
            if (ms < m_skipUntilMs) {
                av_frame_unref(m_frame);
                continue;
            }
            m_skipUntilMs = -1;
        }
        if (m_stepBackTargetMs >= 0) {
            if (ms < m_stepBackTargetMs) {
                ConvertFrame(m_frame, m_heldPicture);
                m_heldPicture.timeMs = ms;
                av_frame_unref(m_frame);
                continue;
            }
            m_stepBackTargetMs = -1;
            ConsumeStep();
            if (!m_heldPicture.data.empty()) {
                av_frame_unref(m_frame);
                UpdateTime(m_heldPicture.timeMs);
                ShowHeldPicture();
            } else {
                UpdateTime(ms);
                ShowFrame();
            }
            continue;
        }
        // The frame is converted for its callback only once its time has come, so that no
        // picture buffer waits through the pacing.
        if (m_kind == Kind::File || m_mode.load() != PLAYAPI_STREAM_REALTIME)
            Pace(ms);
        else
            Smooth(ms);
        if (Stopping()) {
            av_frame_unref(m_frame);
            break;
        }
        ConsumeStep();
        UpdateTime(ms);
        ShowFrame();
    }
    return any;
}

// Shows the decoded frame and keeps it (a reference, the decoder's own buffer) for a refresh.
void Channel::ShowFrame()
{
    DisplayFrame(m_frame);
    av_frame_unref(m_shown);
    av_frame_move_ref(m_shown, m_frame);
    std::vector<uint8_t>().swap(m_shownPicture.data);
}

// Shows the picture held by a step back and keeps it for a refresh.
void Channel::ShowHeldPicture()
{
    m_shownPicture = std::move(m_heldPicture);
    m_heldPicture = Picture();
    av_frame_unref(m_shown);
    Display(m_shownPicture);
}

void Channel::DisplayFrame(AVFrame *frame)
{
    if (Stopping())
        return;
    PLAYAPI_DISPLAY_CALLBACK cb;
    void *user;
    m_port->GetDisplay(&cb, &user);
    if (!cb)
        return;
    // A picture decoded in place as the callback wants it goes out as it is, unless a colour
    // adjustment has to change it (the decoder still predicts from it).
    if (IsContiguous(frame) && m_port->GetColour().IsNeutral()) {
        Showing showing{m_portNumber, frame, nullptr, {}};
        ShowingScope scope(&showing);
        cb(m_portNumber, reinterpret_cast<const char *>(frame->data[0]), int(PictureBytes(frame)),
           frame->width, frame->height, 0, 0, user);
        return;
    }
    Picture pic;
    pic.data = SharedDisplayBuffers().Take(PictureBytes(frame));
    ConvertFrame(frame, pic);
    if (!pic.data.empty()) {
        const char *data = reinterpret_cast<const char *>(pic.data.data());
        const int size = int(pic.data.size());
        Showing showing{m_portNumber, nullptr, &pic.data, {}};
        ShowingScope scope(&showing);
        cb(m_portNumber, data, size, pic.width, pic.height, 0, 0, user);
    }
    // Empty when the receiver kept it: it goes back once let go.
    SharedDisplayBuffers().Give(std::move(pic.data));
}

// A picture shown while paused uses up one single-step request.
void Channel::ConsumeStep()
{
    std::lock_guard<std::mutex> g(m_inMutex);
    if (m_paused && m_stepRequests > 0)
        --m_stepRequests;
}

void Channel::UpdateTime(int64_t ms)
{
    std::lock_guard<std::mutex> g(m_lastMutex);
    m_lastTimeMs = ms;
    m_haveLastTime = true;
    if (m_kind == Kind::File && m_file) {
        const int64_t first = m_file->FirstMs(), last = m_file->LastMs();
        m_position = last > first
                         ? float(std::clamp(double(ms - first) / double(last - first), 0.0, 1.0))
                         : 0.0f;
    }
}

void Channel::Pace(int64_t ms)
{
    std::unique_lock<std::mutex> lk(m_inMutex);
    if (m_paused || m_stepBackTargetMs >= 0) {
        m_resetPacing = true;
        return;
    }
    if (m_resetPacing || m_paceSpeedStep != m_speedStep || ms < m_paceMs ||
        ms - m_paceMs > kPacingGapMs) {
        m_resetPacing = false;
        m_paceSpeedStep = m_speedStep;
        m_paceSteady = Clock::now();
        m_paceMs = ms;
        return;
    }
    const double scale = std::ldexp(1.0, -m_speedStep);
    const auto target =
        m_paceSteady + std::chrono::microseconds(int64_t(double(ms - m_paceMs) * 1000.0 * scale));
    while (!Stopping() && m_seekRequest < 0.0f && !m_stepBackRequest && !m_resetPacing) {
        if (m_paused) {
            m_inCond.wait(lk);
            continue;
        }
        if (Clock::now() >= target)
            break;
        m_inCond.wait_until(lk, target);
    }
    if (m_resetPacing) {
        m_resetPacing = false;
        m_paceSpeedStep = m_speedStep;
        m_paceSteady = Clock::now();
        m_paceMs = ms;
    }
}

// Live pictures go out as they are decoded, except that pictures arriving together (the network
// or the device held them back) are shown at the stream's cadence rather than one straight after
// the other, where every window but the last would be replaced before anyone saw it: each waits
// for three quarters of its frame-time distance to the picture shown before (so that the delay a
// burst adds drains away), while no more than the display buffer's pictures are waiting to be
// decoded. More than that is a stream behind, shown as fast as it decodes.
void Channel::Smooth(int64_t ms)
{
    const int frames = m_displayFrames.load();
    const int64_t gap = ms - m_smoothMs;
    if (frames > 1 && m_smoothMs >= 0 && gap > 0 && gap < kSmoothGapLimitMs) {
        const auto due = m_smoothShown + std::chrono::microseconds(gap * 750);
        std::unique_lock<std::mutex> lk(m_inMutex);
        // Every input wakes the wait: the count of waiting pictures is looked at again.
        while (!Stopping() && !m_paused && !m_sourceReset && Clock::now() < due &&
               UnreadBlocks() < size_t(frames))
            m_inCond.wait_until(lk, due);
    }
    m_smoothShown = Clock::now();
    m_smoothMs = ms;
}

// Input lock held. Blocks taken in and not read yet (one per input call, as sources deliver
// them).
size_t Channel::UnreadBlocks()
{
    size_t n = 0;
    for (auto it = m_arrivals.rbegin(); it != m_arrivals.rend() && it->first > m_outTotal; ++it)
        ++n;
    return n;
}

void Channel::Display(const Picture &pic)
{
    if (Stopping() || pic.data.empty())
        return;
    PLAYAPI_DISPLAY_CALLBACK cb;
    void *user;
    m_port->GetDisplay(&cb, &user);
    if (!cb)
        return;
    cb(m_portNumber, reinterpret_cast<const char *>(pic.data.data()), int(pic.data.size()),
       pic.width, pic.height, 0, 0, user);
}

void Channel::BuildLut(const Colour &c)
{
    // Brightness shifts luma by up to +-128, contrast scales it around mid grey (64 = 1x).
    const double contrast = double(c.contrast) / 64.0;
    const int shift = (c.brightness - 64) * 2;
    for (int i = 0; i < 256; ++i) {
        double v = (double(i) - 128.0) * contrast + 128.0 + shift;
        m_lutY[i] = uint8_t(std::clamp(int(std::lround(v)), 0, 255));
    }
    m_lutColour = c;
    m_lutValid = true;
}

size_t Channel::PictureBytes(const AVFrame *f)
{
    const size_t ySize = size_t(f->width & ~1) * size_t(f->height & ~1);
    return ySize + ySize / 2;
}

void Channel::ConvertFrame(AVFrame *f, Picture &out)
{
    const int w = f->width & ~1, h = f->height & ~1;
    out.width = w;
    out.height = h;
    const size_t ySize = size_t(w) * size_t(h);
    const size_t cSize = ySize / 4;
    out.data.resize(ySize + 2 * cSize);
    uint8_t *y = out.data.data();
    uint8_t *u = y + ySize;
    uint8_t *v = u + cSize;
    if (f->format == AV_PIX_FMT_YUV420P || f->format == AV_PIX_FMT_YUVJ420P) {
        for (int r = 0; r < h; ++r)
            std::memcpy(y + size_t(r) * w, f->data[0] + ptrdiff_t(r) * f->linesize[0], size_t(w));
        for (int r = 0; r < h / 2; ++r) {
            std::memcpy(u + size_t(r) * (w / 2), f->data[1] + ptrdiff_t(r) * f->linesize[1],
                        size_t(w / 2));
            std::memcpy(v + size_t(r) * (w / 2), f->data[2] + ptrdiff_t(r) * f->linesize[2],
                        size_t(w / 2));
        }
    } else {
        m_sws = sws_getCachedContext(m_sws, f->width, f->height, AVPixelFormat(f->format), w, h,
                                     AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!m_sws) {
            out.data.clear();
            return;
        }
        uint8_t *dst[4] = {y, u, v, nullptr};
        int stride[4] = {w, w / 2, w / 2, 0};
        sws_scale(m_sws, f->data, f->linesize, 0, f->height, dst, stride);
    }

    const Colour c = m_port->GetColour();
    if (c.IsNeutral())
        return;
    if (!m_lutValid || std::memcmp(&c, &m_lutColour, sizeof c) != 0)
        BuildLut(c);
    if (c.brightness != 64 || c.contrast != 64)
        for (size_t i = 0; i < ySize; ++i)
            y[i] = m_lutY[y[i]];
    if (c.saturation != 64 || c.hue != 64) {
        // Saturation scales the chroma vector, hue turns it (64 = unchanged, 1..128 = +-180
        // degrees).
        const double sat = double(c.saturation) / 64.0;
        const double angle = double(c.hue - 64) / 64.0 * M_PI;
        const int cs = int(std::lround(std::cos(angle) * sat * 1024.0));
        const int sn = int(std::lround(std::sin(angle) * sat * 1024.0));
        for (size_t i = 0; i < cSize; ++i) {
            const int du = int(u[i]) - 128, dv = int(v[i]) - 128;
            const int nu = (du * cs - dv * sn) / 1024 + 128;
            const int nv = (du * sn + dv * cs) / 1024 + 128;
            u[i] = uint8_t(std::clamp(nu, 0, 255));
            v[i] = uint8_t(std::clamp(nv, 0, 255));
        }
    }
}

} // namespace playlib
