// Sessions between the tunnel client and the device-side peer program through the test server:
// direct and relayed set-up, frames of 200 KB on the reliable stream, a refusing receiver that
// holds the stream back, datagram mode with an old peer (echo, query, close by the peer), and
// every closed code.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "P2PNet.h"
#include "P2PSession.h"
#include "P2PSessionSlots.h"
#include "P2PSessionState.h"
#include "p2pserver.h"
#include "P2PPeerProgram.h"

namespace {

// How long a wait for the next step of the layer or its peer may take: only a hang guard,
// generous for a loaded machine under a sanitizer.
constexpr int kWaitMs = 30000;

using p2ptest::PeerProgram;
using p2ptest::WaitUntil;

// What the client's callbacks saw.
struct Seen
{
    // Guards the containers. The two atomics are also used without it, so that a refusing
    // OnChannelData takes no lock.
    std::mutex mutex;
    std::vector<int> connected;
    // Session index and closed code, in order of arrival.
    std::vector<std::pair<int, int>> closed;
    std::string stream; // channel-data bytes in arrival order
    // One entry per accepted OnChannelData call, in step with stream: the sizes add up to its
    // length and can cut it back into frames.
    std::vector<int> frameSizes;
    std::string channelZero;
    std::vector<int> answers;
    std::atomic<bool> refuse{false};
    std::atomic<int> refusals{0};

    // The one Seen object outlives each test, so SetUp calls this to keep results of an earlier
    // test out of the next.
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        connected.clear();
        closed.clear();
        stream.clear();
        frameSizes.clear();
        channelZero.clear();
        answers.clear();
        refuse = false;
        refusals = 0;
    }
    // Gives the first code recorded for the session, or 0 while there is none, so tests poll until
    // it is not 0.
    int ClosedCode(int index)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto &c : closed) {
            if (c.first == index)
                return c.second;
        }
        return 0;
    }
    size_t StreamSize()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return stream.size();
    }
};
// Global because the callbacks get no user pointer through which a test could pass its own object.
Seen g_seen;

void OnConnected(int index)
{
    std::lock_guard<std::mutex> lock(g_seen.mutex);
    g_seen.connected.push_back(index);
}

void OnClosed(int index, int code)
{
    std::lock_guard<std::mutex> lock(g_seen.mutex);
    g_seen.closed.emplace_back(index, code);
}

void OnData(int, const char *data, int length)
{
    std::lock_guard<std::mutex> lock(g_seen.mutex);
    g_seen.channelZero.append(data, static_cast<size_t>(length));
}

// Returning -1 refuses the frame and stores nothing; 0 accepts it. The stream is expected to offer
// a refused frame again later.
int OnChannelData(int, int, int, const char *data, int length)
{
    if (g_seen.refuse) {
        ++g_seen.refusals;
        return -1;
    }
    std::lock_guard<std::mutex> lock(g_seen.mutex);
    g_seen.stream.append(data, static_cast<size_t>(length));
    g_seen.frameSizes.push_back(length);
    return 0;
}

void OnQueryAnswer(int, int result)
{
    std::lock_guard<std::mutex> lock(g_seen.mutex);
    g_seen.answers.push_back(result);
}

