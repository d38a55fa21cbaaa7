#pragma once
// One remote playback or one download of recordings stored on a device, for one device
// channel. A playback feeds the device's stream into the decode channel of a playback window
// (64 + window index); a download of a file lets the adapter write the file, a download of a
// time span is written here from the stream's blocks (the stream format of our recordings). A
// watchdog thread reports progress to the listener, finds the end of a playback and fails a
// download that has stopped delivering data. A device sends a playback ahead of what is shown,
// as fast as the decode channel takes it: its end is reported once the channel has shown what
// it holds.
//
// A download is written under its final name with ".part" (made here, never over a file that is
// there) and gets its final name, never replacing a file, only when the adapter says it is
// complete; then its end (10000) is reported. It fails (event 7) when its connection ends before
// that, when its device is lost, when its file cannot be written (the failure says whether the
// disk is full), or when nothing came for kStallSeconds; a download stopped
// before its end removes its unfinished file, and nothing of it ever stands under the final
// name. A complete one stays for whoever asked for it (the download list, or the playback window
// that shows a picture). Its end, either one, is reported once, and not before the model has
// answered its start. A download whose file cannot be made, or that the adapter does not start,
// is refused at its start, and says why (StartFailure): the disk full, a folder that takes no
// file, a path too long for the adapter, the device's refusal, or no answer from the device (also
// when its library does not say why), which is worth another try.
//
// Threads: the operations run on the playback model's thread. The position and data callbacks
// run on the adapter's threads and the watchdog on its own; the state they share with the
// model thread is atomic, and the download file is guarded by its own mutex. Stop waits for the
// watchdog before it stops the adapter's transfer.
#include "app/PlaybackRegistry.h"
#include "app/SeriesPlayInfo.h"

#include <QMutex>
#include <QString>
#include <QWidget>

#include <atomic>

class CDecodeChannel;
class CMyThread;
class IPlaybackListener;

class CPlaybackSession
{
public:
    // Seconds without data or position after which a download whose device is still connected
    // (one that sends less than it announced, or nothing) counts as stalled, and fails.
    static constexpr int kStallSeconds = 30;

    explicit CPlaybackSession(IPlaybackListener *listener);
    // Stops the watchdog, then the transfer.
    ~CPlaybackSession();
    CPlaybackSession(const CPlaybackSession &) = delete;
    CPlaybackSession &operator=(const CPlaybackSession &) = delete;

    // The target file of a download (UTF-8). Always true.
    bool SetSavePath(const char *path);

    // What a download start returns when its file cannot be made (the final name or its unfinished
    // one taken, a folder that cannot hold it, a path too long for the adapter, a file the
    // adapter could not open for writing), when the device
    // refused the transfer, and when the start met no answer (or the adapter did not say why it
    // did not start it). StartFailure says why.
    static constexpr int kStartNoFile = -9;
    static constexpr int kStartRefused = -11;
    static constexpr int kStartNoAnswer = -12;

    // The adapter's handle (> 0); 0 when the start failed; -1 when the device is unknown;
    // kStartNoFile, kStartRefused or kStartNoAnswer for a download.
    // position: per mille of the file where playback begins.
    int StartFile(bool download, const Series_Play_Info_t &request, bool byTimeInFile,
                  int position);
    int StartTime(bool download, const TIME_PLAY_INFO &request);
    // Why the last start of a download did not start it (DOWNLOAD_FAILURE_); -1 when it did.
    int StartFailure() const { return m_nStartFailure.load(); }
    // Stops the transfer (when one runs) and resets the session. Always true.
    bool Stop();
    // The model has answered the start: the end of a download, when it came already, is told now.
    void StartAnswered();
    // The device of a running download was lost: the download fails at once.
    void DeviceLost();
    // Toggles the pause of a running transfer; false without a handle or when refused.
    bool Pause();
    // Restart at a position (file) or at the request's play start (time); false without a
    // handle, without restart or when the new start failed.
    bool SeekFile(int position, const Series_Play_Info_t &request, bool restart);
    bool SeekTime(int position, const TIME_PLAY_INFO &request, bool restart);
    bool SetSpeed(int direction, int level);
    // password: 256 bytes or null. windowA null: window B (a window key) leaves the channel;
    // both: A joins it.
    bool SetDecodePassword(int kind, const char *password, QWidget *windowA, WId windowB);

    // The adapter's callbacks; user is the session.
    static void PositionCallback(int handle, int total, int current, void *user);
    static int DataCallback(int handle, int dataType, const char *data, int length, void *user);

    // One watchdog pass at the process clock's time: true when it reported progress. The
    // watchdog thread runs it; tests may too.
    bool WatchdogPass();

