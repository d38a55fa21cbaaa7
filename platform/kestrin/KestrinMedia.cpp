// Live streams and talk of the vendor network module.
//
// Every media session has a TCP connection of its own to the device and one reader thread that
// receives its frames. A live stream's data flow once the first data callback is set (MediaStart),
// so that nothing before the system header is lost. Callbacks run on the reader thread; removing a
// callback or stopping a session waits for a callback that is running on another thread, so once
// the call returns no callback of that handle runs any more. Called from inside its own callback,
// the same calls return at once (the running callback is the last one).
#include "kestrin.h"
#include "KestrinInternal.h"
#include "kestrin_wire.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kestrin;
using kestrin::internal::SetLastError;

namespace {

constexpr int kDefaultWaitMs = 5000;
constexpr int kSendWaitMs = 2000;
constexpr int kPollMs = 100;

struct MediaSession {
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
    void* user = nullptr;
    bool started = false;              // MediaStart sent
    bool inCallback = false;
    std::thread::id callbackThread;

    ~MediaSession()
    {
        if (fd >= 0)
            ::close(fd);
    }

    bool Send(Msg type, const std::vector<uint8_t>& payload)
    {
        std::lock_guard<std::mutex> g(writeLock);
        return SendFrame(fd, type, 0, payload, kSendWaitMs);
    }

    // Waits until no callback runs on another thread. Call with cbLock held.
    void WaitIdle(std::unique_lock<std::mutex>& l)
    {
        cbIdle.wait(l, [&] { return !inCallback || callbackThread == std::this_thread::get_id(); });
    }
};

struct MediaTable {
    std::mutex lock;
    std::map<int, std::shared_ptr<MediaSession>> sessions;
};

MediaTable& T()
{
    static MediaTable* t = new MediaTable; // reader threads may outlive static destruction
    return *t;
}

std::shared_ptr<MediaSession> FindSession(int handle, int kind)
{
    MediaTable& t = T();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.sessions.find(handle);
    if (it == t.sessions.end() || it->second->kind != kind)
        return nullptr;
    return it->second;
}

void ReaderLoop(std::shared_ptr<MediaSession> s)
{
    while (!s->closing) {
        pollfd p{s->fd, POLLIN, 0};
        int r = ::poll(&p, 1, kPollMs);
        if (r == 0 || (r < 0 && errno == EINTR))
            continue;
        if (r < 0 || s->closing)
            break;
        FrameHeader h;
        std::vector<uint8_t> payload;
        if (!RecvFrame(s->fd, &h, &payload, kDefaultWaitMs))
            break; // closed by the device, broken, or a frame beyond the limit
        Msg type = static_cast<Msg>(h.type);
        std::unique_lock<std::mutex> l(s->cbLock);
        if (s->closing)
            break;
        if (type == Msg::MediaData && s->kind == kMediaLive && s->liveCb && payload.size() >= 4) {
            Reader rd(payload);
            NET_FRAME frame;
            frame.dataType = rd.I32();
            frame.data = reinterpret_cast<const char*>(rd.Here());
            frame.length = static_cast<int32_t>(rd.Remaining());
            KESTRIN_REALDATA_CALLBACK cb = s->liveCb;
            void* user = s->user;
            s->inCallback = true;
            s->callbackThread = std::this_thread::get_id();
            l.unlock();
            cb(s->handle, &frame, user);
            l.lock();
            s->inCallback = false;
            s->cbIdle.notify_all();
        } else if (type == Msg::TalkData && s->kind == kMediaTalk && s->talkCb && !payload.empty()) {
            KESTRIN_TALK_CALLBACK cb = s->talkCb;
            void* user = s->user;
            s->inCallback = true;
            s->callbackThread = std::this_thread::get_id();
            l.unlock();
            cb(s->handle, reinterpret_cast<const char*>(payload.data() + 1), static_cast<int>(payload.size() - 1),
               payload[0], user);
            l.lock();
            s->inCallback = false;
            s->cbIdle.notify_all();
        }
    }
}

// Opens a media connection of the login and starts its reader; 0 and the last error on failure.
int Open(int login, int kind, int channel, int stream, int waitMs, KESTRIN_TALK_CALLBACK talkCb, void* user)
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
    s->talkCb = talkCb;
    s->user = user;
    FrameHeader h;
    std::vector<uint8_t> payload;
    if (!RecvFrame(fd, &h, &payload, wait) || h.type != static_cast<uint16_t>(Msg::Challenge) ||
        payload.size() != kNonceSize)
        return SetLastError(KESTRIN_ERR_TIMEOUT);
    auto digest = MediaDigest(payload.data(), peer.token.data());
    Writer w;
    w.Bytes(digest.data(), digest.size()).I32(kind).I32(channel).I32(stream);
    if (!SendFrame(fd, Msg::MediaOpen, 1, w.Data(), wait) || !RecvFrame(fd, &h, &payload, wait) ||
        h.type != static_cast<uint16_t>(Msg::MediaReply))
        return SetLastError(KESTRIN_ERR_TIMEOUT);
    Reader rd(payload);
    int32_t result = rd.I32();
    if (!rd.ok())
        return SetLastError(KESTRIN_ERR_PROTOCOL);
    if (result != 0)
        return SetLastError(result > 0 ? result : KESTRIN_ERR_REFUSED);
    s->handle = internal::NewHandle();
    {
        MediaTable& t = T();
        std::lock_guard<std::mutex> g(t.lock);
        t.sessions[s->handle] = s;
    }
    s->reader = std::thread(ReaderLoop, s);
    SetLastError(KESTRIN_OK);
    return s->handle;
}

// Ends a session's callbacks and its connection. Called from inside its own callback, the reader
// thread is left to finish on its own once that callback returns.
void Close(const std::shared_ptr<MediaSession>& s)
{
    {
        std::unique_lock<std::mutex> l(s->cbLock);
        s->closing = true;
        s->liveCb = nullptr;
        s->talkCb = nullptr;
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
        MediaTable& t = T();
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
        MediaTable& t = T();
        std::lock_guard<std::mutex> g(t.lock);
        all.swap(t.sessions);
    }
    for (auto& kv : all)
        Close(kv.second);
}

} // namespace internal
} // namespace kestrin

extern "C" {

int Kestrin_RealPlay(int login, const NET_REALPLAY_REQ* req, int waitMs)
{
    if (!req || req->channel < 0 || (req->stream != 0 && req->stream != 1))
        return SetLastError(KESTRIN_ERR_PARAM);
    return Open(login, kMediaLive, req->channel, req->stream, waitMs, nullptr, nullptr);
}

bool Kestrin_StopRealPlay(int realHandle)
{
    return Stop(realHandle, kMediaLive);
}

bool Kestrin_SetRealDataCallback(int realHandle, KESTRIN_REALDATA_CALLBACK cb, void* user)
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

bool Kestrin_RemoveRealDataCallback(int realHandle, KESTRIN_REALDATA_CALLBACK cb, void* user)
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

int Kestrin_StartTalk(int login, KESTRIN_TALK_CALLBACK cb, void* user)
{
    return Open(login, kMediaTalk, 0, 0, 0, cb, user);
}

bool Kestrin_SendTalk(int talkHandle, const char* data, int length)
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

} // extern "C"
