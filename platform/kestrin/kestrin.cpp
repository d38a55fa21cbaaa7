// The vendor network module: logins over TCP to devices that speak the kestrin protocol, alarm
// subscriptions, configuration records, device control, LAN search over UDP and the cloud
// identifier directory.
//
// Each login owns one connection and one reader thread. The reader thread receives every frame:
// answers go to the caller waiting for that sequence number, alarm pushes to the message
// callback, heartbeat answers refresh the liveness clock. When nothing has arrived for
// kMissedHeartbeats heartbeat intervals, or the peer closes, breaks the protocol or announces an
// oversized frame, the connection is dead and the disconnect callback runs once on that thread.
// Kestrin_Logout and Kestrin_Cleanup end connections without a disconnect callback.
#include "kestrin.h"
#include "KestrinInternal.h"
#include "kestrin_wire.h"

#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kestrin;

namespace {

// Stands in wherever a caller passes a wait of zero or less, and is also the connect limit until
// Kestrin_SetConnectTime changes it.
constexpr int kDefaultWaitMs = 5000;
constexpr int kFirstHandle = 1001;
constexpr int kDefaultHeartbeatMs = 3000;
// With the default interval, a connection counts as lost after 3 * 3000 = 9000 ms without a single
// frame.
constexpr int kMissedHeartbeats = 3;
constexpr int kDefaultSearchWaitMs = 3000;
constexpr uint16_t kDefaultLanPort = 34569;
constexpr const char *kDefaultDirectory = "127.0.0.1:34570";

// One value per thread, so a caller sees only the errors of its own calls. Many calls leave it
// alone when they succeed, so it means something only right after a failure.
thread_local int t_lastError = KESTRIN_OK;

// Records the error and returns 0, which becomes false in the bool functions and "no handle" or
// "failed" in the int ones. That is why one helper can end them all with a single return.
int Fail(int error)
{
    t_lastError = error;
    return 0;
}

int EffectiveWait(int waitMs)
{
    return waitMs > 0 ? waitMs : kDefaultWaitMs;
}

struct Reply
{
    uint16_t type = 0;
    std::vector<uint8_t> payload;
};

// One login, shared between the callers and its reader thread through shared_ptr. The handle,
// descriptor, host, port and token are set before the login is published and do not change
// afterwards, so they are read without a lock. The rest is atomic or guarded by one of the two
// mutexes.
struct Connection
{
    int handle = 0;
    int fd = -1;
    uint16_t port = 0;
    std::string host;
    std::array<uint8_t, kTokenSize> token{};
    // Keeps frames from different threads from mixing on the socket. It is separate from `lock` so
    // that a slow send does not stop the reader from handing over answers.
    std::mutex writeLock;
    // Guards `replies`, `waiting` and `dead`, and goes with `cv`.
    std::mutex lock;
    std::condition_variable cv;
    std::map<uint32_t, Reply> replies;
    // Sequence numbers that still have a caller waiting. The reader drops an answer whose number
    // is not here, so an answer that comes after its caller timed out does not pile up in
    // `replies`.
    std::set<uint32_t> waiting;
    // Set by MarkDead and never taken back: a lost connection is not revived, and a new login is
    // needed.
    bool dead = false;
    // Set once, by Close. It tells the reader that the end was asked for, which is what suppresses
    // the disconnect callback.
    std::atomic<bool> closing{false};
    std::atomic<bool> subscribed{false};
    // The login request went out as sequence 1: later requests start above it, so a late or
    // repeated answer to the login can never be taken for the answer to a request.
    std::atomic<uint32_t> nextSeq{2};
    // Time of the last successful send of any frame. Requests move it too, so heartbeats go out
    // only when the connection has otherwise been quiet for an interval.
    std::atomic<int64_t> lastSend{0};
    // Has to be joined or detached before the connection is destroyed, because destroying a
    // joinable std::thread ends the process. Close does one or the other.
    std::thread reader;

