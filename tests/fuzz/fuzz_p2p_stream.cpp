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
#include "P2PFuzzDatagrams.h"

namespace {

int g_peerSock = -1, g_slotSock = -1;
uint16_t g_peerPort = 0;

} // namespace

void FuzzSetUp()
{
    g_peerSock = Net_BindUdp(0, "127.0.0.1");
    g_peerPort = Net_LocalPort(g_peerSock);
    g_slotSock = Net_BindUdp(0, "127.0.0.1");
    P2PFuzz::SetSessionCallbacks();
}

std::vector<std::string> FuzzSeeds()
{
    const std::vector<P2PFuzz::Bytes> session = P2PFuzz::SessionMessages();
    const std::vector<P2PFuzz::Bytes> stream = P2PFuzz::StreamMessages();
    return {std::string(1, '\x40') + FuzzJoinDatagrams(session),
            std::string(1, '\x7e') + FuzzJoinDatagrams(stream),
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
    P2PFuzz::ResetSessionSlot(g_slotSock, g_peerPort);
    const sockaddr_in from = control & 1 ? P2PFuzz::Endpoint("127.0.0.77", 4444)
                                         : P2PFuzz::Endpoint("127.0.0.1", g_peerPort);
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