// Gives the same bytes for the same seed, so an echo can be compared exactly. Bits 16 to 23 of the
// state are used because the low bits of such a generator repeat after short periods. With seed 1
// the first state is 1103527590, which shifted by 16 is 16838, giving the byte 0xC6.
std::string Pattern(size_t size, unsigned seed)
{
    std::string s(size, '\0');
    unsigned x = seed;
    for (char &c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return s;
}

// Gives each test its own server. Peer and client start only in StartBoth, so a test can first
// change how the server behaves.
class SessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_seen.Clear();
        ASSERT_TRUE(m_server.Start(2));
        ASSERT_NE(m_server.RelayPort(), 0);
    }
    void TearDown() override
    {
        // The client goes first, while its peer and server are still there.
        P2PSession_Stop();
        m_peer.Stop(SIGTERM);
        m_server.Stop();
        P2PSlot_SetLocalAddresses(nullptr);
        // A closed-code case sets the pool to 0; without this the setting would carry over into
        // later tests in the same process.
        P2PSlot_SetStreamPoolBytes(65536);
    }
    // The peer registers, then the client starts and gets in touch with the server.
    void StartBoth(const char *peerVersion = nullptr)
    {
        ASSERT_TRUE(m_peer.Start(m_server.Port(0), "CAM-1", peerVersion));
        ASSERT_TRUE(m_peer.WaitLine("ready CAM-1", 15000));
        P2PServer_SetPassWait(10);
        P2PSlot_SetLocalAddresses("127.0.0.1");
        P2PSessionCallbacks cb = {};
        cb.connected = OnConnected;
        cb.closed = OnClosed;
        cb.data = OnData;
        cb.channelData = OnChannelData;
        cb.queryAnswer = OnQueryAnswer;
        ASSERT_EQ(P2PSession_Start("127.0.0.1", m_server.Port(0), nullptr, 0, &cb), 1);
        P2PSession_SetPunchRetries(5);
        ASSERT_TRUE(
            WaitUntil([] { return P2PSession_GetServerState() == P2P_SERVER_IN_CONTACT; }, 15000));
    }
    // Sends data on a channel and waits for the peer's echo of all of it.
    void EchoThrough(int index, const std::string &data)
    {
        ASSERT_EQ(P2PSession_Send(index, 7, 3, data.data(), static_cast<int>(data.size()), 1, 0),
                  static_cast<int>(data.size()));
        // Waits for the size first and compares the content afterwards. The whole collected stream
        // is compared, so it must be empty before the call: a second echo in one test would need a
        // Clear between them.
        ASSERT_TRUE(WaitUntil([&] { return g_seen.StreamSize() >= data.size(); }, 20000));
        std::lock_guard<std::mutex> lock(g_seen.mutex);
        // A plain truth check keeps hundreds of kilobytes of binary data out of the failure
        // message.
        EXPECT_TRUE(g_seen.stream == data);
    }

    p2pserver::Server m_server;
    PeerProgram m_peer;
};

TEST_F(SessionTest, DirectSessionCarriesFramesOf200KB)
{
    StartBoth();
    const int index = P2PSession_Connect("CAM-1", 1);
    ASSERT_GT(index, 0);
    P2PSessionInfo info;
    ASSERT_EQ(P2PSession_GetInfo(index, &info), 1);
    EXPECT_STREQ(info.peerAddress, "127.0.0.1");
    // Path 0 is the direct way; the relay test expects 1.
    EXPECT_EQ(info.path, 0);
    EXPECT_EQ(info.natType, 2); // every NAT test answer arrived: nothing in the way
    EXPECT_EQ(P2PSession_CountConnected(), 1);
    EXPECT_TRUE(m_peer.WaitLine("connected", kWaitMs));
    const std::string data = Pattern(200 * 1024, 1);
    EchoThrough(index, data);
    std::lock_guard<std::mutex> lock(g_seen.mutex);
    // The 204800 bytes went in with one send, but no piece handed to the callback may exceed the
    // frame limit.
    for (int size : g_seen.frameSizes)
        EXPECT_LE(size, P2P_FRAME_MAX);
}

