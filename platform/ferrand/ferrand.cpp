// The DDNS client library: sessions over TCP, one query at a time per session.
#include "ferrand.h"
#include "ferrand_protocol.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using SteadyClock = std::chrono::steady_clock;

// Keeps TCP sessions to a DDNS service in a table of integer handles and runs line-based queries
// over them. Connecting parses the address, opens a non-blocking socket and reads the greeting
// before a handle is given out; a query then finds the session by handle, sends one line and reads
// one line back. The table has its own lock, and each session has another that lets one query
// through at a time. Sessions are shared pointers, so closing a handle while another thread is
// querying leaves the object alive until that query returns.
constexpr int kDefaultQueryTimeoutMs = 6000;

// Owns the socket and the bytes received but not yet consumed. Once m_broken is set it stays set,
// and the caller has to connect again.
class Session
{
public:
    explicit Session(int fd) : m_fd(fd) {}
    ~Session() { ::close(m_fd); }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Wakes a thread blocked in this session; the descriptor stays open until the last user
    // has let go of the session, so it can never be reused under somebody's feet.
    void Shutdown() { ::shutdown(m_fd, SHUT_RDWR); }

    int Query(const char *id, DDNS_QUERY_RESULT *answer, int timeoutMs)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // A broken session fails at once without touching the socket.
        if (m_broken)
            return FERRAND_ERR_SEND;
        // One deadline covers sending and reading: with 6000 ms, a send that takes 1000 leaves
        // 5000 for the answer. It starts after the lock is taken, so waiting for another query
        // does not count.
        const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
        const std::string request = std::string("QUERY ") + id + "\n";
        if (!SendAll(request, deadline)) {
            m_broken = true;
            return FERRAND_ERR_SEND;
        }
        std::string line;
        const int read = ReadLine(&line, deadline);
        if (read != 0) {
            // A late answer would be taken for the answer to the next query.
            m_broken = true;
            return read;
        }
        // This is a complete answer, so the session stays usable for the next query.
        if (line == "NOTFOUND")
            return FERRAND_ERR_NOT_FOUND;
        ferrand::FoundAnswer found;
        if (!ferrand::ParseFound(line, &found)) {
            m_broken = true;
            return FERRAND_ERR_PROTOCOL;
        }
        // Relies on Ferrand_QueryDevByID having zeroed the answer: that supplies the terminating
        // NUL here and after the address, which is copied without one.
        std::strncpy(answer->deviceId, id, sizeof answer->deviceId - 1);
        std::memcpy(answer->address, found.address.data(), found.address.size());
        answer->defaultPort = found.defaultPort;
        answer->webPort = found.webPort;
        answer->devicePort = found.devicePort;
        answer->mediaPort = found.mediaPort;
        return FERRAND_OK;
    }

    // Reads the greeting that a DDNS service sends first.
    bool ReadGreeting(int timeoutMs)
    {
        // Bytes that arrive behind the greeting stay in m_buffer for the next ReadLine.
        std::lock_guard<std::mutex> lock(m_lock);
        std::string line;
        return ReadLine(&line, SteadyClock::now() + std::chrono::milliseconds(timeoutMs)) == 0 &&
               line == ferrand::kGreeting;
    }

