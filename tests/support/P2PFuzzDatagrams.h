#pragma once
// What the tunnel client's fuzzers feed it: the datagrams a rendezvous server, a peer and a
// reliable stream send (as starting points for mutation), the client's state in the middle of
// its conversation and a connected datagram-mode session slot, and callbacks that read every
// byte handed out so that the sanitizers see a read past a datagram. Header only: the fuzz
// targets build the tunnel client each their own way. Not thread-safe (one fuzz loop).
#include "P2PNet.h"
#include "P2POs.h"
#include "P2PSession.h"
#include "P2PSessionSlots.h"
#include "P2PSessionState.h"
#include "P2PStream.h"
#include "p2pserver.h"

#include <arpa/inet.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace P2PFuzz {

using Bytes = std::vector<uint8_t>;

inline volatile unsigned g_sink = 0;

// Reads every byte; sometimes refuses (-1), as a user's callback may.
inline int Touch(const char *data, int length)
{
    unsigned sum = 0;
    for (int i = 0; i < length; ++i)
        sum += static_cast<unsigned char>(data[i]);
    g_sink = g_sink + sum;
    return static_cast<int>(sum % 3) - 1;
}

inline void OnDeviceInfo(const char *id, int online, const char *address, const char *data,
                         int length)
{
    g_sink = g_sink + static_cast<unsigned>(online) +
             static_cast<unsigned>(std::strlen(id) + std::strlen(address));
    Touch(data, length);
}

inline sockaddr_in Endpoint(const char *address, uint16_t port)
{
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, address, &a.sin_addr);
    return a;
}

// A session or server message of the given size: the magic, the command and as many of the
// three little-endian words after them as the size holds.
inline Bytes Head(uint16_t command, uint32_t w1, uint32_t w2, uint32_t w3, size_t size)
{
    Bytes d(size, 0);
    if (size >= 2)
        Os_WriteLe16(d.data(), P2P_MAGIC);
    if (size >= 4)
        Os_WriteLe16(d.data() + 2, command);
    const uint32_t words[] = {w1, w2, w3};
    for (size_t i = 0; i < 3 && size >= 8 + 4 * i; ++i)
        Os_WriteLe32(d.data() + 4 + 4 * i, words[i]);
    return d;
}

// A reliable-stream message (big-endian) of the given size, the rest zero.
inline Bytes StreamHead(uint16_t type, size_t size)
{
    Bytes d(size, 0);
    Os_WriteBe16(d.data(), P2P_STREAM_MAGIC);
    Os_WriteBe16(d.data() + 2, type);
    return d;
}

// The client's state as the server thread has it in the middle of its conversation; the device
// answers go to OnDeviceInfo.
inline void ResetServerState(bool deviceSide, bool serverList, bool account)
{
    Os_Lock(&g_p2pServerLock);
    P2PServerState &s = g_p2pServer;
    std::memset(&s, 0, sizeof s);
    s.mainSocket = NET_NO_SOCKET;
    std::strcpy(s.serverHost, "127.0.0.1");
    s.serverPort = 7000;
    s.serverAddress = Endpoint("127.0.0.1", 7000);
    s.keepAliveInterval = 30;
    s.deviceSide = deviceSide ? 1 : 0;
    s.registerState = deviceSide ? -1 : 1;
    if (serverList) {
        s.serverCount = 3;
        for (int i = 0; i < 3; ++i) {
            std::snprintf(s.serverList[i].address, sizeof s.serverList[i].address, "127.0.0.%d",
                          i + 1);
            s.serverList[i].port = static_cast<uint16_t>(7000 + i);
        }
    }
    if (account)
        std::strcpy(s.account, "account");
    if (deviceSide)
        std::strcpy(s.ownId, "DEVICE");
    s.reportSent = 1;
    s.registrationAddress = Endpoint("127.0.0.9", 8000);
    g_p2pCallbacks = P2PSessionCallbacks{};
    g_p2pCallbacks.deviceInfo = OnDeviceInfo;
    Os_Unlock(&g_p2pServerLock);
}

// Session callbacks that read what they are given.
inline void SetSessionCallbacks()
{
    Os_Lock(&g_p2pServerLock);
    g_p2pCallbacks = P2PSessionCallbacks{};
    g_p2pCallbacks.data = [](int, const char *data, int length) { Touch(data, length); };
    g_p2pCallbacks.datagram = [](int, int, const char *data, int length) { Touch(data, length); };
    g_p2pCallbacks.channelData = [](int, int, int, const char *data, int length) {
        return Touch(data, length);
    };
    g_p2pCallbacks.query = [](int, const char *name, char *argument) {
        return static_cast<int>(std::strlen(name) + std::strlen(argument));
    };
    Os_Unlock(&g_p2pServerLock);
}

// Slot 1 as a connected datagram-mode session on sock with a peer at 127.0.0.1:peerPort.
inline void ResetSessionSlot(int sock, uint16_t peerPort)
{
    P2PSlot &s = g_p2pSlots[1];
    Os_Lock(&s.lock);
    s.active = 1;
    s.connected = 1;
    s.kind = 0;
    s.state = 1;
    s.socketA = sock;
    s.socketB = NET_NO_SOCKET;
    s.path = 0;
    s.streamHandle = 0;
    std::strcpy(s.peerId, "DEV");
    s.peerSessionId = 5;
    s.peerVersion = 30;
    s.peerAddress = Endpoint("127.0.0.1", peerPort);
    P2PMsg_Reset(&s);
    s.msg.allocated = 1;
    Os_Unlock(&s.lock);
}

