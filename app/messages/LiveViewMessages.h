#pragma once
// Typed messages of the live view: the requests and notices the GUI sends to the live-view and
// talk models, and the live-view events that come back. The only place that knows which word of
// the record carries what for these codes. Window keys and native window handles are
// pointer-sized. Any thread.
#include "app/messages/MessageFields.h"

#include <QPoint>

// ---- requests -----------------------------------------------------------------------------------

// Open kinds: 1 a window of the live grid, 2 an alarm window, 3 a monitor-plan window.
struct OpenVideoRequest
{
    MODEL_MESSAGE_CODEC(OpenVideoRequest, CMD_OPEN_VIDEO, MSG_NOTIFY)
    int deviceId = 0;
    int channel = 0;
    int streamType = 0; // 2-4 ask for the sub stream
    int openKind = 0;
    int captureKind = 0; // the snapshot's kind when captureFlag is set
    quintptr windowKey = 0;
    quintptr windowHandle = 0; // the second window word: the native handle
    int captureFlag = 0;       // take a snapshot once the stream is open
    int windowNumber = 0;
    // An alarm window's own, kept with its open parked behind a login and read back when the
    // login answers: how long the window stays, and its caption.
    int stayTime = 0;
    QString caption{};

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.channel, &H::w16);
        map(s.streamType, &H::w20);
        map(s.openKind, &H::w24);
        map(s.captureKind, &H::w28);
        map(s.windowKey, &H::p32);
        map(s.windowHandle, &H::p36);
        map(s.deviceId, &H::w40);
        map(s.captureFlag, &H::w44);
        map(s.windowNumber, &H::w48);
        map(s.stayTime, &H::w52);
        map(s.caption, &H::a56);
    }
};

struct CloseVideoRequest
{
    MODEL_MESSAGE_CODEC(CloseVideoRequest, CMD_CLOSE_VIDEO, MSG_REQUEST)
    int deviceId = 0;
    int channel = 0;
    int windowNumber = 0;
    int force = 0;    // stop the channel's recording even if other windows still show it
    int openKind = 0; // 0 counts as 1
    quintptr windowKey = 0;
    quintptr windowHandle = 0;

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.channel, &H::w16);
        map(s.windowNumber, &H::w20);
        map(s.force, &H::w24);
        map(s.openKind, &H::w28);
        map(s.windowKey, &H::p32);
        map(s.windowHandle, &H::p36);
        map(s.deviceId, &H::w40);
    }
};

// Closes a channel's stream in every window.
using CloseCameraVideoRequest = ChannelMessage<CMD_CLOSE_CAMERA_VIDEO, MSG_REQUEST>;
// Sent by the hub when a device was lost.
using CloseLostDeviceVideosNotice = DeviceMessage<CMD_CLOSE_LOST_DEVICE_VIDEOS, MSG_NOTIFY>;

struct CloseDeviceVideosRequest
{
    MODEL_MESSAGE_CODEC(CloseDeviceVideosRequest, CMD_CLOSE_DEVICE_VIDEOS, MSG_REQUEST)
    int deviceId = 0;
    // Read only by the GUI when the reply comes back: log the device out afterwards, with
    // these factory code and login handle.
    int logoutAfterwards = 0;
    int factoryCode = 0;
    int loginHandle = 0;

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.logoutAfterwards, &H::w16);
        map(s.factoryCode, &H::w20);
        map(s.deviceId, &H::w40);
        map(s.loginHandle, &H::w44);
    }
};

// Swaps what two windows show: A is the window the user dragged, B the one it was dropped on.
// The window numbers come back with the reply for the GUI.
struct ExchangeDisplayRequest
{
    MODEL_MESSAGE_CODEC(ExchangeDisplayRequest, CMD_EXCHANGE_DISPLAY, MSG_REQUEST)
    int deviceA = 0;
    int deviceB = 0;
    int channelA = 0;
    int channelB = 0;
    quintptr windowA = 0;
    quintptr windowB = 0;
    int windowNumberA = 0;
    int windowNumberB = 0;

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.deviceA, &H::w16);
        map(s.deviceB, &H::w20);
        map(s.channelA, &H::w24);
        map(s.channelB, &H::w28);
        map(s.windowA, &H::p32);
        map(s.windowB, &H::p36);
        map(s.windowNumberA, &H::w40);
        map(s.windowNumberB, &H::w44);
    }
};

