#pragma once
// The time source of schedules and expiries (login retries, alarm expiry, log purge, record
// file splitting). Production code uses the system clock; tests install a clock they move by
// hand so that schedules can be checked without waiting.
//
// Threads: Clock() and the clocks' now() may be called from any thread; a test installs its
// clock before starting the threads that read it.
#include <QtGlobal>

class IClock
{
public:
    virtual ~IClock() = default;
    // Wall-clock time, milliseconds since 1970-01-01 UTC.
    virtual qint64 NowMSecsSinceEpoch() const = 0;
    // A monotonic tick in milliseconds (for intervals).
    virtual qint64 MonotonicMSecs() const = 0;

    qint64 NowSecsSinceEpoch() const { return NowMSecsSinceEpoch() / 1000; }
};

// The process-wide clock: the system clock unless a test has installed another. The installed
// clock must outlive its use; SetClock(nullptr) restores the system clock.
IClock &Clock();
void SetClock(IClock *clock);
// True while the process clock is the system clock (no test clock installed).
bool ClockIsSystem();
