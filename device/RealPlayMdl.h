#pragma once
// The device-logic thread that owns every live video stream of the client. It keeps one stream
// session per device channel (key "<device>:<channel>"); one stream feeds every window that
// shows the channel. It opens and shares streams, closes them per window, camera or device,
// swaps the videos of two windows, records locally with file splitting and a free-space watch,
// takes snapshots and forwards sound, colour, volume, zoom, display range and decode-password
// settings to the session's decode channel. Results go to the GUI as replies and events.
//
// Threads: the model thread runs every handler; the free-space watcher, the stream-state
// consumer and the snapshot waiter (snapshots of streams that have not shown a picture yet) run
// on threads of their own, started on demand. Every use of a session, on any of the four, holds
// the session mutex, which also guards the waiting snapshots; the stream-state mutex guards
// only the queue the adapters' callbacks fill and is never held together with the session
// mutex.
#include "device/ProcessBase.h"

#include <QMutex>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CMyThread;
class CRealPlaySession;
struct OpenVideoRequest;

class CRealPlayMdl : public CProcessBase
{
public:
    // Window kinds of an open (word 24 of CMD_OPEN_VIDEO).
    enum { WND_KIND_LIVE = 1, WND_KIND_ALARM = 2, WND_KIND_PLAN = 3 };
    // Reasons of EVT_RECORD_STOPPED.
    // 4: the record file could not be written (an I/O error, a size limit) while the disk still
    // had room; a write refused for want of room (full disk, quota) is reported as 2.
    // 5: an AVI recording whose stream waits for its decode password (found by the watcher once
    // the stream's header came, after the start): an AVI file cannot keep the password, so no
    // frame goes into it.
    enum {
        RECORD_STOP_REQUEST = 0,
        RECORD_STOP_SPLIT = 1,
        RECORD_STOP_DISK_FULL = 2,
        RECORD_STOP_DEVICE_LOST = 3,
        RECORD_STOP_WRITE_FAILED = 4,
        RECORD_STOP_LOCKED = 5
    };
    // Capture kind of a manual snapshot.
    enum { CAPTURE_KIND_MANUAL = 14 };
    // Adapter message-callback kind under which the stream-state callback is registered.
    enum { STREAM_STATE_CALLBACK_KIND = 10 };

    // Milliseconds between two passes of the free-space watcher, measured on the process clock
    // (Clock.h), and between two stream-state entries.
    static constexpr int kWatcherPeriodMs = 5000;
    static constexpr int kStreamStatePeriodMs = 1000;
    // A snapshot asked of a stream that has not given a picture yet (an alarm's capture right
    // after its video opened) is taken from the first picture, waiting at most this long on the
    // process clock; the waiter looks every kCapturePollMs of real time.
    static constexpr int kCaptureWaitMs = 5000;
    static constexpr int kCapturePollMs = 20;

    explicit CRealPlayMdl(CProcessBase *hub);
    ~CRealPlayMdl() override;

    int DealWithOneRequest(MODEL_MESSAGE *message) override;
    int HandleNotify(MODEL_MESSAGE *message) override;
    int HandleReply(MODEL_MESSAGE *reply, MODEL_MESSAGE *pendingRequest) override;

    // A stream-open result as the GUI sees it.
    static int SdkErrorToResult(int code);
    // A lost stream's state as the GUI sees it: 1-6 give -1, every other state -2.
    static int VideoStateToResult(int state);
    // The adapters' stream-state callback (kind 10): user is the model.
    static void StreamStateCallback(int realHandle, int state, void *user);

    // The session key of a device channel.
    static std::string SessionKey(int deviceId, int channel);
    // Snapshot path in the picture folder for a device channel and capture kind, and the
    // capture time (time_t). Empty path when the folder cannot hold the name.
    static QString SnapshotPath(int deviceId, int channel, int captureKind, qint64 *captureTime);
    // The bytes (UTF-8) of the longest name SnapshotPath gives a picture: the longest prefix (in
    // the language in use), a device name that fills its field, a three-digit channel.
    static int LongestSnapshotNameBytes();

