// The simulated device's log of the configuration writes it receives: one line per write (the
// command, channel and length, and how the device answered), and, when asked for, lines with
// the record's fields for the records the device knows by layout, so that what a device got
// can be read from its log. Passwords in a record are never written out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace devsim {

// "configuration write 79, channel 0, 2296 bytes: accepted" (over: " over the LAN"; result: 0
// accepted, else "refused (result)").
std::string ConfigWriteLine(int command, int channel, size_t length, int result,
                            bool overLan = false);

// The fields of a written record, one text per line; a record of a command the device knows no
// fields of gives its first bytes in hexadecimal.
std::vector<std::string> DescribeConfigRecord(int command, int channel,
                                              const std::vector<uint8_t> &data);

} // namespace devsim
