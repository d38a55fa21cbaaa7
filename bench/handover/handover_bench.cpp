// What the live path's thread structure costs on this machine before any decode: per channel a
// device process sends a frame every 40 ms (ticks offset per channel) over a loopback TCP
// connection; a reader thread waits in one blocking receive, as the network layer's reader does,
// and hands the bytes to a second thread through the play library's wake-up, as its input buffer
// does. Beside it, a thread per channel woken by a 40 ms timer, as the paced decode floor is, and
// a thread per channel that does the work itself on the bytes it received (a second connection),
// as a decode on the receiving thread would. All three do the same stand-in work per frame (CPU
// time over a working set), since a wake-up costs more when the thread woken has just run through
// the caches.
//
// It prints the CPU per frame of each thread kind, and what the reader and the thread it wakes cost
// together beyond the timer's thread: what the live path pays beyond the paced floor's one
// wake-up even with nothing but a receive and a hand-over in it.
#include "Wakeup.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options
{
    int channels = 16;
    int seconds = 10;
    int bytes = 950;  // the demo's cheap CIF stream
    int workUs = 250; // about a paced CIF decode
    int touchKb = 2048;
};

double ThreadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// At least one cache line, so that work without a working set still takes its time.
size_t WorkingSet(const Options &o)
{
    return std::max<size_t>(size_t(o.touchKb) * 1024, 64);
}

// Walks `memory` a cache line at a time, `steps` times: every working thread has a working set of
// its own, as a decoder has its pictures and tables.
void Touch(std::vector<char> &memory, long steps)
{
    size_t at = 0;
    for (long i = 0; i < steps && !memory.empty(); ++i) {
        memory[at] = char(memory[at] + 1);
        at = (at + 64) % memory.size();
    }
}

// Steps of Touch per microsecond of CPU: counted once, so that the work itself makes no system
// call (the thread's CPU clock is not read through the vDSO).
double StepsPerUs(size_t memoryBytes)
{
    std::vector<char> memory(memoryBytes);
    long steps = 1 << 16;
    for (;;) {
        const double start = ThreadCpu();
        Touch(memory, steps);
        const double spent = ThreadCpu() - start;
        if (spent > 0.2)
            return double(steps) / (spent * 1e6);
        steps *= 2;
    }
}

// One process of its own, so that the sender's system calls are not counted: every channel's
// frame goes out at its tick until the parent goes away.
[[noreturn]] void Send(const sockaddr_in &to, const Options &o)
{
    // Every channel has two connections: the hand-over's and the receiving worker's.
    const int connections = 2 * o.channels;
    std::vector<int> fds;
    for (int i = 0; i < connections; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0)
            _exit(1);
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        fds.push_back(fd);
    }
    std::vector<char> frame(size_t(o.bytes), 7);
    const auto start = Clock::now();
    for (long k = 0;; ++k) {
        for (int i = 0; i < connections; ++i) {
            std::this_thread::sleep_until(
                start + std::chrono::microseconds(k * 40000 + i * 40000 / connections));
            if (::send(fds[size_t(i)], frame.data(), frame.size(), MSG_NOSIGNAL) < 0)
                _exit(0);
        }
    }
}

