// Live streams, talk, playback and download of the vendor network module.
//
// Every media session has a TCP connection of its own to the device and one reader thread that
// receives its frames. A live stream's data flow once the first data callback is set (MediaStart),
// so that nothing before the system header is lost. Callbacks run on the reader thread; removing a
// callback or stopping a session waits for a callback that is running on another thread, so once
// the call returns no callback of that handle runs any more. Called from inside its own callback,
// the same calls return at once (the running callback is the last one). A playback reports its
// position in seconds and a download in bytes written; both say -1 at their end (a playback again
// when a seek after its end plays it on), and -2 once when their connection ended before the end
// (nothing after the client's own stop); a download whose file could not be written ends there
// and says that instead, with the system's error number of the write. A playback's
// data callback returns 1 for a block it took and 0 for one it cannot take yet, which is offered
// again until it is taken or the playback stops.
#include "kestrin.h"
#include "KestrinInternal.h"
#include "kestrin_wire.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kestrin;
using kestrin::internal::SetLastError;

namespace {

constexpr int kDefaultWaitMs = 5000;
constexpr int kSendWaitMs = 2000;
constexpr int kReceiveWaitMs = 100; // a reader looks at a stalled frame this often
constexpr int kRefusedRetryMs =
    10; // a playback block the client refused is offered again after this

struct MediaSession
{
    int handle = 0;
    int kind = kMediaLive;
    int fd = -1;
    std::mutex writeLock;
    std::atomic<bool> closing{false};
    std::thread reader;

    // The callback and the one running call of it.
    std::mutex cbLock;
    std::condition_variable cbIdle;
    KESTRIN_REALDATA_CALLBACK liveCb = nullptr;
    KESTRIN_TALK_CALLBACK talkCb = nullptr;
    void *user = nullptr;
    KESTRIN_DATA_CALLBACK dataCb = nullptr; // playback
    KESTRIN_POS_CALLBACK posCb = nullptr;   // playback, download
    void *posUser = nullptr;
    int32_t total = 0;
    int file = -1; // download target
    int64_t written = 0;
    int writeError = 0;   // the error number of the download's failed write or close; 0: none
    bool started = false; // MediaStart sent
    // A playback or a download is at its end (a playback that is sought again after its end runs
    // on and is not).
    bool endSaid = false;
    bool inCallback = false;
    std::thread::id callbackThread;

    ~MediaSession()
    {
        if (fd >= 0)
            ::close(fd);
        if (file >= 0)
            ::close(file);
    }

    // Runs one callback outside the lock, marked so that a remover can wait for it.
    template <typename Call> void Invoke(std::unique_lock<std::mutex> &l, Call call)
    {
        inCallback = true;
        callbackThread = std::this_thread::get_id();
        l.unlock();
        call();
        l.lock();
        inCallback = false;
        cbIdle.notify_all();
    }

    bool Send(Msg type, const std::vector<uint8_t> &payload)
    {
        std::lock_guard<std::mutex> g(writeLock);
        return SendFrame(fd, type, 0, payload, kSendWaitMs);
    }

