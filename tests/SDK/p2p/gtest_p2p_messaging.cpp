// Datagram messaging of a session with an old peer (version 30), played by a plain UDP socket:
// fragment sizes, encryption of whole blocks, the bitmap resend of only the missing fragments,
// message sizes after the round trip is known, checks of what arrives (totals, lengths, query
// texts), and keep-alives and closes accepted only from the session's peer.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "P2PNet.h"
#include "P2PRawPeer.h"
#include "P2PSession.h"
#include "P2PSessionSlots.h"
#include "P2PSessionState.h"
#include "P2PText.h"
#include "p2pserver.h"

namespace {

// How long a wait for the next step of the layer or its peer may take: only a hang guard,
// generous for a loaded machine under a sanitizer.
constexpr int kWaitMs = 30000;

using p2ptest::Bytes;
using p2ptest::KeepAlive;
using p2ptest::Message;
using p2ptest::Raw;
using Steady = std::chrono::steady_clock;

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

bool WaitUntil(const std::function<bool()> &pred, int timeoutMs)
{
    const auto until = Steady::now() + std::chrono::milliseconds(timeoutMs);
    while (Steady::now() < until) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
}

struct Seen
{
    std::mutex mutex;
    std::vector<std::string> messages; // "channel:bytes"
    std::vector<std::pair<std::string, std::string>> queries;
    std::vector<std::pair<int, int>> closed;
    std::vector<std::string> datagrams;
} g_seen;

int OnChannelData(int, int channel, int, const char *data, int length)
{
    std::lock_guard<std::mutex> lock(g_seen.mutex);
    g_seen.messages.push_back(std::to_string(channel) + ":" +
                              std::string(data, static_cast<size_t>(length)));
    return 0;
}

void OnDatagram(int, int channel, const char *data, int length)
{
    std::lock_guard<std::mutex> lock(g_seen.mutex);
    g_seen.datagrams.push_back(std::to_string(channel) + ":" +
                               std::string(data, static_cast<size_t>(length)));
}

int OnQuery(int, const char *name, char *argument)
{
    std::lock_guard<std::mutex> lock(g_seen.mutex);
    g_seen.queries.emplace_back(name, argument);
    return static_cast<int>(std::strlen(name) + std::strlen(argument));
}

void OnClosed(int index, int code)
{
    std::lock_guard<std::mutex> lock(g_seen.mutex);
    g_seen.closed.emplace_back(index, code);
}

Bytes Fragment(uint16_t seq, int fragCount, int index, uint16_t channel, uint32_t total,
               const std::string &payload, uint8_t acknowledged)
{
    Bytes d = Message(P2P_MSG_FRAGMENT, P2P_FRAGMENT_HEAD + payload.size());
    Os_WriteLe16(d.data() + 4, seq);
    d[6] = static_cast<uint8_t>(fragCount);
    d[7] = static_cast<uint8_t>(index);
    Os_WriteLe16(d.data() + 8, channel);
    d[12] = acknowledged;
    Os_WriteLe32(d.data() + 16, total);
    std::memcpy(d.data() + P2P_FRAGMENT_HEAD, payload.data(), payload.size());
    return d;
}

class MessagingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        {
            std::lock_guard<std::mutex> lock(g_seen.mutex);
            g_seen.messages.clear();
            g_seen.queries.clear();
            g_seen.closed.clear();
            g_seen.datagrams.clear();
        }
        ASSERT_TRUE(m_server.Start(2));
        P2PServer_SetPassWait(10);
        P2PSlot_SetLocalAddresses("127.0.0.1");
        // The device keeps in touch with the server, so that requests for it are forwarded.
        sockaddr_in server;
        ASSERT_TRUE(p2ptest::KeepInTouch(m_raw, m_server.Port(0), "RAW", &server));