// Receives from `fd` until `stop` or the end of the connection, as the network layer's reader
// does (one blocking receive, the socket's receive time-out letting `stop` be seen), and calls
// `frame` with the bytes of every receive.
template <typename OnFrame> void Receive(int fd, const std::atomic<bool> &stop, OnFrame frame)
{
    std::vector<char> buffer(64 * 1024);
    while (!stop.load()) {
        const ssize_t k = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (k == 0 || (k < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            break;
        if (k > 0)
            frame(buffer.data(), size_t(k));
    }
}

struct Channel
{
    int fd = -1;
    int directFd = -1; // the receiving worker's connection
    std::mutex lock;
    playlib::Wakeup wake;
    std::deque<std::vector<char>> frames; // handed over, not yet taken
    double readerCpu = 0, woken = 0, timed = 0, direct = 0;
    long received = 0, wakes = 0, ticks = 0, directFrames = 0;
};

bool Parse(int argc, char **argv, Options *o)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        const int v = std::atoi(argv[i + 1]);
        if (a == "--channels")
            o->channels = std::max(1, std::min(64, v));
        else if (a == "--seconds")
            o->seconds = std::max(2, v);
        else if (a == "--bytes")
            o->bytes = std::max(1, std::min(1 << 20, v));
        else if (a == "--work-us")
            o->workUs = std::max(0, v);
        else if (a == "--touch-kb")
            o->touchKb = std::max(0, v);
        else
            return false;
    }
    return argc % 2 == 1;
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    if (!Parse(argc, argv, &o)) {
        std::fprintf(
            stderr,
            "usage: %s [--channels N] [--seconds S] [--bytes B] [--work-us U] [--touch-kb K]\n",
            argv[0]);
        return 2;
    }
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0 ||
        ::listen(listener, 64) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&at), &length) != 0) {
        std::perror("listen");
        return 1;
    }
    const pid_t sender = ::fork();
    if (sender == 0)
        Send(at, o);
    std::vector<std::unique_ptr<Channel>> channels;
    for (int i = 0; i < o.channels; ++i)
        channels.push_back(std::make_unique<Channel>());
    // The sender connects in order: the hand-overs' connections first, then the workers'. A
    // sender that could not connect ends the wait after 10 s.
    timeval acceptWait{10, 0};
    ::setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &acceptWait, sizeof acceptWait);
    for (int i = 0; i < 2 * o.channels; ++i) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) {
            std::perror("accept");
            ::kill(sender, SIGKILL);
            ::waitpid(sender, nullptr, 0);
            return 1;
        }
        timeval wait{0, 200 * 1000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        Channel &c = *channels[size_t(i % o.channels)];
        (i < o.channels ? c.fd : c.directFd) = fd;
    }
    const long workSteps = long(StepsPerUs(WorkingSet(o)) * o.workUs);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < o.channels; ++i) {
        Channel &c = *channels[size_t(i)];
        threads.emplace_back([&c, &stop] {
            const double start = ThreadCpu();
            Receive(c.fd, stop, [&c](const char *bytes, size_t n) {
                ++c.received;
                {
                    std::lock_guard<std::mutex> g(c.lock);
                    c.frames.emplace_back(bytes, bytes + n);
                }
                c.wake.notify_one();
            });
            c.readerCpu = ThreadCpu() - start;
        });
        threads.emplace_back([&c, &stop, &o, workSteps] {
            std::vector<char> memory(WorkingSet(o));
            const double start = ThreadCpu();
            std::unique_lock<std::mutex> lk(c.lock);
            while (!stop.load()) {
                if (c.frames.empty()) {
                    c.wake.wait(lk);
                    continue;
                }
                std::vector<char> frame = std::move(c.frames.front());
                c.frames.pop_front();
                lk.unlock();
                ++c.wakes;
                Touch(memory, workSteps);
                lk.lock();
            }
            c.woken = ThreadCpu() - start;
        });
        threads.emplace_back([&c, &stop, &o, workSteps, i] {
            std::vector<char> memory(WorkingSet(o));
            const double start = ThreadCpu();
            const auto first = Clock::now();
            while (!stop.load()) {
                ++c.ticks;
                std::this_thread::sleep_until(
                    first +
                    std::chrono::microseconds(c.ticks * 40000 + i * 40000 / o.channels + 20000));
                Touch(memory, workSteps);
            }
            c.timed = ThreadCpu() - start;
        });
        threads.emplace_back([&c, &stop, &o, workSteps] {
            std::vector<char> memory(WorkingSet(o));
            const double start = ThreadCpu();
            Receive(c.directFd, stop, [&](const char *, size_t) {
                ++c.directFrames;
                Touch(memory, workSteps);
            });
            c.direct = ThreadCpu() - start;
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(o.seconds));
    stop.store(true);
    ::kill(sender, SIGKILL);
    ::waitpid(sender, nullptr, 0);
    for (auto &c : channels) {
        ::shutdown(c->fd, SHUT_RDWR);
        ::shutdown(c->directFd, SHUT_RDWR);
        std::lock_guard<std::mutex> g(c->lock);
        c->wake.notify_all();
    }
    for (auto &t : threads)
        t.join();
    double reader = 0, woken = 0, timed = 0, direct = 0;
    long received = 0, wakes = 0, ticks = 0, directFrames = 0;
    for (auto &c : channels) {
        reader += c->readerCpu;
        woken += c->woken;
        timed += c->timed;
        received += c->received;
        wakes += c->wakes;
        ticks += c->ticks;
        direct += c->direct;
        directFrames += c->directFrames;
    }
    if (received == 0 || wakes == 0 || ticks == 0 || directFrames == 0) {
        std::fprintf(stderr, "no frames came through\n");
        return 1;
    }
    const double readerUs = reader / double(received) * 1e6;
    const double wokenUs = woken / double(wakes) * 1e6;
    const double timedUs = timed / double(ticks) * 1e6;
    const double directUs = direct / double(directFrames) * 1e6;
    std::printf("%d channels, %d-byte frames at 25/s, %d us of work over %d kB per frame, %d s\n",
                o.channels, o.bytes, o.workUs, o.touchKb, o.seconds);
    std::printf("  network reader: %.1f us per frame (%ld frames)\n", readerUs, received);
    std::printf("  thread woken by the reader: %.1f us per frame with its work (%ld)\n", wokenUs,
                wakes);
    std::printf("  thread woken by a timer: %.1f us per frame with its work (%ld)\n", timedUs,
                ticks);
    std::printf(
        "  hand-over beyond the timer's wake-up: %.1f us per frame (reader and woken thread "
        "against the timer's thread)\n",
        readerUs + wokenUs - timedUs);
    std::printf(
        "  thread that receives and works: %.1f us per frame (%ld), %.1f beyond the timer's "
        "wake-up\n",
        directUs, directFrames, directUs - timedUs);
    return 0;
}
