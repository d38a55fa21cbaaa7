// The port-mapping module: a lookup at the mapping server, then one forwarding thread per mapped
// port that relays every accepted local connection to the device.
#include "durvel.h"
#include "kestrin.h"
#include "kestrin_wire.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kestrin;

namespace {

// Looks up a device's address at a mapping server after a challenge login, then listens on a
// loopback port and relays bytes between local clients and that address. Creating a server handle
// runs one lookup to check the account; adding a port runs another with the device ID and starts a
// Forwarder, whose thread polls its wake pipe, its listening socket and both ends of its
// connections. The handle must come first, since adding and deleting ports both work on its
// Server. Deleting a port destroys the Forwarder, which ends the thread.
constexpr int kLookupWaitMs = 5000;
constexpr size_t kChunk = 16384;
constexpr int kKeyStatusOk = 0;

// One relayed connection: the accepted socket and the socket to the device, which Run closes
// together.
struct Pair
{
    int local = -1;
    int remote = -1;
};

// Owns its descriptors and its thread. The other fields Run reads are set before the thread
// starts, so only stop has to be atomic.
struct Forwarder
{
    int listenFd = -1;
    int wake[2] = {-1, -1};
    uint16_t localPort = 0;
    std::string address;
    uint16_t port = 0;
    std::thread thread;
    std::atomic<bool> stop{false};

    void Run()
    {
        std::vector<Pair> pairs;
        std::vector<char> buf(kChunk);
        while (!stop) {
            // The poll list is rebuilt each round because pairs come and go. Slot 0 is the wake
            // pipe, slot 1 the listener, and pair i takes slots 2 + 2i (local) and 3 + 2i
            // (remote).
            std::vector<pollfd> fds;
            fds.push_back({wake[0], POLLIN, 0});
            fds.push_back({listenFd, POLLIN, 0});
            for (auto &p : pairs) {
                fds.push_back({p.local, POLLIN, 0});
                fds.push_back({p.remote, POLLIN, 0});
            }
            // Without a time-out the thread sleeps until a socket has news or the destructor
            // writes to the wake pipe. That byte is never read, because stop ends the loop right
            // after.
            int r = ::poll(fds.data(), fds.size(), -1);
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0 || stop)
                break;
            const size_t polled = pairs.size(); // pairs accepted below were not polled yet
            if (fds[1].revents & POLLIN) {
                int c = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0) {
                    int d = ConnectTcp(address, port, kLookupWaitMs);
                    if (d < 0)
                        ::close(c);
                    else
                        pairs.push_back({c, d});
                }
            }
            // Sized after the accept, so a pair added in this round has an entry too and the
            // removal loop can index it.
            std::vector<bool> dead(pairs.size(), false);
            for (size_t i = 0; i < polled; ++i) {
                for (int side = 0; side < 2; ++side) {
                    // The remote end of pair 1, for example, is slot 2 + 2 * 1 + 1 = 5.
                    const pollfd &f = fds[2 + 2 * i + side];
                    // A hang-up or error also leads to recv, which then delivers any last bytes or
                    // reports the end.
                    if (!(f.revents & (POLLIN | POLLHUP | POLLERR)))
                        continue;
                    int from = side == 0 ? pairs[i].local : pairs[i].remote;
                    int to = side == 0 ? pairs[i].remote : pairs[i].local;
                    ssize_t n = ::recv(from, buf.data(), buf.size(), MSG_DONTWAIT);
                    if (n < 0 && (errno == EAGAIN || errno == EINTR))
                        continue;
                    // End of stream on either side ends the whole pair, not just one direction.
                    // The pair is only marked here, so its descriptors stay valid for the other
                    // side's turn and are closed once.
                    if (n <= 0 || !SendAll(to, buf.data(), static_cast<size_t>(n), kLookupWaitMs))
                        dead[i] = true;
                }
            }
            // Going backwards keeps the indexes still to be visited in step with dead while pairs
            // are erased.
            for (size_t i = pairs.size(); i-- > 0;) {
                if (dead[i]) {
                    ::close(pairs[i].local);
                    ::close(pairs[i].remote);
                    pairs.erase(pairs.begin() + static_cast<long>(i));
                }
            }
        }
        for (auto &p : pairs) {
            ::close(p.local);
            ::close(p.remote);
        }
    }

    // Also serves a Forwarder that was only partly set up: descriptors still at -1 and a thread
    // never started are skipped.
    ~Forwarder()
    {
        // Set before the wake-up byte, so the woken thread sees it. The join comes before the
        // closes, since Run uses these descriptors until it returns.
        stop = true;
        if (wake[1] >= 0) {
            char b = 1;
            (void)!::write(wake[1], &b, 1);
        }
        if (thread.joinable())
            thread.join();
        for (int fd : {listenFd, wake[0], wake[1]})
            if (fd >= 0)
                ::close(fd);
    }
};

// The account fields are filled before the handle is given out and only read afterwards, so Lookup
// needs no lock. The lock guards forwarders, which is keyed by local port.
struct Server
{
    std::string host;
    uint16_t port = 0;
    std::string user;
    std::string password;
    std::mutex lock;
    std::map<uint16_t, std::unique_ptr<Forwarder>> forwarders;
};