    // The descriptor of a finished login is closed here and nowhere else. Close and ReaderLoop
    // only shut it down, so its number stays taken while a reference is left.
    ~Connection()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The state shared by all logins. `lock` guards every field; it is held only for short reads and
// updates, never across a network wait, a callback or the join of a reader thread.
struct Module
{
    std::mutex lock;
    bool initialised = false;
    KESTRIN_DISCONNECT_CALLBACK disconnectCb = nullptr;
    void *disconnectUser = nullptr;
    KESTRIN_MESSAGE_CALLBACK messageCb = nullptr;
    void *messageUser = nullptr;
    int connectMs = kDefaultWaitMs;
    int connectTries = 1;
    int heartbeatMs = kDefaultHeartbeatMs;
    // Includes connections that were lost but not yet logged out; Find still returns them and
    // Request then fails on `dead`.
    std::map<int, std::shared_ptr<Connection>> logins;
    // Logins under way (their sockets, until the login is done) and whether logins are cancelled
    // (Kestrin_CancelLogins): a cancel shuts these sockets down, which ends their waits at once.
    std::set<int> pendingLogins;
    bool loginsCancelled = false;
    // Handles start well above 1: callers of the adapter treat 1 as "failed" where a handle and a
    // status share one result.
    int nextHandle = kFirstHandle;
};

Module &M()
{
    static Module *m =
        new Module; // lives to the end of the process: reader threads may outlive statics
    return *m;
}

// Takes the module lock itself, so it must not be called with that lock held: the mutex is not
// recursive.
int NewHandle()
{
    Module &m = M();
    std::lock_guard<std::mutex> g(m.lock);
    int h = m.nextHandle++;
    if (m.nextHandle <= 0)
        m.nextHandle = kFirstHandle;
    return h;
}

// Returns a counted reference, so the connection outlives a Kestrin_Logout on another thread while
// the caller is still using it. It sets no error when the handle is unknown; that is left to the
// caller.
std::shared_ptr<Connection> Find(int login)
{
    Module &m = M();
    std::lock_guard<std::mutex> g(m.lock);
    auto it = m.logins.find(login);
    return it == m.logins.end() ? nullptr : it->second;
}

// All sends on a finished login pass through here, which gives them one order on the socket. Only
// a successful send moves the heartbeat clock.
bool Send(Connection &c, Msg type, uint32_t seq, const std::vector<uint8_t> &payload, int timeoutMs)
{
    std::lock_guard<std::mutex> g(c.writeLock);
    bool ok = SendFrame(c.fd, type, seq, payload, timeoutMs);
    if (ok)
        c.lastSend = NowMs();
    return ok;
}

// Sends a request and waits for the answer with the same sequence number.
bool Request(Connection &c, Msg type, const std::vector<uint8_t> &payload, int waitMs, Reply *reply)
{
    // The counter can wrap round to 0, and 0 marks frames without a waiting caller, such as
    // heartbeats, so that number is skipped.
    uint32_t seq = c.nextSeq++;
    if (seq == 0)
        seq = c.nextSeq++;
    {
        std::lock_guard<std::mutex> g(c.lock);
        // Checked under the same lock as the registration: a connection that dies later than this
        // finds the number in place, and the wait below sees `dead`.
        if (c.dead)
            return Fail(KESTRIN_ERR_NETWORK);
        // The number has to be registered before the frame goes out. The answer may arrive before
        // Send returns, and the reader would drop it if nobody were waiting.
        c.waiting.insert(seq);
    }
    // The limit applies to the send and then afresh to the answer, so the call can take longer
    // than waitMs in total.
    int wait = EffectiveWait(waitMs);
    if (!Send(c, type, seq, payload, wait)) {
        std::lock_guard<std::mutex> g(c.lock);
        c.waiting.erase(seq);
        return Fail(KESTRIN_ERR_NETWORK);
    }
    std::unique_lock<std::mutex> l(c.lock);
    // The predicate is tested before sleeping and after each wake-up, so an answer that is already
    // there is taken at once and wake-ups meant for other callers are ignored. `got` is false only
    // when time ran out.
    bool got = c.cv.wait_for(l, std::chrono::milliseconds(wait),
                             [&] { return c.dead || c.replies.count(seq) != 0; });
    c.waiting.erase(seq);
    // The answer is looked for before the state of the connection: one that came in just before
    // the connection died still counts as success.
    auto it = c.replies.find(seq);
    if (it != c.replies.end()) {
        *reply = std::move(it->second);
        c.replies.erase(it);
        return true;
    }
    // With no answer found, `got` can only mean that the connection is dead; otherwise the wait
    // ran out.
    return Fail(got ? KESTRIN_ERR_NETWORK : KESTRIN_ERR_TIMEOUT);
}

// Request whose answer is a Status; returns the device's result code (0 = ok) or, when no answer
// came, a positive error code.
int StatusRequest(int login, Msg type, const std::vector<uint8_t> &payload, int waitMs)
{
    auto c = Find(login);
    if (!c) {
        t_lastError = KESTRIN_ERR_HANDLE;
        return KESTRIN_ERR_HANDLE;
    }
    Reply r;
    // Request has just stored its error on this same thread, so the last error is the reason for
    // this failure.
    if (!Request(*c, type, payload, waitMs, &r))
        return t_lastError;
    Reader rd(r.payload);
    int32_t result = rd.I32();
    // The code is read first and judged afterwards: a payload too short for it shows up in
    // rd.ok(), and then the value in `result` is not used.
    if (r.type != static_cast<uint16_t>(Msg::Status) || !rd.ok()) {
        t_lastError = KESTRIN_ERR_PROTOCOL;
        return KESTRIN_ERR_PROTOCOL;
    }
    // A positive device code becomes the last error as it is, while a negative one is recorded as
    // KESTRIN_ERR_REFUSED. For -7 the caller gets -7 back and finds KESTRIN_ERR_REFUSED as the
    // last error.
    if (result != 0)
        t_lastError = result > 0 ? result : KESTRIN_ERR_REFUSED;
    return result;
}

// Request whose answer is ConfigData: a result code, then the data. True with *data reading the
// data (it points into *reply); false and the last error set when no answer came, the answer is
// of another kind or the device refused.
bool DataRequest(Connection &c, Msg type, const std::vector<uint8_t> &payload, int waitMs,
                 Reply *reply, Reader *data)
{
    if (!Request(c, type, payload, waitMs, reply))
        return false;
    // Reads in place from reply->payload, so the caller has to keep *reply alive and unchanged for
    // as long as it uses *data.
    Reader rd(reply->payload);
    int32_t result = rd.I32();
    if (reply->type != static_cast<uint16_t>(Msg::ConfigData) || !rd.ok())
        return Fail(KESTRIN_ERR_PROTOCOL);
    // A refusal ends here, so callers only ever see the data that follows a zero code. A negative
    // code is not kept, only the fact that the device refused.
    if (result != 0)
        return Fail(result > 0 ? result : KESTRIN_ERR_REFUSED);
    *data = rd;
    return true;
}

// Releases all requests waiting on the connection at once; each then fails with
// KESTRIN_ERR_NETWORK unless its answer is already stored. Calling it again is harmless, and both
// Close and ReaderLoop do so.
void MarkDead(Connection &c)
{
    std::lock_guard<std::mutex> g(c.lock);
    c.dead = true;
    c.cv.notify_all();
}

// Runs on the connection's own thread and does the receiving, the heartbeats and the loss
// detection with a single poll. The shared_ptr is taken by value, so the connection exists until
// the loop has returned, even after a logout. The interval is fixed for the life of the login.
void ReaderLoop(std::shared_ptr<Connection> c, int heartbeatMs)
{
    int64_t lastRecv = NowMs();
    int reason = KESTRIN_ERR_NETWORK;
    for (;;) {
        if (c->closing)
            break;
        int64_t now = NowMs();
        // Example with an interval of 3000: last send at 10000 and last frame received at 10050
        // give a heartbeat due at 13000 and loss at 19050. At 10050 the poll below therefore waits
        // 2950 ms.
        int64_t nextBeat = c->lastSend + heartbeatMs;
        int64_t lossAt = lastRecv + static_cast<int64_t>(heartbeatMs) * kMissedHeartbeats;
        // Tested before the heartbeat, so a peer already past the limit is given up instead of
        // being sent one more.
        if (now >= lossAt) {
            reason = KESTRIN_ERR_TIMEOUT;
            break;
        }
        // A successful send moves lastSend, so going round again works out a later heartbeat time.
        // The frame has sequence 0 because no caller waits for its answer.
        if (now >= nextBeat) {
            if (!Send(*c, Msg::Heartbeat, 0, {}, heartbeatMs))
                break;
            continue;
        }
        // Both times lie in the future here, as the two checks above have ruled out the rest, so
        // the timeout is never negative, which poll would take as "wait for ever".
        int timeout = static_cast<int>(std::min(nextBeat, lossAt) - now);
        pollfd p{c->fd, POLLIN, 0};
        int r = ::poll(&p, 1, timeout);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            break;
        // One of the two deadlines has come; the top of the loop finds out which.
        if (r == 0)
            continue;
        // The shutdown in Close also makes the socket readable. Without this second look the loop
        // would go on to read from a connection that is being closed.
        if (c->closing)
            break;
        FrameHeader h;
        std::vector<uint8_t> payload;
        if (!RecvFrame(c->fd, &h, &payload, heartbeatMs * kMissedHeartbeats)) {
            // Only a header announcing more than kMaxPayload is reported as a protocol error; a
            // closed socket or a frame that stays incomplete counts as a network error.
            reason = h.length > kMaxPayload ? KESTRIN_ERR_PROTOCOL : KESTRIN_ERR_NETWORK;
            break;
        }
        // Any complete frame proves that the peer is alive, not only the answer to a heartbeat.
        lastRecv = NowMs();
        Msg type = static_cast<Msg>(h.type);
        if (type == Msg::HeartbeatAck || type == Msg::Heartbeat)
            continue;
        if (type == Msg::AlarmPush) {
            Reader rd(payload);
            NET_ALARM_MSG msg{};
            msg.channel = rd.I32();
            msg.type = rd.I32();
            msg.status = rd.I32();
            // A push that is too short, or that arrives while listening is off, is dropped without
            // harming the connection.
            if (!rd.ok() || !c->subscribed)
                continue;
            KESTRIN_MESSAGE_CALLBACK cb;
            void *user;
            {
                // The callback and its user pointer are copied together under the lock and used
                // after it is released, so the callback may call functions that take the module
                // lock. It runs on the reader thread, though: a request on the same login made
                // from inside it cannot be answered before it returns, and so times out.
                Module &m = M();
                std::lock_guard<std::mutex> g(m.lock);
                cb = m.messageCb;
                user = m.messageUser;
            }
            if (cb)
                cb(c->handle, &msg, static_cast<int>(sizeof msg), user);
            continue;
        }
        std::lock_guard<std::mutex> g(c->lock);
        // Anything else must be an answer. Sequence 0 and numbers nobody waits for are dropped,
        // which covers answers to the logout frame and to requests that have timed out.
        if (h.seq != 0 && c->waiting.count(h.seq)) {
            c->replies[h.seq] = Reply{h.type, std::move(payload)};
            c->cv.notify_all();
        }
    }
    // Comes before the check of `closing`, so waiting callers are released however the loop ended.
    MarkDead(*c);
    if (c->closing)
        return;
    // The descriptor stays open until the last reference goes, so that no other socket can take
    // its number while a caller still holds the connection; shutting it down ends the peer's side.
    ::shutdown(c->fd, SHUT_RDWR);
    // Lost: forget the login and tell the owner once.
    KESTRIN_DISCONNECT_CALLBACK cb = nullptr;
    void *user = nullptr;
    {
        Module &m = M();
        std::lock_guard<std::mutex> g(m.lock);
        auto it = m.logins.find(c->handle);
        // Kestrin_Logout and Kestrin_Cleanup take the entry out before they close, so a missing
        // entry means the owner has already let go and must not be told. Comparing the connection
        // as well guards against a handle number that has been given out again.
        if (it != m.logins.end() && it->second == c) {
            // The entry stays until Kestrin_Logout so that the handle keeps failing cleanly.
            cb = m.disconnectCb;
            user = m.disconnectUser;
        }
    }
    // Called with no lock held, so the callback may log out this very handle; Close then detaches
    // the thread instead of joining it.
    if (cb)
        cb(c->handle, reason, c->port, user);
}

// Ends a connection on the owner's behalf. The order matters: `closing` is set first, so that the
// reader takes the shutdown that follows for an intended end and not for a loss. Must be called
// without the module lock, since the reader may need that lock before it can finish and be joined.
void Close(const std::shared_ptr<Connection> &c, bool sayGoodbye)
{
    // The exchange lets exactly one caller do the work; a second one returns at once, without
    // waiting for the first to finish.
    bool wasClosing = c->closing.exchange(true);
    if (wasClosing)
        return;
    // The logout frame is a courtesy: it is skipped on a dead connection, given a short limit, and
    // its result is ignored.
    if (sayGoodbye) {
        bool dead;
        {
            std::lock_guard<std::mutex> g(c->lock);
            dead = c->dead;
        }
        if (!dead)
            Send(*c, Msg::Logout, 0, {}, 500);
    }
    ::shutdown(c->fd, SHUT_RDWR);
    // Waiting requests are released here already, without depending on how soon the reader notices
    // the shutdown.
    MarkDead(*c);
    if (c->reader.joinable()) {
        // A thread cannot join itself. Once detached, it still holds its own reference to the
        // connection, which therefore stays valid until ReaderLoop returns.
        if (c->reader.get_id() == std::this_thread::get_id())
            c->reader.detach(); // called from a callback on the reader thread itself
        else
            c->reader.join();
    }
}

// "host:port" list from an environment variable.
std::vector<std::pair<std::string, uint16_t>> TargetList(const char *env,
                                                         const std::string &fallback)
{
    std::vector<std::pair<std::string, uint16_t>> out;
    const char *v = std::getenv(env);
    // An empty variable counts the same as one that is not set.
    std::string text = v && *v ? v : fallback;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ',')) {
        // Split at the last colon. Entries without a colon or with a port outside 1 to 65535 are
        // left out silently: "a:80,b,c:70000" yields only a with port 80.
        auto colon = item.rfind(':');
        if (colon == std::string::npos)
            continue;
        int port = std::atoi(item.substr(colon + 1).c_str());
        if (port <= 0 || port > 65535)
            continue;
        out.emplace_back(item.substr(0, colon), static_cast<uint16_t>(port));
    }
    return out;
}

