// The configuration records of a simulated device: layouts and the values of a fresh device.
#include "ConfigDefaults.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "kestrin_config.h"

namespace devsim {

namespace {

constexpr int kChannels = KESTRIN_CFG_CHANNELS;

// Each row holds the command, the size of one entry in bytes and the number of entries. A row with
// one entry is only read and written whole, whatever channel is asked for. That includes the
// overlay and channel name records, although they hold one element per channel.
const ConfigLayout kLayouts[] = {
    // Records of the whole device.
    {KESTRIN_CFG_LISTS, sizeof(NET_CFG_LISTS), 1},
    {KESTRIN_CFG_LIST2_ADD, sizeof(NET_CFG_LIST2_ENTRY), 1},
    {KESTRIN_CFG_LIST2_SET3, 4264, 1},
    {KESTRIN_CFG_LIST2_MODIFY, sizeof(NET_CFG_LIST2_ENTRY), 1},
    {KESTRIN_CFG_LIST1_ADD, sizeof(NET_CFG_LIST1_ENTRY), 1},
    {KESTRIN_CFG_LIST1_SET6, 4196, 1},
    {KESTRIN_CFG_LIST1_MODIFY, sizeof(NET_CFG_LIST1_ENTRY), 1},
    {KESTRIN_CFG_LIST_SET8, 96, 1},
    {KESTRIN_CFG_SYSTEM, sizeof(NET_CFG_SYSTEM), 1},
    {KESTRIN_CFG_SYSTEM_EXT, 3028, 1},
    {KESTRIN_CFG_BLOCK11, 3204, 1},
    {15, 324, 1},
    {KESTRIN_CFG_DESCRIPTION, sizeof(NET_DEVICE_INFO), 1},
    {KESTRIN_CFG_TIME, sizeof(NET_CFG_TIME), 1},
    {KESTRIN_CFG_NET, sizeof(NET_DEV_NETCFG), 1},
    {KESTRIN_CFG_UPGRADE, 24, 1},
    {KESTRIN_CFG_OVERLAY, kChannels * sizeof(NET_CFG_OVERLAY), 1},
    {KESTRIN_CFG_CHANNEL_NAMES, kChannels * 64, 1},
    {KESTRIN_CFG_INTERFACES, sizeof(NET_CFG_INTERFACES), 1},
    {KESTRIN_CFG_BLOCK84, 3204, 1},
    {KESTRIN_CFG_SCREEN_DIVISION, 2624, 1},
    {36, 516, 1},
    {38, 1680, 1},
    {39, 524, 1},
    {40, 208, 1},
    {41, 216, 1},
    {42, 212, 1},
    {44, 472, 1},
    {57, 1720, 1},
    {59, 268, 1},
    {60, 208, 1},
    {65, 16, 1},
    {66, 284, 1},
    {67, 1404, 1},
    {69, 1380, 1},
    {73, 412, 1},
    {74, 68, 1},
    {81, 60, 1},
    {82, 64, 1},
    // Records with one entry per channel.
    {KESTRIN_CFG_CHANNEL19, 396, kChannels},
    {KESTRIN_CFG_CHANNEL_TEXT, sizeof(NET_CFG_CHANNEL_TEXT), kChannels},
    {KESTRIN_CFG_CHANNEL23, 1360, 64},
    {KESTRIN_CFG_SCHEDULE_GRID, KESTRIN_CFG_SCHEDULE_GRID_SIZE, kChannels},
    {KESTRIN_CFG_SCHEDULE_B, sizeof(NET_CFG_SCHEDULE), kChannels},
    {KESTRIN_CFG_SCHEDULE_C, KESTRIN_CFG_SCHEDULE_C_SIZE, kChannels},
    {KESTRIN_CFG_SCHEDULE_A, sizeof(NET_CFG_SCHEDULE), kChannels},
    {KESTRIN_CFG_TOUR, sizeof(NET_CFG_TOUR), kChannels},
    {KESTRIN_CFG_CHANNEL_TEXT2, sizeof(NET_CFG_CHANNEL_TEXT), kChannels},
};

size_t Total(const ConfigLayout &l)
{
    // Widened before multiplying, so the product is computed in size_t.
    return static_cast<size_t>(l.entrySize) * static_cast<size_t>(l.entries);
}

// Clears the field, then copies at most size - 1 characters, so the text always ends in a zero: a
// field of 8 keeps 7 characters. The size must be at least 1.
void Text(char *field, size_t size, const char *text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text, std::min(std::strlen(text), size - 1));
}

// Copies the bytes of a plain struct into the record. The caller must make sure that at + sizeof
// value lies within the buffer, which is not resized here.
template <typename T> void Put(std::vector<uint8_t> *out, size_t at, const T &value)
{
    std::memcpy(out->data() + at, &value, sizeof value);
}

// Analog and digital channels together, capped at the record size. Channel numbers below the
// result count as having video.
int VideoChannels(const DeviceSpec &spec)
{
    return std::min(kChannels, spec.analogChannels + spec.digitalChannels);
}

// The schedule of one zero-based channel. Only channels with video are enabled, but the others get
// the same times and values.
NET_CFG_SCHEDULE Schedule(const DeviceSpec &spec, int channel)
{
    NET_CFG_SCHEDULE s{};
    s.enabled = channel < VideoChannels(spec) ? 1 : 0;
    s.level = 3;
    // Channel 3 gives 8, for example. The shift needs a channel number below the width of unsigned
    // int.
    s.maskB = 1u << channel; // records its own channel
    s.valueB = 10;
    s.valueA = 5;
    s.flagB = 1;
    // The first section of each day is switched on and stops at 23:59:59; its remaining fields and
    // the other sections stay zero.
    for (auto &day : s.sections) {
        day[0].enabled = 1;
        day[0].stop[0] = 23;
        day[0].stop[1] = 59;
        day[0].stop[2] = 59;
    }
    return s;
}

// A per-channel schedule in the layout of `command` (see kestrin_config.h for the three kinds).
std::vector<uint8_t> Schedules(const DeviceSpec &spec, int command, int entrySize)
{
    // Starts as zeros, so bytes of an entry that a layout does not fill are defined.
    std::vector<uint8_t> out(static_cast<size_t>(entrySize) * kChannels, 0);
    for (int ch = 0; ch < kChannels; ++ch) {
        NET_CFG_SCHEDULE s = Schedule(spec, ch);
        const uint8_t *p = reinterpret_cast<const uint8_t *>(&s);
        uint8_t *e = out.data() + static_cast<size_t>(ch) * static_cast<size_t>(entrySize);
        // This layout lacks bytes 4 to 7 of the struct: what starts at byte 8 moves down to byte
        // 4, and the entry uses four bytes less than the struct.
        if (command == KESTRIN_CFG_SCHEDULE_C) {
            std::memcpy(e, p, 4);
            std::memcpy(e + 4, p + 8, sizeof s - 8);
        } else if (command == KESTRIN_CFG_SCHEDULE_GRID) {
            // This layout inserts the grid after the first eight bytes and moves the rest of the
            // struct behind it, so an entry needs the struct's size plus four bytes for each grid
            // row.
            std::memcpy(e, p, 8);
            std::memset(e + 8, 0xFF, 4 * KESTRIN_CFG_SCHEDULE_GRID_ROWS); // the whole picture
            std::memcpy(e + 8 + 4 * KESTRIN_CFG_SCHEDULE_GRID_ROWS, p + 8, sizeof s - 8);
        } else {
            std::memcpy(e, p, sizeof s);
        }
    }
    return out;
}

} // namespace