        m_threadsBefore = ThreadCount();
        P2PSessionCallbacks cb = {};
        cb.closed = OnClosed;
        cb.channelData = OnChannelData;
        cb.datagram = OnDatagram;
        cb.query = OnQuery;
        ASSERT_EQ(P2PSession_Start("127.0.0.1", m_server.Port(0), nullptr, 0, &cb), 1);
        P2PSession_SetPunchRetries(5);
        ASSERT_TRUE(
            WaitUntil([] { return P2PSession_GetServerState() == P2P_SERVER_IN_CONTACT; }, 10000));
        m_index = P2PSession_Connect("RAW", 0);
        ASSERT_GT(m_index, 0);
        // The request arrives through the server: it names the client's session and socket.
        const Bytes request = m_raw.Next(P2P_SESSION_REQUEST);
        ASSERT_EQ(request.size(), 464u);
        Net_Resolve("127.0.0.1", Os_ReadLe16(request.data() + 226), &m_raw.client);
        // The device's own request goes back through the server: only the session identifier
        // it names is taken, and the client starts probing the device's socket.
        m_raw.Send(p2ptest::RequestAnswering(request, 777, "RAW", m_raw.Port()), server);
        ASSERT_FALSE(m_raw.Next(P2P_PEER_PROBE).empty());
        const Bytes probe = p2ptest::Probe(777, "RAW");
        if (m_strangerKeepAliveFirst) {
            // A third host's keep-alive before the peer's probe: it connects nothing.
            Raw stranger;
            stranger.client = m_raw.client;
            stranger.Send(KeepAlive());
        }
        m_raw.Send(probe);
        const Bytes answer = m_raw.Next(P2P_PEER_PROBE_ANSWER);
        ASSERT_EQ(answer.size(), 120u);
        // The slot takes its datagrams in order: the stranger's was handled before the answer.
        if (m_strangerKeepAliveFirst) {
            EXPECT_NE(P2PSession_GetInfo(m_index, nullptr), 1);
        }
        EXPECT_EQ(Os_ReadLe32(answer.data() + 116), 0u);
        // The answer gives the answerer's version, not the prober's 30 echoed.
        EXPECT_EQ(Os_ReadLe32(answer.data() + 112), P2PSlot_OwnVersion());
        m_raw.Send(KeepAlive());
        ASSERT_TRUE(WaitUntil([&] { return P2PSession_GetInfo(m_index, nullptr) == 1; }, kWaitMs));
    }
    void TearDown() override
    {
        P2PSession_Stop();
        m_server.Stop();
        P2PSlot_SetLocalAddresses(nullptr);
    }
    // Data fragments until a status request arrives after at least one of them (in *status) or
    // the time is up.
    std::vector<Bytes> FragmentsUntilStatus(Bytes *status, int timeoutMs = kWaitMs)
    {
        std::vector<Bytes> out;
        for (;;) {
            Bytes f = m_raw.Next(P2P_MSG_FRAGMENT, timeoutMs);
            if (f.empty())
                return out;
            if (f[7] < f[6]) {
                out.push_back(f);
            } else if (!out.empty()) {
                *status = f;
                return out;
            }
        }
    }
    Bytes Ack(const Bytes &status, uint8_t bitmap)
    {
        Bytes d = Message(P2P_MSG_ACK, 10);
        Os_WriteLe16(d.data() + 4, Os_ReadLe16(status.data() + 4));
        d[6] = status[6];
        d[7] = status[13];
        d[8] = bitmap;
        return d;
    }

    p2pserver::Server m_server;
    Raw m_raw;
    bool m_strangerKeepAliveFirst = false;
    int m_index = 0;
    int m_threadsBefore = 0;
};

struct SizeCase
{
    int length;
    std::vector<size_t> sizes;
};

class FragmentSizeTest : public MessagingTest, public ::testing::WithParamInterface<SizeCase>
{};

