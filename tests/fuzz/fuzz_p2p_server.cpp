// The tunnel client's main socket: every datagram from the rendezvous server, a listed server,
// the registration server or anyone else, on the client and on the device side, runs through the
// dispatch, the device-answer parser and the LAN answer reader, in the order they arrive. The
// main socket stays closed, so nothing the dispatch answers goes out. The state must keep its
// own bounds whatever arrived.
//
// Input: one control byte (bit 0 device side, bit 1 a server list, bit 2 an account, bits 3-5
// the sender, bits 6-7 the room for a LAN answer's text), then the datagrams (see FuzzDatagrams.h).
#include "FuzzCheck.h"
#include "FuzzDatagrams.h"
#include "FuzzTarget.h"
#include "P2PFuzzDatagrams.h"

#include "P2PLanSearch.h"

#include <cstring>

void FuzzSetUp()
{}

std::vector<std::string> FuzzSeeds()
{
    const std::vector<P2PFuzz::Bytes> answers = P2PFuzz::ServerAnswers();
    const std::vector<P2PFuzz::Bytes> others = P2PFuzz::OtherServerDatagrams();
    std::vector<std::string> seeds;
    // The client's conversation in one input, the device's, and each message alone.
    seeds.push_back(std::string(1, '\x06') + FuzzJoinDatagrams(answers));
    seeds.push_back(std::string(1, '\x07') + FuzzJoinDatagrams(others));
    for (const P2PFuzz::Bytes &d : answers)
        seeds.push_back(std::string(1, '\x42') + FuzzJoinDatagrams({d}));
    for (const P2PFuzz::Bytes &d : others)
        seeds.push_back(std::string(1, '\x81') + FuzzJoinDatagrams({d}));
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    using P2PFuzz::Endpoint;
    static const sockaddr_in kSenders[] = {Endpoint("127.0.0.1", 7000), Endpoint("127.0.0.2", 7001),
                                           Endpoint("127.0.0.3", 7002), Endpoint("127.0.0.9", 8000),
                                           Endpoint("127.0.0.77", 4444)};
    static const int kRoom[] = {1, 16, 36, 48};
    const int control = data[0];
    P2PFuzz::ResetServerState(control & 1, control & 2, control & 4);
    const sockaddr_in &from = kSenders[((control >> 3) & 7) % 5];
    for (const std::string &d : FuzzSplitDatagrams(data + 1, size - 1)) {
        // Exactly the bytes that arrived, so that a read past them leaves the allocation.
        std::vector<uint8_t> datagram(d.begin(), d.end());
        const unsigned char *p = datagram.empty() ? nullptr : datagram.data();
        const int n = static_cast<int>(datagram.size());
        P2PServer_Dispatch(p, n, &from);
        P2PDeviceInfo info;
        if (P2PServer_ParseDeviceInfo(p, n, &info))
            P2PFuzz::OnDeviceInfo(info.deviceId, info.online, info.addressText,
                                  reinterpret_cast<const char *>(info.data), info.dataLength);
        char text[48] = "";
        int count = 0;
        P2PLan_TakeAnswer(p, n, "127.0.0.1", text, kRoom[control >> 6], &count);
        FUZZ_CHECK(std::memchr(text, 0, sizeof text) != nullptr);
    }
    P2PServerState s;
    P2PServer_Snapshot(&s);
    FUZZ_CHECK(s.serverCount >= 0 && s.serverCount <= P2P_MAX_SERVERS);
    FUZZ_CHECK(std::memchr(s.ownId, 0, sizeof s.ownId) != nullptr);
    FUZZ_CHECK(std::memchr(s.publicAddresses, 0, sizeof s.publicAddresses) != nullptr);
    FUZZ_CHECK(s.keepAliveInterval >= 1 && s.keepAliveInterval <= 120);
    return 0;
}
