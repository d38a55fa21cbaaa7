/*
 * Runs a line-based TCP server on the loopback address and parses the text tables that can fill
 * it. Start opens the listener and an accept thread, which gives each connection its own thread;
 * that thread sends the greeting, cuts the incoming bytes into lines and answers them from the
 * table. The setters change the table, greeting, delay and raw answer under one mutex while
 * sessions run. Stop writes a byte to a pipe that the threads' poll calls also watch, then joins
 * the accept thread before the session threads.
 */
#include "ddnsd.h"

#include "ferrand_protocol.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <list>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace ddnsd {

struct Server::Impl
{
    // Guards the fields from table to queries, which callers and session threads share.
    mutable std::mutex lock;
    std::map<std::string, Entry> table;
    int delayMs = 0;
    std::string greeting = ferrand::kGreeting;
    std::string rawAnswer;
    int connections = 0;
    std::vector<std::string> queries;

    int listenFd = -1;
    int wake[2] = {-1, -1}; // readable once the server stops
    uint16_t port = 0;
    std::thread acceptThread;
    // Guards only the list of session threads.
    std::mutex sessionsLock;
    std::list<std::thread> sessions;
    std::atomic<bool> running{false};

    void AcceptLoop();
    void Serve(int fd);
    // Waits for fd to become readable or the server to stop; true when readable.
    bool WaitReadable(int fd, int timeoutMs) const;
    bool SendLine(int fd, const std::string &line) const;
    std::string Answer(const std::string &line);
};

