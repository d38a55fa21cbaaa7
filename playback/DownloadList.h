#pragma once
// The download queue of the playback window: one row per queued download, one transfer at a
// time started from the top row down on a one-second tick, each under a file name of its own (a
// complete earlier copy keeps its name). What a crash left unfinished in the download folder is
// removed when the queue is made. A row waits while its device is unknown or not logged in, or
// while a playback window plays its channel from the device; rows below it go first. A row whose
// start met no answer of its device waits and is tried again after growing waits (a device that
// takes no new connection for a while, its connection limit reached or its media service
// restarting, is outlasted), and fails only when a few minutes of tries met none. While a start is
// under way the row says so; pausing it stops the start, and a late answer of a stopped start
// changes nothing. It follows each transfer's progress and final state and lets the user pause,
// resume and remove rows. The transfers themselves are run by the playback handle.
//
// Threads: the queue lives on the GUI thread. NotifyProgress may be called from any thread
// (the main window's message thread); its signal reaches the queue queued. Everything else is
// for the GUI thread only.
#include "app/SeriesPlayInfo.h"
#include "playback/DownloadTask.h"
#include "widgets/MyCtrlList.h"

#include <QMutex>

#include <functional>
#include <iterator>
#include <map>
#include <memory>

class CDownloadListItem;
class CPlaybackHandle;
class IClock;
struct TIME_PLAY_INFO;

class CDownloadList : public CMyCtrlList
{
    Q_OBJECT

public:
    // The calls that start and stop transfers; the playback handle's by default. A start gives
    // the request its session id.
    struct Transfer
    {
        std::function<bool(Series_Play_Info_t &request, const QString &path)> startFile;
        std::function<bool(TIME_PLAY_INFO &request, const QString &path)> startTime;
        std::function<bool(int sessionId)> stopFile;
        std::function<bool(int sessionId)> stopTime;
    };

    // The transfers go through the playback controller given (until SetTransfer replaces them).
    explicit CDownloadList(CPlaybackHandle *playback, QWidget *parent = nullptr);
    ~CDownloadList() override;

    // Takes the task; always true.
    bool AddTask(DOWNLOAD_TASK *task);
    // A state reported for a transfer (0 waiting, 1 running, 2 stopped, 3 done, 4 failed); only
    // a row's transfer under way takes it.
    void SetTaskState(ulong handle, int state, QString text);
    // A transfer that failed (state 4), and why (DOWNLOAD_FAILURE_): its row says so.
    void SetTaskFailed(ulong handle, int reason);
    // A start of a transfer that met no answer of its device: its row waits, says when it is
    // tried again, and is started again once that time has come (the n-th such start in a row
    // waits kRetryWaitSecs[n - 1] seconds); the kUnansweredStarts-th such start in a row (with
    // no answered start between) fails it. A start that met no answer because its device went
    // offline meanwhile is not counted: the row waits for the device.
    void SetTaskNotAnswered(ulong handle);
    static constexpr int kRetryWaitSecs[] = {5, 10, 20, 40, 60};
    static constexpr int kUnansweredStarts = int(std::size(kRetryWaitSecs)) + 1;
    // Any thread: progress of a transfer (per mille, 10000 at its end).
    void NotifyProgress(ulong handle, int position);

    // Tests: other transfer calls, another clock for the waits between tries (null: the
    // process clock, app/Clock.h; it must outlive its use), and the tick driven by hand instead
    // of the timer.
    void SetTransfer(const Transfer &transfer);
    void SetClock(const IClock *clock) { m_pClock = clock; }
    void SetTickEnabled(bool enabled);
    // Whether the once-a-second tick that starts waiting rows runs (only while rows wait or
    // run).
    bool IsTicking() const { return m_nTimerId != 0; }
    void Tick();
    // Tests and the gallery: the row's task (a copy); false when it has none.
    bool TaskOfRow(int row, DOWNLOAD_TASK *out);
    CDownloadListItem *Row(int row) const;
    int CurrentRow() const { return m_nCurrentRow; }
    bool IsBusy() const { return m_bBusy; }
    // The file name a file task is saved under (in the download folder) when no other file has
    // it; empty when its device is unknown.
    static QString MakeFileName(const DOWNLOAD_TASK &task, QString *folder);
    // A path in the download folder for a new download of the task, under a name no file and no
    // download under way has (the folder made when missing); empty when there is none.
    static QString NewDownloadPath(const DOWNLOAD_TASK &task);
    // Removes what a crash left of downloads (their files under the unfinished name) in folder,
    // and nowhere else; the number removed. The queue does it when it is made.
    static int RemoveUnfinishedDownloads(const QString &folder);

signals:
    void sig_downLoadPose(ulong handle, int position);

public slots:
    void slot_DownLoadPose(ulong handle, int position);
    void slot_itemPause(bool paused, CDownloadListItem *item);
    void slot_itemRemoved(CDownloadListItem *item);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void WakeTick();
    void StopTick();
    void CreateItem(int key, const QString &deviceName, int channel, qint64 start, qint64 end);
    void StartNextDownload();
    // Each waiting row says what it waits for: its device, its channel's playback, a download
    // folder, the next try after a start that met no answer, or its turn. Under the task lock.
    void ShowWaitReasons();
    // Why a waiting task cannot start now (the key of the row's text), its next try included;
    // null when it can.
    const char *WaitReasonNow(const DOWNLOAD_TASK &task) const;
    QString WaitText(const DOWNLOAD_TASK &task) const;
    qint64 NowMs() const;
    bool StartTask(int row, DOWNLOAD_TASK *task);
    DOWNLOAD_TASK *TaskOf(CDownloadListItem *item) const;
    void PauseRow(CDownloadListItem *item);
    void RemoveTaskRow(CDownloadListItem *item);
    static void SetRowState(CDownloadListItem *item, int state);
    void ApplyTaskState(ulong handle, int state, int reason);

    std::map<int, std::unique_ptr<DOWNLOAD_TASK>> m_tasks;
    QMutex m_taskMutex; // not recursive; never held across a nested event loop
    bool m_bBusy = false;
    int m_nCurrentRow = -1;
    int m_nTimerId = 0;
    bool m_bTickEnabled = true;
    Transfer m_transfer;
    const IClock *m_pClock = nullptr;
};
