// The tunnel client's reliable packet layer on loopback: 10 MB through the lossy proxy, the
// acknowledgement's missing list and in-order reads against a hand-driven peer, the path size
// steps, dead-peer close, and the faults it must survive (a full receive pool with the next packet
// missing, acknowledgements that would drive the credit below zero, lengths that did not arrive).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "P2PNet.h"
#include "P2POs.h"
#include "P2PStream.h"
#include "udpproxy.h"

namespace {

// How long a wait for the next step of the layer or its peer may take: only a hang guard,
// generous for a loaded machine under a sanitizer.
constexpr int kWaitMs = 30000;

using Bytes = std::vector<uint8_t>;
using Steady = std::chrono::steady_clock;

bool WaitUntil(const std::function<bool()> &pred, int timeoutMs)
{
    const auto until = Steady::now() + std::chrono::milliseconds(timeoutMs);
    while (Steady::now() < until) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return pred();
}

P2PStreamInfo Info(int id)
{
    P2PStreamInfo info = {};
    P2PStream_GetInfo(id, &info);
    return info;
}

// The byte at position i of the test stream.
uint8_t PatternAt(uint64_t i)
{
    uint64_t x = i * 0x9E3779B97F4A7C15ull;
    x ^= x >> 29;
    return static_cast<uint8_t>(x ^ (x >> 8));
}

// A hand-driven peer: a plain UDP socket that sends the layer's datagrams and reads what comes.
struct RawPeer
{
    int sock = NET_NO_SOCKET;
    sockaddr_in streamAddress = {};

    explicit RawPeer(uint16_t streamPort)
    {
        sock = Net_BindUdp(0, "127.0.0.1");
        Net_Resolve("127.0.0.1", streamPort, &streamAddress);
    }
    ~RawPeer() { Net_Close(&sock); }
    uint16_t Port() const { return Net_LocalPort(sock); }
    void Send(const Bytes &d)
    {
        Net_SendTo(sock, d.data(), static_cast<int>(d.size()), &streamAddress);
    }

    static Bytes Head(uint16_t type, size_t size)
    {
        Bytes d(size, 0);
        Os_WriteBe16(d.data(), P2P_STREAM_MAGIC);
        Os_WriteBe16(d.data() + 2, type);
        return d;
    }
    static Bytes Data(uint32_t seq, const std::string &payload, uint8_t ackEvery, uint8_t end = 1)
    {
        Bytes d = Head(P2P_STREAM_DATA, 16 + payload.size());
        Os_WriteBe32(d.data() + 4, seq);
        Os_WriteBe16(d.data() + 8, static_cast<uint16_t>(payload.size()));
        d[10] = end;
        d[12] = ackEvery;
        std::memcpy(d.data() + 16, payload.data(), payload.size());
        return d;
    }
    static Bytes Ack(uint16_t freePackets, uint32_t highest, const std::vector<uint32_t> &missing)
    {
        Bytes d = Head(P2P_STREAM_ACK, 16 + 4 * missing.size());
        Os_WriteBe16(d.data() + 4, freePackets);
        Os_WriteBe16(d.data() + 6, static_cast<uint16_t>(missing.size()));
        Os_WriteBe32(d.data() + 8, highest);
        for (size_t i = 0; i < missing.size(); ++i)
            Os_WriteBe32(d.data() + 16 + 4 * i, missing[i]);
        return d;
    }
    static Bytes Probe(uint16_t pool, uint16_t freePackets)
    {
        Bytes d = Head(P2P_STREAM_PROBE, 20);
        Os_WriteBe16(d.data() + 16, pool);
        Os_WriteBe16(d.data() + 18, freePackets);
        return d;
    }