    int Mode() const { return m_nMode.load(); }
    int SessionId() const { return m_nSessionId.load(); }
    int Handle() const { return m_nHandle.load(); }
    bool IsDownload() const { return m_bDownload.load(); }
    bool IsPaused() const { return m_bPaused.load(); }
    bool IsByTimeInFile() const { return m_bByTimeInFile.load(); }
    int DeviceId() const { return m_nDevice.load(); }
    int Channel() const { return m_nChannel.load(); }
    int WindowIndex() const { return m_nWndIndex.load(); }
    qint64 SpanStart() const { return m_nSpanStart.load(); }
    qint64 SpanEnd() const { return m_nSpanEnd.load(); }
    QString SavePath() const { return m_strSavePath; }
    bool IsWatchdogRunning() const;

private:
    void Reset();
    void StartWatchdog();
    void StopWatchdog();
    static int WatchdogMain(void *user);
    CDecodeChannel *DecodeChannel() const;
    // Prepares the window's decode channel for a playback: the channel, or null.
    CDecodeChannel *OpenWindowChannel(int wndIndex, quintptr wndKey, quintptr wndHandle);
    void CloseWindowChannel(CDecodeChannel *channel);
    // Makes the unfinished file of a download under the save path: -1 when it did, else why not
    // (DOWNLOAD_FAILURE_: the path too long for the adapter, the save path or its unfinished name
    // taken, the file not makeable for the system's reason, which the log names with the path).
    // A download of a time span keeps it open: the stream's blocks are written into it here.
    // pathRoom: bytes the adapter's path field holds, its NUL included (0: no limit).
    int MakeUnfinishedFile(bool keepOpen, int pathRoom);
    // A download start refused for the reason: kept for StartFailure; returns the start's result.
    int RefuseStart(int result, int reason);
    // The adapter did not start a download, for the cause it gave (OVREL_ERR_, or
    // CNetSdk::kStartFailureUnknown): logged as that, its unfinished file removed; the start's
    // result (kStartRefused for the device's refusal, kStartNoFile for a file the adapter could
    // not make, else kStartNoAnswer).
    int DownloadNotStarted(int cause);
    // False when a block of a download by time did not reach the file, or the file system could
    // not keep the last ones; error: the system's error number of that (0 when none).
    bool CloseDownloadFile(int *error = nullptr);
    // Closes the file of a download by time, keeping the error of a close that failed. Under
    // m_fileMutex.
    void CloseFileLocked();
    // Writes a block of a download by time whole: -1 when it did (or no file takes blocks any
    // more), else the system's error number of the write that failed (from then on no block is
    // written).
    int WriteBlock(const char *data, size_t length);
    // A download that did not end complete (failed, paused, removed, the program closing, a
    // start the adapter refused) leaves nothing: its unfinished file goes.
    void RemoveUnfinishedFile();
    // The download's end as the adapter says it: complete (the file takes its final name) or cut
    // short; and a failure found here (a stall, the device lost). The first one counts, with its
    // reason (DOWNLOAD_FAILURE_).
    void DownloadComplete();
    void DownloadFailed(int reason, const char *why);
    // The download's file could not be written (error: the system's error number, 0 unknown):
    // logged with its cause and path, and failed as a full disk or as a file not written.
    void DownloadNotWritten(int error);
    // Reports the download's end once it is known and the start was answered; once.
    void TellDownloadEnd();
    void DownloadPosition(int total, int current);
    // The value that marks the end in this session's mode.
    int EndValue() const;
    // Reports the end once; later calls do nothing.
    void ReportEnd();
    void Report(int event, int value);
    // The playback's progress value at this time, or false when there is none to report.
    bool PlaybackProgress(qint64 now, int *value, bool *end);
    // The time the play library decoded from the stream, or 0.
    qint64 OsdTime() const;
    // Bytes the playback's decode channel holds and has not decoded yet.
    int Buffered() const;
    // The device has sent all of a playback: its end once the decode channel has shown it.
    bool DrainedAfterEnd(qint64 now);

    IPlaybackListener *const m_pListener;
    std::atomic<int> m_nMode{0};
    std::atomic<int> m_nSessionId{0};
    std::atomic<int> m_nHandle{0};
    std::atomic<bool> m_bDownload{false};
    std::atomic<int> m_nDevice{0};
    std::atomic<int> m_nChannel{0};
    std::atomic<int> m_nWndIndex{-1};
    std::atomic<bool> m_bPaused{false};
    QString m_strSavePath;
    std::atomic<qint64> m_nTotal{0};
    std::atomic<qint64> m_nCurrent{0};
    std::atomic<int> m_nFactory{2};
    std::atomic<bool> m_bByTimeInFile{false};
    CMyThread *m_pWatchdog = nullptr;
    std::atomic<qint64> m_nLastReport{0};
    std::atomic<bool> m_bWatchdogStop{false};
    std::atomic<qint64> m_nSpanStart{0};
    std::atomic<qint64> m_nSpanEnd{0};
    std::atomic<qint64> m_nLastData{0};
    std::atomic<bool> m_bEndReported{false};
    // The device has sent the whole playback (its completion came while the decode channel still
    // held data), and since when the channel has held nothing (0: it still holds some).
    std::atomic<bool> m_bSentAll{false};
    std::atomic<qint64> m_nDrainedSince{0};

    // A download's end: none yet, complete, failed, or its end being settled by the one that
    // won it from running (a completion closing the file and giving it its name, or a failure
    // storing its reason); anything that comes then is too late to count.
    enum { DOWNLOAD_RUNNING, DOWNLOAD_COMPLETING, DOWNLOAD_COMPLETE, DOWNLOAD_FAILED };
    std::atomic<int> m_nDownloadEnd{DOWNLOAD_RUNNING};
    // The reason of the download's failure (DOWNLOAD_FAILURE_); -1 while none was found. Written
    // only by the end that won the switch from running, before it publishes DOWNLOAD_FAILED.
    std::atomic<int> m_nFailure{-1};
    std::atomic<bool> m_bStartAnswered{false};
    // Why the last download start failed (DOWNLOAD_FAILURE_); -1: it did not. Model thread.
    std::atomic<int> m_nStartFailure{-1};
    std::atomic<bool> m_bDownloadEndTold{false};

    // The file a download is written into until it is complete (the save path with ".part");
    // set on the model thread before the adapter is asked.
    QString m_strUnfinishedPath;
    // The file of a download by time, written by the data callback, and the error number of the
    // first write to it that failed (0: none).
    QMutex m_fileMutex;
    int m_nFd = -1;        // under m_fileMutex
    int m_nWriteError = 0; // under m_fileMutex
};
