// Writing configuration records. Most commands read the device's record first, put the fields
// that the client's record carries over it and write the whole record back, so that the device's
// own fields keep their values. A read that fails writes nothing; a write that fails is reported.
#include "ConfigRecords.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>

#include "Conversions.h"
#include "VendorTable.h"

namespace config {

namespace {

constexpr int kShortWaitMs = 1000;
constexpr int kWaitMs = 2000;
constexpr int kLongWaitMs = 3000;
constexpr int kUpgradeWaitMs = 300000;
constexpr int kRestartWaitMs = 5000;
// The network record is read with the vendor's own limit.
constexpr int kVendorWait = -1;

std::time_t SystemNow()
{
    return std::time(nullptr);
}
std::time_t (*g_now)() = &SystemNow;

template <typename T>
bool WriteRecord(int login, int command, int channel, const T &record, int waitMs)
{
    return vendor::SetConfig(login, command, channel, &record, static_cast<int>(sizeof record),
                             waitMs) > 0;
}

// Dotted text of a fixed client field, which need not end in a NUL.
uint32_t Address(const char *field, size_t size)
{
    std::string text(field, ::strnlen(field, size));
    return IpTextToInt(text.c_str());
}

bool WriteNetwork(int login, int channel, const Zelm_NET_CONFIGURE &in, int subIndex)
{
    // Both records are read before either is written: a read that fails leaves the device as it
    // was, where a table read after the address write would leave half the change behind.
    NET_DEV_NETCFG net;
    if (!ReadRecord(login, KESTRIN_CFG_NET, -1, &net, kVendorWait))
        return false;
    NET_CFG_INTERFACES table;
    if (subIndex == 0 && !ReadRecord(login, KESTRIN_CFG_INTERFACES, -1, &table, kShortWaitMs))
        return false;
    if (subIndex == 0) {
        CopyText(net.mac, sizeof net.mac, in.mac, sizeof in.mac);
        net.value88 = in.netInt2;
        net.value76 = in.netInt1;
    }
    const uint32_t gateway = Address(in.gateway, sizeof in.gateway);
    const uint32_t mask = Address(in.mask, sizeof in.mask);
    const uint32_t ip = Address(in.ip, sizeof in.ip);
    std::memcpy(net.gateway, &gateway, 4);
    std::memcpy(net.mask, &mask, 4);
    std::memcpy(net.ip, &ip, 4);
    net.port = in.port;
    // A device that did not take the address part has refused the change: the interface
    // flags of the same change are not written after that refusal.
    if (!WriteRecord(login, KESTRIN_CFG_NET, channel, net, kShortWaitMs))
        return false;
    if (subIndex != 0)
        return true;
    for (int k = 0; k < 4; ++k)
        table.entries[k].enabled = in.ifaceFlags[k];
    // A device that refuses the table has not taken the whole change.
    return WriteRecord(login, KESTRIN_CFG_INTERFACES, channel, table, kShortWaitMs);
}

bool WriteOverlay(int login, int channel, const CONFIG_OVERLAY &in)
{
    std::vector<uint8_t> overlays, names;
    if (!VendorRead(login, KESTRIN_CFG_OVERLAY, -1, &overlays, kChannels * sizeof(NET_CFG_OVERLAY),
                    kShortWaitMs) ||
        !VendorRead(login, KESTRIN_CFG_CHANNEL_NAMES, -1, &names, kChannels * 64, kShortWaitMs))
        return false;
    if (channel >= 0 && channel < kChannels) {
        const CONFIG_OVERLAY_ENTRY &e = in.entries[channel];
        char name[64];
        if (!Utf8FieldToAnsi(e.name, sizeof e.name, name, sizeof name))
            return false;
        NET_CFG_OVERLAY v;
        std::memcpy(&v, overlays.data() + channel * sizeof v, sizeof v);
        v.showA = e.showA;
        v.showB = e.showB;
        std::memcpy(v.areaA, e.areaA, sizeof v.areaA);
        std::memcpy(v.areaB, e.areaB, sizeof v.areaB);
        std::memcpy(v.name, name, sizeof v.name);
        std::memcpy(overlays.data() + channel * sizeof v, &v, sizeof v);
        std::memcpy(names.data() + channel * 64, name, 64);
        // A refused overlay ends the change here: the names of the same change are not written
        // after that refusal, so the device is not left half-changed.
        if (!VendorWrite(login, KESTRIN_CFG_OVERLAY, -1, overlays, kWaitMs))
            return false;
    }
    return VendorWrite(login, KESTRIN_CFG_CHANNEL_NAMES, -1, names, kShortWaitMs);
}

bool WriteChannelTexts(int login, int command, int channel, const CONFIG_CHANNEL_TEXTS &in)
{
    bool all = false;
    if (!OneOrAll(channel, kChannels, &all))
        return false;
    const int vendorCommand =
        command == DEV_CONFIG_CHANNEL_TEXT ? KESTRIN_CFG_CHANNEL_TEXT : KESTRIN_CFG_CHANNEL_TEXT2;
    std::vector<uint8_t> buffer;
    if (!VendorRead(login, vendorCommand, channel, &buffer,
                    (all ? kChannels : 1) * sizeof(NET_CFG_CHANNEL_TEXT), kWaitMs))
        return false;
    const int first = all ? 0 : channel;
    const int last = all ? kChannels - 1 : channel;
    for (int i = first; i <= last; ++i) {
        const CONFIG_CHANNEL_TEXT_ENTRY &e = in.entries[i];
        NET_CFG_CHANNEL_TEXT v;
        uint8_t *at = buffer.data() + (i - first) * sizeof v;
        std::memcpy(&v, at, sizeof v);
        CopyText(v.text, sizeof v.text, e.text, sizeof e.text);
        v.value32 = e.value32;
        v.value40 = e.value40;
        std::memcpy(at, &v, sizeof v);
    }
    return VendorWrite(login, vendorCommand, channel, buffer, kWaitMs);
}

bool WriteDeviceTime(int login)
{
    std::vector<uint8_t> buffer;
    int returned = 0;
    if (!VendorRead(login, KESTRIN_CFG_TIME, 0, &buffer, sizeof(NET_CFG_TIME), kShortWaitMs,
                    &returned))
        return false;
    const std::time_t now = g_now();
    std::tm tm{};
    localtime_r(&now, &tm);
    NET_CFG_TIME t;
    std::memcpy(&t, buffer.data(), sizeof t);
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.weekday = tm.tm_wday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    t.daylightSaving = tm.tm_isdst > 0 ? 1 : 0;
    std::memcpy(buffer.data(), &t, sizeof t);
    const int size = std::max(0, std::min(returned, static_cast<int>(sizeof t)));
    return vendor::SetConfig(login, KESTRIN_CFG_TIME, 0, buffer.data(), size, kWaitMs) > 0;
}

bool WriteTour(int login, int channel, const DIGI_CH_TOUR_CONFIG &in)
{
    if (channel >= kChannels)
        return false;
    const bool all = channel < 0;
    const int vendorChannel = all ? -1 : channel;
    const int first = all ? 0 : channel;
    const int last = all ? kChannels - 1 : channel;
    // A setting the device cannot keep fails the write before any traffic, rather than reaching
    // the decoder as something else.
    for (int i = first; i <= last; ++i) {
        if (!TourFitsDevice(in.channels[i]))
            return false;
    }
    std::vector<uint8_t> buffer;
    if (!VendorRead(login, KESTRIN_CFG_TOUR, vendorChannel, &buffer,
                    (all ? kChannels : 1) * sizeof(NET_CFG_TOUR), kShortWaitMs))
        return false;
    for (int i = first; i <= last; ++i) {
        NET_CFG_TOUR v;
        uint8_t *at = buffer.data() + (i - first) * sizeof v;
        std::memcpy(&v, at, sizeof v);
        TourFromClient(in.channels[i], &v);
        std::memcpy(at, &v, sizeof v);
    }
    return VendorWrite(login, KESTRIN_CFG_TOUR, vendorChannel, buffer, kWaitMs);
}

// The client's division record is the device's whole record and travels unchanged; the client
// has read it just before, so the device's own fields go back as they came.
bool WriteScreenDivision(int login, int channel, const void *in)
{
    return channel == -1 && vendor::SetConfig(login, KESTRIN_CFG_SCREEN_DIVISION, -1, in,
                                              DEV_CONFIG_SCREEN_DIVISION_SIZE, kWaitMs) > 0;
}

bool WriteChannel50(const Session &s, int channel, const void *in)
{
    bool all = false;
    if (!OneOrAll(channel, kChannels, &all))
        return false;
    EnsureFirmwareFlag(s);
    const bool current = s.firmwareFlag->load() != 0; // never computed counts as current
    const size_t entry = DEV_CONFIG_CHANNEL50_ENTRY;
    const uint8_t *src = static_cast<const uint8_t *>(in);
    std::vector<uint8_t> buffer;
    if (!VendorRead(s.login, KESTRIN_CFG_CHANNEL19, channel, &buffer, (all ? kChannels : 1) * entry,
                    kShortWaitMs))
        return false;
    if (!all) {
        std::memcpy(buffer.data(), src + static_cast<size_t>(channel) * entry, entry);
        if (VendorWrite(s.login, KESTRIN_CFG_CHANNEL19, channel, buffer, kWaitMs))
            return true;
        if (current)
            return false;
        // Older firmware may answer a per-channel write with a failure although it took the record:
        // it counts as written when the channel now reads back as written.
        std::vector<uint8_t> back;
        return VendorRead(s.login, KESTRIN_CFG_CHANNEL19, channel, &back, entry, kShortWaitMs) &&
               back == buffer;
    }
    if (!current) {
        std::memcpy(buffer.data(), src, buffer.size());
        return VendorWrite(s.login, KESTRIN_CFG_CHANNEL19, -1, buffer, kWaitMs);
    }
    // Current firmware takes the channels one write at a time; the last write carries them all.
    bool ok = false;
    for (int i = 0; i < kChannels; ++i) {
        std::memcpy(buffer.data() + i * entry, src + i * entry, entry);
        ok = VendorWrite(s.login, KESTRIN_CFG_CHANNEL19, -1, buffer, kWaitMs);
    }
    return ok;
}

bool WriteSchedule(int login, int channel, const CONFIG_SCHEDULE &in)
{
    bool all = false;
    if (!OneOrAll(channel, kChannels, &all))
        return false;
    std::vector<uint8_t> buffer;
    if (!VendorRead(login, KESTRIN_CFG_SCHEDULE_A, channel, &buffer,
                    (all ? kChannels : 1) * sizeof(NET_CFG_SCHEDULE), kShortWaitMs))
        return false;
    const int first = all ? 0 : channel;
    const int last = all ? kChannels - 1 : channel;
    for (int i = first; i <= last; ++i) {
        const CONFIG_SCHEDULE_ENTRY &e = in.entries[i];
        ScheduleFields v(buffer.data() + (i - first) * sizeof(NET_CFG_SCHEDULE), 0);
        v.SetByte(offsetof(NET_CFG_SCHEDULE, enabled), e.enabled != 0 ? 1 : 0);
        v.SetInt(offsetof(NET_CFG_SCHEDULE, level), e.level);
        ScheduleFromClient(e.schedule, &v);
    }
    return VendorWrite(login, KESTRIN_CFG_SCHEDULE_A, channel, buffer, kWaitMs);
}

bool WriteScheduleEx(int login, int channel, int subIndex, const CONFIG_SCHEDULE_EX &in)
{
    const ScheduleKind *kind = ScheduleKindFor(subIndex);
    bool all = false;
    if (!kind || !OneOrAll(channel, kChannels, &all))
        return false;
    const size_t entrySize = static_cast<size_t>(kind->entrySize);
    std::vector<uint8_t> buffer;
    if (!VendorRead(login, kind->vendorCommand, channel, &buffer, (all ? kChannels : 1) * entrySize,
                    kWaitMs))
        return false;
    const int first = all ? 0 : channel;
    const int last = all ? kChannels - 1 : channel;
    for (int i = first; i <= last; ++i) {
        const CONFIG_SCHEDULE_EX_ENTRY &e = in.sections[kind->kind][i];
        uint8_t *entry = buffer.data() + static_cast<size_t>(i - first) * entrySize;
        ScheduleFields v(entry, kind->shift);
        v.SetByte(offsetof(NET_CFG_SCHEDULE, enabled), e.enabled != 0 ? 1 : 0);
        if (kind->grid) {
            // Each grid byte sets or clears its bit, so that a cell the user cleared is cleared.
            for (int r = 0; r < KESTRIN_CFG_SCHEDULE_GRID_ROWS; ++r) {
                uint32_t row = 0;
                for (int k = 0; k < 32; ++k)
                    if (e.grid[r][k] != 0)
                        row |= 1u << k;
                std::memcpy(entry + 8 + 4 * r, &row, sizeof row);
            }
        }
        ScheduleFromClient(e.schedule, &v);
    }
    return VendorWrite(login, kind->vendorCommand, channel, buffer, kWaitMs);
}

bool WriteChannel101(int login, int channel, const void *in)
{
    bool all = false;
    if (!OneOrAll(channel, DEV_CONFIG_CHANNEL101_COUNT, &all))
        return false;
    const size_t entry = DEV_CONFIG_CHANNEL101_ENTRY;
    const uint8_t *src =
        static_cast<const uint8_t *>(in) + (all ? 0 : static_cast<size_t>(channel) * entry);
    const int size = static_cast<int>(all ? DEV_CONFIG_CHANNEL101_SIZE : entry);
    return vendor::SetConfig(login, KESTRIN_CFG_CHANNEL23, channel, src, size, kLongWaitMs) > 0;
}

// A list text to the vendor code page: bytes that are no character are left out, and the result
// is cut to the field at a character boundary.
void ListText(char *field, size_t size)
{
    std::string text(field, ::strnlen(field, size));
    std::vector<char> ansi(2 * text.size() + 2, 0);
    Utf8ToAnsi(text.c_str(), ansi.data());
    size_t n = std::min(std::strlen(ansi.data()), size - 1);
    while (n > 0 && n < std::strlen(ansi.data()) &&
           (static_cast<unsigned char>(ansi[n]) & 0xC0) == 0x80)
        --n;
    std::memset(field, 0, size);
    std::memcpy(field, ansi.data(), n);
}

template <typename Entry> bool WriteListEntry(int login, int vendorCommand, const void *in)
{
    Entry entry;
    std::memcpy(&entry, in, sizeof entry);
    ListText(entry.textA, sizeof entry.textA);
    ListText(entry.textB, sizeof entry.textB);
    return WriteRecord(login, vendorCommand, -1, entry, kWaitMs);
}

bool WriteCopy(int login, int vendorCommand, const void *in, int size)
{
    return vendor::SetConfig(login, vendorCommand, -1, in, size, kWaitMs) > 0;
}

bool WriteUpgrade(int login, int channel, const void *in)
{
    if (channel != -1)
        return false;
    const int r = vendor::SetConfig(login, KESTRIN_CFG_UPGRADE, -1, in, DEV_CONFIG_UPGRADE_SIZE,
                                    kUpgradeWaitMs);
    if (r > 0)
        return true;
    if (r == KESTRIN_CFG_RESULT_RESTART)
        return vendor::DeviceControl(login, 0, kRestartWaitMs);
    return false;
}

} // namespace

void SetClockForTests(std::time_t (*now)())
{
    g_now = now ? now : &SystemNow;
}

bool Write(const Session &s, int command, int channel, const void *in, int subIndex)
{
    const int login = s.login;
    if (!in && command != DEV_CONFIG_DEVICE_TIME)
        return false;
    switch (command) {
    case DEV_CONFIG_NETWORK:
        return WriteNetwork(login, channel, *static_cast<const Zelm_NET_CONFIGURE *>(in), subIndex);
    case DEV_CONFIG_OVERLAY:
        return WriteOverlay(login, channel, *static_cast<const CONFIG_OVERLAY *>(in));
    case DEV_CONFIG_CHANNEL_TEXT:
    case DEV_CONFIG_CHANNEL_TEXT2:
        return WriteChannelTexts(login, command, channel,
                                 *static_cast<const CONFIG_CHANNEL_TEXTS *>(in));
    case DEV_CONFIG_DEVICE_TIME:
        return WriteDeviceTime(login);
    case DEV_CONFIG_SCREEN_DIVISION:
        return WriteScreenDivision(login, channel, in);
    case DEV_CONFIG_DIGI_CH_TOUR:
        return WriteTour(login, channel, *static_cast<const DIGI_CH_TOUR_CONFIG *>(in));
    case DEV_CONFIG_CHANNEL50:
        return WriteChannel50(s, channel, in);
    case DEV_CONFIG_SCHEDULE:
        return WriteSchedule(login, channel, *static_cast<const CONFIG_SCHEDULE *>(in));
    case DEV_CONFIG_SCHEDULE_EX:
        return WriteScheduleEx(login, channel, subIndex,
                               *static_cast<const CONFIG_SCHEDULE_EX *>(in));
    case DEV_CONFIG_CHANNEL101:
        return WriteChannel101(login, channel, in);
    case DEV_CONFIG_LIST2_ADD:
        return WriteListEntry<CONFIG_LIST2_ENTRY>(login, KESTRIN_CFG_LIST2_ADD, in);
    case DEV_CONFIG_LIST2_MODIFY:
        return WriteListEntry<CONFIG_LIST2_ENTRY>(login, KESTRIN_CFG_LIST2_MODIFY, in);
    case DEV_CONFIG_LIST1_ADD:
        return WriteListEntry<CONFIG_LIST1_ENTRY>(login, KESTRIN_CFG_LIST1_ADD, in);
    case DEV_CONFIG_LIST1_MODIFY:
        return WriteListEntry<CONFIG_LIST1_ENTRY>(login, KESTRIN_CFG_LIST1_MODIFY, in);
    case DEV_CONFIG_LIST2_SET:
        return WriteCopy(login, KESTRIN_CFG_LIST2_SET3, in, DEV_CONFIG_LIST2_SET_SIZE);
    case DEV_CONFIG_LIST1_SET:
        return WriteCopy(login, KESTRIN_CFG_LIST1_SET6, in, DEV_CONFIG_LIST1_SET_SIZE);
    case DEV_CONFIG_LIST_SET:
        return WriteCopy(login, KESTRIN_CFG_LIST_SET8, in, DEV_CONFIG_LIST_SET_SIZE);
    case DEV_CONFIG_UPGRADE:
        return WriteUpgrade(login, channel, in);
    default:
        return false;
    }
}

} // namespace config
