// A decoder's digital channel tour through the adapter as the client loads it (dlopen of the
// shared library) against a simulated decoder on 127.0.0.1: an output's stay time, decode
// policy, audio/video decoding and sources of every device type the client writes come back as
// written, and each source reaches the decoder with a protocol it knows; the decoder's log shows
// the write as it arrived. A setting beyond the decoder's field for it fails the write, and
// nothing reaches the decoder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "OvrelSDK.h"
#include "devsim.h"
#include "kestrin_config.h"
#include "kestrin_wire.h"

namespace {

constexpr int kOutput = 2; // the decoder output written

std::string LibraryPath()
{
    const char *dist = std::getenv("CORVANE_DIST_DIR");
    return std::string(dist ? dist : ".") + "/bin/SDK/libOvrelSDK.so";
}

class TourTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        devsim::Options options;
        options.verbose = true;
        options.configReport = [this](const std::string &line) {
            std::lock_guard<std::mutex> g(m_logLock);
            m_log.push_back(line);
        };
        m_sim = std::make_unique<devsim::Simulator>(options);
        ASSERT_TRUE(m_sim->Start());
        ::setenv("KESTRIN_LAN_TARGETS", m_sim->LanTarget().c_str(), 1);
        ::setenv("KESTRIN_DIRECTORY", m_sim->DirectoryTarget().c_str(), 1);
        devsim::DeviceSpec decoder;
        decoder.name = "Wall Decoder";
        decoder.kind = KESTRIN_KIND_NVR;
        decoder.analogChannels = 0;
        decoder.digitalChannels = 4;
        m_dev = m_sim->AddDevice(decoder);
        ASSERT_GE(m_dev, 0);

        m_lib = ::dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_lib, nullptr) << ::dlerror();
        m_init = Sym<PFN_Ovrel_InitSDK>("Ovrel_InitSDK");
        m_uninit = Sym<PFN_Ovrel_UnInitSDK>("Ovrel_UnInitSDK");
        m_get = Sym<PFN_Ovrel_GetDevConfig>("Ovrel_GetDevConfig");
        m_set = Sym<PFN_Ovrel_SetDevConfig>("Ovrel_SetDevConfig");
        auto login = Sym<PFN_Ovrel_LoginDevice>("Ovrel_LoginDevice");
        m_logout = Sym<PFN_Ovrel_Logout>("Ovrel_Logout");
        ASSERT_TRUE(m_init && m_uninit && m_get && m_set && login && m_logout);
        ASSERT_TRUE(m_init(3));
        DEVICE_LOGIN_RESULT result{};
        m_login = login("127.0.0.1", m_sim->Port(m_dev), "admin", "", &result, 0);
        ASSERT_NE(m_login, 0);
    }

    void TearDown() override
    {
        if (m_lib) {
            if (m_login != 0)
                m_logout(m_login);
            if (m_uninit)
                m_uninit();
            ::dlclose(m_lib);
        }
        m_sim.reset();
    }

    template <typename F> F Sym(const char *name)
    {
        return reinterpret_cast<F>(::dlsym(m_lib, name));
    }

    // The whole client record with the output's entry as the decoder has it.
    std::vector<uint8_t> Read()
    {
        std::vector<uint8_t> record(sizeof(DIGI_CH_TOUR_CONFIG), 0);
        EXPECT_TRUE(m_get(m_login, DEV_CONFIG_DIGI_CH_TOUR, kOutput, nullptr, record.data(), 3000,
                          0, false));
        return record;
    }

    static DIGI_CH_TOUR_CHANNEL &Entry(std::vector<uint8_t> &record)
    {
        return reinterpret_cast<DIGI_CH_TOUR_CONFIG *>(record.data())->channels[kOutput];
    }

    // The decoder's own entry of the output.
    NET_CFG_TOUR Stored() const
    {
        NET_CFG_TOUR t{};
        std::vector<uint8_t> whole;
        if (m_sim->StoredConfig(m_dev, KESTRIN_CFG_TOUR, -1, &whole) &&
            whole.size() >= (kOutput + 1) * sizeof t)
            std::memcpy(&t, whole.data() + kOutput * sizeof t, sizeof t);
        return t;
    }

    int Writes() const
    {
        int n = 0;
        for (const devsim::Received &r : m_sim->ReceivedMessages(m_dev))
            n += r.type == uint16_t(kestrin::Msg::SetConfig) ? 1 : 0;
        return n;
    }

    std::vector<std::string> Log()
    {
        std::lock_guard<std::mutex> g(m_logLock);
        return m_log;
    }

    std::unique_ptr<devsim::Simulator> m_sim;
    int m_dev = -1;
    void *m_lib = nullptr;
    int m_login = 0;
    PFN_Ovrel_InitSDK m_init = nullptr;
    PFN_Ovrel_UnInitSDK m_uninit = nullptr;
    PFN_Ovrel_GetDevConfig m_get = nullptr;
    PFN_Ovrel_SetDevConfig m_set = nullptr;
    PFN_Ovrel_Logout m_logout = nullptr;
    std::mutex m_logLock;
    std::vector<std::string> m_log;
};

