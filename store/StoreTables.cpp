/*
 * Builds and matches the text keys of channels.
 */
#include "store/StoreTables.h"

std::string MakeChannelKey(long deviceId, int channel)
{
    return std::to_string(deviceId) + ":" + std::to_string(channel);
}

bool IsChannelKeyOfDevice(const std::string &key, long deviceId)
{
    // The colon keeps device 1 from matching the keys of device 12.
    const std::string prefix = std::to_string(deviceId) + ":";
    return key.compare(0, prefix.size(), prefix) == 0;
}
