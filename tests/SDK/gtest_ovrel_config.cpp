// Configuration commands against a scripted vendor table: commands and channels that are refused
// make no vendor call, and the steps whose outcome depends on the vendor's answers (firmware
// generations, a device that must restart, the clock, texts that are no UTF-8, source counts).
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "ConfigRecords.h"
#include "DeviceSession.h"
#include "OvrelSDK.h"
#include "VendorTable.h"
#include "kestrin_config.h"

namespace {

// The fake read and write functions check that this handle reaches the vendor unchanged; the other
// fakes ignore their login argument.
constexpr int kLogin = 7;

// One vendor call as a fake recorded it. The ordinal is the table slot: 10 reads a configuration,
// 11 writes one, 13 queries a list, 36 controls the device and 59 reads a block. For 36 the
// command field holds the control value and for 59 the kind; fields that a call has no argument
// for are 0.
struct Call
{
    int ordinal;
    int command;
    int channel;
    int size;
    int waitMs;
    std::vector<uint8_t> data; // what a write sent
};

// What the scripted vendor answers and what it was asked.
struct Vendor
{
    // Kept in call order, so tests can check positions as well as counts. Clearing it between
    // steps also resets what FakeGetConfig counts as an earlier read.
    std::vector<Call> calls;
    std::map<int, std::vector<uint8_t>> records; // answers of reads by command, zeros otherwise
    // Takes effect from the second logged read of the command, so a test can give one answer
    // before a write and another when the SDK reads back.
    std::map<int, std::vector<uint8_t>> second;  // a later read of the command answers this
    std::map<int, int> setResults;               // by command, 1 otherwise
    bool controlResult = true;
    int returned = -1; // the length a read reports, -1: the size asked for
};
// The fakes are plain functions without a context argument, so script and log have to be global.
// SetUp replaces the whole object before each test.
Vendor g_vendor;

// Logs the read first and then picks its answer: the second script if this command was read
// before, otherwise the first script, otherwise none. Reads report success in each case.
int FakeGetConfig(int login, int command, int channel, void *buffer, int size, int *returned,
                  int waitMs)
{
    EXPECT_EQ(login, kLogin);
    g_vendor.calls.push_back({10, command, channel, size, waitMs, {}});
    std::vector<uint8_t> *answer = nullptr;
    auto later = g_vendor.second.find(command);
    bool asked = false;
    // The bound leaves out the last entry, which is the read just logged. On the first read the
    // log may hold one entry, the loop does not run and asked stays false.
    for (size_t i = 0; i + 1 < g_vendor.calls.size(); ++i)
        asked = asked || (g_vendor.calls[i].ordinal == 10 && g_vendor.calls[i].command == command);
    if (asked && later != g_vendor.second.end())
        answer = &later->second;
    else if (g_vendor.records.count(command))
        answer = &g_vendor.records[command];
    // Copies the shorter of answer and buffer, so neither is overrun. A short answer leaves the
    // rest of the buffer as the caller passed it, and with no script the buffer is not touched.
    if (answer)
        std::memcpy(buffer, answer->data(), std::min(answer->size(), static_cast<size_t>(size)));
    *returned = g_vendor.returned >= 0 ? g_vendor.returned : size;
    return 1;
}

int FakeSetConfig(int login, int command, int channel, const void *buffer, int size, int waitMs)
{
    EXPECT_EQ(login, kLogin);
    const uint8_t *p = static_cast<const uint8_t *>(buffer);
    // Copies the bytes now, because the SDK's buffer need not exist any more when the test looks
    // at the log.
    g_vendor.calls.push_back(
        {11, command, channel, size, waitMs, std::vector<uint8_t>(p, p + size)});
    auto it = g_vendor.setResults.find(command);
    return it == g_vendor.setResults.end() ? 1 : it->second;
}

// Answers success without filling the output buffer, so a test can see that the call was made but
// gets no list from it.
bool FakeQueryList(int, const void *, void *, int size, int waitMs)
{
    g_vendor.calls.push_back({13, 0, 0, size, waitMs, {}});
    return true;
}

bool FakeDeviceControl(int, int value, int waitMs)
{
    g_vendor.calls.push_back({36, value, 0, 0, waitMs, {}});
    return g_vendor.controlResult;
}

bool FakeReadBlock(int, int kind, void *, int waitMs)
{
    g_vendor.calls.push_back({59, kind, 0, 0, waitMs, {}});
    return true;
}

// Slots share one function pointer type, so the signature is lost here. The code that calls a slot
// must cast back to the exact type, which means a fake's parameters have to match the SDK's idea
// of that ordinal; the compiler cannot check it.
template <typename F> void Put(KESTRIN_ORDINAL_TABLE *t, int ordinal, F f)
{
    t->slot[ordinal] = reinterpret_cast<void (*)(void)>(f);
}

// Runs each test against a fresh script and a table of five fakes. Tests fill g_vendor, call the
// public Ovrel functions and then inspect the log. Because the state is global, tests using this
// fixture cannot run in parallel threads.
class ConfigVendorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_vendor = Vendor();
        // Slots without a fake stay null, so a call through one of them does not pass unnoticed as
        // a success.
        std::memset(&m_table, 0, sizeof m_table);
        Put(&m_table, 10, &FakeGetConfig);
        Put(&m_table, 11, &FakeSetConfig);
        Put(&m_table, 13, &FakeQueryList);
        Put(&m_table, 36, &FakeDeviceControl);
        Put(&m_table, 59, &FakeReadBlock);
        OvrelSetVendorTable(&m_table);
    }
    void TearDown() override
    {
        config::SetClockForTests(nullptr);
        // The session ends while the table is still installed. The table is taken out afterwards
        // because it is a member of this fixture, which gtest destroys after each test.
        Ovrel_UnInitSDK(); // a new session: the firmware flag starts over
        OvrelSetVendorTable(nullptr);
    }
    // Picks the writes of one command out of the log, in the order they were made. The result is a
    // copy and stays valid after the log is cleared.
    std::vector<Call> Writes(int command) const
    {
        std::vector<Call> out;
        for (const Call &c : g_vendor.calls)
            if (c.ordinal == 11 && c.command == command)
                out.push_back(c);
        return out;
    }
    // Scripts the device description that tells the SDK the firmware version. Call it before the
    // first command that needs the version, since a session reads it once. The text and its
    // terminator must fit the firmware field.
    static void Description(const char *firmware)
    {
        std::vector<uint8_t> info(sizeof(NET_DEVICE_INFO), 0);
        std::strcpy(reinterpret_cast<NET_DEVICE_INFO *>(info.data())->firmware, firmware);
        g_vendor.records[KESTRIN_CFG_DESCRIPTION] = info;
    }
    KESTRIN_ORDINAL_TABLE m_table;
};

