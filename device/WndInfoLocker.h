#pragma once
// Holds the one lock of the video-window records (CPlayWindows, which says the lock order) for
// a scope: the GUI handles hold it across their read-modify-write sequences over one or two
// records (an open's decision and fill, a window pair, an exchange of two windows), since a
// record must already be filled when the request that it describes goes out. Everything else
// reads snapshots and writes through CPlayWindows::Update.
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

    static std::recursive_mutex *Mutex();
};
