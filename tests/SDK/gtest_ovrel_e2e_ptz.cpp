// PTZ commands through the adapter and its vendor layer, as the simulated device receives them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "OvrelSDK.h"
#include "devsim.h"
#include "kestrin.h"
#include "kestrin_wire.h"

namespace {

struct PtzCase {
    int command;
    int param1, param2, param3;
    bool stop;
    int code;          // vendor code the device receives; -1: refused, nothing sent
    int a1, a2, a3;
};

class PtzTest : public ::testing::TestWithParam<PtzCase> {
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

TEST_P(PtzTest, CommandReachesTheDeviceAsItsVendorCode)
{
    const PtzCase& c = GetParam();
    PTZ_PARAM p{};
    p.param1 = c.param1;
    p.param2 = c.param2;
    p.param3 = c.param3;
    p.stop = c.stop ? 1 : 0;
    m_sim.ClearReceived(m_dev);
    bool ok = Ovrel_SendPtzCtrl(m_login, 2, c.command, &p, nullptr, 1, false);
    std::vector<devsim::Received> got;
    for (auto& r : m_sim.ReceivedMessages(m_dev))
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
    EXPECT_EQ(rd.I32(), 2);       // channel
    EXPECT_EQ(rd.I32(), c.code);
    EXPECT_EQ(rd.I32(), c.a1);
    EXPECT_EQ(rd.I32(), c.a2);
    EXPECT_EQ(rd.I32(), c.a3);
    EXPECT_EQ(rd.U8(), c.stop ? 1 : 0);
    EXPECT_TRUE(rd.ok());
}

INSTANTIATE_TEST_SUITE_P(
    Codes, PtzTest,
    ::testing::Values(PtzCase{0, 5, 7, 9, false, 0, 4, 5, 9},     // direction: param2 / 2 + 1
                      PtzCase{0, 5, -3, 9, false, 0, 0, 5, 9},    // division towards zero
                      PtzCase{3, 1, 8, 0, true, 3, 5, 1, 0},
                      PtzCase{32, 1, 6, 2, false, 4, 4, 4, 2},    // diagonal: one speed on both axes
                      PtzCase{14, 1, 2, 3, false, 28, 1, 2, 3},
                      PtzCase{14, 1, 2, 3, true, 29, 1, 2, 3},    // trace stops with code 29
                      PtzCase{12, 4, 6, 1, false, 17, 6, 4, 1},   // add a point: param2, param1, param3
                      PtzCase{37, 4, 6, 1, false, 26, 4, 6, 1},
                      PtzCase{45, 4, 6, 1, false, 25, 6, 4, 1},
                      PtzCase{10, 1, 1, 1, false, -1, 0, 0, 0},   // preset read: refused
                      PtzCase{36, 1, 1, 1, false, -1, 0, 0, 0},   // cruise read: refused
                      PtzCase{46, 1, 1, 1, false, -1, 0, 0, 0}));

TEST(PtzIo, IoControlAlwaysFails)
{
    uint32_t io = 0x0101;
    EXPECT_FALSE(Ovrel_IoControl(1001, 1, &io, sizeof io));
}

} // namespace
