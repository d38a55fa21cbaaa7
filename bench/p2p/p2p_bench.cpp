// Throughput of the reliable stream: the same bytes are copied once through two stream
// connections joined by the lossy proxy with every fault off, and once over a plain TCP
// connection on loopback. Both run writer and reader on their own threads and count from the
// first byte written to the last byte read and checked. Each figure is the best of a few runs.
//
//   p2p_bench [--megabytes N] [--runs R]
//
// Prints both rates in MB/s and their ratio. Exit code 1 when a copy fails or arrives damaged.
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "P2PNet.h"
#include "P2PStream.h"
#include "udpproxy.h"

namespace {

using Steady = std::chrono::steady_clock;

// The byte depends on nothing but its offset in the whole copy, so writer and reader compute it
// independently and need no shared buffer. The multiplication wraps modulo 2^64, which is well
// defined for unsigned values; offset 0 gives byte 0.
uint8_t PatternAt(uint64_t i)
{
    uint64_t x = i * 0x9E3779B97F4A7C15ull;
    x ^= x >> 29;
    return static_cast<uint8_t>(x ^ (x >> 8));
}

// `at` is the offset of chunk[0] within the whole copy, not within the chunk. The caller must keep
// n within chunk.size(), as nothing is resized here.
void Fill(std::vector<uint8_t> &chunk, uint64_t at, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        chunk[i] = PatternAt(at + i);
}

// Since the expected values follow the absolute offset, bytes that arrive shifted, swapped or
// repeated are compared with the wrong pattern and normally fail too, not just altered ones.
bool Check(const uint8_t *d, uint64_t at, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (d[i] != PatternAt(at + i))
            return false;
    }
    return true;
}

