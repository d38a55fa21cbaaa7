// A seeded mutation fuzzer over everything the tunnel client reads from a datagram: the main
// socket's dispatch (every command, from the server, a listed server, the registration server and
// elsewhere, on the client and on the device side), the device-answer parser and the LAN answers;
// and a session's sockets: the session messages of a connected datagram-mode session and the
// reliable stream's messages.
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

#include "P2PFuzzDatagrams.h"
#include "P2PLanSearch.h"
#include "P2PText.h"

namespace {

using P2PFuzz::Bytes;
using P2PFuzz::Endpoint;
using P2PFuzz::OnDeviceInfo;

// A state as the server thread would have it in the middle of the conversation.
void ResetState(bool deviceSide, std::mt19937 &gen)
{
    const bool serverList = gen() % 2;
    const bool account = gen() % 2;
    P2PFuzz::ResetServerState(deviceSide, serverList, account);
}

std::vector<Bytes> Seeds()
{
    std::vector<Bytes> seeds = P2PFuzz::ServerAnswers();
    for (Bytes &d : P2PFuzz::OtherServerDatagrams())
        seeds.push_back(std::move(d));
    return seeds;
}

void Mutate(Bytes &d, std::mt19937 &gen)
{
    static const uint32_t kInteresting[] = {
        0,   1,    7,    8,    16,     20,     36,     100,        127,         128,        148,
        255, 1024, 2047, 2048, 0x7fff, 0x8000, 0xffff, 0x7fffffff, 0x80000000u, 0xffffffffu};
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
                const uint32_t v =
                    kInteresting[gen() % (sizeof kInteresting / sizeof kInteresting[0])];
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
                                                     1015, 1017, 1022, 5002, 2000, 2001, 2002, 2003,
                                                     2004, 2005, 2006, 2007, 2008, 3002};
                Os_WriteLe16(d.data() + 2,
                             kCommands[gen() % (sizeof kCommands / sizeof kCommands[0])]);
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
    const char *env = std::getenv("P2P_FUZZ_SECONDS");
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
        const auto until =
            std::chrono::steady_clock::now() +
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
                P2PServer_Dispatch(datagram.get(), n,
                                   &senders[gen() % (sizeof senders / sizeof senders[0])]);
                P2PDeviceInfo info;
                if (P2PServer_ParseDeviceInfo(datagram.get(), n, &info))
                    OnDeviceInfo(info.deviceId, info.online, info.addressText,
                                 reinterpret_cast<const char *>(info.data), info.dataLength);
                char text[48] = "";
                int count = 0;
                P2PLan_TakeAnswer(datagram.get(), n, "127.0.0.1", text,
                                  1 + static_cast<int>(gen() % sizeof text), &count);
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
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("fuzz: %lld datagrams in %.1f s\n", iterations, elapsed);
    RecordProperty("iterations", std::to_string(iterations));
    EXPECT_GT(iterations, 0);
}

// --- Session sockets ---

std::vector<Bytes> SessionSeeds()
{
    std::vector<Bytes> seeds = P2PFuzz::SessionMessages();
    for (Bytes &d : P2PFuzz::StreamMessages())
        seeds.push_back(std::move(d));
    return seeds;
}

TEST(P2PFuzz, SessionAndStreamMessagesSurviveMutatedInput)
{
    const char *env = std::getenv("P2P_FUZZ_SECONDS");
    const double seconds = (env ? std::atof(env) : 5.0) / 2;
    const std::vector<Bytes> seeds = SessionSeeds();
    // Where answers go: a socket of the test's own that nobody reads.
    int peerSock = Net_BindUdp(0, "127.0.0.1");
    const uint16_t peerPort = Net_LocalPort(peerSock);
    const sockaddr_in senders[] = {Endpoint("127.0.0.1", peerPort), Endpoint("127.0.0.77", 4444)};
    P2PFuzz::SetSessionCallbacks();
    int slotSock = Net_BindUdp(0, "127.0.0.1");
    std::mt19937 gen(4);
    long long iterations = 0;
    int streamId = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (streamId == 0 || gen() % 256 == 0) {
            P2PStream_StopAll(); // frees the connections (no threads were started)
            streamId = P2PStream_Create(Net_BindUdp(0, "127.0.0.1"), 65536, 65536);
            P2PStream_SetPeer(streamId, "127.0.0.1", peerPort);
            P2PFuzz::ResetSessionSlot(slotSock, peerPort);
        }
        for (int batch = 0; batch < 64; ++batch, ++iterations) {
            Bytes d = seeds[gen() % seeds.size()];
            Mutate(d, gen);
            std::unique_ptr<uint8_t[]> datagram(new uint8_t[d.size() ? d.size() : 1]);
            std::memcpy(datagram.get(), d.data(), d.size());
            const int n = static_cast<int>(d.size());
            const sockaddr_in &from = senders[gen() % 4 == 0 ? 1 : 0];
            P2PSlot_TakeDatagram(1, slotSock, datagram.get(), n, &from);
            P2PStream_TakeDatagram(streamId, datagram.get(), n, &from);
            char buf[2048];
            P2PStream_Read(streamId, buf, 1 + static_cast<int>(gen() % sizeof buf));
        }
        P2PStreamInfo info;
        if (P2PStream_GetInfo(streamId, &info) == 0) {
            EXPECT_GE(info.credit, 0);
            EXPECT_LE(info.maxPayload, P2P_STREAM_DATAGRAM_MAX - P2P_STREAM_HEAD);
        }
    }
    P2PStream_StopAll();
    Os_Lock(&g_p2pSlots[1].lock);
    g_p2pSlots[1].active = 0;
    g_p2pSlots[1].socketA = NET_NO_SOCKET;
    Os_Unlock(&g_p2pSlots[1].lock);
    Net_Close(&slotSock);
    Net_Close(&peerSock);
    std::printf("fuzz: %lld session datagrams\n", iterations);
    EXPECT_GT(iterations, 0);
}

} // namespace
