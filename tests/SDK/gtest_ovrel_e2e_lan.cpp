// LAN search, settings over the LAN and the device clock through the adapter, its vendor layer
// and simulated devices on 127.0.0.1 (the LAN targets point at the simulator's loopback socket).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "OvrelSDK.h"
#include "devsim.h"
#include "kestrin.h"

namespace {

// Given to Ovrel_InitSDK here and expected back in devFac of a found device.
constexpr int kFactory = 6;

// Gives each test its own simulator and a freshly initialised SDK. A fatal failure in SetUp skips
// the test body, but TearDown still runs.
class LanTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The simulator has to run first, because the search target put into the environment is
        // read from it, and the variable is in place before the SDK is initialised.
        ASSERT_TRUE(m_sim.Start());
        ::setenv("KESTRIN_LAN_TARGETS", m_sim.LanTarget().c_str(), 1);
        ASSERT_TRUE(Ovrel_InitSDK(kFactory));
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the SDK is closed while the simulator it talks to is still
        // running.
        Ovrel_UnInitSDK();
        m_sim.Stop();
    }
    int AddDevice(int kind = KESTRIN_KIND_DVR)
    {
        devsim::DeviceSpec spec;
        spec.kind = kind;
        return m_sim.AddDevice(spec);
    }
    // Searches with a caller's array whose entries are pre-filled with marks.
    std::vector<DEVICE_SEARCH_INFO> Search(int *count)
    {
        // The search call is given no array size, so the array holds OVREL_SEARCH_MAX entries
        // however few devices the test adds.
        std::vector<DEVICE_SEARCH_INFO> found(OVREL_SEARCH_MAX);
        for (auto &f : found) {
            // No byte of the fill is zero, so a string the adapter left unwritten or unterminated
            // fails its comparison. devType gets its own mark, -9, which the kind test looks for.
            std::memset(&f, 0x5a, sizeof f);
            f.devType = -9;
        }
        EXPECT_TRUE(Ovrel_SearchDevice(found.data(), count, 300));
        return found;
    }
    // All simulated devices are searched on the same loopback address, so the port tells them
    // apart. The result points into `found` and dies when that vector is assigned again; null
    // means no match among the first `count` entries.
    const DEVICE_SEARCH_INFO *Entry(const std::vector<DEVICE_SEARCH_INFO> &found, int count,
                                    int device)
    {
        for (int i = 0; i < count; ++i)
            if (found[static_cast<size_t>(i)].port == m_sim.Port(device))
                return &found[static_cast<size_t>(i)];
        return nullptr;
    }
    devsim::Simulator m_sim;
};

// One vendor device kind and the devType the search must give for it. The last case, kind 9, has
// no matching type, so the -9 written by Search must survive.
struct KindCase
{
    int vendorKind;
    int devType; // -9: the caller's value stays
};

class SearchKind : public LanTest, public ::testing::WithParamInterface<KindCase>
{};

TEST_P(SearchKind, FillsTheFieldsOfTheFoundDevice)
{
    int dev = AddDevice(GetParam().vendorKind);
    ASSERT_GE(dev, 0);
    int count = 0;
    auto found = Search(&count);
    ASSERT_EQ(count, 1);
    const DEVICE_SEARCH_INFO &e = found[0];
    EXPECT_EQ(e.devType, GetParam().devType);
    EXPECT_EQ(e.devFac, kFactory);
    EXPECT_STREQ(e.ip, "127.0.0.1");
    EXPECT_EQ(e.port, m_sim.Port(dev));
    EXPECT_STREQ(e.mac, m_sim.Mac(dev).c_str());
    EXPECT_STREQ(e.user, "admin");
    // Compares the whole array, not just its first byte: with the 0x5a fill, an adapter that only
    // wrote a terminator would fail here.
    EXPECT_EQ(std::vector<char>(e.password, e.password + sizeof e.password),
              std::vector<char>(sizeof e.password, 0));
    EXPECT_EQ(static_cast<uint8_t>(e.name[0]), 0x5a) << "the name is not the adapter's to write";
    // The device's own network record, whole.
    const uint8_t loopback[4] = {127, 0, 0, 1};
    EXPECT_EQ(std::memcmp(e.netConfig.ip, loopback, 4), 0);
    EXPECT_EQ(e.netConfig.port, e.port);
    EXPECT_STREQ(e.netConfig.mac, m_sim.Mac(dev).c_str());
    EXPECT_EQ(found[1].devType, -9) << "entries past the count untouched";
}