// Manual recording of a channel; the window number travels in the parked-key word and comes
// back with the reply.
struct StartRecordRequest
{
    MODEL_MESSAGE_CODEC(StartRecordRequest, CMD_START_RECORD, MSG_REQUEST)
    int deviceId = 0;
    int channel = 0;
    int recordFormat = 0; // 0 .h264, else .avi
    int windowNumber = 0;

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.channel, &H::w16);
        map(s.recordFormat, &H::w20);
        map(s.deviceId, &H::w40);
        map(s.windowNumber, &H::parkedKey);
    }
};

// The answer to a start: result 0 started, -1 not; a start that was tried and refused says why,
// for the operator (refusal, 0 when no recording was tried: the channel records already or has no
// stream).
struct StartRecordReply
{
    MODEL_MESSAGE_CODEC(StartRecordReply, CMD_START_RECORD, MSG_REPLY)
    enum {
        kNotRefused = 0,
        kRefused = 1,       // the file could not be made or written
        kRefusedLocked = 2, // an AVI recording of a stream that waits for its decode password
    };
    int result = 0;
    int deviceId = 0;
    int channel = 0;
    int recordFormat = 0;
    int windowNumber = 0;
    int refusal = kNotRefused;

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.result, &H::result);
        map(s.channel, &H::w16);
        map(s.recordFormat, &H::w20);
        map(s.refusal, &H::w24);
        map(s.deviceId, &H::w40);
        map(s.windowNumber, &H::parkedKey);
    }
};

struct StopRecordRequest
{
    MODEL_MESSAGE_CODEC(StopRecordRequest, CMD_STOP_RECORD, MSG_REQUEST)
    int deviceId = 0;
    int channel = 0;
    int windowNumber = 0;

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.channel, &H::w16);
        map(s.deviceId, &H::w40);
        map(s.windowNumber, &H::parkedKey);
    }
};

// The stream's decode password, and how the window (or the pair of windows) shows it.
struct SetDecodePasswordRequest
{
    MODEL_MESSAGE_CODEC(SetDecodePasswordRequest, CMD_SET_DECODE_PASSWORD, MSG_REQUEST)
    // The flag byte sits 16 bytes into the password area, behind a short password.
    static constexpr int kFlagOffset = 16;
    int deviceId = 0;
    int channel = 0;
    int pairMode = 0;
    int windowNumber = 0; // the window (or the one reset when a pair is dissolved)
    quintptr windowKey = 0;
    quintptr partnerKey = 0; // 0 unless a pair is formed
    int partnerWindowNumber = 0;
    QByteArray password{};
    // The decode information's second flag. A password that reaches the flag's byte keeps it:
    // the flag is then not carried (nothing reads it yet).
    int secondFlag = 0;

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.channel, &H::w16);
        map(s.pairMode, &H::w20);
        map(s.windowNumber, &H::w24);
        map(s.windowKey, &H::p32);
        map(s.partnerKey, &H::p36);
        map(s.deviceId, &H::w40);
        map(s.partnerWindowNumber, &H::w48);
        map(s.password, &H::a56);
        if (s.password.size() < kFlagOffset)
            map.Byte(s.secondFlag, &H::a56, kFlagOffset);
    }
};

struct CapturePictureRequest
{
    MODEL_MESSAGE_CODEC(CapturePictureRequest, CMD_CAPTURE_PICTURE, MSG_NOTIFY)
    int deviceId = 0;
    int channel = 0;
    int captureKind = 0; // 14 manual, others alarm pictures
    int openKind = 0;
    int pictureFormat = 0; // 0 JPEG, else BMP
    QString path{};

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.channel, &H::w16);
        map(s.captureKind, &H::w20);
        map(s.openKind, &H::w24);
        map(s.deviceId, &H::w40);
        map(s.pictureFormat, &H::w44);
        map(s.path, &H::a56);
    }
};

