#pragma once
// The local record service: a process-wide manager that owns the local record index, searches
// it (dropping entries whose file has gone), adds entries after a recording or snapshot, and
// runs the clean-up thread that deletes the oldest manual recordings of the manual record
// drive when asked to make room.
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

class CRecordFileManager : public CMyThread
{
public:
    static CRecordFileManager *GetInstance();
    static void ReleaseInstance();

    // Copies into results (room for `room` entries) the indexed entries of the query whose
    // file still exists, with the query's picture flag; the rows of vanished files are deleted.
    // The number copied, or the index's 0 or -1; -1 for a null results pointer.
    int QueryRecords(RECORD_QUERY query, RECORD_FILE_INFO *results, int room);
    bool AddRecord(RECORD_FILE_INFO record);
    // kind 0: make room for a recording; any other kind: recycle. Starts the clean-up thread
    // when it is not running (a running one serves the request); with wait, returns when the
    // clean-up run has ended.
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
