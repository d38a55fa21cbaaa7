#pragma once
// The GUI-side front of the live-view, login and talk models. Pages never build live-view
// requests: they call these operations, which check the window's play state, build the message
// and hand it to the hub's request sink the handle was made with; the alarm video dialog opens,
// closes and snapshots its windows through it too. An open that needs a login first is parked
// here and resumed when the login's reply comes back.
//
// The receiving half (OnReply and the event entries, RealPlayHandleEvents.cpp)
// brings the GUI in line with what the models did: window records, channel states, tree icons,
// window titles and messages, the alarm list, the e-map, the playback window's device list and
// the local record index. It reaches widgets only through its own signals: the main window
// connects the window, tree and notice signals (they are emitted on the caller's thread, and
// the main window queues what it shows to the GUI thread), the e-map its markers, the alarm
// video dialog its two operations.
//
// Window records: every read or write of a CPlayWndInfo here runs under CPlayWindows::Hold (one
// recursive lock for the 77 records; a record must already be filled when the request that it
// describes goes out, so a lock and not queued copies).
// Pointers to records may be passed around (they live for the whole run), their fields only
// under the lock.
//
// Threads: request operations run on their caller's thread (GUI thread, the main window's
// message thread for resumed opens, the monitor-plan runner, and for the alarm windows the alarm
// handle's thread); OnReply and the event entries on the main window's message thread, but
// OnAlarmLinkage on the alarm handle's thread. The parked-request map has its own mutex.
#include "app/GlobalContext.h"
#include "app/ModelMessage.h"
#include "app/PlayWindows.h"
#include "app/PlayWndInfo.h"
#include "controllers/DecodePasswordWaits.h"
#include "controllers/ModelRequestSink.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

class CPlayWndInfo;
struct ALARM_LINK_ACTION;
struct CaptureDoneEvent;
struct DEVICE_INFO;
struct DeviceStateEvent;
struct DiskRecycleEvent;
struct RecordStoppedEvent;
struct TalkEndedEvent;
struct VideoLostEvent;
struct VideoStateEvent;

class CRealPlayHandle : public QObject
{
    Q_OBJECT

public:
    // Open kinds of a window.
    enum { OPEN_KIND_LIVE = 1, OPEN_KIND_ALARM = 2, OPEN_KIND_PLAN = 3 };
    // Results of the recording operations.
    // RECORD_PATH_TOO_LONG: the file's path would not fit the record index (app/IndexedPath.h).
    enum { RECORD_NO_PATH = -1, RECORD_NO_SPACE = -2, RECORD_PATH_TOO_LONG = -3 };

    // Made by the main window at start-up with the hub's request sink (by a test with its
    // stand-in); released at the main window's close-all. Making it twice is a programming error
    // and ends the program.
    static CRealPlayHandle *Create(ModelRequestSink sink);
    // The instance. Used before Create (a page or tool driven without a main window), it is
    // made without a sink and drops its requests with a warning; Create then gives it its sink.
    static CRealPlayHandle *GetInstance();
    static void ReleaseInstance();

    CRealPlayHandle(const CRealPlayHandle &) = delete;
    CRealPlayHandle &operator=(const CRealPlayHandle &) = delete;

    // --- logins and devices ---------------------------------------------------------------
    void LoginDevice(long device);
    void LogoutDevice(long device);
    // A deleted device: resets its windows and closes their videos with a logout afterwards,
    // or logs it out at once; handle and factory code come from the deleted record.
    void CloseDeviceVideosAndLogout(long device, int loginHandle, int factoryCode);
    void NotifyDeviceDisconnected(long device);
    void NotifyDeviceAdded(long device);
    void NotifyDeviceDeleted(long device);
    void NotifyDeviceModified(long device);

    // --- videos ---------------------------------------------------------------------------
    void OpenVideo(long device, int channel, int streamType, int window, int openKind);
    void CloseVideoByChannel(long device, int channel);
    // openKind 2: an alarm window, else a live window.
    void CloseVideoInWindow(int window, int openKind);
    void CloseAllVideos();
    // Resets the device's windows and asks the live-view model to close them; true when a
    // window showed the device.
    bool CloseDeviceVideos(long device, int logout);