std::vector<std::pair<std::string, uint16_t>> LanTargets()
{
    std::string fallback = "255.255.255.255:" + std::to_string(kDefaultLanPort) +
                           ",127.0.0.1:" + std::to_string(kDefaultLanPort);
    return TargetList("KESTRIN_LAN_TARGETS", fallback);
}

// Sends one datagram to every LAN target and hands every well-formed answer of the expected type
// to `take` until the wait ends or `take` returns false.
template <typename Take>
bool LanExchange(Msg type, const std::vector<uint8_t> &payload, Msg answer, int waitMs, Take take)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Fail(KESTRIN_ERR_NETWORK);
    // Without this option the system refuses to send to a broadcast address.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    std::vector<uint8_t> frame = EncodeFrame(type, 1, payload);
    // One target reached is enough; names that do not resolve and sends that fail are passed over.
    bool sent = false;
    for (auto &t : LanTargets()) {
        uint32_t ip = 0;
        if (!ResolveIPv4(t.first, &ip))
            continue;
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(t.second);
        sa.sin_addr.s_addr = ip;
        if (::sendto(fd, frame.data(), frame.size(), MSG_NOSIGNAL,
                     reinterpret_cast<sockaddr *>(&sa), sizeof sa) >= 0)
            sent = true;
    }
    if (!sent) {
        ::close(fd);
        return Fail(KESTRIN_ERR_NETWORK);
    }
    // A fixed end time, so that a stream of answers, wanted or not, cannot stretch the wait.
    int64_t deadline = NowMs() + waitMs;
    std::vector<uint8_t> buf(kMaxDatagram);
    for (;;) {
        int64_t left = deadline - NowMs();
        if (left <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR)
            continue;
        // Running out of time and a failed poll both just end the collecting. The result is still
        // true, because it only says that the request went out; callers have to track for
        // themselves whether anything came back.
        if (r <= 0)
            break;
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        ssize_t n = ::recvfrom(fd, buf.data(), buf.size(), MSG_DONTWAIT,
                               reinterpret_cast<sockaddr *>(&from), &fromLen);
        // kHeaderSize is cast to the signed type so that a failed receive, -1, compares as smaller
        // and is skipped; as an unsigned number it would look huge.
        if (n < static_cast<ssize_t>(kHeaderSize))
            continue;
        FrameHeader h;
        // The announced length has to match the rest of the datagram exactly: with 12 bytes after
        // the header, only a length of 12 is accepted.
        if (!DecodeHeader(buf.data(), &h) || h.type != static_cast<uint16_t>(answer) ||
            h.length != static_cast<size_t>(n) - kHeaderSize)
            continue;
        // The Reader points into `buf`, which the next datagram overwrites, so `take` must copy
        // whatever it wants to keep.
        if (!take(Reader(buf.data() + kHeaderSize, h.length)))
            break;
    }
    ::close(fd);
    return true;
}

