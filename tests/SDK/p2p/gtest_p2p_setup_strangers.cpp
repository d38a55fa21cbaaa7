// Session set-up with a third host on 127.0.0.3 that knows the device's identifier and the
// client's slot port: in every phase of the set-up its forged probes, probe answers and
// keep-alives leave the session alone (never connected to it, never answered, its peer never
// moved there), and the device the server introduced still connects. The device is a plain UDP
// socket that says each datagram of the set-up itself.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "P2PNet.h"
#include "P2PPeerProgram.h"
#include "P2PRawPeer.h"
#include "P2PSession.h"
#include "P2PSessionSlots.h"
#include "P2PSessionState.h"
#include "p2pserver.h"

namespace {

using p2ptest::Bytes;
using p2ptest::Raw;
using p2ptest::WaitUntil;

constexpr uint32_t kDeviceSession = 777;
constexpr uint32_t kForgedSession = 4242;

// How far the genuine set-up has come when the third host strikes.
enum class Phase {
    Requested,         // the client's request reached the device; the device's has not come back
    Introduced,        // the server forwarded the device's request: the client probes the device
    PeerProbeAnswered, // the client answered the device's probe; no keep-alive yet
    Connected,
};

enum class Forgery { Probe, ProbeAnswer, KeepAlive, ProbeThenKeepAlive };

std::mutex g_mutex;
std::vector<std::pair<int, int>> g_closed;

void OnClosed(int index, int code)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_closed.emplace_back(index, code);
}

class StrangerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_closed.clear();
        }
        ASSERT_TRUE(m_server.Start(2));
        P2PServer_SetPassWait(10);
        P2PSlot_SetLocalAddresses("127.0.0.1");
        ASSERT_TRUE(p2ptest::KeepInTouch(m_device, m_server.Port(0), "RAW", &m_serverAddress));
        P2PSessionCallbacks cb = {};
        cb.closed = OnClosed;
        ASSERT_EQ(P2PSession_Start("127.0.0.1", m_server.Port(0), nullptr, 0, &cb), 1);
        P2PSession_SetPunchRetries(5);
        ASSERT_TRUE(
            WaitUntil([] { return P2PSession_GetServerState() == P2P_SERVER_IN_CONTACT; }, 10000));
    }
    void TearDown() override
    {
        P2PSession_Stop();
        m_server.Stop();
        P2PSlot_SetLocalAddresses(nullptr);
    }

    // The genuine device takes the set-up to `phase`, one step at a time from where it is.
    void Reach(Phase phase)
    {
        if (m_index == 0) {
            m_index = P2PSession_Connect("RAW", 0);
            ASSERT_GT(m_index, 0);
            m_request = m_device.Next(P2P_SESSION_REQUEST);
            ASSERT_EQ(m_request.size(), 464u);
            Net_Resolve("127.0.0.1", Os_ReadLe16(m_request.data() + 226), &m_device.client);
            m_phase = Phase::Requested;
        }
        while (m_phase < phase) {
            switch (m_phase) {
            case Phase::Requested:
                // Through the server of the list that the client does not talk to: a peer's
                // request may come through the server the peer talks to.
                m_device.Send(
                    p2ptest::RequestAnswering(m_request, kDeviceSession, "RAW", m_device.Port()),
                    OtherServer());
                // The client's first probe shows that it took the forwarded identifier.
                ASSERT_FALSE(m_device.Next(P2P_PEER_PROBE).empty());
                m_phase = Phase::Introduced;
                break;
            case Phase::Introduced:
                m_device.Send(p2ptest::Probe(kDeviceSession, "RAW"));
                ASSERT_FALSE(m_device.Next(P2P_PEER_PROBE_ANSWER).empty());
                EXPECT_EQ(P2PSession_GetInfo(m_index, nullptr), 0);
                m_phase = Phase::PeerProbeAnswered;
                break;
            case Phase::PeerProbeAnswered:
                m_device.Send(p2ptest::KeepAlive());
                ASSERT_TRUE(
                    WaitUntil([&] { return P2PSession_GetInfo(m_index, nullptr) == 1; }, 5000));
                m_phase = Phase::Connected;
                break;
            case Phase::Connected:
                return;
            }
        }
    }

    sockaddr_in OtherServer() const
    {
        P2PServerState client;
        P2PServer_Snapshot(&client);
        const int other = ntohs(client.serverAddress.sin_port) == m_server.Port(0) ? 1 : 0;
        sockaddr_in to;
        Net_Resolve("127.0.0.1", m_server.Port(other), &to);
        return to;
    }

    p2pserver::Server m_server;
    sockaddr_in m_serverAddress = {};
    Raw m_device;
    Bytes m_request;
    int m_index = 0;
    Phase m_phase = Phase::Requested;
};

