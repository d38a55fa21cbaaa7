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

#include "P2PLanSearch.h"
#include "P2PNet.h"
#include "P2PSession.h"
#include "P2PSessionSlots.h"
#include "P2PSessionState.h"
#include "P2PStream.h"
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
                                                     1015, 1017, 1022, 5002, 2000, 2001, 2002,
                                                     2003, 2004, 2005, 2006, 2007, 2008, 3002};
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

// --- Session sockets ---

int TouchData(const char* data, int length)
{
    unsigned sum = 0;
    for (int i = 0; i < length; ++i)
        sum += static_cast<unsigned char>(data[i]);
    g_sink = g_sink + sum;
    return static_cast<int>(sum % 3) - 1; // sometimes refused
}

void OnSessionData(int, const char* data, int length)
{
    TouchData(data, length);
}

void OnSessionDatagram(int, int, const char* data, int length)
{
    TouchData(data, length);
}

int OnSessionChannelData(int, int, int, const char* data, int length)
{
    return TouchData(data, length);
}

int OnSessionQuery(int, const char* name, char* argument)
{
    return static_cast<int>(std::strlen(name) + std::strlen(argument));
}

// Slot 1 as a connected datagram-mode session with a peer at 127.0.0.1:peerPort.
void ResetSlot(int sock, uint16_t peerPort)
{
    P2PSlot& s = g_p2pSlots[1];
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

std::vector<Bytes> SessionSeeds()
{
    std::vector<Bytes> seeds;
    Bytes fragment(20 + 1300, 'f');
    Os_WriteLe16(fragment.data(), P2P_MAGIC);
    Os_WriteLe16(fragment.data() + 2, P2P_MSG_FRAGMENT);
    Os_WriteLe16(fragment.data() + 4, 1);
    fragment[6] = 2;
    fragment[7] = 0;
    Os_WriteLe16(fragment.data() + 8, 4);
    fragment[14] = 1;
    Os_WriteLe32(fragment.data() + 16, 2000);
    seeds.push_back(fragment);
    Bytes last(fragment.begin(), fragment.begin() + 20 + 700);
    last[7] = 1;
    last[14] = 0;
    seeds.push_back(last);
    Bytes status(fragment.begin(), fragment.begin() + 20);
    status[7] = 2;
    seeds.push_back(status);
    seeds.push_back(Head(P2P_MSG_ACK, 1, 0, 0, 10));
    Bytes datagram = Head(P2P_MSG_DATAGRAM, 0, 0, 0, 40);
    Os_WriteLe16(datagram.data() + 4, 3);
    Os_WriteLe16(datagram.data() + 6, 28);
    seeds.push_back(datagram);
    Bytes query = Head(P2P_MSG_QUERY, 0, 0, 0, 72);
    std::memset(query.data() + 4, 'q', 68);
    seeds.push_back(query);
    seeds.push_back(Head(P2P_MSG_QUERY_ANSWER, 9, 0, 0, 24));
    Bytes probe = Head(P2P_PEER_PROBE, 5, 0, 0, 120);
    std::memcpy(probe.data() + 8, "DEV", 4);
    seeds.push_back(probe);
    seeds.push_back(Head(P2P_PEER_KEEPALIVE, 1, 30, 1, 24));
    seeds.push_back(Head(P2P_PEER_CLOSE, 0, 0, 0, 24));
    seeds.push_back(Head(P2P_RELAY_READY, 0, 0, 0, 16));
    // The reliable stream's messages (big-endian).
    auto stream = [](uint16_t type, size_t size) {
        Bytes d(size, 0);
        Os_WriteBe16(d.data(), P2P_STREAM_MAGIC);
        Os_WriteBe16(d.data() + 2, type);
        return d;
    };
    Bytes data = stream(P2P_STREAM_DATA, 16 + 600);
    Os_WriteBe32(data.data() + 4, 1);
    Os_WriteBe16(data.data() + 8, 600);
    data[10] = 1;
    data[12] = 2;
    seeds.push_back(data);
    Bytes ack = stream(P2P_STREAM_ACK, 16 + 12);
    Os_WriteBe16(ack.data() + 4, 20);
    Os_WriteBe16(ack.data() + 6, 3);
    Os_WriteBe32(ack.data() + 8, 4);
    seeds.push_back(ack);
    Bytes probe20 = stream(P2P_STREAM_PROBE, 20);
    Os_WriteBe16(probe20.data() + 16, 46);
    Os_WriteBe16(probe20.data() + 18, 40);
    seeds.push_back(probe20);
    seeds.push_back(stream(P2P_STREAM_PROBE_ANSWER, 20));
    seeds.push_back(stream(P2P_STREAM_ACK_REQUEST, 16));
    Bytes sizeProbe = stream(P2P_STREAM_SIZE_PROBE, 600);
    Os_WriteBe16(sizeProbe.data() + 12, 600);
    seeds.push_back(sizeProbe);
    Bytes sizeAnswer = stream(P2P_STREAM_SIZE_ANSWER, 16);
    Os_WriteBe16(sizeAnswer.data() + 12, 1272);
    seeds.push_back(sizeAnswer);
    seeds.push_back(stream(P2P_STREAM_CLOSE, 12));
    return seeds;
}

TEST(P2PFuzz, SessionAndStreamMessagesSurviveMutatedInput)
{
    const char* env = std::getenv("P2P_FUZZ_SECONDS");
    const double seconds = (env ? std::atof(env) : 5.0) / 2;
    const std::vector<Bytes> seeds = SessionSeeds();
    // Where answers go: a socket of the test's own that nobody reads.
    int peerSock = Net_BindUdp(0, "127.0.0.1");
    const uint16_t peerPort = Net_LocalPort(peerSock);
    const sockaddr_in senders[] = {Endpoint("127.0.0.1", peerPort), Endpoint("127.0.0.77", 4444)};
    Os_Lock(&g_p2pServerLock);
    g_p2pCallbacks = P2PSessionCallbacks{};
    g_p2pCallbacks.data = OnSessionData;
    g_p2pCallbacks.datagram = OnSessionDatagram;
    g_p2pCallbacks.channelData = OnSessionChannelData;
    g_p2pCallbacks.query = OnSessionQuery;
    Os_Unlock(&g_p2pServerLock);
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
            ResetSlot(slotSock, peerPort);
        }
        for (int batch = 0; batch < 64; ++batch, ++iterations) {
            Bytes d = seeds[gen() % seeds.size()];
            Mutate(d, gen);
            std::unique_ptr<uint8_t[]> datagram(new uint8_t[d.size() ? d.size() : 1]);
            std::memcpy(datagram.get(), d.data(), d.size());
            const int n = static_cast<int>(d.size());
            const sockaddr_in& from = senders[gen() % 4 == 0 ? 1 : 0];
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