void Text(char *field, size_t size, const char *text)
{
    std::memset(field, 0, size);
    std::strncpy(field, text, size - 1);
}

// The client's device types: 0 a device of its own store, then the three the decoder reads as
// sources of other makers; with the decoder's protocol code each must reach it as.
struct Source
{
    int32_t devType;
    int32_t protocol;
    const char *name;
};
const Source kSources[] = {{0, KESTRIN_TOUR_PROTOCOL_NATIVE, "Front Door"},
                           {1, KESTRIN_TOUR_PROTOCOL_B, "Rtsp camera"},
                           {2, KESTRIN_TOUR_PROTOCOL_A, "T\xC3\xBCr 3"},
                           {5, KESTRIN_TOUR_PROTOCOL_C, "Gate"}};
constexpr int kSourceCount = 4;

void FillTour(DIGI_CH_TOUR_CHANNEL &e)
{
    e.Enable = 1;
    e.LinkMode = 1;
    e.StayTime = 25;
    e.DecodePolicy = -2;
    e.AVDecode = 1;
    e.CurIndex = 1;
    e.ItemCount = kSourceCount;
    for (int k = 0; k < kSourceCount; ++k) {
        DIGI_CH_TOUR_ITEM &i = e.Items[k];
        std::memset(&i, 0, sizeof i);
        i.Enable = k == 3 ? 0 : 1;
        Text(i.Name, sizeof i.Name, kSources[k].name);
        Text(i.Address, sizeof i.Address, "127.0.0.9");
        i.Port = 34567 + k;
        Text(i.UserName, sizeof i.UserName, "viewer");
        Text(i.PassWord, sizeof i.PassWord, "s3cret-word");
        i.DevType = kSources[k].devType;
        i.Channel = k + 4;
        i.StreamType = k % 2;
        i.Preset = 40 + k;
        i.PresetEnable = k % 2;
        i.Protocol = k == 2 ? 1 : 0;
    }
}

