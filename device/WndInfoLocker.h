#pragma once
// The one lock of the 77 video-window records (CPlayWndInfo) of the application context.
//
// The records are read and written by the GUI thread (grid, side panels, playback window), by
// the main window's message thread (the replies and events of the GUI handles) and by the
// callers of the handles' request operations (the GUI thread, the message thread when a
// parked open resumes, the monitor-plan runner). The operations on them are read-modify-write
// sequences over several fields and often over two records (an open's decision and fill, a
// window pair, an exchange of two windows), and a record must already be filled when the
// request that it describes goes out. So the records get a lock rather than queued copies:
// whoever reads or writes a record field outside the GUI-only time bar holds this lock for the
// whole sequence. The lock is recursive (handle operations call each other).
//
// Lock order: this lock may be held while the data store's locks, the application context's
// inbox, pending-request and task mutexes and a model's queue are taken (posting a request is
// allowed); it is never taken while one of those is held. Nothing waits for another thread
// while holding it.
//
// Threads: any.
#include <mutex>

class CWndInfoLocker
{
public:
    CWndInfoLocker() { Mutex()->lock(); }
    ~CWndInfoLocker() { Mutex()->unlock(); }
    CWndInfoLocker(const CWndInfoLocker &) = delete;
    CWndInfoLocker &operator=(const CWndInfoLocker &) = delete;

    // A standard mutex rather than Qt's: the thread sanitizer follows it.
    static std::recursive_mutex *Mutex();
};