// Polls the descriptor together with the stop pipe; the pipe wins even when data is waiting. A
// timeout of -1 waits without limit, and an expired timeout returns false. Hang-up and error count
// as readable so that the following recv reports them.
bool Server::Impl::WaitReadable(int fd, int timeoutMs) const
{
    pollfd p[2] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
    int ready;
    do {
        ready = ::poll(p, 2, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 && !(p[1].revents & POLLIN) && (p[0].revents & (POLLIN | POLLHUP | POLLERR));
}

// Sends the line with a newline added, carrying on after partial sends. It returns false when the
// connection fails or the server stops.
bool Server::Impl::SendLine(int fd, const std::string &line) const
{
    const std::string data = line + "\n";
    size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would
        // end the process by default. MSG_DONTWAIT keeps send from blocking, so that the waiting
        // happens in the poll below, where Stop can interrupt it.
        const ssize_t n =
            ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A client that stops reading must not keep Stop waiting for this session for ever.
            pollfd p[2] = {{fd, POLLOUT, 0}, {wake[0], POLLIN, 0}};
            int ready;
            do {
                ready = ::poll(p, 2, -1);
            } while (ready < 0 && errno == EINTR);
            if (ready <= 0 || (p[1].revents & POLLIN))
                return false;
            continue;
        }
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Malformed lines, such as "QUERY" without an id, get ERROR and are not recorded. A valid id is
// recorded before the raw answer or the table is looked at, so Queries also lists unknown devices.
std::string Server::Impl::Answer(const std::string &line)
{
    std::vector<std::string> words;
    if (!ferrand::SplitWords(line, &words) || words.size() != 2 || words[0] != "QUERY" ||
        !ferrand::IsValidId(words[1].c_str()))
        return "ERROR";
    std::lock_guard<std::mutex> g(lock);
    queries.push_back(words[1]);
    if (!rawAnswer.empty())
        return rawAnswer;
    const auto it = table.find(words[1]);
    if (it == table.end())
        return "NOTFOUND";
    // Copied while the lock is still held, since another thread may erase the entry as soon as it
    // is released.
    ferrand::FoundAnswer a;
    a.address = it->second.address;
    a.defaultPort = it->second.defaultPort;
    a.webPort = it->second.webPort;
    a.devicePort = it->second.devicePort;
    a.mediaPort = it->second.mediaPort;
    return ferrand::FormatFound(a);
}

// Owns the descriptor and closes it once the loop ends. Bytes gather in the buffer and complete
// lines are taken off its front: after "A\nB\nC" arrives, A and B are answered without another
// recv, and C waits for its newline.
void Server::Impl::Serve(int fd)
{
    std::string greet;
    {
        std::lock_guard<std::mutex> g(lock);
        greet = greeting;
    }
    std::string buffer;
    if (SendLine(fd, greet)) {
        for (;;) {
            const size_t eol = buffer.find('\n');
            if (eol == std::string::npos) {
                // Bounds an unfinished line, so a client that never sends a newline cannot grow
                // the buffer without end. The test comes before each recv, so the buffer can pass
                // the limit by at most one chunk.
                if (buffer.size() > ferrand::kMaxLine || !WaitReadable(fd, -1))
                    break;
                char chunk[512];
                const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                buffer.append(chunk, static_cast<size_t>(n));
                continue;
            }
            // A chunk can bring an overlong line together with its newline, which the check above
            // does not see.
            if (eol > ferrand::kMaxLine)
                break;
            const std::string line = buffer.substr(0, eol);
            buffer.erase(0, eol + 1);
            // The answer is fixed before the delay: the query shows up in Queries while the client
            // still waits, and table changes during the delay do not affect it.
            const std::string answer = Answer(line);
            int delay;
            {
                // Only the value is read under the lock; holding it through the wait would block
                // the setters and the other sessions.
                std::lock_guard<std::mutex> g(lock);
                delay = delayMs;
            }
            // The delay ends early when the server stops.
            if (delay > 0) {
                pollfd p{wake[0], POLLIN, 0};
                if (::poll(&p, 1, delay) > 0)
                    break;
            }
            if (!SendLine(fd, answer))
                break;
        }
    }
    ::close(fd);
}

void Server::Impl::AcceptLoop()
{
    for (;;) {
        if (!WaitReadable(listenFd, -1))
            return;
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        {
            // Counted before the session thread starts, so a client that has received its greeting
            // is already included.
            std::lock_guard<std::mutex> g(lock);
            ++connections;
        }
        // Destroying a joinable std::thread ends the program, so each one stays in this list until
        // Stop joins it.
        std::lock_guard<std::mutex> g(sessionsLock);
        sessions.emplace_back([this, fd] { Serve(fd); });
    }
}

Server::Server() : m(new Impl)
{}

Server::~Server()
{
    // The threads use Impl, so they must be joined before it is destroyed.
    Stop();
}

// Returns false if already running. On any failure the descriptors are closed and set back to -1,
// so a later call can try again.
bool Server::Start(uint16_t port)
{
    if (m->running)
        return false;
    if (::pipe2(m->wake, O_CLOEXEC) != 0)
        return false;
    m->listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(m->listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    socklen_t length = sizeof a;
    // getsockname overwrites the address with the one really bound, which is how port 0 turns into
    // the port number the system chose.
    if (m->listenFd < 0 || ::bind(m->listenFd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        ::listen(m->listenFd, 16) != 0 ||
        ::getsockname(m->listenFd, reinterpret_cast<sockaddr *>(&a), &length) != 0) {
        if (m->listenFd >= 0)
            ::close(m->listenFd);
        ::close(m->wake[0]);
        ::close(m->wake[1]);
        m->listenFd = m->wake[0] = m->wake[1] = -1;
        return false;
    }
    m->port = ntohs(a.sin_port);
    m->running = true;
    m->acceptThread = std::thread([this] { m->AcceptLoop(); });
    return true;
}

// The order matters. Once the accept thread is joined, no new session can appear, so the list is
// complete when it is taken. The descriptors are closed only after all threads have ended, because
// those threads poll them.
void Server::Stop()
{
    // The exchange lets just one caller do the shutdown; later calls return at once.
    if (!m->running.exchange(false))
        return;
    // Nobody reads this byte, so the pipe stays readable and one write wakes every waiting thread.
    const char byte = 1;
    while (::write(m->wake[1], &byte, 1) < 0 && errno == EINTR) {
    }
    m->acceptThread.join();
    std::list<std::thread> sessions;
    {
        std::lock_guard<std::mutex> g(m->sessionsLock);
        sessions.swap(m->sessions);
    }
    for (std::thread &t : sessions)
        t.join();
    ::close(m->listenFd);
    ::close(m->wake[0]);
    ::close(m->wake[1]);
    m->listenFd = m->wake[0] = m->wake[1] = -1;
}

uint16_t Server::Port() const
{
    // 0 before the first successful Start; after Stop it keeps the last port.
    return m->port;
}

void Server::SetEntry(const std::string &id, const Entry &entry)
{
    std::lock_guard<std::mutex> g(m->lock);
    m->table[id] = entry;
}

void Server::RemoveEntry(const std::string &id)
{
    std::lock_guard<std::mutex> g(m->lock);
    m->table.erase(id);
}

void Server::SetAnswerDelay(int ms)
{
    std::lock_guard<std::mutex> g(m->lock);
    m->delayMs = ms;
}

void Server::SetGreeting(const std::string &line)
{
    std::lock_guard<std::mutex> g(m->lock);
    // Read once at the start of a session, so connections that are already open are not affected.
    m->greeting = line;
}

void Server::SetRawAnswer(const std::string &line)
{
    std::lock_guard<std::mutex> g(m->lock);
    m->rawAnswer = line;
}

int Server::Connections() const
{
    std::lock_guard<std::mutex> g(m->lock);
    return m->connections;
}

std::vector<std::string> Server::Queries() const
{
    std::lock_guard<std::mutex> g(m->lock);
    return m->queries;
}

void Server::ClearQueries()
{
    std::lock_guard<std::mutex> g(m->lock);
    m->queries.clear();
}

// Adds to the table without clearing it. A repeated id replaces the earlier entry, and entries
// read before a bad line stay in the table when it fails.
bool LoadTable(const std::string &path, std::map<std::string, Entry> *table, std::string *error)
{
    std::ifstream in(path);
    if (!in) {
        *error = path + ": cannot be read";
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Without this, an empty line in a file with CRLF endings would hold a lone '\r' and be
        // rejected for having no fields.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Spaces may precede the '#', but a comment after the fields counts as more words: "<id>
        // <address> 80 # x" has five and is refused.
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        Entry e;
        const auto fail = [&](const std::string &why) {
            *error = path + ":" + std::to_string(number) + ": " + why;
            return false;
        };
        if (w.size() != 3 && w.size() != 6)
            return fail(
                "expected <id> <address> <devicePort> [<defaultPort> <webPort> <mediaPort>]");
        if (!ferrand::IsValidId(w[0].c_str()))
            return fail("bad device id");
        in_addr v4;
        in6_addr v6;
        // The parsed addresses are thrown away; only their validity matters, and the text is
        // stored as written.
        if (w[1].size() > ferrand::kMaxAddressLength ||
            (::inet_pton(AF_INET, w[1].c_str(), &v4) != 1 &&
             ::inet_pton(AF_INET6, w[1].c_str(), &v6) != 1))
            return fail("bad address");
        e.address = w[1];
        // The device port comes first in both forms. With three fields the other ports keep their
        // default of 0.
        if (!ferrand::ParsePort(w[2], &e.devicePort) ||
            (w.size() == 6 &&
             (!ferrand::ParsePort(w[3], &e.defaultPort) || !ferrand::ParsePort(w[4], &e.webPort) ||
              !ferrand::ParsePort(w[5], &e.mediaPort))))
            return fail("bad port");
        (*table)[w[0]] = e;
    }
    return true;
}

} // namespace ddnsd
