// Sessions to peers: slot allocation and release, the connection requests through the server,
// probes and the relay, keep-alive and close, and the hand-over of a connected session to the
// reliable stream or to datagram messaging. One thread per slot reads the slot's two sockets.
#include "P2PSessionSlots.h"

#include <arpa/inet.h>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/socket.h>

#include "P2PNet.h"
#include "P2PSession.h"
#include "P2PStream.h"
#include "P2PText.h"

P2PSlot g_p2pSlots[P2P_MAX_SLOTS + 1];

namespace {

OsLock g_allocLock = {PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP};
std::atomic<int> g_slotsRunning{0};
std::atomic<uint32_t> g_ownVersion{P2P_VERSION};
std::atomic<int> g_streamPoolBytes{65536};
OsLock g_localLock = {PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP};
char g_localAddresses[100];
int g_localOverride = 0;

constexpr int kRequestSize = 464;
constexpr int kProbeSize = 120;
constexpr int kRelayRequestSize = 212;
constexpr int kKeepAliveSize = 24;
constexpr int kMaxProbes = 20;
constexpr int64_t kProbeSpacingUs = 500000;

struct SlotInit
{
    SlotInit()
    {
        for (int i = 0; i <= P2P_MAX_SLOTS; ++i) {
            P2PSlot &s = g_p2pSlots[i];
            Os_LockInit(&s.lock);
            Os_LockInit(&s.sendLock);
            s.index = i;
            s.socketA = s.socketB = s.handOverSocket = NET_NO_SOCKET;
        }
    }
} g_slotInit;

struct Locked
{
    explicit Locked(OsLock *l) : lock(l) { Os_Lock(lock); }
    ~Locked() { Os_Unlock(lock); }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;
    OsLock *lock;
};

int64_t MonoUs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// What happened during a step, told to the owner once the slot lock is released.
struct Events
{
    bool connected = false;
    int closedCode = 0;
    bool handOver = false;
    int handOverSocket = NET_NO_SOCKET;
    char handOverAddress[16] = {};
    int handOverPort = 0;
};

P2PSessionCallbacks Callbacks()
{
    Locked lock(&g_p2pServerLock);
    return g_p2pCallbacks;
}

void Fire(P2PSlot *s, Events &e)
{
    const P2PSessionCallbacks cb = Callbacks();
    if (e.connected && cb.connected)
        cb.connected(s->index);
    if (e.closedCode && cb.closed)
        cb.closed(s->index, e.closedCode);
    if (e.handOver) {
        if (cb.socketHandOver)
            cb.socketHandOver(e.handOverSocket, e.handOverAddress, e.handOverPort);
        else
            Net_Close(&e.handOverSocket); // the owner went away in the meantime
    }
}

void CopyText(char *out, int size, const char *text)
{
    Os_Format(out, size, "%s", text ? text : "");
}

// A text field of a datagram: at most fieldSize bytes, never past the end, always terminated.
void CopyField(char *out, int outSize, const unsigned char *d, int n, int offset, int fieldSize)
{
    out[0] = '\0';
    if (offset >= n)
        return;
    int len = n - offset < fieldSize ? n - offset : fieldSize;
    len = static_cast<int>(
        strnlen(reinterpret_cast<const char *>(d + offset), static_cast<size_t>(len)));
    if (len > outSize - 1)
        len = outSize - 1;
    std::memcpy(out, d + offset, static_cast<size_t>(len));
    out[len] = '\0';
}

// The server this side talks to, or another server of the list it sent: the peer's request comes
// through the server the peer talks to, which need not be ours.
bool FromServer(const sockaddr_in *from)
{
    Locked lock(&g_p2pServerLock);
    const P2PServerState &st = g_p2pServer;
    if (st.serverAddress.sin_family == AF_INET && Net_SameEndpoint(from, &st.serverAddress))
        return true;
    char sender[16];
    Net_AddressText(from, sender);
    for (int i = 0; i < st.serverCount; ++i) {
        if (st.serverList[i].port == ntohs(from->sin_port) &&
            std::strcmp(st.serverList[i].address, sender) == 0)
            return true;
    }
    return false;
}

int OwnNatType()
{
    Locked lock(&g_p2pServerLock);
    return g_p2pServer.natType;
}

int PathSocket(const P2PSlot *s)
{
    return s->path == 1 ? s->socketB : s->socketA;
}

void CloseLeftovers(P2PSlot *s)
{
    Net_Close(&s->socketA);
    Net_Close(&s->socketB);
    if (s->streamHandle > 0)
        P2PStream_Close(s->streamHandle);
    s->streamHandle = 0;
}

int BindNear(uint16_t mainPort, uint16_t *port)
{
    int hi = mainPort + 300;
    if (hi > 65536)
        hi = 65536;
    for (int i = 0; i < 100; ++i) {
        const int candidate = Os_Random(mainPort + 1, hi);
        if (candidate < 1 || candidate > 65535)
            continue;
        const int sock = Net_BindUdp(static_cast<uint16_t>(candidate));
        if (sock >= 0) {
            *port = static_cast<uint16_t>(candidate);
            return sock;
        }
    }
    return NET_NO_SOCKET;
}

void *SlotThread(void *arg);

// A fresh session identifier: 32 bits from the secure random source, never 0 (which names no
// session on the wire) and never the one issued last. A host that learns the identifier of one
// session (as any peer of it does) can tell nothing from it about the next. False when the source
// failed.
bool NewSessionId(uint32_t *id)
{
    Locked server(&g_p2pServerLock);
    for (int i = 0; i < 16; ++i) {
        uint32_t value;
        if (Os_SecureRandom(&value, sizeof value) != 0)
            return false;
        if (value != 0 && value != g_p2pServer.nextSessionId) {
            g_p2pServer.nextSessionId = value;
            *id = value;
            return true;
        }
    }
    return false;
}

// Takes a slot for a session. *repeated tells whether the peer's request found the slot it already
// has; *generation is the slot's generation as handed out.
P2PSlot *Allocate(const char *peerId, uint32_t peerSessionId, uint8_t kind,
                  bool *repeated = nullptr, uint32_t *generation = nullptr)
{
    Locked alloc(&g_allocLock);
    if (!g_slotsRunning.load())
        return nullptr;
    if (repeated)
        *repeated = false;
    // A request repeated by the peer finds the slot it already has.
    if (peerSessionId != 0) {
        for (int i = 1; i <= P2P_MAX_SLOTS; ++i) {
            P2PSlot &s = g_p2pSlots[i];
            Locked lock(&s.lock);
            if (s.active && s.peerSessionId == peerSessionId &&
                std::strcmp(s.peerId, peerId) == 0) {
                if (repeated)
                    *repeated = true;
                if (generation)
                    *generation = s.generation;
                return &s;
            }
        }
    }
    P2PSlot *s = nullptr;
    for (int i = 1; i <= P2P_MAX_SLOTS && !s; ++i) {
        Locked lock(&g_p2pSlots[i].lock);
        if (!g_p2pSlots[i].active)
            s = &g_p2pSlots[i];
    }
    if (!s)
        return nullptr;
    uint16_t mainPort;
    {
        Locked lock(&g_p2pServerLock);
        mainPort = g_p2pServer.mainPort;
    }
    Locked lock(&s->lock);
    CloseLeftovers(s);
    s->localSessionId = 0;
    s->publicAddressA[0] = '\0';
    s->publicPortA = 0;
    s->initiator = peerSessionId == 0 ? 1 : 0;
    s->state = 0;
    s->probeCount = 0;
    s->lastProbeUs = 0;
    s->connected = 0;
    s->peerProbed = 0;
    s->lastKeepAlive = 0;
    s->keepAliveMisses = 0;
    s->requestRetries = 0;
    s->requestCount = 0;
    s->peerWaitUs = 0;
    CopyText(s->peerId, sizeof s->peerId, peerId);
    s->peerSessionId = peerSessionId;
    s->peerPublicAddress[0] = '\0';
    s->peerPublicPort = 0;
    s->peerLocalAddresses[0] = '\0';
    s->peerLocalPort = 0;
    s->peerPublicAddresses[0] = '\0';
    s->peerNatType = 0;
    s->peerVersion = 0;
    s->path = 0;
    s->relayAddress[0] = '\0';
    s->relayPort = 0;
    s->relayReady = 0;
    s->lastRelayRequest = 0;
    std::memset(&s->peerAddress, 0, sizeof s->peerAddress);
    s->kind = kind;
    Net_Close(&s->handOverSocket);
    P2PMsg_Reset(s);
    s->socketA = BindNear(mainPort, &s->portA);
    s->probeTag = 0;
    if (s->socketA >= 0 && (!NewSessionId(&s->localSessionId) ||
                            Os_SecureRandom(&s->probeTag, sizeof s->probeTag) != 0)) {
        // Without values no one can predict, the session is not set up: like a slot whose socket
        // could not be bound, it sends nothing and ends unanswered.
        Net_Close(&s->socketA);
        s->localSessionId = 0;
    }
    uint16_t portB;
    s->socketB = BindNear(mainPort, &portB);
    s->active = 1;
    ++s->generation;
    if (generation)
        *generation = s->generation;
    if (!s->thread)
        Os_ThreadStart(&s->thread, SlotThread, s);
    return s;
}

void SendToPeer(P2PSlot *s, const void *d, int n)
{
    const int sock = PathSocket(s);
    if (sock >= 0)
        Net_SendTo(sock, d, n, &s->peerAddress);
}

// Slot lock held.
void SendKeepAlive(P2PSlot *s)
{
    if (!s->connected)
        return;
    unsigned char d[kKeepAliveSize] = {};
    Os_WriteLe16(d, P2P_MAGIC);
    Os_WriteLe16(d + 2, P2P_PEER_KEEPALIVE);
    Os_WriteLe32(d + 4, static_cast<uint32_t>(s->probeCount++));
    Os_WriteLe32(d + 8, P2PSlot_OwnVersion());
    Os_WriteLe32(d + 12, 1);
    SendToPeer(s, d, sizeof d);
    s->lastKeepAlive = Os_Time();
    ++s->keepAliveMisses;
}

// Slot lock held: clears the session; the owner is told by the caller.
void ReleaseLocked(P2PSlot *s)
{
    if (!s->active)
        return;
    if (s->connected && s->kind == 0 && s->streamHandle <= 0) {
        unsigned char d[24] = {};
        Os_WriteLe16(d, P2P_MAGIC);
        Os_WriteLe16(d + 2, P2P_PEER_CLOSE);
        SendToPeer(s, d, sizeof d);
    }
    s->active = 0;
    s->connected = 0;
    s->probeCount = 0;
    s->publicPortA = 0;
    s->relayPort = 0;
    s->relayReady = 0;
    s->path = 0;
    s->state = 0;
    s->requestRetries = 0;
    s->requestCount = 0;
    // The receive side belongs to the slot thread: it starts again when the slot is next taken.
    s->msg.sendSeq = 0;
    ++s->generation;
}

// Connected (first probe answer or keep-alive); slot lock held.
void Connected(P2PSlot *s, int sock, const sockaddr_in *from, Events *ev)
{
    if (s->connected)
        return;
    s->connected = 1;
    s->path = sock == s->socketB ? 1 : 0;
    s->keepAliveMisses = 0;
    s->peerAddress = *from;
    SendKeepAlive(s);
    if (s->kind == 0) {
        const int version = s->peerVersion < static_cast<int>(P2PSlot_OwnVersion())
                                ? s->peerVersion
                                : static_cast<int>(P2PSlot_OwnVersion());
        if (version > P2P_STREAM_MODE_VERSION) {
            P2PStream_Start();
            const int pool = g_streamPoolBytes.load();
            const int handle = P2PStream_Create(sock, pool, pool);
            if (handle > 0) {
                if (s->path == 1) {
                    s->socketB = NET_NO_SOCKET;
                    Net_Close(&s->socketA);
                } else {
                    s->socketA = NET_NO_SOCKET;
                    Net_Close(&s->socketB);
                }
                s->streamHandle = handle;
                s->frameHeadGot = s->frameGot = s->frameReady = 0;
                char address[16];
                Net_AddressText(&s->peerAddress, address);
                P2PStream_SetPeer(handle, address, ntohs(s->peerAddress.sin_port));
                ev->connected = true;
            } else {
                ReleaseLocked(s);
                ev->closedCode = 5;
            }
        } else {
            s->msg.allocated = 1;
            ev->connected = true;
        }
    } else if (!s->initiator && Callbacks().socketHandOver) {
        int *taken = s->path == 1 ? &s->socketB : &s->socketA;
        ev->handOver = true;
        ev->handOverSocket = *taken;
        *taken = NET_NO_SOCKET;
        Net_AddressText(&s->peerAddress, ev->handOverAddress);
        ev->handOverPort = ntohs(s->peerAddress.sin_port);
        ReleaseLocked(s);
    }
}

// Slot lock held.
void SendRequest(P2PSlot *s)
{
    unsigned char d[kRequestSize] = {};
    sockaddr_in server;
    {
        Locked lock(&g_p2pServerLock);
        const P2PServerState &st = g_p2pServer;
        server = st.serverAddress;
        CopyText(reinterpret_cast<char *>(d + 8), 100, st.ownId);
        Os_WriteLe32(d + 360, static_cast<uint32_t>(st.natType));
        CopyText(reinterpret_cast<char *>(d + 364), 100, st.publicAddresses);
    }
    Os_WriteLe16(d, P2P_MAGIC);
    Os_WriteLe16(d + 2, P2P_SESSION_REQUEST);
    Os_WriteLe32(d + 4, s->localSessionId);
    CopyText(reinterpret_cast<char *>(d + 108), 100, s->peerId);
    CopyText(reinterpret_cast<char *>(d + 208), 16, s->publicAddressA);
    Os_WriteLe16(d + 224, s->publicPortA);
    Os_WriteLe16(d + 226, s->portA);
    {
        Locked local(&g_localLock);
        if (g_localOverride)
            CopyText(reinterpret_cast<char *>(d + 228), 100, g_localAddresses);
        else
            Net_GetLocalAddresses(reinterpret_cast<char *>(d + 228), 100);
    }
    Os_WriteLe32(d + 328, s->peerSessionId);
    if (s->relayPort) {
        CopyText(reinterpret_cast<char *>(d + 332), 16, s->relayAddress);
        Os_WriteLe16(d + 348, s->relayPort);
    }
    d[351] = s->kind;
    Os_WriteLe32(d + 352, static_cast<uint32_t>(Os_Time()));
    Os_WriteLe32(d + 356, P2PSlot_OwnVersion());
    if (s->socketA >= 0 && server.sin_family == AF_INET)
        Net_SendTo(s->socketA, d, sizeof d, &server);
}

// Slot lock held.
void SendProbes(P2PSlot *s)
{
    const int64_t now = MonoUs();
    if (s->lastProbeUs != 0 && now - s->lastProbeUs < kProbeSpacingUs)
        return;
    unsigned char d[kProbeSize] = {};
    Os_WriteLe16(d, P2P_MAGIC);
    Os_WriteLe16(d + 2, P2P_PEER_PROBE);
    Os_WriteLe32(d + 4, s->localSessionId);
    {
        Locked lock(&g_p2pServerLock);
        CopyText(reinterpret_cast<char *>(d + 8), 100, g_p2pServer.ownId);
    }
    // The probe's number, counted from the session's secret tag: the answer, a copy of the probe,
    // shows that its sender saw this probe.
    Os_WriteLe32(d + 108, s->probeTag + static_cast<uint32_t>(s->probeCount));
    Os_WriteLe32(d + 112, P2PSlot_OwnVersion());
    Os_WriteLe32(d + 116, 1);
    if (s->probeCount == 0 && s->socketA >= 0) {
        char list[100];
        CopyText(list, sizeof list, s->peerLocalAddresses);
        char *fields[10];
        const int count = Str_Split(list, fields, 10, ',');
        for (int i = 0; i < count; ++i) {
            // Only addresses: a peer's text never reaches a name lookup.
            if (std::strlen(fields[i]) >= 7 && Net_IsDottedQuad(fields[i]))
                Net_SendToHost(s->socketA, d, sizeof d, fields[i], s->peerLocalPort);
        }
    }
    if (s->probeCount < kMaxProbes && s->peerPublicPort && s->socketA >= 0 &&
        Net_IsDottedQuad(s->peerPublicAddress)) {
        int port = s->peerPublicPort;
        if (s->probeCount == 0 && OwnNatType() >= 3 && port < 65535)
            ++port;
        Net_SendToHost(s->socketA, d, sizeof d, s->peerPublicAddress, static_cast<uint16_t>(port));
    }
    if (s->relayReady && s->socketB >= 0)
        Net_SendToHost(s->socketB, d, sizeof d, s->relayAddress, s->relayPort);
    ++s->probeCount;
    s->lastProbeUs = now;
}

// Slot lock held.
void RequestRelay(P2PSlot *s)
{
    const int64_t now = Os_Time();
    if (!s->relayPort || std::strcmp(s->relayAddress, "127.0.0.1") == 0 || s->socketB < 0 ||
        !Net_IsDottedQuad(s->relayAddress) ||
        (s->lastRelayRequest != 0 && now - s->lastRelayRequest < 1 && s->lastRelayRequest <= now))
        return;
    s->lastRelayRequest = now;
    unsigned char d[kRelayRequestSize] = {};
    Os_WriteLe16(d, P2P_MAGIC);
    Os_WriteLe16(d + 2, P2P_RELAY_REQUEST);
    {
        Locked lock(&g_p2pServerLock);
        CopyText(reinterpret_cast<char *>(d + 4), 100, g_p2pServer.ownId);
    }
    Os_WriteLe32(d + 104, s->localSessionId);
    CopyText(reinterpret_cast<char *>(d + 108), 100, s->peerId);
    Os_WriteLe32(d + 208, s->peerSessionId);
    Net_SendToHost(s->socketB, d, sizeof d, s->relayAddress, s->relayPort);
}

// Pairs that cannot be punched: port-restricted against symmetric, symmetric against either.
bool Unpunchable(int own, int peer)
{
    return (own == 4 && peer == 5) || (own == 5 && (peer == 4 || peer == 5));
}

// Whether the address `address` is one of a comma-separated list of dotted addresses.
bool ListHas(const char *list, in_addr address)
{
    char copy[100];
    CopyText(copy, sizeof copy, list);
    char *fields[16];
    const int count = Str_Split(copy, fields, 16, ',');
    for (int i = 0; i < count; ++i) {
        in_addr entry;
        if (Net_IsDottedQuad(fields[i]) && inet_pton(AF_INET, fields[i], &entry) == 1 &&
            entry.s_addr == address.s_addr)
            return true;
    }
    return false;
}

// Whether a datagram from `from` may be the peer's before the session is connected: it comes from
// an address the server's forwarded request gave for the peer (its public address or addresses,
// one of its own local addresses), on any port, or from the relay's own endpoint. The port of a
// public address is not compared: a NAT that gives each destination its own port sends the peer's
// probes to us from another port than the one the server saw. Slot lock held.
bool Introduced(const P2PSlot *s, const sockaddr_in *from)
{
    if (ListHas(s->peerPublicAddress, from->sin_addr) ||
        ListHas(s->peerPublicAddresses, from->sin_addr) ||
        ListHas(s->peerLocalAddresses, from->sin_addr))
        return true;
    sockaddr_in relay;
    return s->relayPort && Net_IsDottedQuad(s->relayAddress) &&
           Net_Resolve(s->relayAddress, s->relayPort, &relay) && Net_SameEndpoint(from, &relay);
}

// Whether a probe answer is a copy of one of the probes this session sent: its u32 at 108 is our
// secret tag plus the number of a probe sent so far. Slot lock held.
bool EchoesOurProbe(const P2PSlot *s, const unsigned char *d)
{
    return Os_ReadLe32(d + 108) - s->probeTag < static_cast<uint32_t>(s->probeCount);
}

// Fills a slot from a request (1004) of the peer, forwarded by the server.
void FillFromRequest(P2PSlot *s, const unsigned char *d, int n)
{
    CopyField(s->peerPublicAddress, sizeof s->peerPublicAddress, d, n, 208, 16);
    s->peerPublicPort = Os_ReadLe16(d + 224);
    CopyField(s->peerLocalAddresses, sizeof s->peerLocalAddresses, d, n, 228, 100);
    s->peerLocalPort = Os_ReadLe16(d + 226);
    s->peerNatType = static_cast<int>(Os_ReadLe32(d + 360));
    CopyField(s->peerPublicAddresses, sizeof s->peerPublicAddresses, d, n, 364, 100);
    s->peerVersion = static_cast<int>(Os_ReadLe32(d + 356));
    CopyField(s->relayAddress, sizeof s->relayAddress, d, n, 332, 16);
    s->relayPort = Os_ReadLe16(d + 348);
}

// One step of the slot's state machine; returns how long to wait for datagrams (ms).
int Step(P2PSlot *s, Events *ev)
{
    Locked lock(&s->lock);
    if (!s->active)
        return 0;
    // The side that asked for the session always learns that the attempt ended, even when the
    // server had already forwarded the peer's request; the answering side tells no one.
    const bool tell = s->initiator != 0 || s->peerSessionId == 0;
    if (s->state == 0) {
        if (s->requestCount >= 5) {
            ReleaseLocked(s);
            if (tell)
                ev->closedCode = 3;
            return 0;
        }
        SendRequest(s);
        ++s->requestCount;
        return 1000;
    }
    if (s->state < 0) {
        ReleaseLocked(s);
        if (tell)
            ev->closedCode = 1;
        return 0;
    }
    if (s->peerSessionId == 0) {
        // Accepted by the server; the peer's session identifier has not come yet.
        if (s->peerWaitUs == 0) {
            s->peerWaitUs = MonoUs();
            return 1000;
        }
        if (MonoUs() - s->peerWaitUs < 1000000)
            return static_cast<int>((1000000 - (MonoUs() - s->peerWaitUs)) / 1000) + 1;
        s->peerWaitUs = 0;
        int retries;
        {
            Locked server(&g_p2pServerLock);
            retries = g_p2pServer.punchRetries;
        }
        if (s->requestRetries < retries) {
            s->state = 0;
            ++s->requestRetries;
        } else {
            ReleaseLocked(s);
            ev->closedCode = 3;
        }
        return 0;
    }
    if (!s->connected) {
        if (s->probeCount > kMaxProbes) {
            const bool initiator = s->initiator != 0;
            ReleaseLocked(s);
            if (initiator)
                ev->closedCode = 3;
            return 0;
        }
        if (!s->relayReady && (s->probeCount >= 6 ||
                               (s->probeCount >= 3 && Unpunchable(OwnNatType(), s->peerNatType))))
            RequestRelay(s);
        SendProbes(s);
        return 200;
    }
    const int64_t now = Os_Time();
    if (now - s->lastKeepAlive >= 5 || s->lastKeepAlive > now) {
        SendKeepAlive(s);
    } else if (s->keepAliveMisses > 3) {
        ReleaseLocked(s);
        ev->closedCode = 2;
        return 0;
    }
    return 200;
}

// Handles one datagram that arrived on one of the slot's sockets.
void Dispatch(P2PSlot *s, int sock, const unsigned char *d, int n, const sockaddr_in *from)
{
    if (n < 4 || Os_ReadLe16(d) != P2P_MAGIC)
        return;
    const uint16_t command = Os_ReadLe16(d + 2);
    switch (command) {
    case P2P_PROBE_ANSWER:
        if (n >= 22 && FromServer(from)) {
            Locked lock(&s->lock);
            CopyField(s->publicAddressA, sizeof s->publicAddressA, d, n, 4, 16);
            s->publicPortA = Os_ReadLe16(d + 20);
        }
        return;
    case P2P_SESSION_REQUEST:
    case P2P_SESSION_RESULT:
        P2PSlot_TakeServerMessage(d, n, from);
        return;
    case P2P_MSG_DATAGRAM:
    case P2P_MSG_FRAGMENT:
    case P2P_MSG_ACK:
    case P2P_MSG_QUERY:
    case P2P_MSG_QUERY_ANSWER:
        P2PMsg_TakeDatagram(s, sock, d, n, from);
        return;
    default:
        break;
    }
    Events ev;
    {
        Locked lock(&s->lock);
        if (!s->active)
            return;
        char text[100];
        switch (command) {
        case P2P_PEER_PROBE: {
            if (n < kProbeSize || n > P2P_DATAGRAM_MAX)
                return;
            // The peer's session identifier comes only from its request, forwarded by the
            // server: a probe names its sender's session itself, so any host that knows the
            // device identifier could make one up. Until the server has introduced the peer,
            // probes are not even answered (an answer would tell our own session identifier),
            // and then only those from an address it introduced; once connected, only the peer's
            // own endpoint's.
            CopyField(text, sizeof text, d, n, 8, 100);
            if (s->peerSessionId == 0 || Os_ReadLe32(d + 4) != s->peerSessionId ||
                std::strcmp(text, s->peerId) != 0)
                return;
            if (s->connected ? !Net_SameEndpoint(from, &s->peerAddress) : !Introduced(s, from))
                return;
            if (!s->connected) {
                s->peerProbeFrom = *from;
                s->peerProbed = 1;
            }
            unsigned char answer[P2P_DATAGRAM_MAX];
            std::memcpy(answer, d, static_cast<size_t>(n));
            Os_WriteLe16(answer + 2, P2P_PEER_PROBE_ANSWER);
            Os_WriteLe32(answer + 4, s->localSessionId);
            std::memset(answer + 8, 0, 100);
            {
                Locked server(&g_p2pServerLock);
                CopyText(reinterpret_cast<char *>(answer + 8), 100, g_p2pServer.ownId);
            }
            // 0 at 116 tells the prober that 112 holds the answerer's version, so it must be
            // ours: the prober's own, echoed, made a new client pick the reliable stream with an
            // old peer whenever this answer came before the peer's first keep-alive.
            Os_WriteLe32(answer + 112, P2PSlot_OwnVersion());
            Os_WriteLe32(answer + 116, 0);
            Net_SendTo(sock, answer, n, from);
            break;
        }
        case P2P_PEER_PROBE_ANSWER: {
            // The answer must name the peer's session, come from an address the server
            // introduced and be a copy of a probe of ours: knowing the session is not enough.
            if (n < kProbeSize || s->connected || s->peerSessionId == 0 ||
                Os_ReadLe32(d + 4) != s->peerSessionId || !Introduced(s, from) ||
                !EchoesOurProbe(s, d))
                return;
            CopyField(text, sizeof text, d, n, 8, 100);
            if (std::strcmp(text, s->peerId) != 0)
                return;
            if (Os_ReadLe32(d + 116) == 0)
                s->peerVersion = static_cast<int>(Os_ReadLe32(d + 112));
            Connected(s, sock, from, &ev);
            break;
        }
        case P2P_PEER_KEEPALIVE:
            // Only the session's peer keeps it alive; before the connection, only the endpoint
            // whose probe carried the session identifier the server forwarded, from an address
            // it introduced, can connect it (a keep-alive names no session).
            if (n < 16 || s->peerSessionId == 0)
                return;
            if (s->connected ? !Net_SameEndpoint(from, &s->peerAddress)
                             : !(s->peerProbed && Net_SameEndpoint(from, &s->peerProbeFrom) &&
                                 Introduced(s, from)))
                return;
            s->keepAliveMisses = 0;
            s->path = sock == s->socketB ? 1 : 0;
            s->peerAddress = *from;
            if (Os_ReadLe32(d + 12) == 1)
                s->peerVersion = static_cast<int>(Os_ReadLe32(d + 8));
            Connected(s, sock, from, &ev);
            break;
        case P2P_PEER_CLOSE:
            // Only the session's peer can close it.
            if (n < 24 || !s->connected || !Net_SameEndpoint(from, &s->peerAddress))
                return;
            ReleaseLocked(s);
            ev.closedCode = 4;
            break;
        case P2P_RELAY_READY: {
            sockaddr_in relay;
            if (s->relayPort && Net_IsDottedQuad(s->relayAddress) &&
                Net_Resolve(s->relayAddress, s->relayPort, &relay) &&
                Net_SameEndpoint(from, &relay))
                s->relayReady = 1;
            break;
        }
        default:
            break;
        }
    }
    Fire(s, ev);
}

// A key of the slot's progress: waiting ends early when it changes.
uint64_t Phase(P2PSlot *s)
{
    Locked lock(&s->lock);
    return (static_cast<uint64_t>(s->generation) << 32) ^ (static_cast<uint64_t>(s->active) << 1) ^
           (static_cast<uint64_t>(s->state & 0xff) << 2) ^
           (static_cast<uint64_t>(s->peerSessionId != 0) << 10) ^
           (static_cast<uint64_t>(s->connected) << 11) ^
           (static_cast<uint64_t>(s->relayReady) << 12) ^
           (static_cast<uint64_t>(s->streamHandle > 0) << 13);
}

// Waits up to ms for datagrams on the slot's sockets and dispatches them, returning early when the
// slot's phase changes.
void Wait(P2PSlot *s, int ms)
{
    const int64_t until = MonoUs() + static_cast<int64_t>(ms) * 1000;
    const uint64_t phase = Phase(s);
    while (g_slotsRunning.load()) {
        const int64_t left = until - MonoUs();
        if (left <= 0)
            return;
        pollfd fds[2];
        int count = 0;
        {
            Locked lock(&s->lock);
            if (s->socketA >= 0)
                fds[count++] = {s->socketA, POLLIN, 0};
            if (s->socketB >= 0)
                fds[count++] = {s->socketB, POLLIN, 0};
        }
        const int slice = static_cast<int>(left / 1000 < 50 ? left / 1000 + 1 : 50);
        if (count == 0) {
            Os_SleepMicroseconds(slice * 1000);
        } else if (poll(fds, static_cast<nfds_t>(count), slice) > 0) {
            for (int i = 0; i < count; ++i) {
                if (!(fds[i].revents & POLLIN))
                    continue;
                unsigned char d[P2P_DATAGRAM_MAX];
                sockaddr_in from = {};
                int n;
                {
                    // Read only from a socket that is still the slot's.
                    Locked lock(&s->lock);
                    if (fds[i].fd != s->socketA && fds[i].fd != s->socketB)
                        continue;
                    socklen_t len = sizeof from;
                    n = static_cast<int>(recvfrom(fds[i].fd, d, sizeof d, MSG_DONTWAIT,
                                                  reinterpret_cast<sockaddr *>(&from), &len));
                }
                if (n > 0)
                    Dispatch(s, fds[i].fd, d, n, &from);
            }
        }
        if (Phase(s) != phase)
            return;
    }
}

void *SlotThread(void *arg)
{
    auto *s = static_cast<P2PSlot *>(arg);
    while (g_slotsRunning.load()) {
        bool active, stream;
        {
            Locked lock(&s->lock);
            active = s->active != 0;
            if (!active)
                CloseLeftovers(s);
            stream = s->streamHandle > 0;
        }
        if (!active) {
            Os_SleepMicroseconds(20000);
            continue;
        }
        Events ev;
        if (stream) {
            const int r = P2PMsg_ServeStream(s);
            if (r < 0) {
                if (P2PSlot_Release(s)) {
                    ev.closedCode = 2;
                    Fire(s, ev);
                }
            } else if (r == 0) {
                Os_SleepMicroseconds(1000);
            }
            continue;
        }
        const int wait = Step(s, &ev);
        Fire(s, ev);
        if (wait > 0)
            Wait(s, wait);
    }
    Locked lock(&s->lock);
    CloseLeftovers(s);
    return nullptr;
}

bool InContact()
{
    Locked lock(&g_p2pServerLock);
    return g_p2pServer.lastReply != 0 && g_p2pServer.missedReplies <= 3;
}

P2PSlot *SlotAt(int index)
{
    return index >= 1 && index <= P2P_MAX_SLOTS ? &g_p2pSlots[index] : nullptr;
}

} // namespace

