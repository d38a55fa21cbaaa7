#pragma once
// Records of the store's per-device and per-channel runtime tables. The adapter's own records
// (talk formats, channel names, preset points, cruises, LAN search results, network records)
// come from the adapter family's header.
//
// Threads: plain records copied by value; the store's tables lock around them.
#include "OvrelSDK.h"

#include <QtGlobal>

#include <string>

// A channel key: "<device id>:<channel>", both decimal.
std::string MakeChannelKey(long deviceId, int channel);
// True when the key belongs to the device: it begins with the device id and ":".
bool IsChannelKeyOfDevice(const std::string &key, long deviceId);

// The channel names of a device: entry i names channel i (4224 bytes).
struct CHANNEL_NAME_TABLE
{
    CHANNEL_NAME_INFO entries[32];
};
static_assert(sizeof(CHANNEL_NAME_TABLE) == 4224, "CHANNEL_NAME_TABLE is 32 names of 132 bytes");

// The live-view state of one channel. A channel without a record counts as {0, 0, 0, 1}.
struct CHANNEL_STATE
{
    int PlayState = 0;    // 1 while a stream of the channel runs, 0 closed
    int StreamType = 0;   // the stream type it runs with
    int WndKindMask = 0;  // the kinds of window that show it
    int OpenReturned = 1; // 1 when no open of a live window is under way
};

// The PTZ state of one channel; a new record is all zero.
struct CHANNEL_PTZ_STATE
{
    int FunctionMode = 0; // 0 none; 1 scan, 2 pattern, 3 cruise, 4 the pad's centre function
    quint8 LightFlag = 0;
    quint8 WiperFlag = 0;
    int DeviceId = 0;
    int Reserved = 0;
};

// One point of a cruise as the PTZ pages hand it to the cache; the cache keeps only the point.
struct PTZ_CRUISE_POINT
{
    qint16 Channel = 0;
    qint16 CruiseNo = 0;
    PTZ_PRESET_POINT Point = {};
};

// The decode information of one channel (276 bytes); the store keeps it unchanged.
struct CHANNEL_DECODE_INFO
{
    int DeviceId = 0;
    int Channel = 0;
    char DecodePassword[256] = {}; // UTF-8, at most 255 bytes
    quint8 RoiFlag = 0;
    int ShowType = 0;
    quint8 SupportSvac = 0;
};
static_assert(sizeof(CHANNEL_DECODE_INFO) == 276, "CHANNEL_DECODE_INFO is 276 bytes");

// One device factory of SDKInfo.xml.
struct SDK_FAC_INFO
{
    quint8 Available = 0;
    int fac = 0;
    char Info[256] = {};
};