// Sound and volume of a channel's stream.
template <int Command> struct ChannelValueRequest
{
    MODEL_MESSAGE_CODEC(ChannelValueRequest, Command, MSG_NOTIFY)
    int deviceId = 0;
    int channel = 0;
    int value = 0;

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.channel, &H::w16);
        map(s.value, &H::w20);
        map(s.deviceId, &H::w40);
    }
};
// value: 1 = audio is also sent (the window's sound-send flag)
using OpenSoundRequest = ChannelValueRequest<CMD_OPEN_SOUND>;
// value: always 1
using CloseSoundRequest = ChannelValueRequest<CMD_CLOSE_SOUND>;
// value: level 0..10
using SetVolumeRequest = ChannelValueRequest<CMD_SET_VOLUME>;
using GetVolumeRequest = ChannelMessage<CMD_GET_VOLUME, MSG_NOTIFY>;
using GetVideoColorRequest = ChannelMessage<CMD_GET_VIDEO_COLOR, MSG_NOTIFY>;

// The saturation travels in the parked-key word and the hue in the seq word: the message is a
// notification, so neither word serves its own purpose.
struct SetVideoColorRequest
{
    MODEL_MESSAGE_CODEC(SetVideoColorRequest, CMD_SET_VIDEO_COLOR, MSG_NOTIFY)
    int deviceId = 0;
    int channel = 0;
    int brightness = 0;
    int contrast = 0;
    int saturation = 0;
    int hue = 0;

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.hue, &H::seq);
        map(s.channel, &H::w16);
        map(s.brightness, &H::w20);
        map(s.contrast, &H::w24);
        map(s.deviceId, &H::w40);
        map(s.saturation, &H::parkedKey);
    }
};

// The zoomed part of a window (CMD_SET_ZOOM_REGION), or the part of the picture a window shows
// (CMD_SET_DISPLAY_RANGE, with its on/off flag).
template <int Command> struct WindowRegionRequest
{
    MODEL_MESSAGE_CODEC(WindowRegionRequest, Command, MSG_NOTIFY)
    int deviceId = 0;
    int channel = 0;
    quintptr windowKey = 0;
    QPoint first;
    QPoint second;
    int on = 0; // display range only

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.channel, &H::w16);
        if (Command == CMD_SET_DISPLAY_RANGE)
            map(s.on, &H::w24);
        map(s.windowKey, &H::p32);
        map(s.deviceId, &H::w40);
        map(s.first, &H::a56);
        map(s.second, &H::a312);
    }
};
using SetZoomRegionRequest = WindowRegionRequest<CMD_SET_ZOOM_REGION>;
using SetDisplayRangeRequest = WindowRegionRequest<CMD_SET_DISPLAY_RANGE>;

// Talk with a device (the talk model).
struct StartTalkRequest
{
    MODEL_MESSAGE_CODEC(StartTalkRequest, CMD_START_TALK, MSG_REQUEST)
    int deviceId = 0;
    int audioCodec = 0;

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.audioCodec, &H::w16);
        map(s.deviceId, &H::w40);
    }
};
using StopTalkRequest = DeviceMessage<CMD_STOP_TALK, MSG_REQUEST>;
// Sent by the hub when a device was lost.
using DeviceLostStopTalkNotice = DeviceMessage<CMD_DEVICE_LOST_STOP_TALK, MSG_NOTIFY>;

// ---- events -------------------------------------------------------------------------------------

// The outcome of an open; result 0 or an open failure code.
struct VideoStateEvent
{
    MODEL_MESSAGE_CODEC(VideoStateEvent, EVT_VIDEO_STATE, MSG_NOTIFY)
    int deviceId = 0;
    int channel = 0;
    int result = 0;
    int windowNumber = 0;
    int openKind = 0;
    // After an open that succeeded: the serial of the live stream the window plays now
    // (CDecodeChannelMgr::BeginLiveStream), whether the open started the stream or joined the
    // channel's running one; 0 otherwise.
    int streamSerial = 0;

    // The event that answers an open.
    static VideoStateEvent For(const OpenVideoRequest &open, int result, int streamSerial = 0)
    {
        return VideoStateEvent{open.deviceId,     open.channel,  result,
                               open.windowNumber, open.openKind, streamSerial};
    }

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.channel, &H::w16);
        map(s.result, &H::w20);
        map.Constant(0, &H::w24);
        map(s.windowNumber, &H::w28);
        map(s.deviceId, &H::w40);
        map(s.openKind, &H::w44);
        map(s.streamSerial, &H::w48);
    }
};

