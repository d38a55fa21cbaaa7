// The tunnel client's local side: listeners and connections served by one pump thread, session
// attempts and deferred close notices by the housekeeping thread, and the two callbacks the
// session layer calls on its slot threads.
#include "P2PTunnel.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

#include "P2PBlockQueue.h"
#include "P2PNet.h"
#include "P2POs.h"
#include "P2PSession.h"

namespace {

constexpr int CONTROL_QUEUE_BYTES = 20480;
constexpr int OUT_QUEUE_BYTES = 102400;
constexpr int LOCAL_RECEIVE_BUFFER = 7800;
constexpr int LOCAL_READ_MAX = 10400;
constexpr int PUMP_WAIT_MS = 20;
// What a tunnel's sender thread may have waiting for its session.
constexpr int SEND_QUEUE_BYTES = 131072;
// A SOCKS4 request: 8 fixed bytes and a user identifier ended by a NUL.
constexpr int SOCKS_REQUEST_MAX = 8 + 256;
constexpr int P2P_MAX_SESSION = 100;

struct Locked
{
    explicit Locked(OsLock *l) : lock(l) { Os_Lock(lock); }
    ~Locked() { Os_Unlock(lock); }
    OsLock *lock;
};

struct TrafficStats
{
    OsLock lock;
    int64_t started;
    int64_t lastComputed;
    uint64_t received;
    uint64_t sent;
    uint32_t periodReceived;
    uint32_t periodSent;
    float currentReceived;
    float currentSent;
    float currentTotal;
    float averageReceived;
    float averageSent;
    float averageTotal;
};

struct Tunnel
{
    Tunnel *next;
    int session;
    int stateCode;
    int64_t lastAttempt;
    int listenSocket;
    uint16_t localPort;
    char deviceId[100];
    char targetHost[20];
    uint16_t targetPort;
    TrafficStats stats;
    // Messages for the device, sent by the tunnel's own thread so that a device that takes its
    // data slowly holds back only its own tunnel, never the pump.
    BlockQueue *sendQueue;
    OsThread sender;
    std::atomic<int> sending;
    // Posted whenever a block is queued (and at the stop): the sender sleeps on it while the
    // queue is empty.
    OsSem wake;
};

struct Connection
{
    Connection *next;
    int socket; // pump thread only
    int session;
    uint16_t connectionId;
    char destHost[20];
    uint16_t destPort;
    BlockQueue *outQueue;
    std::atomic<int> connected;
    std::atomic<int> closing;
    int64_t created;
    // Pump thread only: how much of the oldest queued block is already written, and the SOCKS
    // request bytes gathered until it is complete.
    int written;
    unsigned char request[SOCKS_REQUEST_MAX];
    int requestLength;
};

std::atomic<int> g_running{0};
OsThread g_housekeeping = nullptr;
OsThread g_pump = nullptr;
OsLock g_tunnelLock;
// Held while an attempt asks the session layer for a session and hands it to its tunnel.
OsLock g_attemptLock;
Tunnel *g_tunnels = nullptr;
// Tunnels taken out by P2PTunnel_CloseTunnel whose listener the pump thread closes.
Tunnel *g_retired = nullptr;
// Each retirement takes a ticket; the pump reports the last ticket whose tunnel it has freed.
uint64_t g_retireTicket = 0;
std::atomic<uint64_t> g_freedTicket{0};
OsLock g_connectionLock;
Connection *g_connections = nullptr;
int g_connectionCount = 0;
uint16_t g_lastConnectionId = 0;
TrafficStats g_stats;
BlockQueue *g_controlQueue = nullptr;
std::atomic<int> g_retrySeconds{30};
bool g_locksReady = false;

void StatsStart(TrafficStats *s)
{
    Locked lock(&s->lock);
    std::memset(reinterpret_cast<char *>(s) + sizeof(OsLock), 0,
                sizeof(TrafficStats) - sizeof(OsLock));
    s->started = Os_Time();
    s->lastComputed = s->started;
}

// Adds counts and recomputes the rates once at least 2 s have passed; zero counts only recompute.
void StatsAdd(TrafficStats *s, uint32_t received, uint32_t sent)
{
    Locked lock(&s->lock);
    s->received += received;
    s->sent += sent;
    s->periodReceived += received;
    s->periodSent += sent;
    const int64_t now = Os_Time();
    const int64_t elapsed = now - s->lastComputed;
    if (elapsed < 2)
        return;
    s->currentReceived =
        static_cast<float>(s->periodReceived) / 1024.0f / static_cast<float>(elapsed);
    s->currentSent = static_cast<float>(s->periodSent) / 1024.0f / static_cast<float>(elapsed);
    s->currentTotal = s->currentReceived + s->currentSent;
    const int64_t since = now - s->started;
    if (since > 0) {
        s->averageReceived = static_cast<float>(s->received) / 1024.0f / static_cast<float>(since);
        s->averageSent = static_cast<float>(s->sent) / 1024.0f / static_cast<float>(since);
        s->averageTotal =
            static_cast<float>(s->received + s->sent) / 1024.0f / static_cast<float>(since);
    }
    s->periodReceived = 0;
    s->periodSent = 0;
    s->lastComputed = now;
}

void StatsSnapshot(TrafficStats *s, P2PTunnelStatistics *out)
{
    Locked lock(&s->lock);
    out->received = s->received;
    out->sent = s->sent;
    out->currentReceived = s->currentReceived;
    out->currentSent = s->currentSent;
    out->currentTotal = s->currentTotal;
    out->averageReceived = s->averageReceived;
    out->averageSent = s->averageSent;
    out->averageTotal = s->averageTotal;
    out->seconds = static_cast<int>(Os_Time() - s->started);
}

// Caller holds the tunnel lock.
Tunnel *FindTunnelByPort(uint16_t port)
{
    for (Tunnel *t = g_tunnels; t; t = t->next) {
        if (t->localPort == port)
            return t;
    }
    return nullptr;
}

Tunnel *FindTunnelBySession(int session)
{
    for (Tunnel *t = g_tunnels; t; t = t->next) {
        if (t->session > 0 && t->session == session)
            return t;
    }
    return nullptr;
}

// Caller holds the connection lock.
Connection *FindConnection(int session, uint16_t id)
{
    for (Connection *c = g_connections; c; c = c->next) {
        if (c->session == session && c->connectionId == id)
            return c;
    }
    return nullptr;
}

void ControlMessage(unsigned char m[P2P_TUNNEL_CONTROL_SIZE], int subCode, const Connection *c)
{
    std::memset(m, 0, P2P_TUNNEL_CONTROL_SIZE);
    Os_WriteBe16(m, c->connectionId);
    if (subCode == P2P_TUNNEL_CONNECT) {
        std::memcpy(m + 2, c->destHost, sizeof c->destHost - 1);
        Os_WriteBe16(m + 22, c->destPort);
    }
}

// Caller holds the tunnel lock: hands a message to the sender thread of the session's tunnel;
// false when there is none or its queue is full.
bool QueueToSession(int session, int channel, int subCode, const void *data, int length)
{
    Tunnel *t = FindTunnelBySession(session);
    if (!t || !t->sendQueue ||
        BlockQueue_Push(t->sendQueue, data, length, session, static_cast<uint16_t>(channel),
                        static_cast<uint16_t>(subCode)) != 0)
        return false;
    Os_SemPost(t->wake);
    return true;
}

// Hands a message to the sender thread of the connection's tunnel; false when there is none or
// its queue is full.
bool Queue(const Connection *c, int channel, int subCode, const void *data, int length)
{
    Locked lock(&g_tunnelLock);
    return QueueToSession(c->session, channel, subCode, data, length);
}

void SendCloseNotice(Connection *c)
{
    unsigned char m[P2P_TUNNEL_CONTROL_SIZE];
    ControlMessage(m, P2P_TUNNEL_CLOSE, c);
    Queue(c, P2P_TUNNEL_CONTROL_CHANNEL, P2P_TUNNEL_CLOSE, m, sizeof m);
}

// The CONNECT request; the connection counts as connected once it is on its way to a connected
// session.
bool SendConnect(Connection *c)
{
    if (P2PSession_GetInfo(c->session, nullptr) != 1)
        return false;
    unsigned char m[P2P_TUNNEL_CONTROL_SIZE];
    ControlMessage(m, P2P_TUNNEL_CONNECT, c);
    if (!Queue(c, P2P_TUNNEL_CONTROL_CHANNEL, P2P_TUNNEL_CONNECT, m, sizeof m))
        return false;
    c->connected = 1;
    return true;
}

void MarkClosing(int session, uint16_t id)
{
    Locked lock(&g_connectionLock);
    if (Connection *c = FindConnection(session, id))
        c->closing = 1;
}

void *SenderThread(void *argument)
{
    Tunnel *t = static_cast<Tunnel *>(argument);
    std::vector<unsigned char> buffer(LOCAL_READ_MAX);
    while (t->sending.load()) {
        int session = 0;
        uint16_t channel = 0, subCode = 0;
        const int n = BlockQueue_Take(t->sendQueue, buffer.data(), static_cast<int>(buffer.size()),
                                      &session, &channel, &subCode);
        if (n <= 0) {
            Os_SemWait(t->wake);
            continue;
        }
        const int sent = P2PSession_Send(session, channel, subCode, buffer.data(), n, 1, 0);
        const bool control = channel == P2P_TUNNEL_CONTROL_CHANNEL;
        if (sent <= 0) {
            MarkClosing(session, control ? Os_ReadBe16(buffer.data()) : channel);
        } else if (!control) {
            StatsAdd(&g_stats, 0, static_cast<uint32_t>(sent));
            StatsAdd(&t->stats, 0, static_cast<uint32_t>(sent));
        }
    }
    return nullptr;
}

// Whether a tunnel's sender can take what one read of a connection may queue.
bool HasRoom(Tunnel *t)
{
    const int need = BlockQueue_BlockCost(LOCAL_READ_MAX) +
                     BlockQueue_BlockCost(SOCKS_REQUEST_MAX) +
                     2 * BlockQueue_BlockCost(P2P_TUNNEL_CONTROL_SIZE);
    return t->sendQueue && SEND_QUEUE_BYTES - BlockQueue_BytesUsed(t->sendQueue) >= need;
}

void CloseSocket(Connection *c)
{
    Net_Close(&c->socket);
}

void FreeConnection(Connection *c)
{
    Net_Close(&c->socket);
    BlockQueue_Free(c->outQueue);
    delete c;
}

void FreeTunnel(Tunnel *t)
{
    Net_Close(&t->listenSocket);
    t->sending = 0;
    Os_SemPost(t->wake);
    Os_ThreadJoin(t->sender);
    Os_SemClose(&t->wake);
    BlockQueue_Free(t->sendQueue);
    Os_LockDestroy(&t->stats.lock);
    delete t;
}

// Data read from a local socket towards the device.
bool SendData(Connection *c, const unsigned char *data, int length)
{
    if (length <= 0)
        return true;
    return Queue(c, c->connectionId, 0, data, length);
}

// A SOCKS4 CONNECT request, gathered until its user identifier is complete; what follows it is
// the first data for the device.
bool TakeSocksRequest(Connection *c, const unsigned char *data, int length)
{
    const int room = SOCKS_REQUEST_MAX - c->requestLength;
    const int take = length < room ? length : room;
    std::memcpy(c->request + c->requestLength, data, static_cast<size_t>(take));
    c->requestLength += take;
    if (c->requestLength >= 1 && c->request[0] != 0x04)
        return false;
    if (c->requestLength >= 2 && c->request[1] != 0x01)
        return false;
    if (c->requestLength < 9)
        return true;
    const void *end = std::memchr(c->request + 8, 0, static_cast<size_t>(c->requestLength - 8));
    if (!end)
        return c->requestLength < SOCKS_REQUEST_MAX;
    const int requestSize =
        static_cast<int>(static_cast<const unsigned char *>(end) - c->request) + 1;
    Os_Format(c->destHost, sizeof c->destHost, "%u.%u.%u.%u", c->request[4], c->request[5],
              c->request[6], c->request[7]);
    c->destPort = Os_ReadBe16(c->request + 2);
    if (!SendConnect(c))
        return false;
    unsigned char reply[8];
    std::memcpy(reply, c->request, sizeof reply);
    reply[0] = 0x00;
    reply[1] = 0x5A;
    if (send(c->socket, reply, sizeof reply, MSG_NOSIGNAL | MSG_DONTWAIT) !=
        static_cast<ssize_t>(sizeof reply)) {
        SendCloseNotice(c);
        return false;
    }
    // Bytes after the request in the buffer, then those of this read that did not fit.
    if (!SendData(c, c->request + requestSize, c->requestLength - requestSize))
        return false;
    return SendData(c, data + take, length - take);
}

bool Forward(Connection *c, const unsigned char *data, int length)
{
    {
        Locked lock(&g_tunnelLock);
        if (!FindTunnelBySession(c->session))
            return false;
    }
    if (c->connected)
        return SendData(c, data, length);
    return TakeSocksRequest(c, data, length);
}

// A connection accepted on tunnel t's listener; false when it is refused.
bool NewConnection(Tunnel *t, int sock)
{
    int session;
    uint16_t targetPort;
    char targetHost[20];
    {
        Locked lock(&g_tunnelLock);
        session = t->session;
        targetPort = t->targetPort;
        std::memcpy(targetHost, t->targetHost, sizeof targetHost);
    }
    if (session <= 0)
        return false;
    auto *c = new (std::nothrow) Connection();
    if (!c)
        return false;
    c->outQueue = BlockQueue_Create(OUT_QUEUE_BYTES);
    if (!c->outQueue) {
        delete c;
        return false;
    }
    c->socket = sock;
    c->session = session;
    c->created = Os_Time();
    {
        Locked lock(&g_connectionLock);
        g_lastConnectionId =
            g_lastConnectionId >= 65534 ? 1 : static_cast<uint16_t>(g_lastConnectionId + 1);
        c->connectionId = g_lastConnectionId;
        c->next = g_connections;
        g_connections = c;
        ++g_connectionCount;
    }
    if (targetPort != 0) {
        std::memcpy(c->destHost, targetHost, sizeof c->destHost);
        c->destPort = targetPort;
        if (!SendConnect(c))
            c->closing = 1;
    }
    return true;
}

void RemoveFinishedConnections()
{
    std::vector<Connection *> done;
    {
        Locked lock(&g_connectionLock);
        Connection **link = &g_connections;
        while (Connection *c = *link) {
            if (c->closing && (c->socket == NET_NO_SOCKET || BlockQueue_Count(c->outQueue) == 0)) {
                *link = c->next;
                --g_connectionCount;
                done.push_back(c);
            } else {
                link = &c->next;
            }
        }
    }
    for (Connection *c : done)
        FreeConnection(c);
}

void FreeRetiredTunnels()
{
    Tunnel *retired;
    uint64_t ticket;
    {
        Locked lock(&g_tunnelLock);
        retired = g_retired;
        g_retired = nullptr;
        ticket = g_retireTicket;
    }
    while (retired) {
        Tunnel *next = retired->next;
        FreeTunnel(retired);
        retired = next;
    }
    g_freedTicket = ticket;
}

// Writes (part of) the oldest queued block; false when the socket failed.
bool WriteOut(Connection *c)
{
    BlockQueueItem item;
    if (BlockQueue_Peek(c->outQueue, &item) != 0)
        return true;
    const int rest = item.length - c->written;
    const ssize_t n = rest > 0 ? send(c->socket, item.data + c->written, static_cast<size_t>(rest),
                                      MSG_NOSIGNAL | MSG_DONTWAIT)
                               : 0;
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    c->written += static_cast<int>(n);
    if (c->written >= item.length) {
        BlockQueue_Pop(c->outQueue);
        c->written = 0;
    }
    return true;
}

void ServeConnection(Connection *c, short events, short revents, unsigned char *buffer)
{
    if (c->socket == NET_NO_SOCKET)
        return;
    if ((revents & (POLLOUT | POLLERR | POLLHUP)) && BlockQueue_Count(c->outQueue) > 0) {
        if (!WriteOut(c)) {
            BlockQueue_Clear(c->outQueue);
            if (!c->closing)
                SendCloseNotice(c);
            c->closing = 1;
            CloseSocket(c);
        }
        return;
    }
    if (c->closing || !(events & POLLIN) || !(revents & (POLLIN | POLLERR | POLLHUP)))
        return;
    const ssize_t n = recv(c->socket, buffer, LOCAL_READ_MAX, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    if (n <= 0) {
        SendCloseNotice(c);
        CloseSocket(c);
        c->closing = 1;
        return;
    }
    if (!Forward(c, buffer, static_cast<int>(n)))
        c->closing = 1;
}

void *PumpThread(void *)
{
    std::vector<pollfd> fds;
    std::vector<Tunnel *> tunnels;
    std::vector<Connection *> connections;
    std::vector<unsigned char> buffer(LOCAL_READ_MAX);
    while (g_running.load()) {
        FreeRetiredTunnels();
        RemoveFinishedConnections();
        fds.clear();
        tunnels.clear();
        connections.clear();
        {
            Locked lock(&g_tunnelLock);
            for (Tunnel *t = g_tunnels; t; t = t->next) {
                fds.push_back({t->listenSocket, POLLIN, 0});
                tunnels.push_back(t);
            }
        }
        // A session that no tunnel holds any more (its tunnel was closed) has room: its
        // connections are still read, so that their end is seen and they go.
        bool room[P2P_MAX_SESSION + 1];
        std::fill(room, room + P2P_MAX_SESSION + 1, true);
        {
            Locked lock(&g_tunnelLock);
            for (Tunnel *t = g_tunnels; t; t = t->next) {
                if (t->session > 0 && t->session <= P2P_MAX_SESSION)
                    room[t->session] = HasRoom(t);
            }
        }
        {
            // Only this thread removes connections, so the pointers stay valid for the pass.
            Locked lock(&g_connectionLock);
            for (Connection *c = g_connections; c; c = c->next) {
                if (c->socket == NET_NO_SOCKET)
                    continue;
                // A connection whose tunnel cannot take more is not read: its sender catches up
                // first, and the local application is slowed down.
                const bool readable =
                    c->session <= 0 || c->session > P2P_MAX_SESSION || room[c->session];
                short events = c->closing || !readable ? 0 : POLLIN;
                if (BlockQueue_Count(c->outQueue) > 0)
                    events |= POLLOUT;
                fds.push_back({c->socket, events, 0});
                connections.push_back(c);
            }
        }
        const int ready = poll(fds.data(), fds.size(), PUMP_WAIT_MS);
        if (ready < 0) {
            Os_SleepMicroseconds(10000);
            continue;
        }
        if (ready == 0)
            continue;
        for (size_t i = 0; i < tunnels.size(); ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            // Close-on-exec: a program the host starts later (the backup program) must not
            // inherit a tunnel connection.
            const int sock = accept4(tunnels[i]->listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
            if (sock < 0)
                continue;
            Net_SetNonBlocking(sock);
            Net_SetBuffers(sock, 0, LOCAL_RECEIVE_BUFFER);
            if (!NewConnection(tunnels[i], sock))
                close(sock);
        }
        for (size_t i = 0; i < connections.size(); ++i)
            ServeConnection(connections[i], fds[tunnels.size() + i].events,
                            fds[tunnels.size() + i].revents, buffer.data());
    }
    return nullptr;
}

void StartAttempts()
{
    struct Attempt
    {
        uint16_t port;
        char deviceId[100];
    };
    std::vector<Attempt> attempts;
    const int64_t now = Os_Time();
    {
        Locked lock(&g_tunnelLock);
        for (Tunnel *t = g_tunnels; t; t = t->next) {
            if (t->session > 0) {
                StatsAdd(&t->stats, 0, 0);
            } else if (now - t->lastAttempt >= g_retrySeconds.load()) {
                t->stateCode = 0;
                t->lastAttempt = now;
                Attempt a;
                a.port = t->localPort;
                std::memcpy(a.deviceId, t->deviceId, sizeof a.deviceId);
                attempts.push_back(a);
            }
        }
    }
    // The session layer is asked without the tunnel lock: its slot threads call back into it.
    // The attempt lock keeps a session's end from being told before its tunnel knows the session:
    // a refusal can come back before P2PSession_Connect's caller runs again, and an end told to
    // no tunnel would leave the tunnel holding an ended session, never tried again.
    for (const Attempt &a : attempts) {
        int session;
        bool kept = false;
        {
            Locked attempt(&g_attemptLock);
            session = P2PSession_Connect(a.deviceId, 0);
            Locked lock(&g_tunnelLock);
            if (Tunnel *t = FindTunnelByPort(a.port)) {
                if (t->session <= 0) {
                    t->session = session;
                    kept = true;
                }
            }
        }
        if (!kept && session > 0)
            P2PSession_Release(session);
    }
}

void *HousekeepingThread(void *)
{
    while (g_running.load()) {
        Os_SleepMicroseconds(PUMP_WAIT_MS * 1000);
        StatsAdd(&g_stats, 0, 0);
        unsigned char block[8];
        int session = 0;
        uint16_t channel = 0;
        // Close notices go out through the session's tunnel sender: a session whose device
        // takes no data holds its send lock, and waiting for it here would stop every other
        // tunnel's attempts below.
        while (BlockQueue_Take(g_controlQueue, block, sizeof block, &session, &channel, nullptr) >
               0) {
            unsigned char m[P2P_TUNNEL_CONTROL_SIZE] = {};
            Os_WriteBe16(m, channel);
            Locked lock(&g_tunnelLock);
            QueueToSession(session, P2P_TUNNEL_CONTROL_CHANNEL, P2P_TUNNEL_CLOSE, m, sizeof m);
        }
        if (P2PTunnel_GetServerState() > 0)
            StartAttempts();
    }
    return nullptr;
}

void CountReceived(int session, int length)
{
    StatsAdd(&g_stats, static_cast<uint32_t>(length), 0);
    Locked lock(&g_tunnelLock);
    if (Tunnel *t = FindTunnelBySession(session))
        StatsAdd(&t->stats, static_cast<uint32_t>(length), 0);
}

int OnChannelData(int session, int channel, int subCode, const char *data, int length)
{
    if (channel == P2P_TUNNEL_CONTROL_CHANNEL) {
        CountReceived(session, length);
        // Whatever the device says on the control channel, it only ever closes a connection.
        if (length < 2)
            return 0;
        Locked lock(&g_connectionLock);
        if (Connection *c = FindConnection(session, Os_ReadBe16(data)))
            c->closing = 1;
        return 0;
    }
    bool found = false;
    int result = 0;
    {
        Locked lock(&g_connectionLock);
        if (Connection *c = FindConnection(session, static_cast<uint16_t>(channel))) {
            found = true;
            if (c->outQueue)
                result =
                    BlockQueue_Push(c->outQueue, data, length, session,
                                    static_cast<uint16_t>(channel), static_cast<uint16_t>(subCode));
        }
    }
    // A refused block comes again: it is counted once, when it is taken.
    if (result == 0)
        CountReceived(session, length);
    if (found)
        return result;
    BlockQueue_Push(g_controlQueue, "CLOSE", 6, session, static_cast<uint16_t>(channel), 0);
    return 0;
}

void OnClosed(int session, int code)
{
    // Waits for an attempt under way to hand its session to its tunnel (see StartAttempts).
    {
        Locked attempt(&g_attemptLock);
    }
    {
        Locked lock(&g_connectionLock);
        for (Connection *c = g_connections; c; c = c->next) {
            if (c->session == session)
                c->closing = 1;
        }
    }
    Locked lock(&g_tunnelLock);
    if (Tunnel *t = FindTunnelBySession(session)) {
        t->session = 0;
        t->stateCode = code;
    }
}

int CreateListener(uint16_t port)
{
    // Loopback only: what the tunnel carries is meant for this computer's programs alone.
    const int sock = Net_Listen(port, "127.0.0.1");
    if (sock == NET_NO_SOCKET)
        return NET_NO_SOCKET;
    Net_SetNonBlocking(sock);
    return sock;
}

} // namespace

int P2PTunnel_Init(const char *serverHost, int serverPort, const char *account)
{
    // A second start would orphan both threads and every tunnel: it only replaces the settings.
    if (g_running.load()) {
        P2PSession_SetServer(serverHost, static_cast<uint16_t>(serverPort));
        P2PSession_SetAccount(account);
        return 0;
    }
    Os_SeedRandom();
    g_tunnels = nullptr;
    g_retired = nullptr;
    g_connections = nullptr;
    g_connectionCount = 0;
    g_lastConnectionId = 0;
    if (!g_locksReady) {
        Os_LockInit(&g_tunnelLock);
        Os_LockInit(&g_attemptLock);
        Os_LockInit(&g_connectionLock);
        Os_LockInit(&g_stats.lock);
        g_locksReady = true;
    }
    StatsStart(&g_stats);
    P2PSessionCallbacks callbacks = {};
    callbacks.closed = OnClosed;
    callbacks.channelData = OnChannelData;
    P2PSession_Start(serverHost, static_cast<uint16_t>(serverPort), nullptr, 0, &callbacks);
    P2PSession_SetPunchRetries(5);
    P2PSession_SetAccount(account);
    g_controlQueue = BlockQueue_Create(CONTROL_QUEUE_BYTES);
    g_running = 1;
    Os_ThreadStart(&g_housekeeping, HousekeepingThread, nullptr);
    Os_ThreadStart(&g_pump, PumpThread, nullptr);
    return 0;
}

int P2PTunnel_GetServerState()
{
    return P2PSession_GetServerState();
}

int P2PTunnel_OpenTunnel(const char *deviceId, uint16_t targetPort, uint16_t localPort)
{
    if (!g_locksReady || !deviceId)
        return -1;
    {
        Locked lock(&g_tunnelLock);
        if (localPort != 0 && FindTunnelByPort(localPort))
            return 0;
    }
    auto *t = new (std::nothrow) Tunnel();
    if (!t)
        return -1;
    t->listenSocket = NET_NO_SOCKET;
    if (localPort != 0) {
        t->listenSocket = CreateListener(localPort);
    } else {
        Os_SeedRandom();
        for (int i = 0; i < 100 && t->listenSocket == NET_NO_SOCKET; ++i) {
            localPort = static_cast<uint16_t>(Os_Random(2000, 65535));
            t->listenSocket = CreateListener(localPort);
            if (t->listenSocket == NET_NO_SOCKET)
                Os_SleepMicroseconds(1000);
        }
    }
    if (t->listenSocket == NET_NO_SOCKET) {
        delete t;
        return -1;
    }
    t->localPort = localPort;
    Os_Format(t->deviceId, sizeof t->deviceId, "%s", deviceId);
    Os_Format(t->targetHost, sizeof t->targetHost, "%s", "127.0.0.1");
    t->targetPort = targetPort;
    Os_LockInit(&t->stats.lock);
    StatsStart(&t->stats);
    t->sendQueue = BlockQueue_Create(SEND_QUEUE_BYTES);
    t->sending = 1;
    if (!t->sendQueue || Os_SemCreate(&t->wake, 0) != 0 ||
        !Os_ThreadStart(&t->sender, SenderThread, t)) {
        t->sending = 0;
        FreeTunnel(t);
        return -1;
    }
    Locked lock(&g_tunnelLock);
    t->next = g_tunnels;
    g_tunnels = t;
    return localPort;
}

int P2PTunnel_GetTunnelState(uint16_t localPort, P2PTunnelInfo *info)
{
    if (!g_locksReady)
        return -1;
    Locked lock(&g_tunnelLock);
    Tunnel *t = FindTunnelByPort(localPort);
    if (!t)
        return -1;
    if (t->session <= 0) {
        switch (t->stateCode) {
        case 3:
            return -2;
        case 2:
        case 4:
            return -3;
        case 1:
            return -4;
        default:
            return 0;
        }
    }
    P2PSessionInfo s;
    if (P2PSession_GetInfo(t->session, &s) != 1)
        return 0;
    if (info) {
        std::memcpy(info->peerAddress, s.peerAddress, sizeof info->peerAddress);
        info->peerPort = s.peerPort;
        info->path = s.path;
        info->lossRatio = s.lossRatio;
        info->throughput = s.throughput;
        info->peerNatType = s.peerNatType - 1;
        info->natType = s.natType - 1;
    }
    return 1;
}

int P2PTunnel_CloseTunnel(uint16_t localPort)
{
    if (!g_locksReady)
        return -1;
    Tunnel *t = nullptr;
    {
        Locked lock(&g_tunnelLock);
        for (Tunnel **link = &g_tunnels; *link; link = &(*link)->next) {
            if ((*link)->localPort == localPort) {
                t = *link;
                *link = t->next;
                break;
            }
        }
    }
    if (!t)
        return -1;
    if (t->session > 0)
        P2PSession_Release(t->session);
    if (!g_running.load()) {
        FreeTunnel(t);
        return 0;
    }
    // The pump may be waiting on the listener right now: it closes it itself, between passes.
    uint64_t ticket;
    {
        Locked lock(&g_tunnelLock);
        t->next = g_retired;
        g_retired = t;
        ticket = ++g_retireTicket;
    }
    for (int i = 0; i < 400 && g_running.load() && g_freedTicket.load() < ticket; ++i)
        Os_SleepMicroseconds(5000);
    return 0;
}

int P2PTunnel_IsDeviceOnline(const char *deviceId)
{
    const int stop = 1;
    return P2PSession_QueryDevice(deviceId, 2, &stop, nullptr, 0, nullptr, 0);
}

int P2PTunnel_QueryDevice(const char *deviceId, char *data, int dataCapacity, char *addressText,
                          int addressCapacity)
{
    const int stop = 1;
    return P2PSession_QueryDevice(deviceId, 2, &stop, data, dataCapacity, addressText,
                                  addressCapacity);
}

int P2PTunnel_GetStatistics(uint16_t localPort, P2PTunnelStatistics *out)
{
    if (!out)
        return -1;
    if (localPort == 0) {
        StatsSnapshot(&g_stats, out);
        return 0;
    }
    if (!g_locksReady)
        return -1;
    Locked lock(&g_tunnelLock);
    Tunnel *t = FindTunnelByPort(localPort);
    if (!t)
        return -1;
    StatsSnapshot(&t->stats, out);
    return 0;
}

int P2PTunnel_Stop()
{
    g_running = 0;
    Os_ThreadJoin(g_housekeeping);
    g_housekeeping = nullptr;
    Os_ThreadJoin(g_pump);
    g_pump = nullptr;
    // The session layer first: after it no callback reaches the lists any more.
    std::vector<int> sessions;
    if (g_locksReady) {
        Locked lock(&g_tunnelLock);
        for (Tunnel *t = g_tunnels; t; t = t->next) {
            if (t->session > 0)
                sessions.push_back(t->session);
        }
    }
    for (int s : sessions)
        P2PSession_Release(s);
    P2PSession_Stop();
    if (g_locksReady) {
        {
            Locked lock(&g_connectionLock);
            while (Connection *c = g_connections) {
                g_connections = c->next;
                FreeConnection(c);
            }
            g_connectionCount = 0;
        }
        Locked lock(&g_tunnelLock);
        while (Tunnel *t = g_tunnels) {
            g_tunnels = t->next;
            FreeTunnel(t);
        }
        while (Tunnel *t = g_retired) {
            g_retired = t->next;
            FreeTunnel(t);
        }
    }
    BlockQueue_Free(g_controlQueue);
    g_controlQueue = nullptr;
    return 0;
}

void P2PTunnel_SetLastConnectionId(uint16_t id)
{
    Locked lock(&g_connectionLock);
    g_lastConnectionId = id;
}

int P2PTunnel_ConnectionCount()
{
    Locked lock(&g_connectionLock);
    return g_connectionCount;
}

void P2PTunnel_SetRetrySeconds(int seconds)
{
    g_retrySeconds = seconds;
}