void P2PSlot_TakeDatagram(int index, int sock, const unsigned char *d, int n,
                          const sockaddr_in *from)
{
    if (P2PSlot *s = SlotAt(index))
        Dispatch(s, sock, d, n, from);
}

bool P2PSlot_Release(P2PSlot *s)
{
    Locked lock(&s->lock);
    const bool was = s->active != 0;
    ReleaseLocked(s);
    return was;
}

void P2PSlot_StartAll()
{
    g_slotsRunning.store(1);
}

void P2PSlot_StopAll()
{
    {
        Locked alloc(&g_allocLock);
        g_slotsRunning.store(0);
    }
    for (int i = 1; i <= P2P_MAX_SLOTS; ++i) {
        P2PSlot &s = g_p2pSlots[i];
        OsThread thread;
        {
            Locked lock(&s.lock);
            thread = s.thread;
            s.thread = nullptr;
        }
        Os_ThreadJoin(thread);
        Locked lock(&s.lock);
        ReleaseLocked(&s);
        CloseLeftovers(&s);
        Net_Close(&s.handOverSocket);
        delete[] s.frameData;
        s.frameData = nullptr;
    }
    P2PStream_StopAll();
}

void P2PSlot_TakeServerMessage(const unsigned char *d, int n, const sockaddr_in *from)
{
    if (n < 4 || Os_ReadLe16(d) != P2P_MAGIC || !FromServer(from))
        return;
    const uint16_t command = Os_ReadLe16(d + 2);
    if (command == P2P_SESSION_RESULT) {
        if (n < 12)
            return;
        const uint32_t sid = Os_ReadLe32(d + 4);
        for (int i = 1; i <= P2P_MAX_SLOTS; ++i) {
            P2PSlot &s = g_p2pSlots[i];
            Locked lock(&s.lock);
            if (!s.active || s.localSessionId != sid || sid == 0)
                continue;
            // A refusal ends the set-up whatever came before it; an acceptance only answers a
            // pending request.
            const int result = static_cast<int>(Os_ReadLe32(d + 8));
            if ((result < 0 && !s.connected) || (result > 0 && s.state == 0))
                s.state = result;
            return;
        }
        return;
    }
    if (command != P2P_SESSION_REQUEST || n < kRequestSize)
        return;
    char peerId[100];
    CopyField(peerId, sizeof peerId, d, n, 8, 100);
    const uint32_t peerSid = Os_ReadLe32(d + 4);
    const uint32_t mine = Os_ReadLe32(d + 328);
    if (mine == 0) {
        int accept;
        {
            Locked lock(&g_p2pServerLock);
            accept = g_p2pServer.acceptIncoming;
        }
        if (!accept || peerSid == 0 || !peerId[0])
            return;
        bool repeated = false;
        uint32_t generation = 0;
        P2PSlot *slot = Allocate(peerId, peerSid, d[351], &repeated, &generation);
        if (!slot)
            return;
        Locked lock(&slot->lock);
        if (!slot->active || slot->generation != generation)
            return;
        FillFromRequest(slot, d, n);
        // The peer asking again before the session is up means it may not have our request: the
        // server forwards each one once, and the peer ignores our probes until it has it. Ours
        // goes again, so that one lost datagram costs the peer's request period, not the attempt.
        // (While ours is still pending, the slot sends it every second anyway.)
        if (repeated && !slot->connected && slot->state > 0)
            SendRequest(slot);
        return;
    }
    for (int i = 1; i <= P2P_MAX_SLOTS; ++i) {
        P2PSlot &s = g_p2pSlots[i];
        Locked lock(&s.lock);
        if (s.active && s.localSessionId == mine && std::strcmp(s.peerId, peerId) == 0) {
            s.peerSessionId = peerSid;
            FillFromRequest(&s, d, n);
            return;
        }
    }
}