// Seconds for the copy, or a negative value when it failed.
double StreamCopy(uint64_t total)
{
    P2PStream_Start();
    // Bound first because the proxy needs this socket's port as its target. Port 0 leaves the
    // choice to the system, so the real port is read back with Net_LocalPort.
    const int sockB = Net_BindUdp(0, "127.0.0.1");
    udpproxy::Proxy proxy;
    if (!proxy.Start("127.0.0.1", Net_LocalPort(sockB), 1))
        return -1;
    const int sockA = Net_BindUdp(0, "127.0.0.1");
    const int a = P2PStream_Create(sockA, 65536, 65536);
    const int b = P2PStream_Create(sockB, 65536, 65536);
    // Neither end is given the other's port: a sends to the proxy's front and b to its back, so
    // the traffic of both directions crosses the proxy.
    P2PStream_SetPeer(a, "127.0.0.1", proxy.FrontPort());
    P2PStream_SetPeer(b, "127.0.0.1", proxy.BackPort());
    P2PStreamInfo info = {};
    // Waits until a reports an mtu and a window, for at most 500 rounds of 10 ms, about 5 seconds.
    // Only a missing mtu is fatal afterwards. The wait lies before the clock starts, so connection
    // set-up is not part of the figure.
    for (int i = 0; i < 500 && (info.mtu == 0 || info.window < 1); ++i) {
        P2PStream_GetInfo(a, &info);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (info.mtu == 0)
        return -1;
    std::atomic<bool> failed{false};
    const auto start = Steady::now();
    std::thread writer([&] {
        std::vector<uint8_t> chunk(60000);
        uint64_t at = 0;
        while (at < total && !failed) {
            // The last chunk is cut to what is left: 32 MB is 33554432 bytes, which makes 559
            // chunks of 60000 and one of 14432.
            const size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), total - at));
            Fill(chunk, at, n);
            size_t done = 0;
            while (done < n && !failed) {
                const int r = P2PStream_Write(a, chunk.data() + done, static_cast<int>(n - done));
                // A write may take fewer bytes than offered. Zero means no progress, so the thread
                // sleeps briefly and offers the same rest again; a negative result ends both
                // threads' loops through the shared flag.
                if (r < 0)
                    failed = true;
                else if (r == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                // A negative r must not reach the cast, where it would become a huge unsigned
                // count.
                done += static_cast<size_t>(r > 0 ? r : 0);
            }
            at += n;
        }
    });
    uint64_t got = 0;
    std::vector<uint8_t> buf(65536);
    // Keeps a stalled stream from hanging the program: after 300 seconds the loop ends with got
    // short of total, which counts as a failure below.
    const auto limit = Steady::now() + std::chrono::seconds(300);
    while (got < total && !failed && Steady::now() < limit) {
        const int n = P2PStream_Read(b, buf.data(), static_cast<int>(buf.size()));
        // The sign is tested before n is cast to an unsigned length. A read of 0 bytes is no error
        // here; it skips the check and leads to the short sleep.
        if (n < 0 || (n > 0 && !Check(buf.data(), got, static_cast<size_t>(n)))) {
            failed = true;
            break;
        }
        got += static_cast<uint64_t>(n);
        if (n == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    const double seconds = std::chrono::duration<double>(Steady::now() - start).count();
    // Must come before the join: after a timeout this flag is what lets a writer still waiting for
    // room leave its loops.
    failed = failed || got != total;
    writer.join();
    P2PStream_GetInfo(a, &info);
    std::printf("  stream: window %d, rtt %d us, %llu packets sent, %llu resent\n", info.window,
                info.rtt, static_cast<unsigned long long>(info.packetsSent),
                static_cast<unsigned long long>(info.packetsResent));
    P2PStream_StopAll();
    proxy.Stop();
    return failed ? -1 : seconds;
}

// The same chunk size, pattern and check as in StreamCopy, so the cost of making and comparing
// bytes weighs on both figures alike.
double TcpCopy(uint64_t total)
{
    int listener = Net_Listen(0, "127.0.0.1");
    const uint16_t port = Net_LocalPort(listener);
    int client = Net_Socket(SOCK_STREAM);
    if (!Net_ConnectTimeout(client, "127.0.0.1", port, 5))
        return -1;
    // The loops below have no retry for a socket that would block, so send has to wait for room by
    // itself.
    Net_SetBlocking(client);
    int server = Net_Accept(listener, nullptr, 5000000);
    Net_Close(&listener);
    if (server < 0)
        return -1;
    std::atomic<bool> failed{false};
    const auto start = Steady::now();
    std::thread writer([&] {
        std::vector<uint8_t> chunk(60000);
        uint64_t at = 0;
        while (at < total && !failed) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), total - at));
            Fill(chunk, at, n);
            size_t done = 0;
            while (done < n) {
                // MSG_NOSIGNAL turns a connection closed by the reader into an error return;
                // without it SIGPIPE would by default end the process.
                const ssize_t r = send(client, chunk.data() + done, n - done, MSG_NOSIGNAL);
                if (r <= 0) {
                    failed = true;
                    return;
                }
                done += static_cast<size_t>(r);
            }
            at += n;
        }
    });
    uint64_t got = 0;
    std::vector<uint8_t> buf(65536);
    while (got < total) {
        const ssize_t n = recv(server, buf.data(), buf.size(), 0);
        // A result of 0 means the connection was closed before total bytes came, so it is a
        // failure like an error. Testing n first also keeps a negative value out of Check.
        if (n <= 0 || !Check(buf.data(), got, static_cast<size_t>(n))) {
            failed = true;
            break;
        }
        got += static_cast<uint64_t>(n);
    }
    const double seconds = std::chrono::duration<double>(Steady::now() - start).count();
    Net_Close(&client);
    writer.join();
    Net_Close(&server);
    return failed ? -1 : seconds;
}

} // namespace

int main(int argc, char **argv)
{
    int megabytes = 32;
    int runs = 3;
    // Options are taken in name and value pairs. An unknown pair is skipped, and a last name
    // without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--megabytes") == 0)
            megabytes = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::atoi(argv[i + 1]);
    }
    // Megabytes are units of 2^20 bytes; the cast comes before the shift so that large sizes do
    // not overflow an int.
    const uint64_t total = static_cast<uint64_t>(megabytes) << 20;
    double bestStream = 0, bestTcp = 0;
    for (int r = 0; r < runs; ++r) {
        const double s = StreamCopy(total);
        const double t = TcpCopy(total);
        if (s < 0 || t < 0) {
            std::fprintf(stderr, "p2p_bench: a copy failed or arrived damaged\n");
            return 1;
        }
        // Zero stands for no run yet, so the first time is taken as it is and later ones only when
        // shorter.
        if (bestStream == 0 || s < bestStream)
            bestStream = s;
        if (bestTcp == 0 || t < bestTcp)
            bestTcp = t;
        std::printf("run %d: stream %.3f s, tcp %.3f s\n", r + 1, s, t);
    }
    // The shortest time gives the highest rate: 32 MB in 0.5 s is 64 MB/s.
    const double streamRate = megabytes / bestStream;
    const double tcpRate = megabytes / bestTcp;
    std::printf("reliable stream through the proxy: %.1f MB/s\n", streamRate);
    std::printf("plain TCP over loopback:           %.1f MB/s\n", tcpRate);
    std::printf("ratio stream / TCP:                %.4f\n", streamRate / tcpRate);
    return 0;
}
