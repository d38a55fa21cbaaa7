// A seeded mutation fuzzer over everything the tunnel client reads from a datagram: the main
// socket's dispatch (every command, from the server, a listed server, the registration server and
// elsewhere, on the client and on the device side), the device-answer parser and the LAN answers.
// Built with AddressSanitizer and UBSan where the build allows, so that a read past what arrived
// fails the run. The main socket is left closed: nothing the dispatch answers goes out.
//
// P2P_FUZZ_SECONDS sets the running time (default 5 s; the figure in the report is from 60 s).
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "P2PLanSearch.h"
#include "P2PNet.h"
#include "P2PSessionState.h"
#include "P2PText.h"
#include "p2pserver.h"

namespace {

using Bytes = std::vector<uint8_t>;

volatile unsigned g_sink = 0;

void OnDeviceInfo(const char* id, int online, const char* address, const char* data, int length)
{
    // Touch every byte handed out, so that the sanitizer sees a read past the datagram.
    unsigned sum = static_cast<unsigned>(online) + static_cast<unsigned>(std::strlen(id) + std::strlen(address));
    for (int i = 0; i < length; ++i)
        sum += static_cast<unsigned char>(data[i]);
    g_sink = g_sink + sum;
}

sockaddr_in Endpoint(const char* address, uint16_t port)
{
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, address, &a.sin_addr);
    return a;
}