private:
    // Clamped at 0 because poll takes a negative time-out as "wait forever". With 0 it still
    // reports a socket that is ready now.
    static int RemainingMs(SteadyClock::time_point deadline)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        return left.count() < 0 ? 0 : static_cast<int>(left.count());
    }

    // Sends all of data or fails. A send may take only part: if 8 of 20 bytes go out, the next
    // round starts at byte 8.
    bool SendAll(const std::string &data, SteadyClock::time_point deadline)
    {
        size_t sent = 0;
        while (sent < data.size()) {
            pollfd p{m_fd, POLLOUT, 0};
            const int ready = ::poll(&p, 1, RemainingMs(deadline));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return false;
            // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a
            // SIGPIPE, which by default would end the host process.
            const ssize_t n = ::send(m_fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    // 0 with one line (without its "\n") in *line; FERRAND_ERR_TIMEOUT, or FERRAND_ERR_SEND
    // when the service closed the session, or FERRAND_ERR_PROTOCOL for an overlong line.
    int ReadLine(std::string *line, SteadyClock::time_point deadline)
    {
        for (;;) {
            // The buffer is searched before the socket is read, since one recv may bring more than
            // one line. "AB\nCD" yields "AB" and leaves "CD" for later.
            const size_t eol = m_buffer.find('\n');
            if (eol != std::string::npos) {
                // Needed besides the check below: a single chunk can bring both the excess
                // characters and the newline.
                if (eol > ferrand::kMaxLine)
                    return FERRAND_ERR_PROTOCOL;
                *line = m_buffer.substr(0, eol);
                m_buffer.erase(0, eol + 1);
                return 0;
            }
            // Stops a peer that sends no newline from growing the buffer without end. At most one
            // chunk is added after this check passes.
            if (m_buffer.size() > ferrand::kMaxLine)
                return FERRAND_ERR_PROTOCOL;
            pollfd p{m_fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, RemainingMs(deadline));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0)
                return FERRAND_ERR_SEND;
            if (ready == 0)
                return FERRAND_ERR_TIMEOUT;
            char chunk[512];
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            // The socket is non-blocking, so a recv after poll may still find nothing; the loop
            // then waits again within the same deadline.
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                return FERRAND_ERR_SEND;
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
    }

    int m_fd;
    std::mutex m_lock; // one query at a time
    std::string m_buffer;
    bool m_broken = false;
};

// Guards both the table and g_nextHandle.
std::mutex g_sessionsLock;
std::map<int, std::shared_ptr<Session>> g_sessions;
int g_nextHandle = 0;

// Returns shared ownership, so the table lock is held only for the search and a slow query does
// not hold up other sessions.
std::shared_ptr<Session> FindSession(int handle)
{
    std::lock_guard<std::mutex> lock(g_sessionsLock);
    const auto it = g_sessions.find(handle);
    return it == g_sessions.end() ? nullptr : it->second;
}

// A non-blocking socket connected to the address within the time-out; -1 on failure.
int ConnectTo(const sockaddr *address, socklen_t length, int timeoutMs)
{
    const int fd = ::socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, address, length) != 0) {
        // A non-blocking connect normally reports EINPROGRESS and finishes in the background;
        // other errors are final.
        if (errno != EINPROGRESS) {
            ::close(fd);
            return -1;
        }
        pollfd p{fd, POLLOUT, 0};
        int ready;
        do {
            ready = ::poll(&p, 1, timeoutMs);
        } while (ready < 0 && errno == EINTR);
        // Becoming writable only means that the attempt has ended. SO_ERROR tells whether it
        // succeeded.
        int error = 0;
        socklen_t size = sizeof error;
        if (ready <= 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 ||
            error != 0) {
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

} // namespace

extern "C" {

int Ferrand_ConnectDDNSServer(const char *server, int port)
{
    if (!server || port <= 0 || port > 65535)
        return FERRAND_CONNECT_INVALID;
    // Room for either address family, seen through two views. Only numeric addresses are accepted;
    // a host name matches neither parser and is refused.
    sockaddr_storage storage{};
    socklen_t length = 0;
    auto *v4 = reinterpret_cast<sockaddr_in *>(&storage);
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&storage);
    if (::inet_pton(AF_INET, server, &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        length = sizeof *v4;
    } else if (::inet_pton(AF_INET6, server, &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        length = sizeof *v6;
    } else {
        return FERRAND_CONNECT_INVALID;
    }
    const int fd =
        ConnectTo(reinterpret_cast<sockaddr *>(&storage), length, FERRAND_CONNECT_TIMEOUT_MS);
    if (fd < 0)
        return FERRAND_CONNECT_FAILED;
    // The session owns the descriptor from here on, so a failed greeting closes it through the
    // destructor. Connecting and greeting each get their own time allowance.
    auto session = std::make_shared<Session>(fd);
    if (!session->ReadGreeting(FERRAND_CONNECT_TIMEOUT_MS))
        return FERRAND_CONNECT_NOT_DDNS;
    std::lock_guard<std::mutex> lock(g_sessionsLock);
    // Handles count up and skip any still in use, so a closed handle is not soon handed out again.
    do {
        // The first handle is 1; after INT32_MAX the count goes on at 0, so handles never become
        // negative and cannot be mistaken for an error code.
        g_nextHandle = g_nextHandle == INT32_MAX ? 0 : g_nextHandle + 1;
    } while (g_sessions.count(g_nextHandle));
    g_sessions[g_nextHandle] = session;
    return g_nextHandle;
}

int Ferrand_QueryDevByID(int session, const char *deviceId, DDNS_QUERY_RESULT *answer,
                         int timeoutMs)
{
    if (!answer)
        return FERRAND_ERR_INVALID;
    // Cleared before the other checks, so a caller that ignores the result reads zeros rather than
    // old data.
    std::memset(answer, 0, sizeof *answer);
    // The serial number goes on the wire as one word: anything that could end the line or
    // start another request is refused here.
    if (!ferrand::IsValidId(deviceId))
        return FERRAND_ERR_INVALID;
    const std::shared_ptr<Session> s = FindSession(session);
    if (!s)
        return FERRAND_ERR_INVALID;
    return s->Query(deviceId, answer, timeoutMs > 0 ? timeoutMs : kDefaultQueryTimeoutMs);
}

void Ferrand_Close(int session)
{
    std::shared_ptr<Session> s;
    {
        std::lock_guard<std::mutex> lock(g_sessionsLock);
        const auto it = g_sessions.find(session);
        if (it == g_sessions.end())
            return;
        s = it->second;
        g_sessions.erase(it);
    }
    // Called without the session's own lock, which a blocked query holds. That query's poll wakes
    // up, its recv reports the end, and it returns FERRAND_ERR_SEND.
    s->Shutdown();
}

} // extern "C"
