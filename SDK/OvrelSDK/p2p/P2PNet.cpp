/*
 * Turns host text into IPv4 addresses and runs TCP and UDP traffic on plain descriptors.
 * Everything sent or connected by host name goes through Net_Resolve, which takes dotted text
 * directly and asks the system resolver for other names. Timed connects, receives and accepts
 * share PollOne, while Net_SendAll polls for room itself. A descriptor belongs to the caller once
 * returned; Net_Listen and Net_BindUdp close theirs when a later step fails. Return conventions
 * differ between helpers: some give 1 or 0, others a byte count or a negative value.
 */
#include "P2PNet.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "P2PLog.h"
#include "P2POs.h"
#include "P2PText.h"

int Net_IsDottedQuad(const char *text)
{
    if (!text)
        return 0;
    const char *p = text;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (*p != '.')
                return 0;
            ++p;
        }
        int digits = 0, value = 0;
        while (*p >= '0' && *p <= '9') {
            // Three digits at most also keeps value below 1000, so it can't overflow however long
            // the text is.
            if (++digits > 3)
                return 0;
            value = value * 10 + (*p - '0');
            ++p;
        }
        if (digits == 0 || value > 255 || (part == 0 && value < 1))
            return 0;
    }
    return *p == '\0' ? 1 : 0;
}

int Net_Resolve(const char *host, uint16_t port, sockaddr_in *out)
{
    if (!host || !*host || !out)
        return 0;
    std::memset(out, 0, sizeof *out);
    out->sin_family = AF_INET;
    out->sin_port = htons(port);
    // Dotted text never reaches getaddrinfo, which can block on a name lookup.
    if (Net_IsDottedQuad(host))
        return inet_pton(AF_INET, host, &out->sin_addr) == 1 ? 1 : 0;
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *list = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &list) != 0 || !list)
        return 0;
    out->sin_addr = reinterpret_cast<sockaddr_in *>(list->ai_addr)->sin_addr;
    freeaddrinfo(list);
    return 1;
}

void Net_AddressText(const sockaddr_in *address, char out[16])
{
    // Set first, so a null address yields an empty string.
    out[0] = '\0';
    if (address)
        inet_ntop(AF_INET, &address->sin_addr, out, 16);
}

int Net_GetLocalAddresses(char *buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return 0;
    // Emptied before the steps that can fail: Net_SendToSubnets ignores the count and splits
    // whatever the buffer holds.
    buffer[0] = '\0';
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return 0;
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *list = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &list) != 0)
        return 0;
    int count = 0, used = 0;
    for (addrinfo *ai = list; ai; ai = ai->ai_next) {
        char text[16];
        Net_AddressText(reinterpret_cast<sockaddr_in *>(ai->ai_addr), text);
        if (std::strcmp(text, "127.0.0.1") == 0 || Str_ListContains(buffer, text, ','))
            continue;
        const int need = static_cast<int>(std::strlen(text)) + (count > 0 ? 1 : 0);
        if (used + need >= capacity)
            break;
        used += Os_Format(buffer + used, capacity - used, "%s%s", count > 0 ? "," : "", text);
        ++count;
    }
    freeaddrinfo(list);
    return count;
}

void Net_SendToSubnets(int sock, const void *data, int length, uint16_t port, const char *addresses)
{
    char list[512];
    if (addresses)
        Os_Format(list, sizeof list, "%s", addresses);
    else
        Net_GetLocalAddresses(list, sizeof list);
    char *fields[32];
    const int n = Str_Split(list, fields, 32, ',');
    for (int i = 0; i < n; ++i) {
        int a, b, c, d;
        if (std::strcmp(fields[i], "127.0.0.1") == 0 || !Net_IsDottedQuad(fields[i]) ||
            std::sscanf(fields[i], "%d.%d.%d.%d", &a, &b, &c, &d) != 4)
            continue;
        char target[16];
        Os_Format(target, sizeof target, "%d.%d.%d.255", a, b, c);
        Net_SendToHost(sock, data, length, target, port);
    }
}

int Net_Socket(int type)
{
    // Close-on-exec keeps the descriptor from leaking into programs the process starts.
    const int s = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    return s >= 0 ? s : NET_NO_SOCKET;
}

void Net_Close(int *sock)
{
    // Resetting the handle makes a second call do nothing, instead of closing a descriptor number
    // reused elsewhere.
    if (sock && *sock >= 0) {
        close(*sock);
        *sock = NET_NO_SOCKET;
    }
}

int Net_SetNonBlocking(int sock)
{
    const int flags = fcntl(sock, F_GETFL, 0);
    return flags < 0 ? -1 : fcntl(sock, F_SETFL, flags | O_NONBLOCK);
}

int Net_SetBlocking(int sock)
{
    const int flags = fcntl(sock, F_GETFL, 0);
    return flags < 0 ? -1 : fcntl(sock, F_SETFL, flags & ~O_NONBLOCK);
}

