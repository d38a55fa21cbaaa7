// Session set-up with a third host on 127.0.0.3 that knows the device's identifier and the
// client's slot port, and even the device's real session identifier: in every phase of the set-up
// its forged probes, probe answers and keep-alives leave the session alone (never connected to it,
// never answered, its peer never moved there), and the device the server introduced still
// connects. A host on the device's own address that knows its session gets no further with an
// answer to a probe it never saw. A lost forwarded request is made up by the peer's next one. The
// device is a plain UDP socket that says each datagram of the set-up itself.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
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

// How long a wait for the next step of the layer or its peer may take: only a hang guard,
// generous for a loaded machine under a sanitizer.
constexpr int kWaitMs = 30000;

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

// What the third host knows of the session.
enum class Knowledge {
    MadeUpSession, // a session identifier of its own making
    DeviceSession, // the device's real session identifier, the most a third host could learn of it
    DeviceSessionAndProbe, // that, and the client's latest probe to the device, copied in answers
};

// A probe answer as an honest peer makes it: a copy of the probe with the command, the session
// and the identifier its own (an old peer leaves the rest as it was; 30: datagram mode).
Bytes AnswerTo(const Bytes &probe, uint32_t sessionId, const std::string &ownId)
{
    Bytes d = probe;
    Os_WriteLe16(d.data() + 2, P2P_PEER_PROBE_ANSWER);
    Os_WriteLe32(d.data() + 4, sessionId);
    std::memset(d.data() + 8, 0, 100);
    p2ptest::PutText(d, 8, ownId);
    Os_WriteLe32(d.data() + 112, 30);
    Os_WriteLe32(d.data() + 116, 0);
    return d;
}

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
                m_probe = m_device.Next(P2P_PEER_PROBE);
                ASSERT_EQ(m_probe.size(), 120u);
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
                    WaitUntil([&] { return P2PSession_GetInfo(m_index, nullptr) == 1; }, kWaitMs));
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
    Bytes m_probe; // the client's first probe to the device
    int m_index = 0;
    Phase m_phase = Phase::Requested;
};

class PhaseForgeryTest : public StrangerTest,
                         public ::testing::WithParamInterface<std::tuple<Phase, Forgery, Knowledge>>
{};