// Two senders at once on one session: their frames never interleave on the stream.
TEST_F(SessionTest, ConcurrentSendersKeepTheirFramesWhole)
{
    StartBoth();
    const int index = P2PSession_Connect("CAM-1", 1);
    ASSERT_GT(index, 0);
    const std::string a(150 * 1024, 'a'), b(150 * 1024, 'b');
    std::thread other([&] {
        // Between the start of the thread and its join only EXPECT is used: a failed ASSERT would
        // leave the test with a joinable thread, which ends the process.
        EXPECT_EQ(P2PSession_Send(index, 7, 3, b.data(), static_cast<int>(b.size()), 1, 0),
                  static_cast<int>(b.size()));
    });
    EXPECT_EQ(P2PSession_Send(index, 7, 3, a.data(), static_cast<int>(a.size()), 1, 0),
              static_cast<int>(a.size()));
    other.join();
    ASSERT_TRUE(WaitUntil([&] { return g_seen.StreamSize() >= a.size() + b.size(); }, 20000));
    std::lock_guard<std::mutex> lock(g_seen.mutex);
    EXPECT_EQ(g_seen.stream.size(), a.size() + b.size());
    // Every frame is all of one sender: a run of one letter per frame.
    size_t at = 0;
    for (int size : g_seen.frameSizes) {
        const std::string frame = g_seen.stream.substr(at, static_cast<size_t>(size));
        // Looks for the first letter that differs from the frame's first one. A mixed frame such
        // as "aaab" would give position 3 instead of npos.
        EXPECT_EQ(frame.find_first_not_of(frame[0]), std::string::npos);
        at += static_cast<size_t>(size);
    }
}

TEST_F(SessionTest, SocketSessionHandsTheConnectedSocketOut)
{
    StartBoth();
    // Room for the longest dotted IPv4 address, 15 characters, and its terminator.
    char address[16] = {};
    uint16_t port = 0;
    int sock = P2PSession_ConnectSocket("CAM-1", address, &port);
    ASSERT_GE(sock, 0);
    EXPECT_STREQ(address, "127.0.0.1");
    EXPECT_NE(port, 0);
    // The slot is free again and the socket is the caller's.
    EXPECT_EQ(P2PSession_CountConnected(), 0);
    // A local port other than 0 shows that the descriptor is still open and bound after the slot
    // was given up.
    EXPECT_NE(Net_LocalPort(sock), 0);
    Net_Close(&sock);
}

TEST_F(SessionTest, RefusingReceiverHoldsTheStreamBackAndLosesNothing)
{
    StartBoth();
    const int index = P2PSession_Connect("CAM-1", 1);
    ASSERT_GT(index, 0);
    // Set before anything is sent, so that the very first echoed frame is already refused.
    g_seen.refuse = true;
    const std::string data = Pattern(600 * 1024, 2);
    std::atomic<int> sent{0};
    // The send runs in its own thread because it may not return while the receiver refuses; the
    // main thread has to be free to lift the refusal.
    std::thread sender([&] {
        sent = P2PSession_Send(index, 7, 3, data.data(), static_cast<int>(data.size()), 1, 0);
    });
    // More than 50 refusals show that the layer keeps offering data, while the size check below
    // shows that none of it was taken.
    ASSERT_TRUE(WaitUntil([] { return g_seen.refusals.load() > 50; }, 10000));
    EXPECT_EQ(g_seen.StreamSize(), 0u);
    g_seen.refuse = false;
    sender.join();
    EXPECT_EQ(sent.load(), static_cast<int>(data.size()));
    ASSERT_TRUE(WaitUntil([&] { return g_seen.StreamSize() >= data.size(); }, 20000));
    std::lock_guard<std::mutex> lock(g_seen.mutex);
    // Equality covers more than loss: a refused frame delivered twice or out of order would fail
    // here too.
    EXPECT_TRUE(g_seen.stream == data);
}

TEST_F(SessionTest, RelayJoinsPeersWhoseDirectAddressesAreHidden)
{
    // Has to come before StartBoth, so that it holds from the first message either side sends to
    // the server.
    m_server.SetRelayOnly(true);
    StartBoth();
    const int index = P2PSession_Connect("CAM-1", 1);
    ASSERT_GT(index, 0);
    P2PSessionInfo info;
    ASSERT_EQ(P2PSession_GetInfo(index, &info), 1);
    EXPECT_EQ(info.path, 1);
    EXPECT_STREQ(info.peerAddress, "127.0.0.2");
    EXPECT_EQ(info.peerPort, m_server.RelayPort());
    EchoThrough(index, Pattern(100 * 1024, 3));
    // The echo alone would not prove the route; the server's own count shows that data passed
    // through the relay.
    EXPECT_GT(m_server.RelayForwarded(), 0u);
}