// Returns a pointer into the static table, valid as long as the program runs, or null for an
// unknown command.
const ConfigLayout *FindConfigLayout(int command)
{
    for (const ConfigLayout &l : kLayouts)
        if (l.command == command)
            return &l;
    return nullptr;
}

// Builds the record a fresh device starts with. An empty result means there is no default here:
// the command is unknown or its record is one of the three handled elsewhere. Otherwise the result
// has the size given by the layout table, all zero except for what the matching case writes.
std::vector<uint8_t> DefaultConfigRecord(const DeviceSpec &spec, const NET_DEVICE_INFO &info,
                                         int command)
{
    (void)info;
    const ConfigLayout *layout = FindConfigLayout(command);
    // The description, the network record and the channel names are the device's own.
    if (!layout || command == KESTRIN_CFG_DESCRIPTION || command == KESTRIN_CFG_NET ||
        command == KESTRIN_CFG_CHANNEL_NAMES)
        return {};
    std::vector<uint8_t> out(Total(*layout), 0);
    const int video = VideoChannels(spec);
    switch (command) {
    case KESTRIN_CFG_LISTS: {
        // Written in place in the zeroed buffer, while most other cases fill a local struct and
        // copy it in with Put.
        NET_CFG_LISTS *l = reinterpret_cast<NET_CFG_LISTS *>(out.data());
        // The counts must match the number of entries filled in below: two in list1 and one in
        // list2.
        l->count1 = 2;
        l->list1[0].id = 1;
        Text(l->list1[0].textA, sizeof l->list1[0].textA, "Administrators");
        Text(l->list1[0].textB, sizeof l->list1[0].textB, "All rights");
        l->list1[1].id = 2;
        Text(l->list1[1].textA, sizeof l->list1[1].textA, "Operators");
        Text(l->list1[1].textB, sizeof l->list1[1].textB, "Live view and playback");
        l->count2 = 1;
        Text(l->list2[0].textA, sizeof l->list2[0].textA, "admin");
        // Repeats the textA of the first list1 entry; change both together.
        Text(l->list2[0].textB, sizeof l->list2[0].textB, "Administrators");
        break;
    }
    case KESTRIN_CFG_SYSTEM: {
        NET_CFG_SYSTEM s{};
        s.feature8 = 1;
        s.block60 = 1;
        s.hasInterfaces = 1;
        Text(reinterpret_cast<char *>(s.block68), sizeof s.block68, spec.name.c_str());
        Put(&out, 0, s);
        break;
    }
    case KESTRIN_CFG_SYSTEM_EXT:
        // Only the first four bytes are set; the rest of the record stays zero.
        Put(&out, 0, int32_t{1});
        break;
    case KESTRIN_CFG_TIME: {
        // Read at each call, so the record holds the local time of the moment it is built.
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        NET_CFG_TIME t{};
        // struct tm counts years from 1900 and months from 0: 100 and 11 become 2000 and 12.
        t.year = tm.tm_year + 1900;
        t.month = tm.tm_mon + 1;
        t.day = tm.tm_mday;
        t.weekday = tm.tm_wday;
        t.hour = tm.tm_hour;
        t.minute = tm.tm_min;
        t.second = tm.tm_sec;
        // A negative tm_isdst means the information is not available, which is stored as 0 here.
        t.daylightSaving = tm.tm_isdst > 0 ? 1 : 0;
        Put(&out, 0, t);
        break;
    }
    // The loop runs to the layout's own entry count because the two records differ: CHANNEL23 has
    // 64 entries, CHANNEL19 has kChannels.
    case KESTRIN_CFG_CHANNEL19:
    case KESTRIN_CFG_CHANNEL23:
        // Each channel's entry starts with its channel number.
        for (int ch = 0; ch < layout->entries; ++ch)
            Put(&out, static_cast<size_t>(ch) * static_cast<size_t>(layout->entrySize),
                int32_t{ch});
        break;
    case KESTRIN_CFG_CHANNEL_TEXT:
    case KESTRIN_CFG_CHANNEL_TEXT2:
        // Both text records share this struct. Channel 0 gets "CH01" in the first and "Text 01" in
        // the second, and value32 is on only in the first, for channels with video.
        for (int ch = 0; ch < kChannels; ++ch) {
            NET_CFG_CHANNEL_TEXT t{};
            char text[32];
            std::snprintf(text, sizeof text,
                          command == KESTRIN_CFG_CHANNEL_TEXT ? "CH%02d" : "Text %02d", ch + 1);
            Text(t.text, sizeof t.text, text);
            t.value32 = command == KESTRIN_CFG_CHANNEL_TEXT && ch < video ? 1 : 0;
            t.value40 = 1;
            // The second record's area has 520 and 552 where the first has 16 and 48, a shift of
            // 504, so the two texts get different places.
            const int32_t area[4] = {16, command == KESTRIN_CFG_CHANNEL_TEXT ? 16 : 520, 320,
                                     command == KESTRIN_CFG_CHANNEL_TEXT ? 48 : 552};
            std::memcpy(t.area, area, sizeof area);
            Put(&out, static_cast<size_t>(ch) * sizeof t, t);
        }
        break;
    case KESTRIN_CFG_SCHEDULE_GRID:
    case KESTRIN_CFG_SCHEDULE_B:
    case KESTRIN_CFG_SCHEDULE_C:
    case KESTRIN_CFG_SCHEDULE_A:
        // These four layouts have kChannels entries, so the vector built there matches the size in
        // the table.
        return Schedules(spec, command, layout->entrySize);
    case KESTRIN_CFG_OVERLAY:
        // Channels without video still get both areas, but nothing is shown and their name stays
        // empty.
        for (int ch = 0; ch < kChannels; ++ch) {
            NET_CFG_OVERLAY o{};
            const int32_t a[4] = {16, 16, 320, 48};
            const int32_t b[4] = {400, 16, 704, 48};
            std::memcpy(o.areaA, a, sizeof a);
            std::memcpy(o.areaB, b, sizeof b);
            o.showA = ch < video ? 1 : 0;
            o.showB = ch < video ? 1 : 0;
            if (ch < video) {
                char name[64];
                std::snprintf(name, sizeof name, "Channel %02d", ch + 1);
                Text(o.name, sizeof o.name, name);
            }
            Put(&out, static_cast<size_t>(ch) * sizeof o, o);
        }
        break;
    case KESTRIN_CFG_INTERFACES: {
        NET_CFG_INTERFACES t{};
        t.entries[0].enabled = 1;
        Text(reinterpret_cast<char *>(t.entries[0].data), sizeof t.entries[0].data, "eth0");
        // The second interface gets a name but stays disabled.
        Text(reinterpret_cast<char *>(t.entries[1].data), sizeof t.entries[1].data, "eth1");
        Put(&out, 0, t);
        break;
    }
    case KESTRIN_CFG_TOUR:
        // A decoder output offers four sources to begin with, the first four cameras starting
        // with the output's own; only that one is on, and it is the one shown. A tour would
        // show each for ten seconds, decoding default, video and audio.
        for (int ch = 0; ch < kChannels; ++ch) {
            NET_CFG_TOUR t{};
            t.enabled = ch < video ? 1 : 0;
            t.stayTime = 10;
            t.decodePolicy = 0;
            t.avDecode = 2;
            t.value12 = 0; // the source shown in single mode
            constexpr int kOffered = 4;
            // Must match the number of sources filled in by the loop and fit into the sources
            // array.
            t.count = kOffered;
            for (int k = 0; k < kOffered; ++k) {
                NET_CFG_TOUR_SOURCE &s = t.sources[k];
                const int camera = (ch + k) % kOffered;
                s.enabled = k == 0 ? 1 : 0;
                Text(s.user, sizeof s.user, "admin");
                Text(s.address, sizeof s.address, "127.0.0.1");
                s.valid = 1;
                s.port = 5000;
                // The first source is the output's own channel, even beyond the fourth; the others
                // wrap within the first four. Output 1 offers channels 1, 2, 3, 0, and output 5
                // offers 5, 2, 3, 0.
                s.channel = k == 0 ? ch : camera;
                char name[64];
                // Names count from 1 and use the channel just stored, so channel 5 becomes "Camera
                // 06".
                std::snprintf(name, sizeof name, "Camera %02d", s.channel + 1);
                Text(s.name, sizeof s.name, name);
                s.protocol = KESTRIN_TOUR_PROTOCOL_B;
                s.stream = 1;
            }
            Put(&out, static_cast<size_t>(ch) * sizeof t, t);
        }
        break;
    // Other records in the layout table go out as zeros of the right size.
    default:
        break;
    }
    return out;
}

