// The session slots shared by the set-up (probes, relay, keep-alive) and the messaging files.
// Each slot's `lock` guards its fields (the receive-side assembly buffers excepted: only the slot
// thread touches them); it is never held while a callback runs or while a sender waits.
#pragma once

#include <netinet/in.h>
#include <atomic>
#include <cstdint>

#include "P2POs.h"
#include "P2PSessionState.h"

constexpr int P2P_MAX_SLOTS = 100;
constexpr int P2P_STREAM_MODE_VERSION = 35; // peers above this speak the reliable stream
constexpr int P2P_FRAGMENT_HEAD = 20;
constexpr int P2P_FRAGMENT_PAYLOAD = 1300;
constexpr int P2P_MAX_FRAGMENTS = 8;
constexpr int P2P_MESSAGE_MAX = P2P_FRAGMENT_PAYLOAD * P2P_MAX_FRAGMENTS; // 10400
constexpr int P2P_DATAGRAM_PAYLOAD_MAX = 1400;
constexpr int P2P_FRAME_HEAD = 8;
constexpr int P2P_FRAME_MAX = 65528;

enum P2PPeerCommand : uint16_t {
    P2P_PEER_PROBE = 2000,
    P2P_PEER_PROBE_ANSWER = 2001,
    P2P_PEER_KEEPALIVE = 2002,
    P2P_MSG_DATAGRAM = 2003,
    P2P_PEER_CLOSE = 2004,
    P2P_MSG_FRAGMENT = 2005,
    P2P_MSG_ACK = 2006,
    P2P_MSG_QUERY = 2007,
    P2P_MSG_QUERY_ANSWER = 2008,
    P2P_RELAY_REQUEST = 3001,
    P2P_RELAY_READY = 3002,
};

// Datagram messaging of one slot.
struct P2PMessaging
{
    int allocated;
    // Send side (guarded by the slot lock; one sender at a time through sendLock).
    uint16_t sendSeq;
    int sendFragCount;
    uint32_t sendTotal;
    int acked;
    int64_t firstSentUs;
    unsigned char fragments[P2P_MAX_FRAGMENTS][P2P_FRAGMENT_HEAD + P2P_FRAGMENT_PAYLOAD];
    int fragmentSize[P2P_MAX_FRAGMENTS];
    unsigned char statusRequest[P2P_FRAGMENT_HEAD];
    // Receive side (slot thread only).
    uint16_t receiveSeq;
    int receiveFragCount;
    uint16_t receiveChannel;
    uint16_t receiveSubCode;
    uint32_t receiveTotal;
    int delivered;
    uint8_t bitmap;
    unsigned char receiveData[P2P_MESSAGE_MAX];
    // Figures.
    int packetsSent;
    int resends;
    float lossRatio;
    uint64_t rttSum;
    int averageRtt;
    int throughput;
    int chunkSize;
    int statusInterval;
};

struct P2PSlot
{
    OsLock lock;
    OsLock sendLock;
    OsThread thread;
    int index;
    int active;
    uint32_t generation; // raised by every allocation and release
    uint32_t localSessionId;
    int socketA;
    uint16_t portA;
    char publicAddressA[16];
    uint16_t publicPortA;
    int initiator;
    int state;
    int probeCount;
    // A secret of the session, drawn at random: each probe carries it plus the probe's number, and
    // an honest answer, being a copy of the probe, gives it back.
    uint32_t probeTag;
    int64_t lastProbeUs;
    int connected;
    int64_t lastKeepAlive;
    int keepAliveMisses;
    int requestRetries;
    int requestCount;
    int64_t peerWaitUs; // since when an accepted request waits for the peer's session identifier
    char peerId[100];
    uint32_t peerSessionId; // from the peer's request as the server forwarded it; 0 until then
    char peerPublicAddress[16];
    uint16_t peerPublicPort;
    char peerLocalAddresses[100];
    uint16_t peerLocalPort;
    char peerPublicAddresses[100];
    int peerNatType;
    int peerVersion;
    int streamHandle;
    int socketB;
    int path;
    char relayAddress[16];
    uint16_t relayPort;
    uint16_t relayReady;
    int64_t lastRelayRequest;
    sockaddr_in peerAddress;
    // Where the peer's own probe (its identifier and session) came from, an address the server
    // introduced: before the connection only that endpoint's keep-alive connects the session (a
    // keep-alive names no session).
    sockaddr_in peerProbeFrom;
    int peerProbed;
    uint8_t kind;
    // A kind-1 session's socket taken out for P2PSession_ConnectSocket.
    int handOverSocket;
    P2PMessaging msg;
    // Stream-mode frame assembly (slot thread only).
    unsigned char frameHead[P2P_FRAME_HEAD];
    int frameHeadGot;
    unsigned char *frameData;
    int frameGot;
    int frameReady;
};

extern P2PSlot g_p2pSlots[P2P_MAX_SLOTS + 1];

// Called by P2PSession_Start and P2PSession_Stop.
void P2PSlot_StartAll();
void P2PSlot_StopAll();
// A 1004 or 1005 that arrived on the main socket (server thread, server lock not held).
void P2PSlot_TakeServerMessage(const unsigned char *d, int n, const sockaddr_in *from);
// The protocol version this side announces (40; the device-side test peer may announce another).
uint32_t P2PSlot_OwnVersion();
void P2PSlot_SetOwnVersion(uint32_t version);
// Own interface addresses announced to peers (null: the computer's own, the default).
void P2PSlot_SetLocalAddresses(const char *addresses);
// Tests only: the pool bytes of the stream connections sessions create (default 65536 each).
void P2PSlot_SetStreamPoolBytes(int bytes);
// Tests only: handles a datagram as if it had arrived on the slot's socket `sock` from `from`.
void P2PSlot_TakeDatagram(int index, int sock, const unsigned char *d, int n,
                          const sockaddr_in *from);
// Releases the slot (lock not held by the caller); returns whether it was active.
bool P2PSlot_Release(P2PSlot *slot);

// Messaging (P2PMessaging.cpp). The datagram handlers run on the slot thread without the lock.
void P2PMsg_Reset(P2PSlot *slot);
void P2PMsg_TakeDatagram(P2PSlot *slot, int sock, const unsigned char *d, int n,
                         const sockaddr_in *from);
// Stream mode: one step of reading and delivering frames; -1 stream error, 0 idle, 1 progress.
int P2PMsg_ServeStream(P2PSlot *slot);