namespace {

// poll for one event; >0 ready, 0 time-out, <0 error. A negative time-out waits without limit.
int PollOne(int sock, short events, int microseconds)
{
    // poll skips negative descriptors, so without this check an invalid socket would look like a
    // time-out.
    if (sock < 0)
        return -1;
    pollfd p = {sock, events, 0};
    // Rounds up to whole milliseconds: 1500 becomes 2, and 1 becomes 1 rather than 0, which would
    // not wait at all.
    const int ms = microseconds < 0 ? -1 : (microseconds + 999) / 1000;
    int rc;
    do {
        rc = poll(&p, 1, ms);
    } while (rc < 0 && errno == EINTR);
    // poll counts a closed descriptor as ready. Other error events still return >0, and the
    // caller's next socket call reports them.
    if (rc > 0 && (p.revents & POLLNVAL))
        return -1;
    return rc;
}

} // namespace

int Net_ConnectTimeout(int sock, const char *host, uint16_t port, int seconds)
{
    sockaddr_in to;
    if (sock < 0 || !Net_Resolve(host, port, &to))
        return 0;
    // Non-blocking mode makes connect return at once with EINPROGRESS, so the wait can be limited.
    // The socket turns writable on failure as well as success; only the pending error tells them
    // apart. The microseconds fit an int up to 2147 seconds, and a failed socket stays open for
    // the caller to close.
    Net_SetNonBlocking(sock);
    if (connect(sock, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0)
        return 1;
    if (errno != EINPROGRESS)
        return 0;
    if (PollOne(sock, POLLOUT, seconds * 1000000) <= 0)
        return 0;
    return Net_GetError(sock) == 0 ? 1 : 0;
}

int Net_ConnectNoWait(int sock, const char *host, uint16_t port)
{
    sockaddr_in to;
    if (!Net_Resolve(host, port, &to))
        return -1;
    Net_SetNonBlocking(sock);
    // The result is dropped: 0 says only that the host resolved. The outcome shows later, once the
    // socket is writable, through Net_GetError.
    connect(sock, reinterpret_cast<sockaddr *>(&to), sizeof to);
    return 0;
}

int Net_WaitReadable(int sock, int microseconds)
{
    return PollOne(sock, POLLIN, microseconds);
}

int Net_Recv(int sock, void *buffer, int size, int microseconds)
{
    if (sock < 0)
        return -1;
    // A time-out of 0 or less goes straight to recv, which blocks or not according to the socket's
    // mode. A timed call leaves the socket non-blocking. On a stream, 0 can also mean that the
    // peer closed.
    if (microseconds > 0) {
        Net_SetNonBlocking(sock);
        const int rc = PollOne(sock, POLLIN, microseconds);
        if (rc <= 0)
            return rc;
    }
    return static_cast<int>(recv(sock, buffer, static_cast<size_t>(size), 0));
}

int Net_RecvFrom(int sock, void *buffer, int size, sockaddr_in *from, int microseconds)
{
    if (sock < 0)
        return -1;
    if (microseconds > 0) {
        const int rc = PollOne(sock, POLLIN, microseconds);
        if (rc <= 0)
            return rc;
    }
    sockaddr_in sender = {};
    socklen_t len = sizeof sender;
    // After a timed wait the datagram may be gone, taken by another reader or dropped by the
    // kernel; MSG_DONTWAIT then prevents blocking. Unlike Net_Recv, this leaves the socket's mode
    // alone.
    const int n = static_cast<int>(recvfrom(sock, buffer, static_cast<size_t>(size),
                                            microseconds > 0 ? MSG_DONTWAIT : 0,
                                            reinterpret_cast<sockaddr *>(&sender), &len));
    if (from)
        *from = sender;
    return n;
}

int Net_Bind(int sock, uint16_t port, const char *address)
{
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    // An empty address counts as null. With port 0 the system picks a free port, which
    // Net_LocalPort can read back.
    if (address && *address) {
        if (inet_pton(AF_INET, address, &at.sin_addr) != 1)
            return 0;
    } else {
        at.sin_addr.s_addr = htonl(INADDR_ANY);
    }
    return bind(sock, reinterpret_cast<sockaddr *>(&at), sizeof at) == 0 ? 1 : 0;
}

int Net_Listen(uint16_t port, const char *address)
{
    int s = Net_Socket(SOCK_STREAM);
    if (s < 0)
        return NET_NO_SOCKET;
    // Net_Close also sets s to NET_NO_SOCKET, so the one return serves both outcomes.
    if (!Net_Bind(s, port, address) || listen(s, 5) != 0)
        Net_Close(&s);
    return s;
}

int Net_Accept(int sock, sockaddr_in *from, int microseconds)
{
    if (sock < 0)
        return NET_NO_SOCKET;
    if (microseconds > 0 && PollOne(sock, POLLIN, microseconds) <= 0)
        return NET_NO_SOCKET;
    sockaddr_in peer = {};
    socklen_t len = sizeof peer;
    // The flag is passed again because an accepted socket doesn't inherit close-on-exec from the
    // listener.
    const int s = accept4(sock, reinterpret_cast<sockaddr *>(&peer), &len, SOCK_CLOEXEC);
    if (from)
        *from = peer;
    return s >= 0 ? s : NET_NO_SOCKET;
}

int Net_BindUdp(uint16_t port, const char *address)
{
    int s = Net_Socket(SOCK_DGRAM);
    if (s >= 0 && !Net_Bind(s, port, address))
        Net_Close(&s);
    return s;
}

int Net_SendAll(int sock, const void *data, int length)
{
    if (sock < 0)
        return -1;
    const auto *p = static_cast<const char *>(data);
    int sent = 0, retries = 0;
    while (sent < length) {
        const ssize_t n =
            send(sock, p + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<int>(n);
            // Progress resets the count, so the limit applies to one stall: 600 waits of up to 5
            // ms, about 3 seconds. After a negative result, part of the data may already have gone
            // out.
            retries = 0;
            continue;
        }
        if (n < 0 &&
            (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS || errno == EINTR)) {
            if (++retries > 600)
                return -1;
            // Wait for room rather than spin: at most the 5 ms of a retry.
            pollfd pfd = {sock, POLLOUT, 0};
            poll(&pfd, 1, 5);
            continue;
        }
        return -2;
    }
    return sent;
}

int Net_SendTo(int sock, const void *data, int length, const sockaddr_in *to)
{
    if (!to)
        return 0;
    int rc = -1;
    for (int attempt = 0; attempt < 200; ++attempt) {
        rc = static_cast<int>(sendto(sock, data, static_cast<size_t>(length), MSG_NOSIGNAL,
                                     reinterpret_cast<const sockaddr *>(to), sizeof *to));
        // Only ENOBUFS is retried, up to 200 times 10 ms apart, about 2 seconds; a would-block
        // error returns at once.
        if (rc >= 0 || errno != ENOBUFS)
            break;
        Os_SleepMicroseconds(10000);
    }
    return rc;
}

int Net_SendToHost(int sock, const void *data, int length, const char *host, uint16_t port)
{
    sockaddr_in to;
    // Resolves on every call, so repeated sends to a name can each wait for a lookup.
    if (!Net_Resolve(host, port, &to))
        return -1;
    return Net_SendTo(sock, data, length, &to);
}

namespace {

int Membership(int sock, const char *group, int option)
{
    ip_mreq req = {};
    if (!group || inet_pton(AF_INET, group, &req.imr_multiaddr) != 1)
        return 0;
    // Joining and leaving name the same interface choice, so a drop matches its earlier join.
    req.imr_interface.s_addr = htonl(INADDR_ANY);
    return setsockopt(sock, IPPROTO_IP, option, &req, sizeof req) == 0 ? 1 : 0;
}

} // namespace

int Net_JoinGroup(int sock, const char *group)
{
    return Membership(sock, group, IP_ADD_MEMBERSHIP);
}

int Net_LeaveGroup(int sock, const char *group)
{
    return Membership(sock, group, IP_DROP_MEMBERSHIP);
}

int Net_SetMulticastTtl(int sock)
{
    // A TTL of 1 keeps multicast datagrams on the local network, as routers don't forward them.
    const unsigned char ttl = 1;
    return setsockopt(sock, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) == 0 ? 1 : 0;
}

int Net_SetBroadcast(int sock)
{
    const int on = 1;
    return setsockopt(sock, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0 ? 1 : 0;
}

void Net_SetBuffers(int sock, int sendBytes, int receiveBytes)
{
    if (sendBytes > 0)
        setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &sendBytes, sizeof sendBytes);
    if (receiveBytes > 0)
        setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &receiveBytes, sizeof receiveBytes);
}