// The largest client record, with room to spare, for commands whose record does not matter.
std::vector<uint8_t> Big()
{
    // The non-zero fill lets a test notice a record that was cleared as well as one that was
    // overwritten.
    return std::vector<uint8_t>(sizeof(CONFIG_LISTS) + 1024, 0x5C);
}

// ---- refused commands ----------------------------------------------------------------------

std::vector<int> Except(const std::set<int> &supported)
{
    std::vector<int> out;
    // Covers two negative numbers, the gaps between supported commands and the first numbers
    // beyond 140, the highest supported write. With 1000 added there are 146 candidates; the 41
    // supported reads leave 105 refused ones, the 38 supported writes 108.
    for (int c = -2; c <= 142; ++c)
        if (!supported.count(c))
            out.push_back(c);
    out.push_back(1000);
    return out;
}

class RefusedRead : public ConfigVendorTest, public ::testing::WithParamInterface<int>
{};

TEST_P(RefusedRead, MakesNoVendorCall)
{
    std::vector<uint8_t> buffer = Big();
    uint8_t input[CONFIG_QUERY_INPUT_SIZE] = {};
    // The input block, the output buffer and the timeout are all usable, so the command number is
    // what remains to cause the refusal.
    EXPECT_FALSE(Ovrel_GetDevConfig(kLogin, GetParam(), -1, input, buffer.data(), 1000, 0, false));
    EXPECT_TRUE(g_vendor.calls.empty());
    EXPECT_EQ(buffer, Big());
}

