/*
 * Registers itself as the process clock once both counters are set; wall time and tick are
 * separate, so setNow leaves the tick alone.
 */
#include "ManualClock.h"

ManualClock::ManualClock(const QDateTime &start) : m_wall(start.toMSecsSinceEpoch())
{
    SetClock(this);
}

ManualClock::~ManualClock()
{
    SetClock(nullptr);
}

void ManualClock::advanceMSecs(qint64 ms)
{
    m_wall += ms;
    m_mono += ms;
}

void ManualClock::setNow(const QDateTime &when)
{
    m_wall = when.toMSecsSinceEpoch();
}
