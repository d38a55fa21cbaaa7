#pragma once
// Typed messages of the configuration and PTZ model that the live view sends. The only place
// that knows which word of the record carries what for these codes. Any thread.
#include "device/messages/MessageFields.h"

// PTZ of a channel: CMD_PTZ_DIRECTION (directions), CMD_PTZ_COMMAND (zoom, focus, iris) and
// CMD_PTZ_CONTROL (presets, cruises and the camera's functions).
template <int Command> struct PtzRequest
{
    MODEL_MESSAGE_CODEC(PtzRequest, Command, MSG_REQUEST)
    int deviceId = 0;
    int channel = 0;
    int code = 0;
    int value = 0; // the speed, or the control's value
    int stop = 0;

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.channel, &H::w16);
        map(s.code, &H::w20);
        map(s.value, &H::w24);
        map(s.deviceId, &H::w40);
        map(s.stop, &H::w48);
    }
};
using PtzDirectionRequest = PtzRequest<CMD_PTZ_DIRECTION>;
using PtzCommandRequest = PtzRequest<CMD_PTZ_COMMAND>;
using PtzControlRequest = PtzRequest<CMD_PTZ_CONTROL>;

// Reads a channel's decode information before an open; the open parked under parkedKey is
// resumed with the reply.
struct GetChannelDecodeInfoRequest
{
    MODEL_MESSAGE_CODEC(GetChannelDecodeInfoRequest, CMD_GET_CHANNEL_DECODE_INFO, MSG_REQUEST)
    int deviceId = 0;
    int channel = 0;
    int parkedKey = 0;

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.channel, &H::w16);
        map(s.deviceId, &H::w40);
        map(s.parkedKey, &H::parkedKey);
    }
};
