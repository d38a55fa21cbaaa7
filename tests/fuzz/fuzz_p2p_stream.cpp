// A tunnel session's sockets: the session messages of a connected datagram-mode session
// (fragments, acknowledgements, datagrams, queries, peer probes, keep-alives, closes) and the
// reliable stream's messages (data, acknowledgements, probes, size probes, closes), as a sequence
// from the peer and from a stranger, with the stream read between them. Answers go to a socket
// of the target's own that nobody reads.
//
// Input: one control byte (bit 0 the stranger sends, bits 1-7 the room of each read), then the
// datagrams (see FuzzDatagrams.h).
#include "FuzzCheck.h"
#include "FuzzDatagrams.h"
#include "FuzzTarget.h"

#include "P2PNet.h"
#include "P2POs.h"
#include "P2PSession.h"
#include "P2PSessionSlots.h"
#include "P2PSessionState.h"
#include "P2PStream.h"

#include <arpa/inet.h>
#include <cstring>

namespace {

using Bytes = std::vector<uint8_t>;

volatile unsigned g_sink = 0;
int g_peerSock = -1, g_slotSock = -1;
uint16_t g_peerPort = 0;

int Touch(const char *data, int length)
{
    unsigned sum = 0;
    for (int i = 0; i < length; ++i)
        sum += static_cast<unsigned char>(data[i]);
    g_sink = g_sink + sum;
    return static_cast<int>(sum % 3) - 1; // sometimes refused
}

sockaddr_in Endpoint(const char *address, uint16_t port)
{
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, address, &a.sin_addr);
    return a;
}

// Slot 1 as a connected datagram-mode session with the peer.
void ResetSlot()
{
    P2PSlot &s = g_p2pSlots[1];
    Os_Lock(&s.lock);
    s.active = 1;
    s.connected = 1;
    s.kind = 0;
    s.state = 1;
    s.socketA = g_slotSock;
    s.socketB = NET_NO_SOCKET;
    s.path = 0;
    s.streamHandle = 0;
    std::strcpy(s.peerId, "DEV");
    s.peerSessionId = 5;
    s.peerVersion = 30;
    s.peerAddress = Endpoint("127.0.0.1", g_peerPort);
    P2PMsg_Reset(&s);
    s.msg.allocated = 1;
    Os_Unlock(&s.lock);
}

Bytes Head(uint16_t command, uint32_t w1, uint32_t w2, uint32_t w3, size_t size)
{
    Bytes d(size, 0);
    Os_WriteLe16(d.data(), P2P_MAGIC);
    Os_WriteLe16(d.data() + 2, command);
    if (size >= 16) {
        Os_WriteLe32(d.data() + 4, w1);
        Os_WriteLe32(d.data() + 8, w2);
        Os_WriteLe32(d.data() + 12, w3);
    }
    return d;
}

Bytes Stream(uint16_t type, size_t size)
{
    Bytes d(size, 0);
    Os_WriteBe16(d.data(), P2P_STREAM_MAGIC);
    Os_WriteBe16(d.data() + 2, type);
    return d;
}

} // namespace

void FuzzSetUp()
{
    g_peerSock = Net_BindUdp(0, "127.0.0.1");
    g_peerPort = Net_LocalPort(g_peerSock);
    g_slotSock = Net_BindUdp(0, "127.0.0.1");
    Os_Lock(&g_p2pServerLock);
    g_p2pCallbacks = P2PSessionCallbacks{};
    g_p2pCallbacks.data = [](int, const char *data, int length) { Touch(data, length); };
    g_p2pCallbacks.datagram = [](int, int, const char *data, int length) { Touch(data, length); };
    g_p2pCallbacks.channelData = [](int, int, int, const char *data, int length) { return Touch(data, length); };
    g_p2pCallbacks.query = [](int, const char *name, char *argument) {
        return static_cast<int>(std::strlen(name) + std::strlen(argument));
    };
    Os_Unlock(&g_p2pServerLock);
}

