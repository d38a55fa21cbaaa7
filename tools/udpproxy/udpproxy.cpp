/*
 * Relays datagrams between two IPv4 UDP sockets on one background thread. Start binds the sockets,
 * opens a pipe and launches Run, which reads the sockets and hands each datagram to Forward. That
 * decides on loss, holding back and duplication and fills the pending queue, from which Flush
 * sends what has come due. Stop wakes the thread through the pipe, joins it and closes the
 * descriptors. The mutex guards the faults, the counters, the near side's address and the queues,
 * since callers may use SetFaults and GetCounters while the thread runs.
 */
#include "udpproxy.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace udpproxy {

namespace {

using Clock = std::chrono::steady_clock;

// Returns a bound socket, or -1 with nothing left open. The port stays 0, so the system picks a
// free one, which LocalPort reads back.
int BindUdp(const std::string &address)
{
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return -1;
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    if (inet_pton(AF_INET, address.c_str(), &at.sin_addr) != 1 ||
        bind(s, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0) {
        close(s);
        return -1;
    }
    // Room for bursts, so that the proxy itself loses nothing it was not told to.
    const int size = 4 << 20;
    // The results are ignored: if the system caps the 4 MiB, the proxy runs with what it gets.
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    setsockopt(s, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    return s;
}

// Gives 0 for a descriptor of -1, so FrontPort and BackPort return 0 before Start and after Stop.
uint16_t LocalPort(int s)
{
    sockaddr_in at = {};
    socklen_t len = sizeof at;
    if (s < 0 || getsockname(s, reinterpret_cast<sockaddr *>(&at), &len) != 0)
        return 0;
    return ntohs(at.sin_port);
}

} // namespace

struct Proxy::Impl
{
    mutable std::mutex mutex;
    int front = -1, back = -1;
    int wakeRead = -1, wakeWrite = -1;
    sockaddr_in target = {};
    sockaddr_in nearSide = {};
    // False until the near side has sent something; until then answers from the target have
    // nowhere to go and Run discards them.
    bool haveNear = false;
    Faults faults;
    Counters counters;
    std::mt19937 gen;
    std::thread thread;
    std::atomic<bool> running{false};

    // Owns a copy of the bytes, because Run reuses its buffer for the next datagram.
    struct Pending
    {
        Clock::time_point due;
        int sock;
        sockaddr_in to;
        std::vector<uint8_t> data;
    };
    // In order of queueing. Flush looks at the front alone, so after the delay is lowered, new
    // datagrams still wait behind the older ones.
    std::deque<Pending> pending;
    // One held-back datagram per direction (0: towards the target, 1: towards the near side).
    bool held[2] = {false, false};
    Pending heldBack[2];

    // The range excludes 1, so with the < comparisons in Forward a probability of 0 never strikes
    // and 1 always does.
    double Draw() { return std::uniform_real_distribution<double>(0.0, 1.0)(gen); }

    // With the mutex held.
    void Queue(int sock, const sockaddr_in &to, const uint8_t *d, size_t n)
    {
        pending.push_back({Clock::now() + std::chrono::milliseconds(faults.delayMs), sock, to,
                           std::vector<uint8_t>(d, d + n)});
        // Counted per copy and on queueing: a duplicated datagram of 100 bytes adds 2 to forwarded
        // and 200 to bytes.
        ++counters.forwarded;
        counters.bytes += n;
    }

    // Loss is tested first, then holding back, then duplication, so a lost datagram counts as
    // nothing else and a held one is not doubled.
    void Forward(int direction, int sock, const sockaddr_in &to, const uint8_t *d, size_t n)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Every datagram draws the same number of values, so one fault never shifts the others.
        const double drop = Draw(), dup = Draw(), reorder = Draw();
        if (faults.blackhole || drop < faults.drop ||
            (faults.maxSize > 0 && n > static_cast<size_t>(faults.maxSize))) {
            ++counters.dropped;
            return;
        }
        // There is one slot per direction; while it is taken, further datagrams pass normally
        // whatever their reorder draw says.
        if (!held[direction] && reorder < faults.reorder) {
            held[direction] = true;
            // The 20 ms on top bound the wait for a successor: with a delay of 5, Flush takes the
            // datagram out of the slot once 25 ms have passed.
            heldBack[direction] = {Clock::now() + std::chrono::milliseconds(faults.delayMs + 20),
                                   sock, to, std::vector<uint8_t>(d, d + n)};
            ++counters.reordered;
            return;
        }
        Queue(sock, to, d, n);
        if (dup < faults.duplicate) {
            Queue(sock, to, d, n);
            ++counters.duplicated;
        }
        // A newer datagram has just been queued, so the held one follows it: A held, then B
        // arriving, goes out as B, A, or as B, B, A if B is duplicated.
        if (held[direction]) {
            held[direction] = false;
            const Pending &h = heldBack[direction];
            Queue(h.sock, h.to, h.data.data(), h.data.size());
        }
    }

    // Sends what is due; returns the wait in ms until the next item (100 when none).
    int Flush()
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto now = Clock::now();
        // Held datagrams whose successor did not come in time join the queue first, so that the
        // wait worked out below takes them into account.
        for (int dir = 0; dir < 2; ++dir) {
            if (held[dir] && heldBack[dir].due <= now) {
                held[dir] = false;
                const Pending h = heldBack[dir];
                Queue(h.sock, h.to, h.data.data(), h.data.size());
            }
        }
        while (!pending.empty() && pending.front().due <= now) {
            const Pending &p = pending.front();
            // UDP promises no delivery, so the result is not checked and the item leaves the queue
            // either way.
            sendto(p.sock, p.data.data(), p.data.size(), MSG_NOSIGNAL,
                   reinterpret_cast<const sockaddr *>(&p.to), sizeof p.to);
            pending.pop_front();
        }
        int wait = 100;
        // duration_cast cuts off the fraction. The 1 added makes poll sleep past the due time
        // instead of waking just short of it: 4.6 ms left gives 5.
        if (!pending.empty())
            wait = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        pending.front().due - now)
                                        .count()) +
                   1;
        for (int dir = 0; dir < 2; ++dir) {
            if (held[dir])
                wait = std::min<int>(
                    wait, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               heldBack[dir].due - now)
                                               .count()) +
                              1);
        }
        // poll takes a negative timeout as no limit at all, hence the floor of 0.
        return wait < 0 ? 0 : wait;
    }

    // Reads the descriptors and the target without the mutex: Start sets them before the thread
    // begins, and Stop resets the descriptors after joining it.
    void Run()
    {
        while (running.load()) {
            const int wait = Flush();
            // wakeRead is there just to end the wait: Stop writes a byte to the pipe, and the loop
            // then finds running false.
            pollfd fds[3] = {{wakeRead, POLLIN, 0}, {front, POLLIN, 0}, {back, POLLIN, 0}};
            if (poll(fds, 3, wait) <= 0)
                continue;
            for (int i = 1; i < 3; ++i) {
                if (!(fds[i].revents & POLLIN))
                    continue;
                // Drain the socket: the proxy must not be the bottleneck it measures.
                for (int k = 0; k < 256; ++k) {
                    // Holds the largest UDP datagram, so none is cut short. The limit of 256
                    // rounds lets the other socket and Flush have their turn under constant load.
                    uint8_t buf[65536];
                    sockaddr_in from = {};
                    socklen_t len = sizeof from;
                    const ssize_t n = recvfrom(fds[i].fd, buf, sizeof buf, MSG_DONTWAIT,
                                               reinterpret_cast<sockaddr *>(&from), &len);
                    // MSG_DONTWAIT makes an empty socket return -1, which ends the draining. A
                    // length of 0 is a valid empty datagram and is forwarded.
                    if (n < 0)
                        break;
                    if (i == 1) {
                        {
                            // Released before Forward is called, which locks the same
                            // non-recursive mutex.
                            std::lock_guard<std::mutex> lock(mutex);
                            nearSide = from;
                            haveNear = true;
                        }
                        Forward(0, back, target, buf, static_cast<size_t>(n));
                    } else {
                        sockaddr_in to;
                        {
                            std::lock_guard<std::mutex> lock(mutex);
                            if (!haveNear)
                                continue;
                            to = nearSide;
                        }
                        Forward(1, front, to, buf, static_cast<size_t>(n));
                    }
                }
            }
            Flush();
        }
    }
};

