#pragma once
// Typed messages of the configuration and PTZ model that the live view sends. The only place
// that knows which word of the record carries what for these codes. Any thread.
#include "app/messages/MessageFields.h"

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

// The set-up requests of the PTZ panel and its settings dialogs name the live window whose
// dialogs asked, in the parked-key word, so that the replies find their way back; the model
// never reads it.
struct PtzSetupTarget
{
    int deviceId = 0;
    int channel = 0;
    int window = 0;

    static PtzSetupTarget Decode(const MODEL_MESSAGE_HEAD &m)
    {
        return msgfields::DecodeWith<PtzSetupTarget>(m);
    }

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.channel, &H::w16);
        map(s.deviceId, &H::w40);
        map(s.window, &H::parkedKey);
    }
    using H = MODEL_MESSAGE_HEAD;
};

// Reads a channel's presets (CMD_PTZ_GET_PRESETS) or cruises (CMD_PTZ_GET_CRUISE) into the
// store.
template <int Command> struct PtzReadRequest
{
    MODEL_MESSAGE_CODEC(PtzReadRequest, Command, MSG_REQUEST)
    PtzSetupTarget target;
    int panelFlag = 0; // 1 when the PTZ panel asks for the preset names it shows

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        PtzSetupTarget::Map(s.target, map);
        map(s.panelFlag, &H::w28);
    }
};
using PtzGetPresetsRequest = PtzReadRequest<CMD_PTZ_GET_PRESETS>;
using PtzGetCruiseRequest = PtzReadRequest<CMD_PTZ_GET_CRUISE>;

// Sets (adds or overwrites) a preset, or deletes one. The name is the device's UTF-8 bytes.
template <int Command> struct PtzPresetRequest
{
    MODEL_MESSAGE_CODEC(PtzPresetRequest, Command, MSG_REQUEST)
    PtzSetupTarget target;
    int preset = 0;
    int speed = 0;
    int stayTime = 0;
    QByteArray name{};

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        PtzSetupTarget::Map(s.target, map);
        map(s.speed, &H::w20);
        map(s.stayTime, &H::w24);
        map(s.preset, &H::w44);
        map(s.name, &H::a56);
    }
};
using PtzAddPointRequest = PtzPresetRequest<CMD_PTZ_ADD_POINT>;
using PtzDelPointRequest = PtzPresetRequest<CMD_PTZ_DEL_POINT>;

// Appends a point to a cruise (CMD_PTZ_ADD_TRACE_POINT), deletes one
// (CMD_PTZ_DEL_TRACE_POINT: cruise, preset and index) or deletes the cruise
// (CMD_PTZ_CLEAR_TRACE: the cruise alone).
template <int Command> struct PtzCruiseRequest
{
    MODEL_MESSAGE_CODEC(PtzCruiseRequest, Command, MSG_REQUEST)
    PtzSetupTarget target;
    int cruise = 0;
    int preset = 0;
    int stayTime = 0;
    int speed = 0;
    int index = 0; // the point's place in the cruise

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        PtzSetupTarget::Map(s.target, map);
        map(s.cruise, &H::w20);
        map(s.preset, &H::w24);
        map(s.stayTime, &H::w44);
        map(s.speed, &H::w48);
        map(s.index, &H::w52);
    }
};
using PtzAddTracePointRequest = PtzCruiseRequest<CMD_PTZ_ADD_TRACE_POINT>;
using PtzDelTracePointRequest = PtzCruiseRequest<CMD_PTZ_DEL_TRACE_POINT>;
using PtzClearTraceRequest = PtzCruiseRequest<CMD_PTZ_CLEAR_TRACE>;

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
