// The tunnel client end to end: local TCP listeners carried over a session to the device-side peer
// program, which relays to services on this computer; SOCKS4 requests, closes in both directions,
// connection identifiers and the tunnel states.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "P2PNet.h"
#include "P2PPeerProgram.h"
#include "P2PRawPeer.h"
#include "P2PSession.h"
#include "P2PSessionSlots.h"
#include "P2PSessionState.h"
#include "P2PTunnel.h"
#include "p2pserver.h"

namespace {

// How long a wait for the next step of the layer or its peer may take: only a hang guard,
// generous for a loaded machine under a sanitizer.
constexpr int kWaitMs = 30000;

using p2ptest::PeerProgram;
using p2ptest::WaitUntil;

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

// A TCP service on 127.0.0.1 behind the peer: it echoes, or sends `reply` and closes.
class Service
{
public:
    // delayMs: the reply goes that long after the connection is accepted.
    explicit Service(std::string reply = {}, int delayMs = 0)
        : m_reply(std::move(reply)), m_delayMs(delayMs)
    {
        m_listen = Net_Listen(0, "127.0.0.1");
        m_thread = std::thread([this] { Run(); });
    }
    ~Service()
    {
        m_stop = true;
        m_thread.join();
        Net_Close(&m_listen);
        {
            // Connections the device side still holds open end here.
            std::lock_guard<std::mutex> lock(m_mutex);
            for (int sock : m_sockets)
                shutdown(sock, SHUT_RDWR);
        }
        for (std::thread &t : m_clients)
            t.join();
        for (int sock : m_sockets)
            close(sock);
    }
    uint16_t Port() const { return Net_LocalPort(m_listen); }
    int Accepted() const { return m_accepted.load(); }

private:
    void Run()
    {
        while (!m_stop) {
            int sock = Net_Accept(m_listen, nullptr, 20000);
            if (sock == NET_NO_SOCKET)
                continue;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_sockets.push_back(sock);
            }
            ++m_accepted;
            m_clients.emplace_back([this, sock]() mutable {
                Net_SetBlocking(sock);
                if (m_delayMs > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(m_delayMs));
                if (!m_reply.empty()) {
                    Net_SendAll(sock, m_reply.data(), static_cast<int>(m_reply.size()));
                } else {
                    char buffer[16384];
                    for (;;) {
                        const ssize_t n = recv(sock, buffer, sizeof buffer, 0);
                        if (n <= 0 || Net_SendAll(sock, buffer, static_cast<int>(n)) != n)
                            break;
                    }
                }
                shutdown(sock, SHUT_RDWR);
            });
        }
    }

    std::string m_reply;
    int m_delayMs = 0;
    std::atomic<int> m_accepted{0};
    int m_listen = NET_NO_SOCKET;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::vector<std::thread> m_clients;
    std::mutex m_mutex;
    std::vector<int> m_sockets; // closed once every client thread has ended
};

int Connect(uint16_t port, const char *address = "127.0.0.1", int receiveBuffer = 0)
{
    int sock = Net_Socket(SOCK_STREAM);
    if (receiveBuffer > 0)
        Net_SetBuffers(sock, 0, receiveBuffer);
    if (!Net_ConnectTimeout(sock, address, port, 2)) {
        Net_Close(&sock);
        return NET_NO_SOCKET;
    }
    Net_SetBlocking(sock);
    return sock;
}

