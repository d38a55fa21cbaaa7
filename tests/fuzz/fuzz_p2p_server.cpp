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

#include "P2PLanSearch.h"
#include "P2PNet.h"
#include "P2PSession.h"
#include "P2PSessionState.h"
#include "P2POs.h"
#include "p2pserver.h"

#include <arpa/inet.h>
#include <cstring>

namespace {

using Bytes = std::vector<uint8_t>;

volatile unsigned g_sink = 0;

void OnDeviceInfo(const char *id, int online, const char *address, const char *data, int length)
{
    // Every byte handed out is read, so that a read past the datagram is seen.
    unsigned sum = static_cast<unsigned>(online) + static_cast<unsigned>(std::strlen(id) + std::strlen(address));
    for (int i = 0; i < length; ++i)
        sum += static_cast<unsigned char>(data[i]);
    g_sink = g_sink + sum;
}

sockaddr_in Endpoint(const char *address, uint16_t port)
{
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, address, &a.sin_addr);
    return a;
}

// The state as the server thread has it in the middle of its conversation.
void ResetState(int control)
{
    const bool deviceSide = control & 1;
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
    if (control & 2) {
        s.serverCount = 3;
        for (int i = 0; i < 3; ++i) {
            std::snprintf(s.serverList[i].address, sizeof s.serverList[i].address, "127.0.0.%d", i + 1);
            s.serverList[i].port = static_cast<uint16_t>(7000 + i);
        }
    }
    if (control & 4)
        std::strcpy(s.account, "account");
    if (deviceSide)
        std::strcpy(s.ownId, "DEVICE");
    s.reportSent = 1;
    s.registrationAddress = Endpoint("127.0.0.9", 8000);
    g_p2pCallbacks = P2PSessionCallbacks{};
    g_p2pCallbacks.deviceInfo = OnDeviceInfo;
    Os_Unlock(&g_p2pServerLock);
}

Bytes Head(uint16_t command, uint32_t w1, size_t size)
{
    Bytes d(size, 0);
    Os_WriteLe16(d.data(), P2P_MAGIC);
    Os_WriteLe16(d.data() + 2, command);
    if (size >= 8)
        Os_WriteLe32(d.data() + 4, w1);
    return d;
}

} // namespace

void FuzzSetUp() {}

std::vector<std::string> FuzzSeeds()
{
    const uint32_t now = static_cast<uint32_t>(Os_Time());
    p2pserver::Device dev;
    dev.addressText = "10.0.0.1,10.0.0.2:8000";
    dev.data = "published data";
    const std::vector<Bytes> answers = {
        p2pserver::BuildList("127.0.0.1:7000\n127.0.0.2:7001\n127.0.0.3:7002\n", now),
        p2pserver::BuildProbeAnswer("203.0.113.7", 40000, now - 1, 5000),
        p2pserver::BuildAccountAnswer(1, 60, now, "account"),
        p2pserver::BuildDeviceInfo("DEV1", dev, true),
        p2pserver::BuildCheckedAnswer(1015, 1, 3600, 12345, 12345),
        p2pserver::BuildCheckedAnswer(1017, 1, 7200, 777, 777),
    };
    Bytes own = Head(1007, 0, 40);
    std::memcpy(own.data() + 4, "SERVER-GIVEN-ID", 15);
    Bytes lan(2);
    Os_WriteBe16(lan.data(), 0x2000);
    lan.insert(lan.end(), {'D', 'E', 'V', 0});
    const std::vector<Bytes> others = {Head(1003, 30, 16), Head(1022, 60, 8), Head(1009, 0, 4), Head(1004, 1, 464),
                                       Head(1005, 1, 12), own, lan};
    std::vector<std::string> seeds;
    // The client's conversation in one input, the device's, and each message alone.
    seeds.push_back(std::string(1, '\x06') + FuzzJoinDatagrams(answers));
    seeds.push_back(std::string(1, '\x07') + FuzzJoinDatagrams(others));
    for (const Bytes &d : answers)
        seeds.push_back(std::string(1, '\x42') + FuzzJoinDatagrams({d}));
    for (const Bytes &d : others)
        seeds.push_back(std::string(1, '\x81') + FuzzJoinDatagrams({d}));
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const sockaddr_in kSenders[] = {Endpoint("127.0.0.1", 7000), Endpoint("127.0.0.2", 7001),
                                           Endpoint("127.0.0.3", 7002), Endpoint("127.0.0.9", 8000),
                                           Endpoint("127.0.0.77", 4444)};
    static const int kRoom[] = {1, 16, 36, 48};
    const int control = data[0];
    ResetState(control);
    const sockaddr_in &from = kSenders[((control >> 3) & 7) % 5];
    for (const std::string &d : FuzzSplitDatagrams(data + 1, size - 1)) {
        // Exactly the bytes that arrived, so that a read past them leaves the allocation.
        std::vector<uint8_t> datagram(d.begin(), d.end());
        const unsigned char *p = datagram.empty() ? nullptr : datagram.data();
        const int n = static_cast<int>(datagram.size());
        P2PServer_Dispatch(p, n, &from);
        P2PDeviceInfo info;
        if (P2PServer_ParseDeviceInfo(p, n, &info))
            OnDeviceInfo(info.deviceId, info.online, info.addressText, reinterpret_cast<const char *>(info.data),
                         info.dataLength);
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
