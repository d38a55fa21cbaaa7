// PTZ commands through the adapter and its vendor layer, as the simulated device receives them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "OvrelSDK.h"
#include "devsim.h"
#include "kestrin.h"
#include "kestrin_wire.h"

namespace {

struct PtzCase
{
    int command;
    int param1, param2, param3;
    bool stop;
    int code; // vendor code the device receives; -1: refused, nothing sent
    int a1, a2, a3;
};

class PtzDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_sim.Start());
        ::setenv("KESTRIN_LAN_TARGETS", m_sim.LanTarget().c_str(), 1);
        m_dev = m_sim.AddDevice(devsim::DeviceSpec());
        ASSERT_GE(m_dev, 0);
        ASSERT_TRUE(Ovrel_InitSDK(3));
        DEVICE_LOGIN_RESULT r{};
        m_login = Ovrel_LoginDevice("127.0.0.1", m_sim.Port(m_dev), "admin", "", &r, 0);
        ASSERT_NE(m_login, 0);
    }
    void TearDown() override
    {
        Ovrel_UnInitSDK();
        m_sim.Stop();
    }
    devsim::Simulator m_sim;
    int m_dev = -1;
    int m_login = 0;
};

class PtzTest : public PtzDevice, public ::testing::WithParamInterface<PtzCase>
{};

TEST_P(PtzTest, CommandReachesTheDeviceAsItsVendorCode)
{
    const PtzCase &c = GetParam();
    PTZ_PARAM p{};
    p.param1 = c.param1;
    p.param2 = c.param2;
    p.param3 = c.param3;
    p.stop = c.stop ? 1 : 0;
    m_sim.ClearReceived(m_dev);
    bool ok = Ovrel_SendPtzCtrl(m_login, 2, c.command, &p, nullptr, 1, false);
    std::vector<devsim::Received> got;
    for (auto &r : m_sim.ReceivedMessages(m_dev))
        if (r.type == static_cast<uint16_t>(kestrin::Msg::Ptz))
            got.push_back(r);
    if (c.code < 0) {
        EXPECT_FALSE(ok);
        EXPECT_TRUE(got.empty()) << "a refused command sends nothing";
        return;
    }
    EXPECT_TRUE(ok);
    ASSERT_EQ(got.size(), 1u);
    kestrin::Reader rd(got[0].body);
    EXPECT_EQ(rd.I32(), 2); // channel
    EXPECT_EQ(rd.I32(), c.code);
    EXPECT_EQ(rd.I32(), c.a1);
    EXPECT_EQ(rd.I32(), c.a2);
    EXPECT_EQ(rd.I32(), c.a3);
    EXPECT_EQ(rd.U8(), c.stop ? 1 : 0);
    EXPECT_TRUE(rd.ok());
}

// Every code of the table with parameters (4, 7, 9): directions send (7 / 2 + 1, param1, param3),
// diagonals the halved speed twice, trace points and the trace (param1, param2, param3), every
// other code (param2, param1, param3).
INSTANTIATE_TEST_SUITE_P(
    Table, PtzTest,
    ::testing::Values(
        PtzCase{0, 4, 7, 9, false, 0, 4, 4, 9}, PtzCase{1, 4, 7, 9, false, 1, 4, 4, 9},
        PtzCase{2, 4, 7, 9, false, 2, 4, 4, 9}, PtzCase{3, 4, 7, 9, false, 3, 4, 4, 9},
        PtzCase{4, 4, 7, 9, false, 9, 7, 4, 9}, PtzCase{5, 4, 7, 9, false, 8, 7, 4, 9},
        PtzCase{6, 4, 7, 9, false, 11, 7, 4, 9}, PtzCase{7, 4, 7, 9, false, 10, 7, 4, 9},
        PtzCase{8, 4, 7, 9, false, 12, 7, 4, 9}, PtzCase{9, 4, 7, 9, false, 13, 7, 4, 9},
        PtzCase{11, 4, 7, 9, false, 19, 7, 4, 9}, PtzCase{12, 4, 7, 9, false, 17, 7, 4, 9},
        PtzCase{13, 4, 7, 9, false, 18, 7, 4, 9}, PtzCase{14, 4, 7, 9, false, 28, 4, 7, 9},
        PtzCase{32, 4, 7, 9, false, 4, 4, 4, 9}, PtzCase{33, 4, 7, 9, false, 6, 4, 4, 9},
        PtzCase{34, 4, 7, 9, false, 5, 4, 4, 9}, PtzCase{35, 4, 7, 9, false, 7, 4, 4, 9},
        PtzCase{37, 4, 7, 9, false, 26, 4, 7, 9}, PtzCase{38, 4, 7, 9, false, 27, 4, 7, 9},
        PtzCase{39, 4, 7, 9, false, 30, 4, 7, 9}, PtzCase{40, 4, 7, 9, false, 20, 7, 4, 9},
        PtzCase{41, 4, 7, 9, false, 21, 7, 4, 9}, PtzCase{42, 4, 7, 9, false, 22, 7, 4, 9},
        PtzCase{43, 4, 7, 9, false, 23, 7, 4, 9}, PtzCase{44, 4, 7, 9, false, 24, 7, 4, 9},
        PtzCase{45, 4, 7, 9, false, 25, 7, 4, 9}));

