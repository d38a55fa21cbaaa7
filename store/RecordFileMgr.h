#pragma once
// The local record service: a process-wide manager that owns the local record index, searches
// it (leaving out entries whose file is not there), adds entries after a recording or snapshot,
// and runs the clean-up thread that deletes the oldest manual recordings of the manual record
// drive when asked to make room.
//
// A request only says that room may be short; the clean-up decides against the settings of the
// moment: it deletes nothing while overwriting manual recordings is off, nor while the drive of
// the manual record path has its minimum free space (or cannot say how much it has), nor when
// deleting every recording it may delete would still leave the drive short of that minimum
// (recording stops all the same then, and the recordings are better kept), so every caller (a
// recording's start, the disk recycling, an alarm's snapshot) is held to that. The last holds
// through a run: before each batch it is judged again, against the free space of the moment
// (another program may be filling the drive), and the run stops deleting once room is out of
// reach.
//
// What a run deletes is told: the program log (corvane.store) names every recording deleted and
// every file that could not be, and the operation log gets one line for a run that deleted
// anything (how many, from which folder, to keep how much free).
//
// A row goes only with a file the program deletes itself (the clean-up, or a deleted user's
// folder). A file that is not there keeps its row, whether its folder is missing or there (an
// unplugged disk leaves its empty mount point, a re-created folder new files only): searches
// leave it out, the clean-up passes it by, and it is listed again once the file is back. The
// row of a file removed by hand therefore stays in the index, unlisted.
//
// The clean-up deletes only files inside the manual record folder (symbolic links resolved): it
// passes by the rows of files elsewhere (the index is shared by every user of the machine, so
// these may be another user's recordings), which keep their files and rows. It ends its run
// when a file inside the folder cannot be removed rather than meeting it again and again, and
// leaves its loop between two files when the manager stops.
#include "app/MyThread.h"
#include "store/StorageInfoDb.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

class CRecordFileManager : public CMyThread
{
public:
    static CRecordFileManager *GetInstance();
    static void ReleaseInstance();

    // Copies into results (room for `room` entries, and at most the query's maxResults) the
    // indexed entries of the query whose file is there, with the query's picture flag. Entries
    // whose file is not there are left out, keep their rows and take no place in the results.
    // The number copied, or the index's 0 or -1; -1 for a null results pointer.
    int QueryRecords(RECORD_QUERY query, RECORD_FILE_INFO *results, int room);
    bool AddRecord(RECORD_FILE_INFO record);
    // Deletes the rows of every table whose file lies below folder (a folder that has gone for
    // good, such as a deleted user's: its rows would otherwise be kept as those of an unplugged
    // disk). True when every statement ran.
    bool ForgetFolder(const QString &folder);
    // Whether the drive of the manual record path has its minimum free space, or deleting every
    // recording the clean-up may delete there would give it that minimum. False when even that
    // falls short; true when the drive cannot say how much it has. Any thread: one that is not
    // to use the index again releases its connection afterwards (Index()->ReleaseThread()).
    bool CanMakeRoom();
    // kind 0: make room for a recording; any other kind: recycle. Starts the clean-up thread
    // when it is not running (a running one serves the request); with wait, returns when the
    // clean-up run has ended. Deletes only while room really is short and overwriting is on.
    void RequestCleanup(int kind, bool wait);
    // Ends the clean-up (between two files) and waits for the thread. Later requests are not
    // served.
    void Stop();

    CStorageInfoDb *Index() { return &m_index; }

private:
    CRecordFileManager();
    ~CRecordFileManager() override;

    enum PassResult { PassContinue, PassDone, PassEndRun };
    // Whether deleting can bring the run's drive back to its minimum, once a pass has found it
    // short.
    enum RoomVerdict { RoomUnjudged, RoomWithinReach, RoomOutOfReach };

    // What one run knows and has done. Only the clean-up thread touches it.
    struct Run
    {
        QString recordPath; // the manual record path as the run began
        QString folder;     // its canonical folder, the only place the run deletes in
        QString drive;      // its index drive
        qint64 after = 0;   // the id of the last index row the run has looked at
        RoomVerdict verdict = RoomUnjudged;
        // The bytes deleting could still free: the walk of the index the first judgement makes,
        // less what the run has deleted since of what that walk counted (rows up to walkedTo).
        qint64 deletable = 0;
        qint64 walkedTo = 0;
        int deleted = 0;         // recordings deleted
        unsigned minimumMiB = 0; // the minimum free space the run last worked to
    };

    static int CleanupMain(void *self);
    void CleanupLoop();
    PassResult RunPass(int fetchLimit, Run *run);
    // Deletes the batch's files (ids: their rows', in order) and their rows, telling the program
    // log of each. progress: a row went; blocked: a file that is there could not be deleted.
    void DeleteBatch(const std::vector<RECORD_FILE_INFO> &batch, const std::vector<qint64> &ids,
                     Run *run, bool *progress, bool *blocked);
    bool TakeRequest(bool recycle, unsigned serial);
    // The oldest indexed recordings of the drive after the row *after whose file is there inside
    // folder, at most a batch, with their row ids; *after becomes the last row looked at. False
    // when there is none.
    bool NextBatch(const QString &drive, const QString &folder, int fetchLimit, qint64 *after,
                   std::vector<RECORD_FILE_INFO> *batch, std::vector<qint64> *ids);
    // The bytes that deleting every indexed recording of the drive inside folder would free;
    // walkedTo (when given) becomes the id of the last row it looked at.
    qint64 DeletableBytes(const QString &drive, const QString &folder, qint64 *walkedTo = nullptr);

    CStorageInfoDb m_index;
    std::mutex m_requestLock;
    std::condition_variable m_idle;
    bool m_recordRequest = false;
    bool m_recycleRequest = false;
    unsigned m_recordSerial = 0;
    unsigned m_recycleSerial = 0;
    bool m_running = false;
    std::atomic<bool> m_stop{false};
};
