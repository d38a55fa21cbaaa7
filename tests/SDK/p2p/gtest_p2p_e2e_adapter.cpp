// A type-2 login through the adapter's exports to a simulated device that is reachable only
// through the device-side peer program: the tunnel client resolves the device ID to a local
// tunnel port, a live stream runs through it with every block intact, and the logout closes the
// tunnel port.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "DeviceSession.h"
#include "OvrelSDK.h"
#include "P2PNet.h"
#include "P2PPeerProgram.h"
#include "P2PSessionSlots.h"
#include "P2PSessionState.h"
#include "P2PTunnel.h"
#include "StreamFormat.h"
#include "devsim.h"
#include "p2pserver.h"

namespace {

namespace sf = streamformat;

// What one live stream delivered, checked block by block.
struct StreamCheck
{
    // Guards the fields below: the test polls them while the stream callback is still writing.
    std::mutex lock;
    bool sawHeader = false;
    int videoFrames = 0;
    int faults = 0;
    int gaps = 0;
    // -1 until the first frame; the 64-bit type keeps that apart from every 32-bit sequence
    // number.
    int64_t lastSequence = -1;

    void Take(const char *data, int length)
    {
        std::lock_guard<std::mutex> g(lock);
        const sf::ParsedBlock b =
            sf::ParseBlock(reinterpret_cast<const uint8_t *>(data), static_cast<size_t>(length));
        // Each callback has to bring exactly one whole block. Bytes left over or missing count as
        // a fault, and the rest of the state stays as it was.
        if (b.consumed != static_cast<size_t>(length)) {
            ++faults;
            return;
        }
        if (b.status == sf::ParseStatus::kSystemHeader) {
            // The system header may come only once per stream, so a second one is a fault.
            faults += sawHeader ? 1 : 0;
            sawHeader = true;
            return;
        }
        if (!sawHeader || b.status != sf::ParseStatus::kFrame) {
            ++faults;
            return;
        }
        // After 41 the next frame must be 42. The cast makes 0 the successor of 4294967295, so a
        // wrap is no gap.
        if (lastSequence >= 0 && b.frame.sequence != static_cast<uint32_t>(lastSequence + 1))
            ++gaps;
        // Taken over even after a gap, so one hole in the numbering is counted once and not again
        // for each later frame.
        lastSequence = b.frame.sequence;
        if (sf::IsVideoCodec(b.frame.codec))
            ++videoFrames;
    }
};

// The user pointer is the StreamCheck given to Ovrel_StartRealPlay, which therefore has to outlive
// the stream.
int OnData(int, int, const char *data, int length, void *user)
{
    static_cast<StreamCheck *>(user)->Take(data, length);
    return 0;
}

bool PortOpen(uint16_t port)
{
    int sock = Net_Socket(SOCK_STREAM);
    const bool open = Net_ConnectTimeout(sock, "127.0.0.1", port, 1) == 1;
    Net_Close(&sock);
    return open;
}

TEST(TunnelLogin, CloudIdLoginStreamsThroughTheTunnelAndLogoutClosesItsPort)
{
    ::setenv("KESTRIN_HEARTBEAT_MS", "500", 1);
    devsim::Simulator sim;
    ASSERT_TRUE(sim.Start());
    devsim::DeviceSpec spec;
    spec.analogChannels = 1;
    const int dev = sim.AddDevice(spec);
    ASSERT_GE(dev, 0);
    p2pserver::Server server;
    ASSERT_TRUE(server.Start(2));
    p2ptest::PeerProgram peer;
    ASSERT_TRUE(peer.Start(server.Port(0), "CLOUD-CAM-1", nullptr));
    // The login below needs the peer to be ready under this ID, so the client is not started
    // before this line appears.
    ASSERT_TRUE(peer.WaitLine("ready CLOUD-CAM-1", 15000));

    ASSERT_TRUE(Ovrel_InitSDK(3));
    P2PServer_SetPassWait(10);
    P2PSlot_SetLocalAddresses("127.0.0.1");
    ASSERT_TRUE(OVREL_InitP2PServerAddress("127.0.0.1", server.Port(0), "", "", 2));
    ASSERT_TRUE(p2ptest::WaitUntil([] { return P2PTunnel_GetServerState() == 1; }, 15000));

    DEVICE_LOGIN_RESULT r{};
    // The ID stands where an address would, while the port is the simulated device's own; the
    // tunnel's local port is read from the login record afterwards.
    const int login =
        Ovrel_LoginDevice("CLOUD-CAM-1", sim.Port(dev), "admin", "", &r, SDK_LOGIN_BY_TUNNEL);
    ASSERT_NE(login, 0);
    EXPECT_EQ(r.totalChannel, 1);
    LOGIN_RECORD record = NewLoginRecord();
    ASSERT_EQ(CDeviceSession::GetInstance()->FindLoginByName("CLOUD-CAM-1", &record), 0);
    EXPECT_EQ(record.loginHandle, login);
    EXPECT_EQ(record.loginType, 2);
    EXPECT_EQ(record.via, 0);
    const auto tunnelPort = static_cast<uint16_t>(record.localPort);
    ASSERT_NE(tunnelPort, 0);
    EXPECT_EQ(P2PTunnel_GetTunnelState(tunnelPort, nullptr), 1);

    StreamCheck check;
    int error = 0;
    const int live = Ovrel_StartRealPlay(login, 0, 0, 0, &OnData, &check, &error);
    ASSERT_NE(live, 0) << error;
    // Ten seconds of the stream through the tunnel: 250 pictures at 25 a second, however long a
    // loaded machine takes to carry them.
    constexpr int kTenSeconds = 250;
    EXPECT_TRUE(p2ptest::WaitUntil(
        [&] {
            std::lock_guard<std::mutex> g(check.lock);
            return check.videoFrames >= kTenSeconds;
        },
        120000));
    EXPECT_EQ(Ovrel_StopRealPlay(live, login, 0), 1);
    {
        std::lock_guard<std::mutex> g(check.lock);
        EXPECT_TRUE(check.sawHeader);
        EXPECT_EQ(check.faults, 0);
        EXPECT_EQ(check.gaps, 0);
        EXPECT_GE(check.videoFrames, kTenSeconds);
    }
    P2PTunnelStatistics stats = {};
    ASSERT_EQ(P2PTunnel_GetStatistics(tunnelPort, &stats), 0);
    // Everything here runs on one machine, so good frames alone would not prove the route. More
    // than 102400 bytes counted on the tunnel port show that the stream went through it. The count
    // is read before the logout takes the tunnel away.
    EXPECT_GT(stats.received, 100u * 1024u);

    // Shows that the probe can succeed, which gives the failed probe after the logout its meaning.
    EXPECT_TRUE(PortOpen(tunnelPort));
    Ovrel_Logout(login);
    EXPECT_EQ(P2PTunnel_GetTunnelState(tunnelPort, nullptr), -1);
    EXPECT_FALSE(PortOpen(tunnelPort));
    // The record is still found by name after the logout, but with its handle and local port back
    // at 0.
    ASSERT_EQ(CDeviceSession::GetInstance()->FindLoginByName("CLOUD-CAM-1", &record), 0);
    EXPECT_EQ(record.loginHandle, 0);
    EXPECT_EQ(record.localPort, 0);

    Ovrel_UnInitSDK();
    P2PTunnel_Stop();
    P2PSlot_SetLocalAddresses(nullptr);
    peer.Stop(SIGTERM);
    server.Stop();
    sim.Stop();
}

} // namespace