    // --- talk -----------------------------------------------------------------------------
    void StartTalk(long device, int codec);
    void StopTalk(long device);

    // --- recording and pictures (window: a live window's record) ----------------------------
    void StartRecord(CPlayWndInfo *window);
    void StopRecord(CPlayWndInfo *window);
    void StopRecordByChannel(long device, int channel);
    // 0, RECORD_NO_PATH, RECORD_NO_SPACE or RECORD_PATH_TOO_LONG. A window whose recording
    // would have too long a path is skipped, as one without room on its drive (overwriting off);
    // the others start, and the result says one was skipped. The channels that were not started
    // ("<device>:<channel>", as their windows are titled, isolated for the sentence that names
    // them: IsolatedChannelTitle) are added to *notStarted when given, each once however many
    // windows show it.
    int StartRecordAll(QStringList *notStarted = nullptr);
    int StopRecordAll();
    // The same for the one window; its channel goes to *notStarted when it does not start.
    int ToggleRecord(int window, QStringList *notStarted = nullptr);
    // Results of CapturePicture: asked for; the window plays no live video; the picture's path
    // would be longer than the record index holds (app/IndexedPath.h), as the live-view model
    // would name it in the picture folder: nothing is asked for.
    enum { PICTURE_ASKED = 0, PICTURE_NOT_LIVE = -1, PICTURE_PATH_TOO_LONG = -3 };
    int CapturePicture(int window, const QString &path, int pictureFormat);

    // --- sound, volume, colour, PTZ, decode password --------------------------------------
    bool OpenSound(CPlayWndInfo *window);
    bool CloseSound(CPlayWndInfo *window);
    void SetVolume(CPlayWndInfo *window, int level);
    void GetVolume(CPlayWndInfo *window);
    bool SetVideoColor(int brightness, int contrast, int saturation, int hue);
    bool GetVideoColor(CPlayWndInfo *window);
    void SendPtzCommand(int ptzCode, int stop, int value);
    void SetDecodePassword(long device, int channel, int window, int pairMode);

    // --- the live grid's own requests (window: a live window's number) -------------------
    // Nothing is sent for a window that does not play live.
    // The stream a decode-password box is asked for: the window it was asked in and the device
    // channel that window played then. The box may stay up for a while, during which the
    // window may close (an alarm window's stay time runs out) or come to show another channel.
    struct DecodePasswordAsk
    {
        CPlayWindows::Set set = CPlayWindows::LIVE;
        int window = -1;
        int deviceId = 0;
        int channel = -1;
    };
    // What the box is about to ask for: false when the window plays no live video. GUI thread.
    bool AskDecodePassword(CPlayWindows::Set set, int window, DecodePasswordAsk *ask) const;
    // What became of a password given for an ask.
    enum DecodePasswordResult {
        PASSWORD_GIVEN = 0,        // sent to the channel's stream
        PASSWORD_NOT_WAITING = 1,  // the window still shows the channel, which waits for none
        PASSWORD_WINDOW_CLOSED = 2 // the window shows the channel no more, and no other window
                                   // waits for its password: nothing sent
    };
    // A decode password the operator typed for the stream of an ask, while a live or alarm
    // window that shows the ask's channel waits for it (PasswordWaits): the asking window when it
    // still does, else any other (the live grid's, another alarm window's). The request names
    // the channel and that window's decode mode, and no window key (every window of the stream
    // stays registered with it: only the password changes); every window of the stream stops
    // waiting (it asks again when the password is wrong). Nothing is sent when no such window
    // waits. GUI thread.
    DecodePasswordResult GiveDecodePassword(const DecodePasswordAsk &ask,
                                            const QByteArray &password);
    // The streams that wait for their decode password, by which the live grid and the alarm
    // video pop-up prompt their windows. GUI thread.
    CDecodePasswordWaits *PasswordWaits() { return &m_passwordWaits; }
    // The zoom rectangle drawn into the window, by two corners in the window's coordinates.
    void SetZoomRegion(int window, QPoint first, QPoint second);
    // The part of the picture the window shows; a rectangle drawn leftwards, or both corners at
    // the origin, clears it.
    void SetDisplayRange(int window, QPoint first, QPoint second);
    // Swaps what two live windows show. Nothing is sent unless one of them plays live and
    // neither is an alarm or plan window, nor when either device's decoder draws into the
    // window itself (factories 4 and 9).
    void ExchangeDisplay(int source, int target);
    // The reconnect tick: every live window that lost its stream and whose device is online
    // again gets its open once more, when its channel is closed and no open of it is under way
    // (its recording, when it had one, is started again). False when no window waits.
    bool ReopenLostVideos();