Proxy::Proxy() : m(new Impl)
{}

Proxy::~Proxy()
{
    // Destroying a std::thread that is still joinable would terminate the program.
    Stop();
}

bool Proxy::Start(const std::string &targetHost, uint16_t targetPort, uint32_t seed,
                  const std::string &address)
{
    // Ends an earlier run, if there is one, before its state is overwritten. Faults and counters
    // carry over into the new run.
    Stop();
    m->gen.seed(seed);
    m->target = {};
    m->target.sin_family = AF_INET;
    m->target.sin_port = htons(targetPort);
    if (inet_pton(AF_INET, targetHost.c_str(), &m->target.sin_addr) != 1)
        return false;
    m->front = BindUdp(address);
    m->back = BindUdp(address);
    int pipefd[2];
    if (m->front < 0 || m->back < 0 || pipe2(pipefd, O_CLOEXEC) != 0) {
        // Closes whichever socket did open; descriptors of -1 are skipped.
        Stop();
        return false;
    }
    m->wakeRead = pipefd[0];
    m->wakeWrite = pipefd[1];
    m->haveNear = false;
    // Has to be set before the thread starts, or Run could return at once.
    m->running = true;
    m->thread = std::thread([this] { m->Run(); });
    return true;
}

void Proxy::Stop()
{
    // exchange lets the wake-up and the join happen once per run, so Stop may be called on a proxy
    // that never started or has already stopped.
    if (m->running.exchange(false)) {
        const char c = 0;
        if (write(m->wakeWrite, &c, 1) < 0) {
        }
        m->thread.join();
    }
    // Closed after the join, so that the thread cannot use a descriptor number that the system has
    // since given out again.
    for (int *fd : {&m->front, &m->back, &m->wakeRead, &m->wakeWrite}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
    std::lock_guard<std::mutex> lock(m->mutex);
    m->pending.clear();
    m->held[0] = m->held[1] = false;
}

uint16_t Proxy::FrontPort() const
{
    return LocalPort(m->front);
}

uint16_t Proxy::BackPort() const
{
    return LocalPort(m->back);
}

void Proxy::SetFaults(const Faults &faults)
{
    std::lock_guard<std::mutex> lock(m->mutex);
    m->faults = faults;
}

Counters Proxy::GetCounters() const
{
    std::lock_guard<std::mutex> lock(m->mutex);
    return m->counters;
}

} // namespace udpproxy