    // Waits until no callback runs on another thread. Call with cbLock held.
    void WaitIdle(std::unique_lock<std::mutex> &l)
    {
        cbIdle.wait(l, [&] { return !inCallback || callbackThread == std::this_thread::get_id(); });
    }
};

struct MediaTable
{
    std::mutex lock;
    std::map<int, std::shared_ptr<MediaSession>> sessions;
};

MediaTable &T()
{
    static MediaTable *t = new MediaTable; // reader threads may outlive static destruction
    return *t;
}

std::shared_ptr<MediaSession> FindSession(int handle, int kind)
{
    MediaTable &t = T();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.sessions.find(handle);
    if (it == t.sessions.end() || it->second->kind != kind)
        return nullptr;
    return it->second;
}

// Handles one frame from the device; false ends the session's reading.
bool HandleFrame(MediaSession *s, const FrameHeader &h, const uint8_t *payload, size_t size)
{
    Msg type = static_cast<Msg>(h.type);
    std::unique_lock<std::mutex> l(s->cbLock);
    if (s->closing)
        return false;
    if (type == Msg::MediaData && size >= 4 && (s->liveCb || s->dataCb)) {
        Reader rd(payload, size);
        int32_t dataType = rd.I32();
        const char *data = reinterpret_cast<const char *>(rd.Here());
        int32_t length = static_cast<int32_t>(rd.Remaining());
        if (s->kind == kMediaLive) {
            KESTRIN_REALDATA_CALLBACK cb = s->liveCb;
            void *user = s->user;
            NET_FRAME frame{dataType, data, length};
            s->Invoke(l, [&] { cb(s->handle, &frame, user); });
        } else if (s->kind == kMediaPlayback) {
            s->endSaid = false;
            // The client's flow control: a block it does not take (0, its buffer is full) is
            // offered again a moment later, and nothing more is read meanwhile, so the device
            // sends no faster than the client plays.
            KESTRIN_DATA_CALLBACK cb = s->dataCb;
            void *user = s->user;
            int taken = 0;
            s->Invoke(l, [&] { taken = cb(s->handle, dataType, data, length, user); });
            while (taken == 0) {
                s->cbIdle.wait_for(l, std::chrono::milliseconds(kRefusedRetryMs),
                                   [&] { return s->closing.load() || s->dataCb != cb; });
                if (s->closing || s->dataCb != cb)
                    return !s->closing;
                s->Invoke(l, [&] { taken = cb(s->handle, dataType, data, length, user); });
            }
        }
    } else if (type == Msg::TalkData && s->kind == kMediaTalk && s->talkCb && size > 0) {
        KESTRIN_TALK_CALLBACK cb = s->talkCb;
        void *user = s->user;
        s->Invoke(l, [&] {
            cb(s->handle, reinterpret_cast<const char *>(payload + 1), static_cast<int>(size - 1),
               payload[0], user);
        });
    } else if (type == Msg::DownloadData && s->kind == kMediaDownload && s->file >= 0) {
        // Only this thread writes the file. Bytes beyond the size the device announced end the
        // download as cut short; a write that fails ends it with the write's error.
        if (s->written + static_cast<int64_t>(size) > s->total)
            return false;
        const uint8_t *p = payload;
        size_t left = size;
        while (left > 0) {
            ssize_t k = ::write(s->file, p, left);
            if (k < 0 && errno == EINTR)
                continue;
            if (k <= 0) {
                s->writeError = k < 0 && errno != 0 ? errno : EIO;
                return false;
            }
            p += k;
            left -= static_cast<size_t>(k);
        }
        s->written += static_cast<int64_t>(size);
        if (s->posCb) {
            KESTRIN_POS_CALLBACK cb = s->posCb;
            void *user = s->posUser;
            int current = static_cast<int>(s->written);
            s->Invoke(l, [&] { cb(s->handle, s->total, current, user); });
        }
    } else if (type == Msg::MediaPos && s->kind == kMediaPlayback && s->posCb) {
        s->endSaid = false;
        Reader rd(payload, size);
        int32_t total = rd.I32(), current = rd.I32();
        if (rd.ok()) {
            KESTRIN_POS_CALLBACK cb = s->posCb;
            void *user = s->posUser;
            s->Invoke(l, [&] { cb(s->handle, total, current, user); });
        }
    } else if (type == Msg::MediaEnd && (s->kind == kMediaPlayback || s->kind == kMediaDownload)) {
        if (s->kind == kMediaDownload && (s->file < 0 || s->written != s->total))
            return false; // incomplete: said as cut short, never as finished
        if (s->file >= 0) {
            // Some file systems tell a write that did not reach the disk only here (a quota on a
            // network folder): such a file is not complete.
            const int closed = ::close(s->file);
            s->file = -1;
            if (closed != 0 && errno != EINTR) {
                s->writeError = errno != 0 ? errno : EIO;
                return false;
            }
        }
        s->endSaid = true;
        if (s->posCb) {
            KESTRIN_POS_CALLBACK cb = s->posCb;
            void *user = s->posUser;
            s->Invoke(l, [&] { cb(s->handle, s->total, KESTRIN_POS_END, user); });
        }
    }
    return true;
}

// A playback's or a download's reading ended before the device said it is complete, and not by
// the client's stop: the end cut short is said, once; for a download whose file could not be
// written, with the write's error.
void SayCutShort(MediaSession *s)
{
    if (s->kind != kMediaPlayback && s->kind != kMediaDownload)
        return;
    std::unique_lock<std::mutex> l(s->cbLock);
    if (s->closing || s->endSaid || !s->posCb)
        return;
    s->endSaid = true;
    KESTRIN_POS_CALLBACK cb = s->posCb;
    void *user = s->posUser;
    const int end =
        s->writeError != 0 ? KESTRIN_POS_WRITE_FAILED - s->writeError : KESTRIN_POS_BROKEN;
    s->Invoke(l, [&] { cb(s->handle, s->total, end, user); });
}

// Reads the connection into one buffer and hands out every complete frame in it, so that a
// wake-up costs one read however many frames arrived together. A frame whose bytes stop coming
// for the wait time, a wrong header, a length beyond the limit or a closed connection end the
// reading.
void ReaderLoop(std::shared_ptr<MediaSession> s)
{
    pthread_setname_np(pthread_self(), "kestrin-media"); // for top -H and debuggers
    constexpr size_t kReadChunk = 64 * 1024;
    std::vector<uint8_t> buf;
    size_t begin = 0, end = 0; // unread bytes: [begin, end)
    int64_t stalledSince = -1; // when an incomplete frame last got bytes
    // A blocking receive rather than a poll and a receive: on a virtual machine a system call is
    // dear, and a live stream wakes this thread for every picture. The receive gives up after
    // kReceiveWaitMs so that a stalled frame is noticed; closing shuts the connection down,
    // which ends a receive at once.
    const int flags = ::fcntl(s->fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(s->fd, F_SETFL, flags & ~O_NONBLOCK);
    timeval interval{0, kReceiveWaitMs * 1000};
    ::setsockopt(s->fd, SOL_SOCKET, SO_RCVTIMEO, &interval, sizeof interval);
    while (!s->closing) {
        if (buf.size() - end < kReadChunk) {
            if (begin > 0) { // move the unread bytes to the front first
                std::copy(buf.begin() + static_cast<std::ptrdiff_t>(begin),
                          buf.begin() + static_cast<std::ptrdiff_t>(end), buf.begin());
                end -= begin;
                begin = 0;
            }
            if (buf.size() - end < kReadChunk)
                buf.resize(end + kReadChunk);
        }
        ssize_t k = ::recv(s->fd, buf.data() + end, buf.size() - end, 0);
        if (s->closing)
            break;
        if (k == 0 || (k < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            break; // closed by the device or broken
        if (k > 0) {
            end += static_cast<size_t>(k);
            stalledSince = NowMs();
        }
        bool ok = true;
        while (ok && end - begin >= kHeaderSize) {
            FrameHeader h;
            if (!DecodeHeader(buf.data() + begin, &h) || h.length > kMaxPayload) {
                ok = false;
                break;
            }
            if (end - begin - kHeaderSize < h.length)
                break;
            ok = HandleFrame(s.get(), h, buf.data() + begin + kHeaderSize, h.length);
            begin += kHeaderSize + h.length;
        }
        if (!ok)
            break;
        if (begin == end) {
            begin = end = 0;
            stalledSince = -1;
            // A big frame's buffer is not kept for the small ones that follow.
            if (buf.size() > 4 * kReadChunk)
                std::vector<uint8_t>(kReadChunk).swap(buf);
        } else if (stalledSince >= 0 && NowMs() - stalledSince > kDefaultWaitMs) {
            break; // the rest of a frame never came
        }
    }
    SayCutShort(s.get());
}

// Opens a media connection of the login and starts its reader; 0 and the last error on failure.
// `setup` fills the session's callbacks once the device has accepted, before the reader starts,
// and gives KESTRIN_OK, or the error the open fails with. `extra` follows the open request.
template <typename Setup>
int Open(int login, int kind, int channel, int stream, int waitMs,
         const std::vector<uint8_t> &extra, Setup setup)
{
    internal::LoginPeer peer;
    if (!internal::FindLoginPeer(login, &peer))
        return 0;
    int connectMs = kDefaultWaitMs, tries = 1;
    internal::ConnectSettings(&connectMs, &tries);
    int wait = waitMs > 0 ? waitMs : kDefaultWaitMs;
    int fd = -1;
    for (int i = 0; i < tries && fd < 0; ++i)
        fd = ConnectTcp(peer.host, peer.port, connectMs);
    if (fd < 0)
        return SetLastError(KESTRIN_ERR_CONNECT);
    auto s = std::make_shared<MediaSession>();
    s->fd = fd;
    s->kind = kind;
    FrameHeader h;
    std::vector<uint8_t> payload;
    if (!RecvFrame(fd, &h, &payload, wait) || h.type != static_cast<uint16_t>(Msg::Challenge) ||
        payload.size() != kNonceSize)
        return SetLastError(KESTRIN_ERR_TIMEOUT);
    auto digest = MediaDigest(payload.data(), peer.token.data());
    Writer w;
    w.Bytes(digest.data(), digest.size()).I32(kind).I32(channel).I32(stream);
    w.Bytes(extra.data(), extra.size());
    if (!SendFrame(fd, Msg::MediaOpen, 1, w.Data(), wait) || !RecvFrame(fd, &h, &payload, wait) ||
        h.type != static_cast<uint16_t>(Msg::MediaReply))
        return SetLastError(KESTRIN_ERR_TIMEOUT);
    Reader rd(payload);
    int32_t result = rd.I32();
    if (!rd.ok())
        return SetLastError(KESTRIN_ERR_PROTOCOL);
    // A code this library keeps for its own file is never the device's answer: a device that
    // sends it has refused all the same.
    if (result != 0)
        return SetLastError(result > 0 && result != KESTRIN_ERR_FILE ? result
                                                                     : KESTRIN_ERR_REFUSED);
    if (kind == kMediaPlayback || kind == kMediaDownload) {
        s->total = rd.I32();
        if (!rd.ok())
            return SetLastError(KESTRIN_ERR_PROTOCOL);
    }
    if (const int error = setup(*s); error != KESTRIN_OK)
        return SetLastError(error);
    s->handle = internal::NewHandle();
    {
        MediaTable &t = T();
        std::lock_guard<std::mutex> g(t.lock);
        t.sessions[s->handle] = s;
    }
    s->reader = std::thread(ReaderLoop, s);
    SetLastError(KESTRIN_OK);
    return s->handle;
}

// Ends a session's callbacks and its connection. Called from inside its own callback, the reader
// thread is left to finish on its own once that callback returns.
void Close(const std::shared_ptr<MediaSession> &s)
{
    {
        std::unique_lock<std::mutex> l(s->cbLock);
        s->closing = true;
        s->liveCb = nullptr;
        s->talkCb = nullptr;
        s->dataCb = nullptr;
        s->posCb = nullptr;
        s->WaitIdle(l);
    }
    ::shutdown(s->fd, SHUT_RDWR);
    if (s->reader.joinable()) {
        if (s->reader.get_id() == std::this_thread::get_id())
            s->reader.detach();
        else
            s->reader.join();
    }
}

bool Stop(int handle, int kind)
{
    std::shared_ptr<MediaSession> s;
    {
        MediaTable &t = T();
        std::lock_guard<std::mutex> g(t.lock);
        auto it = t.sessions.find(handle);
        if (it == t.sessions.end() || it->second->kind != kind)
            return SetLastError(KESTRIN_ERR_HANDLE);
        s = it->second;
        t.sessions.erase(it);
    }
    Close(s);
    SetLastError(KESTRIN_OK);
    return true;
}

} // namespace

namespace kestrin {
namespace internal {

void CloseAllMedia()
{
    std::map<int, std::shared_ptr<MediaSession>> all;
    {
        MediaTable &t = T();
        std::lock_guard<std::mutex> g(t.lock);
        all.swap(t.sessions);
    }
    for (auto &kv : all)
        Close(kv.second);
}

} // namespace internal
} // namespace kestrin

extern "C" {

int Kestrin_RealPlay(int login, const NET_REALPLAY_REQ *req, int waitMs)
{
    if (!req || req->channel < 0 || (req->stream != 0 && req->stream != 1))
        return SetLastError(KESTRIN_ERR_PARAM);
    return Open(login, kMediaLive, req->channel, req->stream, waitMs, {},
                [](MediaSession &) { return int(KESTRIN_OK); });
}

bool Kestrin_StopRealPlay(int realHandle)
{
    return Stop(realHandle, kMediaLive);
}

bool Kestrin_SetRealDataCallback(int realHandle, KESTRIN_REALDATA_CALLBACK cb, void *user)
{
    auto s = FindSession(realHandle, kMediaLive);
    if (!s)
        return SetLastError(KESTRIN_ERR_HANDLE);
    bool start;
    {
        std::unique_lock<std::mutex> l(s->cbLock);
        if (s->closing)
            return SetLastError(KESTRIN_ERR_HANDLE);
        s->liveCb = cb;
        s->user = user;
        start = cb && !s->started;
        if (start)
            s->started = true;
    }
    if (start && !s->Send(Msg::MediaStart, {}))
        return SetLastError(KESTRIN_ERR_NETWORK);
    SetLastError(KESTRIN_OK);
    return true;
}

bool Kestrin_RemoveRealDataCallback(int realHandle, KESTRIN_REALDATA_CALLBACK cb, void *user)
{
    auto s = FindSession(realHandle, kMediaLive);
    if (!s)
        return SetLastError(KESTRIN_ERR_HANDLE);
    std::unique_lock<std::mutex> l(s->cbLock);
    if (s->liveCb != cb || s->user != user)
        return SetLastError(KESTRIN_ERR_PARAM); // not the registered pair
    s->liveCb = nullptr;
    s->user = nullptr;
    s->WaitIdle(l);
    SetLastError(KESTRIN_OK);
    return true;
}

bool Kestrin_AudioEnableSend(int realHandle, bool enable)
{
    auto s = FindSession(realHandle, kMediaLive);
    if (!s)
        return SetLastError(KESTRIN_ERR_HANDLE);
    Writer w;
    w.U8(enable ? 1 : 0);
    if (!s->Send(Msg::MediaAudio, w.Data()))
        return SetLastError(KESTRIN_ERR_NETWORK);
    SetLastError(KESTRIN_OK);
    return true;
}

int Kestrin_StartTalk(int login, KESTRIN_TALK_CALLBACK cb, void *user)
{
    return Open(login, kMediaTalk, 0, 0, 0, {}, [&](MediaSession &s) {
        s.talkCb = cb;
        s.user = user;
        return int(KESTRIN_OK);
    });
}

bool Kestrin_SendTalk(int talkHandle, const char *data, int length)
{
    // One talk packet at a time, at most 4096 bytes.
    constexpr int kMaxTalkPacket = 4096;
    if (!data || length <= 0 || length > kMaxTalkPacket)
        return SetLastError(KESTRIN_ERR_PARAM);
    auto s = FindSession(talkHandle, kMediaTalk);
    if (!s)
        return SetLastError(KESTRIN_ERR_HANDLE);
    std::vector<uint8_t> packet(data, data + length);
    if (!s->Send(Msg::TalkData, packet))
        return SetLastError(KESTRIN_ERR_NETWORK);
    SetLastError(KESTRIN_OK);
    return true;
}

bool Kestrin_StopTalk(int talkHandle)
{
    return Stop(talkHandle, kMediaTalk);
}

int Kestrin_PlayBack(int login, const NET_PLAYBACK_REQ *req, KESTRIN_DATA_CALLBACK dataCb,
                     void *dataUser, KESTRIN_POS_CALLBACK posCb, void *posUser)
{
    if (!req || req->channel < 0)
        return SetLastError(KESTRIN_ERR_PARAM);
    const uint8_t *p = reinterpret_cast<const uint8_t *>(req);
    return Open(login, kMediaPlayback, req->channel, 0, 0, std::vector<uint8_t>(p, p + sizeof *req),
                [&](MediaSession &s) {
                    s.dataCb = dataCb;
                    s.user = dataUser;
                    s.posCb = posCb;
                    s.posUser = posUser;
                    return int(KESTRIN_OK);
                });
}

bool Kestrin_StopPlayBack(int playHandle)
{
    return Stop(playHandle, kMediaPlayback);
}

bool Kestrin_PlayBackControl(int playHandle, int code, int value)
{
    if (code < 0 || code > 4)
        return SetLastError(KESTRIN_ERR_PARAM);
    auto s = FindSession(playHandle, kMediaPlayback);
    if (!s)
        return SetLastError(KESTRIN_ERR_HANDLE);
    Writer w;
    w.I32(code).I32(value);
    if (!s->Send(Msg::MediaControl, w.Data()))
        return SetLastError(KESTRIN_ERR_NETWORK);
    SetLastError(KESTRIN_OK);
    return true;
}

int Kestrin_DownloadFile(int login, const NET_RECORD_FILE *file, const char *savePath,
                         KESTRIN_POS_CALLBACK posCb, void *user)
{
    if (!file || !savePath || !*savePath)
        return SetLastError(KESTRIN_ERR_PARAM);
    const uint8_t *p = reinterpret_cast<const uint8_t *>(file);
    // The file is made only once the device has the recording. One that cannot be made is the
    // caller's folder or disk, not the device: it has an error of its own.
    return Open(login, kMediaDownload, file->channel, 0, 0,
                std::vector<uint8_t>(p, p + sizeof *file), [&](MediaSession &s) {
                    s.file = ::open(savePath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                    s.posCb = posCb;
                    s.posUser = user;
                    return s.file >= 0 ? int(KESTRIN_OK) : int(KESTRIN_ERR_FILE);
                });
}

bool Kestrin_StopDownload(int downloadHandle)
{
    return Stop(downloadHandle, kMediaDownload);
}

} // extern "C"