// Reads until `size` bytes or the end of the stream (or 20 s of silence).
std::string ReadUpTo(int sock, size_t size)
{
    std::string got;
    char buffer[16384];
    while (got.size() < size && Net_WaitReadable(sock, 20000000) > 0) {
        const ssize_t n = recv(sock, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

// True when the other end closed: end of stream within the time.
bool ClosedByTunnel(int sock)
{
    char c;
    return Net_WaitReadable(sock, 10000000) > 0 && recv(sock, &c, 1, 0) <= 0;
}

std::string Echo(int sock, const std::string &data)
{
    std::string got;
    std::thread reader([&] { got = ReadUpTo(sock, data.size()); });
    Net_SendAll(sock, data.data(), static_cast<int>(data.size()));
    reader.join();
    return got;
}

class TunnelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Start(2));
        ASSERT_TRUE(m_peer.Start(m_server.Port(0), "CAM-1", nullptr));
        ASSERT_TRUE(m_peer.WaitLine("ready CAM-1", 15000));
        P2PServer_SetPassWait(10);
        P2PSlot_SetLocalAddresses("127.0.0.1");
        P2PTunnel_SetRetrySeconds(30);
        ASSERT_EQ(P2PTunnel_Init("127.0.0.1", m_server.Port(0), nullptr), 0);
        ASSERT_TRUE(
            WaitUntil([] { return P2PTunnel_GetServerState() == P2P_SERVER_IN_CONTACT; }, 15000));
    }
    void TearDown() override
    {
        P2PTunnel_Stop();
        m_peer.Stop(SIGTERM);
        m_server.Stop();
        P2PSlot_SetLocalAddresses(nullptr);
    }
    // A tunnel to CAM-1 whose session is up.
    int OpenUp(uint16_t targetPort)
    {
        const int port = P2PTunnel_OpenTunnel("CAM-1", targetPort, 0);
        EXPECT_GT(port, 0);
        EXPECT_TRUE(WaitUntil(
            [&] { return P2PTunnel_GetTunnelState(static_cast<uint16_t>(port), nullptr) == 1; },
            20000));
        return port;
    }

    p2pserver::Server m_server;
    PeerProgram m_peer;
};

TEST_F(TunnelTest, FixedTargetCarriesBytesToTheServiceAndBack)
{
    Service echo;
    const int port = OpenUp(echo.Port());
    P2PTunnelInfo info = {};
    ASSERT_EQ(P2PTunnel_GetTunnelState(static_cast<uint16_t>(port), &info), 1);
    EXPECT_STREQ(info.peerAddress, "127.0.0.1");
    EXPECT_EQ(info.path, 0);

    int sock = Connect(static_cast<uint16_t>(port));
    ASSERT_NE(sock, NET_NO_SOCKET);
    const std::string data = Pattern(300 * 1024, 1);
    EXPECT_TRUE(Echo(sock, data) == data);
    P2PTunnelStatistics global = {}, tunnel = {};
    ASSERT_EQ(P2PTunnel_GetStatistics(0, &global), 0);
    ASSERT_EQ(P2PTunnel_GetStatistics(static_cast<uint16_t>(port), &tunnel), 0);
    EXPECT_EQ(tunnel.sent, data.size());
    EXPECT_EQ(tunnel.received, data.size());
    EXPECT_GE(global.sent, data.size());
    EXPECT_EQ(P2PTunnel_GetStatistics(1, &tunnel), -1);

    // The local end closes: the connection goes on both sides.
    Net_Close(&sock);
    EXPECT_TRUE(WaitUntil([] { return P2PTunnel_ConnectionCount() == 0; }, kWaitMs));

    // Closing the tunnel closes its port at once.
    EXPECT_EQ(P2PTunnel_CloseTunnel(static_cast<uint16_t>(port)), 0);
    EXPECT_EQ(P2PTunnel_GetTunnelState(static_cast<uint16_t>(port), nullptr), -1);
    int refused = Connect(static_cast<uint16_t>(port));
    EXPECT_EQ(refused, NET_NO_SOCKET);
    Net_Close(&refused);
}

// The device closes after a reply much larger than the local reader's buffers: what is queued
// is still written before the local socket closes, and writes that would block close nothing.
TEST_F(TunnelTest, QueuedDataReachesASlowReaderBeforeTheClose)
{
    const std::string reply = Pattern(1024 * 1024, 2);
    Service service(reply);
    const int port = OpenUp(service.Port());
    int sock = Connect(static_cast<uint16_t>(port), "127.0.0.1", 4096);
    ASSERT_NE(sock, NET_NO_SOCKET);
    // Not reading for a while lets the tunnel's queue fill and its writes block.
    WaitUntil(
        [&] {
            P2PTunnelStatistics s = {};
            P2PTunnel_GetStatistics(static_cast<uint16_t>(port), &s);
            return s.received >= 200 * 1024;
        },
        3000);
    const std::string got = ReadUpTo(sock, reply.size() + 1);
    EXPECT_EQ(got.size(), reply.size());
    EXPECT_TRUE(got == reply);
    EXPECT_TRUE(ClosedByTunnel(sock));
    Net_Close(&sock);
}

