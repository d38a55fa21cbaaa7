#pragma once
// How every page names a device and one of its video channels, so a channel reads the same in
// the device trees, on map markers, storage-plan rows, search results, downloads, alarm sources,
// the ticker and the video windows: the device's name (its address when the name is empty) and
// the channel's own name as the device reported it (the translated word "Channel" and its number
// when it has none). Any thread: the store's look-ups take their own locks and the language
// table is filled before the pages exist.
#include <QString>

struct DEVICE_INFO;

// The device's name, or its address when the name is empty.
QString DeviceDisplayName(const DEVICE_INFO &device);
// The channel's own name (0-based channel), or "Channel" and its number when it has none.
QString ChannelDisplayName(long deviceId, int channel);
// The device and the channel as one text, "Gate NVR:Entrance"; an empty text when the store does
// not know the device.
QString DeviceChannelName(long deviceId, int channel);
// The same for a device record in hand.
QString DeviceChannelName(const DEVICE_INFO &device, int channel);
