#pragma once
// The one record that travels between the GUI and the device-logic threads, and between the
// model threads themselves. Every hand-over copies the whole record; nobody keeps a pointer to
// somebody else's message.
//
// The payload words are named after the byte position they held in the original fixed layout
// (w16 = the int at +16, p32 = the pointer slot at +32, a56 = the 256-byte area at +56), because
// every request and event is described in those terms. The slots that carry a pointer into the
// sender's memory, a window key or a native window handle are pointer-sized here.
//
// The GUI side stores and builds only the head (everything up to and including parkedKey);
// source and destination exist only inside the device logic.
#include <QMetaType>
#include <QtGlobal>
#include <cstdint>
#include <cstring>
#include <type_traits>

// Message kinds.
enum {
    MSG_REQUEST = 0, // needs a reply; the sender gets a new seq and keeps a copy under it
    MSG_REPLY =
        1, // answers a request: the request's head, kind 1, result, source/destination swapped
    MSG_NOTIFY = 2 // fire and forget
};

// Module ids (source and destination).
enum {
    MODULE_HUB = 0,       // the hub itself; any id without a model is handled there too
    MODULE_REALPLAY = 1,  // live-view model
    MODULE_TALK = 2,      // talk model
    MODULE_PLAYBACK = 3,  // playback model
    MODULE_CONFIGURE = 4, // configuration and PTZ model
    MODULE_UNUSED = 5,    // no model; handled by the hub
    MODULE_GUI = 6,       // the GUI callback registered with the hub
    MODULE_LOGIN = 7      // login model
};

// Request codes. The ranges 152-199, 202-249, 252-349, 352-399 and 402-499 decide which model a
// GUI message reaches; see ModuleForCommand.
enum {
    CMD_DEVICE_DISCONNECTED = 101, // notify, hub: 40 device

    // live view (152-199)
    CMD_CLOSE_VIDEO =
        152, // request: 16 channel, 20 window number, 24 force, 28 open kind, 32 window key, 36 second window word, 40 device
    CMD_CLOSE_CAMERA_VIDEO = 153, // request: 16 channel, 40 device
    CMD_CLOSE_DEVICE_VIDEOS =
        154, // request: 40 device; GUI's own: 16 log out afterwards, 20 factory code, 44 login handle
    CMD_EXCHANGE_DISPLAY = 156, // request: 16/20 device A/B, 24/28 channel A/B, 32/36 window A/B
    CMD_START_RECORD = 157, // request: 16 channel, 20 record format, 40 device, 568 window number
    CMD_STOP_RECORD = 158,  // request: 16 channel, 40 device, 568 window number
    CMD_SET_DECODE_PASSWORD =
        159, // request: 16 channel, 20 mode, 32 window key, 36 second window word, 40 device, 56 password
    CMD_OPEN_VIDEO =
        160, // notify: 16 channel, 20 stream type, 24 open kind, 28 capture kind, 32 key, 36 second word, 40 device, 44 capture flag, 48 window number
    CMD_CAPTURE_PICTURE =
        162, // notify: 16 channel, 20 capture kind, 24 open kind, 40 device, 44 picture format, 56 path
    CMD_OPEN_SOUND = 163,  // notify: 16 channel, 20 local-only flag, 40 device
    CMD_CLOSE_SOUND = 164, // notify: 16 channel, 20 flag 1, 40 device
    CMD_SET_VIDEO_COLOR =
        165, // notify: 16 channel, 20 brightness, 24 contrast, 40 device; saturation in parkedKey, hue in seq
    CMD_GET_VIDEO_COLOR = 166, // notify: 16 channel, 40 device
    CMD_SET_VOLUME = 167,      // notify: 16 channel, 20 level 0..10, 40 device
    CMD_GET_VOLUME = 168,      // notify: 16 channel, 40 device
    CMD_SET_ZOOM_REGION =
        169, // notify: 16 channel, 32 window key, 40 device, 56 first corner, 312 second corner
    CMD_SET_DISPLAY_RANGE = 170,        // notify: as 169, and 24 on/off
    CMD_CLOSE_LOST_DEVICE_VIDEOS = 171, // notify: 40 device (sent by the hub only)