std::vector<std::string> FuzzSeeds()
{
    std::vector<Bytes> session;
    Bytes fragment(20 + 1300, 'f');
    Os_WriteLe16(fragment.data(), P2P_MAGIC);
    Os_WriteLe16(fragment.data() + 2, P2P_MSG_FRAGMENT);
    Os_WriteLe16(fragment.data() + 4, 1);
    fragment[6] = 2;
    fragment[7] = 0;
    Os_WriteLe16(fragment.data() + 8, 4);
    fragment[14] = 1;
    Os_WriteLe32(fragment.data() + 16, 2000);
    session.push_back(fragment);
    Bytes last(fragment.begin(), fragment.begin() + 20 + 700);
    last[7] = 1;
    last[14] = 0;
    session.push_back(last);
    session.push_back(Head(P2P_MSG_ACK, 1, 0, 0, 10));
    Bytes datagram = Head(P2P_MSG_DATAGRAM, 0, 0, 0, 40);
    Os_WriteLe16(datagram.data() + 4, 3);
    Os_WriteLe16(datagram.data() + 6, 28);
    session.push_back(datagram);
    Bytes query = Head(P2P_MSG_QUERY, 0, 0, 0, 72);
    std::memset(query.data() + 4, 'q', 68);
    session.push_back(query);
    session.push_back(Head(P2P_MSG_QUERY_ANSWER, 9, 0, 0, 24));
    Bytes probe = Head(P2P_PEER_PROBE, 5, 0, 0, 120);
    std::memcpy(probe.data() + 8, "DEV", 4);
    session.push_back(probe);
    session.push_back(Head(P2P_PEER_KEEPALIVE, 1, 30, 1, 24));
    session.push_back(Head(P2P_RELAY_READY, 0, 0, 0, 16));
    session.push_back(Head(P2P_PEER_CLOSE, 0, 0, 0, 24));

    std::vector<Bytes> stream;
    Bytes probe20 = Stream(P2P_STREAM_PROBE, 20);
    Os_WriteBe16(probe20.data() + 16, 46);
    Os_WriteBe16(probe20.data() + 18, 40);
    stream.push_back(probe20);
    stream.push_back(Stream(P2P_STREAM_PROBE_ANSWER, 20));
    for (uint32_t seq = 1; seq <= 3; ++seq) {
        Bytes data = Stream(P2P_STREAM_DATA, 16 + 600);
        Os_WriteBe32(data.data() + 4, seq);
        Os_WriteBe16(data.data() + 8, 600);
        data[10] = 1;
        data[12] = 2;
        stream.push_back(data);
    }
    Bytes ack = Stream(P2P_STREAM_ACK, 16 + 12);
    Os_WriteBe16(ack.data() + 4, 20);
    Os_WriteBe16(ack.data() + 6, 3);
    Os_WriteBe32(ack.data() + 8, 4);
    stream.push_back(ack);
    stream.push_back(Stream(P2P_STREAM_ACK_REQUEST, 16));
    Bytes sizeProbe = Stream(P2P_STREAM_SIZE_PROBE, 600);
    Os_WriteBe16(sizeProbe.data() + 12, 600);
    stream.push_back(sizeProbe);
    Bytes sizeAnswer = Stream(P2P_STREAM_SIZE_ANSWER, 16);
    Os_WriteBe16(sizeAnswer.data() + 12, 1272);
    stream.push_back(sizeAnswer);
    stream.push_back(Stream(P2P_STREAM_CLOSE, 12));
    return {std::string(1, '\x40') + FuzzJoinDatagrams(session), std::string(1, '\x7e') + FuzzJoinDatagrams(stream),
            std::string(1, '\x05') + FuzzJoinDatagrams(stream)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int control = data[0];
    P2PStream_StopAll(); // frees the connections of the previous input (no threads were started)
    const int streamId = P2PStream_Create(Net_BindUdp(0, "127.0.0.1"), 65536, 65536);
    FUZZ_CHECK(streamId > 0);
    P2PStream_SetPeer(streamId, "127.0.0.1", g_peerPort);
    ResetSlot();
    const sockaddr_in from = control & 1 ? Endpoint("127.0.0.77", 4444) : Endpoint("127.0.0.1", g_peerPort);
    const int room = 1 + ((control >> 1) * 2048 / 128);
    std::vector<char> buffer(static_cast<size_t>(room));
    for (const std::string &d : FuzzSplitDatagrams(data + 1, size - 1)) {
        std::vector<uint8_t> datagram(d.begin(), d.end());
        const unsigned char *p = datagram.empty() ? nullptr : datagram.data();
        const int n = static_cast<int>(datagram.size());
        P2PSlot_TakeDatagram(1, g_slotSock, p, n, &from);
        P2PStream_TakeDatagram(streamId, p, n, &from);
        const int got = P2PStream_Read(streamId, buffer.data(), room);
        FUZZ_CHECK(got <= room);
    }
    P2PStreamInfo info;
    if (P2PStream_GetInfo(streamId, &info) == 0) {
        FUZZ_CHECK(info.credit >= 0);
        FUZZ_CHECK(info.maxPayload <= P2P_STREAM_DATAGRAM_MAX - P2P_STREAM_HEAD);
    }
    return 0;
}
