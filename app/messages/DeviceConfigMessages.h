#pragma once
// Typed messages of the configuration handle: channel names, the generic configuration read and
// write, the decoder's digital-channel tour, screen division and TV-wall link, an alarm output
// and network changes. The only place that knows which word of the record carries what for
// these codes. Any thread.
#include "app/messages/MessageFields.h"

#include "OvrelSDK.h"

#include <cstring>
#include <type_traits>

// Reads a device's channel names into the store.
using RefreshChannelInfoRequest = DeviceMessage<CMD_REFRESH_CHANNEL_INFO, MSG_REQUEST>;
// Reads a decoder's screen division.
using GetDecodeScreenDivRequest = DeviceMessage<CMD_GET_DECODE_SCREEN_DIV, MSG_REQUEST>;
// Sets the device's clock to the computer's: unanswered (the daily time check), or as a request
// whose reply's result says whether the device took the time (the operator's sync).
using SyncDeviceTimeNotice = DeviceMessage<CMD_SYNC_DEVICE_TIME, MSG_NOTIFY>;
using SyncDeviceTimeRequest = DeviceMessage<CMD_SYNC_DEVICE_TIME, MSG_REQUEST>;

// Searches the LAN for devices with every adapter library.
struct SearchDevicesNotice
{
    MODEL_MESSAGE_CODEC(SearchDevicesNotice, CMD_SEARCH_DEVICES, MSG_NOTIFY)

    template <class Self, class M> static void Map(Self &, M &) {}
};

// A LAN search's progress: a library finished its search (libraries searched, or 0, and the
// factory code of the library, or -1).
struct SearchResultEvent
{
    MODEL_MESSAGE_CODEC(SearchResultEvent, EVT_SEARCH_RESULT, MSG_NOTIFY)
    int result = 0;
    int librariesSearched = 0;
    int factory = -1;

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.result, &H::result);
        map(s.librariesSearched, &H::w16);
        map(s.factory, &H::w20);
    }
};

// The reply of a screen-division read or a TV-wall link: the division the model read (0: one
// screen) and the decoder.
struct DecodeScreenDivReply
{
    MODEL_MESSAGE_CODEC(DecodeScreenDivReply, CMD_GET_DECODE_SCREEN_DIV, MSG_REPLY)
    int deviceId = 0;
    int division = 0;

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.division, &H::w20);
        map(s.deviceId, &H::w40);
    }
};

struct SetDecodeScreenDivRequest
{
    MODEL_MESSAGE_CODEC(SetDecodeScreenDivRequest, CMD_SET_DECODE_SCREEN_DIV, MSG_REQUEST)
    int deviceId = 0;
    int oneChannel = 0; // 1: the channel alone, else all channels
    int channel = 0;

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.oneChannel, &H::w16);
        map(s.channel, &H::w20);
        map(s.deviceId, &H::w40);
    }
};

// The digital-channel tour of a channel (-1 all) read into or written from the caller's
// DIGI_CH_TOUR_CONFIG, which must stay valid until the reply arrives.
template <int Command> struct DigiChTourRequest
{
    MODEL_MESSAGE_CODEC(DigiChTourRequest, Command, MSG_REQUEST)
    int deviceId = 0;
    int channel = 0;
    quintptr buffer = 0;

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.buffer, &H::p32);
        map(s.deviceId, &H::w40);
        map(s.channel, &H::w44);
    }
};
using GetDigiChTourRequest = DigiChTourRequest<CMD_GET_DIGI_CH_TOUR>;
using SetDigiChTourRequest = DigiChTourRequest<CMD_SET_DIGI_CH_TOUR>;

// Shows a source channel on a decoder's output.
struct LinkWallChannelRequest
{
    MODEL_MESSAGE_CODEC(LinkWallChannelRequest, CMD_LINK_WALL_CHANNEL, MSG_REQUEST)
    int decoderId = 0;
    int decoderChannel = 0;
    int sourceId = 0;
    int sourceChannel = 0;

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.decoderId, &H::w40);
        map(s.decoderChannel, &H::w44);
        map(s.sourceId, &H::w48);
        map(s.sourceChannel, &H::w52);
    }
};

// The generic configuration read: output and input belong to the caller and must stay valid
// until the reply arrives.
struct GetDevConfigRequest
{
    MODEL_MESSAGE_CODEC(GetDevConfigRequest, CMD_GET_DEV_CONFIG, MSG_REQUEST)
    int deviceId = 0;
    int channel = 0;
    int configCommand = 0;
    quintptr input = 0;
    quintptr output = 0;
    int subIndex = 0;

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.subIndex, &H::w16);
        map(s.channel, &H::w20);
        map(s.output, &H::p32);
        map(s.input, &H::p36);
        map(s.deviceId, &H::w40);
        map(s.configCommand, &H::w44);
    }
};

struct SetDevConfigRequest
{
    MODEL_MESSAGE_CODEC(SetDevConfigRequest, CMD_SET_DEV_CONFIG, MSG_REQUEST)
    int deviceId = 0;
    int channel = 0;
    int configCommand = 0;
    quintptr input = 0;
    int subIndex = 0;

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.subIndex, &H::w16);
        map(s.channel, &H::w20);
        map(s.input, &H::p32);
        map(s.deviceId, &H::w40);
        map(s.configCommand, &H::w44);
    }
};

// Switches an alarm output.
struct IoControlRequest
{
    MODEL_MESSAGE_CODEC(IoControlRequest, CMD_IO_CONTROL, MSG_REQUEST)
    int deviceId = 0;
    int output = 0;
    int controlKind = 0;
    int on = 0; // the flag's byte value

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.on, &H::w16);
        map(s.output, &H::w20);
        map(s.deviceId, &H::w40);
        map(s.controlKind, &H::w44);
        map.Constant(0, &H::p32); // the model's reply has it cleared
    }
};

// A network change with the device's login: the network record travels by value in the first
// area, the login record in the second.
template <int Command, class Network> struct NetChangeRequest
{
    static_assert(std::is_trivially_copyable<Network>::value &&
                      sizeof(Network) <= MODEL_MESSAGE_TEXT_SIZE,
                  "network record fits its area");
    static_assert(sizeof(LOGININFO) <= MODEL_MESSAGE_TEXT_SIZE, "login record fits its area");
    static constexpr int kCommand = Command;
    static constexpr int kKind = MSG_REQUEST;

    Network network{};
    LOGININFO login{};

    MODEL_MESSAGE_HEAD Encode() const
    {
        MODEL_MESSAGE_HEAD m = msgfields::NewHead(kCommand, kKind);
        std::memcpy(m.a56, &network, sizeof network);
        std::memcpy(m.a312, &login, sizeof login);
        return m;
    }
    static NetChangeRequest Decode(const MODEL_MESSAGE_HEAD &m)
    {
        NetChangeRequest r;
        std::memcpy(&r.network, m.a56, sizeof r.network);
        std::memcpy(&r.login, m.a312, sizeof r.login);
        return r;
    }
};
using ChangeDeviceNetRequest = NetChangeRequest<CMD_CHANGE_DEVICE_NET, Zelm_NET_CONFIGURE>;
using SetConfigOverNetRequest = NetChangeRequest<CMD_SET_CONFIG_OVER_NET, Zelm_CONFIG_NET_COMMON>;