INSTANTIATE_TEST_SUITE_P(Kinds, SearchKind,
                         ::testing::Values(KindCase{KESTRIN_KIND_DVR, DEVICE_TYPE_DVR},
                                           KindCase{KESTRIN_KIND_NVR, DEVICE_TYPE_NVR},
                                           KindCase{KESTRIN_KIND_IPC, DEVICE_TYPE_IPC},
                                           KindCase{KESTRIN_KIND_HVR, DEVICE_TYPE_HVR},
                                           KindCase{KESTRIN_KIND_IVR, DEVICE_TYPE_IVR},
                                           KindCase{KESTRIN_KIND_MVR, DEVICE_TYPE_MVR},
                                           KindCase{9, -9}));

// Follows one settings change through search, send, storage on the device and a second search,
// then tries a refusing device and an unknown MAC. Two devices are needed to show that the change
// reaches just one.
TEST_F(LanTest, NetworkChangeReachesTheDeviceWithThatMacAndReportsItsAnswer)
{
    int a = AddDevice(), b = AddDevice(KESTRIN_KIND_IPC);
    int count = 0;
    auto found = Search(&count);
    ASSERT_EQ(count, 2);
    // Used only until the next Search, whose result replaces the vector this points into.
    const DEVICE_SEARCH_INFO *eb = Entry(found, count, b);
    ASSERT_NE(eb, nullptr);

    // As the client builds it: the found record with a new address and port.
    Zelm_CONFIG_NET_COMMON changed = eb->netConfig;
    const uint8_t address[4] = {127, 0, 0, 9};
    std::memcpy(changed.ip, address, 4);
    changed.port = 8000;
    m_sim.ClearReceived(b);
    // The call carries neither login nor address: the MAC inside the record picks the device. The
    // result 1 means the device accepted.
    EXPECT_EQ(OVREL_SetConfigOverNet(1, -1, &changed, sizeof changed, 10000), 1);
    auto got = m_sim.ReceivedMessages(b);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].command, 20) << "kind 1 goes out as command 20";
    EXPECT_EQ(got[0].channel, -1);
    std::vector<uint8_t> stored;
    ASSERT_TRUE(m_sim.StoredConfig(b, 20, -1, &stored));
    ASSERT_EQ(stored.size(), sizeof changed);
    EXPECT_EQ(std::memcmp(stored.data(), &changed, sizeof changed), 0);
    EXPECT_FALSE(m_sim.StoredConfig(a, 20, -1, &stored)) << "only the device with that MAC changes";

    // A later search shows the new settings.
    found = Search(&count);
    // Address and port have just been changed, so the device is looked up by its MAC, which the
    // change left alone.
    const DEVICE_SEARCH_INFO *again = nullptr;
    for (int i = 0; i < count; ++i)
        if (m_sim.Mac(b) == found[static_cast<size_t>(i)].mac)
            again = &found[static_cast<size_t>(i)];
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(again->ip, "127.0.0.9");
    EXPECT_EQ(again->port, 8000);

    // The device refuses: its answer comes back as a failure, and nothing changes.
    m_sim.SetConfigResult(a, 20, KESTRIN_ERR_REFUSED);
    const DEVICE_SEARCH_INFO *ea = Entry(found, count, a);
    ASSERT_NE(ea, nullptr);
    Zelm_CONFIG_NET_COMMON refused = ea->netConfig;
    refused.port = 8001;
    // Neither 1, the success value seen above, nor 0 is accepted, so the refusal must come back as
    // some other code.
    int r = OVREL_SetConfigOverNet(1, -1, &refused, sizeof refused, 10000);
    EXPECT_NE(r, 0);
    EXPECT_NE(r, 1);
    EXPECT_FALSE(m_sim.StoredConfig(a, 20, -1, &stored));

    // No device has that MAC: no answer within the wait.
    Zelm_CONFIG_NET_COMMON stranger = ea->netConfig;
    std::strcpy(stranger.mac, "02:00:00:00:00:01");
    // Calls the vendor layer directly, so it passes command 20 itself instead of kind 1, can wait
    // just 300 and can read the vendor's own error code.
    EXPECT_EQ(Kestrin_SetConfigOverNet(20, -1, &stranger, sizeof stranger, 300), -1);
    EXPECT_EQ(Kestrin_GetLastError(), KESTRIN_ERR_TIMEOUT);
}