// One request to the cloud identifier directory.
bool DirectoryQuery(Msg type, const std::string &identifier, int waitMs, int *status,
                    std::string *address, uint16_t *port)
{
    // Only the first usable entry of the list is asked; the others are not tried when it fails.
    auto targets = TargetList("KESTRIN_DIRECTORY", kDefaultDirectory);
    if (targets.empty())
        return Fail(KESTRIN_ERR_PARAM);
    // Copied out so that the lock is free again before the connect, which may take long.
    int connectMs;
    {
        // Kestrin_SetConnectTime may change it at the same time.
        std::lock_guard<std::mutex> g(M().lock);
        connectMs = M().connectMs;
    }
    int fd = ConnectTcp(targets[0].first, targets[0].second, connectMs);
    if (fd < 0)
        return Fail(KESTRIN_ERR_CONNECT);
    Writer w;
    w.Str(identifier);
    FrameHeader h;
    std::vector<uint8_t> payload;
    bool ok = SendFrame(fd, type, 1, w.Data(), waitMs) && RecvFrame(fd, &h, &payload, waitMs) &&
              h.type == static_cast<uint16_t>(Msg::CloudAnswer);
    ::close(fd);
    // A failed send, no answer in time and an answer of another kind all end up as a timeout.
    if (!ok)
        return Fail(KESTRIN_ERR_TIMEOUT);
    // The outputs are filled before the check, so they mean something only when the result is
    // true.
    Reader rd(payload);
    *status = rd.I32();
    *address = rd.Str(64);
    *port = rd.U16();
    if (!rd.ok())
        return Fail(KESTRIN_ERR_PROTOCOL);
    return true;
}

} // namespace

