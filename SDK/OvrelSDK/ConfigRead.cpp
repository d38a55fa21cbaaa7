// Reading configuration records that the adapter converts or assembles: every vendor read goes
// into a zeroed buffer of the record's size, and the caller's record is written only after the
// reads it needs have succeeded (the capability flags of command 110 excepted).
#include "ConfigRecords.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

#include "Conversions.h"
#include "VendorTable.h"

namespace config {

namespace {

// Waits in milliseconds for the reads below that use a fixed time in place of the caller's waitMs.
constexpr int kShortWaitMs = 1000;
constexpr int kWaitMs = 2000;
constexpr int kLongWaitMs = 3000;
constexpr int kBlockWaitMs = 15000;

// A record that travels unchanged.
bool ReadCopy(int login, int command, int channel, size_t size, void *out, int waitMs)
{
    std::vector<uint8_t> buffer;
    if (!VendorRead(login, command, channel, &buffer, size, waitMs))
        return false;
    std::memcpy(out, buffer.data(), size);
    return true;
}

// A per-channel record copied to the caller's entry at channel * entrySize, or whole.
bool ReadChannels(int login, int command, int channel, size_t entrySize, int count, void *out,
                  int waitMs)
{
    bool all = false;
    if (!OneOrAll(channel, count, &all))
        return false;
    // For one channel, out is still the start of the whole array: channel 3 lands at out + 3 *
    // entrySize and the other entries stay as they were. For -1 the offset must be 0, since -1
    // cast to size_t would point outside the array.
    uint8_t *dst =
        static_cast<uint8_t *>(out) + (all ? 0 : static_cast<size_t>(channel) * entrySize);
    return ReadCopy(login, command, channel,
                    all ? entrySize * static_cast<size_t>(count) : entrySize, dst, waitMs);
}

// Builds the client's attribute record from the device description alone, which is one vendor read
// on channel 0. Nothing in out changes when that read fails.
bool ReadAttributes(int login, DEVICE_ATTRIBUTE_INFO *out, int waitMs)
{
    NET_DEVICE_INFO info;
    if (!ReadRecord(login, KESTRIN_CFG_DESCRIPTION, 0, &info, waitMs))
        return false;
    // A kind without a text leaves kindText as the caller passed it. The text is copied without
    // its NUL, so the bytes after it are also the caller's and have to be zero for the string to
    // end there.
    if (const char *kind = DeviceKindText(info.deviceKind))
        std::memcpy(out->kindText, kind, std::strlen(kind));
    AnsiToUtf8Field(info.serial, sizeof info.serial, out->serial, sizeof out->serial);
    AnsiToUtf8Field(info.firmware, sizeof info.firmware, out->firmware, sizeof out->firmware);
    const NET_TIME_EX &t = info.buildTime;
    // The precision pads with zeros, so 2024, 3, 5, 7, 8, 9 becomes "2024-03-05 07:08:09";
    // snprintf cuts the text at the size of the field.
    std::snprintf(out->buildTime, sizeof out->buildTime, "%.4d-%.2d-%.2d %.2d:%.2d:%.2d", t.year,
                  t.month, t.day, t.hour, t.minute, t.second);
    out->alarmInputs = info.alarmInputs;
    out->alarmOutputs = info.alarmOutputs;
    out->analogChannels = info.analogChannels;
    out->digitalChannels = info.digitalChannels;
    return true;
}

// Turns a vendor text into UTF-8 in place. The conversion goes through a second zeroed buffer
// because source and destination are the same field, and the whole field is then replaced, leaving
// no old bytes behind a shorter text.
void ConvertText(char *field, size_t size)
{
    std::vector<char> converted(size);
    AnsiToUtf8Field(field, size, converted.data(), size);
    std::memcpy(field, converted.data(), size);
}

// Sends the caller's query to the device and returns the answer with its three texts per entry
// converted. A null query is refused before any vendor call.
bool ReadQueryList(int login, const void *input, CONFIG_QUERY_LIST *out, int waitMs)
{
    if (!input)
        return false;
    std::vector<uint8_t> buffer(sizeof(NET_CFG_QUERY_LIST), 0);
    if (!vendor::QueryList(login, input, buffer.data(), static_cast<int>(buffer.size()), waitMs))
        return false;
    // The texts are converted inside the vendor buffer, and the finished record is then copied in
    // one piece; this depends on both record types having the same size, which the static_assert
    // below checks.
    NET_CFG_QUERY_LIST *list = reinterpret_cast<NET_CFG_QUERY_LIST *>(buffer.data());
    for (NET_CFG_QUERY_ENTRY &e : list->entries) {
        ConvertText(e.textA, sizeof e.textA);
        ConvertText(e.textB, sizeof e.textB);
        ConvertText(e.textC, sizeof e.textC);
    }
    static_assert(sizeof(NET_CFG_QUERY_LIST) == sizeof(CONFIG_QUERY_LIST), "list query record");
    std::memcpy(out, buffer.data(), sizeof *out);
    return true;
}

// Combines up to three vendor records. Only the network record is required; the system and
// interface records merely supply the interface flags, and their failure still gives a successful
// read.
bool ReadNetwork(int login, Zelm_NET_CONFIGURE *out, int waitMs)
{
    NET_DEV_NETCFG net;
    if (!ReadRecord(login, KESTRIN_CFG_NET, -1, &net, waitMs))
        return false;
    // Zeroed at the start, so all four flags come out as 0 when the system record cannot be read
    // or reports no interfaces.
    NET_CFG_INTERFACES interfaces{};
    NET_CFG_SYSTEM system;
    // The system record is asked first because it tells whether the device has interface settings
    // at all; without them the third read is not sent.
    if (ReadRecord(login, KESTRIN_CFG_SYSTEM, -1, &system, kShortWaitMs) &&
        system.hasInterfaces != 0) {
        if (!ReadRecord(login, KESTRIN_CFG_INTERFACES, -1, &interfaces, waitMs))
            interfaces = NET_CFG_INTERFACES{};
    }
    IpIntToText(net.ip, out->ip, sizeof out->ip);
    IpIntToText(net.mask, out->mask, sizeof out->mask);
    IpIntToText(net.gateway, out->gateway, sizeof out->gateway);
    CopyText(out->mac, sizeof out->mac, net.mac, sizeof net.mac);
    out->port = net.port;
    out->netInt1 = net.value76;
    out->netInt2 = net.value88;
    out->valid = 1;
    // Any nonzero value from the device becomes exactly 1 for the client.
    for (int k = 0; k < 4; ++k)
        out->ifaceFlags[k] = interfaces.entries[k].enabled != 0 ? 1 : 0;
    return true;
}

// Joins two vendor arrays, the overlays and the channel names, into one client entry per channel.
// Both are read for all channels even when one is wanted, and the loop then picks the entry.
bool ReadOverlay(int login, int channel, CONFIG_OVERLAY *out, int waitMs)
{
    std::vector<uint8_t> overlays, names;
    // Each read gets half of waitMs, so the two waits together stay within the caller's time. The
    // names are not requested when the overlays fail.
    if (!VendorRead(login, KESTRIN_CFG_OVERLAY, -1, &overlays, kChannels * sizeof(NET_CFG_OVERLAY),
                    waitMs / 2) ||
        !VendorRead(login, KESTRIN_CFG_CHANNEL_NAMES, -1, &names, kChannels * 64, waitMs / 2))
        return false;
    // There is no OneOrAll check here: a channel outside 0 to kChannels - 1 fills all entries. In
    // that case the channel numbers in the header and in the entries are left as the caller set
    // them.
    const bool one = channel >= 0 && channel < kChannels;
    if (one)
        out->channel = channel;
    for (int i = 0; i < kChannels; ++i) {
        if (one && i != channel)
            continue;
        NET_CFG_OVERLAY v;
        std::memcpy(&v, overlays.data() + i * sizeof v, sizeof v);
        CONFIG_OVERLAY_ENTRY &e = out->entries[i];
        if (one)
            e.channel = i;
        // The names lie 64 bytes apart in the vendor buffer, so the name of channel 3 starts at
        // byte 192.
        AnsiToUtf8Field(reinterpret_cast<const char *>(names.data()) + i * 64, sizeof e.name,
                        e.name, sizeof e.name);
        std::memcpy(e.areaA, v.areaA, sizeof e.areaA);
        std::memcpy(e.areaB, v.areaB, sizeof e.areaB);
        e.showA = v.showA;
        e.showB = v.showB;
    }
    return true;
}

// Serves two client commands whose records have the same layout on both sides; only the vendor
// command differs.
bool ReadChannelTexts(int login, int command, int channel, CONFIG_CHANNEL_TEXTS *out)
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
    if (all)
        out->channel = -1;
    // The count is the full number of channels even for a single-channel read, because entries
    // keep their position by channel number. The header's channel is set only when all are read.
    out->count = kChannels;
    const int first = all ? 0 : channel;
    const int last = all ? kChannels - 1 : channel;
    for (int i = first; i <= last; ++i) {
        NET_CFG_CHANNEL_TEXT v;
        // The vendor buffer starts at the first channel asked for, while the client's array starts
        // at channel 0. For channel 5 the loop runs once, taking the vendor's entry 0 and filling
        // entries[5].
        std::memcpy(&v, buffer.data() + (i - first) * sizeof v, sizeof v);
        CONFIG_CHANNEL_TEXT_ENTRY &e = out->entries[i];
        e.channel = i;
        // strncpy pads with zeros, so nothing of the caller's former text remains after a shorter
        // one.
        std::strncpy(e.text, v.text, sizeof e.text);
        std::memcpy(e.area, v.area, sizeof e.area);
        e.value32 = v.value32;
        e.value40 = v.value40;
    }
    return true;
}

// Any negative channel means all channels and goes to the vendor as -1. Both the tours and the
// device description must be read before the client's record is touched.
bool ReadTour(int login, int channel, DIGI_CH_TOUR_CONFIG *out)
{
    if (channel >= kChannels)
        return false;
    const bool all = channel < 0;
    std::vector<uint8_t> tours;
    if (!VendorRead(login, KESTRIN_CFG_TOUR, all ? -1 : channel, &tours,
                    (all ? kChannels : 1) * sizeof(NET_CFG_TOUR), kShortWaitMs))
        return false;
    // TourToClient copies the build time of this description into each channel's entry, so one
    // read serves the whole loop.
    NET_DEVICE_INFO info;
    if (!ReadRecord(login, KESTRIN_CFG_DESCRIPTION, 0, &info, kShortWaitMs))
        return false;
    // The record size is filled in only for a read of all channels; a single-channel read leaves
    // it to the caller.
    if (all)
        out->size = sizeof(DIGI_CH_TOUR_CONFIG);
    const int first = all ? 0 : channel;
    const int last = all ? kChannels - 1 : channel;
    for (int i = first; i <= last; ++i) {
        NET_CFG_TOUR v;
        std::memcpy(&v, tours.data() + (i - first) * sizeof v, sizeof v);
        TourToClient(v, info, &out->channels[i]);
    }
    return true;
}

// The channel is checked here as well as in ReadChannels, so that a bad one returns before
// EnsureFirmwareFlag can cause a description read. A failure to determine the flag does not stop
// the read.
bool ReadChannel50(const Session &s, int channel, void *out, int waitMs)
{
    bool all = false;
    if (!OneOrAll(channel, kChannels, &all))
        return false;
    EnsureFirmwareFlag(s); // both firmware generations read alike
    return ReadChannels(s.login, KESTRIN_CFG_CHANNEL19, channel, DEV_CONFIG_CHANNEL50_ENTRY,
                        kChannels, out, waitMs);
}

bool ReadBlock52(int login, void *out)
{
    // The caller's record needs room for KESTRIN_BLOCK_SIZE bytes. This read has its own, longest
    // wait and ignores the waitMs given to Read.
    std::vector<uint8_t> buffer(KESTRIN_BLOCK_SIZE, 0);
    if (!vendor::ReadBlock(login, 1, buffer.data(), kBlockWaitMs))
        return false;
    std::memcpy(out, buffer.data(), buffer.size());
    return true;
}

// Reads schedules in the plain layout of NET_CFG_SCHEDULE. A single channel fills only its own
// entry and leaves the header's channel and count alone.
bool ReadSchedule(int login, int channel, CONFIG_SCHEDULE *out, int waitMs)
{
    bool all = false;
    if (!OneOrAll(channel, kChannels, &all))
        return false;
    std::vector<uint8_t> buffer;
    if (!VendorRead(login, KESTRIN_CFG_SCHEDULE_A, channel, &buffer,
                    (all ? kChannels : 1) * sizeof(NET_CFG_SCHEDULE), waitMs))
        return false;
    if (all) {
        out->channel = -1;
        out->count = kChannels;
    }
    const int first = all ? 0 : channel;
    const int last = all ? kChannels - 1 : channel;
    for (int i = first; i <= last; ++i) {
        // A shift of 0 keeps the positions of NET_CFG_SCHEDULE unchanged; ReadScheduleEx uses the
        // same conversion with other shifts.
        ScheduleFields v(buffer.data() + (i - first) * sizeof(NET_CFG_SCHEDULE), 0);
        CONFIG_SCHEDULE_ENTRY &e = out->entries[i];
        e.channel = i;
        e.level = v.Byte(offsetof(NET_CFG_SCHEDULE, level));
        e.enabled = v.Byte(offsetof(NET_CFG_SCHEDULE, enabled));
        ScheduleToClient(v, &e.schedule);
    }
    return true;
}

// Reads one of three schedule kinds. The table row from ScheduleKindFor supplies the vendor
// command, the size of an entry, the shift of its fields and the client section to fill, so a new
// layout is mostly a matter of that table.
bool ReadScheduleEx(int login, int channel, int subIndex, CONFIG_SCHEDULE_EX *out, int waitMs)
{
    const ScheduleKind *kind = ScheduleKindFor(subIndex);
    bool all = false;
    if (!kind || !OneOrAll(channel, kChannels, &all))
        return false;
    std::vector<uint8_t> buffer;
    if (!VendorRead(login, kind->vendorCommand, channel, &buffer,
                    static_cast<size_t>(all ? kChannels : 1) * static_cast<size_t>(kind->entrySize),
                    waitMs))
        return false;
    out->channel = all ? -1 : channel;
    out->kind = kind->kind;
    const int first = all ? 0 : channel;
    const int last = all ? kChannels - 1 : channel;
    for (int i = first; i <= last; ++i) {
        // Entry sizes differ between kinds, so entries are found by byte arithmetic and not by
        // indexing a struct type.
        uint8_t *entry =
            buffer.data() + static_cast<size_t>(i - first) * static_cast<size_t>(kind->entrySize);
        ScheduleFields v(entry, kind->shift);
        // The section follows the kind number, not subIndex: subIndex 1 has kind 2 and fills
        // sections[2], while subIndex 2 fills sections[1]. The other sections are not touched.
        CONFIG_SCHEDULE_EX_ENTRY &e = out->sections[kind->kind][i];
        e.channel = i;
        e.enabled = v.Byte(offsetof(NET_CFG_SCHEDULE, enabled));
        if (kind->grid) {
            // The grid sits between the first 8 bytes and the shifted fields, one 32-bit mask per
            // row: row 2 is at byte 16, and a mask of 5 sets columns 0 and 2.
            for (int r = 0; r < KESTRIN_CFG_SCHEDULE_GRID_ROWS; ++r) {
                uint32_t row;
                std::memcpy(&row, entry + 8 + 4 * r, sizeof row);
                MaskToFlags(row, e.grid[r]);
            }
        }
        ScheduleToClient(v, &e.schedule);
    }
    return true;
}

// Here channel selects a record and not a camera input: 2 copies the extended capabilities, 0
// assembles the flags below, and any other value fails without vendor traffic.
bool ReadAbility(int login, int channel, void *out, int waitMs)
{
    if (channel == 2) {
        // The extended capabilities; the general settings are asked for first, as devices expect.
        std::vector<uint8_t> system;
        // The result is ignored on purpose, as only the order of the two requests matters; the
        // extended read decides success.
        VendorRead(login, KESTRIN_CFG_SYSTEM, -1, &system, sizeof(NET_CFG_SYSTEM), waitMs);
        return ReadCopy(login, KESTRIN_CFG_SYSTEM_EXT, -1, DEV_CONFIG_ABILITY_EXT_SIZE, out,
                        waitMs);
    }
    if (channel != 0)
        return false;
    // The flags start at 0 and each vendor read that succeeds adds its own. With both reads
    // failing, the caller still gets true and a record with only flags 1, 4 and 8 set.
    uint8_t flags[DEV_CONFIG_ABILITY_FLAGS] = {};
    NET_DEVICE_INFO info;
    // For an HVR with 4 digital channels and no alarm inputs, flags 0, 2, 3 and 9 become 1 and
    // flag 7 stays 0. An NVR differs in that flags 2 and 3 stay 0.
    if (ReadRecord(login, KESTRIN_CFG_DESCRIPTION, 0, &info, kWaitMs)) {
        flags[0] = 1;
        flags[7] = info.alarmInputs != 0 ? 1 : 0;
        if (info.deviceKind != KESTRIN_KIND_NVR)
            flags[2] = flags[3] = 1;
        flags[9] = (info.deviceKind == KESTRIN_KIND_NVR || info.deviceKind == KESTRIN_KIND_HVR) &&
                           info.digitalChannels > 0
                       ? 1
                       : 0;
    }
    NET_CFG_SYSTEM system;
    if (ReadRecord(login, KESTRIN_CFG_SYSTEM, -1, &system, waitMs))
        flags[6] = system.feature8 != 0 ? 1 : 0;
    flags[1] = flags[4] = flags[8] = 1;
    std::memcpy(out, flags, sizeof flags);
    return true;
}

// Converts the texts of two counted lists in the vendor buffer, then copies the whole record.
bool ReadLists(int login, CONFIG_LISTS *out)
{
    std::vector<uint8_t> buffer;
    if (!VendorRead(login, KESTRIN_CFG_LISTS, -1, &buffer, sizeof(NET_CFG_LISTS), kShortWaitMs))
        return false;
    NET_CFG_LISTS *lists = reinterpret_cast<NET_CFG_LISTS *>(buffer.data());
    // Counts from the device are bounded by the room of each list, here and for the caller.
    const int n1 = std::max(0, std::min<int32_t>(lists->count1, KESTRIN_LIST1_ROOM));
    const int n2 = std::max(0, std::min<int32_t>(lists->count2, KESTRIN_LIST2_ROOM));
    // Only the entries within the bounded counts are converted; those after them are copied as the
    // device sent them.
    for (int i = 0; i < n1; ++i) {
        ConvertText(lists->list1[i].textA, sizeof lists->list1[i].textA);
        ConvertText(lists->list1[i].textB, sizeof lists->list1[i].textB);
    }
    for (int i = 0; i < n2; ++i) {
        ConvertText(lists->list2[i].textA, sizeof lists->list2[i].textA);
        ConvertText(lists->list2[i].textB, sizeof lists->list2[i].textB);
    }
    // The bounded counts go back into the record, so a device count of -1 reaches the caller as 0
    // and one above the room as the room itself.
    lists->count1 = n1;
    lists->count2 = n2;
    static_assert(sizeof(NET_CFG_LISTS) == sizeof(CONFIG_LISTS), "lists record");
    std::memcpy(out, buffer.data(), sizeof *out);
    return true;
}

} // namespace