TEST_P(FragmentSizeTest, MessageIsCutIntoFragmentsOf1300Bytes)
{
    const SizeCase &c = GetParam();
    std::string data(static_cast<size_t>(c.length), '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    ASSERT_EQ(P2PSession_SendPlain(m_index, 5, 2, data.data(), c.length, 0), c.length);
    std::string joined;
    for (size_t k = 0; k < c.sizes.size(); ++k) {
        const Bytes f = m_raw.Next(P2P_MSG_FRAGMENT);
        ASSERT_EQ(f.size(), c.sizes[k]);
        EXPECT_EQ(f[6], c.sizes.size());
        EXPECT_EQ(f[7], k);
        EXPECT_EQ(Os_ReadLe32(f.data() + 16), static_cast<uint32_t>(c.length));
        joined.append(reinterpret_cast<const char *>(f.data() + 20), f.size() - 20);
    }
    EXPECT_TRUE(joined == data);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FragmentSizeTest,
                         ::testing::Values(SizeCase{2600, {1320, 1320}},
                                           SizeCase{2601, {1320, 1320, 21}}, SizeCase{12, {32}}));

TEST_F(MessagingTest, EncryptionCoversOnlyWholeBlocks)
{
    const char plain[] = "twelve bytes";
    ASSERT_EQ(P2PSession_Send(m_index, 5, 0, plain, 12, 0, 1), 12);
    Bytes f = m_raw.Next(P2P_MSG_FRAGMENT);
    ASSERT_EQ(f.size(), 32u);
    EXPECT_EQ(f[14], 1);
    EXPECT_NE(std::memcmp(f.data() + 20, plain, 8), 0);
    EXPECT_EQ(std::memcmp(f.data() + 28, plain + 8, 4), 0);
    unsigned char key[16];
    std::memcpy(key, f.data(), 16);
    key[13] = 0;
    Tea_DecryptWhole(f.data() + 20, 12, key);
    EXPECT_EQ(std::memcmp(f.data() + 20, plain, 12), 0);
}

TEST_F(MessagingTest, BitmapResendsOnlyTheMissingFragment)
{
    const std::string data(3900, 'm');
    std::atomic<int> result{0};
    std::thread sender([&] { result = P2PSession_SendPlain(m_index, 5, 0, data.data(), 3900, 1); });
    Bytes status;
    const std::vector<Bytes> first = FragmentsUntilStatus(&status);
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(status.size(), 20u);
    // Fragments 0 and 2 arrived (bit 7 - k set): only fragment 1 comes again.
    m_raw.Send(Ack(status, 0xA0));
    Bytes again;
    std::vector<Bytes> resent = FragmentsUntilStatus(&again);
    ASSERT_FALSE(resent.empty());
    for (const Bytes &f : resent)
        EXPECT_EQ(f[7], 1);
    m_raw.Send(Ack(status, 0xE0));
    sender.join();
    EXPECT_EQ(result.load(), 3900);
}

TEST_F(MessagingTest, LaterMessagesAreCutToTheMeasuredSize)
{
    // The device acknowledges every status request at once: a quick round trip.
    std::atomic<bool> stop{false};
    std::thread responder([&] {
        while (!stop) {
            const Bytes f = m_raw.Next(P2P_MSG_FRAGMENT, 50);
            if (!f.empty() && f[7] >= f[6])
                m_raw.Send(Ack(f, static_cast<uint8_t>(0xFF << (8 - f[6]))));
        }
    });
    const char small[] = "measure";
    EXPECT_EQ(P2PSession_SendPlain(m_index, 5, 0, small, 7, 1), 7);
    stop = true;
    responder.join();
    const std::string big(30000, 'b');
    ASSERT_EQ(P2PSession_SendPlain(m_index, 5, 0, big.data(), 30000, 0), 30000);
    std::map<uint16_t, uint32_t> totals;
    const auto until = Steady::now() + std::chrono::seconds(3);
    while (Steady::now() < until) {
        const Bytes f = m_raw.Next(P2P_MSG_FRAGMENT, 200);
        if (f.empty())
            break;
        if (f[7] < f[6])
            totals[Os_ReadLe16(f.data() + 4)] = Os_ReadLe32(f.data() + 16);
    }
    std::vector<uint32_t> sizes;
    for (const auto &t : totals) {
        if (t.second != 7)
            sizes.push_back(t.second);
    }
    ASSERT_FALSE(sizes.empty());
    // 7800 on a quick link (6500 or 5200 when the machine is slow): every message but the last
    // has that size.
    const uint32_t chunk = sizes[0];
    EXPECT_TRUE(chunk == 7800 || chunk == 6500 || chunk == 5200) << chunk;
    std::vector<uint32_t> expected;
    for (uint32_t left = 30000; left > 0; left -= std::min(left, chunk))
        expected.push_back(std::min(left, chunk));
    EXPECT_EQ(sizes, expected);
    if (chunk == 7800) {
        EXPECT_EQ(sizes, (std::vector<uint32_t>{7800, 7800, 7800, 6600}));
    }
}

struct BadFragment
{
    const char *name;
    std::function<Bytes()> make;
};

class BadFragmentTest : public MessagingTest, public ::testing::WithParamInterface<BadFragment>
{};

TEST_P(BadFragmentTest, IsNotDeliveredAndLeavesTheNextMessageWhole)
{
    m_raw.Send(GetParam().make());
    const std::string good(2000, 'g');
    m_raw.Send(Fragment(2, 2, 0, 9, 2000, good.substr(0, 1300), 0));
    m_raw.Send(Fragment(2, 2, 1, 9, 2000, good.substr(1300), 0));
    ASSERT_TRUE(WaitUntil(
        [] {
            std::lock_guard<std::mutex> lock(g_seen.mutex);
            return !g_seen.messages.empty();
        },
        kWaitMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard<std::mutex> lock(g_seen.mutex);
    ASSERT_EQ(g_seen.messages.size(), 1u);
    EXPECT_TRUE(g_seen.messages[0] == "9:" + good);
}

INSTANTIATE_TEST_SUITE_P(
    Checks, BadFragmentTest,
    ::testing::Values(
        BadFragment{"NineFragments",
                    [] { return Fragment(1, 9, 0, 9, 1300 * 9, std::string(1300, 'x'), 0); }},
        BadFragment{"TotalTooLargeForItsFragments",
                    [] { return Fragment(1, 1, 0, 9, 5000, std::string(1300, 'x'), 0); }},
        BadFragment{"PayloadShorterThanTotal",
                    [] { return Fragment(1, 1, 0, 9, 100, std::string(60, 'x'), 0); }},
        BadFragment{"DatagramLongerThanArrived",
                    [] {
                        Bytes d = Message(P2P_MSG_DATAGRAM, 20);
                        Os_WriteLe16(d.data() + 4, 9);
                        Os_WriteLe16(d.data() + 6, 500);
                        return d;
                    }}),
    [](const ::testing::TestParamInfo<BadFragment> &info) { return std::string(info.param.name); });

TEST_F(MessagingTest, QueryTextsAreCopiedBoundedAndAnswered)
{
    Bytes query = Message(P2P_MSG_QUERY, 72);
    std::memset(query.data() + 4, 'n', 32); // neither text is terminated in its field
    std::memset(query.data() + 36, 'a', 36);
    m_raw.Send(query);
    const Bytes answer = m_raw.Next(P2P_MSG_QUERY_ANSWER);
    ASSERT_EQ(answer.size(), 24u);
    EXPECT_EQ(Os_ReadLe32(answer.data() + 4), 31u + 35u);
    std::lock_guard<std::mutex> lock(g_seen.mutex);
    ASSERT_EQ(g_seen.queries.size(), 1u);
    EXPECT_EQ(g_seen.queries[0].first, std::string(31, 'n'));
    EXPECT_EQ(g_seen.queries[0].second, std::string(35, 'a'));
}

class StrangerFirstTest : public MessagingTest
{
protected:
    StrangerFirstTest() { m_strangerKeepAliveFirst = true; }
};

// Before the session connects, a keep-alive from a host that never sent the peer's probe does not
// connect it: the session connects to the peer that probed.
TEST_F(StrangerFirstTest, AStrangersKeepAliveBeforeTheConnectionIsIgnored)
{
    P2PSessionInfo info;
    ASSERT_EQ(P2PSession_GetInfo(m_index, &info), 1);
    EXPECT_EQ(info.peerPort, m_raw.Port());
}

TEST_F(MessagingTest, OnlyThePeerKeepsTheSessionAliveOrClosesIt)
{
    P2PSessionInfo before;
    ASSERT_EQ(P2PSession_GetInfo(m_index, &before), 1);
    Raw stranger;
    stranger.client = m_raw.client;
    stranger.Send(Message(P2P_PEER_CLOSE, 24));
    stranger.Send(KeepAlive());
    Bytes datagram = Message(P2P_MSG_DATAGRAM, 14);
    Os_WriteLe16(datagram.data() + 4, 3);
    Os_WriteLe16(datagram.data() + 6, 2);
    stranger.Send(datagram);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    P2PSessionInfo after;
    ASSERT_EQ(P2PSession_GetInfo(m_index, &after), 1);
    EXPECT_EQ(after.peerPort, before.peerPort);
    {
        std::lock_guard<std::mutex> lock(g_seen.mutex);
        EXPECT_TRUE(g_seen.closed.empty());
        EXPECT_TRUE(g_seen.datagrams.empty());
    }
    // The peer's own datagram and close are taken.
    m_raw.Send(datagram);
    m_raw.Send(Message(P2P_PEER_CLOSE, 24));
    ASSERT_TRUE(WaitUntil(
        [] {
            std::lock_guard<std::mutex> lock(g_seen.mutex);
            return !g_seen.closed.empty();
        },
        kWaitMs));
    std::lock_guard<std::mutex> lock(g_seen.mutex);
    EXPECT_EQ(g_seen.closed[0], std::make_pair(m_index, 4));
    ASSERT_EQ(g_seen.datagrams.size(), 1u);
    EXPECT_EQ(g_seen.datagrams[0].size(), 4u);
}

TEST_F(MessagingTest, ReleaseTellsThePeerOnce)
{
    P2PSession_Release(m_index);
    EXPECT_FALSE(m_raw.Next(P2P_PEER_CLOSE).empty());
    EXPECT_TRUE(m_raw.Next(P2P_PEER_CLOSE, 300).empty());
    EXPECT_EQ(P2PSession_GetInfo(m_index, nullptr), 0);
    char byte = 0;
    EXPECT_EQ(P2PSession_Send(m_index, 1, 0, &byte, 1, 1, 0), 0);
    EXPECT_EQ(P2PSession_Send(0, 1, 0, &byte, 1, 1, 0), -1);
    EXPECT_EQ(P2PSession_SendDatagram(m_index, 1, &byte, 1401), -2);
    EXPECT_EQ(P2PSession_SendChannelDatagram(m_index, 0, &byte, 1), -3);
}

TEST_F(MessagingTest, StopJoinsTheServerAndSessionThreads)
{
    EXPECT_GT(ThreadCount(), m_threadsBefore);
    EXPECT_EQ(P2PSession_Stop(), 1);
    EXPECT_EQ(ThreadCount(), m_threadsBefore);
}

// The device side takes a session a client asks for; the request repeated (the client sends it
// again until the device answers) finds the same slot instead of taking a new one each time.
TEST(IncomingRequest, RepeatedRequestKeepsOneSlot)
{
    Raw server;
    P2PServer_SetPassWait(10);
    ASSERT_EQ(P2PSession_Start("127.0.0.1", server.Port(), "DEV-1", 0, nullptr), 1);
    ASSERT_TRUE(WaitUntil(
        [] {
            P2PServerState s;
            P2PServer_Snapshot(&s);
            return s.serverAddress.sin_family == AF_INET;
        },
        kWaitMs));
    P2PServerState state;
    P2PServer_Snapshot(&state);
    Net_Resolve("127.0.0.1", state.mainPort, &server.client);
    Bytes request = Message(P2P_SESSION_REQUEST, 464);
    Os_WriteLe32(request.data() + 4, 99);
    std::memcpy(request.data() + 8, "CLIENT", 7);
    std::memcpy(request.data() + 108, "DEV-1", 6);
    Os_WriteLe32(request.data() + 356, 40);
    for (int i = 0; i < 3; ++i)
        server.Send(request);
    // The device answers through the server with its own request, naming the client's session.
    // Every answer of a while is looked at, and on a loaded machine the while lasts until one
    // came at least.
    std::vector<uint32_t> sessions;
    const auto until = Steady::now() + std::chrono::milliseconds(2500);
    const auto giveUp = Steady::now() + std::chrono::milliseconds(kWaitMs);
    while (Steady::now() < until || (sessions.empty() && Steady::now() < giveUp)) {
        const Bytes answer = server.Next(P2P_SESSION_REQUEST, 100);
        if (answer.size() == 464) {
            EXPECT_EQ(Os_ReadLe32(answer.data() + 328), 99u);
            sessions.push_back(Os_ReadLe32(answer.data() + 4));
        }
    }
    ASSERT_FALSE(sessions.empty());
    for (uint32_t sid : sessions)
        EXPECT_EQ(sid, sessions[0]);
    int active = 0;
    for (int i = 1; i <= P2P_MAX_SLOTS; ++i) {
        Os_Lock(&g_p2pSlots[i].lock);
        active += g_p2pSlots[i].active;
        Os_Unlock(&g_p2pSlots[i].lock);
    }
    EXPECT_EQ(active, 1);
    P2PSession_Stop();
}

} // namespace
