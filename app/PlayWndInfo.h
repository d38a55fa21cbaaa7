#pragma once
// The play state of one video window: which device channel it shows, whether that is live
// video, a remote playback or a local file, and the per-window flags that the live view, the
// playback window, the alarm video windows, the PTZ panels and the device logic read and write.
// Every video window has one record for the whole run, kept by the window set (CPlayWindows)
// of the application context, which says how they are read and written across threads. The
// time-bar array is touched only by the GUI thread.
#include <QRgb>
#include <QString>
#include <QWidget>

#include <cstdint>

// The plain play state of a window record: every field but the time bar. A copy of it is what a
// snapshot read of the window records hands out (CPlayWindows); the partner pointer of a copy
// names a record that lives as long as the program, to be read only through CPlayWindows.
class CPlayWndInfo;
struct PlayWndState
{
    // Seconds in a day: the length of the time-bar array.
    static constexpr int kTimeBarSeconds = 86400;
    static constexpr int kNormalSpeed = 1024;

    enum PlayMode { PLAY_IDLE = 0, PLAY_LIVE = 1, PLAY_REMOTE = 2, PLAY_LOCAL_FILE = 3 };
    enum PlayKind { KIND_NONE = 0, KIND_ORDINARY = 1, KIND_ALARM_LINK = 2, KIND_MONITOR_PLAN = 3 };
    enum MouseFunction { MOUSE_UNSET = -1, MOUSE_NONE = 0, MOUSE_PTZ = 1, MOUSE_ZOOM = 2 };

    // Same device, channel and stream type.
    bool IsSameStream(const PlayWndState &other) const;
    bool IsChannel(int deviceId, int channel) const;
    // The translated name of the shown device, or its address when the name is empty; false
    // (out unchanged) when the device is unknown or no device store has said how to look it up.
    bool GetDeviceName(QString *out) const;

    QWidget *m_pWnd = nullptr; // the video window; its key with the decode channels
    int m_nWndNo = 0;          // index within its set of windows
    WId m_hWnd = 0;            // the window widget's native handle
    int m_nPlayStatus = 0;     // 1 while a stream is wanted (saved with the live layout)
    int m_nPlayMode = 0;       // PlayMode
    int m_nPlayKind = 0;       // PlayKind of a live window
    int m_nStreamType = 0;     // stream type of the open request
    int m_nTimePlayMarker = 0; // 1 once a playback by time started here (session kind)
    uint8_t m_byLost = 0; // the device went off line while shown; reopened by the reconnect timer
    int m_nPlaybackInt1 = 0; // further playback values, cleared and copied as a group
    int m_nDeviceId = 0;
    int m_nChannel = 0;          // 0-based
    int m_nSpeed = kNormalSpeed; // playback speed, 128..8192
    int m_nEntryLocal = 0;       // local flag of the played record entry
    int m_nFileSize = 0;         // file size of the played record entry
    int m_nPlaybackInt2 = 0;
    int m_nPlaybackInt3 = 0;
    int m_nSessionId = 0;    // remote playback session or local play port
    qint64 m_nTimeStart = 0; // time range of a playback by time
    qint64 m_nTimeEnd = 0;
    qint64 m_nCurrentTime = 0;    // current position of a playback by time
    uint8_t m_byByTime = 0;       // remote playback by time (not by file)
    uint8_t m_byStarted = 0;      // the playback start reply arrived
    uint8_t m_byRecording = 0;    // manual recording runs
    uint8_t m_bySound = 0;        // sound on
    uint8_t m_byChannelCount = 0; // channel is below the device's channel count
    uint8_t m_bySoundButton = 0;  // the audio button turned the sound on
    int m_nMouseFunction = MOUSE_UNSET;
    uint8_t m_byStartPending = 0;       // from the start of a playback by time until its reply
    qint64 m_nAlarmOpenTime = 0;        // when an alarm-linked video was opened (seconds)
    int m_nAlarmStayTime = 0;           // how long an alarm-linked video stays (seconds)
    CPlayWndInfo *m_pPartner = nullptr; // the other window of a dual display
    uint8_t m_byPrimary = 0;            // first window of such a pair
    int m_nDecodeMode = 0; // decode mode last requested for the channel (3 dual display)
    // The serial of the live stream the window plays (CDecodeChannelMgr), as the answer to its
    // open named it: the stream the open started, or the channel's running one it joined. 0 until
    // that answer; it moves with the play state to another window.
    int m_nStreamSerial = 0;
    QString m_strCaption;
};

class CPlayWndInfo : public PlayWndState
{
public:
    explicit CPlayWndInfo(int windowNumber);
    ~CPlayWndInfo();
    CPlayWndInfo(const CPlayWndInfo &) = delete;
    CPlayWndInfo &operator=(const CPlayWndInfo &) = delete;

    // Stores the window widget and its native handle.
    void SetWindow(QWidget *widget, WId handle);
    // Back to idle. Keeps the window widget and handle, the window number, the time-playback
    // marker and the decode display mode; frees the time bar.
    void Reset();
    // Takes over the play state of another window (a playback moved to this window). The
    // window's own identity, its sound and mouse state, its pairing, decode mode and time bar stay.
    void CopyState(const CPlayWndInfo &other);
    // The device store installs its name look-up here when it is made (the context sits below
    // the store and cannot reach it): it writes the device's name, or its address when the name
    // is empty, and gives false for an unknown device. Null removes it.
    using DeviceNameLookup = bool (*)(int deviceId, QString *name);
    static void SetDeviceNameLookup(DeviceNameLookup lookup);
    // Copies kTimeBarSeconds colours, allocating the array on first use.
    void SetTimeBarData(const QRgb *colours);
    const QRgb *TimeBarData() const { return m_pTimeBar; }

private:
    QRgb *m_pTimeBar = nullptr; // kTimeBarSeconds colours, one per second of a day
};
