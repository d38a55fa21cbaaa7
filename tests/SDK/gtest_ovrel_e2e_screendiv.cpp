// A decoder's screen division through the adapter against a simulated device on 127.0.0.1: a
// division written is what the device keeps and what a later read (also a new login) returns.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "OvrelSDK.h"
#include "devsim.h"
#include "kestrin.h"
#include "kestrin_config.h"

namespace {

class ScreenDivisionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("KESTRIN_HEARTBEAT_MS", "500", 1); // three missed answers: lost after 1.5 s
        ASSERT_TRUE(m_sim.Start());
        ASSERT_TRUE(Ovrel_InitSDK(3));
        m_dev = m_sim.AddDevice(devsim::DeviceSpec());
        ASSERT_GE(m_dev, 0);
        m_login = Login();
        ASSERT_NE(m_login, 0);
    }
    void TearDown() override
    {
        Ovrel_UnInitSDK();
        m_sim.Stop();
    }
    int Login()
    {
        DEVICE_LOGIN_RESULT r{};
        return Ovrel_LoginDevice("127.0.0.1", m_sim.Port(m_dev), "admin", "", &r, 0);
    }
    std::vector<uint8_t> Read(int login)
    {
        std::vector<uint8_t> out(DEV_CONFIG_SCREEN_DIVISION_SIZE, 0xEE);
        EXPECT_TRUE(Ovrel_GetDevConfig(login, DEV_CONFIG_SCREEN_DIVISION, -1, nullptr, out.data(),
                                       1000, 0, false));
        return out;
    }
    devsim::Simulator m_sim;
    int m_dev = -1;
    int m_login = 0;
};

int32_t Int(const std::vector<uint8_t> &r, size_t at)
{
    int32_t v;
    std::memcpy(&v, r.data() + at, sizeof v);
    return v;
}

// A fresh decoder shows one channel; every byte of the record comes from the device.
TEST_F(ScreenDivisionTest, FreshDeviceReadsAsOneChannel)
{
    const std::vector<uint8_t> r = Read(m_login);
    EXPECT_EQ(r, std::vector<uint8_t>(DEV_CONFIG_SCREEN_DIVISION_SIZE, 0));
}

// Mode at 4, channel mask at 8, the channel at byte 12; the rest is the device's and comes back.
TEST_F(ScreenDivisionTest, DivisionWrittenIsReadBack)
{
    std::vector<uint8_t> d = Read(m_login);
    for (size_t i = 17; i < d.size(); ++i)
        d[i] = static_cast<uint8_t>('A' + i % 26);
    const int32_t mode = 2;
    const uint32_t mask = 0x0F;
    std::memcpy(d.data() + 4, &mode, 4);
    std::memcpy(d.data() + 8, &mask, 4);
    d[12] = 3;
    ASSERT_TRUE(Ovrel_SetDevConfig(m_login, DEV_CONFIG_SCREEN_DIVISION, -1, d.data(), 0, false));

    EXPECT_EQ(Read(m_login), d);
    // The device keeps it: a second session reads the same record.
    const int second = Login();
    ASSERT_NE(second, 0);
    const std::vector<uint8_t> again = Read(second);
    EXPECT_EQ(Int(again, 4), 2);
    EXPECT_EQ(again, d);
    Ovrel_Logout(second);
}

// The division belongs to the whole device: a single channel is refused both ways, and a device
// that refuses the write is reported as a failure.
TEST_F(ScreenDivisionTest, OneChannelAndRefusedWritesFail)
{
    std::vector<uint8_t> d(DEV_CONFIG_SCREEN_DIVISION_SIZE, 0);
    EXPECT_FALSE(Ovrel_GetDevConfig(m_login, DEV_CONFIG_SCREEN_DIVISION, 0, nullptr, d.data(), 1000,
                                    0, false));
    EXPECT_FALSE(Ovrel_SetDevConfig(m_login, DEV_CONFIG_SCREEN_DIVISION, 0, d.data(), 0, false));
    m_sim.SetConfigResult(m_dev, KESTRIN_CFG_SCREEN_DIVISION, KESTRIN_ERR_REFUSED);
    d[4] = 2;
    EXPECT_FALSE(Ovrel_SetDevConfig(m_login, DEV_CONFIG_SCREEN_DIVISION, -1, d.data(), 0, false));
}

} // namespace