TEST_F(LanTest, TimeSyncWritesThisComputersLocalTime)
{
    int dev = AddDevice();
    DEVICE_LOGIN_RESULT result{};
    int login = Ovrel_LoginDevice("127.0.0.1", m_sim.Port(dev), "admin", "", &result, 0);
    ASSERT_NE(login, 0);
    // Drops what the login sent, so the single message counted below is the time setting.
    m_sim.ClearReceived(dev);
    // The two readings bracket the call. They are whole seconds, so the bounds are inclusive: a
    // call that finishes within one second gives before == sent == after.
    std::time_t before = std::time(nullptr);
    ASSERT_TRUE(Ovrel_SynDeviceTime(login));
    std::time_t after = std::time(nullptr);
    auto got = m_sim.ReceivedMessages(dev);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].command, 45);
    EXPECT_EQ(got[0].channel, -1);
    std::vector<uint8_t> stored;
    ASSERT_TRUE(m_sim.StoredConfig(dev, 45, -1, &stored));
    // The record is 32 bytes; the time is read from its start and the last four bytes must be
    // zero.
    ASSERT_EQ(stored.size(), 32u);
    EXPECT_EQ(std::vector<uint8_t>(stored.begin() + 28, stored.end()), std::vector<uint8_t>(4, 0));
    NET_TIME_EX t;
    std::memcpy(&t, stored.data(), sizeof t);
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so June 2024 becomes 124 and 5.
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    // Lets mktime work out whether daylight saving applies, since the record is read as local
    // time.
    tm.tm_isdst = -1;
    std::time_t sent = std::mktime(&tm);
    EXPECT_GE(sent, before);
    EXPECT_LE(sent, after);
    EXPECT_EQ(t.weekday, 0) << "left as the zeroed record has it, never unset memory";

    // The device refuses the time: false.
    m_sim.SetConfigResult(dev, 45, KESTRIN_ERR_REFUSED);
    EXPECT_FALSE(Ovrel_SynDeviceTime(login));
    EXPECT_FALSE(Ovrel_SynDeviceTime(424242)) << "no such login";
    Ovrel_Logout(login);
}

TEST_F(LanTest, IoControlFailsWithoutReachingTheDevice)
{
    int dev = AddDevice();
    DEVICE_LOGIN_RESULT result{};
    int login = Ovrel_LoginDevice("127.0.0.1", m_sim.Port(dev), "admin", "", &result, 0);
    ASSERT_NE(login, 0);
    m_sim.ClearReceived(dev);
    uint8_t output[4] = {1, 0, 1, 0}; // output 1 on
    EXPECT_FALSE(Ovrel_IoControl(login, 1, output, sizeof output));
    // The login traffic was cleared before the call, so an empty list shows that the request was
    // turned down without a message to the device.
    EXPECT_TRUE(m_sim.ReceivedMessages(dev).empty());
    Ovrel_Logout(login);
}

} // namespace
