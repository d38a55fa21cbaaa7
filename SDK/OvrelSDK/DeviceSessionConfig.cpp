// Configuration records by command number: the raw pass-through, the talk formats and the
// records that travel unchanged between the client and the device; every other command goes to
// the converted records (ConfigRead.cpp, ConfigWrite.cpp).
#include "DeviceSession.h"

#include <cstring>
#include <vector>

#include "ConfigRecords.h"
#include "Conversions.h"
#include "VendorTable.h"

namespace {

constexpr int kDefaultWaitMs = 2000;
constexpr int kCopyWaitMs = 1000;
constexpr int kControlWaitMs = 2000;
constexpr int kRebootWaitMs = 5000;

// One row of the table below: a client command, the vendor command it becomes, the exact record
// size in bytes, and whether SetDevConfig accepts it.
struct CopyCommand
{
    int command;
    int vendorCommand;
    int size;
    bool writable;
};

// Commands whose record is the vendor's, read and written unchanged for the whole device.
constexpr CopyCommand kCopyCommands[] = {
    {111, 36, 516, true},  {112, 15, 324, false},  {113, 38, 1680, true}, {114, 39, 524, true},
    {115, 57, 1720, true}, {116, 65, 16, true},    {117, 60, 208, true},  {118, 59, 268, true},
    {119, 66, 284, true},  {120, 67, 1404, false}, {121, 41, 216, true},  {122, 42, 212, true},
    {123, 40, 208, true},  {124, 73, 412, true},   {125, 44, 472, true},  {126, 69, 1380, true},
    {127, 74, 68, true},   {128, 81, 60, true},    {129, 82, 64, true},
};

// Returns null for a command outside the table, which both callers take as the sign to try the
// converted records.
const CopyCommand *FindCopyCommand(int command)
{
    for (const CopyCommand &c : kCopyCommands)
        if (c.command == command)
            return &c;
    return nullptr;
}

} // namespace

bool CDeviceSession::GetDevConfig(int loginHandle, int command, int channel, void *inParam,
                                  void *outBuffer, int waitMs, int subIndex, bool raw)
{
    // Only the raw and converted reads use the caller's wait; channel names and copied records
    // wait kCopyWaitMs whatever was passed.
    if (waitMs == 0)
        waitMs = kDefaultWaitMs;
    if (!outBuffer)
        return false;
    // Tested before any command number, because a raw number is already the vendor's: raw 111 goes
    // out as 111, while a plain 111 becomes 36.
    if (raw) {
        int returned = 0;
        return vendor::GetConfig(loginHandle, command, channel, outBuffer, 0, &returned, waitMs) !=
               0;
    }
    if (command == DEV_CONFIG_CHANNEL_NAME) {
        constexpr int kNames = 32, kNameSize = 64;
        // One 2048-byte block holds all the names, 64 bytes each, so name 3 starts at byte 192.
        std::vector<char> names(kNames * kNameSize, 0);
        int returned = 0;
        if (vendor::GetConfig(loginHandle, 31, channel, names.data(),
                              static_cast<int>(names.size()), &returned, kCopyWaitMs) <= 0)
            return false;
        // The client's buffer must have room for 32 entries, since each one is written whatever
        // the channel argument was.
        CHANNEL_NAME_INFO *out = static_cast<CHANNEL_NAME_INFO *>(outBuffer);
        for (int i = 0; i < kNames; ++i) {
            out[i].channel = i;
            AnsiToUtf8Field(names.data() + i * kNameSize, kNameSize, out[i].name,
                            sizeof out[i].name);
        }
        return true;
    }
    // Answered with one fixed format, without asking the device.
    if (command == DEV_CONFIG_TALK_FORMATS) {
        TALK_AUDIO_FORMATS *formats = static_cast<TALK_AUDIO_FORMATS *>(outBuffer);
        formats->count = 1;
        formats->formats[0].codec = 2;
        formats->formats[0].bitsPerSample = 16;
        formats->formats[0].sampleRate = 8000;
        return true;
    }
    if (const CopyCommand *c = FindCopyCommand(command)) {
        // Reading into a zeroed buffer first leaves the client's memory untouched on failure, and
        // bytes the vendor does not fill arrive as zero. On success the full table size is copied,
        // so command 111 needs 516 bytes at outBuffer.
        std::vector<uint8_t> buffer(static_cast<size_t>(c->size), 0);
        int returned = 0;
        if (vendor::GetConfig(loginHandle, c->vendorCommand, -1, buffer.data(), c->size, &returned,
                              kCopyWaitMs) <= 0)
            return false;
        std::memcpy(outBuffer, buffer.data(), buffer.size());
        return true;
    }
    // The flag goes by address, so reads and writes for every login share one value.
    return config::Read(config::Session{loginHandle, &m_firmwareFlag}, command, channel, inParam,
                        outBuffer, waitMs, subIndex);
}

bool CDeviceSession::SetDevConfig(int loginHandle, int command, int channel, const void *inBuffer,
                                  int subIndex, bool raw)
{
    if (raw)
        return inBuffer &&
               vendor::SetConfig(loginHandle, command, channel, inBuffer, 0, kDefaultWaitMs) > 0;
    // This command and 140 are device controls, not records: inBuffer is ignored and may be null.
    if (command == 32)
        return vendor::DeviceControl(loginHandle, 1, kControlWaitMs);
    if (command == 140)
        return vendor::DeviceControl(loginHandle, 0, kRebootWaitMs);
    const CopyCommand *c = FindCopyCommand(command);
    if (!c)
        return config::Write(config::Session{loginHandle, &m_firmwareFlag}, command, channel,
                             inBuffer, subIndex);
    // Refuses the read-only records, 112 and 120, before anything is sent.
    if (!c->writable || !inBuffer)
        return false;
    return vendor::SetConfig(loginHandle, c->vendorCommand, -1, inBuffer, c->size, kDefaultWaitMs) >
           0;
}