// Picks the reader for a client command. The command alone decides what type out is cast to, and
// no size is checked, so the caller must pass a record that matches the command. inParam is used
// only by the query list and subIndex only by the extended schedules.
bool Read(const Session &s, int command, int channel, void *inParam, void *out, int waitMs,
          int subIndex)
{
    const int login = s.login;
    switch (command) {
    case DEV_CONFIG_DEVICE_ATTR:
        return ReadAttributes(login, static_cast<DEVICE_ATTRIBUTE_INFO *>(out), waitMs);
    case DEV_CONFIG_DEVICE_ACTION:
        return ReadQueryList(login, inParam, static_cast<CONFIG_QUERY_LIST *>(out), waitMs);
    case DEV_CONFIG_NETWORK:
        return ReadNetwork(login, static_cast<Zelm_NET_CONFIGURE *>(out), waitMs);
    case DEV_CONFIG_OVERLAY:
        return ReadOverlay(login, channel, static_cast<CONFIG_OVERLAY *>(out), waitMs);
    case DEV_CONFIG_CHANNEL_TEXT:
    case DEV_CONFIG_CHANNEL_TEXT2:
        return ReadChannelTexts(login, command, channel, static_cast<CONFIG_CHANNEL_TEXTS *>(out));
    case DEV_CONFIG_SCREEN_DIVISION:
        // Accepted only for channel -1; the && stops any other channel before the vendor is asked.
        return channel == -1 && ReadCopy(login, KESTRIN_CFG_SCREEN_DIVISION, -1,
                                         DEV_CONFIG_SCREEN_DIVISION_SIZE, out, waitMs);
    case DEV_CONFIG_BLOCK45:
        // This and the next command ignore the caller's channel and wait, and share one record
        // size.
        return ReadCopy(login, KESTRIN_CFG_BLOCK11, 0, DEV_CONFIG_BLOCK45_SIZE, out, kWaitMs);
    case DEV_CONFIG_BLOCK46:
        return ReadCopy(login, KESTRIN_CFG_BLOCK84, 0, DEV_CONFIG_BLOCK45_SIZE, out, kWaitMs);
    case DEV_CONFIG_DEVICE_TIME:
        return ReadCopy(login, KESTRIN_CFG_TIME, 0, DEV_CONFIG_DEVICE_TIME_SIZE, out, kShortWaitMs);
    case DEV_CONFIG_SYSTEM_BLOCK: {
        std::vector<uint8_t> buffer;
        // The block is a slice of the system record, so the full record is read into a local
        // buffer and only the slice is copied out.
        if (!VendorRead(login, KESTRIN_CFG_SYSTEM, -1, &buffer, sizeof(NET_CFG_SYSTEM),
                        kShortWaitMs))
            return false;
        std::memcpy(out, buffer.data() + KESTRIN_CFG_SYSTEM_BLOCK_OFFSET,
                    KESTRIN_CFG_SYSTEM_BLOCK_SIZE);
        return true;
    }
    case DEV_CONFIG_DIGI_CH_TOUR:
        return ReadTour(login, channel, static_cast<DIGI_CH_TOUR_CONFIG *>(out));
    case DEV_CONFIG_CHANNEL50:
        return ReadChannel50(s, channel, out, waitMs);
    case DEV_CONFIG_BLOCK52:
        return ReadBlock52(login, out);
    case DEV_CONFIG_SCHEDULE:
        return ReadSchedule(login, channel, static_cast<CONFIG_SCHEDULE *>(out), waitMs);
    case DEV_CONFIG_SCHEDULE_EX:
        return ReadScheduleEx(login, channel, subIndex, static_cast<CONFIG_SCHEDULE_EX *>(out),
                              waitMs);
    case DEV_CONFIG_CHANNEL101:
        return ReadChannels(login, KESTRIN_CFG_CHANNEL23, channel, DEV_CONFIG_CHANNEL101_ENTRY,
                            DEV_CONFIG_CHANNEL101_COUNT, out, kLongWaitMs);
    case DEV_CONFIG_ABILITY:
        return ReadAbility(login, channel, out, waitMs);
    case DEV_CONFIG_LISTS:
        return ReadLists(login, static_cast<CONFIG_LISTS *>(out));
    case DEV_CONFIG_CHANNEL138:
        // Unlike the per-channel reads above, the record goes to the start of out whatever the
        // channel is, and the channel is passed to the vendor as given.
        return ReadCopy(login, KESTRIN_CFG_CHANNEL34, channel, DEV_CONFIG_CHANNEL138_SIZE, out,
                        kLongWaitMs);
    default:
        return false;
    }
}

} // namespace config