    // login (202-249)
    CMD_LOGIN_DEVICE = 202,    // request: 40 device, 568 parked key; GUI's own: 16
    CMD_DEVICE_ADDED = 203,    // notify: 40 device
    CMD_DEVICE_DELETED = 204,  // notify: 40 device
    CMD_DEVICE_MODIFIED = 205, // notify: 40 device
    CMD_LOGOUT_DEVICE =
        206, // notify: 20 factory code (13: log in again afterwards), 40 device, 44 login handle

    // configuration and PTZ (252-349)
    CMD_PTZ_GET_PRESETS = 252, // 16 channel, 40 device
    CMD_PTZ_ADD_POINT = 253,   // 16 channel, 20/24 point parameters, 40 device, 44 preset, 56 name
    CMD_PTZ_DEL_POINT = 254,   // 16 channel, 40 device, 44 preset
    CMD_PTZ_GET_CRUISE = 255,  // 16 channel, 40 device
    CMD_PTZ_ADD_TRACE_POINT =
        256, // 16 channel, 20 cruise, 24 preset, 40 device, 44/48/52 point values
    CMD_PTZ_DEL_TRACE_POINT = 257, // 16 channel, 20 cruise, 24 preset, 40 device, 52 point value
    CMD_PTZ_CLEAR_TRACE = 258,     // 16 channel, 20 cruise, 40 device
    CMD_PTZ_DIRECTION = 259,       // 16 channel, 20 direction, 24 speed, 40 device, 48 stop
    CMD_PTZ_COMMAND = 260,         // 16 channel, 20 PTZ code, 24 speed, 40 device, 48 stop
    CMD_PTZ_CONTROL = 261,         // 16 channel, 20 PTZ code, 24 value, 40 device, 48 stop
    CMD_GET_DEV_CONFIG =
        262, // 16 sub-index, 20 channel, 32 output buffer, 36 input, 40 device, 44 command
    CMD_SET_DEV_CONFIG = 263, // 16 sub-index, 20 channel, 32 input buffer, 40 device, 44 command
    CMD_REFRESH_CHANNEL_INFO = 264, // 40 device
    CMD_GET_DIGI_CH_TOUR = 266,     // 32 caller buffer, 40 device, 44 channel or -1
    CMD_SET_DIGI_CH_TOUR = 267,     // 32 caller buffer, 40 device, 44 channel or -1
    CMD_LINK_WALL_CHANNEL =
        268, // 40 decoder, 44 decoder channel, 48 source device, 52 source channel
    CMD_GET_DECODE_SCREEN_DIV = 269,   // 40 device; reply 20 screen mode
    CMD_SET_DECODE_SCREEN_DIV = 270,   // 16 one/all, 20 channel, 40 device
    CMD_GET_CHANNEL_DECODE_INFO = 271, // 16 channel, 40 device
    CMD_IO_CONTROL = 272,              // 16 on/off, 20 output, 40 device, 44 control kind
    CMD_CHANGE_DEVICE_NET = 273,       // 56 network record, 312 login record
    CMD_SET_CONFIG_OVER_NET = 274,     // 56 network record, 312 login record
    CMD_SYNC_DEVICE_TIME = 275,        // notify: 40 device
    CMD_SEARCH_DEVICES = 276,          // notify

    // talk (352-399)
    CMD_START_TALK = 352,            // request: 16 audio codec, 40 device
    CMD_STOP_TALK = 353,             // request (also handled as notify): 40 device
    CMD_DEVICE_LOST_STOP_TALK = 354, // notify: 40 device (sent by the hub only)

    // playback (402-499)
    CMD_QUERY_RECORD_FILES = 402, // 16 query id
    CMD_START_PLAYBACK = 403,     // 16 session id, 20 mode 0-3, 40 by-time-in-file, 56 save path
    CMD_STOP_PLAYBACK = 404,      // 16 session id, 20 mode
    CMD_PAUSE_PLAYBACK = 405,     // 16 session id, 20 mode
    CMD_SEEK_PLAYBACK = 406,      // 16 session id, 20 mode, 40 restart, 44 position per mille
    CMD_PLAYBACK_SPEED = 407,     // 16 session id, 20 kind, 24 direction, 44 level
    CMD_SET_PLAYBACK_DECODE_PASSWORD = 408, // 16 session id, 20 kind, 32/36 windows
    CMD_DEVICE_LOST_FAIL_DOWNLOADS = 409    // notify: 40 device (sent by the hub only)
};

