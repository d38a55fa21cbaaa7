// The reliable packet layer of the tunnel client: turns a connected UDP socket into an ordered,
// acknowledged byte stream with credit and congestion window, resends, path size discovery and
// liveness probing. One instance per process with its own sender, receiver and timer threads;
// every function may be called from any thread (one list lock guards the connections).
#pragma once

#include <netinet/in.h>
#include <cstdint>

constexpr uint16_t P2P_STREAM_MAGIC = 0x1201;
// Pool accounting: a pool of B bytes holds B / 1412 packets.
constexpr int P2P_STREAM_PACKET_COST = 1412;
// The largest datagram of the layer; a packet holds one whole datagram of this size.
constexpr int P2P_STREAM_DATAGRAM_MAX = 1400;
constexpr int P2P_STREAM_HEAD = 16;
constexpr int P2P_STREAM_SIZE_PROBE_MIN = 512;
// Missing sequence numbers listed in one acknowledgement (one 1400-byte datagram).
constexpr int P2P_STREAM_MAX_MISSING = 346;

enum P2PStreamType : uint16_t {
    P2P_STREAM_PROBE = 0x1000,
    P2P_STREAM_PROBE_ANSWER = 0x1001,
    P2P_STREAM_DATA = 0x1002,
    P2P_STREAM_ACK = 0x1003,
    P2P_STREAM_ACK_REQUEST = 0x1004,
    P2P_STREAM_SIZE_PROBE = 0x1005,
    P2P_STREAM_SIZE_ANSWER = 0x1006,
    P2P_STREAM_CLOSE = 0x1007,
};

// What P2PStream_GetStatistics reports (24 bytes), rates in KB/s.
struct P2PStreamStatistics
{
    float sendAverage;
    float sendCurrent;
    float sendRetransmitPercent;
    float receiveAverage;
    float receiveCurrent;
    float receiveRetransmitPercent;
};

// A snapshot of one connection's working figures (tests and the benchmark).
struct P2PStreamInfo
{
    int open; // 1 while the socket is open
    int mtu;  // 0 until a size probe was answered
    int maxPayload;
    int window;
    int credit;
    int peerLimit;
    int rtt; // µs, 0 until measured
    int unansweredRequests;
    int unansweredProbes;
    uint64_t packetsSent;
    uint64_t packetsResent;
    uint64_t packetsReceived;
    uint64_t resentReceived;
};

// Starts the threads once; later calls do nothing. 0.
int P2PStream_Start();
// Takes over the socket. -1 invalid socket, -2 no memory, -3 a pool below one packet; else the id.
int P2PStream_Create(int socket, int sendPoolBytes, int receivePoolBytes);
// 0, or -1 for an unknown id or an address that is not a dotted quad.
int P2PStream_SetPeer(int id, const char *address, uint16_t port);
// -1 unknown or closed; 0 while the path size is unknown; else the bytes taken (may be fewer).
int P2PStream_Write(int id, const void *data, int length);
// -1 unknown, or closed with nothing deliverable left; 0 nothing yet; else the bytes copied (never
// data of two writes).
int P2PStream_Read(int id, void *buffer, int capacity);
// -1 unknown; else free send packets x payload size.
int P2PStream_GetWritable(int id);
// Sends the close message and closes the socket; the connection is freed later. 1, or 0 if unknown.
int P2PStream_Close(int id);
int P2PStream_EnableStatistics(int id, int on);
int P2PStream_GetStatistics(int id, P2PStreamStatistics *out);
int P2PStream_GetInfo(int id, P2PStreamInfo *out);
// Stops the threads, closes and frees every connection. 0.
int P2PStream_StopAll();
// Tests only: handles a datagram as if it had arrived on the connection's socket from `from`.
// -1 for an unknown id, else 0.
int P2PStream_TakeDatagram(int id, const void *datagram, int length, const sockaddr_in *from);
