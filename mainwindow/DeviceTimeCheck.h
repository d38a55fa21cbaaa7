#pragma once
// The daily device time check: on each weekday the user's settings name, once the configured
// time of day has come, every device logged in at that moment is told to take the computer's
// time (through the configuration handle). The main window calls Tick() from its one-second
// timer.
//
// A check fires when the configured time lies between the previous tick and this one, so a
// tick that comes late (a busy GUI, a suspended machine) still fires it, and at most once a
// day. Settings are read at every tick, so a change applies at once.
//
// GUI thread only.
#include <QDate>
#include <QDateTime>

class CConfigureHandle;
class IClock;

class CDeviceTimeCheck
{
public:
    // configure: the handle the devices are told through (null: nothing is sent). clock null:
    // the process clock (Clock(), app/Clock.h). The first tick only notes the time.
    explicit CDeviceTimeCheck(CConfigureHandle *configure, IClock *clock = nullptr);

    // Returns the number of devices told to synchronise at this tick.
    int Tick();

private:
    QDateTime Now() const;

    CConfigureHandle *m_configure;
    IClock *m_pClock;
    QDateTime m_lastTick;
    QDate m_lastCheckDay;
};