class PhaseForgeryTest : public StrangerTest,
                         public ::testing::WithParamInterface<std::tuple<Phase, Forgery>>
{};

TEST_P(PhaseForgeryTest, ForgedSetUpMessagesLeaveTheSessionToTheIntroducedDevice)
{
    const Phase phase = std::get<0>(GetParam());
    const Forgery forgery = std::get<1>(GetParam());
    ASSERT_NO_FATAL_FAILURE(Reach(phase));

    Raw stranger("127.0.0.3");
    ASSERT_NE(stranger.sock, NET_NO_SOCKET);
    stranger.client = m_device.client;
    switch (forgery) {
    case Forgery::Probe:
        stranger.Send(p2ptest::Probe(kForgedSession, "RAW"));
        break;
    case Forgery::ProbeAnswer:
        stranger.Send(p2ptest::ProbeAnswer(kForgedSession, "RAW"));
        break;
    case Forgery::KeepAlive:
        stranger.Send(p2ptest::KeepAlive());
        break;
    case Forgery::ProbeThenKeepAlive:
        stranger.Send(p2ptest::Probe(kForgedSession, "RAW"));
        stranger.Send(p2ptest::KeepAlive());
        break;
    }

    // The slot reads its socket in order: the rest of the genuine set-up comes after the forgery.
    ASSERT_NO_FATAL_FAILURE(Reach(Phase::Connected));
    // A query round trip with the device: whatever the slot did about the forgery is done.
    Bytes query = p2ptest::Message(P2P_MSG_QUERY, 72);
    p2ptest::PutText(query, 4, "ping");
    m_device.Send(query);
    ASSERT_FALSE(m_device.Next(P2P_MSG_QUERY_ANSWER).empty());

    P2PSessionInfo info;
    ASSERT_EQ(P2PSession_GetInfo(m_index, &info), 1);
    EXPECT_STREQ(info.peerAddress, "127.0.0.1");
    EXPECT_EQ(info.peerPort, m_device.Port());
    EXPECT_EQ(stranger.Drain(), 0) << "the session sent something to the third host";
    std::lock_guard<std::mutex> lock(g_mutex);
    EXPECT_TRUE(g_closed.empty());
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Phase, Forgery>> &info)
{
    static const char *const phases[] = {"Requested", "Introduced", "PeerProbeAnswered",
                                         "Connected"};
    static const char *const forgeries[] = {"Probe", "ProbeAnswer", "KeepAlive",
                                            "ProbeThenKeepAlive"};
    return std::string(phases[static_cast<int>(std::get<0>(info.param))]) + "_" +
           forgeries[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(
    PhasesAndForgeries, PhaseForgeryTest,
    ::testing::Combine(::testing::Values(Phase::Requested, Phase::Introduced,
                                         Phase::PeerProbeAnswered, Phase::Connected),
                       ::testing::Values(Forgery::Probe, Forgery::ProbeAnswer, Forgery::KeepAlive,
                                         Forgery::ProbeThenKeepAlive)),
    CaseName);

// A device known only from its probes (its request never comes back through the server) cannot be
// told from a host that made the probe up: the attempt ends unanswered, never connected.
TEST_F(StrangerTest, ADeviceThatOnlyProbesIsNotConnected)
{
    ASSERT_NO_FATAL_FAILURE(Reach(Phase::Requested));
    for (int i = 0; i < 3; ++i) {
        m_device.Send(p2ptest::Probe(kDeviceSession, "RAW"));
        m_device.Send(p2ptest::KeepAlive());
    }
    ASSERT_TRUE(WaitUntil(
        [] {
            std::lock_guard<std::mutex> lock(g_mutex);
            return !g_closed.empty();
        },
        20000));
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        EXPECT_EQ(g_closed[0], std::make_pair(m_index, 3));
    }
    EXPECT_EQ(P2PSession_GetInfo(m_index, nullptr), 0);
    EXPECT_TRUE(m_device.Next(P2P_PEER_PROBE_ANSWER, 100).empty());
}

// The server's refusal ends the set-up even when forged probes and keep-alives came first.
TEST_F(StrangerTest, RefusalEndsTheSetUpWhateverCameBefore)
{
    // The client's requests do not reach the server for now: the refusal comes when they do.
    m_server.SetDrop(1004, true);
    const int index = P2PSession_Connect("NOBODY", 0);
    ASSERT_GT(index, 0);
    ASSERT_TRUE(m_server.WaitFor(
        [](const std::vector<p2pserver::Message> &all) {
            for (const auto &m : all) {
                if (m.command == P2P_SESSION_REQUEST)
                    return true;
            }
            return false;
        },
        5000));
    uint16_t slotPort = 0;
    for (const auto &m : m_server.Messages()) {
        if (m.command == P2P_SESSION_REQUEST)
            slotPort = m.senderPort;
    }
    Raw stranger("127.0.0.3");
    Net_Resolve("127.0.0.1", slotPort, &stranger.client);
    stranger.Send(p2ptest::Probe(kForgedSession, "NOBODY"));
    stranger.Send(p2ptest::KeepAlive());
    m_server.SetDrop(1004, false);
    ASSERT_TRUE(WaitUntil(
        [] {
            std::lock_guard<std::mutex> lock(g_mutex);
            return !g_closed.empty();
        },
        10000));
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        EXPECT_EQ(g_closed[0], std::make_pair(index, 1));
    }
    EXPECT_EQ(stranger.Drain(), 0);
}

