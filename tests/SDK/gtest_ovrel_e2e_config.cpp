// Configuration records through the adapter against a simulated device on 127.0.0.1: what a
// fresh device reads as, writes that change only the fields a record carries, read-only and
// write-only commands, texts outside ASCII, and channels or records that do not fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "OvrelSDK.h"
#include "devsim.h"
#include "kestrin.h"
#include "kestrin_config.h"
#include "kestrin_wire.h"

namespace {

using devsim::Simulator;

// A device record filled with capital letters: every int is non-zero, every text valid and
// unterminated, so that a write that touches a byte the client record does not carry shows.
std::vector<uint8_t> Pattern(size_t size, int seed)
{
    std::vector<uint8_t> v(size);
    // The step 7 shares no factor with 26, so any 26 bytes in a row hold each letter once and
    // neighbours differ: seed 0 starts A, H, O, V, C. The seed shifts the starting letter; callers
    // pass a command number, so records of different commands mostly start differently.
    for (size_t i = 0; i < size; ++i)
        v[i] = static_cast<uint8_t>('A' + (i * 7 + static_cast<size_t>(seed)) % 26);
    return v;
}

// Views the bytes as a record without copying, so a write through the reference changes the
// vector. Nothing checks the length: v must hold at least sizeof(T) bytes, and the reference is
// dead once the vector is resized or destroyed.
template <typename T> T &As(std::vector<uint8_t> &v)
{
    return *reinterpret_cast<T *>(v.data());
}
template <typename T> const T &As(const std::vector<uint8_t> &v)
{
    return *reinterpret_cast<const T *>(v.data());
}

// Each test gets its own simulator and SDK session from SetUp, then calls Start for one device and
// one login. Get and Set go through the adapter, while Vendor and m_sim show the device's side of
// the same record, so that both ends of a conversion can be compared.
class ConfigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("KESTRIN_HEARTBEAT_MS", "250", 1);
        // The simulator comes up first because both targets below are asked from it, and the
        // environment is complete before the SDK is initialised. A failed ASSERT here skips the
        // test body, but TearDown still runs.
        ASSERT_TRUE(m_sim.Start());
        ::setenv("KESTRIN_LAN_TARGETS", m_sim.LanTarget().c_str(), 1);
        ::setenv("KESTRIN_DIRECTORY", m_sim.DirectoryTarget().c_str(), 1);
        ASSERT_TRUE(Ovrel_InitSDK(3));
    }
    void TearDown() override
    {
        // The SDK goes down while the simulator is still up, so the login, which no test closes
        // itself, ends with its peer present.
        Ovrel_UnInitSDK();
        m_sim.Stop();
    }
    // A device with four analog channels, logged in.
    void Start(devsim::DeviceSpec spec = devsim::DeviceSpec())
    {
        // Kept out of SetUp because some tests describe their own device, and the description has
        // to be complete before AddDevice. The device number must exist before the login, since
        // the port is looked up by it. The ASSERT macros need this function to return void.
        m_dev = m_sim.AddDevice(spec);
        ASSERT_GE(m_dev, 0);
        DEVICE_LOGIN_RESULT r{};
        m_login = Ovrel_LoginDevice("127.0.0.1", m_sim.Port(m_dev), "admin", "", &r, 0);
        ASSERT_NE(m_login, 0);
    }
    // Only the pointer of `out` is passed on, not its length, so the caller must first size the
    // vector to the client record of the command. The result is returned unchecked because several
    // tests expect a refusal.
    bool Get(int command, int channel, std::vector<uint8_t> &out, int subIndex = 0,
             void *in = nullptr)
    {
        return Ovrel_GetDevConfig(m_login, command, channel, in, out.data(), 3000, subIndex, false);
    }
    // As in Get, no length travels with the record. A write that takes no record, such as setting
    // the device time, calls Ovrel_SetDevConfig directly with a null pointer.
    bool Set(int command, int channel, const std::vector<uint8_t> &in, int subIndex = 0)
    {
        return Ovrel_SetDevConfig(m_login, command, channel, in.data(), subIndex, false);
    }
    // The device's whole record of a vendor command, as the vendor layer reads it.
    std::vector<uint8_t> Vendor(int command, size_t size)
    {
        // Goes round the adapter with the same login handle, and channel -1 asks for the whole
        // table. Because the function returns a value it can only use EXPECT; after a failed read
        // the caller goes on with whatever is in the buffer, zeros at first, and the test is
        // already marked as failed.
        std::vector<uint8_t> out(size, 0);
        int returned = 0;
        EXPECT_EQ(Kestrin_GetConfig(m_login, command, -1, out.data(), static_cast<int>(size),
                                    &returned, 3000),
                  1)
            << "vendor command " << command;
        EXPECT_EQ(static_cast<size_t>(returned), size);
        return out;
    }
    Simulator m_sim;
    // Neither value is usable until Start has run: a device number is 0 or more and a login handle
    // is not 0.
    int m_dev = -1;
    int m_login = 0;
};

// ---- read, write, read again, per command --------------------------------------------------

struct Range
{
    // A half-open range of bytes, [at, at + len), counted from the start of an entry and not from
    // the start of the record.
    size_t at;
    size_t len;
};

// A device record that a write may change, and where: the ranges repeat in every entry.
struct VendorRecord
{
    int command;
    size_t size;
    // Stride of one entry, so size / entry is the number of entries: 11136 / 348 gives 32 for
    // kOverlay, while kNet with 144 / 144 is a single record. When entry equals size, the test has
    // no entry number to compare with the channel.
    size_t entry;
    std::vector<Range> mapped;
};