// These are the commands that reads support and that are therefore left out. A newly supported
// read must be added here, or its case fails. The list differs from the one for writes: 138 can be
// read but not written, 139 written but not read.
INSTANTIATE_TEST_SUITE_P(Commands, RefusedRead,
                         ::testing::ValuesIn(Except(
                             {1,   2,   5,   31,  32,  41,  42,  43,  44,  45,  46,  47,  48,  49,
                              50,  52,  61,  62,  101, 110, 111, 112, 113, 114, 115, 116, 117, 118,
                              119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 138})));

class RefusedWrite : public ConfigVendorTest, public ::testing::WithParamInterface<int>
{};

TEST_P(RefusedWrite, MakesNoVendorCall)
{
    std::vector<uint8_t> buffer = Big();
    // A command that can be read may still be refused here, such as 1 or 110.
    EXPECT_FALSE(Ovrel_SetDevConfig(kLogin, GetParam(), -1, buffer.data(), 0, false));
    EXPECT_TRUE(g_vendor.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, RefusedWrite,
    ::testing::ValuesIn(Except({5,   32,  41,  42,  43,  44,  47,  49,  50,  61,  62,  101, 111,
                                113, 114, 115, 116, 117, 118, 119, 121, 122, 123, 124, 125, 126,
                                127, 128, 129, 131, 132, 133, 134, 135, 136, 137, 139, 140})));

// ---- channels outside a record ---------------------------------------------------------------

struct OutOfRange
{
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // and underscores.
    const char *name;
    bool write;
    int command;
    int channel;
    // Matters for command 62, where it selects a kind: the cases refuse 3 and -1 while the channel
    // is a valid 0.
    int subIndex;
    size_t size; // the client record, allocated to its size exactly
};

// gtest finds this overload by the argument's type and prints the case name on failure; otherwise
// it would dump the raw bytes of the struct.
void PrintTo(const OutOfRange &r, std::ostream *os)
{
    *os << r.name;
}

class ChannelOutOfRange : public ConfigVendorTest, public ::testing::WithParamInterface<OutOfRange>
{};

TEST_P(ChannelOutOfRange, IsRefusedBeforeAnyVendorCall)
{
    const OutOfRange &c = GetParam();
    // A heap block of exactly the record's size means that any access for a channel past the end
    // leaves the allocation, where a memory checker can report it.
    std::vector<uint8_t> record(c.size, 0x5C);
    const bool ok =
        c.write ? Ovrel_SetDevConfig(kLogin, c.command, c.channel, record.data(), c.subIndex, false)
                : Ovrel_GetDevConfig(kLogin, c.command, c.channel, nullptr, record.data(), 1000,
                                     c.subIndex, false);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(g_vendor.calls.empty());
    // A refusal must leave the client's record as it was, for reads as well as for writes.
    EXPECT_EQ(record, std::vector<uint8_t>(c.size, 0x5C));
}

// Channel -1 is missing on purpose from the negative cases, as it addresses all channels. Limits
// depend on the command: 32 is refused for 43 and 50, 64 for 101. Command 139 refuses channels 0
// and 2 although it accepts -1, and 110 refuses 1 and 3.
INSTANTIATE_TEST_SUITE_P(
    Channels, ChannelOutOfRange,
    ::testing::Values(OutOfRange{"Read43Past", false, 43, 32, 0, sizeof(CONFIG_CHANNEL_TEXTS)},
                      OutOfRange{"Read43Negative", false, 43, -2, 0, sizeof(CONFIG_CHANNEL_TEXTS)},
                      OutOfRange{"Read44Far", false, 44, 100000, 0, sizeof(CONFIG_CHANNEL_TEXTS)},
                      OutOfRange{"Read49Past", false, 49, 40, 0, sizeof(DIGI_CH_TOUR_CONFIG)},
                      OutOfRange{"Read50Past", false, 50, 32, 0, DEV_CONFIG_CHANNEL50_SIZE},
                      OutOfRange{"Read50Negative", false, 50, -5, 0, DEV_CONFIG_CHANNEL50_SIZE},
                      OutOfRange{"Read61Past", false, 61, 32, 0, sizeof(CONFIG_SCHEDULE)},
                      OutOfRange{"Read62Past", false, 62, 32, 0, sizeof(CONFIG_SCHEDULE_EX)},
                      OutOfRange{"Read62Kind", false, 62, 0, 3, sizeof(CONFIG_SCHEDULE_EX)},
                      OutOfRange{"Read62KindNegative", false, 62, 0, -1,
                                 sizeof(CONFIG_SCHEDULE_EX)},
                      OutOfRange{"Read101Past", false, 101, 64, 0, DEV_CONFIG_CHANNEL101_SIZE},
                      OutOfRange{"Read110Channel1", false, 110, 1, 0, DEV_CONFIG_ABILITY_FLAGS},
                      OutOfRange{"Read110Channel3", false, 110, 3, 0, DEV_CONFIG_ABILITY_EXT_SIZE},
                      OutOfRange{"Write43Past", true, 43, 32, 0, sizeof(CONFIG_CHANNEL_TEXTS)},
                      OutOfRange{"Write49Past", true, 49, 32, 0, sizeof(DIGI_CH_TOUR_CONFIG)},
                      OutOfRange{"Write50Past", true, 50, 32, 0, DEV_CONFIG_CHANNEL50_SIZE},
                      OutOfRange{"Write61Negative", true, 61, -2, 0, sizeof(CONFIG_SCHEDULE)},
                      OutOfRange{"Write62Past", true, 62, 40, 0, sizeof(CONFIG_SCHEDULE_EX)},
                      OutOfRange{"Write62Kind", true, 62, 0, 3, sizeof(CONFIG_SCHEDULE_EX)},
                      OutOfRange{"Write101Past", true, 101, 64, 0, DEV_CONFIG_CHANNEL101_SIZE},
                      OutOfRange{"Write139Channel2", true, 139, 2, 0, DEV_CONFIG_UPGRADE_SIZE},
                      OutOfRange{"Write139Channel0", true, 139, 0, 0, DEV_CONFIG_UPGRADE_SIZE}),
    [](const ::testing::TestParamInfo<OutOfRange> &i) { return std::string(i.param.name); });

// All three commands are supported in the direction used, so the null record is the reason for
// refusing. It is not a general rule: writing the device time takes a null record.
TEST_F(ConfigVendorTest, MissingRecordsMakeNoVendorCall)
{
    EXPECT_FALSE(Ovrel_GetDevConfig(kLogin, 61, -1, nullptr, nullptr, 1000, 0, false));
    EXPECT_FALSE(Ovrel_SetDevConfig(kLogin, 41, -1, nullptr, 0, false));
    EXPECT_FALSE(Ovrel_SetDevConfig(kLogin, 131, -1, nullptr, 0, false));
    EXPECT_TRUE(g_vendor.calls.empty());
}

// ---- steps that depend on the vendor's answers -----------------------------------------------

std::time_t ThirdOfMarch() // 09:05:30 local time on 3 March 2027
{
    // The tm structure counts years from 1900 and months from 0, so 127 is 2027 and 2 is March.
    std::tm tm{};
    tm.tm_year = 127;
    tm.tm_mon = 2;
    tm.tm_mday = 3;
    tm.tm_hour = 9;
    tm.tm_min = 5;
    tm.tm_sec = 30;
    // Lets mktime decide whether daylight saving applies, so the local clock reads 09:05:30 in
    // whatever zone the test runs.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// The time is set by reading the device's record, replacing its time fields and writing it back.
// Channel 5 is passed to show that the write still goes to channel 0, and the null record shows
// that the time comes from the clock.
TEST_F(ConfigVendorTest, DeviceTimeWritesTheLocalTimeWithTheLengthTheDeviceGave)
{
    config::SetClockForTests(&ThirdOfMarch);
    g_vendor.records[KESTRIN_CFG_TIME] = std::vector<uint8_t>(192, 0x41);
    // The script holds 192 bytes but the device reports 100, so a write of 100 proves that the
    // reported length is used.
    g_vendor.returned = 100;
    ASSERT_TRUE(Ovrel_SetDevConfig(kLogin, DEV_CONFIG_DEVICE_TIME, 5, nullptr, 0, false));
    ASSERT_EQ(g_vendor.calls.size(), 2u);
    EXPECT_EQ(g_vendor.calls[0].waitMs, 1000);
    const Call &w = g_vendor.calls[1];
    EXPECT_EQ(w.command, KESTRIN_CFG_TIME);
    EXPECT_EQ(w.channel, 0);
    EXPECT_EQ(w.waitMs, 2000);
    ASSERT_EQ(w.size, 100);
    NET_CFG_TIME t;
    // The time fields lie in the first 32 bytes; byte 32 is the first one that must survive from
    // the read.
    std::memcpy(&t, w.data.data(), 32);
    EXPECT_EQ(t.year, 2027);
    EXPECT_EQ(t.month, 3);
    EXPECT_EQ(t.day, 3);
    EXPECT_EQ(t.weekday, 3); // a Wednesday
    EXPECT_EQ(t.hour, 9);
    EXPECT_EQ(t.minute, 5);
    EXPECT_EQ(t.second, 30);
    EXPECT_EQ(w.data[32], 0x41) << "the rest of the record is the device's";
}

TEST_F(ConfigVendorTest, OlderFirmwareCountsAChannelAsWrittenWhenItReadsBackAsWritten)
{
    Description("V2.50.R01");
    std::vector<uint8_t> record(DEV_CONFIG_CHANNEL50_SIZE, 0);
    // Channel 4 starts at byte 4 * 396 = 1584. The other channels stay zero, so a slice taken from
    // the wrong place would not match.
    std::memset(record.data() + 4 * 396, 0x77, 396);
    g_vendor.setResults[KESTRIN_CFG_CHANNEL19] = 0;
    // The vendor reports the write as failed, yet the later read returns the bytes that were sent,
    // which older firmware counts as success. This script only serves a second read, so the SDK
    // has to read the channel once before it writes.
    g_vendor.second[KESTRIN_CFG_CHANNEL19] = std::vector<uint8_t>(396, 0x77);
    EXPECT_TRUE(Ovrel_SetDevConfig(kLogin, 50, 4, record.data(), 0, false));
    ASSERT_EQ(Writes(KESTRIN_CFG_CHANNEL19).size(), 1u);
    EXPECT_EQ(Writes(KESTRIN_CFG_CHANNEL19)[0].channel, 4);
    EXPECT_EQ(Writes(KESTRIN_CFG_CHANNEL19)[0].data, std::vector<uint8_t>(396, 0x77));

    // A failed write that did not take is a failure.
    g_vendor.calls.clear();
    // With the log cleared, the next read counts as the first again, and 0x01 shows up only when
    // the SDK reads back after writing.
    g_vendor.second[KESTRIN_CFG_CHANNEL19] = std::vector<uint8_t>(396, 0x01);
    EXPECT_FALSE(Ovrel_SetDevConfig(kLogin, 50, 4, record.data(), 0, false));

    // All channels: one write of the whole record; the description was read once per session.
    g_vendor.calls.clear();
    g_vendor.setResults.clear();
    EXPECT_TRUE(Ovrel_SetDevConfig(kLogin, 50, -1, record.data(), 0, false));
    ASSERT_EQ(Writes(KESTRIN_CFG_CHANNEL19).size(), 1u);
    // The client's record goes out unchanged in a single call, unlike on current firmware, where
    // the channels are replaced one by one.
    EXPECT_EQ(Writes(KESTRIN_CFG_CHANNEL19)[0].data, record);
    for (const Call &c : g_vendor.calls)
        EXPECT_NE(c.command, KESTRIN_CFG_DESCRIPTION);
}

TEST_F(ConfigVendorTest, CurrentFirmwareWritesAllChannelsOneAfterTheOther)
{
    Description("V2.62.R07");
    std::vector<uint8_t> record(DEV_CONFIG_CHANNEL50_SIZE, 0);
    // Fills each channel's 396 bytes with its number plus one: bytes 0 to 395 hold 1, bytes 396 to
    // 791 hold 2. No channel's value equals the device's 0xEE.
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<uint8_t>(i / 396 + 1);
    g_vendor.records[KESTRIN_CFG_CHANNEL19] = std::vector<uint8_t>(DEV_CONFIG_CHANNEL50_SIZE, 0xEE);
    ASSERT_TRUE(Ovrel_SetDevConfig(kLogin, 50, -1, record.data(), 0, false));
    std::vector<Call> writes = Writes(KESTRIN_CFG_CHANNEL19);
    ASSERT_EQ(writes.size(), 32u);
    // Each write sends the whole record with one more channel replaced. The first carries channel
    // 0 from the client and 0xEE for the rest; the 32nd equals the client's record.
    EXPECT_EQ(writes[0].data[0], 1);
    EXPECT_EQ(writes[0].data[396], 0xEE) << "channel 1 not yet replaced";
    EXPECT_EQ(writes[31].data, record);

    // Only the last write carries every channel: when it fails, the command fails.
    g_vendor.calls.clear();
    // The result is scripted by command, so each write now answers 0, not just the last.
    g_vendor.setResults[KESTRIN_CFG_CHANNEL19] = 0;
    EXPECT_FALSE(Ovrel_SetDevConfig(kLogin, 50, -1, record.data(), 0, false));
    // A per-channel write is not read back on current firmware.
    g_vendor.calls.clear();
    EXPECT_FALSE(Ovrel_SetDevConfig(kLogin, 50, 3, record.data(), 0, false));
    // The write is one of the two calls; reading back would add a third.
    EXPECT_EQ(g_vendor.calls.size(), 2u);
}

TEST_F(ConfigVendorTest, UpgradeThatNeedsARestart)
{
    std::vector<uint8_t> record(DEV_CONFIG_UPGRADE_SIZE, 3);
    // This answer means that the device took the upgrade but must restart, so the SDK follows the
    // write with a device control call of value 0.
    g_vendor.setResults[KESTRIN_CFG_UPGRADE] = KESTRIN_CFG_RESULT_RESTART;
    EXPECT_TRUE(Ovrel_SetDevConfig(kLogin, 139, -1, record.data(), 0, false));
    ASSERT_EQ(g_vendor.calls.size(), 2u);
    // An upgrade may take long: the write waits up to 300000 ms, which is five minutes, the
    // restart only five seconds.
    EXPECT_EQ(g_vendor.calls[0].waitMs, 300000);
    EXPECT_EQ(g_vendor.calls[1].ordinal, 36);
    EXPECT_EQ(g_vendor.calls[1].command, 0);
    EXPECT_EQ(g_vendor.calls[1].waitMs, 5000);
    // If the restart is refused, the whole command fails even though the write was accepted.
    g_vendor.controlResult = false;
    EXPECT_FALSE(Ovrel_SetDevConfig(kLogin, 139, -1, record.data(), 0, false));
    g_vendor.setResults[KESTRIN_CFG_UPGRADE] = -3;
    // The log still holds the calls of the two earlier upgrades and must be emptied before the
    // count below means anything.
    g_vendor.calls.clear();
    EXPECT_FALSE(Ovrel_SetDevConfig(kLogin, 139, -1, record.data(), 0, false));
    EXPECT_EQ(g_vendor.calls.size(), 1u) << "only the restart answer restarts";
}

TEST_F(ConfigVendorTest, ChannelNameThatIsNoUtf8WritesNothing)
{
    std::vector<uint8_t> record(sizeof(CONFIG_OVERLAY), 0);
    CONFIG_OVERLAY &o = *reinterpret_cast<CONFIG_OVERLAY *>(record.data());
    // 0xC3 opens a two-byte character, but the bracket after it is no continuation byte. The name
    // has to be checked before the first write, or the overlay would change without its name.
    std::strcpy(o.entries[2].name, "Bad \xC3(");
    EXPECT_FALSE(Ovrel_SetDevConfig(kLogin, 42, 2, record.data(), 0, false));
    EXPECT_TRUE(Writes(KESTRIN_CFG_OVERLAY).empty());
    EXPECT_TRUE(Writes(KESTRIN_CFG_CHANNEL_NAMES).empty());
    // A valid name that fills its field without a terminator arrives whole and terminated.
    for (int i = 0; i < 16; ++i)
        std::memcpy(o.entries[2].name + 2 * i, "\xC3\xA9", 2);
    ASSERT_TRUE(Ovrel_SetDevConfig(kLogin, 42, 2, record.data(), 0, false));
    // Using at makes the test fail with an exception if no names were written, instead of reading
    // past an empty vector.
    const Call names = Writes(KESTRIN_CFG_CHANNEL_NAMES).at(0);
    // Names lie in slots of 64 bytes, so channel 2 starts at byte 128. The string ends at the
    // first zero byte, so equality proves both that the 32 bytes arrived and that a terminator
    // follows them.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(names.data.data()) + 2 * 64),
              std::string(o.entries[2].name, sizeof o.entries[2].name));
}

TEST_F(ConfigVendorTest, NetworkAddressOnlyKeepsTheDevicesMacAndInterfaces)
{
    std::vector<uint8_t> net(sizeof(NET_DEV_NETCFG), 0);
    NET_DEV_NETCFG &n = *reinterpret_cast<NET_DEV_NETCFG *>(net.data());
    std::strcpy(n.mac, "02:11:22:33:44:55");
    n.value76 = 76;
    n.value88 = 88;
    g_vendor.records[KESTRIN_CFG_NET] = net;
    Zelm_NET_CONFIGURE in{};
    std::memset(in.ip, '1', sizeof in.ip); // no terminator
    // The copy ends the text after 11 characters and leaves the digits behind it in place, so a
    // parser that ran past the terminator would get a wrong address.
    std::strcpy(in.ip, "192.168.7.9");
    std::strcpy(in.mask, "255.255.255.0");
    std::strcpy(in.gateway, "192.168.7.1");
    // Differs from the device's address so that the test can tell which of the two was written.
    std::strcpy(in.mac, "02:99:99:99:99:99");
    in.port = 8123;
    in.netInt1 = 1;
    in.netInt2 = 2;
    // Sub-index 1 limits the write to the address settings: IP, gateway and port come from the
    // client, while the MAC and the two other values stay as read from the device.
    ASSERT_TRUE(Ovrel_SetDevConfig(kLogin, 41, -1, &in, 1, false));
    EXPECT_EQ(g_vendor.calls[0].waitMs, -1)
        << "the network record is read with the vendor's own limit";
    ASSERT_EQ(Writes(KESTRIN_CFG_NET).size(), 1u);
    EXPECT_TRUE(Writes(KESTRIN_CFG_INTERFACES).empty());
    NET_DEV_NETCFG out;
    std::memcpy(&out, Writes(KESTRIN_CFG_NET)[0].data.data(), sizeof out);
    const uint8_t ip[4] = {192, 168, 7, 9};
    EXPECT_EQ(std::memcmp(out.ip, ip, 4), 0);
    EXPECT_EQ(out.gateway[3], 1);
    EXPECT_EQ(out.port, 8123);
    EXPECT_STREQ(out.mac, "02:11:22:33:44:55");
    EXPECT_EQ(out.value76, 76);
    EXPECT_EQ(out.value88, 88);
}

TEST_F(ConfigVendorTest, TourSourcesAreBoundedByTheDevicesEntry)
{
    std::vector<uint8_t> tour(sizeof(NET_CFG_TOUR), 0);
    NET_CFG_TOUR &t = *reinterpret_cast<NET_CFG_TOUR *>(tour.data());
    // The device claims 12 sources, but the client's entry must report no more than 8.
    t.count = 12;
    // Reading translates the device's codes into client types: 2 becomes 5, 0 becomes 2 and 7
    // becomes 0, as the checks below show.
    const int32_t codes[3] = {2, 0, 7};
    for (int j = 0; j < 3; ++j)
        t.sources[j].protocol = codes[j];
    g_vendor.records[KESTRIN_CFG_TOUR] = tour;
    std::vector<uint8_t> record(sizeof(DIGI_CH_TOUR_CONFIG), 0);
    DIGI_CH_TOUR_CONFIG &c = *reinterpret_cast<DIGI_CH_TOUR_CONFIG *>(record.data());
    ASSERT_TRUE(Ovrel_GetDevConfig(kLogin, 49, 5, nullptr, record.data(), 1000, 0, false));
    EXPECT_EQ(c.size, 0);
    EXPECT_EQ(c.channels[5].ItemCount, 8);
    EXPECT_EQ(c.channels[5].Items[0].DevType, 5);
    EXPECT_EQ(c.channels[5].Items[1].DevType, 2);
    EXPECT_EQ(c.channels[5].Items[2].DevType, 0);

    // The same bound holds when writing: the client's 40 must reach the device as 8.
    c.channels[5].ItemCount = 40;
    c.channels[4].Enable = 9; // another channel: not written
    // A type the decoder has no protocol for is refused before any traffic, not sent as -1.
    c.channels[5].Items[0].DevType = 7;
    g_vendor.calls.clear();
    EXPECT_FALSE(Ovrel_SetDevConfig(kLogin, 49, 5, record.data(), 0, false));
    EXPECT_TRUE(g_vendor.calls.empty());
    c.channels[5].Items[0].DevType = 0;
    ASSERT_TRUE(Ovrel_SetDevConfig(kLogin, 49, 5, record.data(), 0, false));
    ASSERT_EQ(Writes(KESTRIN_CFG_TOUR).size(), 1u);
    const Call w = Writes(KESTRIN_CFG_TOUR)[0];
    EXPECT_EQ(w.channel, 5);
    ASSERT_EQ(w.size, static_cast<int>(sizeof(NET_CFG_TOUR)));
    NET_CFG_TOUR out;
    std::memcpy(&out, w.data.data(), sizeof out);
    EXPECT_EQ(out.count, 8);
    // Source 0 was set to type 0 above, while source 1 keeps the type 2 that the read produced, so
    // this covers the translation back to device codes.
    EXPECT_EQ(out.sources[0].protocol, KESTRIN_TOUR_PROTOCOL_NATIVE);
    EXPECT_EQ(out.sources[1].protocol, KESTRIN_TOUR_PROTOCOL_A);
}

} // namespace