TEST_F(TourTest, SettingsAndSourcesOfEveryDeviceTypeComeBackAsWritten)
{
    std::vector<uint8_t> record = Read();
    // A fresh simulated decoder's output: ten seconds a source, default decoding, both.
    EXPECT_EQ(Entry(record).StayTime, 10);
    EXPECT_EQ(Entry(record).DecodePolicy, 0);
    EXPECT_EQ(Entry(record).AVDecode, 2);
    FillTour(Entry(record));
    m_sim->ClearReceived(m_dev);
    {
        std::lock_guard<std::mutex> g(m_logLock);
        m_log.clear();
    }
    ASSERT_TRUE(m_set(m_login, DEV_CONFIG_DIGI_CH_TOUR, kOutput, record.data(), 0, false));
    EXPECT_EQ(Writes(), 1);

    // What the decoder keeps: every setting, and a protocol it knows for every source.
    const NET_CFG_TOUR kept = Stored();
    EXPECT_EQ(kept.stayTime, 25);
    EXPECT_EQ(kept.decodePolicy, -2);
    EXPECT_EQ(kept.avDecode, 1);
    ASSERT_EQ(kept.count, kSourceCount);
    for (int k = 0; k < kSourceCount; ++k) {
        SCOPED_TRACE(kSources[k].name);
        EXPECT_EQ(kept.sources[k].protocol, kSources[k].protocol);
        EXPECT_EQ(kept.sources[k].preset, 40 + k);
        EXPECT_EQ(kept.sources[k].presetEnabled, k % 2);
        EXPECT_EQ(kept.sources[k].transport, k == 2 ? 1 : 0);
    }

    // Read back into a record of zeros: the values as written.
    std::vector<uint8_t> back = Read();
    const DIGI_CH_TOUR_CHANNEL &e = Entry(back);
    EXPECT_EQ(e.Enable, 1);
    EXPECT_EQ(e.LinkMode, 1);
    EXPECT_EQ(e.StayTime, 25);
    EXPECT_EQ(e.DecodePolicy, -2);
    EXPECT_EQ(e.AVDecode, 1);
    EXPECT_EQ(e.CurIndex, 1);
    ASSERT_EQ(e.ItemCount, kSourceCount);
    for (int k = 0; k < kSourceCount; ++k) {
        SCOPED_TRACE(kSources[k].name);
        const DIGI_CH_TOUR_ITEM &i = e.Items[k];
        EXPECT_EQ(i.Enable, k == 3 ? 0 : 1);
        EXPECT_STREQ(i.Name, kSources[k].name);
        EXPECT_STREQ(i.Address, "127.0.0.9");
        EXPECT_EQ(i.Port, 34567 + k);
        EXPECT_STREQ(i.UserName, "viewer");
        EXPECT_STREQ(i.PassWord, "s3cret-word");
        EXPECT_EQ(i.DevType, kSources[k].devType);
        EXPECT_EQ(i.Channel, k + 4);
        EXPECT_EQ(i.StreamType, k % 2);
        EXPECT_EQ(i.Preset, 40 + k);
        EXPECT_EQ(i.PresetEnable, k % 2);
        EXPECT_EQ(i.Protocol, k == 2 ? 1 : 0);
    }

    // The decoder's log: the write as it arrived, its settings and sources, no password.
    const std::vector<std::string> log = Log();
    std::string all;
    for (const std::string &line : log)
        all += line + "\n";
    auto has = [&](const std::string &line) {
        for (const std::string &l : log) {
            if (l == line)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(has("device 0: configuration write 79, channel 2, 2296 bytes: accepted")) << all;
    EXPECT_TRUE(has("device 0:   output 3: on, tour, stay 25 s, decode policy -2, decode audio, "
                    "shown source 2, 4 source(s)"))
        << all;
    EXPECT_TRUE(has("device 0:     source 1: on, \"Front Door\" at \"127.0.0.9\" port 34567 "
                    "channel 5, main stream, protocol 3 over TCP, user \"viewer\", password set, "
                    "no preset"))
        << all;
    EXPECT_TRUE(has("device 0:     source 2: on, \"Rtsp camera\" at \"127.0.0.9\" port 34568 "
                    "channel 6, sub stream, protocol 1 over TCP, user \"viewer\", password set, "
                    "preset 41"))
        << all;
    EXPECT_EQ(all.find("s3cret"), std::string::npos) << all;
}

// A setting beyond the decoder's field for it, or a source type it has no protocol for: the write
// fails before any traffic.
struct Unfit
{
    const char *name;
    std::function<void(DIGI_CH_TOUR_CHANNEL &)> change;
};

void PrintTo(const Unfit &u, std::ostream *os)
{
    *os << u.name;
}

class UnfitTour : public TourTest, public ::testing::WithParamInterface<Unfit>
{};

TEST_P(UnfitTour, IsRefusedAndNothingReachesTheDecoder)
{
    std::vector<uint8_t> record = Read();
    const NET_CFG_TOUR before = Stored();
    FillTour(Entry(record));
    GetParam().change(Entry(record));
    m_sim->ClearReceived(m_dev);
    EXPECT_FALSE(m_set(m_login, DEV_CONFIG_DIGI_CH_TOUR, kOutput, record.data(), 0, false));
    EXPECT_EQ(Writes(), 0);
    const NET_CFG_TOUR after = Stored();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, UnfitTour,
    ::testing::Values(
        Unfit{"StayTimeBeyond16Bits", [](DIGI_CH_TOUR_CHANNEL &e) { e.StayTime = 70000; }},
        Unfit{"NegativeStayTime", [](DIGI_CH_TOUR_CHANNEL &e) { e.StayTime = -1; }},
        Unfit{"DecodePolicyBeyondASignedByte",
              [](DIGI_CH_TOUR_CHANNEL &e) { e.DecodePolicy = -129; }},
        Unfit{"NegativeAVDecode", [](DIGI_CH_TOUR_CHANNEL &e) { e.AVDecode = -1; }},
        Unfit{"SourceTransportBeyondAByte",
              [](DIGI_CH_TOUR_CHANNEL &e) { e.Items[1].Protocol = 256; }},
        // Types without a decoder protocol (the TV wall's list once offered 3, 4
        // and 6-9): they would reach the decoder as protocol -1.
        Unfit{"SourceTypeWithoutAProtocol",
              [](DIGI_CH_TOUR_CHANNEL &e) { e.Items[1].DevType = 3; }},
        Unfit{"NegativeSourceType", [](DIGI_CH_TOUR_CHANNEL &e) { e.Items[0].DevType = -1; }}),
    [](const ::testing::TestParamInfo<Unfit> &info) { return std::string(info.param.name); });

} // namespace