// One row names a client command and the vendor records its write may touch. The test runs `fresh`
// on what a new device returns, `change` on a record read from a patterned device, and `verify` on
// what is read back after the write. The last two run once for each entry under test.
struct RoundTrip
{
    const char *name;
    int command;
    int channel;
    int subIndex;
    size_t clientSize;
    std::vector<VendorRecord> vendor;
    std::function<void(std::vector<uint8_t> &, int entry)> change;
    std::function<void(const std::vector<uint8_t> &, int entry)> verify;
    // May be null, in which case the test skips this check. It receives the simulator because
    // values such as the port and the MAC address are known only at run time.
    std::function<void(const std::vector<uint8_t> &, const Simulator &, int dev)> fresh;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of RoundTrip. Failure messages then show the row's name instead of the raw bytes of the struct.
void PrintTo(const RoundTrip &r, std::ostream *os)
{
    *os << r.name;
}

// ConfigTest already derives from ::testing::Test, so only the parameter interface is added here;
// deriving from TestWithParam as well would bring in a second Test base.
class ConfigRoundTrip : public ConfigTest, public ::testing::WithParamInterface<RoundTrip>
{};

// Judges one write from both sides. The vendor records are compared byte by byte with what was
// stored before, which catches bytes the client record does not carry; the client record is read
// back and checked field by field, then written and read once more to show that the conversion is
// stable.
TEST_P(ConfigRoundTrip, WritesOnlyTheCarriedFieldsAndReadsThemBack)
{
    const RoundTrip &c = GetParam();
    Start();
    // A fresh device.
    std::vector<uint8_t> record(c.clientSize, 0);
    // This read has to come before the patterns are stored, because they replace the defaults that
    // `fresh` looks at.
    ASSERT_TRUE(Get(c.command, c.channel, record, c.subIndex));
    if (c.fresh)
        c.fresh(record, m_sim, m_dev);

    // Device records with a byte pattern; the write changes the client's fields.
    std::vector<std::vector<uint8_t>> before;
    for (const VendorRecord &v : c.vendor) {
        // The copy kept in `before` is the reference for the comparison after the write. Its order
        // follows c.vendor, so index r below means the same record in both lists.
        before.push_back(Pattern(v.size, v.command));
        m_sim.StoreConfig(m_dev, v.command, -1, before.back());
    }
    // Clears what the fresh read left behind, so that the record handed to `change` holds only
    // what the patterned device returns. Fields that `change` leaves alone then go back with the
    // device's own values, as with a client that edits what it has read.
    std::fill(record.begin(), record.end(), 0);
    ASSERT_TRUE(Get(c.command, c.channel, record, c.subIndex));
    // A whole-record row is tested at entries 0 and 31, a one-channel row at its own channel. Rows
    // with a single record are called for both numbers too, so their functions must ignore the
    // entry or act on 0 only.
    const std::vector<int> entries =
        c.channel == -1 ? std::vector<int>{0, 31} : std::vector<int>{c.channel};
    for (int e : entries)
        c.change(record, e);
    ASSERT_TRUE(Set(c.command, c.channel, record, c.subIndex));

    for (size_t r = 0; r < c.vendor.size(); ++r) {
        const VendorRecord &v = c.vendor[r];
        std::vector<uint8_t> after = Vendor(v.command, v.size);
        size_t changed = 0;
        // Unequal bytes are the only evidence looked at: a mapped field that was written with its
        // old value does not count as changed.
        for (size_t i = 0; i < v.size; ++i) {
            if (after[i] == before[r][i])
                continue;
            ++changed;
            // Splits the offset into entry number and position within the entry. Byte 1276 of
            // kOverlay is entry 1276 / 348 = 3, position 232, which lies in the range {232, 16}
            // and so may change when channel 3 is written.
            const size_t entry = i / v.entry, at = i % v.entry;
            bool mapped = false;
            for (const Range &m : v.mapped)
                mapped = mapped || (at >= m.at && at < m.at + m.len);
            // An ASSERT, so that the test stops at the first stray byte instead of reporting
            // thousands of them.
            ASSERT_TRUE(mapped) << "vendor " << v.command << " byte " << at << " of entry "
                                << entry;
            // A one-channel write must stay inside its own entry even where the position is
            // mapped. With channel -1 any entry may change, and a record without entries has
            // nothing to check here.
            if (c.channel >= 0 && v.entry < v.size) {
                ASSERT_EQ(entry, static_cast<size_t>(c.channel))
                    << "vendor " << v.command << " byte " << at;
            }
        }
        // Without this a write that reached no device record would pass the loop above, as it
        // leaves no differences. It is asked of each vendor record in the row, so a change that
        // spans two records has to arrive in both.
        EXPECT_GT(changed, 0u) << "vendor " << v.command;
    }

    // A new zeroed buffer: reusing `record` would let `verify` find the values that `change` put
    // there, even if the device had kept none of them.
    std::vector<uint8_t> back(c.clientSize, 0);
    ASSERT_TRUE(Get(c.command, c.channel, back, c.subIndex));
    for (int e : entries)
        c.verify(back, e);
    // What was read writes back unchanged.
    ASSERT_TRUE(Set(c.command, c.channel, back, c.subIndex));
    std::vector<uint8_t> again(c.clientSize, 0);
    // Both reads start from zeros, so bytes that a read does not fill are equal and the whole
    // client records can be compared.
    ASSERT_TRUE(Get(c.command, c.channel, again, c.subIndex));
    EXPECT_EQ(again, back);
}

// ---- the changes and checks of each record ----

void ChangeNetwork(std::vector<uint8_t> &r, int)
{
    // The record has no entries, so the entry number is ignored; the second call, for entry 31,
    // writes the same values again.
    Zelm_NET_CONFIGURE &n = As<Zelm_NET_CONFIGURE>(r);
    std::strcpy(n.ip, "10.1.2.3");
    std::strcpy(n.mask, "255.255.0.0");
    std::strcpy(n.gateway, "10.1.0.254");
    // strcpy stops after its terminator; the clear keeps remains of the longer text that was read
    // from the pattern out of the rest of the field.
    std::memset(n.mac, 0, sizeof n.mac);
    std::strcpy(n.mac, "02:00:00:aa:bb:cc");
    n.port = 9000;
    n.netInt1 = 7;
    n.netInt2 = 8;
    // One flag for each of the four entries of kInterfaces. This is what makes the change reach
    // the second vendor record.
    const uint8_t flags[4] = {1, 0, 0, 1};
    std::memcpy(n.ifaceFlags, flags, 4);
}
void VerifyNetwork(const std::vector<uint8_t> &r, int)
{
    const Zelm_NET_CONFIGURE &n = As<Zelm_NET_CONFIGURE>(r);
    EXPECT_STREQ(n.ip, "10.1.2.3");
    EXPECT_STREQ(n.mask, "255.255.0.0");
    EXPECT_STREQ(n.gateway, "10.1.0.254");
    EXPECT_STREQ(n.mac, "02:00:00:aa:bb:cc");
    EXPECT_EQ(n.port, 9000);
    EXPECT_EQ(n.netInt1, 7);
    EXPECT_EQ(n.netInt2, 8);
    // ChangeNetwork does not set this field and the buffer was zeroed, so the 1 comes from the
    // read itself.
    EXPECT_EQ(n.valid, 1);
    EXPECT_EQ(n.ifaceFlags[0], 1);
    EXPECT_EQ(n.ifaceFlags[1], 0);
    EXPECT_EQ(n.ifaceFlags[3], 1);
}
void FreshNetwork(const std::vector<uint8_t> &r, const Simulator &sim, int dev)
{
    // Address and mask are fixed expectations, while port and MAC are taken from the simulator for
    // this device.
    const Zelm_NET_CONFIGURE &n = As<Zelm_NET_CONFIGURE>(r);
    EXPECT_STREQ(n.ip, "127.0.0.1");
    EXPECT_STREQ(n.mask, "255.255.255.0");
    EXPECT_EQ(n.port, sim.Port(dev));
    EXPECT_EQ(std::string(n.mac), sim.Mac(dev));
    EXPECT_EQ(n.valid, 1);
    EXPECT_EQ(n.ifaceFlags[0], 1);
    EXPECT_EQ(n.ifaceFlags[1], 0);
}

// The literal is split because a hex escape takes every hex digit that follows, and the next
// letter, e, is one: \xA9e would be read as a single escape that does not fit in a char. The text
// is 11 bytes long for 9 characters.
const char kName[] = "Entr\xC3\xA9"
                     "e \xE5\x8C\x97"; // "Entrée 北"

void ChangeOverlay(std::vector<uint8_t> &r, int e)
{
    // The channel number of the entry is left as the read filled it; only the fields that
    // VerifyOverlay looks at afterwards are changed.
    CONFIG_OVERLAY_ENTRY &x = As<CONFIG_OVERLAY>(r).entries[e];
    std::memset(x.name, 0, sizeof x.name);
    std::strcpy(x.name, kName);
    const int32_t a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
    std::memcpy(x.areaA, a, sizeof a);
    std::memcpy(x.areaB, b, sizeof b);
    x.showA = 0;
    x.showB = 1;
}
void VerifyOverlay(const std::vector<uint8_t> &r, int e)
{
    const CONFIG_OVERLAY &o = As<CONFIG_OVERLAY>(r);
    // Fits a one-channel row only: a whole-record row would call this with 0 and with 31, and the
    // header cannot equal both.
    EXPECT_EQ(o.channel, e);
    EXPECT_EQ(o.entries[e].channel, e);
    EXPECT_STREQ(o.entries[e].name, kName);
    EXPECT_EQ(o.entries[e].areaA[3], 4);
    EXPECT_EQ(o.entries[e].areaB[0], 5);
    EXPECT_EQ(o.entries[e].showA, 0);
    EXPECT_EQ(o.entries[e].showB, 1);
}

void ChangeTexts(std::vector<uint8_t> &r, int e)
{
    // Used for both channel text commands, whose client records have the same type.
    CONFIG_CHANNEL_TEXT_ENTRY &x = As<CONFIG_CHANNEL_TEXTS>(r).entries[e];
    std::memset(x.text, 0, sizeof x.text);
    std::strcpy(x.text, "Lobby \xC3\xBC");
    x.value32 = 11;
    x.value40 = 12;
    x.area[0] = 999; // the device keeps its own
}
void VerifyTexts(const std::vector<uint8_t> &r, int e)
{
    const CONFIG_CHANNEL_TEXT_ENTRY &x = As<CONFIG_CHANNEL_TEXTS>(r).entries[e];
    EXPECT_EQ(x.channel, e);
    EXPECT_STREQ(x.text, "Lobby \xC3\xBC");
    EXPECT_EQ(x.value32, 11);
    EXPECT_EQ(x.value40, 12);
    // ChangeTexts put 999 into the client record. Reading it back would mean that the write
    // carried a field the device is meant to keep.
    EXPECT_NE(x.area[0], 999);
}

void ChangeTour(std::vector<uint8_t> &r, int e)
{
    // Fills a channel header and the first two items; items from index 2 on stay as they were
    // read. The two items differ in most fields, so that mixed-up items show in VerifyTour.
    DIGI_CH_TOUR_CHANNEL &t = As<DIGI_CH_TOUR_CONFIG>(r).channels[e];
    t.Enable = 1;
    t.LinkMode = 2;
    t.StayTime = 30;
    t.CurIndex = 3;
    t.Reserved20 = 4;
    t.DecodePolicy = 2;
    t.AVDecode = 0;
    t.ItemCount = 2;
    for (int j = 0; j < 2; ++j) {
        DIGI_CH_TOUR_ITEM &i = t.Items[j];
        // Clears the old texts behind the shorter new ones, and also sets Reserved192 to 0, which
        // VerifyTour later expects to come back as 1.
        std::memset(&i, 0, sizeof i);
        // 5 is a true value other than 1. VerifyTour expects 1 in its place, so the field is
        // treated as a yes or no and is not copied as a number.
        i.Enable = j == 0 ? 5 : 0;
        std::strcpy(i.Name, j == 0 ? "T\xC3\xBCr 1" : "Hall");
        std::strcpy(i.Address, "127.0.0.2");
        i.Port = 8001 + j;
        std::strcpy(i.UserName, "viewer");
        std::strcpy(i.PassWord, "pw");
        i.DevType = j == 0 ? 5 : 1;
        i.Channel = 3;
        i.StreamType = j;
        i.Preset = 9 + j;
        i.PresetEnable = 1 - j;
        i.Protocol = j;
    }
}
void VerifyTour(const std::vector<uint8_t> &r, int e)
{
    const DIGI_CH_TOUR_CHANNEL &t = As<DIGI_CH_TOUR_CONFIG>(r).channels[e];
    EXPECT_EQ(t.Enable, 1);
    EXPECT_EQ(t.LinkMode, 2);
    EXPECT_EQ(t.StayTime, 30);
    EXPECT_EQ(t.CurIndex, 3);
    EXPECT_EQ(t.Reserved20, 4);
    EXPECT_EQ(t.DecodePolicy, 2);
    EXPECT_EQ(t.AVDecode, 0);
    // The checks below look at items 0 and 1, which mean something only if the count covers them,
    // so a wrong count ends the function here.
    ASSERT_EQ(t.ItemCount, 2);
    EXPECT_EQ(t.Items[0].Enable, 1);
    EXPECT_EQ(t.Items[1].Enable, 0);
    EXPECT_STREQ(t.Items[0].Name, "T\xC3\xBCr 1");
    EXPECT_STREQ(t.Items[1].Address, "127.0.0.2");
    EXPECT_EQ(t.Items[1].Port, 8002);
    EXPECT_STREQ(t.Items[0].UserName, "viewer");
    EXPECT_EQ(t.Items[0].DevType, 5);
    EXPECT_EQ(t.Items[1].DevType, 1);
    EXPECT_EQ(t.Items[0].Channel, 3);
    EXPECT_EQ(t.Items[1].StreamType, 1);
    EXPECT_EQ(t.Items[1].Preset, 10);
    EXPECT_EQ(t.Items[0].PresetEnable, 1);
    EXPECT_EQ(t.Items[1].PresetEnable, 0);
    EXPECT_EQ(t.Items[1].Protocol, 1);
    EXPECT_EQ(t.Items[0].Reserved192, 1) << "written entries are marked valid";
}

void ChangeBlock(std::vector<uint8_t> &r, int e, size_t entry)
{
    // The fill differs per entry, so that entries stored in the wrong place show: entry 0 gets
    // 0x30, entry 31 gets 0x4F and entry 63 gets 0x6F. The vector must reach to (e + 1) * entry
    // bytes.
    std::memset(r.data() + static_cast<size_t>(e) * entry, 0x30 + e, entry);
}

void ChangeSchedule(CONFIG_SCHEDULE_BLOCK &s)
{
    // One section in the middle of the table is set to 8:00 until 17:30; the third element of
    // start and stop keeps the value that was read. This part is shared by the two schedule
    // commands.
    CONFIG_TIME_SECTION &t = s.sections[1][2];
    t.enabled = 1;
    t.start[0] = 8;
    t.start[1] = 0;
    t.stop[0] = 17;
    t.stop[1] = 30;
    s.maskA[6] = 0; // set in every byte of the device's pattern
    s.maskA[4] = 1;
    s.flagA = 1;
    s.valueA = 77;
    // The pattern's letters stay below 0x80, so bit 31 of a 32-bit word made of them is clear, and
    // setting this flag is a real change on the device.
    s.maskD[31] = 1;
    // A negative value shows whether the sign survives the way to the device and back.
    s.valueD = -5;
    // The last cell of the 7 by 6 table, so that the far end of the section range is written as
    // well.
    s.sections[6][5].enabled = 0;
}
void VerifySchedule(const CONFIG_SCHEDULE_BLOCK &s)
{
    EXPECT_EQ(s.sections[1][2].enabled, 1);
    EXPECT_EQ(s.sections[1][2].start[0], 8);
    EXPECT_EQ(s.sections[1][2].stop[1], 30);
    EXPECT_EQ(s.sections[6][5].enabled, 0);
    // The client has one byte per flag where the device has one bit. A conversion that only sets
    // bits would pass the checks for 1 and fail this one.
    EXPECT_EQ(s.maskA[6], 0) << "a cleared flag clears its bit on the device";
    EXPECT_EQ(s.maskA[4], 1);
    EXPECT_EQ(s.flagA, 1);
    EXPECT_EQ(s.valueA, 77);
    EXPECT_EQ(s.maskD[31], 1);
    EXPECT_EQ(s.valueD, -5);
}

void ChangeSchedule61(std::vector<uint8_t> &r, int e)
{
    // Adds the fields that only this command's entries have. The level is mapped by ScheduleRanges
    // when its `level` argument is true, as in the rows for this command.
    CONFIG_SCHEDULE_ENTRY &x = As<CONFIG_SCHEDULE>(r).entries[e];
    x.enabled = 1;
    x.level = 2;
    ChangeSchedule(x.schedule);
}
void VerifySchedule61(const std::vector<uint8_t> &r, int e)
{
    const CONFIG_SCHEDULE_ENTRY &x = As<CONFIG_SCHEDULE>(r).entries[e];
    EXPECT_EQ(x.channel, e);
    EXPECT_EQ(x.enabled, 1);
    EXPECT_EQ(x.level, 2);
    VerifySchedule(x.schedule);
}

// subIndex 0, 1, 2 read and write the sections of kinds 0, 2, 1.
constexpr int kKindOf[3] = {0, 2, 1};

std::function<void(std::vector<uint8_t> &, int)> ChangeSchedule62(int subIndex)
{
    // Captured by value, because the function object is stored in a RoundTrip row and outlives
    // this call.
    return [subIndex](std::vector<uint8_t> &r, int e) {
        CONFIG_SCHEDULE_EX_ENTRY &x = As<CONFIG_SCHEDULE_EX>(r).sections[kKindOf[subIndex]][e];
        x.enabled = 0;
        // The grid is changed for all three kinds, although only the row for subIndex 0 maps it.
        // For the other two the changed cells must not reach the device, or the byte comparison of
        // the round trip fails.
        x.grid[2][5] = 1;
        x.grid[0][0] = 0;
        ChangeSchedule(x.schedule);
    };
}
std::function<void(const std::vector<uint8_t> &, int)> VerifySchedule62(int subIndex)
{
    return [subIndex](const std::vector<uint8_t> &r, int e) {
        const CONFIG_SCHEDULE_EX &s = As<CONFIG_SCHEDULE_EX>(r);
        EXPECT_EQ(s.kind, kKindOf[subIndex]);
        const CONFIG_SCHEDULE_EX_ENTRY &x = s.sections[kKindOf[subIndex]][e];
        EXPECT_EQ(x.channel, e);
        EXPECT_EQ(x.enabled, 0);
        // The grid is read back only for kind 0; the records of the other kinds have no range for
        // it.
        if (subIndex == 0) {
            EXPECT_EQ(x.grid[2][5], 1);
            EXPECT_EQ(x.grid[0][0], 0) << "a cleared cell is cleared on the device";
        }
        VerifySchedule(x.schedule);
    };
}

// Positions of a schedule entry in the layout of kind 1, moved by `shift` from byte 8 on.
std::vector<Range> ScheduleRanges(int shift, bool level, bool grid)
{
    // Positions below 8 stay where they are and later ones move. Shift 128 puts 8 at 136 and 296
    // at 424; shift -4 puts 8 at 4, where the conversion to size_t wraps and the addition wraps
    // back. The entry sizes move the same way: 1560, 1688 and 1556 bytes.
    auto at = [shift](size_t p) { return p < 8 ? p : p + static_cast<size_t>(shift); };
    // The table of 7 * 6 sections of 28 bytes takes 1176 bytes, from 296 up to 1472 when the shift
    // is 0. What lies between the ranges, such as bytes 40 to 295 and byte 1476, is the device's
    // own and must not change.
    std::vector<Range> r = {{0, 1},        {at(8), 20},  {at(32), 8}, {at(296), 7 * 6 * 28},
                            {at(1472), 4}, {at(1477), 2}};
    // Leave this off with a shift of -4: bytes 4 to 7 then already belong to the range that was
    // moved down from 8. With shift 0 and no level, those four bytes must stay as they were.
    if (level)
        r.push_back({4, 4});
    // Fills the gap that shift 128 opens, from 8 up to 136. It has room for 32 by 32 cells of one
    // bit each, 1024 bits in 128 bytes.
    if (grid)
        r.push_back({8, 128});
    return r;
}

std::vector<Range> TourRanges()
{
    // A header of 24 bytes and eight items of 284 bytes make up the entry size of 2296. Only byte
    // 195 of each item is left out, so in item 1, which starts at 308, byte 503 has to stay as it
    // was.
    std::vector<Range> r = {{0, 24}};
    for (size_t j = 0; j < 8; ++j) {
        const size_t s = 24 + j * 284;
        for (Range x : std::vector<Range>{{0, 195}, {196, 16}, {212, 72}})
            r.push_back({s + x.at, x.len});
    }
    return r;
}

// The first 64 bytes, bytes 84 to 87, 92 to 108 and the last three are not mapped, so a write that
// builds the record anew instead of changing the device's own copy fails here.
const VendorRecord kNet{
    KESTRIN_CFG_NET, 144, 144, {{64, 12}, {76, 4}, {80, 4}, {88, 4}, {109, 32}}};
// Four entries of 36 bytes, of which only the first four bytes may change; the other 32 are not
// carried by the client record.
const VendorRecord kInterfaces{KESTRIN_CFG_INTERFACES, 144, 36, {{0, 4}}};
// The single bytes at 249 and 277 have unmapped neighbours at 248 and 276, which catches a flag
// written wider than one byte.
const VendorRecord kOverlay{
    KESTRIN_CFG_OVERLAY, 11136, 348, {{232, 16}, {249, 1}, {260, 16}, {277, 1}, {280, 64}}};
// 32 names of 64 bytes, mapped in full. It is listed together with kOverlay because one client
// write has to change both records.
const VendorRecord kNames{KESTRIN_CFG_CHANNEL_NAMES, 2048, 64, {{0, 64}}};

VendorRecord Texts(int command)
{
    // 32 entries of 60 bytes for either channel text command. Bytes 36 to 39 and 44 to 59 stay
    // with the device.
    return VendorRecord{command, 1920, 60, {{0, 32}, {32, 4}, {40, 4}}};
}

RoundTrip Copy(const char *name, int command, int vendorCommand, size_t size)
{
    // Row for a command whose client record has the same size and bytes as the device's. The whole
    // record is one mapped range, so the byte comparison cannot find a stray byte and the check of
    // the content carries the test.
    return RoundTrip{name,
                     command,
                     -1,
                     0,
                     size,
                     {{vendorCommand, size, size, {{0, size}}}},
                     [size](std::vector<uint8_t> &r, int e) {
                         // The test also calls this for entry 31, which would start at 31 * size,
                         // far behind the end of a vector of `size` bytes.
                         if (e == 0)
                             ChangeBlock(r, 0, size);
                     },
                     [size](const std::vector<uint8_t> &r, int e) {
                         if (e == 0) {
                             EXPECT_EQ(r, std::vector<uint8_t>(size, 0x30));
                         }
                     },
                     nullptr};
}

std::vector<RoundTrip> RoundTrips()
{
    std::vector<RoundTrip> rows = {
        {"Network",
         DEV_CONFIG_NETWORK,
         -1,
         0,
         sizeof(Zelm_NET_CONFIGURE),
         {kNet, kInterfaces},
         ChangeNetwork,
         VerifyNetwork,
         FreshNetwork},
        {"Overlay",
         DEV_CONFIG_OVERLAY,
         3,
         0,
         sizeof(CONFIG_OVERLAY),
         {kOverlay, kNames},
         ChangeOverlay,
         VerifyOverlay,
         [](const std::vector<uint8_t> &r, const Simulator &, int) {
             const CONFIG_OVERLAY &o = As<CONFIG_OVERLAY>(r);
             EXPECT_EQ(o.channel, 3);
             EXPECT_STREQ(o.entries[3].name, "Channel 04");
             EXPECT_EQ(o.entries[3].showA, 1);
             EXPECT_EQ(o.entries[3].areaB[0], 400);
             // The record was zeroed before the read, so an empty name means that entry 2 was left
             // alone.
             EXPECT_STREQ(o.entries[2].name, "") << "a one-channel read fills its own entry";
         }},
        {"ChannelTextAll",
         DEV_CONFIG_CHANNEL_TEXT,
         -1,
         0,
         sizeof(CONFIG_CHANNEL_TEXTS),
         {Texts(KESTRIN_CFG_CHANNEL_TEXT)},
         ChangeTexts,
         VerifyTexts,
         [](const std::vector<uint8_t> &r, const Simulator &, int) {
             const CONFIG_CHANNEL_TEXTS &t = As<CONFIG_CHANNEL_TEXTS>(r);
             EXPECT_EQ(t.channel, -1);
             // The whole table is delivered, with its 32 entries, although this device has only
             // four channels.
             EXPECT_EQ(t.count, 32);
             EXPECT_EQ(t.entries[31].channel, 31);
             EXPECT_STREQ(t.entries[0].text, "CH01");
             EXPECT_EQ(t.entries[0].value32, 1);
             EXPECT_EQ(t.entries[0].area[2], 320);
         }},
        {"ChannelText2One",
         DEV_CONFIG_CHANNEL_TEXT2,
         2,
         0,
         sizeof(CONFIG_CHANNEL_TEXTS),
         {Texts(KESTRIN_CFG_CHANNEL_TEXT2)},
         ChangeTexts,
         VerifyTexts,
         [](const std::vector<uint8_t> &r, const Simulator &, int) {
             const CONFIG_CHANNEL_TEXTS &t = As<CONFIG_CHANNEL_TEXTS>(r);
             // Differs from the overlay command, where a one-channel read does put the channel
             // number into the header.
             EXPECT_EQ(t.channel, 0) << "not written by a one-channel read";
             EXPECT_STREQ(t.entries[2].text, "Text 03");
             EXPECT_EQ(t.entries[2].area[1], 520);
         }},
        {"TourAll",
         DEV_CONFIG_DIGI_CH_TOUR,
         -1,
         0,
         sizeof(DIGI_CH_TOUR_CONFIG),
         {{KESTRIN_CFG_TOUR, 73472, 2296, TourRanges()}},
         ChangeTour,
         VerifyTour,
         [](const std::vector<uint8_t> &r, const Simulator &, int) {
             const DIGI_CH_TOUR_CONFIG &t = As<DIGI_CH_TOUR_CONFIG>(r);
             EXPECT_EQ(t.size, static_cast<int32_t>(sizeof t));
             EXPECT_EQ(t.channels[0].Enable, 1);
             EXPECT_EQ(t.channels[5].Enable, 0);
             // The checks below read item 0 of this channel, so the count has to be right first.
             ASSERT_EQ(t.channels[1].ItemCount, 4);
             EXPECT_STREQ(t.channels[1].Items[0].Name, "Camera 02");
             EXPECT_STREQ(t.channels[1].Items[0].Address, "127.0.0.1");
             EXPECT_EQ(t.channels[1].Items[0].DevType, 1);
             EXPECT_EQ(t.channels[1].Items[0].Channel, 1);
             EXPECT_NE(t.channels[0].DeviceTime[0], 0) << "the device's build year";
         }},
        {"TourOne",
         DEV_CONFIG_DIGI_CH_TOUR,
         5,
         0,
         sizeof(DIGI_CH_TOUR_CONFIG),
         {{KESTRIN_CFG_TOUR, 73472, 2296, TourRanges()}},
         ChangeTour,
         VerifyTour,
         [](const std::vector<uint8_t> &r, const Simulator &, int) {
             const DIGI_CH_TOUR_CONFIG &t = As<DIGI_CH_TOUR_CONFIG>(r);
             EXPECT_EQ(t.size, 0) << "a one-channel read leaves the size";
             EXPECT_EQ(t.channels[5].ItemCount, 4);
             // Channel 5 just above shows four items on the same device; 0 here means that the
             // neighbouring entry was not filled.
             EXPECT_EQ(t.channels[4].ItemCount, 0);
         }},
        {"Channel50All",
         DEV_CONFIG_CHANNEL50,
         -1,
         0,
         DEV_CONFIG_CHANNEL50_SIZE,
         {{KESTRIN_CFG_CHANNEL19, 12672, 396, {{0, 396}}}},
         [](std::vector<uint8_t> &r, int e) { ChangeBlock(r, e, 396); },
         [](const std::vector<uint8_t> &r, int e) { EXPECT_EQ(r[e * 396 + 395], 0x30 + e); },
         [](const std::vector<uint8_t> &r, const Simulator &, int) { EXPECT_EQ(r[7 * 396], 7); }},
        {"Channel50One",
         DEV_CONFIG_CHANNEL50,
         7,
         0,
         DEV_CONFIG_CHANNEL50_SIZE,
         {{KESTRIN_CFG_CHANNEL19, 12672, 396, {{0, 396}}}},
         [](std::vector<uint8_t> &r, int e) { ChangeBlock(r, e, 396); },
         [](const std::vector<uint8_t> &r, int e) {
             EXPECT_EQ(r[e * 396], 0x30 + e);
             EXPECT_EQ(r[0], 0) << "other entries untouched";
         },
         [](const std::vector<uint8_t> &r, const Simulator &, int) {
             // On a fresh device the first byte of this entry is its own number, so a read that
             // took another entry's bytes would show.
             EXPECT_EQ(r[7 * 396], 7);
             EXPECT_EQ(r[6 * 396 + 1], 0);
         }},
        {"ScheduleAll",
         DEV_CONFIG_SCHEDULE,
         -1,
         0,
         sizeof(CONFIG_SCHEDULE),
         {{KESTRIN_CFG_SCHEDULE_A, 49920, 1560, ScheduleRanges(0, true, false)}},
         ChangeSchedule61,
         VerifySchedule61,
         [](const std::vector<uint8_t> &r, const Simulator &, int) {
             const CONFIG_SCHEDULE &s = As<CONFIG_SCHEDULE>(r);
             EXPECT_EQ(s.channel, -1);
             EXPECT_EQ(s.count, 32);
             EXPECT_EQ(s.entries[0].enabled, 1);
             EXPECT_EQ(s.entries[5].enabled, 0) << "the device has four channels";
             EXPECT_EQ(s.entries[0].level, 3);
             EXPECT_EQ(s.entries[2].schedule.sections[3][0].enabled, 1);
             EXPECT_EQ(s.entries[2].schedule.sections[3][0].stop[0], 23);
             EXPECT_EQ(s.entries[2].schedule.sections[3][1].enabled, 0);
             // Entry 2 has its own flag set and not its neighbour's. The rows below expect the
             // same of entry 3 in the grid schedule and entry 6 in kind 2.
             EXPECT_EQ(s.entries[2].schedule.maskB[2], 1);
             EXPECT_EQ(s.entries[2].schedule.maskB[1], 0);
             EXPECT_EQ(s.entries[2].schedule.valueB, 10);
         }},
        {"ScheduleOne",
         DEV_CONFIG_SCHEDULE,
         4,
         0,
         sizeof(CONFIG_SCHEDULE),
         {{KESTRIN_CFG_SCHEDULE_A, 49920, 1560, ScheduleRanges(0, true, false)}},
         ChangeSchedule61,
         VerifySchedule61,
         nullptr},
        {"ScheduleGridAll",
         DEV_CONFIG_SCHEDULE_EX,
         -1,
         0,
         sizeof(CONFIG_SCHEDULE_EX),
         {{KESTRIN_CFG_SCHEDULE_GRID, 54016, 1688, ScheduleRanges(128, false, true)}},
         ChangeSchedule62(0),
         VerifySchedule62(0),
         [](const std::vector<uint8_t> &r, const Simulator &, int) {
             const CONFIG_SCHEDULE_EX &s = As<CONFIG_SCHEDULE_EX>(r);
             EXPECT_EQ(s.channel, -1);
             EXPECT_EQ(s.kind, 0);
             // The last cell of the grid, so the conversion has to run through all 32 rows and
             // columns.
             EXPECT_EQ(s.sections[0][3].grid[31][31], 1);
             EXPECT_EQ(s.sections[0][3].schedule.maskB[3], 1);
             EXPECT_EQ(s.sections[0][3].schedule.sections[0][0].stop[2], 59);
             // The same entry in another kind would hold channel 3 if it had been filled.
             EXPECT_EQ(s.sections[1][3].channel, 0) << "other kinds' sections untouched";
         }},
        {"ScheduleKind2One",
         DEV_CONFIG_SCHEDULE_EX,
         6,
         1,
         sizeof(CONFIG_SCHEDULE_EX),
         {{KESTRIN_CFG_SCHEDULE_C, 49792, 1556, ScheduleRanges(-4, false, false)}},
         ChangeSchedule62(1),
         VerifySchedule62(1),
         [](const std::vector<uint8_t> &r, const Simulator &, int) {
             const CONFIG_SCHEDULE_EX &s = As<CONFIG_SCHEDULE_EX>(r);
             EXPECT_EQ(s.kind, 2);
             EXPECT_EQ(s.sections[2][6].channel, 6);
             EXPECT_EQ(s.sections[2][6].schedule.maskB[6], 1);
             EXPECT_EQ(s.sections[2][6].schedule.valueA, 5);
         }},
        {"ScheduleKind1All",
         DEV_CONFIG_SCHEDULE_EX,
         -1,
         2,
         sizeof(CONFIG_SCHEDULE_EX),
         {{KESTRIN_CFG_SCHEDULE_B, 49920, 1560, ScheduleRanges(0, false, false)}},
         ChangeSchedule62(2),
         VerifySchedule62(2),
         nullptr},
        {"Channel101All",
         DEV_CONFIG_CHANNEL101,
         -1,
         0,
         DEV_CONFIG_CHANNEL101_SIZE,
         {{KESTRIN_CFG_CHANNEL23, 87040, 1360, {{0, 1360}}}},
         [](std::vector<uint8_t> &r, int e) { ChangeBlock(r, e, 1360); },
         [](const std::vector<uint8_t> &r, int e) { EXPECT_EQ(r[e * 1360 + 1000], 0x30 + e); },
         [](const std::vector<uint8_t> &r, const Simulator &, int) {
             // The table has 64 entries, 87040 / 1360, so this is the first byte of the last one.
             // The write check of this row still uses entries 0 and 31; the row for channel 63
             // covers the end.
             EXPECT_EQ(r[63 * 1360], 63);
         }},
        {"Channel101Last",
         DEV_CONFIG_CHANNEL101,
         63,
         0,
         DEV_CONFIG_CHANNEL101_SIZE,
         {{KESTRIN_CFG_CHANNEL23, 87040, 1360, {{0, 1360}}}},
         [](std::vector<uint8_t> &r, int e) { ChangeBlock(r, e, 1360); },
         [](const std::vector<uint8_t> &r, int e) { EXPECT_EQ(r[e * 1360 + 1359], 0x30 + e); },
         nullptr},
        Copy("Copy111", 111, 36, 516),
        Copy("Copy113", 113, 38, 1680),
        Copy("Copy114", 114, 39, 524),
        Copy("Copy115", 115, 57, 1720),
        Copy("Copy116", 116, 65, 16),
        Copy("Copy117", 117, 60, 208),
        Copy("Copy118", 118, 59, 268),
        Copy("Copy119", 119, 66, 284),
        Copy("Copy121", 121, 41, 216),
        Copy("Copy122", 122, 42, 212),
        Copy("Copy123", 123, 40, 208),
        Copy("Copy124", 124, 73, 412),
        Copy("Copy125", 125, 44, 472),
        Copy("Copy126", 126, 69, 1380),
        Copy("Copy127", 127, 74, 68),
        Copy("Copy128", 128, 81, 60),
        Copy("Copy129", 129, 82, 64),
    };
    return rows;
}

// The generator turns each row's name into the last part of the test name, so names must be unique
// and made of letters and digits only.
INSTANTIATE_TEST_SUITE_P(Commands, ConfigRoundTrip, ::testing::ValuesIn(RoundTrips()),
                         [](const ::testing::TestParamInfo<RoundTrip> &i) {
                             return std::string(i.param.name);
                         });

// ---- commands that only read --------------------------------------------------------------

struct ReadOnly
{
    const char *name;
    int command;
    int channel;
    int vendorCommand;
    size_t vendorSize;
    size_t from; // the client record is bytes [from, from + clientSize) of the device's record
    // from + clientSize must not exceed vendorSize, because the test cuts this part out of the
    // stored record without a check. Most rows take the whole record; SystemBlock48 takes bytes 60
    // to 187 of 252.
    size_t clientSize;
};

void PrintTo(const ReadOnly &r, std::ostream *os)
{
    *os << r.name;
}

class ConfigReadOnly : public ConfigTest, public ::testing::WithParamInterface<ReadOnly>
{};

TEST_P(ConfigReadOnly, CopiesTheDevicesRecordAndRefusesWrites)
{
    const ReadOnly &c = GetParam();
    Start();
    std::vector<uint8_t> stored = Pattern(c.vendorSize, c.vendorCommand);
    // One of these vendor commands keeps a record per channel and is stored under the row's
    // channel. The others have a single record under -1, even where the client asks with a channel
    // number, as AbilityExt110 does with 2.
    m_sim.StoreConfig(m_dev, c.vendorCommand,
                      c.vendorCommand == KESTRIN_CFG_CHANNEL34 ? c.channel : -1, stored);
    std::vector<uint8_t> record(c.clientSize, 0);
    ASSERT_TRUE(Get(c.command, c.channel, record));
    EXPECT_EQ(record, std::vector<uint8_t>(stored.begin() + c.from,
                                           stored.begin() + c.from + c.clientSize));
    // The read above has left messages in the log. After clearing it, an empty log proves that the
    // adapter turned the write down itself and sent nothing to the device.
    m_sim.ClearReceived(m_dev);
    EXPECT_FALSE(Set(c.command, c.channel, record));
    EXPECT_TRUE(m_sim.ReceivedMessages(m_dev).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ConfigReadOnly,
    ::testing::Values(ReadOnly{"Block45", 45, -1, KESTRIN_CFG_BLOCK11, 3204, 0, 3204},
                      ReadOnly{"Block46", 46, -1, KESTRIN_CFG_BLOCK84, 3204, 0, 3204},
                      ReadOnly{"SystemBlock48", 48, -1, KESTRIN_CFG_SYSTEM, 252, 60, 128},
                      ReadOnly{"AbilityExt110", 110, 2, KESTRIN_CFG_SYSTEM_EXT, 3028, 0, 3028},
                      ReadOnly{"Copy112", 112, -1, 15, 324, 0, 324},
                      ReadOnly{"Copy120", 120, -1, 67, 1404, 0, 1404},
                      ReadOnly{"Channel138", 138, 3, KESTRIN_CFG_CHANNEL34, 2500, 0, 2500}),
    [](const ::testing::TestParamInfo<ReadOnly> &i) { return std::string(i.param.name); });

TEST_F(ConfigTest, BlockReadOfCommand52)
{
    Start();
    std::vector<uint8_t> stored = Pattern(KESTRIN_BLOCK_SIZE, 52);
    // The client asks for command 52 with channel -1, while the block lies under command -59 and
    // channel 1 on the device.
    m_sim.StoreConfig(m_dev, -59, 1, stored);
    std::vector<uint8_t> record(DEV_CONFIG_BLOCK52_SIZE, 0);
    ASSERT_TRUE(Get(52, -1, record));
    // Comparing vectors compares their lengths too, so the client's block size has to equal the
    // vendor's.
    EXPECT_EQ(record, stored);
}

TEST_F(ConfigTest, DeviceAttributes)
{
    devsim::DeviceSpec spec;
    spec.kind = KESTRIN_KIND_NVR;
    // The four counts all differ, so that fields exchanged on the way show.
    spec.analogChannels = 0;
    spec.digitalChannels = 8;
    spec.alarmInputs = 3;
    spec.alarmOutputs = 2;
    spec.firmware = "V4.1 \xC3\xA9t\xC3\xA9";
    spec.serial = "SN-0042";
    Start(spec);
    std::vector<uint8_t> record(sizeof(DEVICE_ATTRIBUTE_INFO), 0);
    ASSERT_TRUE(Get(DEV_CONFIG_DEVICE_ATTR, 0, record));
    const DEVICE_ATTRIBUTE_INFO &a = As<DEVICE_ATTRIBUTE_INFO>(record);
    EXPECT_STREQ(a.kindText, "NVR");
    EXPECT_STREQ(a.serial, "SN-0042");
    EXPECT_STREQ(a.firmware, "V4.1 \xC3\xA9t\xC3\xA9");
    const NET_TIME_EX t = m_sim.Description(m_dev).buildTime;
    char date[32];
    // A precision on %d pads with zeros, so the fifth of March gives 03-05. The text takes 19
    // characters and a terminator.
    std::snprintf(date, sizeof date, "%.4d-%.2d-%.2d %.2d:%.2d:%.2d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    EXPECT_STREQ(a.buildTime, date);
    EXPECT_EQ(a.alarmInputs, 3);
    EXPECT_EQ(a.alarmOutputs, 2);
    EXPECT_EQ(a.analogChannels, 0);
    EXPECT_EQ(a.digitalChannels, 8);
}

TEST_F(ConfigTest, DeviceAttributesOfAnUnknownKindKeepTheCallersText)
{
    devsim::DeviceSpec spec;
    spec.kind = 9;
    Start(spec);
    std::vector<uint8_t> record(sizeof(DEVICE_ATTRIBUTE_INFO), 0);
    // The adapter leaves this field alone when it has no text for the kind, so a caller has to
    // fill it before the read.
    std::strcpy(As<DEVICE_ATTRIBUTE_INFO>(record).kindText, "keep");
    ASSERT_TRUE(Get(DEV_CONFIG_DEVICE_ATTR, 0, record));
    EXPECT_STREQ(As<DEVICE_ATTRIBUTE_INFO>(record).kindText, "keep");
}

TEST_F(ConfigTest, CapabilityFlags)
{
    devsim::DeviceSpec spec;
    spec.kind = KESTRIN_KIND_NVR;
    spec.analogChannels = 0;
    spec.digitalChannels = 4;
    spec.alarmInputs = 0;
    Start(spec);
    // 0xEE is neither 0 nor 1, so a flag that the read does not write shows in the comparison.
    std::vector<uint8_t> flags(DEV_CONFIG_ABILITY_FLAGS, 0xEE);
    ASSERT_TRUE(Get(DEV_CONFIG_ABILITY, 0, flags));
    const std::vector<uint8_t> expected = {1, 1, 0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(flags, expected);
    // The flags describe the whole device and are given for channel 0 only.
    EXPECT_FALSE(Get(DEV_CONFIG_ABILITY, 1, flags));
}

TEST_F(ConfigTest, ListQueryConvertsItsTexts)
{
    Start();
    std::vector<uint8_t> answer(sizeof(CONFIG_QUERY_LIST), 0);
    NET_CFG_QUERY_LIST &list = As<NET_CFG_QUERY_LIST>(answer);
    list.count = 2;
    std::strcpy(list.entries[0].textA, "Caf\xC3\xA9");
    // Every byte is taken, so the read has to cut the text by one character to end it: strlen
    // comes out as the field size less one.
    std::memset(list.entries[1].textC, 'x', sizeof list.entries[1].textC); // no terminator
    // 0xFF does not occur in UTF-8, and it has to arrive as a question mark.
    list.entries[1].textB[0] = '\xFF';                                     // no character
    list.entries[1].data[0] = 0x99;
    m_sim.StoreConfig(m_dev, -13, 0, answer);
    std::vector<uint8_t> record(sizeof(CONFIG_QUERY_LIST), 0);
    EXPECT_FALSE(Get(DEV_CONFIG_DEVICE_ACTION, 0, record)) << "the query needs its input record";
    uint8_t input[CONFIG_QUERY_INPUT_SIZE] = {1};
    // The same call as the refused one above, now with an input record whose first byte is 1 and
    // whose other bytes are 0.
    ASSERT_TRUE(Get(DEV_CONFIG_DEVICE_ACTION, 0, record, 0, input));
    const CONFIG_QUERY_LIST &got = As<CONFIG_QUERY_LIST>(record);
    EXPECT_EQ(got.count, 2);
    EXPECT_STREQ(got.entries[0].textA, "Caf\xC3\xA9");
    EXPECT_STREQ(got.entries[1].textB, "?");
    EXPECT_EQ(std::strlen(got.entries[1].textC), sizeof got.entries[1].textC - 1);
    // Binary data passes unconverted, although a lone 0x99 is not valid as text.
    EXPECT_EQ(got.entries[1].data[0], 0x99);
}

TEST_F(ConfigTest, ListsWithCountsBeyondTheirRoom)
{
    Start();
    std::vector<uint8_t> record(sizeof(CONFIG_LISTS), 0);
    // This first read shows the lists that a new device comes with; the same buffer is read into
    // again further down.
    ASSERT_TRUE(Get(DEV_CONFIG_LISTS, -1, record));
    EXPECT_EQ(As<CONFIG_LISTS>(record).count1, 2);
    EXPECT_STREQ(As<CONFIG_LISTS>(record).list1[1].textA, "Operators");
    EXPECT_STREQ(As<CONFIG_LISTS>(record).list2[0].textB, "Administrators");

    std::vector<uint8_t> stored(sizeof(NET_CFG_LISTS), 0);
    NET_CFG_LISTS &lists = As<NET_CFG_LISTS>(stored);
    // Counts outside the room of the lists: 1000 must come back as 50 and -5 as 0, so that a
    // client can use them as loop bounds.
    lists.count1 = 1000;
    lists.count2 = -5;
    // The last of the 50 entries, which shows that limiting the count does not cut off the end of
    // the list.
    std::strcpy(lists.list1[49].textB, "\xE5\x8C\x97\xE4\xBA\xAC");
    lists.list1[0].textA[0] = '\xC3'; // half a character
    m_sim.StoreConfig(m_dev, KESTRIN_CFG_LISTS, -1, stored);
    ASSERT_TRUE(Get(DEV_CONFIG_LISTS, -1, record));
    const CONFIG_LISTS &got = As<CONFIG_LISTS>(record);
    EXPECT_EQ(got.count1, 50) << "no more entries than the list has room for";
    EXPECT_EQ(got.count2, 0);
    EXPECT_STREQ(got.list1[49].textB, "\xE5\x8C\x97\xE4\xBA\xAC");
    EXPECT_STREQ(got.list1[0].textA, "?");
}

// ---- commands that only write --------------------------------------------------------------

struct WriteOnly
{
    const char *name;
    int command;
    int vendorCommand;
    size_t size;
    // Because 0 stands for none, a text at position 0 cannot be described. If textA is set, textB
    // must be set too, and the test takes both fields to be 32 bytes long.
    size_t textA; // positions of the two texts converted on the way, 0 for none
    size_t textB;
};

void PrintTo(const WriteOnly &r, std::ostream *os)
{
    *os << r.name;
}

class ConfigWriteOnly : public ConfigTest, public ::testing::WithParamInterface<WriteOnly>
{};

TEST_P(ConfigWriteOnly, ReachesTheDeviceWithItsTextsConverted)
{
    const WriteOnly &c = GetParam();
    Start();
    // The pattern also fills the field at textB with 32 letters and no terminator, which is the
    // second case tested below.
    std::vector<uint8_t> record = Pattern(c.size, c.command);
    std::vector<uint8_t> expected = record;
    if (c.textA) {
        // A text with a byte that is no character, and one that fills its field.
        const char a[] = "Gr\xC3\xBC\xFFn";
        std::memset(record.data() + c.textA, 0, 32);
        std::memcpy(record.data() + c.textA, a, sizeof a - 1);
        std::memset(expected.data() + c.textA, 0, 32);
        // The invalid byte is dropped on the way to the device, where reads put a question mark
        // for it. The five remaining bytes and their terminator make the 6 copied here.
        std::memcpy(expected.data() + c.textA, "Gr\xC3\xBCn", 6);
        // The full text loses only its last byte, so 31 letters and a terminator are expected.
        std::memset(expected.data() + c.textB + 31, 0, 1);
    }
    m_sim.ClearReceived(m_dev);
    ASSERT_TRUE(Set(c.command, -1, record));
    std::vector<uint8_t> stored;
    // Takes the record from the simulator, because the command itself cannot be read through the
    // adapter, as the last check shows.
    ASSERT_TRUE(m_sim.StoredConfig(m_dev, c.vendorCommand, -1, &stored));
    EXPECT_EQ(stored, expected);
    std::vector<uint8_t> out(c.size, 0);
    EXPECT_FALSE(Get(c.command, -1, out));
}

INSTANTIATE_TEST_SUITE_P(Commands, ConfigWriteOnly,
                         ::testing::Values(WriteOnly{"List2Add", 131, 2, 4232, 4100, 4164},
                                           WriteOnly{"List2Set", 132, 3, 4264, 0, 0},
                                           WriteOnly{"List2Modify", 133, 4, 4232, 4100, 4164},
                                           WriteOnly{"List1Add", 134, 5, 4164, 4, 36},
                                           WriteOnly{"List1Set", 135, 6, 4196, 0, 0},
                                           WriteOnly{"List1Modify", 136, 7, 4164, 4, 36},
                                           WriteOnly{"ListSet", 137, 8, 96, 0, 0},
                                           WriteOnly{"Upgrade", 139, 29, 24, 0, 0}),
                         [](const ::testing::TestParamInfo<WriteOnly> &i) {
                             return std::string(i.param.name);
                         });

TEST_F(ConfigTest, DeviceTimeIsSetToThisComputersClock)
{
    Start();
    std::vector<uint8_t> stored = Pattern(sizeof(NET_CFG_TIME), 18);
    m_sim.StoreConfig(m_dev, KESTRIN_CFG_TIME, -1, stored);
    // No record is passed: the time comes from this computer's clock.
    ASSERT_TRUE(Ovrel_SetDevConfig(m_login, DEV_CONFIG_DEVICE_TIME, -1, nullptr, 0, false));
    std::vector<uint8_t> record(DEV_CONFIG_DEVICE_TIME_SIZE, 0);
    ASSERT_TRUE(Get(DEV_CONFIG_DEVICE_TIME, -1, record));
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    const NET_CFG_TIME &t = As<NET_CFG_TIME>(record);
    // Only year and month are compared, since finer fields can move on between the write and the
    // call to std::time. std::tm counts years from 1900 and months from 0.
    EXPECT_EQ(t.year, tm.tm_year + 1900);
    EXPECT_EQ(t.month, tm.tm_mon + 1);
    // The stored pattern has to survive from byte 32 on, so the write must start from the device's
    // record and replace only the time in front.
    EXPECT_EQ(std::vector<uint8_t>(record.begin() + 32, record.end()),
              std::vector<uint8_t>(stored.begin() + 32, stored.end()))
        << "the rest of the record is the device's";
}

TEST_F(ConfigTest, UpgradeAnsweredWithRestartRestartsTheDevice)
{
    Start();
    std::vector<uint8_t> record(DEV_CONFIG_UPGRADE_SIZE, 1);
    // This answer counts as success and has to be followed by a control message that restarts the
    // device; the plain refusal set further down must make the same call fail.
    m_sim.SetConfigResult(m_dev, KESTRIN_CFG_UPGRADE, KESTRIN_CFG_RESULT_RESTART);
    m_sim.ClearReceived(m_dev);
    EXPECT_TRUE(Set(DEV_CONFIG_UPGRADE, -1, record));
    auto got = m_sim.ReceivedMessages(m_dev);
    // One message for the upgrade write and one for the restart. It is an ASSERT because the next
    // lines use index 1.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].type, static_cast<uint16_t>(kestrin::Msg::DeviceControl));
    EXPECT_EQ(got[1].command, 0);
    m_sim.SetConfigResult(m_dev, KESTRIN_CFG_UPGRADE, KESTRIN_ERR_REFUSED);
    EXPECT_FALSE(Set(DEV_CONFIG_UPGRADE, -1, record));
}

// ---- failures ------------------------------------------------------------------------------

// A write the device refuses, and the record of the same change that must not follow it (0: none
// follows).
struct Refusal
{
    const char *name;
    // Only this vendor command is refused, so other records of the same change can still be
    // written.
    int vendorCommand;
    int command;
    int channel;
    int subIndex;
    size_t size;
    int notAfter;
};

void PrintTo(const Refusal &r, std::ostream *os)
{
    *os << r.name;
}

// The vendor commands of the configuration writes a device received.
std::vector<int> WrittenCommands(const Simulator &sim, int dev)
{
    // Keeps the order of arrival and repeated commands. Reads that the adapter makes before a
    // write are not counted.
    std::vector<int> commands;
    for (const devsim::Received &r : sim.ReceivedMessages(dev))
        if (r.type == static_cast<uint16_t>(kestrin::Msg::SetConfig))
            commands.push_back(r.command);
    return commands;
}

class ConfigRefusedWrite : public ConfigTest, public ::testing::WithParamInterface<Refusal>
{};

TEST_P(ConfigRefusedWrite, IsReportedAsAFailureAndEndsTheChange)
{
    const Refusal &c = GetParam();
    Start();
    std::vector<uint8_t> record(c.size, 0);
    // Reads a complete record first, so that the later failure comes from the refusal and not from
    // a record of zeros.
    ASSERT_TRUE(Get(c.command, c.channel, record, c.subIndex));
    m_sim.SetConfigResult(m_dev, c.vendorCommand, KESTRIN_ERR_REFUSED);
    m_sim.ClearReceived(m_dev);
    EXPECT_FALSE(Set(c.command, c.channel, record, c.subIndex));
    const std::vector<int> written = WrittenCommands(m_sim, m_dev);
    // Shows that the write got as far as the device. More than one is allowed, as a change may
    // write the same command several times.
    EXPECT_GE(std::count(written.begin(), written.end(), c.vendorCommand), 1);
    if (c.notAfter != 0) {
        EXPECT_EQ(std::count(written.begin(), written.end(), c.notAfter), 0)
            << "vendor command " << c.notAfter << " written after the refusal";
    }
}

// The rows with a last value other than 0 also fix the order of writing: the network record goes
// before the interface table, and the overlay before the names. Rows that refuse the second record
// of such a pair have nothing left that could follow.
INSTANTIATE_TEST_SUITE_P(
    Commands, ConfigRefusedWrite,
    ::testing::Values(
        Refusal{"NetworkRecord", KESTRIN_CFG_NET, 41, -1, 0, sizeof(Zelm_NET_CONFIGURE),
                KESTRIN_CFG_INTERFACES},
        Refusal{"NetworkRecordAddressOnly", KESTRIN_CFG_NET, 41, -1, 1, sizeof(Zelm_NET_CONFIGURE),
                0},
        Refusal{"InterfaceTable", KESTRIN_CFG_INTERFACES, 41, -1, 0, sizeof(Zelm_NET_CONFIGURE), 0},
        Refusal{"Overlay", KESTRIN_CFG_OVERLAY, 42, 1, 0, sizeof(CONFIG_OVERLAY),
                KESTRIN_CFG_CHANNEL_NAMES},
        Refusal{"Names", KESTRIN_CFG_CHANNEL_NAMES, 42, 1, 0, sizeof(CONFIG_OVERLAY), 0},
        Refusal{"Tour", KESTRIN_CFG_TOUR, 49, 2, 0, sizeof(DIGI_CH_TOUR_CONFIG), 0},
        Refusal{"Channel50All", KESTRIN_CFG_CHANNEL19, 50, -1, 0, DEV_CONFIG_CHANNEL50_SIZE, 0},
        Refusal{"Schedule", KESTRIN_CFG_SCHEDULE_A, 61, -1, 0, sizeof(CONFIG_SCHEDULE), 0},
        Refusal{"Channel101", KESTRIN_CFG_CHANNEL23, 101, 0, 0, DEV_CONFIG_CHANNEL101_SIZE, 0}),
    [](const ::testing::TestParamInfo<Refusal> &i) { return std::string(i.param.name); });

TEST_F(ConfigTest, AnInterfaceTableThatCannotBeReadLeavesTheNetworkAsItWas)
{
    Start();
    std::vector<uint8_t> record(sizeof(Zelm_NET_CONFIGURE), 0);
    // The record is read before the table is replaced, so that only the write meets the table that
    // is too long.
    ASSERT_TRUE(Get(DEV_CONFIG_NETWORK, -1, record));
    // A table longer than the vendor layer's buffer does not read.
    m_sim.StoreConfig(m_dev, KESTRIN_CFG_INTERFACES, -1, std::vector<uint8_t>(144 + 8, 0x11));
    m_sim.ClearReceived(m_dev);
    EXPECT_FALSE(Set(DEV_CONFIG_NETWORK, -1, record, 0));
    // Nothing at all was written, so the interface table has to be read before the network record
    // is sent; otherwise the device would be left with half the change.
    EXPECT_TRUE(WrittenCommands(m_sim, m_dev).empty());
}

TEST_F(ConfigTest, RecordsOfAnotherSizeAreNotReadPastTheirEnd)
{
    Start();
    // A device record longer than the vendor layer's buffer: the read fails, the caller's record
    // stays as it was.
    m_sim.StoreConfig(m_dev, KESTRIN_CFG_SCHEDULE_A, -1, std::vector<uint8_t>(49920 + 8, 0x11));
    // The fill value shows whether a failed read has touched the caller's buffer.
    std::vector<uint8_t> record(sizeof(CONFIG_SCHEDULE), 0x5C);
    EXPECT_FALSE(Get(DEV_CONFIG_SCHEDULE, -1, record));
    EXPECT_EQ(record, std::vector<uint8_t>(sizeof(CONFIG_SCHEDULE), 0x5C));
    // ... and has no entry to give for one channel.
    EXPECT_FALSE(Get(DEV_CONFIG_SCHEDULE, 3, record));
    // A shorter one reads with the rest zero; the write-back of the short record is refused by
    // the device and reported.
    m_sim.StoreConfig(m_dev, KESTRIN_CFG_TIME, -1, std::vector<uint8_t>(20, 0x22));
    std::vector<uint8_t> time(DEV_CONFIG_DEVICE_TIME_SIZE, 0x5C);
    ASSERT_TRUE(Get(DEV_CONFIG_DEVICE_TIME, -1, time));
    EXPECT_EQ(time[19], 0x22);
    // The buffer held 0x5C here, so the zero was put there by the read: 20 bytes came from the
    // device and the rest was cleared.
    EXPECT_EQ(time[20], 0);
    EXPECT_FALSE(Ovrel_SetDevConfig(m_login, DEV_CONFIG_DEVICE_TIME, -1, nullptr, 0, false));
}

} // namespace
