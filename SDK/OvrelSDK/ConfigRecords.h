// Configuration records by command number beyond the plain copies: the reading and the
// read-modify-write of records that the adapter converts field by field, and the helpers both
// directions share (vendor reads into zeroed buffers, channel ranges, masks, texts, schedules).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

#include "OvrelSDK.h"
#include "kestrin_config.h"

namespace config {

// What a command needs of the session.
struct Session
{
    int login;
    std::atomic<int> *firmwareFlag; // -1 not computed yet, 0 older firmware, 1 current firmware
};

// The converted and per-channel commands. Both return false for a command they do not handle,
// without vendor traffic.
bool Read(const Session &s, int command, int channel, void *inParam, void *out, int waitMs,
          int subIndex);
bool Write(const Session &s, int command, int channel, const void *in, int subIndex);

// The clock that sets a device's time (command 47); null goes back to the system clock.
void SetClockForTests(std::time_t (*now)());

// ---- shared helpers ----------------------------------------------------------------------

constexpr int kChannels = KESTRIN_CFG_CHANNELS;

// A vendor read into a zeroed buffer of `size` bytes; true when the vendor result is above 0.
bool VendorRead(int login, int command, int channel, std::vector<uint8_t> *buffer, size_t size,
                int waitMs, int *returned = nullptr);
// The same into a record of type T; *out is written only when the read succeeds.
template <typename T> bool ReadRecord(int login, int command, int channel, T *out, int waitMs)
{
    std::vector<uint8_t> buffer;
    if (!VendorRead(login, command, channel, &buffer, sizeof(T), waitMs))
        return false;
    std::memcpy(out, buffer.data(), sizeof(T));
    return true;
}
// A vendor write of the whole buffer; true when the vendor result is above 0.
bool VendorWrite(int login, int command, int channel, const std::vector<uint8_t> &buffer,
                 int waitMs);

// Channel of a command that reads or writes one entry (0 to count - 1) or all (-1). False for any
// other channel; *all tells which.
bool OneOrAll(int channel, int count, bool *all);

// Reads the device description once per session and keeps whether its firmware is current.
void EnsureFirmwareFlag(const Session &s);

// Bit k of mask to byte k (1 or 0), and back: bit k set when byte k is exactly 1.
void MaskToFlags(uint32_t mask, uint8_t flags[32]);
uint32_t FlagsToMask(const uint8_t flags[32]);

// Copies the text of a fixed field (up to its NUL or srcMax bytes) into a zero-filled field of
// dstSize bytes, leaving room for the terminating NUL.
void CopyText(char *dst, size_t dstSize, const char *src, size_t srcMax);
// UTF-8 text of a client field to the vendor code page, cut to dstSize - 1 bytes at a character
// boundary, zero-filled. False when the text is not valid UTF-8 (nothing written then).
bool Utf8FieldToAnsi(const char *src, size_t srcMax, char *dst, size_t dstSize);

// The fields of a schedule entry in the vendor's layouts: positions are those of NET_CFG_SCHEDULE;
// from byte 8 on they move by `shift` bytes in the other kinds (-4 and +128).
class ScheduleFields
{
public:
    ScheduleFields(uint8_t *entry, int shift) : m_entry(entry), m_shift(shift) {}
    int32_t Int(size_t pos) const;
    void SetInt(size_t pos, int32_t value);
    uint8_t Byte(size_t pos) const { return *At(pos); }
    void SetByte(size_t pos, uint8_t value) { *At(pos) = value; }

private:
    uint8_t *At(size_t pos) const
    {
        return m_entry +
               (pos < 8 ? static_cast<ptrdiff_t>(pos) : static_cast<ptrdiff_t>(pos) + m_shift);
    }
    uint8_t *m_entry;
    int m_shift;
};

void ScheduleToClient(const ScheduleFields &v, CONFIG_SCHEDULE_BLOCK *out);
void ScheduleFromClient(const CONFIG_SCHEDULE_BLOCK &in, ScheduleFields *v);

// The kinds of command 62 by subIndex.
struct ScheduleKind
{
    int vendorCommand;
    int entrySize;
    int shift;
    int kind;  // the client's kind number and section
    bool grid; // the entry carries the 32 x 32 grid
};
const ScheduleKind *ScheduleKindFor(int subIndex);

// A decoder channel's tour between the vendor's entry and the client's.
void TourToClient(const NET_CFG_TOUR &v, const NET_DEVICE_INFO &info, DIGI_CH_TOUR_CHANNEL *out);
// False when the entry holds a setting beyond the device's field for it (the stay time beyond
// 16 bits, the decode policy beyond a signed byte, the audio/video decoding or a source's
// transport beyond a byte) or a source type with no device protocol (any but 0, 1, 2 and 5);
// such an entry is not written.
bool TourFitsDevice(const DIGI_CH_TOUR_CHANNEL &in);
void TourFromClient(const DIGI_CH_TOUR_CHANNEL &in, NET_CFG_TOUR *v);

} // namespace config