    // For tests: sessions in the map, the adapter's handle of a channel's stream (0 for none),
    // and whether the worker threads run.
    int SessionCount();
    int GetRealHandle(int deviceId, int channel);
    bool IsWatcherRunning() const;
    bool IsStreamStateConsumerRunning() const;
    int WaitingCaptureCount();

private:
    // Handlers; the session mutex is held by the caller where noted.
    void HandleOpenVideo(const MODEL_MESSAGE *m);
    int HandleCloseVideoByWndNo(const MODEL_MESSAGE *m);
    int HandleCloseVideoByCamera(const MODEL_MESSAGE *m);
    int HandleCloseDeviceVideos(const MODEL_MESSAGE *m);
    void HandleCloseLostDeviceVideos(const MODEL_MESSAGE *m);
    int HandleExchangeDisplay(const MODEL_MESSAGE *m);
    int HandleStartRecord(const MODEL_MESSAGE *m);
    int HandleStopRecord(const MODEL_MESSAGE *m);
    int HandleSetDecodePassword(const MODEL_MESSAGE *m);
    void HandleCapture(const MODEL_MESSAGE *m);
    void HandleSessionSetting(const MODEL_MESSAGE *m);

    CRealPlaySession *FindLocked(const std::string &key) const;
    // Closes every stream of a device (session mutex held) with the given record-stop reason.
    void CloseDeviceStreamsLocked(int deviceId, int reason, bool writeStates);
    // Stops a recording session's recording and tells the GUI (session mutex held).
    void StopRecordingLocked(CRealPlaySession *session, int reason);

    // Snapshots (session mutex held). A stream that has not given a picture yet gets its
    // snapshot from the first one, through the waiter; otherwise it is taken at once.
    struct CaptureAsk
    {
        int deviceId = 0;
        int channel = 0;
        int captureKind = 0;
        int pictureFormat = 0;
    };
    void CaptureLocked(CRealPlaySession *session, const std::string &key, const CaptureAsk &ask);
    // Takes the picture now and sends EVT_CAPTURE_DONE; a failure is logged with its reason.
    void TakeSnapshotLocked(CRealPlaySession *session, const CaptureAsk &ask);
    // EVT_CAPTURE_DONE with -1, no path and no time, logged with the reason.
    void SendCaptureFailed(const CaptureAsk &ask, const char *reason);
    void SendReply(const MODEL_MESSAGE *request, int result);
    void SendEvent(const MODEL_MESSAGE_HEAD &event);
    void SendRecordStopped(const CRealPlaySession *session, int reason);
    // The open's answer; streamSerial: the stream the window plays after an open that succeeded.
    void SendVideoState(const OpenVideoRequest &open, int result, int streamSerial = 0);
    static void WriteClosedState(const std::string &key);

    // Free-space watcher.
    void StartWatcher();
    static int WatcherMain(void *user);
    void WatcherLoop();
    // One pass: false when the loop is to end.
    bool WatcherPass();

    // Stream-state consumer.
    void QueueStreamState(int realHandle, int state);
    static int StreamStateMain(void *user);
    void StreamStateLoop();

    // Snapshot waiter: starts it when snapshots wait and it is not running (model thread).
    void StartCaptureWaiter();
    static int CaptureWaiterMain(void *user);
    void CaptureWaiterLoop();
    // Takes or gives up the waiting snapshots whose picture came, whose stream closed or whose
    // time ran out (session mutex held).
    void CaptureWaiterPassLocked();

    // Waits up to ms (real time) or until flag is set.
    void WaitFor(int ms, const std::atomic<bool> &flag);

    struct StreamStateEntry
    {
        int realHandle;
        int state;
        int reserved;
    };

    std::map<std::string, CRealPlaySession *> m_sessions;
    mutable QMutex m_sessionMutex;

    CMyThread *m_pWatcher = nullptr;
    std::atomic<bool> m_bWatcherStop{false};
    std::atomic<bool> m_bWatcherEnded{true};

    CMyThread *m_pStreamStateThread = nullptr;
    std::deque<StreamStateEntry> m_streamStates;
    QMutex m_streamStateMutex;
    std::atomic<bool> m_bStreamStateStop{false};

    // A snapshot waiting for its stream's first picture; guarded by the session mutex.
    struct WaitingCapture
    {
        std::string key;
        CaptureAsk ask;
        int realHandle;  // the stream it waits on: another stream of the key is not it
        qint64 deadline; // process clock, ms
    };
    std::vector<WaitingCapture> m_waitingCaptures;
    bool m_bCaptureWaiterActive = false; // session mutex: the waiter's loop runs or is started
    CMyThread *m_pCaptureWaiter = nullptr;
    std::atomic<bool> m_bCaptureWaiterStop{false};

    // Wakes the worker threads' waits when they are told to stop.
    std::mutex m_wakeMutex;
    std::condition_variable m_wakeCond;
};