namespace kestrin {
namespace internal {

// Copies the host, port and token of a live login for use outside this translation unit. After a
// cloud login the host and port are the resolved ones. The two locks are taken one after the
// other, never nested, and the reference held in between keeps the connection alive.
bool FindLoginPeer(int login, LoginPeer *out)
{
    Module &m = M();
    std::shared_ptr<Connection> c;
    {
        std::lock_guard<std::mutex> g(m.lock);
        if (!m.initialised)
            return Fail(KESTRIN_ERR_NOT_INIT);
        auto it = m.logins.find(login);
        if (it == m.logins.end())
            return Fail(KESTRIN_ERR_HANDLE);
        c = it->second;
    }
    {
        std::lock_guard<std::mutex> g(c->lock);
        if (c->dead)
            return Fail(KESTRIN_ERR_NETWORK);
    }
    out->host = c->host;
    out->port = c->port;
    out->token = c->token;
    return true;
}

int NewHandle()
{
    // The leading :: is needed: without it the name would find this function itself and recurse
    // for ever.
    return ::NewHandle();
}

// Both values are read under one lock, so they belong to the same Kestrin_SetConnectTime call.
void ConnectSettings(int *ms, int *tries)
{
    Module &m = M();
    std::lock_guard<std::mutex> g(m.lock);
    *ms = m.connectMs;
    *tries = m.connectTries;
}

// Gives code outside this translation unit access to the same per-thread error; like Fail it
// returns 0, so it can be used directly in a return.
int SetLastError(int error)
{
    return Fail(error);
}

} // namespace internal
} // namespace kestrin