// Cuts a whole record down to one channel's entry, in place. Channel -1 or a layout with one entry
// leaves the data as it is and succeeds; on an error the data is unchanged too.
int SliceConfig(const ConfigLayout &layout, int channel, std::vector<uint8_t> *data)
{
    if (layout.entries == 1 || channel == -1)
        return 0;
    if (channel < 0 || channel >= layout.entries)
        return KESTRIN_ERR_PARAM;
    if (data->size() != Total(layout))
        return KESTRIN_ERR_NOT_FOUND; // a record stored whole with another size has no entries
    // With entries of 396 bytes, channel 2 covers bytes 792 to 1187.
    const size_t at = static_cast<size_t>(channel) * static_cast<size_t>(layout.entrySize);
    std::vector<uint8_t> entry(
        data->begin() + static_cast<ptrdiff_t>(at),
        data->begin() + static_cast<ptrdiff_t>(at + static_cast<size_t>(layout.entrySize)));
    data->swap(entry);
    return 0;
}

// The reverse of SliceConfig: stores a whole record, or one channel's entry inside it. The part
// must have exactly the expected size, and on an error the stored record is not touched.
int MergeConfig(const ConfigLayout &layout, int channel, const std::vector<uint8_t> &part,
                std::vector<uint8_t> *whole)
{
    if (layout.entries == 1 || channel == -1) {
        if (part.size() != Total(layout))
            return KESTRIN_ERR_PARAM;
        *whole = part;
        return 0;
    }
    if (channel < 0 || channel >= layout.entries ||
        part.size() != static_cast<size_t>(layout.entrySize))
        return KESTRIN_ERR_PARAM;
    // An empty or short record is filled up with zeros and a longer one is cut, so the copy below
    // stays in bounds. When the size already fits, the other channels' entries are kept.
    whole->resize(Total(layout), 0);
    std::memcpy(whole->data() +
                    static_cast<size_t>(channel) * static_cast<size_t>(layout.entrySize),
                part.data(), part.size());
    return 0;
}

} // namespace devsim
