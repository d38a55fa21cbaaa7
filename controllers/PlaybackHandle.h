#pragma once
// The GUI-side front of record search, remote playback and download, and the player of local
// record files. The playback pages call these operations; the handle keeps every query and every
// playback or download request in the playback registry under a fresh id, sends only the id to
// the playback model through the hub's request sink the handle was made with,
// and keeps the play state of the four playback windows (CPlayWndInfo). Local files, speed,
// sound, volume, snapshots and clip recording go straight to the window's decode channel
// (64 + window number).
//
// Window records: every read or write of a CPlayWndInfo here runs under CPlayWindows::Hold
// (see PlayWindows.h). The playback window listens to the signals, which are emitted from whichever
// thread runs the operation and reach the window queued, with copied values.
//
// Threads: request operations on the GUI thread; OnReply on the main window's message thread; the play library's file-end report is queued to the handle's thread (the GUI
// thread) before it touches any window record, and so is the opening of a local file that waited
// for a stop's answer.
#include "app/ModelMessage.h"
#include "controllers/ModelRequestSink.h"
#include "app/PlaybackRegistry.h"
#include "app/SeriesPlayInfo.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QObject>
#include <QRgb>
#include <QString>

#include <array>
#include <atomic>
#include <vector>

class CPlayWndInfo;
class CDecodeChannel;

class CPlaybackHandle : public QObject
{
    Q_OBJECT

public:
    static constexpr int kWindows = 4;
    // Decode channel of playback window 0.
    static constexpr int kFirstDecodeChannel = 64;
    static constexpr int kMaxSpeed = 8192;
    static constexpr int kMinSpeed = 128;

    // Made by the main window at start-up with the hub's request sink (by a test with its
    // stand-in), and moved to the application's thread, where the file-end reports are handled;
    // released at the main window's close-all. Making it twice is a programming error and ends
    // the program.
    static CPlaybackHandle *Create(ModelRequestSink sink);
    // The instance. Used before Create (a page or tool driven without a main window), it is
    // made without a sink and drops its requests with a warning; Create then gives it its sink.
    static CPlaybackHandle *GetInstance();
    static void ReleaseInstance();

    bool IsMultiPlay() const { return m_bMultiPlay.load(); }

    // ---- search --------------------------------------------------------------------------
    // The caller has stored the query with CPlaybackRegistry::StoreQuery under queryId.
    void QueryRecordFiles(int queryId);

    // ---- remote playback and download ----------------------------------------------------
    // The session id is written into the request. Always true.
    bool PlayRecordFile(Series_Play_Info_t &request);
    bool DownloadRecordFile(Series_Play_Info_t &request, const QString &savePath);
    // Writes the session id, window number and window key; false (nothing stored or sent)
    // when the request's window is not a playback window.
    bool PlayByTime(TIME_PLAY_INFO &request);
    bool DownloadByTime(TIME_PLAY_INFO &request, const QString &savePath);
    // Plays each span in order; the windows then play together (multi-play).
    void StartMultiTimePlayback(QList<TIME_PLAY_INFO> &requests);

    bool StopFilePlayback(int sessionId, bool stopOnly, int followSessionId, bool noFollow);
    bool StopTimePlayback(int sessionId, int followSessionId, bool noFollow);
    bool StopFileDownload(int sessionId);
    bool StopTimeDownload(int sessionId);
    void StopWindow(int window);
    void StopAllWindows();

    // ---- control -------------------------------------------------------------------------
    // position: per mille of the file.
    bool SeekPlayback(int window, int position);
    // request: the stored time request whose play start the playback window has set; true
    // when a request was sent.
    bool SeekTimePlayback(const TIME_PLAY_INFO &request);
    bool PausePlayback(int window);
    bool PlayFast(int window);
    bool PlaySlow(int window);
    bool SetSound(int window, bool on);
    bool SetVolume(int window, int volume); // 0-10
    int GetVolume(int window);              // 1-10
    bool CapturePicture(int window, const QString &file, int pictureType);
    bool SetClipRecord(int window, const QString &file, int type, bool on);