    // --- parked requests ------------------------------------------------------------------
    // Stores a copy; returns its key (the first is 1; keys are never reused).
    int ParkRequest(MODEL_MESSAGE_HEAD message);
    // Copies the parked message out and forgets it: 0; -1 when nothing is parked under key.
    int TakeParkedRequest(int key, MODEL_MESSAGE_HEAD *out);
    int ParkedCount();

    // --- replies and events (the main window's message thread) -----------------------------
    int OnReply(const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply);

    void OnLoginReply(const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply);
    void ResumeOpenVideo(const MODEL_MESSAGE_HEAD &request);
    void OnExchangeDisplayReply(const MODEL_MESSAGE_HEAD &reply);
    void OnDecodePasswordReply(const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply);
    // The events, each decoded by the dispatcher.
    int OnDeviceState(const DeviceStateEvent &event);
    int OnVideoState(const VideoStateEvent &event);
    // A linkage run of an alarm that began (alarmState 1) or ended (0), handed over with its task
    // straight by the alarm handle, on its thread; the task and its policy copy end with it.
    int OnAlarmLinkage(const ALARM_LINK_TASK &task, int alarmState);
    int OnVideoLost(const VideoLostEvent &event);
    int OnRecordStopped(const RecordStoppedEvent &event);
    int OnDiskRecycle(const DiskRecycleEvent &event);
    int OnCaptureDone(const CaptureDoneEvent &event);
    // A talk that ended by itself: the menu offers a new talk and the operator learns why.
    int OnTalkEnded(const TalkEndedEvent &event);

    // --- the alarm video dialog ---------------------------------------------------------------
    // True while a receiver is connected to sig_openAlarmLinkVideo (the dialog exists).
    bool AlarmVideoConnected() const;
    // Disconnects the receiver from both alarm-video signals of the instance (when there is
    // one), after a call in progress ended: the dialog calls it before it goes, so that no call
    // reaches a dialog being destroyed. GUI thread.
    static void DetachAlarmVideo(const QObject *receiver);

