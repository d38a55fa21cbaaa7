#pragma once
// A clock that tests move by hand. On construction it becomes the process clock (Clock(),
// Clock.h); on destruction the system clock is back.
//
//   ManualClock clock(QDateTime(QDate(2015, 3, 27), QTime(9, 5, 1)));
//   clock.advanceMSecs(10000);   // wall clock and monotonic tick move together
//
// Reads and moves are atomic, so code on other threads may read it while the test moves it.
#include "app/Clock.h"

#include <QDateTime>
#include <atomic>

class ManualClock : public IClock
{
public:
    // Starts at the given wall-clock time (default 2015-03-27 09:05:01 local time), monotonic 0.
    explicit ManualClock(const QDateTime &start = QDateTime(QDate(2015, 3, 27), QTime(9, 5, 1)));
    ~ManualClock() override;
    ManualClock(const ManualClock &) = delete;
    ManualClock &operator=(const ManualClock &) = delete;

    qint64 NowMSecsSinceEpoch() const override { return m_wall.load(); }
    qint64 MonotonicMSecs() const override { return m_mono.load(); }

    // Moves both the wall clock and the monotonic tick forward.
    void advanceMSecs(qint64 ms);
    void advanceSecs(qint64 s) { advanceMSecs(s * 1000); }
    // Sets the wall clock only (it may jump backwards, like a changed system time).
    void setNow(const QDateTime &when);

private:
    std::atomic<qint64> m_wall;
    std::atomic<qint64> m_mono{0};
};
