// The configuration records a simulated device knows by layout: their size, whether they hold one
// entry per channel, and the values a fresh device starts with.
#pragma once

#include <cstdint>
#include <vector>

#include "devsim.h"

namespace devsim {

struct ConfigLayout
{
    int command;
    int entrySize;
    int entries; // 1: one record for the device, whatever channel is asked for
};

// The layout of a known command; null for others (kept per command and channel as sent).
const ConfigLayout *FindConfigLayout(int command);

// A fresh device's record of a command (the whole record for a per-channel one); empty when the
// device has no default of its own for it.
std::vector<uint8_t> DefaultConfigRecord(const DeviceSpec &spec, const NET_DEVICE_INFO &info,
                                         int command);

// The part of a whole record that a read of `channel` answers with (-1 or a single record: all of
// it). Returns 0 or a KESTRIN_ERR_ code.
int SliceConfig(const ConfigLayout &layout, int channel, std::vector<uint8_t> *data);
// Puts a write of `channel` into the whole record. Returns 0 or a KESTRIN_ERR_ code (then the
// record is unchanged).
int MergeConfig(const ConfigLayout &layout, int channel, const std::vector<uint8_t> &part,
                std::vector<uint8_t> *whole);

} // namespace devsim