TEST_F(TunnelTest, ListenerTakesOnlyLoopbackAndAUsedPortGivesZero)
{
    Service echo;
    const int port = OpenUp(echo.Port());
    EXPECT_EQ(P2PTunnel_OpenTunnel("CAM-1", echo.Port(), static_cast<uint16_t>(port)), 0);
    int other = Connect(static_cast<uint16_t>(port), "127.0.0.2");
    EXPECT_EQ(other, NET_NO_SOCKET);
    Net_Close(&other);
    // A port another program listens on cannot be a tunnel's.
    EXPECT_EQ(P2PTunnel_OpenTunnel("CAM-1", echo.Port(), echo.Port()), -1);
    int sock = Connect(static_cast<uint16_t>(port));
    ASSERT_NE(sock, NET_NO_SOCKET);
    EXPECT_EQ(Echo(sock, "still one tunnel"), "still one tunnel");
    Net_Close(&sock);
}

TEST_F(TunnelTest, ConnectionIdsWrapFrom65534ToOne)
{
    Service echo;
    const int port = OpenUp(echo.Port());
    P2PTunnel_SetLastConnectionId(65533);
    // 65534, then 1 and 2: never 65535, the control channel, and never 0.
    std::vector<int> socks;
    for (int i = 0; i < 3; ++i) {
        socks.push_back(Connect(static_cast<uint16_t>(port)));
        ASSERT_NE(socks.back(), NET_NO_SOCKET);
        ASSERT_TRUE(WaitUntil([&] { return P2PTunnel_ConnectionCount() == i + 1; }, kWaitMs));
    }
    for (int i = 0; i < 3; ++i) {
        const std::string data = Pattern(20000, 10 + static_cast<unsigned>(i));
        EXPECT_TRUE(Echo(socks[static_cast<size_t>(i)], data) == data) << i;
    }
    for (int &s : socks)
        Net_Close(&s);
}

