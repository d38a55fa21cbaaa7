/*
 * Sends a single ICMP echo request and waits for the reply that belongs to it. PingWait parses the
 * address, opens a socket, builds and sends the packet, then leaves the waiting to AwaitReply,
 * which drops everything that does not match until the deadline. The only state calls share is the
 * atomic sequence counter, so several threads may ping at once.
 */
#include "Ping.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstddef>
#include <cstring>

namespace {

constexpr int kDefaultWaitMs = 500;
constexpr size_t kPayload = 16;

// Calls in one process share the same identifier, so on raw sockets this number is what tells
// their replies apart. It wraps from 65535 to 0.
std::atomic<uint16_t> g_sequence{1};

// Internet checksum: adds big-endian 16-bit words, folds the carries back in and inverts. The
// bytes 08 00 00 01 sum to 0x0801 and give F7 FE. The checksum field must be zero while this runs.
uint16_t Checksum(const uint8_t *data, size_t size)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    // An odd last byte counts as the high half of a word padded with zero.
    if (size & 1)
        sum += static_cast<uint32_t>(data[size - 1] << 8);
    // Two words of 0xffff add up to 0x1fffe, which folds to 0xffff.
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return htons(static_cast<uint16_t>(~sum));
}

int64_t NowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Closes the descriptor on every way out of PingWait; copying is barred because two owners would
// close it twice.
class Socket
{
public:
    explicit Socket(int fd) : m_fd(fd) {}
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Waits for the echo reply with this sequence number from the address. A raw socket sees every
// ICMP packet of the host (its IP header first, our own request on loopback too); a datagram
// socket only the replies to itself, with the identifier the kernel chose.
int AwaitReply(int fd, bool raw, in_addr target, uint16_t id, uint16_t sequence, int timeoutMs)
{
    const int64_t deadline = NowMs() + timeoutMs;
    uint8_t buffer[1500];
    for (;;) {
        // Recomputed on each pass, so unrelated packets cannot prolong the wait.
        const int64_t left = deadline - NowMs();
        if (left <= 0)
            return PING_NO_ANSWER;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return PING_NO_ANSWER;
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr *>(&from), &fromLen);
        if (n <= 0)
            continue;
        if (from.sin_addr.s_addr != target.s_addr)
            continue;
        size_t offset = 0;
        if (raw) {
            if (n < static_cast<ssize_t>(sizeof(iphdr)))
                continue;
            // The low four bits hold the IP header length in 32-bit words: a first byte of 0x45
            // gives 5 * 4 = 20 bytes to skip.
            offset = static_cast<size_t>((buffer[0] & 0x0f) * 4);
        }
        // Makes sure a whole ICMP header was received before it is copied out.
        if (n < static_cast<ssize_t>(offset + sizeof(icmphdr)))
            continue;
        icmphdr reply;
        std::memcpy(&reply, buffer + offset, sizeof reply);
        if (reply.type != ICMP_ECHOREPLY || ntohs(reply.un.echo.sequence) != sequence)
            continue;
        if (raw && ntohs(reply.un.echo.id) != id)
            continue;
        return 1;
    }
}

} // namespace

extern "C" int PingWait(const char *address, int timeoutMs)
{
    in_addr target{};
    if (!address || ::inet_pton(AF_INET, address, &target) != 1)
        return PING_BAD_ADDRESS;

    bool raw = false;
    // The datagram kind comes first because a raw socket needs special rights.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
        fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        raw = true;
    }
    if (fd < 0)
        return PING_NO_SOCKET;
    Socket socket(fd);

    // Only the low 16 bits fit the field: process 70000 uses 4464.
    const uint16_t id = static_cast<uint16_t>(::getpid() & 0xffff);
    const uint16_t sequence = g_sequence.fetch_add(1);
    uint8_t packet[sizeof(icmphdr) + kPayload] = {};
    icmphdr request{};
    request.type = ICMP_ECHO;
    request.code = 0;
    request.un.echo.id = htons(id);
    request.un.echo.sequence = htons(sequence);
    std::memcpy(packet, &request, sizeof request);
    for (size_t i = 0; i < kPayload; ++i)
        packet[sizeof request + i] = static_cast<uint8_t>(i);
    // The kernel fills in the checksum of a datagram socket itself; a raw packet needs it.
    const uint16_t sum = Checksum(packet, sizeof packet);
    // The sum was taken while this field was still zero, so it can only be written in now.
    std::memcpy(packet + offsetof(icmphdr, checksum), &sum, sizeof sum);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = target;
    // A request that cannot be sent, for instance for lack of a route, gives the same result as
    // silence.
    if (::sendto(fd, packet, sizeof packet, MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&to),
                 sizeof to) < 0)
        return PING_NO_ANSWER;
    // A timeout of zero or less selects the 500 ms default and not an endless wait.
    return AwaitReply(fd, raw, target, id, sequence, timeoutMs > 0 ? timeoutMs : kDefaultWaitMs);
}

extern "C" int Ping(const char *address)
{
    return PingWait(address, kDefaultWaitMs);
}