TEST_F(SessionTest, OldPeerGetsDatagramMessagesQueriesAndCloses)
{
    StartBoth("30");
    const int index = P2PSession_Connect("CAM-1", 1);
    ASSERT_GT(index, 0);
    const std::string data = Pattern(25000, 4);
    EchoThrough(index, data);
    // The peer answers this query with twice the number, so 42 must come back through
    // OnQueryAnswer.
    ASSERT_GT(P2PSession_SendQuery(index, "double", "21"), 0);
    ASSERT_TRUE(WaitUntil(
        [] {
            std::lock_guard<std::mutex> lock(g_seen.mutex);
            return !g_seen.answers.empty();
        },
        kWaitMs));
    EXPECT_EQ(g_seen.answers[0], 42);
    // Unacknowledged: the peer closes as soon as it has the message, before any acknowledgement.
    ASSERT_EQ(P2PSession_SendData(index, "close", 5, 0), 5);
    ASSERT_TRUE(WaitUntil([&] { return g_seen.ClosedCode(index) != 0; }, kWaitMs));
    // Code 4 is the close by the peer, unlike code 2 for a peer that just vanishes.
    EXPECT_EQ(g_seen.ClosedCode(index), 4);
    EXPECT_EQ(P2PSession_GetInfo(index, nullptr), 0);
}

struct ClosedCase
{
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char *name;
    const char *device;
    // The codes tested are 1 refused by the server, 2 peer lost, 3 no answer, 4 closed by the peer
    // and 5 stream set-up failed; 2 and 4 have tests of their own.
    int code;
    std::function<void(p2pserver::Server &)> arrange;
};

class ClosedCodeTest : public SessionTest, public ::testing::WithParamInterface<ClosedCase>
{};

TEST_P(ClosedCodeTest, AttemptEndsWithItsCode)
{
    const ClosedCase &c = GetParam();
    StartBoth();
    // Runs after StartBoth, so the disturbance hits only the connection attempt and not the peer's
    // or the client's first contact with the server.
    c.arrange(m_server);
    // With 0 as the last argument an index comes back even for an attempt that will fail, and the
    // outcome arrives through OnClosed. The tests that pass 1 use the session as soon as the call
    // returns.
    const int index = P2PSession_Connect(c.device, 0);
    ASSERT_GT(index, 0);
    ASSERT_TRUE(WaitUntil([&] { return g_seen.ClosedCode(index) != 0; }, 20000));
    EXPECT_EQ(g_seen.ClosedCode(index), c.code);
    EXPECT_EQ(P2PSession_CountConnected(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ClosedCodeTest,
    ::testing::Values(ClosedCase{"RefusedByServer", "NOBODY", 1, [](p2pserver::Server &) {}},
                      ClosedCase{"NoAnswer", "CAM-1", 3,
                                 [](p2pserver::Server &s) { s.SetDrop(1004, true); }},
                      ClosedCase{"StreamSetUpFailed", "CAM-1", 5,
                                 [](p2pserver::Server &) { P2PSlot_SetStreamPoolBytes(0); }}),
    [](const ::testing::TestParamInfo<ClosedCase> &info) { return std::string(info.param.name); });

TEST_F(SessionTest, LostPeerClosesTheSessionWithCodeTwo)
{
    StartBoth();
    const int index = P2PSession_Connect("CAM-1", 1);
    ASSERT_GT(index, 0);
    // SIGKILL leaves the peer no chance to say goodbye, so the client has to notice the loss by
    // itself. TearDown's later Stop finds no child and does nothing.
    m_peer.Stop(SIGKILL);
    ASSERT_TRUE(WaitUntil([&] { return g_seen.ClosedCode(index) != 0; }, 20000));
    EXPECT_EQ(g_seen.ClosedCode(index), 2);
}

} // namespace
