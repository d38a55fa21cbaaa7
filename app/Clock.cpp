#include "app/Clock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <atomic>

namespace {
class SystemClock : public IClock
{
public:
    SystemClock() { m_timer.start(); }
    qint64 NowMSecsSinceEpoch() const override { return QDateTime::currentMSecsSinceEpoch(); }
    qint64 MonotonicMSecs() const override { return m_timer.elapsed(); }

private:
    QElapsedTimer m_timer;
};

SystemClock &systemClock()
{
    // Never destroyed: threads that still run while the program's statics are torn down (the
    // log database's purge thread, for one) may still ask for the time.
    static SystemClock *clock = new SystemClock;
    return *clock;
}

std::atomic<IClock *> g_clock{nullptr};
}

IClock &Clock()
{
    IClock *c = g_clock.load(std::memory_order_acquire);
    return c ? *c : systemClock();
}

void SetClock(IClock *clock)
{
    g_clock.store(clock, std::memory_order_release);
}

bool ClockIsSystem()
{
    return g_clock.load(std::memory_order_acquire) == nullptr;
}