// The device side: its slot learns the client's session from the request the server forwards,
// so a third host's probe with a made-up session and its keep-alive are not answered and connect
// nothing; the client's own probe and keep-alive do.
TEST(DeviceSideStranger, OnlyTheIntroducedClientConnects)
{
    Raw server;
    Raw client;
    Raw stranger("127.0.0.3");
    P2PServer_SetPassWait(10);
    ASSERT_EQ(P2PSession_Start("127.0.0.1", server.Port(), "DEV-1", 0, nullptr), 1);
    ASSERT_TRUE(WaitUntil(
        [] {
            P2PServerState s;
            P2PServer_Snapshot(&s);
            return s.serverAddress.sin_family == AF_INET;
        },
        5000));
    P2PServerState state;
    P2PServer_Snapshot(&state);
    Net_Resolve("127.0.0.1", state.mainPort, &server.client);
    Bytes request = p2ptest::Message(P2P_SESSION_REQUEST, 464);
    Os_WriteLe32(request.data() + 4, 99);
    p2ptest::PutText(request, 8, "CLIENT");
    p2ptest::PutText(request, 108, "DEV-1");
    Os_WriteLe32(request.data() + 356, 30);
    server.Send(request);
    // The device answers through the server from its slot socket.
    const Bytes answer = server.Next(P2P_SESSION_REQUEST);
    ASSERT_EQ(answer.size(), 464u);
    Net_Resolve("127.0.0.1", Os_ReadLe16(answer.data() + 226), &client.client);
    Bytes accepted = p2ptest::Message(P2P_SESSION_RESULT, 12);
    Os_WriteLe32(accepted.data() + 4, Os_ReadLe32(answer.data() + 4));
    Os_WriteLe32(accepted.data() + 8, 1);
    server.Send(accepted, client.client);
    stranger.client = client.client;

    stranger.Send(p2ptest::Probe(kForgedSession, "CLIENT"));
    stranger.Send(p2ptest::KeepAlive());
    client.Send(p2ptest::Probe(99, "CLIENT"));
    ASSERT_FALSE(client.Next(P2P_PEER_PROBE_ANSWER).empty());
    EXPECT_EQ(P2PSession_CountConnected(), 0);
    client.Send(p2ptest::KeepAlive());
    ASSERT_TRUE(WaitUntil([] { return P2PSession_CountConnected() == 1; }, 5000));
    int index = 0;
    for (int i = 1; i <= P2P_MAX_SLOTS && !index; ++i) {
        Os_Lock(&g_p2pSlots[i].lock);
        index = g_p2pSlots[i].active ? i : 0;
        Os_Unlock(&g_p2pSlots[i].lock);
    }
    P2PSessionInfo info;
    ASSERT_EQ(P2PSession_GetInfo(index, &info), 1);
    EXPECT_EQ(info.peerPort, client.Port());
    EXPECT_EQ(stranger.Drain(), 0);
    P2PSession_Stop();
}

} // namespace