// Event codes sent to the GUI (all MSG_NOTIFY, destination MODULE_GUI).
enum {
    EVT_DEVICE_STATE = 1,  // 40 device, 44 old login handle when lost
    EVT_DEVICE_ALARM = 2,  // 16 channel, 20 alarm type, 24 state, 40 device, 44 time
    EVT_VIDEO_STATE = 3,   // 16 channel, 20 result, 24 0, 28 window number, 40 device, 44 open kind
                           // 48 stream serial (an open that succeeded)
    EVT_ALARM_LINKAGE = 4, // not sent: the alarm handle hands its linkage task on by itself
    EVT_NOTICE = 5,        // 20 = 10 system information (44 time, 56 text); else an alarm notice
    EVT_VIDEO_LOST = 6,    // 16 1, 20 result, 24 0, 40 device, 44 channel
    EVT_PLAYBACK_EVENT = 7,      // 16 event, 20 mode, 40 session id, 44 value, 48 second value
    EVT_DEVICE_INFO_CHANGED = 8, // 40 device
    EVT_SEARCH_RESULT = 9,       // 12 result, 16 libraries searched or 0, 20 -1 or factory code
    EVT_RECORD_STOPPED =
        10, // 16 channel, 20 reason, 40 device, 44 start, 48 stop, 56 file name, 312 directory
    EVT_DISK_RECYCLE = 11, // none
    EVT_VOLUME = 12,       // 16 channel, 20 level, 40 device
    EVT_DECODE_ERROR = 13, // 16 decode channel, 40 error code
    EVT_CAPTURE_DONE = 14, // 12 result, 16 channel, 20 capture kind, 40 device, 44 time, 56 path
    EVT_VIDEO_COLOR = 15 // 16 channel, 20 brightness, 24 contrast, 28 saturation, 40 device, 44 hue
};

// The notice kind of EVT_NOTICE (word 20) that marks system information.
enum { NOTICE_SYSTEM_INFO = 10 };

enum { MODEL_MESSAGE_TEXT_SIZE = 256 };

// The part the GUI side builds and keeps.
struct MODEL_MESSAGE_HEAD
{
    int32_t command; // a CMD_ code, or towards the GUI an EVT_ code
    int32_t kind;    // MSG_REQUEST, MSG_REPLY, MSG_NOTIFY
    int32_t seq;     // sequence number of a request and its reply
    int32_t result;  // result of a reply (0 or positive success, negative failure)
    int32_t w16;     // small values: channel, window, session or query id
    int32_t w20;     // mode, code, value
    int32_t w24;
    int32_t w28;
    quintptr p32; // pointer into the sender's memory, or a window key
    quintptr p36; // second pointer, or the native window handle
    int32_t w40;  // the device id in most messages
    int32_t w44;  // further ids, handles, times
    int32_t w48;
    int32_t w52;
    char a56[MODEL_MESSAGE_TEXT_SIZE];  // text or record passed by value
    char a312[MODEL_MESSAGE_TEXT_SIZE]; // second text or record
    int32_t parkedKey; // key of a parked request to resume when this message's reply arrives
};

// The whole message inside the device logic.
struct MODEL_MESSAGE : MODEL_MESSAGE_HEAD
{
    int32_t source;      // module id of the sender
    int32_t destination; // module id of the receiver
};

// Messages are copied by value between threads; they must stay plain data.
static_assert(std::is_trivially_copyable<MODEL_MESSAGE>::value, "MODEL_MESSAGE is plain data");
static_assert(sizeof(MODEL_MESSAGE::p32) == sizeof(void *), "pointer slots hold a pointer");

// Copies text into a 256-byte area, cut to fit and always NUL-terminated.
inline void SetMessageText(char (&area)[MODEL_MESSAGE_TEXT_SIZE], const char *text)
{
    std::memset(area, 0, sizeof(area));
    if (text)
        std::strncpy(area, text, sizeof(area) - 1);
}

// The model a GUI message goes to, by its command number.
constexpr int ModuleForCommand(int command)
{
    if (command >= 152 && command <= 199)
        return MODULE_REALPLAY;
    if (command >= 202 && command <= 249)
        return MODULE_LOGIN;
    if (command >= 252 && command <= 349)
        return MODULE_CONFIGURE;
    if (command >= 352 && command <= 399)
        return MODULE_TALK;
    if (command >= 402 && command <= 499)
        return MODULE_PLAYBACK;
    return MODULE_HUB;
}

Q_DECLARE_METATYPE(MODEL_MESSAGE_HEAD)
Q_DECLARE_METATYPE(MODEL_MESSAGE)