// The rendezvous servers' answers of a client's conversation.
inline std::vector<Bytes> ServerAnswers()
{
    const uint32_t now = static_cast<uint32_t>(Os_Time());
    p2pserver::Device dev;
    dev.addressText = "10.0.0.1,10.0.0.2:8000";
    dev.data = "published data";
    return {
        p2pserver::BuildList("127.0.0.1:7000\n127.0.0.2:7001\n127.0.0.3:7002\n", now),
        p2pserver::BuildProbeAnswer("203.0.113.7", 40000, now - 1, 5000),
        p2pserver::BuildAccountAnswer(1, 60, now, "account"),
        p2pserver::BuildAccountAnswer(0, 60, now, "account"),
        p2pserver::BuildDeviceInfo("DEV1", dev, true),
        p2pserver::BuildCheckedAnswer(1015, 1, 3600, 12345, 12345),
        p2pserver::BuildCheckedAnswer(1017, 1, 7200, 777, 777),
    };
}

// The other datagrams of the main socket: the device side's messages, a server-given id and a
// LAN answer.
inline std::vector<Bytes> OtherServerDatagrams()
{
    Bytes own = Head(1007, 0, 0, 0, 40);
    std::memcpy(own.data() + 4, "SERVER-GIVEN-ID", 15);
    Bytes lan(2);
    Os_WriteBe16(lan.data(), 0x2000);
    lan.insert(lan.end(), {'D', 'E', 'V', 0});
    return {Head(1003, 30, 0, 0, 16),
            Head(1022, 60, 0, 0, 8),
            Head(1009, 0, 0, 0, 4),
            Head(1004, 1, 0, 0, 464),
            Head(1005, 1, 1, 0, 12),
            own,
            lan};
}

// A session's messages from its peer: fragments (a middle, a last and a status one),
// acknowledgements, datagrams, queries, probes, keep-alives, relay ready and close.
inline std::vector<Bytes> SessionMessages()
{
    std::vector<Bytes> out;
    Bytes fragment(20 + 1300, 'f');
    Os_WriteLe16(fragment.data(), P2P_MAGIC);
    Os_WriteLe16(fragment.data() + 2, P2P_MSG_FRAGMENT);
    Os_WriteLe16(fragment.data() + 4, 1);
    fragment[6] = 2;
    fragment[7] = 0;
    Os_WriteLe16(fragment.data() + 8, 4);
    fragment[14] = 1;
    Os_WriteLe32(fragment.data() + 16, 2000);
    out.push_back(fragment);
    Bytes last(fragment.begin(), fragment.begin() + 20 + 700);
    last[7] = 1;
    last[14] = 0;
    out.push_back(last);
    Bytes status(fragment.begin(), fragment.begin() + 20);
    status[7] = 2;
    out.push_back(status);
    out.push_back(Head(P2P_MSG_ACK, 1, 0, 0, 10));
    Bytes datagram = Head(P2P_MSG_DATAGRAM, 0, 0, 0, 40);
    Os_WriteLe16(datagram.data() + 4, 3);
    Os_WriteLe16(datagram.data() + 6, 28);
    out.push_back(datagram);
    Bytes query = Head(P2P_MSG_QUERY, 0, 0, 0, 72);
    std::memset(query.data() + 4, 'q', 68);
    out.push_back(query);
    out.push_back(Head(P2P_MSG_QUERY_ANSWER, 9, 0, 0, 24));
    Bytes probe = Head(P2P_PEER_PROBE, 5, 0, 0, 120);
    std::memcpy(probe.data() + 8, "DEV", 4);
    out.push_back(probe);
    out.push_back(Head(P2P_PEER_KEEPALIVE, 1, 30, 1, 24));
    out.push_back(Head(P2P_RELAY_READY, 0, 0, 0, 16));
    out.push_back(Head(P2P_PEER_CLOSE, 0, 0, 0, 24));
    return out;
}

// A reliable stream's messages in the order of a transfer: probes, three data segments, an
// acknowledgement, an acknowledgement request, size probes and a close.
inline std::vector<Bytes> StreamMessages()
{
    std::vector<Bytes> out;
    Bytes probe20 = StreamHead(P2P_STREAM_PROBE, 20);
    Os_WriteBe16(probe20.data() + 16, 46);
    Os_WriteBe16(probe20.data() + 18, 40);
    out.push_back(probe20);
    out.push_back(StreamHead(P2P_STREAM_PROBE_ANSWER, 20));
    for (uint32_t seq = 1; seq <= 3; ++seq) {
        Bytes data = StreamHead(P2P_STREAM_DATA, 16 + 600);
        Os_WriteBe32(data.data() + 4, seq);
        Os_WriteBe16(data.data() + 8, 600);
        data[10] = 1;
        data[12] = 2;
        out.push_back(data);
    }
    Bytes ack = StreamHead(P2P_STREAM_ACK, 16 + 12);
    Os_WriteBe16(ack.data() + 4, 20);
    Os_WriteBe16(ack.data() + 6, 3);
    Os_WriteBe32(ack.data() + 8, 4);
    out.push_back(ack);
    out.push_back(StreamHead(P2P_STREAM_ACK_REQUEST, 16));
    Bytes sizeProbe = StreamHead(P2P_STREAM_SIZE_PROBE, 600);
    Os_WriteBe16(sizeProbe.data() + 12, 600);
    out.push_back(sizeProbe);
    Bytes sizeAnswer = StreamHead(P2P_STREAM_SIZE_ANSWER, 16);
    Os_WriteBe16(sizeAnswer.data() + 12, 1272);
    out.push_back(sizeAnswer);
    out.push_back(StreamHead(P2P_STREAM_CLOSE, 12));
    return out;
}

} // namespace P2PFuzz