    // --- the alarm windows -------------------------------------------------------------------
    // What the alarm video dialog does with its nine windows. This handle alone builds their
    // open, close, picture and login requests and writes their records, each record filled under
    // the window lock before the request that it describes goes out. Called on the alarm
    // handle's thread (a starting alarm), the message thread (an open resumed after its login)
    // and the GUI thread (the dialog's timer, close button and end).
    enum AlarmOpen {
        ALARM_NO_WINDOW,    // there is no alarm window of that number: nothing was done
        ALARM_NOT_OPENED,   // the device is not in the store (what the window showed is closed)
        ALARM_OPEN_POSTED,  // the record is filled and the open is posted
        ALARM_OPEN_PARKED,  // the device is logged out: the open waits behind its login
        ALARM_STAY_RENEWED, // the window shows the channel already: its stay time starts again
    };
    // Opens (device, channel) in an alarm window after closing what the window showed. A device
    // that is logged in gets the open at once (capture: the live view takes a picture, filed
    // under recordType, once the video is up); a logged-out one gets a login, with the open and
    // the stay time parked behind it (OnLoginReply hands them back through sig_playLinkVideo).
    AlarmOpen OpenAlarmVideo(long device, int channel, int stayTime, int window, bool capture,
                             int recordType);
    // The same for a linkage action, filed under the alarm type's picture record type (11 when
    // the type has none).
    AlarmOpen OpenAlarmAction(const ALARM_LINK_ACTION &action, int window, bool capture,
                              int alarmType);
    // One action of a starting alarm on its window: an idle window opens the action's channel;
    // one that shows that channel keeps it with a fresh stay time (and takes a picture when
    // capture is set); one that shows another channel closes it and opens the action's.
    AlarmOpen RunAlarmLinkAction(const ALARM_LINK_ACTION &action, bool capture, int alarmType);
    // A picture of an action's channel that an alarm window shows, filed under the alarm type's
    // picture record type (0 when the type has none).
    void CaptureAlarmPicture(const ALARM_LINK_ACTION &action, int alarmType);
    // Closes the video of an alarm window; nothing when it shows none.
    void CloseAlarmVideo(int window);
    // The dialog's tick: closes every alarm video whose stay time has run out since its video
    // started, and every one still waiting for its video more than openTimeLimit seconds after
    // its open went out. True while an alarm window is in use or waits for its video.
    bool CloseExpiredAlarmVideos(qint64 now, int openTimeLimit);
    // The dialog's end: closes the alarm videos, those still opening too, and takes the windows
    // out of their records. Works without an instance (the records only). GUI thread.
    static void ReleaseAlarmWindows();

signals:
    // What the main window shows. Emitted on the thread that runs the operation (the GUI
    // thread, the message thread, the monitor-plan runner); the main window connects them
    // directly to its operations, which queue to the GUI thread what they show.
    // Alarm notice and system-information notice for the alarm list and ticker.
    void sig_insertAlarmInfo(MODEL_MESSAGE_HEAD notice);
    void sig_insertOperateInfo(MODEL_MESSAGE_HEAD notice);
    void sig_startReconnectTimer();
    // button: a Btn_type_EX value of the video-window grid; state -1 unavailable, 0 off, 1 on.
    void sig_setWndBtnState(int window, int button, int state);
    // kind 0: the live grid, 1: the alarm video window (also for the title and message).
    void sig_resetWnd(int window, int kind);
    void sig_setActiveWnd(int window);
    void sig_setWndTitle(int window, int kind, const QString &text);
    void sig_setWndMessage(int window, int kind, const QString &text);
    void sig_freshRtMonitor(int window);
    // window: one of the context's window records, which live as long as the program.
    void sig_refreshWndBtnStatus(CPlayWndInfo *window);
    void sig_showAlarmVideoDlg();
    void sig_showEmap();
    // The device tree, by device id.
    void sig_createDevChannelItem(long device, int channels, int alarmOutputs, bool logged);
    void sig_setDevImage(long device, int state, bool refresh);
    void sig_setChannelImage(long device, int index, int state, bool camera, bool flag);
    // The playback window's device list and the device pages.
    void sig_insertDeviceToPlaybackDlg(long device, int flag);
    void sig_delGroupDevFromPlaybackDlg(long device, long group, int flag);
    void sig_deviceUpdated(long device);
    // A login came back successfully (the configuration handle follows it up).
    void sig_deviceLoginDone(long device);
    // A corner tip, shown only when show is true.
    void sig_showTipMessage(const QString &text, bool show);
    // The live grid's per-window function parameter (set back to 0 before every open, for
    // alarm-window numbers too).
    void sig_setFunctionParam(int window, int param);
    // A device's state changed; the live-view side panel updates the device tree from it.
    void sig_deviceStateChanged(long device);

    // The alarm video dialog, connected directly (its operations pass the work on to the GUI
    // thread as queued copies) and emitted under the link lock, only while it is connected.
    // Opens each action's channel in its alarm window, calls its preset, links decoder outputs.
    void sig_openAlarmLinkVideo(ALARM_LINK_TASK task);
    // Opens a device channel in an alarm window once its parked login came back: the stay time,
    // the snapshot flag and kind, and the caption parked with the alarm window's open.
    void sig_playLinkVideo(long device, int channel, int stayTime, int window, bool capture,
                           const QString &caption, qint64 captureKind);