    // Reads datagrams until one of the type arrives (answering probes and size probes on the
    // way, as a live peer does); empty on time-out.
    Bytes Next(uint16_t type, int timeoutMs = kWaitMs)
    {
        const auto until = Steady::now() + std::chrono::milliseconds(timeoutMs);
        while (Steady::now() < until) {
            uint8_t buf[2048];
            sockaddr_in from;
            const int n = Net_RecvFrom(sock, buf, sizeof buf, &from, 20000);
            if (n < 4 || Os_ReadBe16(buf) != P2P_STREAM_MAGIC)
                continue;
            const uint16_t t = Os_ReadBe16(buf + 2);
            if (t == P2P_STREAM_PROBE && type != P2P_STREAM_PROBE) {
                Os_WriteBe16(buf + 2, P2P_STREAM_PROBE_ANSWER);
                Net_SendTo(sock, buf, 20, &from);
            } else if (t == P2P_STREAM_SIZE_PROBE && type != P2P_STREAM_SIZE_PROBE) {
                Os_WriteBe16(buf + 2, P2P_STREAM_SIZE_ANSWER);
                Net_SendTo(sock, buf, 16, &from);
            }
            if (t == type)
                return Bytes(buf, buf + n);
        }
        return Bytes();
    }
};

std::string ReadOnce(int id)
{
    char buf[2048];
    const int n = P2PStream_Read(id, buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

class StreamTest : public ::testing::Test
{
protected:
    void SetUp() override { P2PStream_Start(); }
    void TearDown() override { P2PStream_StopAll(); }

    // A connection on a fresh loopback socket, with its peer at peerPort.
    int Open(uint16_t *port, uint16_t peerPort, int receivePool = 65536)
    {
        const int sock = Net_BindUdp(0, "127.0.0.1");
        *port = Net_LocalPort(sock);
        const int id = P2PStream_Create(sock, 65536, receivePool);
        if (peerPort)
            P2PStream_SetPeer(id, "127.0.0.1", peerPort);
        return id;
    }

    // Two connections joined through a proxy: a -> proxy front, proxy back -> b.
    void OpenPair(udpproxy::Proxy &proxy, const udpproxy::Faults &faults, uint32_t seed)
    {
        const int sockB = Net_BindUdp(0, "127.0.0.1");
        ASSERT_TRUE(proxy.Start("127.0.0.1", Net_LocalPort(sockB), seed));
        proxy.SetFaults(faults);
        m_a = Open(&m_portA, proxy.FrontPort());
        m_b = P2PStream_Create(sockB, 65536, 65536);
        P2PStream_SetPeer(m_b, "127.0.0.1", proxy.BackPort());
    }

    int m_a = 0, m_b = 0;
    uint16_t m_portA = 0;
};

TEST_F(StreamTest, TenMegabytesArriveIntactAndInOrderThroughLoss)
{
    udpproxy::Proxy proxy;
    udpproxy::Faults faults;
    faults.drop = 0.05;
    faults.reorder = 0.05;
    faults.duplicate = 0.01;
    OpenPair(proxy, faults, 20261213);
    constexpr uint64_t kTotal = 10u << 20;
    std::atomic<bool> writerFailed{false};
    std::thread writer([&] {
        std::vector<uint8_t> chunk(9000);
        uint64_t at = 0;
        const auto until = Steady::now() + std::chrono::seconds(120);
        while (at < kTotal && Steady::now() < until) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), kTotal - at));
            for (size_t i = 0; i < n; ++i)
                chunk[i] = PatternAt(at + i);
            const int taken = P2PStream_Write(m_a, chunk.data(), static_cast<int>(n));
            if (taken < 0) {
                writerFailed = true;
                return;
            }
            at += static_cast<uint64_t>(taken);
            if (taken == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    uint64_t got = 0;
    uint64_t firstBad = UINT64_MAX;
    const auto until = Steady::now() + std::chrono::seconds(120);
    while (got < kTotal && Steady::now() < until && !writerFailed) {
        uint8_t buf[65536];
        const int n = P2PStream_Read(m_b, buf, sizeof buf);
        ASSERT_GE(n, 0);
        for (int i = 0; i < n && firstBad == UINT64_MAX; ++i) {
            if (buf[i] != PatternAt(got + static_cast<uint64_t>(i)))
                firstBad = got + static_cast<uint64_t>(i);
        }
        got += static_cast<uint64_t>(n);
        if (n == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    writer.join();
    EXPECT_FALSE(writerFailed);
    EXPECT_EQ(got, kTotal);
    EXPECT_EQ(firstBad, UINT64_MAX) << "first wrong byte at " << firstBad;
    const udpproxy::Counters counters = proxy.GetCounters();
    EXPECT_GT(counters.dropped, 0u);
    EXPECT_GT(counters.reordered, 0u);
    EXPECT_GT(Info(m_a).packetsResent, 0u);
}

TEST_F(StreamTest, AcknowledgementListsTheGapsAndReadsWaitForThem)
{
    uint16_t port;
    const int id = Open(&port, 0);
    RawPeer peer(port);
    ASSERT_EQ(P2PStream_SetPeer(id, "127.0.0.1", peer.Port()), 0);
    for (uint32_t seq : {1u, 3u, 5u})
        peer.Send(RawPeer::Data(seq, "p" + std::to_string(seq), 5));
    const Bytes ack = peer.Next(P2P_STREAM_ACK);
    ASSERT_EQ(ack.size(), 24u);
    EXPECT_EQ(Os_ReadBe16(ack.data() + 6), 2);
    EXPECT_EQ(Os_ReadBe32(ack.data() + 8), 5u);
    EXPECT_EQ(Os_ReadBe32(ack.data() + 16), 2u);
    EXPECT_EQ(Os_ReadBe32(ack.data() + 20), 4u);
    EXPECT_EQ(ReadOnce(id), "p1");
    EXPECT_EQ(ReadOnce(id), "");
    peer.Send(RawPeer::Data(2, "p2", 5));
    ASSERT_TRUE(WaitUntil([&] { return Info(id).packetsReceived >= 4; }, kWaitMs));
    // One read never returns data of two writes.
    EXPECT_EQ(ReadOnce(id), "p2");
    EXPECT_EQ(ReadOnce(id), "p3");
    EXPECT_EQ(ReadOnce(id), "");
}

TEST_F(StreamTest, FullPoolOfLaterPacketsStillTakesTheNextOne)
{
    uint16_t port;
    const int id = Open(&port, 0, 3 * P2P_STREAM_PACKET_COST);
    RawPeer peer(port);
    P2PStream_SetPeer(id, "127.0.0.1", peer.Port());
    for (uint32_t seq : {2u, 3u, 4u})
        peer.Send(RawPeer::Data(seq, "p" + std::to_string(seq), 50));
    peer.Send(RawPeer::Data(1, "p1", 50));
    ASSERT_TRUE(WaitUntil([&] { return Info(id).packetsReceived >= 4; }, kWaitMs));
    EXPECT_EQ(ReadOnce(id), "p1");
    EXPECT_EQ(ReadOnce(id), "p2");
    EXPECT_EQ(ReadOnce(id), "p3");
    // The one refused for want of room is listed missing and taken when it comes again.
    Bytes request = RawPeer::Head(P2P_STREAM_ACK_REQUEST, 16);
    Os_WriteBe32(request.data() + 4, 4);
    peer.Send(request);
    const Bytes ack = peer.Next(P2P_STREAM_ACK);
    ASSERT_EQ(ack.size(), 20u);
    EXPECT_EQ(Os_ReadBe32(ack.data() + 16), 4u);
    peer.Send(RawPeer::Data(4, "p4", 50));
    ASSERT_TRUE(WaitUntil([&] { return Info(id).packetsReceived >= 5; }, kWaitMs));
    EXPECT_EQ(ReadOnce(id), "p4");
}

TEST_F(StreamTest, WireLengthsAndCreditAreCheckedAgainstWhatArrived)
{
    uint16_t port;
    const int id = Open(&port, 0);
    RawPeer peer(port);
    P2PStream_SetPeer(id, "127.0.0.1", peer.Port());
    // A data packet claiming more payload than arrived is dropped.
    Bytes shortData = RawPeer::Data(1, std::string(100, 'x'), 1);
    shortData.resize(40);
    peer.Send(shortData);
    peer.Send(RawPeer::Data(1, "whole", 1));
    ASSERT_TRUE(WaitUntil([&] { return Info(id).packetsReceived >= 1; }, kWaitMs));
    EXPECT_EQ(ReadOnce(id), "whole");

    // The sending side: credit from the peer's probe, then acknowledgements that would wrap it.
    ASSERT_TRUE(WaitUntil(
        [&] {
            peer.Next(0xFFFF, 50);
            return Info(id).mtu != 0;
        },
        kWaitMs));
    peer.Send(RawPeer::Probe(20, 5));
    ASSERT_TRUE(WaitUntil([&] { return Info(id).credit == 5; }, kWaitMs));
    ASSERT_EQ(P2PStream_Write(id, "abc", 3), 3);
    ASSERT_FALSE(peer.Next(P2P_STREAM_DATA).empty());
    // No room at the peer while packet 1 is still in flight: credit 0, not 65535.
    peer.Send(RawPeer::Ack(0, 0, {}));
    // A list longer than the datagram, and an acknowledgement of what was never sent: ignored.
    Bytes longList = RawPeer::Ack(9, 1, {});
    Os_WriteBe16(longList.data() + 6, 40);
    peer.Send(longList);
    peer.Send(RawPeer::Ack(9, 7, {}));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Info(id).credit, 0);
    peer.Send(RawPeer::Ack(3, 1, {}));
    ASSERT_TRUE(WaitUntil([&] { return Info(id).credit == 3; }, kWaitMs));
}

struct SizeCase
{
    int maxSize;
    int mtu;
    int maxPayload;
};

class PathSizeTest : public StreamTest, public ::testing::WithParamInterface<SizeCase>
{};

TEST_P(PathSizeTest, StepsDownToWhatThePathCarries)
{
    const SizeCase c = GetParam();
    udpproxy::Proxy proxy;
    udpproxy::Faults faults;
    faults.maxSize = c.maxSize;
    OpenPair(proxy, faults, 7);
    EXPECT_EQ(P2PStream_Write(m_a, "early", 5), 0);
    ASSERT_TRUE(WaitUntil([&] { return Info(m_a).mtu != 0; }, kWaitMs));
    EXPECT_EQ(Info(m_a).mtu, c.mtu);
    EXPECT_EQ(Info(m_a).maxPayload, c.maxPayload);
    // A write of 3 payloads' worth arrives as one read once the size is known.
    std::string text(static_cast<size_t>(c.maxPayload * 3), 'q');
    ASSERT_TRUE(WaitUntil([&] { return Info(m_b).mtu != 0; }, kWaitMs));
    ASSERT_EQ(P2PStream_Write(m_a, text.data(), static_cast<int>(text.size())),
              static_cast<int>(text.size()));
    std::string got;
    ASSERT_TRUE(WaitUntil(
        [&] {
            char buf[8192];
            const int n = P2PStream_Read(m_b, buf, sizeof buf);
            if (n > 0)
                got.append(buf, static_cast<size_t>(n));
            return got.size() >= text.size();
        },
        kWaitMs));
    EXPECT_EQ(got, text);
}

INSTANTIATE_TEST_SUITE_P(Steps, PathSizeTest,
                         ::testing::Values(SizeCase{0, 1400, 1384}, SizeCase{1300, 1272, 1256}));

TEST_F(StreamTest, SilentPeerClosesTheConnection)
{
    udpproxy::Proxy proxy;
    OpenPair(proxy, udpproxy::Faults(), 3);
    ASSERT_TRUE(WaitUntil([&] { return Info(m_a).mtu != 0 && Info(m_b).mtu != 0; }, kWaitMs));
    ASSERT_EQ(P2PStream_Write(m_a, "last words", 10), 10);
    ASSERT_TRUE(WaitUntil([&] { return Info(m_b).packetsReceived >= 1; }, kWaitMs));
    udpproxy::Faults dead;
    dead.blackhole = true;
    proxy.SetFaults(dead);
    // Probes stop being answered: five quiet seconds, then fifteen probes, then the close.
    ASSERT_TRUE(WaitUntil([&] { return Info(m_a).open == 0; }, 4 * kWaitMs));
    // What arrived is still read; after it the closed connection reports -1.
    EXPECT_EQ(ReadOnce(m_b), "last words");
    EXPECT_EQ(P2PStream_Write(m_a, "x", 1), -1);
    char buf[16];
    EXPECT_TRUE(WaitUntil([&] { return P2PStream_Read(m_a, buf, sizeof buf) == -1; }, kWaitMs));
}

TEST_F(StreamTest, CloseReachesThePeerAndUnknownIdsAreRefused)
{
    udpproxy::Proxy proxy;
    OpenPair(proxy, udpproxy::Faults(), 5);
    ASSERT_TRUE(WaitUntil([&] { return Info(m_a).mtu != 0; }, kWaitMs));
    // A close from anyone but the peer changes nothing.
    RawPeer stranger(m_portA);
    stranger.Send(RawPeer::Head(P2P_STREAM_CLOSE, 12));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Info(m_a).open, 1);
    EXPECT_EQ(Info(m_b).open, 1);
    EXPECT_EQ(P2PStream_Close(m_a), 1);
    char buf[16];
    EXPECT_TRUE(WaitUntil([&] { return P2PStream_Read(m_b, buf, sizeof buf) == -1; }, kWaitMs));
    EXPECT_EQ(P2PStream_Write(9999, "x", 1), -1);
    EXPECT_EQ(P2PStream_Read(9999, buf, sizeof buf), -1);
    EXPECT_EQ(P2PStream_GetWritable(9999), -1);
    EXPECT_EQ(P2PStream_Close(9999), 0);
    EXPECT_EQ(P2PStream_Create(NET_NO_SOCKET, 65536, 65536), -1);
    int sock = Net_BindUdp(0, "127.0.0.1");
    EXPECT_EQ(P2PStream_Create(sock, 1411, 65536), -3);
    Net_Close(&sock);
}

// A third host on loopback answers the connection's probes with a forged time stamp (it claims
// the shortest round trip) and offers credit: the peer stays the session's, and the data written
// reaches it, never the stranger.
TEST_F(StreamTest, AStrangersForgedAnswersMoveNothing)
{
    udpproxy::Proxy proxy;
    OpenPair(proxy, udpproxy::Faults(), 9);
    // Both directions measured first: the peer's own probe sets the credit, and a reading taken
    // before it arrives would blame the stranger for the peer's answer.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const P2PStreamInfo i = Info(m_a);
            return i.mtu != 0 && i.rtt != 0 && i.peerLimit != 0;
        },
        kWaitMs));
    const P2PStreamInfo before = Info(m_a);
    RawPeer stranger(m_portA);
    for (int i = 0; i < 20; ++i) {
        Bytes answer = RawPeer::Head(P2P_STREAM_PROBE_ANSWER, 20);
        OsTimeValue now;
        Os_GetTimeOfDay(&now);
        // The time stamp of "now": a round trip of next to nothing.
        Os_WriteBe32(answer.data() + 4, static_cast<uint32_t>(now.seconds));
        Os_WriteBe32(answer.data() + 8, static_cast<uint32_t>(now.microseconds));
        stranger.Send(answer);
        stranger.Send(RawPeer::Probe(1, 1));
    }
    ASSERT_EQ(P2PStream_Write(m_a, "for the peer", 12), 12);
    ASSERT_TRUE(WaitUntil([&] { return ReadOnce(m_b) == "for the peer"; }, kWaitMs));
    EXPECT_TRUE(stranger.Next(P2P_STREAM_DATA, 300).empty());
    const P2PStreamInfo after = Info(m_a);
    EXPECT_EQ(after.peerLimit, before.peerLimit);
}

int ThreadCount()
{
    int count = 0;
    if (DIR *dir = opendir("/proc/self/task")) {
        while (dirent *e = readdir(dir))
            count += e->d_name[0] != '.' ? 1 : 0;
        closedir(dir);
    }
    return count;
}

TEST(StreamThreads, StopJoinsAllThreeThreads)
{
    const int before = ThreadCount();
    P2PStream_Start();
    EXPECT_EQ(ThreadCount(), before + 3);
    P2PStream_StopAll();
    // A joined thread can stay listed for a moment after its join returns (the kernel ends the
    // task after waking the joiner), longer on a loaded machine or under a sanitizer.
    for (int i = 0; i < kWaitMs / 10 && ThreadCount() != before; ++i)
        usleep(10000);
    EXPECT_EQ(ThreadCount(), before);
}

} // namespace