// A state as the server thread would have it in the middle of the conversation.
void ResetState(bool deviceSide, std::mt19937& gen)
{
    Os_Lock(&g_p2pServerLock);
    P2PServerState& s = g_p2pServer;
    std::memset(&s, 0, sizeof s);
    s.mainSocket = NET_NO_SOCKET;
    std::strcpy(s.serverHost, "127.0.0.1");
    s.serverPort = 7000;
    s.serverAddress = Endpoint("127.0.0.1", 7000);
    s.keepAliveInterval = 30;
    s.deviceSide = deviceSide ? 1 : 0;
    s.registerState = deviceSide ? -1 : 1;
    if (gen() % 2) {
        s.serverCount = 3;
        for (int i = 0; i < 3; ++i) {
            std::snprintf(s.serverList[i].address, sizeof s.serverList[i].address, "127.0.0.%d", i + 1);
            s.serverList[i].port = static_cast<uint16_t>(7000 + i);
        }
    }
    if (gen() % 2)
        std::strcpy(s.account, "account");
    if (deviceSide)
        std::strcpy(s.ownId, "DEVICE");
    s.reportSent = 1;
    s.registrationAddress = Endpoint("127.0.0.9", 8000);
    Os_Unlock(&g_p2pServerLock);
    g_p2pCallbacks = P2PSessionCallbacks{};
    g_p2pCallbacks.deviceInfo = OnDeviceInfo;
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

std::vector<Bytes> Seeds()
{
    const uint32_t now = static_cast<uint32_t>(Os_Time());
    p2pserver::Device dev;
    dev.addressText = "10.0.0.1,10.0.0.2:8000";
    dev.data = "published data";
    std::vector<Bytes> seeds = {
        p2pserver::BuildList("127.0.0.1:7000\n127.0.0.2:7001\n127.0.0.3:7002\n", now),
        p2pserver::BuildProbeAnswer("203.0.113.7", 40000, now - 1, 5000),
        p2pserver::BuildAccountAnswer(1, 60, now, "account"),
        p2pserver::BuildAccountAnswer(0, 60, now, "account"),
        p2pserver::BuildDeviceInfo("DEV1", dev, true),
        p2pserver::BuildCheckedAnswer(1015, 1, 3600, 12345, 12345),
        p2pserver::BuildCheckedAnswer(1017, 1, 7200, 777, 777),
        Head(1003, 30, 0, 0, 16),
        Head(1022, 60, 0, 0, 8),
        Head(1009, 0, 0, 0, 4),
        Head(1004, 1, 0, 0, 464),
        Head(1005, 1, 1, 0, 12),
    };
    Bytes own = Head(1007, 0, 0, 0, 40);
    std::memcpy(own.data() + 4, "SERVER-GIVEN-ID", 15);
    seeds.push_back(own);
    Bytes lan(2);
    Os_WriteBe16(lan.data(), 0x2000);
    lan.insert(lan.end(), {'D', 'E', 'V', 0});
    seeds.push_back(lan);
    return seeds;
}

void Mutate(Bytes& d, std::mt19937& gen)
{
    static const uint32_t kInteresting[] = {0, 1, 7, 8, 16, 20, 36, 100, 127, 128, 148, 255, 1024, 2047,
                                            2048, 0x7fff, 0x8000, 0xffff, 0x7fffffff, 0x80000000u, 0xffffffffu};
    const int ops = 1 + static_cast<int>(gen() % 8);
    for (int op = 0; op < ops; ++op) {
        switch (gen() % 7) {
        case 0: // flip a bit
            if (!d.empty())
                d[gen() % d.size()] ^= static_cast<uint8_t>(1u << (gen() % 8));
            break;
        case 1: // a random byte
            if (!d.empty())
                d[gen() % d.size()] = static_cast<uint8_t>(gen());
            break;
        case 2: // an interesting 16- or 32-bit value at a random offset (lengths, counts, times)
            if (d.size() >= 4) {
                const size_t at = gen() % (d.size() - 3);
                const uint32_t v = kInteresting[gen() % (sizeof kInteresting / sizeof kInteresting[0])];
                if (gen() % 2)
                    Os_WriteLe32(d.data() + at, v);
                else
                    Os_WriteLe16(d.data() + at, static_cast<uint16_t>(v));
            }
            break;
        case 3: // cut
            if (!d.empty())
                d.resize(gen() % (d.size() + 1));
            break;
        case 4: // grow with random bytes
            for (size_t n = gen() % 64; n > 0 && d.size() < P2P_DATAGRAM_MAX; --n)
                d.push_back(static_cast<uint8_t>(gen()));
            break;
        case 5: // another command
            if (d.size() >= 4) {
                static const uint16_t kCommands[] = {1001, 1003, 1004, 1005, 1007, 1009, 1011, 1013,
                                                     1015, 1017, 1022, 5002, 2000, 2001};
                Os_WriteLe16(d.data() + 2, kCommands[gen() % (sizeof kCommands / sizeof kCommands[0])]);
            }
            break;
        default: // a run of terminators or of text
            if (!d.empty()) {
                const size_t at = gen() % d.size();
                const size_t n = std::min<size_t>(gen() % 40, d.size() - at);
                std::memset(d.data() + at, gen() % 2 ? 0 : 'A', n);
            }
            break;
        }
    }
}

TEST(P2PFuzz, DatagramDispatchSurvivesMutatedInput)
{
    const char* env = std::getenv("P2P_FUZZ_SECONDS");
    const double seconds = env ? std::atof(env) : 5.0;
    const std::vector<Bytes> seeds = Seeds();
    const sockaddr_in senders[] = {Endpoint("127.0.0.1", 7000), Endpoint("127.0.0.2", 7001),
                                   Endpoint("127.0.0.3", 7002), Endpoint("127.0.0.9", 8000),
                                   Endpoint("127.0.0.77", 4444)};
    const unsigned kSeeds[] = {1, 2, 3};
    long long iterations = 0;
    const auto start = std::chrono::steady_clock::now();
    for (unsigned seed : kSeeds) {
        std::mt19937 gen(seed);
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::duration<double>(seconds / (sizeof kSeeds / sizeof kSeeds[0]));
        ResetState(false, gen);
        while (std::chrono::steady_clock::now() < until) {
            for (int batch = 0; batch < 256; ++batch, ++iterations) {
                if (gen() % 512 == 0)
                    ResetState(gen() % 2 == 0, gen);
                Bytes d = seeds[gen() % seeds.size()];
                Mutate(d, gen);
                // Exactly the bytes that arrived: a copy of that size, so that any read past
                // the end is outside the allocation.
                std::unique_ptr<uint8_t[]> datagram(new uint8_t[d.size() ? d.size() : 1]);
                std::memcpy(datagram.get(), d.data(), d.size());
                const int n = static_cast<int>(d.size());
                P2PServer_Dispatch(datagram.get(), n, &senders[gen() % (sizeof senders / sizeof senders[0])]);
                P2PDeviceInfo info;
                if (P2PServer_ParseDeviceInfo(datagram.get(), n, &info))
                    OnDeviceInfo(info.deviceId, info.online, info.addressText,
                                 reinterpret_cast<const char*>(info.data), info.dataLength);
                char text[48] = "";
                int count = 0;
                P2PLan_TakeAnswer(datagram.get(), n, "127.0.0.1", text, 1 + static_cast<int>(gen() % sizeof text), &count);
            }
        }
        // The state stays within its own bounds whatever arrived.
        P2PServerState s;
        P2PServer_Snapshot(&s);
        EXPECT_LE(s.serverCount, P2P_MAX_SERVERS);
        EXPECT_LT(std::strlen(s.ownId), sizeof s.ownId);
        EXPECT_LT(std::strlen(s.publicAddresses), sizeof s.publicAddresses);
        EXPECT_GE(s.keepAliveInterval, 1);
        EXPECT_LE(s.keepAliveInterval, 120);
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("fuzz: %lld datagrams in %.1f s\n", iterations, elapsed);
    RecordProperty("iterations", std::to_string(iterations));
    EXPECT_GT(iterations, 0);
}

} // namespace