// A stream that stopped on its own.
struct VideoLostEvent
{
    MODEL_MESSAGE_CODEC(VideoLostEvent, EVT_VIDEO_LOST, MSG_NOTIFY)
    int deviceId = 0;
    int channel = 0;
    int result = 0;

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map.Constant(1, &H::w16);
        map(s.result, &H::w20);
        map.Constant(0, &H::w24);
        map(s.deviceId, &H::w40);
        map(s.channel, &H::w44);
    }
};

struct RecordStoppedEvent
{
    MODEL_MESSAGE_CODEC(RecordStoppedEvent, EVT_RECORD_STOPPED, MSG_NOTIFY)
    int deviceId = 0;
    int channel = 0;
    // 0 asked for, 1 file split, 2 disk full, 3 device lost, 4 the file could not be written,
    // 5 an AVI recording whose stream turned out to wait for its decode password
    int reason = 0;
    qint64 startTime = 0;
    qint64 stopTime = 0;
    QString fileName;
    QString directory;
    // Which file the recording wrote (FileIdentity, app/NewFileName.h): what the GUI does with
    // the file at the name (index it, remove it when near empty) it does only to that file,
    // never to another one that took the name since.
    quintptr fileDevice = 0;
    quintptr fileInode = 0;

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.channel, &H::w16);
        map(s.reason, &H::w20);
        map(s.fileInode, &H::p32);
        map(s.fileDevice, &H::p36);
        map(s.deviceId, &H::w40);
        map(s.startTime, &H::w44);
        map(s.stopTime, &H::w48);
        map(s.fileName, &H::a56);
        map(s.directory, &H::a312);
    }
};

struct DiskRecycleEvent
{
    MODEL_MESSAGE_CODEC(DiskRecycleEvent, EVT_DISK_RECYCLE, MSG_NOTIFY)

    template <class Self, class M> static void Map(Self &, M &) {}
};

struct VolumeEvent
{
    MODEL_MESSAGE_CODEC(VolumeEvent, EVT_VOLUME, MSG_NOTIFY)
    int deviceId = 0;
    int channel = 0;
    int level = 0;

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.channel, &H::w16);
        map(s.level, &H::w20);
        map(s.deviceId, &H::w40);
    }
};

// A decode channel found the stream's password wrong (channels 64 and up are playback windows).
struct DecodeErrorEvent
{
    MODEL_MESSAGE_CODEC(DecodeErrorEvent, EVT_DECODE_ERROR, MSG_NOTIFY)
    int decodeChannel = 0;
    int errorCode = 0;
    // A live port's: the serial of the stream that reported (the decode-channel manager's); 0
    // for other channels.
    int streamSerial = 0;

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.decodeChannel, &H::w16);
        map(s.errorCode, &H::w40);
        map(s.streamSerial, &H::w44);
    }
};

struct CaptureDoneEvent
{
    MODEL_MESSAGE_CODEC(CaptureDoneEvent, EVT_CAPTURE_DONE, MSG_NOTIFY)
    int deviceId = 0;
    int channel = 0;
    int result = 0; // 0 ok, negative failed
    int captureKind = 0;
    qint64 time = 0;
    QString path;

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.result, &H::result);
        map(s.channel, &H::w16);
        map(s.captureKind, &H::w20);
        map(s.deviceId, &H::w40);
        map(s.time, &H::w44);
        map(s.path, &H::a56);
    }
};

struct VideoColorEvent
{
    MODEL_MESSAGE_CODEC(VideoColorEvent, EVT_VIDEO_COLOR, MSG_NOTIFY)
    int deviceId = 0;
    int channel = 0;
    int brightness = 0;
    int contrast = 0;
    int saturation = 0;
    int hue = 0;

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.channel, &H::w16);
        map(s.brightness, &H::w20);
        map(s.contrast, &H::w24);
        map(s.saturation, &H::w28);
        map(s.deviceId, &H::w40);
        map(s.hue, &H::w44);
    }
};