// Servers live to the end of the process (callers keep their handles that long); the registry
// keeps them reachable.
struct Registry
{
    std::mutex lock;
    std::vector<std::unique_ptr<Server>> servers;
};

Registry &Servers()
{
    static Registry *r = new Registry; // never destroyed: forwarding threads may run at exit
    return *r;
}

// One lookup at the mapping server: hello, challenge, query, answer. Returns the server's status
// (0 found, a KESTRIN_ERR_ code otherwise) or -1 when the server could not be asked.
int Lookup(const Server &s, const std::string &deviceId, int waitMs, std::string *address,
           uint16_t *port)
{
    int fd = ConnectTcp(s.host, s.port, waitMs);
    if (fd < 0)
        return -1;
    FrameHeader h;
    std::vector<uint8_t> payload;
    int status = -1;
    if (SendFrame(fd, Msg::MapHello, 1, {}, waitMs) && RecvFrame(fd, &h, &payload, waitMs) &&
        h.type == static_cast<uint16_t>(Msg::Challenge) && payload.size() == kNonceSize) {
        auto digest = LoginDigest(payload.data(), s.user, s.password);
        Writer w;
        w.Str(s.user).Bytes(digest.data(), digest.size()).Str(deviceId);
        if (SendFrame(fd, Msg::MapQuery, 2, w.Data(), waitMs) &&
            RecvFrame(fd, &h, &payload, waitMs) &&
            h.type == static_cast<uint16_t>(Msg::MapAnswer)) {
            Reader rd(payload);
            int32_t st = rd.I32();
            std::string a = rd.Str(64);
            uint16_t p = rd.U16();
            // The outputs are written only when the whole answer could be read; otherwise they
            // stay as they were and the status remains -1.
            if (rd.ok()) {
                status = st;
                *address = a;
                *port = p;
            }
        }
    }
    ::close(fd);
    return status;
}

} // namespace

extern "C" {

void *Durvel_CreateDevNetPortServer(const char *server, unsigned short port, const char *user,
                                    const char *password)
{
    if (!server || !*server || port == 0)
        return nullptr;
    auto s = std::make_unique<Server>();
    s->host = server;
    s->port = port;
    s->user = user ? user : "";
    s->password = password ? password : "";
    // An empty ID is never found; the answer tells whether the server takes the account.
    std::string address;
    uint16_t devicePort = 0;
    int status = Lookup(*s, std::string(), kLookupWaitMs, &address, &devicePort);
    if (status < 0 || status == KESTRIN_ERR_PASSWORD || status == KESTRIN_ERR_USER)
        return nullptr;
    // Moving the unique_ptr into the registry does not move the Server, so this pointer stays
    // valid as the vector grows.
    Server *handle = s.get();
    Registry &r = Servers();
    std::lock_guard<std::mutex> g(r.lock);
    r.servers.push_back(std::move(s));
    return handle;
}

int Durvel_AddPortByChNo(void *server, const char *deviceId, int channel, unsigned short *localPort,
                         int waitMs)
{
    (void)channel;
    Server *s = static_cast<Server *>(server);
    if (!s || !deviceId || !*deviceId || !localPort)
        return -1;
    std::string address;
    uint16_t port = 0;
    int status = Lookup(*s, deviceId, waitMs > 0 ? waitMs : kLookupWaitMs, &address, &port);
    // A "found" status without a usable address or port counts as a failure: status 0 with port 0
    // returns -1, while a non-zero status is passed on.
    if (status != kKeyStatusOk || address.empty() || port == 0)
        return status == 0 ? -1 : status;
    // On the early returns below, the Forwarder's destructor closes whatever has been opened so
    // far.
    auto f = std::make_unique<Forwarder>();
    f->address = address;
    f->port = port;
    if (::pipe2(f->wake, O_CLOEXEC) < 0)
        return -1;
    f->listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (f->listenFd < 0)
        return -1;
    // The port is left at 0, so the system picks a free one; getsockname then tells which.
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (::bind(f->listenFd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) < 0 ||
        ::listen(f->listenFd, 16) < 0 ||
        ::getsockname(f->listenFd, reinterpret_cast<sockaddr *>(&sa), &len) < 0)
        return -1;
    f->localPort = ntohs(sa.sin_port);
    // The thread gets the heap object's address, which stays the same when ownership moves into
    // the map.
    Forwarder *raw = f.get();
    f->thread = std::thread([raw] { raw->Run(); });
    *localPort = f->localPort;
    std::lock_guard<std::mutex> g(s->lock);
    s->forwarders[f->localPort] = std::move(f);
    return 0;
}

int Durvel_DelPort(void *server, unsigned short localPort)
{
    Server *s = static_cast<Server *>(server);
    if (!s)
        return -1;
    // The entry leaves the map under the lock, but the Forwarder is destroyed after it is
    // released, so other calls on this server do not wait for the join. The port number is still
    // taken until then, so a new mapping cannot meet the old entry.
    std::unique_ptr<Forwarder> f;
    {
        std::lock_guard<std::mutex> g(s->lock);
        auto it = s->forwarders.find(localPort);
        if (it == s->forwarders.end())
            return -1;
        f = std::move(it->second);
        s->forwarders.erase(it);
    }
    f.reset(); // stops the thread and closes the port and its connections
    return 0;
}

} // extern "C"