uint32_t P2PSlot_OwnVersion()
{
    return g_ownVersion.load();
}

void P2PSlot_SetOwnVersion(uint32_t version)
{
    g_ownVersion.store(version);
}

void P2PSlot_SetLocalAddresses(const char *addresses)
{
    Locked local(&g_localLock);
    g_localOverride = addresses != nullptr;
    CopyText(g_localAddresses, sizeof g_localAddresses, addresses);
}

void P2PSlot_SetStreamPoolBytes(int bytes)
{
    g_streamPoolBytes.store(bytes);
}

int P2PSession_Connect(const char *deviceId, int wait)
{
    if (!InContact())
        return -1;
    P2PSlot *s = Allocate(deviceId ? deviceId : "", 0, 0);
    if (!s)
        return -2;
    uint32_t generation;
    {
        Locked lock(&s->lock);
        generation = s->generation;
    }
    if (!wait)
        return s->index;
    while (g_slotsRunning.load()) {
        {
            Locked lock(&s->lock);
            if (s->generation != generation || !s->active)
                return 0;
            if (s->connected)
                return s->index;
        }
        Os_SleepMicroseconds(10000);
    }
    return 0;
}

int P2PSession_ConnectSocket(const char *deviceId, char *addressText, uint16_t *port)
{
    if (!InContact())
        return -1;
    P2PSlot *s = Allocate(deviceId ? deviceId : "", 0, 1);
    if (!s)
        return -2;
    uint32_t generation;
    {
        Locked lock(&s->lock);
        generation = s->generation;
    }
    while (g_slotsRunning.load()) {
        {
            Locked lock(&s->lock);
            if (s->generation != generation || !s->active)
                return 0;
            if (s->connected) {
                int *taken = s->path == 1 ? &s->socketB : &s->socketA;
                const int sock = *taken;
                *taken = NET_NO_SOCKET;
                if (addressText)
                    Net_AddressText(&s->peerAddress, addressText);
                if (port)
                    *port = ntohs(s->peerAddress.sin_port);
                ReleaseLocked(s);
                return sock;
            }
        }
        Os_SleepMicroseconds(100000);
    }
    return 0;
}