// A device that takes no data holds back its own tunnel only: another tunnel keeps carrying.
TEST_F(TunnelTest, ADeviceThatTakesNothingDoesNotStallTheOtherTunnels)
{
    PeerProgram slowPeer;
    ASSERT_TRUE(slowPeer.Start(m_server.Port(0), "CAM-SLOW", nullptr, {"--hold", "1"}));
    ASSERT_TRUE(slowPeer.WaitLine("ready CAM-SLOW", 15000));
    Service echo;
    const int slowPort = P2PTunnel_OpenTunnel("CAM-SLOW", echo.Port(), 0);
    ASSERT_GT(slowPort, 0);
    ASSERT_TRUE(WaitUntil(
        [&] { return P2PTunnel_GetTunnelState(static_cast<uint16_t>(slowPort), nullptr) == 1; },
        20000));
    const int port = OpenUp(echo.Port());

    int slow = Connect(static_cast<uint16_t>(slowPort));
    ASSERT_NE(slow, NET_NO_SOCKET);
    Net_SetNonBlocking(slow);
    // Fill everything between this socket and the device that refuses it: until it takes nothing
    // more for two seconds once a megabyte is in (a loaded machine's tunnel may take its time to
    // come for the first), or for half a minute at most.
    const std::string block(64 * 1024, 'x');
    size_t pushed = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    auto lastTaken = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < giveUp &&
           (pushed <= 1024u * 1024u ||
            std::chrono::steady_clock::now() - lastTaken < std::chrono::seconds(2))) {
        const ssize_t n = send(slow, block.data(), block.size(), MSG_NOSIGNAL);
        if (n > 0) {
            pushed += static_cast<size_t>(n);
            lastTaken = std::chrono::steady_clock::now();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    EXPECT_GT(pushed, 1024u * 1024u);
    EXPECT_LT(pushed, 16u * 1024u * 1024u) << "the local writer is held back";

    int sock = Connect(static_cast<uint16_t>(port));
    ASSERT_NE(sock, NET_NO_SOCKET);
    const std::string data = Pattern(100 * 1024, 5);
    EXPECT_TRUE(Echo(sock, data) == data);
    Net_Close(&sock);
    Net_Close(&slow);
    EXPECT_EQ(P2PTunnel_CloseTunnel(static_cast<uint16_t>(slowPort)), 0);
}

// What a program started now would inherit: the sockets among its descriptors.
int SocketsAChildInherits()
{
    FILE *child = popen("ls -l /proc/self/fd 2>/dev/null | grep -c socket:", "r");
    if (!child)
        return -1;
    int count = -1;
    if (std::fscanf(child, "%d", &count) != 1)
        count = -1;
    pclose(child);
    return count;
}

// Connections the tunnel accepts are close-on-exec: a program the host starts (the backup program)
// holds none of them.
TEST_F(TunnelTest, AcceptedConnectionsAreNotInherited)
{
    Service echo;
    const int port = OpenUp(echo.Port());
    const int before = SocketsAChildInherits();
    ASSERT_GE(before, 0);
    int sock = Connect(static_cast<uint16_t>(port));
    ASSERT_NE(sock, NET_NO_SOCKET);
    EXPECT_EQ(Echo(sock, "inside"), "inside");
    ASSERT_EQ(P2PTunnel_ConnectionCount(), 1);
    EXPECT_EQ(SocketsAChildInherits(), before);
    Net_Close(&sock);
}

// A device that takes no data holds its session's send lock; the notice that closes a connection
// it still sends to must not wait for that lock on the thread that starts every tunnel's session,
// so a tunnel opened now still comes up.
TEST_F(TunnelTest, AStalledDeviceDoesNotStopANewTunnelFromStarting)
{
    PeerProgram slowPeer;
    ASSERT_TRUE(slowPeer.Start(m_server.Port(0), "CAM-SLOW", nullptr, {"--hold", "1"}));
    ASSERT_TRUE(slowPeer.WaitLine("ready CAM-SLOW", 15000));
    Service echo;
    Service late("late reply", 1500);
    const int slowPort = P2PTunnel_OpenTunnel("CAM-SLOW", late.Port(), 0);
    ASSERT_GT(slowPort, 0);
    ASSERT_TRUE(WaitUntil(
        [&] { return P2PTunnel_GetTunnelState(static_cast<uint16_t>(slowPort), nullptr) == 1; },
        20000));

    // A connection whose reply comes later; the device has opened it.
    int replied = Connect(static_cast<uint16_t>(slowPort));
    ASSERT_NE(replied, NET_NO_SOCKET);
    ASSERT_TRUE(WaitUntil([&] { return late.Accepted() == 1; }, kWaitMs));
    // Another fills the stream to the device that takes nothing: its sender waits, holding the lock.
    int stalled = Connect(static_cast<uint16_t>(slowPort));
    ASSERT_NE(stalled, NET_NO_SOCKET);
    Net_SetNonBlocking(stalled);
    const std::string block(64 * 1024, 'x');
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
    while (std::chrono::steady_clock::now() < until) {
        if (send(stalled, block.data(), block.size(), MSG_NOSIGNAL) <= 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The first connection goes here; its reply then arrives for a connection this side no
    // longer has, which asks for a close notice to the stalled device.
    Net_Close(&replied);
    ASSERT_TRUE(WaitUntil([] { return P2PTunnel_ConnectionCount() == 1; }, kWaitMs));
    ASSERT_TRUE(WaitUntil(
        [&] {
            P2PTunnelStatistics stats = {};
            P2PTunnel_GetStatistics(static_cast<uint16_t>(slowPort), &stats);
            return stats.received >= 10;
        },
        kWaitMs));

    const int port = P2PTunnel_OpenTunnel("CAM-1", echo.Port(), 0);
    ASSERT_GT(port, 0);
    EXPECT_TRUE(WaitUntil(
        [&] { return P2PTunnel_GetTunnelState(static_cast<uint16_t>(port), nullptr) == 1; },
        kWaitMs));
    Net_Close(&stalled);
    EXPECT_EQ(P2PTunnel_CloseTunnel(static_cast<uint16_t>(slowPort)), 0);
}

struct SocksCase
{
    const char *name;
    std::vector<unsigned char> request; // sent in two writes, split after `split` bytes
    size_t split;
    std::vector<unsigned char> reply; // what the tunnel answers before it closes
};

class SocksTest : public TunnelTest, public ::testing::WithParamInterface<SocksCase>
{};

TEST_P(SocksTest, AnswersAndCloses)
{
    const SocksCase &c = GetParam();
    const int port = OpenUp(0);
    int sock = Connect(static_cast<uint16_t>(port));
    ASSERT_NE(sock, NET_NO_SOCKET);
    Net_SendAll(sock, c.request.data(), static_cast<int>(c.split));
    if (c.split < c.request.size()) {
        ASSERT_TRUE(WaitUntil([] { return P2PTunnel_ConnectionCount() == 1; }, kWaitMs));
        Net_SendAll(sock, c.request.data() + c.split, static_cast<int>(c.request.size() - c.split));
    }
    const std::string got = ReadUpTo(sock, c.reply.size());
    EXPECT_EQ(got, std::string(c.reply.begin(), c.reply.end()));
    EXPECT_TRUE(ClosedByTunnel(sock));
    Net_Close(&sock);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, SocksTest,
    ::testing::Values(
        // Granted; the peer refuses to dial anything but this computer, so the device side closes.
        SocksCase{"ConnectTo10_0_0_5Port80",
                  {4, 1, 0, 80, 10, 0, 0, 5, 'u', 0},
                  10,
                  {0x00, 0x5A, 0x00, 0x50, 0x0A, 0x00, 0x00, 0x05}},
        SocksCase{"ShortRequestIsBuffered",
                  {4, 1, 0, 80, 10, 0, 0, 5, 'u', 's', 'e', 'r', 0},
                  5,
                  {0x00, 0x5A, 0x00, 0x50, 0x0A, 0x00, 0x00, 0x05}},
        SocksCase{"Socks5GreetingCloses", {5, 1, 0}, 3, {}}),
    [](const ::testing::TestParamInfo<SocksCase> &info) { return std::string(info.param.name); });

TEST_F(TunnelTest, SocksConnectKeepsTheBytesAfterTheRequest)
{
    Service echo;
    const int port = OpenUp(0);
    int sock = Connect(static_cast<uint16_t>(port));
    ASSERT_NE(sock, NET_NO_SOCKET);
    std::string request = {4, 1, 0, 0, 127, 0, 0, 1, 'x', 0};
    request[2] = static_cast<char>(echo.Port() >> 8);
    request[3] = static_cast<char>(echo.Port() & 0xFF);
    const std::string first = "first bytes";
    const std::string sent = request + first;
    Net_SendAll(sock, sent.data(), static_cast<int>(sent.size()));
    const std::string got = ReadUpTo(sock, 8 + first.size());
    ASSERT_EQ(got.size(), 8 + first.size());
    EXPECT_EQ(got.substr(0, 2), std::string("\x00\x5A", 2));
    EXPECT_EQ(got.substr(2, 6), request.substr(2, 6));
    EXPECT_EQ(got.substr(8), first);
    const std::string more = Pattern(50000, 3);
    EXPECT_TRUE(Echo(sock, more) == more);
    Net_Close(&sock);
}

TEST_F(TunnelTest, StateOfAnUnknownPortAndOfANewTunnel)
{
    EXPECT_EQ(P2PTunnel_GetTunnelState(1, nullptr), -1);
    const int port = P2PTunnel_OpenTunnel("CAM-1", 80, 0);
    ASSERT_GE(port, 2000);
    // The first attempt starts on the housekeeping thread's next pass.
    EXPECT_EQ(P2PTunnel_GetTunnelState(static_cast<uint16_t>(port), nullptr), 0);
    EXPECT_TRUE(WaitUntil(
        [&] { return P2PTunnel_GetTunnelState(static_cast<uint16_t>(port), nullptr) == 1; },
        20000));
}

// A third host on 127.0.0.3 that knows the device's identifier loops forged probes (each with a
// made-up session) and keep-alives over every port the client's session sockets may take, from
// before the device registers until the tunnel is up. The attempts made while the device is
// unknown end refused; once it registers, the tunnel connects to it, the application's bytes
// reach its service and come back, and nothing at all reaches the third host.
TEST_F(TunnelTest, AThirdHostCannotTakeATunnelOverWhileItIsSetUp)
{
    P2PServerState client;
    P2PServer_Snapshot(&client);
    ASSERT_NE(client.mainPort, 0);
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0}, heard{0};
    std::thread third([&, mainPort = static_cast<int>(client.mainPort)] {
        p2ptest::Raw forger("127.0.0.3");
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        const p2ptest::Bytes keepAlive = p2ptest::KeepAlive();
        for (uint32_t round = 0; !stop && round < 20000 && std::chrono::steady_clock::now() < until;
             ++round) {
            const p2ptest::Bytes probe = p2ptest::Probe(0x5000 + round, "CAM-2");
            for (int port = mainPort + 1; port < mainPort + 300 && port <= 65535; ++port) {
                sockaddr_in to;
                Net_Resolve("127.0.0.1", static_cast<uint16_t>(port), &to);
                forger.Send(probe, to);
                forger.Send(keepAlive, to);
            }
            heard += forger.Drain();
            ++rounds;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        heard += forger.Drain();
    });
    struct Join
    {
        std::atomic<bool> &stop;
        std::thread &thread;
        ~Join()
        {
            stop = true;
            if (thread.joinable())
                thread.join();
        }
    } join{stop, third};

    // The flood runs before the first attempt starts.
    ASSERT_TRUE(WaitUntil([&] { return rounds.load() > 0; }, 10000));
    // A refused attempt shows until the next one starts: seconds apart, so that a look on a
    // loaded machine (where the flood takes its share too) does not fall between them.
    P2PTunnel_SetRetrySeconds(3);
    Service echo;
    const int port = P2PTunnel_OpenTunnel("CAM-2", echo.Port(), 0);
    ASSERT_GT(port, 0);
    const auto p = static_cast<uint16_t>(port);
    std::string states; // every state seen, in turn, for the message
    const auto state = [&] {
        const int now = P2PTunnel_GetTunnelState(p, nullptr);
        if (states.empty() || states.substr(states.rfind(' ') + 1) != std::to_string(now))
            states += ' ' + std::to_string(now);
        return now;
    };
    EXPECT_TRUE(WaitUntil([&] { return state() == -4; }, 2 * kWaitMs)) << "seen:" << states;

    PeerProgram device;
    ASSERT_TRUE(device.Start(m_server.Port(0), "CAM-2", nullptr));
    ASSERT_TRUE(device.WaitLine("ready CAM-2", 15000));
    ASSERT_TRUE(WaitUntil([&] { return state() == 1; }, 2 * kWaitMs)) << "seen:" << states;
    P2PTunnelInfo info = {};
    ASSERT_EQ(P2PTunnel_GetTunnelState(p, &info), 1);
    EXPECT_STREQ(info.peerAddress, "127.0.0.1");

    int sock = Connect(p);
    ASSERT_NE(sock, NET_NO_SOCKET);
    const std::string data =
        "GET /login?user=admin&password=secret HTTP/1.0\r\n\r\n" + Pattern(64 * 1024, 5);
    EXPECT_TRUE(Echo(sock, data) == data);
    EXPECT_EQ(echo.Accepted(), 1);
    Net_Close(&sock);
    stop = true;
    EXPECT_TRUE(WaitUntil([] { return P2PTunnel_ConnectionCount() == 0; }, kWaitMs));
    device.Stop(SIGTERM);
    third.join();
    EXPECT_EQ(heard.load(), 0) << "the third host heard from the client";
}

// A connection outlives its tunnel (closing a tunnel leaves accepted connections alone), but it
// still ends when the application closes it: it is not left behind for good.
TEST_F(TunnelTest, AConnectionWhoseTunnelWasClosedEndsWhenItsApplicationCloses)
{
    Service echo;
    const int port = OpenUp(echo.Port());
    int sock = Connect(static_cast<uint16_t>(port));
    ASSERT_NE(sock, NET_NO_SOCKET);
    const std::string data = Pattern(4096, 9);
    ASSERT_TRUE(Echo(sock, data) == data);
    EXPECT_EQ(P2PTunnel_CloseTunnel(static_cast<uint16_t>(port)), 0);
    EXPECT_EQ(P2PTunnel_ConnectionCount(), 1);
    Net_Close(&sock);
    EXPECT_TRUE(WaitUntil([] { return P2PTunnel_ConnectionCount() == 0; }, kWaitMs));
}

// A third host learns the device's session identifier the way any host can: it asks the server
// for a session to the device itself and reads the device's request. Then, over many attempts,
// while the client sets up its tunnel, it sprays probe answers with that identifier and the next
// ones (where a counting device would have put the client's session), and probes and keep-alives,
// over every port the client's session sockets may take, from the device's own address and from
// 127.0.0.3. Every tunnel connects to the real device, the application's login line and bytes come
// back through it, and the third host hears nothing.
TEST_F(TunnelTest, AThirdHostThatLearnedTheDevicesSessionCannotAnswerForIt)
{
    p2ptest::Raw learner("127.0.0.3");
    sockaddr_in server;
    ASSERT_TRUE(p2ptest::KeepInTouch(learner, m_server.Port(0), "THIRD", &server));
    P2PServerState client;
    P2PServer_Snapshot(&client);
    ASSERT_NE(client.mainPort, 0);

    std::atomic<uint32_t> learned{0};
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0}, heard{0};
    p2ptest::Raw nearDevice("127.0.0.1");
    p2ptest::Raw elsewhere("127.0.0.3");
    std::thread third([&, mainPort = static_cast<int>(client.mainPort)] {
        const p2ptest::Bytes keepAlive = p2ptest::KeepAlive();
        while (!stop) {
            const uint32_t base = learned.load();
            std::vector<p2ptest::Bytes> forged;
            for (uint32_t id = base; id < base + 8; ++id)
                forged.push_back(p2ptest::ProbeAnswer(id, "CAM-1"));
            forged.push_back(p2ptest::Probe(base + 1, "CAM-1"));
            forged.push_back(keepAlive);
            for (int port = mainPort + 1; port < mainPort + 300 && port <= 65535; ++port) {
                sockaddr_in to;
                Net_Resolve("127.0.0.1", static_cast<uint16_t>(port), &to);
                for (const p2ptest::Bytes &d : forged) {
                    nearDevice.Send(d, to);
                    elsewhere.Send(d, to);
                }
            }
            heard += nearDevice.Drain() + elsewhere.Drain();
            ++rounds;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        heard += nearDevice.Drain() + elsewhere.Drain();
    });
    struct Join
    {
        std::atomic<bool> &stop;
        std::thread &thread;
        ~Join()
        {
            stop = true;
            if (thread.joinable())
                thread.join();
        }
    } join{stop, third};

    Service echo;
    const std::string login = "GET /login?user=admin&password=secret HTTP/1.0\r\n\r\n";
    constexpr int kAttempts = 20;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        // The third host's own session request: the device answers it through the server with
        // its current session identifier.
        p2ptest::Bytes request = p2ptest::Message(P2P_SESSION_REQUEST, 464);
        Os_WriteLe32(request.data() + 4, 5000u + static_cast<uint32_t>(attempt));
        p2ptest::PutText(request, 8, "THIRD");
        p2ptest::PutText(request, 108, "CAM-1");
        Os_WriteLe32(request.data() + 356, 40);
        learner.Send(request, server);
        const p2ptest::Bytes answer = learner.Next(P2P_SESSION_REQUEST, 5000);
        ASSERT_EQ(answer.size(), 464u);
        learned = Os_ReadLe32(answer.data() + 4);
        const int spraying = rounds.load();
        ASSERT_TRUE(WaitUntil([&] { return rounds.load() > spraying; }, 10000));

        const int port = P2PTunnel_OpenTunnel("CAM-1", echo.Port(), 0);
        ASSERT_GT(port, 0);
        const auto p = static_cast<uint16_t>(port);
        ASSERT_TRUE(WaitUntil([&] { return P2PTunnel_GetTunnelState(p, nullptr) == 1; }, 20000));
        P2PTunnelInfo info = {};
        ASSERT_EQ(P2PTunnel_GetTunnelState(p, &info), 1);
        EXPECT_STREQ(info.peerAddress, "127.0.0.1");
        EXPECT_NE(info.peerPort, nearDevice.Port());
        int sock = Connect(p);
        ASSERT_NE(sock, NET_NO_SOCKET);
        const std::string data = login + Pattern(16 * 1024, static_cast<unsigned>(attempt));
        EXPECT_TRUE(Echo(sock, data) == data);
        Net_Close(&sock);
        EXPECT_TRUE(WaitUntil([] { return P2PTunnel_ConnectionCount() == 0; }, kWaitMs));
        EXPECT_EQ(P2PTunnel_CloseTunnel(p), 0);
    }
    EXPECT_EQ(echo.Accepted(), kAttempts);
    stop = true;
    third.join();
    EXPECT_EQ(heard.load(), 0) << "the third host heard from the client";
}

// The server forwards each session request once. When the one of either side is lost, the other
// side's repetition brings it again: the tunnel connects within a few seconds, not after the
// attempt has run out and the retry period (30 s here) has passed. The figure is printed.
struct LostRequestCase
{
    const char *name;
    bool device; // the device's request is lost, else the client's
};

class LostRequestTest : public TunnelTest, public ::testing::WithParamInterface<LostRequestCase>
{};

TEST_P(LostRequestTest, OneLostForwardedRequestCostsAboutASecond)
{
    P2PServerState client;
    P2PServer_Snapshot(&client);
    const std::string sender = GetParam().device ? "CAM-1" : client.ownId;
    ASSERT_FALSE(sender.empty());
    m_server.SetLoseForwarded(sender, 1);
    const auto start = std::chrono::steady_clock::now();
    const int port = P2PTunnel_OpenTunnel("CAM-1", 80, 0);
    ASSERT_GT(port, 0);
    const auto p = static_cast<uint16_t>(port);
    ASSERT_TRUE(WaitUntil([&] { return P2PTunnel_GetTunnelState(p, nullptr) == 1; }, 15000));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    std::printf("tunnel up %lld ms after it was opened, one forwarded request lost\n",
                static_cast<long long>(ms));
    RecordProperty("connect_ms", std::to_string(ms));
    int requests = 0;
    for (const p2pserver::Message &m : m_server.Messages())
        requests += m.command == P2P_SESSION_REQUEST && m.ownId == sender ? 1 : 0;
    EXPECT_GE(requests, 2) << "the lost request was not sent again";
}

INSTANTIATE_TEST_SUITE_P(Sides, LostRequestTest,
                         ::testing::Values(LostRequestCase{"DeviceRequestLost", true},
                                           LostRequestCase{"ClientRequestLost", false}),
                         [](const ::testing::TestParamInfo<LostRequestCase> &info) {
                             return std::string(info.param.name);
                         });

struct StateCase
{
    const char *name;
    const char *device;
    int state;
    std::function<void(p2pserver::Server &, PeerProgram &)> arrange; // before the attempt
    std::function<void(p2pserver::Server &, PeerProgram &)> after;   // once the session is up
};

class TunnelStateTest : public TunnelTest, public ::testing::WithParamInterface<StateCase>
{};

TEST_P(TunnelStateTest, ReportsHowTheLastSessionEnded)
{
    const StateCase &c = GetParam();
    if (c.arrange)
        c.arrange(m_server, m_peer);
    const int port = P2PTunnel_OpenTunnel(c.device, 80, 0);
    ASSERT_GT(port, 0);
    const auto p = static_cast<uint16_t>(port);
    if (c.after) {
        ASSERT_TRUE(WaitUntil([&] { return P2PTunnel_GetTunnelState(p, nullptr) == 1; }, 20000));
        c.after(m_server, m_peer);
    }
    EXPECT_TRUE(WaitUntil([&] { return P2PTunnel_GetTunnelState(p, nullptr) == c.state; }, 25000));
}

INSTANTIATE_TEST_SUITE_P(
    Codes, TunnelStateTest,
    ::testing::Values(
        StateCase{"RefusedByServer", "NOBODY", -4, nullptr, nullptr},
        StateCase{"TimedOut", "CAM-1", -2,
                  [](p2pserver::Server &s, PeerProgram &) { s.SetDrop(1004, true); }, nullptr},
        StateCase{"LostDevice", "CAM-1", -3, nullptr,
                  [](p2pserver::Server &, PeerProgram &peer) { peer.Stop(SIGKILL); }}),
    [](const ::testing::TestParamInfo<StateCase> &info) { return std::string(info.param.name); });

} // namespace