// Shows what the kernel really uses; Linux doubles a size set through Net_SetBuffers, after
// capping it.
void Net_PrintBuffers(int sock)
{
    int snd = 0, rcv = 0;
    socklen_t len = sizeof snd;
    getsockopt(sock, SOL_SOCKET, SO_SNDBUF, &snd, &len);
    // getsockopt writes to len, so it is set again before the second call.
    len = sizeof rcv;
    getsockopt(sock, SOL_SOCKET, SO_RCVBUF, &rcv, &len);
    P2P_Log(P2P_LOG_DEBUG, "Sockfd : %d SNDBUF:%d", sock, snd);
    P2P_Log(P2P_LOG_DEBUG, "Sockfd : %d RCVBUF:%d", sock, rcv);
}

int Net_GetError(int sock)
{
    int error = 0;
    socklen_t len = sizeof error;
    // Reading SO_ERROR clears it, so a second call can return 0. Returning errno on failure keeps
    // Net_ConnectTimeout from taking a bad descriptor for a successful connect.
    if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
        return errno;
    return error;
}

uint16_t Net_LocalPort(int sock)
{
    sockaddr_in at = {};
    socklen_t len = sizeof at;
    if (sock < 0 || getsockname(sock, reinterpret_cast<sockaddr *>(&at), &len) != 0)
        return 0;
    return ntohs(at.sin_port);
}

bool Net_SameEndpoint(const sockaddr_in *a, const sockaddr_in *b)
{
    // Both sides are in network byte order, so no conversion is needed. A null on either side, or
    // both, compares as different.
    return a && b && a->sin_addr.s_addr == b->sin_addr.s_addr && a->sin_port == b->sin_port;
}
