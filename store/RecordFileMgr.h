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
// The clean-up deletes only files inside the manual record folder (symbolic links resolved),
// ends its run when a file cannot be removed rather than meeting it again and again, and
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
    PassResult RunPass(int fetchLimit, const QString &recordPath, const QString &folder,
                       const QString &drive);
    bool TakeRequest(bool recycle, unsigned serial);
    // The oldest indexed recordings of the drive whose folder is there, at most a batch; false
    // when there is none.
    bool NextBatch(const QString &drive, int fetchLimit, std::vector<RECORD_FILE_INFO> *batch);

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
