#pragma once
// Values shared by the video-window grid and the pages that use it.
#include <QMetaType>
#include <QtGlobal>

#include <memory>
#include <vector>

// What a grid is used for; it chooses the windows' tool buttons.
enum _WND_TYPE {
    WND_TYPE_LIVE = 0,    // live view: close, record, snapshot, sound (and volume)
    WND_TYPE_ALARM = 1,   // alarm video: close only, on every window
    WND_TYPE_PLAYBACK = 2 // playback: open file, pause, slow, fast, clip, snapshot, sound, close;
                          // progress, speed and volume per window and the day time bar
};

// The tool buttons of a window, as the grid reports them in sig_OnWndBtnClick.
enum Btn_type_EX {
    BTN_CLOSE = 0,
    BTN_RECORD = 1,      // live: start recording; playback: clip on or off
    BTN_STOP_RECORD = 2, // live only: the record button clicked while it shows recording
    BTN_SNAPSHOT = 3,
    BTN_SOUND = 4,
    BTN_OPEN_FILE = 5,
    BTN_PAUSE = 6,
    BTN_FAST = 7,
    BTN_SLOW = 8
};
Q_DECLARE_METATYPE(Btn_type_EX)

// Button states given to CLumsel::SetWndBtnState.
enum { LUMSEL_BTN_UNAVAILABLE = -1, LUMSEL_BTN_OFF = 0, LUMSEL_BTN_ON = 1 };

// Mouse functions of a window (CLumsel::SetFunctionParam).
enum { LUMSEL_FUNC_RESET = -1, LUMSEL_FUNC_NONE = 0, LUMSEL_FUNC_PTZ = 1, LUMSEL_FUNC_REGION = 2 };

// What the playback grid shows under its windows.
enum PlaybackViewType { PLAYBACK_VIEW_PROGRESS = 0, PLAYBACK_VIEW_TIMEBAR = 1 };

// One day of the time bar: a colour (QRgb) per second from 00:00:00, 86400 values. The grid keeps
// a reference, so a bar handed to it stays alive and unchanged for as long as it is shown; a
// caller that wants to show a changed day hands over a new bar.
constexpr int kLumselDaySeconds = 86400;
using LumselDayBar = std::vector<quint32>;
using LumselDayBarPtr = std::shared_ptr<const LumselDayBar>;
