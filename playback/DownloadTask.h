#pragma once
// One queued download: made by the search result table, owned by the download queue from the
// moment it is handed over until its row is removed.
//
// Threads: a plain record; the queue reads and writes it on the GUI thread under its lock.
#include "OvrelSDKRecord.h"

#include <QtGlobal>

#include <vector>

struct DOWNLOAD_TASK
{
    enum Kind { KIND_BY_FILE = 2 };
    enum State {
        STATE_WAITING = 0,
        STATE_RUNNING = 1,
        STATE_STOPPED = 2,
        STATE_DONE = 3,
        STATE_FAILED = 4
    };

    bool byFile = false; // the task fetches record files (the only kind the client makes)
    int deviceId = 0;
    int channel = 0;  // 0-based
    qint64 start = 0; // time_t: the span of a time-span task
    qint64 end = 0;
    int kind = 0;             // KIND_BY_FILE, or a time-span task
    int transferHandle = 0;   // session id of the current or last transfer; 0 before the first
    int unansweredStarts = 0; // its starts in a row that met no answer of the device
    qint64 retryAtMs = 0;     // after such a start: when it is tried again (the queue's monotonic
                              // clock, ms); 0 when it waits for no such time
    bool starting = false;    // its transfer's start is under way: neither answered by the
                              // device nor any progress reported yet
    std::vector<RECORD_FILE_INFO> files;
    int state = STATE_WAITING;
};