extern "C" {

// May be called again: it replaces the callback and reads the heartbeat interval anew, which only
// affects later logins, since each reader gets its interval at the start. Text that is not a
// number gives 0 and so the default.
int Kestrin_Init(KESTRIN_DISCONNECT_CALLBACK cb, void *user)
{
    Module &m = M();
    std::lock_guard<std::mutex> g(m.lock);
    m.disconnectCb = cb;
    m.disconnectUser = user;
    const char *hb = std::getenv("KESTRIN_HEARTBEAT_MS");
    int v = hb ? std::atoi(hb) : 0;
    m.heartbeatMs = v > 0 ? v : kDefaultHeartbeatMs;
    m.initialised = true;
    return 1;
}

void Kestrin_Cleanup(void)
{
    Module &m = M();
    std::map<int, std::shared_ptr<Connection>> logins;
    {
        std::lock_guard<std::mutex> g(m.lock);
        // The logins are moved out so that they can be closed without the lock. Joining a reader
        // with the lock held could hang for ever, because the reader takes the same lock to look
        // up callbacks.
        logins.swap(m.logins);
        m.initialised = false;
        m.disconnectCb = nullptr;
        m.disconnectUser = nullptr;
        m.messageCb = nullptr;
        m.messageUser = nullptr;
    }
    for (auto &kv : logins)
        Close(kv.second, true);
    internal::CloseAllMedia();
}

int Kestrin_GetLastError(void)
{
    return t_lastError;
}

bool Kestrin_SetConnectTime(int waitMs, int tries)
{
    Module &m = M();
    std::lock_guard<std::mutex> g(m.lock);
    if (!m.initialised)
        return Fail(KESTRIN_ERR_NOT_INIT);
    // Zero or less restores the default. Since `tries` is at least 1, the connect loop in
    // Kestrin_Login runs at least once.
    m.connectMs = waitMs > 0 ? waitMs : kDefaultWaitMs;
    m.connectTries = tries > 0 ? tries : 1;
    return true;
}

// Connects, waits for the device's challenge, answers it with a digest, and on success hands the
// socket to a new Connection with its own reader thread. Until then the frames are read directly
// on the caller's thread, which works because no reader exists yet. Returns a handle, or 0 with
// the reason in both *error and the last error.
int Kestrin_Login(const char *address, uint16_t port, const char *user, const char *password,
                  NET_DEVICE_INFO *info, int mode, int *error, int waitMs, int flag)
{
    auto fail = [&](int e) {
        if (error)
            *error = e;
        return Fail(e);
    };
    Module &m = M();
    int connectMs, tries, heartbeatMs;
    {
        // The settings are taken once under the lock; everything that waits on the network happens
        // without it.
        std::lock_guard<std::mutex> g(m.lock);
        if (!m.initialised)
            return fail(KESTRIN_ERR_NOT_INIT);
        connectMs = m.connectMs;
        tries = m.connectTries;
        heartbeatMs = m.heartbeatMs;
    }
    if (!address || !*address)
        return fail(KESTRIN_ERR_PARAM);
    std::string host = address;
    uint16_t targetPort = port;
    int wait = EffectiveWait(waitMs);
    // Here the address is an identifier, not a host. The directory supplies both host and port, so
    // the port passed in is not used.
    if (mode == KESTRIN_LOGIN_CLOUD) {
        int status = 0;
        std::string resolved;
        uint16_t resolvedPort = 0;
        if (!DirectoryQuery(Msg::CloudQuery, host, wait, &status, &resolved, &resolvedPort))
            return fail(t_lastError);
        if (status < 0 || resolved.empty())
            return fail(KESTRIN_ERR_NOT_FOUND);
        host = resolved;
        targetPort = resolvedPort;
    }
    // The socket is known to the module from its start to the end of the login, so that a cancel
    // can break off every wait on it.
    const auto pending = [&m](int s) {
        // Test and insertion share one lock with Kestrin_CancelLogins, so no cancel slips between
        // them: either it finds the socket in the set or this finds the flag set.
        std::lock_guard<std::mutex> g(m.lock);
        if (m.loginsCancelled)
            return false;
        m.pendingLogins.insert(s);
        return true;
    };
    // Has to run before the descriptor is closed. Otherwise a cancel could shut down another
    // socket that has been given the same number in the meantime.
    const auto settled = [&m](int s) {
        std::lock_guard<std::mutex> g(m.lock);
        m.pendingLogins.erase(s);
        return !m.loginsCancelled;
    };
    // A cancel shows up in the login only as a failed read or write; asking `settled` turns that
    // error into KESTRIN_ERR_CANCELLED.
    const auto giveUp = [&](int s, int e) {
        const bool cancelled = !settled(s);
        ::close(s);
        return fail(cancelled ? KESTRIN_ERR_CANCELLED : e);
    };
    int fd = -1;
    // `fd` doubles as the success mark: a failed attempt puts it back to -1, and the loop ends as
    // soon as one stays open.
    for (int i = 0; i < tries && fd < 0; ++i) {
        // Starting and finishing the connect are separate steps so that the socket can be
        // registered before the long wait begins.
        fd = StartConnectTcp(host, targetPort);
        if (fd < 0)
            continue;
        if (!pending(fd)) {
            ::close(fd);
            return fail(KESTRIN_ERR_CANCELLED);
        }
        if (!FinishConnectTcp(fd, connectMs)) {
            const bool cancelled = !settled(fd);
            ::close(fd);
            fd = -1;
            if (cancelled)
                return fail(KESTRIN_ERR_CANCELLED);
        }
    }
    if (fd < 0)
        return fail(KESTRIN_ERR_CONNECT);
    FrameHeader h;
    std::vector<uint8_t> payload;
    // The device speaks first. A message of the wrong kind or a nonce of the wrong size is
    // reported as a timeout too.
    if (!RecvFrame(fd, &h, &payload, wait) || h.type != static_cast<uint16_t>(Msg::Challenge) ||
        payload.size() != kNonceSize)
        return giveUp(fd, KESTRIN_ERR_TIMEOUT);
    std::string userName = user ? user : "";
    // The digest is made from the device's nonce, the user name and the password; the password
    // itself is not put into the frame. A null name or password counts as empty.
    auto digest = LoginDigest(payload.data(), userName, password ? password : "");
    Writer w;
    w.Str(userName).Bytes(digest.data(), digest.size()).I32(mode).I32(flag);
    if (!SendFrame(fd, Msg::LoginRequest, 1, w.Data(), wait) ||
        !RecvFrame(fd, &h, &payload, wait) || h.type != static_cast<uint16_t>(Msg::LoginReply))
        return giveUp(fd, KESTRIN_ERR_TIMEOUT);
    // From here on the socket is out of the pending set, so a later cancel does not touch this
    // login.
    if (!settled(fd)) {
        ::close(fd); // a cancel came as the answer did: the login is not kept
        return fail(KESTRIN_ERR_CANCELLED);
    }
    Reader rd(payload);
    int32_t result = rd.I32();
    NET_DEVICE_INFO di{};
    rd.Bytes(&di, sizeof di);
    std::array<uint8_t, kTokenSize> token{};
    // The token follows only when the login was accepted. Reading it can fail as well, which is
    // why rd.ok() is asked once more below.
    if (rd.ok() && result == 0)
        rd.Bytes(token.data(), token.size());
    if (!rd.ok() || result != 0) {
        ::close(fd);
        return fail(rd.ok() ? result : KESTRIN_ERR_PROTOCOL);
    }
    if (info)
        *info = di;
    auto c = std::make_shared<Connection>();
    c->fd = fd;
    c->port = targetPort;
    c->host = host;
    c->token = token;
    // Starts the heartbeat clock, so the first heartbeat is due one full interval from now.
    c->lastSend = NowMs();
    c->handle = NewHandle();
    {
        // Registered before the reader starts: if the connection is lost at once, the reader has
        // to find the entry to run the disconnect callback. That callback may therefore name a
        // handle this call has not returned yet.
        std::lock_guard<std::mutex> g(m.lock);
        m.logins[c->handle] = c;
    }
    c->reader = std::thread(ReaderLoop, c, heartbeatMs);
    t_lastError = KESTRIN_OK;
    return c->handle;
}

void Kestrin_CancelLogins(bool cancel)
{
    Module &m = M();
    std::lock_guard<std::mutex> g(m.lock);
    // The flag stays set until a call with false. Until then new logins give up as soon as they
    // have a socket; logins already completed are not affected.
    m.loginsCancelled = cancel;
    if (!cancel)
        return;
    // Shut down, not closed: the login's own thread closes the descriptor once it has let go of
    // it, so no other socket can take its number meanwhile.
    for (int fd : m.pendingLogins)
        ::shutdown(fd, SHUT_RDWR);
}

bool Kestrin_Logout(int login)
{
    std::shared_ptr<Connection> c;
    {
        Module &m = M();
        std::lock_guard<std::mutex> g(m.lock);
        auto it = m.logins.find(login);
        if (it == m.logins.end())
            return Fail(KESTRIN_ERR_HANDLE);
        c = it->second;
        // Removed before closing, so a second logout gets KESTRIN_ERR_HANDLE and the reader no
        // longer finds an entry to report as lost. The local reference keeps the connection alive
        // for Close, which takes the module lock's place nowhere and so runs after it is released.
        m.logins.erase(it);
    }
    Close(c, true);
    return true;
}

bool Kestrin_SetMessageCallback(KESTRIN_MESSAGE_CALLBACK cb, void *user)
{
    Module &m = M();
    std::lock_guard<std::mutex> g(m.lock);
    if (!m.initialised)
        return Fail(KESTRIN_ERR_NOT_INIT);
    // One callback serves all logins, and null turns delivery off. A push whose callback was
    // already copied by a reader may still reach the old one.
    m.messageCb = cb;
    m.messageUser = user;
    return true;
}

bool Kestrin_StartListen(int login)
{
    int r = StatusRequest(login, Msg::Subscribe, {}, 0);
    if (r != 0)
        return false;
    // Looked up again because the login may have been logged out while the request was waiting.
    if (auto c = Find(login))
        c->subscribed = true;
    return true;
}

bool Kestrin_StopListen(int login)
{
    auto c = Find(login);
    if (!c)
        return Fail(KESTRIN_ERR_HANDLE);
    // Lowered before the device is asked, so pushes still on their way are no longer delivered,
    // even if the request fails. The request goes out in any case, but the result is true only if
    // listening was on.
    bool was = c->subscribed.exchange(false);
    int r = StatusRequest(login, Msg::Unsubscribe, {}, 0);
    return was && r == 0;
}

int Kestrin_GetConfig(int login, int command, int channel, void *buffer, int size, int *returned,
                      int waitMs)
{
    if (size < 0 || (size > 0 && !buffer))
        return Fail(KESTRIN_ERR_PARAM);
    auto c = Find(login);
    if (!c)
        return Fail(KESTRIN_ERR_HANDLE);
    Writer w;
    w.I32(command).I32(channel).I32(size);
    Reply r;
    Reader rd(nullptr, 0);
    if (!DataRequest(*c, Msg::GetConfig, w.Data(), waitMs, &r, &rd))
        return 0;
    size_t n = rd.Remaining();
    // Set before the size check, so a caller whose buffer is too small learns the length: if 148
    // bytes come for a size of 100, *returned is 148, the result is 0 and the buffer is untouched.
    if (returned)
        *returned = static_cast<int>(n);
    if (n > static_cast<size_t>(size))
        return Fail(KESTRIN_ERR_BUFFER);
    // With size 0 the buffer may be null, and memcpy must not be given a null pointer even for no
    // bytes.
    if (n)
        std::memcpy(buffer, rd.Here(), n);
    t_lastError = KESTRIN_OK;
    return 1;
}

int Kestrin_SetConfig(int login, int command, int channel, const void *buffer, int size, int waitMs)
{
    // The negative case is tested first, so the cast only sees sizes from 0 up. The margin leaves
    // room for the two numbers in front of the data.
    if (size < 0 || (size > 0 && !buffer) || static_cast<uint32_t>(size) > kMaxPayload - 64)
        return Fail(KESTRIN_ERR_PARAM);
    Writer w;
    w.I32(command).I32(channel).Bytes(buffer, static_cast<size_t>(size));
    int r = StatusRequest(login, Msg::SetConfig, w.Data(), waitMs);
    if (r == 0)
        return 1;
    return r < 0 ? r : 0; // a device's own negative answer is passed on
}

int Kestrin_SetConfigOverNet(int command, int channel, const void *buffer, int size, int waitMs)
{
    // Fail returns 0, so the result is -1 here, the same value as when no answer came.
    if (!buffer || size <= 0 || static_cast<size_t>(size) > kMaxDatagram - kHeaderSize - 16)
        return Fail(KESTRIN_ERR_PARAM) - 1;
    Writer w;
    w.I32(command).I32(channel).Bytes(buffer, static_cast<size_t>(size));
    int result = -1;
    bool answered = false;
    LanExchange(Msg::NetConfigSet, w.Data(), Msg::NetConfigAnswer, EffectiveWait(waitMs),
                [&](Reader rd) {
                    // An answer too short to hold a code is ignored and the wait goes on; the
                    // first complete one ends the exchange.
                    int32_t v = rd.I32();
                    if (!rd.ok())
                        return true;
                    result = v;
                    answered = true;
                    return false;
                });
    if (!answered) {
        t_lastError = KESTRIN_ERR_TIMEOUT;
        return -1;
    }
    if (result == 0)
        return 1;
    // The device's code, negated; its most negative value has no negation in an int.
    return result == INT32_MIN ? INT32_MAX : -result;
}

bool Kestrin_QueryList(int login, const void *input, void *buffer, int size, int waitMs)
{
    // This many bytes are always read from `input`, whatever `size` says, because `size` describes
    // only the output buffer.
    constexpr int kInputSize = 32;
    if (!input || !buffer || size <= 0)
        return Fail(KESTRIN_ERR_PARAM);
    auto c = Find(login);
    if (!c)
        return Fail(KESTRIN_ERR_HANDLE);
    Writer w;
    w.I32(size).Bytes(input, kInputSize);
    Reply r;
    Reader rd(nullptr, 0);
    if (!DataRequest(*c, Msg::QueryList, w.Data(), waitMs, &r, &rd))
        return false;
    size_t n = rd.Remaining();
    if (n > static_cast<size_t>(size))
        return Fail(KESTRIN_ERR_BUFFER);
    // The number of bytes copied is not reported, and the buffer beyond them keeps its old
    // content.
    std::memcpy(buffer, rd.Here(), n);
    return true;
}

// Record search. (Live streams, talk, playback and download: KestrinMedia.cpp.)
int Kestrin_FindFile(int login, const NET_PLAYBACK_REQ *req, NET_RECORD_FILE *buffer, int size,
                     int *count, int waitMs)
{
    // Cleared before anything can fail, so a caller never reads an old count after an error. A
    // search without matches returns 1 with a count of 0.
    if (count)
        *count = 0;
    // Only whole records count: if a record took 100 bytes, a size of 250 would give room for 2.
    int room = size / static_cast<int>(sizeof(NET_RECORD_FILE));
    if (!req || !buffer || !count || room <= 0)
        return Fail(KESTRIN_ERR_PARAM);
    auto c = Find(login);
    if (!c)
        return Fail(KESTRIN_ERR_HANDLE);
    Writer w;
    w.I32(req->channel).I32(req->recordType);
    for (const NET_TIME *t : {&req->start, &req->end})
        w.I32(t->year).I32(t->month).I32(t->day).I32(t->hour).I32(t->minute).I32(t->second);
    w.I32(room);
    Reply r;
    Reader rd(nullptr, 0);
    if (!DataRequest(*c, Msg::FindFile, w.Data(), waitMs, &r, &rd))
        return 0;
    size_t n = rd.Remaining() / sizeof(NET_RECORD_FILE);
    // The answer must be a whole number of records, otherwise its layout cannot be trusted to
    // match NET_RECORD_FILE and nothing is copied.
    if (rd.Remaining() % sizeof(NET_RECORD_FILE) != 0)
        return Fail(KESTRIN_ERR_PROTOCOL);
    if (n > static_cast<size_t>(room))
        return Fail(KESTRIN_ERR_BUFFER);
    if (n)
        std::memcpy(buffer, rd.Here(), n * sizeof(NET_RECORD_FILE));
    *count = static_cast<int>(n);
    t_lastError = KESTRIN_OK;
    return 1;
}

bool Kestrin_PtzControl(int login, int channel, int code, int arg1, int arg2, int arg3, bool stop)
{
    Writer w;
    w.I32(channel).I32(code).I32(arg1).I32(arg2).I32(arg3).U8(stop ? 1 : 0);
    return StatusRequest(login, Msg::Ptz, w.Data(), 0) == 0;
}

bool Kestrin_DeviceControl(int login, int value, int waitMs)
{
    Writer w;
    w.I32(value);
    return StatusRequest(login, Msg::DeviceControl, w.Data(), waitMs) == 0;
}

bool Kestrin_SearchDevice(void *buffer, int size, int *bytes, int waitMs)
{
    if (!buffer || size < static_cast<int>(sizeof(NET_SEARCH_ENTRY)) || !bytes)
        return Fail(KESTRIN_ERR_PARAM);
    // At least 1 after the check above, so the first answer always has a place.
    int room = size / static_cast<int>(sizeof(NET_SEARCH_ENTRY));
    auto *out = static_cast<NET_SEARCH_ENTRY *>(buffer);
    int found = 0;
    // A device may be reached through more than one target and then answers repeatedly; address,
    // port and MAC together identify it, and only its first answer is kept.
    std::set<std::string> seen;
    bool ok = LanExchange(Msg::SearchRequest, {}, Msg::SearchAnswer,
                          waitMs > 0 ? waitMs : kDefaultSearchWaitMs, [&](Reader rd) {
                              NET_SEARCH_ENTRY e{};
                              if (!rd.Bytes(&e, sizeof e))
                                  return true;
                              // The field comes from the network and may lack a terminator, yet it
                              // is used as a C string just below.
                              e.net.mac[sizeof e.net.mac - 1] = 0;
                              // Built with an explicit length because the four raw bytes may
                              // contain a zero, which would end a plain C string early.
                              std::string key(reinterpret_cast<const char *>(e.net.ip), 4);
                              key += std::to_string(e.net.port) + e.net.mac;
                              if (!seen.insert(key).second)
                                  return true;
                              out[found++] = e;
                              // Stops the search as soon as the buffer is full, which also keeps
                              // `found` from running past the end. With room left, it goes on
                              // until the time is up.
                              return found < room;
                          });
    // Fails only when nothing could be sent; a search that nobody answers succeeds with *bytes at
    // 0.
    if (!ok)
        return false;
    *bytes = found * static_cast<int>(sizeof(NET_SEARCH_ENTRY));
    t_lastError = KESTRIN_OK;
    return true;
}

bool Kestrin_MakeKeyFrame(int login, int channel, int stream)
{
    Writer w;
    w.I32(channel).I32(stream);
    return StatusRequest(login, Msg::KeyFrame, w.Data(), 0) == 0;
}

bool Kestrin_ReadBlock(int login, int kind, void *buffer, int waitMs)
{
    // There is no size parameter: the buffer has to hold KESTRIN_BLOCK_SIZE bytes. A shorter block
    // fills only the front of it.
    if (!buffer)
        return Fail(KESTRIN_ERR_PARAM);
    auto c = Find(login);
    if (!c)
        return Fail(KESTRIN_ERR_HANDLE);
    Writer w;
    w.I32(kind).I32(KESTRIN_BLOCK_SIZE);
    Reply r;
    Reader rd(nullptr, 0);
    if (!DataRequest(*c, Msg::BlockRead, w.Data(), waitMs, &r, &rd))
        return false;
    size_t n = rd.Remaining();
    if (n > KESTRIN_BLOCK_SIZE)
        return Fail(KESTRIN_ERR_BUFFER);
    std::memcpy(buffer, rd.Here(), n);
    return true;
}

int Kestrin_GetCloudIdStatus(const char *identifier)
{
    if (!identifier || !*identifier) {
        t_lastError = KESTRIN_ERR_PARAM;
        return KESTRIN_CLOUD_UNKNOWN;
    }
    int status = 0;
    std::string address;
    uint16_t port = 0;
    // KESTRIN_CLOUD_UNKNOWN with the last error set means that the directory gave no usable
    // answer; otherwise its status is passed on unchanged.
    if (!DirectoryQuery(Msg::CloudQuery, identifier, kDefaultWaitMs, &status, &address, &port))
        return KESTRIN_CLOUD_UNKNOWN;
    return status;
}

bool Kestrin_ResetCloudId(const char *identifier)
{
    if (!identifier || !*identifier)
        return Fail(KESTRIN_ERR_PARAM);
    int status = 0;
    std::string address;
    uint16_t port = 0;
    // The address and port in the answer are needed only to satisfy DirectoryQuery. A negative
    // status counts as failure, as it does in a cloud login.
    return DirectoryQuery(Msg::CloudReset, identifier, kDefaultWaitMs, &status, &address, &port) &&
           status >= 0;
}

} // extern "C"
