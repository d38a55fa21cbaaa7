#pragma once
// The local record service: a process-wide manager that owns the local record index, searches
// it (dropping entries whose file has gone), adds entries after a recording or snapshot, and
// runs the clean-up thread that deletes the oldest manual recordings of the manual record
// drive when asked to make room.
//
// A request only says that room may be short; the clean-up decides against the settings of the
// moment: it deletes nothing while overwriting manual recordings is off, nor while the drive of
// the manual record path has its minimum free space (or cannot say how much it has), so every
// caller (a recording's start, the disk recycling, an alarm's snapshot) is held to that.
//
// A file whose folder is not there (its disk unplugged) keeps its row: searches leave it out and
// the clean-up passes it by, and it is listed again once the folder is back. The row of a file
// that is gone from a folder that is there is dropped.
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

    // Copies into results (room for `room` entries) the indexed entries of the query whose
    // file still exists, with the query's picture flag; the rows of files gone from a folder
    // that is there are deleted.
    // The number copied, or the index's 0 or -1; -1 for a null results pointer.
    int QueryRecords(RECORD_QUERY query, RECORD_FILE_INFO *results, int room);
    bool AddRecord(RECORD_FILE_INFO record);
    // Deletes the rows of every table whose file lies below folder (a folder that has gone for
    // good, such as a deleted user's: its rows would otherwise be kept as those of an unplugged
    // disk). True when every statement ran.
    bool ForgetFolder(const QString &folder);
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

    static int CleanupMain(void *self);
    void CleanupLoop();
    // after: the id of the last index row the run has looked at, moved on by the pass.
    PassResult RunPass(int fetchLimit, const QString &recordPath, const QString &folder,
                       const QString &drive, qint64 *after);
    bool TakeRequest(bool recycle, unsigned serial);
    // The oldest indexed recordings of the drive after the row *after, whose folder is there and
    // which are inside folder or gone, at most a batch; *after becomes the last row looked at.
    // False when there is none.
    bool NextBatch(const QString &drive, const QString &folder, int fetchLimit, qint64 *after,
                   std::vector<RECORD_FILE_INFO> *batch);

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
