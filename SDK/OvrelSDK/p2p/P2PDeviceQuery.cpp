// Device queries on a socket of their own, answered only by the server they were sent to.
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/socket.h>

#include "P2PNet.h"
#include "P2PSession.h"
#include "P2PSessionState.h"

namespace {

// Fills the whole 104-byte request: magic, command, then a 100-byte field for the identifier.
// Clearing first keeps leftover stack bytes out of the datagram.
void BuildQuery(unsigned char buf[104], const char *deviceId)
{
    std::memset(buf, 0, 104);
    Os_WriteLe16(buf, P2P_MAGIC);
    Os_WriteLe16(buf + 2, P2P_DEVICE_QUERY);
    Os_Format(reinterpret_cast<char *>(buf + 4), 100, "%s", deviceId);
}

// A datagram read from sock that answers the query for deviceId from server; 1 when *info was
// filled from buf.
int TakeAnswer(int sock, unsigned char *buf, int size, const sockaddr_in *server,
               const char *deviceId, P2PDeviceInfo *info)
{
    sockaddr_in from;
    const int n = Net_RecvFrom(sock, buf, size, &from, 0);
    // Anyone can send to this port, so a datagram counts only when it comes from the queried
    // server and names the same device.
    if (n <= 0 || !Net_SameEndpoint(&from, server))
        return 0;
    if (!P2PServer_ParseDeviceInfo(buf, n, info) || std::strcmp(info->deviceId, deviceId) != 0)
        return 0;
    return 1;
}

} // namespace

// Returns the online value of the answer, -1 when no server address is set or no answer came, and
// -2 without a socket. The request is sent once, so a lost datagram costs the full wait.
int P2PSession_QueryDevice(const char *deviceId, int waitSeconds, const int *stopFlag, char *data,
                           int dataCapacity, char *addressText, int addressCapacity)
{
    if (!deviceId)
        return -1;
    sockaddr_in server;
    {
        Os_Lock(&g_p2pServerLock);
        // Copied so that the lock is not held during the network wait.
        server = g_p2pServer.serverAddress;
        Os_Unlock(&g_p2pServerLock);
    }
    if (server.sin_family != AF_INET)
        return -1;
    int sock = Net_Socket(SOCK_DGRAM);
    if (sock < 0)
        return -2;
    unsigned char query[104];
    BuildQuery(query, deviceId);
    Net_SendTo(sock, query, sizeof query, &server);
    int result = -1;
    unsigned char buf[P2P_DATAGRAM_MAX];
    // Ten rounds of at most 100 ms per second: waitSeconds 3 gives 30. A foreign datagram uses up
    // its round, so the wait can end early.
    for (int round = 0; round < waitSeconds * 10 && result == -1; ++round) {
        // Zero in the flag means stop; a null pointer means the query cannot be stopped. A change
        // is noticed within about one round.
        if (stopFlag && *stopFlag == 0)
            break;
        const int rc = Net_WaitReadable(sock, 100000);
        if (rc < 0) {
            // A failing wait returns at once; the sleep keeps the round at its normal length
            // instead of spinning.
            Os_SleepMicroseconds(100000);
            continue;
        }
        P2PDeviceInfo info;
        if (rc == 0 || !TakeAnswer(sock, buf, sizeof buf, &server, deviceId, &info))
            continue;
        result = info.online;
        // Data that does not fit is left out entirely, while the online result is still returned.
        if (data && info.dataLength > 0 && info.dataLength <= dataCapacity)
            std::memcpy(data, info.data, static_cast<size_t>(info.dataLength));
        char addresses[36];
        unsigned port;
        // The address list is handed out only when a colon and a port follow it; the port is then
        // dropped. The width of 35 leaves room for the terminator.
        if (addressText && addressCapacity > 0 &&
            std::sscanf(info.addressText, "%35[0-9,.]:%u", addresses, &port) == 2)
            Os_Format(addressText, addressCapacity, "%s", addresses);
    }
    Net_Close(&sock);
    return result;
}

// Returns the number of data bytes copied for an online device, -1 when the server says it is
// offline, -2 when the host does not resolve or no answer comes, and -3 for bad arguments or no
// socket.
int P2PSession_QueryDeviceAt(const char *host, uint16_t port, int waitSeconds, const char *deviceId,
                             char *data, int dataCapacity, char *addressText)
{
    if (!deviceId || !*deviceId || !data || dataCapacity <= 0)
        return -3;
    sockaddr_in server;
    if (!Net_Resolve(host, port, &server))
        return -2;
    int sock = Net_Socket(SOCK_DGRAM);
    if (sock < 0)
        return -3;
    unsigned char query[104];
    BuildQuery(query, deviceId);
    Net_SendTo(sock, query, sizeof query, &server);
    int result = -2;
    unsigned char buf[P2P_DATAGRAM_MAX];
    // One answer within the wait; datagrams from anyone else do not end it.
    timespec begin;
    clock_gettime(CLOCK_MONOTONIC, &begin);
    const int64_t limitUs = static_cast<int64_t>(waitSeconds) * 1000000;
    for (;;) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const int64_t elapsed =
            (now.tv_sec - begin.tv_sec) * 1000000LL + (now.tv_nsec - begin.tv_nsec) / 1000;
        if (elapsed >= limitUs)
            break;
        // Only the time left is waited for, so a stream of foreign datagrams cannot stretch the
        // total beyond waitSeconds. As int microseconds this holds for waits up to 2147 seconds.
        const int64_t left = limitUs - elapsed;
        if (Net_WaitReadable(sock, static_cast<int>(left)) <= 0)
            break;
        P2PDeviceInfo info;
        if (!TakeAnswer(sock, buf, sizeof buf, &server, deviceId, &info))
            continue;
        // The whole fixed-size field is copied, so the caller's buffer must be at least that
        // large.
        if (addressText)
            std::memcpy(addressText, info.addressText, sizeof info.addressText);
        if (!info.online) {
            result = -1;
        } else {
            // Here longer data is cut to the capacity: 300 bytes into a buffer of 256 returns 256.
            result = info.dataLength < dataCapacity ? info.dataLength : dataCapacity;
            std::memcpy(data, info.data, static_cast<size_t>(result));
        }
        break;
    }
    Net_Close(&sock);
    return result;
}

int P2PSession_QueryDeviceViaServer(const char *deviceId, char *data, int dataCapacity,
                                    char *addressText)
{
    char host[100];
    uint16_t port;
    // Host and port are taken together under the lock, which is released before the name lookup
    // and the wait of up to 2 seconds.
    Os_Lock(&g_p2pServerLock);
    Os_Format(host, sizeof host, "%s", g_p2pServer.serverHost);
    port = g_p2pServer.serverPort;
    Os_Unlock(&g_p2pServerLock);
    return P2PSession_QueryDeviceAt(host, port, 2, deviceId, data, dataCapacity, addressText);
}