TEST_P(PhaseForgeryTest, ForgedSetUpMessagesLeaveTheSessionToTheIntroducedDevice)
{
    const Phase phase = std::get<0>(GetParam());
    const Forgery forgery = std::get<1>(GetParam());
    const Knowledge knowledge = std::get<2>(GetParam());
    ASSERT_NO_FATAL_FAILURE(Reach(phase));

    Raw stranger("127.0.0.3");
    ASSERT_NE(stranger.sock, NET_NO_SOCKET);
    stranger.client = m_device.client;
    const uint32_t session =
        knowledge == Knowledge::MadeUpSession ? kForgedSession : kDeviceSession;
    const Bytes answer = knowledge == Knowledge::DeviceSessionAndProbe && !m_probe.empty()
                             ? AnswerTo(m_probe, session, "RAW")
                             : p2ptest::ProbeAnswer(session, "RAW");
    switch (forgery) {
    case Forgery::Probe:
        stranger.Send(p2ptest::Probe(session, "RAW"));
        break;
    case Forgery::ProbeAnswer:
        stranger.Send(answer);
        break;
    case Forgery::KeepAlive:
        stranger.Send(p2ptest::KeepAlive());
        break;
    case Forgery::ProbeThenKeepAlive:
        stranger.Send(p2ptest::Probe(session, "RAW"));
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

const char *const kPhaseNames[] = {"Requested", "Introduced", "PeerProbeAnswered", "Connected"};

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Phase, Forgery, Knowledge>> &info)
{
    static const char *const forgeries[] = {"Probe", "ProbeAnswer", "KeepAlive",
                                            "ProbeThenKeepAlive"};
    static const char *const knowledge[] = {"MadeUpSession", "DeviceSession",
                                            "DeviceSessionAndProbe"};
    return std::string(kPhaseNames[static_cast<int>(std::get<0>(info.param))]) + "_" +
           forgeries[static_cast<int>(std::get<1>(info.param))] + "_" +
           knowledge[static_cast<int>(std::get<2>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(
    PhasesAndForgeries, PhaseForgeryTest,
    ::testing::Combine(::testing::Values(Phase::Requested, Phase::Introduced,
                                         Phase::PeerProbeAnswered, Phase::Connected),
                       ::testing::Values(Forgery::Probe, Forgery::ProbeAnswer, Forgery::KeepAlive,
                                         Forgery::ProbeThenKeepAlive),
                       ::testing::Values(Knowledge::MadeUpSession, Knowledge::DeviceSession,
                                         Knowledge::DeviceSessionAndProbe)),
    CaseName);

// A host on the device's own address (another port) that knows the device's session still cannot
// answer for it: an answer connects only when it is a copy of a probe the client sent, as the
// device's own answer is; the session then runs with the device.
class SameAddressTest : public StrangerTest, public ::testing::WithParamInterface<Phase>
{};

TEST_P(SameAddressTest, AnAnswerToAProbeNeverSeenConnectsNothing)
{
    ASSERT_NO_FATAL_FAILURE(Reach(GetParam()));
    Raw stranger("127.0.0.1");
    stranger.client = m_device.client;
    Bytes guessed = AnswerTo(m_probe, kDeviceSession, "RAW");
    Os_WriteLe32(guessed.data() + 108, Os_ReadLe32(m_probe.data() + 108) + 1000);
    stranger.Send(p2ptest::ProbeAnswer(kDeviceSession, "RAW"));
    stranger.Send(guessed);
    // The device's own answer comes after them on the same socket.
    m_device.Send(AnswerTo(m_probe, kDeviceSession, "RAW"));
    ASSERT_TRUE(WaitUntil([&] { return P2PSession_GetInfo(m_index, nullptr) == 1; }, kWaitMs));
    Bytes query = p2ptest::Message(P2P_MSG_QUERY, 72);
    p2ptest::PutText(query, 4, "ping");
    m_device.Send(query);
    ASSERT_FALSE(m_device.Next(P2P_MSG_QUERY_ANSWER).empty());
    P2PSessionInfo info;
    ASSERT_EQ(P2PSession_GetInfo(m_index, &info), 1);
    EXPECT_EQ(info.peerPort, m_device.Port());
    EXPECT_EQ(stranger.Drain(), 0) << "the session sent something to the third host";
}

INSTANTIATE_TEST_SUITE_P(Phases, SameAddressTest,
                         ::testing::Values(Phase::Introduced, Phase::PeerProbeAnswered),
                         [](const ::testing::TestParamInfo<Phase> &info) {
                             return std::string(kPhaseNames[static_cast<int>(info.param)]);
                         });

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
        kWaitMs));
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

// The device side, with a plain socket as its server and one as the client. The client's request
// as the server forwards it: the client's session 99 and, as its public address, the socket it
// sends from.
class DeviceSide : public ::testing::Test
{
protected:
    void SetUp() override
    {
        P2PServer_SetPassWait(10);
        ASSERT_EQ(P2PSession_Start("127.0.0.1", m_server.Port(), "DEV-1", 0, nullptr), 1);
        ASSERT_TRUE(WaitUntil(
            [] {
                P2PServerState s;
                P2PServer_Snapshot(&s);
                return s.serverAddress.sin_family == AF_INET;
            },
            kWaitMs));
        P2PServerState state;
        P2PServer_Snapshot(&state);
        Net_Resolve("127.0.0.1", state.mainPort, &m_server.client);
        m_request = p2ptest::Message(P2P_SESSION_REQUEST, 464);
        Os_WriteLe32(m_request.data() + 4, 99);
        p2ptest::PutText(m_request, 8, "CLIENT");
        p2ptest::PutText(m_request, 108, "DEV-1");
        p2ptest::PutText(m_request, 208, "127.0.0.1");
        Os_WriteLe16(m_request.data() + 224, m_client.Port());
        Os_WriteLe32(m_request.data() + 356, 30);
        m_server.Send(m_request);
        // The device answers through the server from its slot socket.
        m_answer = m_server.Next(P2P_SESSION_REQUEST);
        ASSERT_EQ(m_answer.size(), 464u);
        Net_Resolve("127.0.0.1", Os_ReadLe16(m_answer.data() + 226), &m_client.client);
        Bytes accepted = p2ptest::Message(P2P_SESSION_RESULT, 12);
        Os_WriteLe32(accepted.data() + 4, Os_ReadLe32(m_answer.data() + 4));
        Os_WriteLe32(accepted.data() + 8, 1);
        m_server.Send(accepted, m_client.client);
    }
    void TearDown() override { P2PSession_Stop(); }

    Raw m_server;
    Raw m_client;
    Bytes m_request;
    Bytes m_answer; // the device's own request
};

// A third host that knows the client's session and even the device's (its request went through
// the server) gets no answer and connects nothing: not with probes, answers or keep-alives from
// its own address. The client's own probe and keep-alive connect.
TEST_F(DeviceSide, OnlyTheIntroducedClientConnects)
{
    Raw stranger("127.0.0.3");
    stranger.client = m_client.client;
    const uint32_t deviceSession = Os_ReadLe32(m_answer.data() + 4);
    for (const uint32_t session : {kForgedSession, 99u}) {
        stranger.Send(p2ptest::Probe(session, "CLIENT"));
        stranger.Send(p2ptest::KeepAlive());
    }
    stranger.Send(p2ptest::ProbeAnswer(deviceSession, "CLIENT"));
    m_client.Send(p2ptest::Probe(99, "CLIENT"));
    ASSERT_FALSE(m_client.Next(P2P_PEER_PROBE_ANSWER).empty());
    EXPECT_EQ(P2PSession_CountConnected(), 0);
    m_client.Send(p2ptest::KeepAlive());
    ASSERT_TRUE(WaitUntil([] { return P2PSession_CountConnected() == 1; }, kWaitMs));
    int index = 0;
    for (int i = 1; i <= P2P_MAX_SLOTS && !index; ++i) {
        Os_Lock(&g_p2pSlots[i].lock);
        index = g_p2pSlots[i].active ? i : 0;
        Os_Unlock(&g_p2pSlots[i].lock);
    }
    P2PSessionInfo info;
    ASSERT_EQ(P2PSession_GetInfo(index, &info), 1);
    EXPECT_EQ(info.peerPort, m_client.Port());
    EXPECT_EQ(stranger.Drain(), 0);
}

// The server forwards each request once. When the device's is lost, the client, still without the
// device's session, asks again: the device then sends its request again (the same session), so the
// set-up goes on instead of waiting for the client's next attempt.
TEST_F(DeviceSide, TheClientAskingAgainBringsTheDevicesRequestAgain)
{
    // The device probes the client once the server accepted its request.
    ASSERT_FALSE(m_client.Next(P2P_PEER_PROBE).empty());
    m_server.Send(m_request);
    const Bytes again = m_server.Next(P2P_SESSION_REQUEST);
    ASSERT_EQ(again.size(), 464u);
    EXPECT_EQ(Os_ReadLe32(again.data() + 4), Os_ReadLe32(m_answer.data() + 4));
    EXPECT_EQ(Os_ReadLe32(again.data() + 328), 99u);
}

} // namespace