INSTANTIATE_TEST_SUITE_P(
    Edges, PtzTest,
    ::testing::Values(PtzCase{0, 5, -3, 9, false, 0, 0, 5, 9},  // division towards zero
                      PtzCase{3, 1, 8, 0, true, 3, 5, 1, 0},    // stop flag passed on
                      PtzCase{14, 1, 2, 3, true, 29, 1, 2, 3},  // trace stops with code 29
                      PtzCase{10, 1, 1, 1, false, -1, 0, 0, 0}, // preset read: refused
                      PtzCase{15, 1, 1, 1, false, -1, 0, 0, 0},
                      PtzCase{16, 1, 1, 1, false, -1, 0, 0, 0},
                      PtzCase{31, 1, 1, 1, false, -1, 0, 0, 0},
                      PtzCase{36, 1, 1, 1, false, -1, 0, 0, 0}, // cruise read: refused
                      PtzCase{46, 1, 1, 1, false, -1, 0, 0, 0},
                      PtzCase{-1, 1, 1, 1, false, -1, 0, 0, 0}));

// Presets, the tour and movements as the client sends them, and the device's own refusals.
TEST_F(PtzDevice, PresetsAndTourChangeTheCamerasState)
{
    auto send = [&](int command, int p1, int p2, int p3, bool stop, int channel = 1) {
        PTZ_PARAM p{};
        p.param1 = p1;
        p.param2 = p2;
        p.param3 = p3;
        p.stop = stop ? 1 : 0;
        return Ovrel_SendPtzCtrl(m_login, channel, command, &p, nullptr, 1, false);
    };
    EXPECT_TRUE(send(12, 0, 5, 0, false));  // add preset 5
    EXPECT_TRUE(send(12, 0, 7, 0, false));  // add preset 7
    EXPECT_TRUE(send(13, 0, 5, 0, false));  // delete preset 5
    EXPECT_TRUE(send(11, 0, 7, 0, false));  // go to preset 7
    EXPECT_TRUE(send(37, 2, 7, 10, false)); // tour 2: preset 7
    EXPECT_TRUE(send(37, 2, 9, 10, false)); // tour 2: preset 9
    EXPECT_TRUE(send(38, 2, 9, 0, false));  // tour 2 without preset 9
    EXPECT_TRUE(send(14, 2, 0, 0, false));  // run tour 2
    auto s = m_sim.Ptz(m_dev, 1);
    EXPECT_EQ(s.presets, std::vector<int>{7});
    EXPECT_EQ(s.lastPreset, 7);
    EXPECT_EQ(s.tourPoints, (std::vector<std::pair<int, int>>{{2, 7}}));
    EXPECT_EQ(s.runningTour, 2);
    EXPECT_TRUE(send(14, 2, 0, 0, true)); // stop the tour
    EXPECT_TRUE(send(1, 8, 8, 0, false)); // down, speed 8
    s = m_sim.Ptz(m_dev, 1);
    EXPECT_EQ(s.runningTour, -1);
    EXPECT_EQ(s.moving, 1);
    EXPECT_EQ(s.speed, 5);
    EXPECT_TRUE(send(1, 8, 8, 0, true));
    EXPECT_EQ(m_sim.Ptz(m_dev, 1).moving, -1);
    EXPECT_TRUE(send(39, 2, 0, 0, false)); // clear tour 2
    EXPECT_TRUE(m_sim.Ptz(m_dev, 1).tourPoints.empty());
    EXPECT_TRUE(m_sim.Ptz(m_dev, 0).presets.empty()) << "another channel keeps its own state";

    // The device refuses a preset it cannot hold and a channel it does not have: false.
    EXPECT_FALSE(send(12, 0, 0, 0, false));
    EXPECT_FALSE(send(12, 0, 256, 0, false));
    EXPECT_FALSE(send(0, 4, 4, 0, false, 9));
    EXPECT_EQ(m_sim.Ptz(m_dev, 1).presets, std::vector<int>{7});
}

// The simulated camera's view follows its pan and tilt (so that its pictures show them) and comes
// back with a preset set where it was.
TEST_F(PtzDevice, MovementsMoveTheViewAndPresetsBringItBack)
{
    auto send = [&](int command, int p2, bool stop) {
        PTZ_PARAM p{};
        p.param2 = p2;
        p.stop = stop ? 1 : 0;
        return Ovrel_SendPtzCtrl(m_login, 0, command, &p, nullptr, 1, false);
    };
    EXPECT_FALSE(m_sim.Ptz(m_dev, 0).steered) << "its pictures stay as cheap as they are";
    EXPECT_TRUE(send(12, 1, false)); // preset 1 where the camera started
    EXPECT_TRUE(m_sim.Ptz(m_dev, 0).steered);
    EXPECT_TRUE(send(0, 8, false)); // up
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_TRUE(send(0, 8, true));
    const auto up = m_sim.Ptz(m_dev, 0);
    EXPECT_EQ(up.viewX, 0);
    EXPECT_LT(up.viewY, -5);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(m_sim.Ptz(m_dev, 0).viewY, up.viewY) << "a stopped camera stays";
    EXPECT_TRUE(send(35, 8, false)); // down and right
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_TRUE(send(35, 8, true));
    const auto diagonal = m_sim.Ptz(m_dev, 0);
    EXPECT_GT(diagonal.viewX, 5);
    EXPECT_GT(diagonal.viewY, up.viewY);
    EXPECT_TRUE(send(11, 1, false)); // back to preset 1
    EXPECT_EQ(m_sim.Ptz(m_dev, 0).viewX, 0);
    EXPECT_EQ(m_sim.Ptz(m_dev, 0).viewY, 0);
}

TEST(PtzIo, IoControlAlwaysFails)
{
    uint32_t io = 0x0101;
    EXPECT_FALSE(Ovrel_IoControl(1001, 1, &io, sizeof io));
}

} // namespace