    // ---- local files ---------------------------------------------------------------------
    // newSession: a fresh session id is written into the request and the request stored;
    // otherwise it keeps its stored session. False when the file cannot be opened or started.
    // A remote playback stopped in the window (here or just before) keeps the window's decode
    // channel until the playback model has answered its stop: the file is then opened once the
    // answer is in (true: it waits), unless the window is stopped or given another playback
    // meanwhile; a later file for the window takes the place of the waiting one.
    bool PlayLocalFile(Series_Play_Info_t request, bool newSession);
    // How long a file waits for that answer before it is opened all the same.
    static constexpr int kChannelWaitMs = 10000;
    // The decode password the operator typed for the local file the window plays (a recording
    // of a stream that needs one waits at its first picture until it is given). A wrong one is
    // reported again. False when the window plays no local file.
    bool SetLocalFileDecodePassword(int window, const QByteArray &password);
    // Whether the local file the window plays waits for its decode password (false when the
    // window plays no local file).
    bool LocalFileWaitsForDecodePassword(int window);

    // ---- replies (main window's message thread) --------------------------------------------
    // The playback window shows the playback events (progress, failures) itself.
    int OnReply(const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply);

    // ---- tables --------------------------------------------------------------------------
    // Paints the time bar of a day (kTimeBarSeconds colours) from a query result: every second
    // from an entry's local start time of day (the day's first second when it starts on the day
    // before) up to (not including) its end time of day, or up to the day's last second when it
    // ends on a later day, in its record type's colour; entries wholly on other days paint
    // nothing, later entries overwrite earlier ones.
    static void PaintTimeBar(const RecordQueryResult &result, QRgb *bar, const QDate &day);
    // Level (0-3) and direction (1 faster, 0 slower) that ask a device for the given speed;
    // false for a speed outside 128-8192.
    static bool SpeedLevel(int speed, int *level, int *direction);

signals:
    void sig_activeWnd(int window);
    // The status line of a download in the download list: 0 waiting, 1 downloading.
    void sig_downloadStatus(int sessionId, int state, const QString &text);
    // A download whose start failed for good, and why (DOWNLOAD_FAILURE_): its file cannot be
    // made, the device refused it, or its channel is busy.
    void sig_downloadFailed(int sessionId, int reason);
    // A download whose start met no answer of its device (or whose device library did not say
    // why it did not start): nothing was written, and it may be tried again.
    void sig_downloadNotAnswered(int sessionId);
    // A playback window's buttons go back to idle; a receiver passes over numbers other than
    // the playback windows 0-3 (a window with no linked window sends -1).
    void sig_resetWindow(int window);

private:
    CPlaybackHandle() = default;
    ~CPlaybackHandle() override = default;

    // The play library's file-end report; queued to the handle's thread.
    static void PlaybackFileEndCallback(int port, void *user);
    void OnLocalFileEnd(int port);

    void OnStartReply(const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply);
    // The window's buttons go back to idle after a stop's answer, unless the window shows
    // another playback by then (its next one was started before the answer came).
    void ResetStoppedWindow(int window, int sessionId);
    void OnStopReply(const MODEL_MESSAGE_HEAD &request);
    void FollowUp(const MODEL_MESSAGE_HEAD &request);
    bool ChangeSpeed(int window, bool faster);
    void EmitIfActive(int window);

    // Posts a copy through the request sink; false when there is none.
    static bool Post(const MODEL_MESSAGE_HEAD &message);
    static CDecodeChannel *Channel(int window);
    // The window whose decode channel holds the picture of this window (locker held).
    static CPlayWndInfo *PictureWindow(CPlayWndInfo *info);
    // Resets the linked window (when there is one) and the window (locker held).
    static void ResetPair(CPlayWndInfo *info);
    static int LinkedNumber(const CPlayWndInfo *info);
    static int DigitalChannelFlag(int deviceId, int channel);

    // The decode channel of a window whose remote playback was stopped belongs to the playback
    // model until the stop's answer: the stop posted, the answer in (any thread), the waiting
    // file dropped when the window is stopped, and the waiting file opened (the handle's thread).
    // serial: the wait a queued open or a time limit was made for.
    void NoteStopPosted(int window, int sessionId);
    void OnChannelReleased(int window, int sessionId);
    void DropWaitingFile(int window);
    void PlayWaitingFile(int window, unsigned serial, bool timeLimit);
    void ArmChannelWait(int window, unsigned serial);

    CRequestOutlet m_outlet;
    std::atomic<bool> m_bMultiPlay{false};
    // Clip recording on the decode channel of playback window n (under the window-record lock).
    std::array<bool, kWindows> m_recording{};
    // Per playback window (under the window-record lock): the remote session whose stop is not
    // answered yet (0: none), and the local file that waits for the answer.
    struct ChannelWait
    {
        int stoppingSession = 0;
        bool hasFile = false;
        Series_Play_Info_t file;
        unsigned serial = 0;
    };
    std::array<ChannelWait, kWindows> m_channelWait{};
};