void P2PSession_Release(int index)
{
    if (P2PSlot *s = SlotAt(index))
        P2PSlot_Release(s);
}

int P2PSession_GetInfo(int index, P2PSessionInfo *info)
{
    P2PSlot *s = SlotAt(index);
    if (!s)
        return -1;
    const int natType = OwnNatType();
    Locked lock(&s->lock);
    if (!s->active || !s->connected)
        return 0;
    if (info) {
        std::memset(info, 0, sizeof *info);
        Net_AddressText(&s->peerAddress, info->peerAddress);
        info->peerPort = ntohs(s->peerAddress.sin_port);
        info->path = s->path;
        std::memcpy(&info->lossRatio, &s->msg.lossRatio, sizeof info->lossRatio);
        info->throughput = s->msg.throughput;
        info->peerNatType = s->peerNatType;
        info->natType = natType;
    }
    return 1;
}

int P2PSession_CountConnected()
{
    int count = 0;
    for (int i = 1; i <= P2P_MAX_SLOTS; ++i) {
        Locked lock(&g_p2pSlots[i].lock);
        count += g_p2pSlots[i].active && g_p2pSlots[i].connected ? 1 : 0;
    }
    return count;
}

void P2PSession_EnableStatistics(int index, int on)
{
    P2PSlot *s = SlotAt(index);
    if (!s)
        return;
    Locked lock(&s->lock);
    if (s->streamHandle > 0)
        P2PStream_EnableStatistics(s->streamHandle, on);
}