    // The e-map marker with key device * 1024 + channelType * 512 + channel blinks (state 1) or
    // stops (state 0); channel type 1 is a video channel, 0 an alarm input.
    void sig_emapAlarm(long device, int channel, int channelType, int state);
    // Every e-map marker of the device stops.
    void sig_emapAllAlarmMiss(long device, int alarmInputs);

private:
    CRealPlayHandle() = default;
    ~CRealPlayHandle() override = default;

    // Posts through the request sink; false when there is none.
    bool Post(MODEL_MESSAGE_HEAD message);
    // Runs fn under the link lock when the alarm video dialog is connected; false otherwise.
    bool WithAlarmVideo(const std::function<void()> &fn);
    // Parks an open behind a login of its device; the login's reply takes it out again.
    void ParkBehindLogin(const MODEL_MESSAGE_HEAD &open, int deviceId, bool forMonitorPlan);
    // Posts the close of what the window shows and resets its record at once: the grid may
    // reuse the window while the model finishes in the background. The caller holds the lock.
    void PostCloseAndReset(CPlayWndInfo *info, int window);
    // OpenAlarmVideo on the record of the window; the caller holds the window lock.
    AlarmOpen OpenAlarmVideoIn(CPlayWndInfo *info, long device, int channel, int stayTime,
                               int window, bool capture, int recordType);
    // Resets every live and alarm window that shows the device; true when there was one.
    bool ResetDeviceWindows(long device);
    // Calls fn (window number, grid: 0 live, 1 alarm, record) for every live and alarm window
    // that plays (device, channel) live; the caller holds the window lock.
    static void ForEachWindowShowing(long device, int channel,
                                     const std::function<void(int, int, CPlayWndInfo *)> &fn);
    // The manual-recording checks before a start: 0 started (or skipped), else the result.
    int CheckedStartRecord(CPlayWndInfo *window, const QString &path, bool overwrite);
    // IsolatedChannelTitle (store/ChannelTitle.h) of the channel the window shows.
    static QString WindowChannelTitle(CPlayWndInfo *window);
    // Whether the file a recording of the window would begin now in the folder has a path the
    // record index holds whole, also with the ending of a taken name. True for a window whose
    // device is not known (the live-view model refuses that start itself).
    bool RecordPathFits(CPlayWndInfo *window, const QString &folder);
    void OnCloseReply(const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply);
    void OnRecordReply(const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply);
    // Tree icons after a recording changed: device icon for cameras, channel icon otherwise.
    void SetRecordIcon(long device, int channel, int iconState);
    // The channel icon of a channel no window shows any more.
    void SetIdleChannelIcon(long device, int channel);
    // After a window's close: the channel's state reads closed when no window shows it.
    void MarkClosedWhenUnshown(long device, int channel);
    // Resets on screen every live window whose record is idle.
    void ResetIdleLiveWindows();
    // Indexes a finished local file (recording or picture).
    static void AddLocalRecord(long device, int channel, int recordType, bool picture, qint64 start,
                               qint64 stop, const QString &path, qint64 size);

    CRequestOutlet m_outlet;
    CDecodePasswordWaits m_passwordWaits;
    std::mutex m_alarmVideoLock;
    // When each alarm window's open went out (seconds, 0: none waiting); under the window lock.
    qint64 m_alarmOpenPosted[CGlobalContext::kAlarmWindows] = {};
    std::map<int, MODEL_MESSAGE_HEAD> m_parked;
    QMutex m_parkMutex;
    std::atomic<int> m_nParkKey{0};
    // A stop for want of room has been put in the ticker and the logs since the last recording
    // began: the other recordings that one stop ends add no line of their own.
    std::atomic<bool> m_diskFullTold{false};
};
