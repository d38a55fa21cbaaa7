// Helpers shared by the reading and the writing of configuration records.
#include "ConfigRecords.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "Conversions.h"
#include "VendorTable.h"

namespace config {

namespace {

// Kept separate from the caller's wait, because this read happens on the side of another command.
constexpr int kDescriptionWaitMs = 1000;
// Firmware from this version on answers a per-channel write of command 19 with its own result.
constexpr const char *kCurrentFirmware = "V2.62.R07";

} // namespace

bool VendorRead(int login, int command, int channel, std::vector<uint8_t> *buffer, size_t size,
                int waitMs, int *returned)
{
    // Sizing and zeroing in one step: a reused buffer keeps no old bytes, and where the device
    // fills less than size the rest reads as zero.
    buffer->assign(size, 0);
    int got = 0;
    bool ok = vendor::GetConfig(login, command, channel, buffer->data(), static_cast<int>(size),
                                &got, waitMs) > 0;
    // Reported on failure too, so a caller can look at the byte count whatever the result.
    if (returned)
        *returned = got;
    return ok;
}

bool VendorWrite(int login, int command, int channel, const std::vector<uint8_t> &buffer,
                 int waitMs)
{
    return vendor::SetConfig(login, command, channel, buffer.data(),
                             static_cast<int>(buffer.size()), waitMs) > 0;
}

bool OneOrAll(int channel, int count, bool *all)
{
    *all = channel == -1;
    // With a count of 16, channels -1 and 0 to 15 pass, while -2 and 16 fail. *all has been set by
    // then even for a refused channel, so the result has to be checked first.
    return channel == -1 || (channel >= 0 && channel < count);
}

void EnsureFirmwareFlag(const Session &s)
{
    // Any value but -1 is final for the session, and later calls return here without vendor
    // traffic.
    if (s.firmwareFlag->load() != -1)
        return;
    std::vector<uint8_t> buffer;
    if (!VendorRead(s.login, KESTRIN_CFG_DESCRIPTION, 0, &buffer, sizeof(NET_DEVICE_INFO),
                    kDescriptionWaitMs))
        return; // tried again the next time; until then the flag counts as set
    NET_DEVICE_INFO info;
    std::memcpy(&info, buffer.data(), sizeof info);
    // The device may fill the field to its last byte; strcmp needs the terminator.
    info.firmware[sizeof info.firmware - 1] = 0;
    // The flag is stored only if it is still -1. When two threads get here together, the first
    // result stays and the second is dropped.
    int expected = -1;
    // The versions are compared as text: "V2.62.R08" gives 1 and "V2.60.R01" gives 0.
    s.firmwareFlag->compare_exchange_strong(
        expected, std::strcmp(info.firmware, kCurrentFirmware) >= 0 ? 1 : 0);
}

void MaskToFlags(uint32_t mask, uint8_t flags[32])
{
    // A mask of 5 sets bytes 0 and 2 to 1 and all the others to 0.
    for (int k = 0; k < 32; ++k)
        flags[k] = (mask >> k) & 1u;
}

uint32_t FlagsToMask(const uint8_t flags[32])
{
    // A byte of 2 or 255 counts as not set. The shifted 1 is unsigned, so that byte 31 can reach
    // the top bit.
    uint32_t mask = 0;
    for (int k = 0; k < 32; ++k)
        if (flags[k] == 1)
            mask |= 1u << k;
    return mask;
}

void CopyText(char *dst, size_t dstSize, const char *src, size_t srcMax)
{
    // The destination is cleared before the source is read, so the two must not overlap.
    std::memset(dst, 0, dstSize);
    // Without this return, dstSize - 1 below would wrap around to a huge length.
    if (dstSize == 0)
        return;
    // A 20-character text going into a 16-byte field is cut to 15 bytes, and the zero from the
    // memset ends it. The source needs no NUL within srcMax.
    std::memcpy(dst, src, ::strnlen(src, std::min(srcMax, dstSize - 1)));
}

bool Utf8FieldToAnsi(const char *src, size_t srcMax, char *dst, size_t dstSize)
{
    std::string ansi;
    try {
        // The conversion works on a local string, so a text that cannot be converted returns false
        // with dst still untouched. strnlen allows a source field that is full and has no NUL.
        ansi = UnicodeToAnsi(Utf82Unicode(std::string(src, ::strnlen(src, srcMax))));
    } catch (const std::runtime_error &) {
        return false;
    }
    // Cut at a character boundary so that the field never ends in half a character.
    size_t n = std::min(ansi.size(), dstSize - 1);
    while (n > 0 && n < ansi.size() && (static_cast<unsigned char>(ansi[n]) & 0xC0) == 0x80)
        --n;
    // n is at most dstSize - 1, so at least one zero follows the text. dstSize must be 1 or more
    // here, as there is no check for 0 as in CopyText.
    std::memset(dst, 0, dstSize);
    std::memcpy(dst, ansi.data(), n);
    return true;
}

int32_t ScheduleFields::Int(size_t pos) const
{
    int32_t v;
    // memcpy reads the value at any byte position, so a shifted field need not be aligned.
    std::memcpy(&v, At(pos), sizeof v);
    return v;
}

void ScheduleFields::SetInt(size_t pos, int32_t value)
{
    std::memcpy(At(pos), &value, sizeof value);
}

namespace {

// Position of a time section in the unshifted layout, stored day by day with six sections each:
// day 2, section 3 is the 16th section, index 15.
constexpr size_t SectionPos(int day, int section)
{
    return offsetof(NET_CFG_SCHEDULE, sections) +
           static_cast<size_t>(day * 6 + section) * sizeof(NET_CFG_TIME_SECTION);
}

} // namespace

// Positions are always given for the unshifted layout; ScheduleFields adds the shift. Position 8
// is byte 8, 136 or 4 of the entry, depending on the kind.
#define POS(field) offsetof(NET_CFG_SCHEDULE, field)

// Converts the part of a schedule that all three kinds share. The level and enabled bytes of the
// entry are not part of it; the readers take those themselves.
void ScheduleToClient(const ScheduleFields &v, CONFIG_SCHEDULE_BLOCK *out)
{
    for (int d = 0; d < 7; ++d) {
        for (int s = 0; s < 6; ++s) {
            const size_t p = SectionPos(d, s);
            CONFIG_TIME_SECTION &t = out->sections[d][s];
            t.enabled = v.Int(p + offsetof(NET_CFG_TIME_SECTION, enabled)) != 0 ? 1 : 0;
            // Start and stop are three 4-byte integers each, copied without a range check.
            for (int i = 0; i < 3; ++i) {
                t.start[i] = v.Int(p + offsetof(NET_CFG_TIME_SECTION, start) + 4 * i);
                t.stop[i] = v.Int(p + offsetof(NET_CFG_TIME_SECTION, stop) + 4 * i);
            }
        }
    }
    out->flagE = v.Byte(POS(flagE));
    out->flagF = v.Byte(POS(flagF));
    out->flagB = v.Byte(POS(flagB));
    // Each 32-bit mask becomes 32 separate bytes for the client; the cast to unsigned keeps bit 31
    // an ordinary bit.
    MaskToFlags(static_cast<uint32_t>(v.Int(POS(maskB))), out->maskB);
    out->valueB = v.Int(POS(valueB));
    out->flagA = v.Byte(POS(flagA));
    MaskToFlags(static_cast<uint32_t>(v.Int(POS(maskA))), out->maskA);
    out->valueA = v.Int(POS(valueA));
    out->flagC = v.Byte(POS(flagC));
    MaskToFlags(static_cast<uint32_t>(v.Int(POS(maskC))), out->maskC);
    out->flagD = v.Byte(POS(flagD));
    MaskToFlags(static_cast<uint32_t>(v.Int(POS(maskD))), out->maskD);
    out->valueD = v.Int(POS(valueD));
}

// The reverse of ScheduleToClient. It sets only the fields named here and leaves all other bytes
// of the vendor entry as they were, among them level, enabled and the grid.
void ScheduleFromClient(const CONFIG_SCHEDULE_BLOCK &in, ScheduleFields *v)
{
    for (int d = 0; d < 7; ++d) {
        for (int s = 0; s < 6; ++s) {
            const size_t p = SectionPos(d, s);
            const CONFIG_TIME_SECTION &t = in.sections[d][s];
            // Written as the client gave it, while the read turns any nonzero value into 1.
            v->SetInt(p + offsetof(NET_CFG_TIME_SECTION, enabled), t.enabled);
            for (int i = 0; i < 3; ++i) {
                v->SetInt(p + offsetof(NET_CFG_TIME_SECTION, start) + 4 * i, t.start[i]);
                v->SetInt(p + offsetof(NET_CFG_TIME_SECTION, stop) + 4 * i, t.stop[i]);
            }
        }
    }
    v->SetByte(POS(flagE), in.flagE);
    v->SetByte(POS(flagF), in.flagF);
    v->SetByte(POS(flagB), in.flagB);
    // Only client bytes equal to 1 become mask bits, so a byte of 2 is written as a cleared bit.
    v->SetInt(POS(maskB), static_cast<int32_t>(FlagsToMask(in.maskB)));
    v->SetInt(POS(valueB), in.valueB);
    v->SetByte(POS(flagA), in.flagA);
    v->SetInt(POS(maskA), static_cast<int32_t>(FlagsToMask(in.maskA)));
    v->SetInt(POS(valueA), in.valueA);
    v->SetByte(POS(flagC), in.flagC);
    v->SetInt(POS(maskC), static_cast<int32_t>(FlagsToMask(in.maskC)));
    v->SetByte(POS(flagD), in.flagD);
    v->SetInt(POS(maskD), static_cast<int32_t>(FlagsToMask(in.maskD)));
    v->SetInt(POS(valueD), in.valueD);
}

#undef POS

const ScheduleKind *ScheduleKindFor(int subIndex)
{
    // Columns are vendor command, entry size, shift, client kind and grid. The row number is the
    // subIndex, which differs from the kind in the last two rows. The shift of 128 is the room of
    // the grid, 32 rows of 4 bytes.
    static const ScheduleKind kinds[3] = {
        {KESTRIN_CFG_SCHEDULE_GRID, KESTRIN_CFG_SCHEDULE_GRID_SIZE, 128, 0, true},
        {KESTRIN_CFG_SCHEDULE_C, KESTRIN_CFG_SCHEDULE_C_SIZE, -4, 2, false},
        {KESTRIN_CFG_SCHEDULE_B, static_cast<int>(sizeof(NET_CFG_SCHEDULE)), 0, 1, false},
    };
    // The table is static, so the pointer stays valid after the call; callers must test for null.
    return subIndex >= 0 && subIndex < 3 ? &kinds[subIndex] : nullptr;
}

namespace {

// The device's protocol codes of a tour source and the client's. The client's code 0 is a device
// of its own store: every such device is reached through this adapter, so the decoder is told to
// speak the module's own device protocol to it.
int32_t ProtocolToClient(int32_t code)
{
    // A device code without a case of its own reads as 0, so every result here is a code that
    // ProtocolFromClient accepts.
    switch (code) {
    case KESTRIN_TOUR_PROTOCOL_A:
        return 2;
    case KESTRIN_TOUR_PROTOCOL_B:
        return 1;
    case KESTRIN_TOUR_PROTOCOL_C:
        return 5;
    case KESTRIN_TOUR_PROTOCOL_NATIVE:
    default:
        return 0;
    }
}

int32_t ProtocolFromClient(int32_t code)
{
    // -1 marks a client type that the device has no code for; TourFitsDevice uses it to refuse the
    // entry.
    switch (code) {
    case 0:
        return KESTRIN_TOUR_PROTOCOL_NATIVE;
    case 1:
        return KESTRIN_TOUR_PROTOCOL_B;
    case 2:
        return KESTRIN_TOUR_PROTOCOL_A;
    case 5:
        return KESTRIN_TOUR_PROTOCOL_C;
    default:
        return -1;
    }
}

// A source count the vendor entry has room for.
int32_t SourceCount(int32_t count)
{
    // Both directions use this bound, since it also limits the loops over the source arrays: -3
    // becomes 0, and a count above the room becomes KESTRIN_TOUR_SOURCES.
    return count < 0 ? 0 : (count > KESTRIN_TOUR_SOURCES ? KESTRIN_TOUR_SOURCES : count);
}

// A raw copy of min(dstSize, srcSize) bytes: these tour texts travel as the device keeps them.
void CopyBytes(char *dst, size_t dstSize, const char *src, size_t srcSize)
{
    // No NUL is added, and when the destination is longer its tail keeps what was there.
    std::memcpy(dst, src, std::min(dstSize, srcSize));
}

} // namespace

void TourToClient(const NET_CFG_TOUR &v, const NET_DEVICE_INFO &info, DIGI_CH_TOUR_CHANNEL *out)
{
    out->Enable = v.enabled;
    out->LinkMode = v.mode;
    out->StayTime = v.stayTime;
    out->CurIndex = v.value12;
    out->Reserved20 = v.value16;
    out->DecodePolicy = v.decodePolicy;
    out->AVDecode = v.avDecode;
    // Bounded before it is stored, so the client's ItemCount matches the items filled here. Items
    // from count on are left untouched.
    const int32_t count = SourceCount(v.count);
    out->ItemCount = count;
    for (int j = 0; j < count; ++j) {
        const NET_CFG_TOUR_SOURCE &src = v.sources[j];
        DIGI_CH_TOUR_ITEM &item = out->Items[j];
        item.Enable = src.enabled;
        CopyBytes(item.Name, sizeof item.Name, src.name, sizeof src.name);
        CopyBytes(item.Address, sizeof item.Address, src.address, sizeof src.address);
        item.Port = src.port;
        CopyBytes(item.UserName, sizeof item.UserName, src.user, sizeof src.user);
        CopyBytes(item.PassWord, sizeof item.PassWord, src.password, sizeof src.password);
        item.DevType = ProtocolToClient(src.protocol);
        item.Channel = src.channel;
        item.StreamType = src.stream;
        item.Preset = src.preset;
        item.PresetEnable = src.presetEnabled;
        item.Protocol = src.transport;
        item.Reserved192 = src.valid;
    }
    // Copied as raw bytes starting at the build time, as many as the client's field holds; each
    // channel of one read gets the same value.
    std::memcpy(out->DeviceTime,
                reinterpret_cast<const uint8_t *>(&info) + offsetof(NET_DEVICE_INFO, buildTime),
                sizeof out->DeviceTime);
}

bool TourFitsDevice(const DIGI_CH_TOUR_CHANNEL &in)
{
    // The device keeps the stay time in 16 bits, the decode policy in a signed byte, the
    // audio/video decoding and a source's transport in a byte each: a value beyond its field
    // would reach the decoder as another. A source type without a device protocol would reach
    // it as none. What a read gave always fits.
    if (in.StayTime < 0 || in.StayTime > 0xFFFF || in.DecodePolicy < -128 ||
        in.DecodePolicy > 127 || in.AVDecode < 0 || in.AVDecode > 0xFF)
        return false;
    // Only the items that TourFromClient would write are checked, so leftovers after ItemCount
    // cannot cause a refusal.
    const int32_t count = SourceCount(in.ItemCount);
    for (int j = 0; j < count; ++j) {
        if (in.Items[j].Protocol < 0 || in.Items[j].Protocol > 0xFF ||
            ProtocolFromClient(in.Items[j].DevType) < 0)
            return false;
    }
    return true;
}

// Call only after TourFitsDevice has accepted the entry: the casts below cut larger values
// silently, and an unknown source type would be stored as -1.
void TourFromClient(const DIGI_CH_TOUR_CHANNEL &in, NET_CFG_TOUR *v)
{
    v->enabled = in.Enable;
    v->mode = in.LinkMode;
    // Without the earlier check, a stay time of 70000 would be stored as 4464.
    v->stayTime = static_cast<uint16_t>(in.StayTime);
    v->decodePolicy = static_cast<int8_t>(in.DecodePolicy);
    v->avDecode = static_cast<uint8_t>(in.AVDecode);
    v->value12 = in.CurIndex;
    v->value16 = in.Reserved20;
    const int32_t count = SourceCount(in.ItemCount);
    v->count = count;
    // Sources from count on keep what the vendor entry already held.
    for (int j = 0; j < count; ++j) {
        const DIGI_CH_TOUR_ITEM &item = in.Items[j];
        NET_CFG_TOUR_SOURCE &dst = v->sources[j];
        dst.enabled = item.Enable != 0 ? 1 : 0;
        // CopyText, unlike the raw copy used when reading, clears the field and always ends it
        // with a NUL, so a text that fills the device's field loses its last byte.
        CopyText(dst.name, sizeof dst.name, item.Name, sizeof item.Name);
        CopyText(dst.address, sizeof dst.address, item.Address, sizeof item.Address);
        CopyText(dst.user, sizeof dst.user, item.UserName, sizeof item.UserName);
        CopyText(dst.password, sizeof dst.password, item.PassWord, sizeof item.PassWord);
        dst.port = item.Port;
        dst.channel = item.Channel;
        dst.stream = item.StreamType;
        dst.preset = item.Preset;
        dst.presetEnabled = item.PresetEnable != 0 ? 1 : 0;
        dst.transport = static_cast<uint8_t>(item.Protocol);
        // Every source written is marked valid; the client's Reserved192, which carries this value
        // on a read, is not taken back.
        dst.valid = 1;
        dst.protocol = ProtocolFromClient(item.DevType);
    }
}

} // namespace config
