#pragma once
// How the client names a device and one of its channels to the operator: as the live view titles
// a window that shows the channel. Any thread (the store's copies are taken under its lock); the
// language table is filled before anything is named.
#include "store/DeviceRecords.h"

#include <QString>

// The device's name, or its address when the name is empty.
QString DeviceDisplayName(const DEVICE_INFO &device);

// "<device>:<channel>": the device's name (its id when the store does not hold it) and the
// channel's name, or, for a channel without a name of its own, its number as the device tree
// names it.
QString ChannelTitle(long deviceId, int channel);

// The same title for one of the client's sentences (a box, a prompt, a corner notice): one
// isolated piece of text (app/IsolatedName.h) holding the two names, each isolated within it, so
// that neither name can turn the other, the colon or the sentence around.
QString IsolatedChannelTitle(long deviceId, int channel);
