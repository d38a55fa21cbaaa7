/*
 * Compares the times of two successive ticks with today's configured time and, when that time
 * falls between them, walks the store's devices and has those logged in synchronised.
 */
#include "mainwindow/DeviceTimeCheck.h"

#include "app/Clock.h"
#include "app/LogCategories.h"
#include "app/ThreadCheck.h"
#include "controllers/ConfigureHandle.h"
#include "store/DataCenter.h"

CDeviceTimeCheck::CDeviceTimeCheck(CConfigureHandle *configure, IClock *clock)
    : m_configure(configure), m_pClock(clock)
{}

QDateTime CDeviceTimeCheck::Now() const
{
    const IClock &clock = m_pClock ? *m_pClock : Clock();
    return QDateTime::fromMSecsSinceEpoch(clock.NowMSecsSinceEpoch());
}

int CDeviceTimeCheck::Tick()
{
    CORVANE_ASSERT_GUI_THREAD();
    const QDateTime now = Now();
    const QDateTime previous = m_lastTick;
    // Stored before any early return, so switching the check on after today's time has passed does
    // not fire it late.
    m_lastTick = now;
    if (!previous.isValid())
        return 0;

    CDataCenter *store = CDataCenter::GetInstance();
    const TIME_CHECK_SETTINGS settings = store->GetSystemSettings().timeCheck;
    // Bit 0 switches the whole check on; bits 1 to 7 are Monday to Sunday, as dayOfWeek() counts.
    // A mask of 9 (1 + 8) means Wednesdays only.
    if ((settings.dayMask & 1) == 0)
        return 0;
    const QDate today = now.date();
    if ((settings.dayMask & (1 << today.dayOfWeek())) == 0 || m_lastCheckDay == today)
        return 0;
    const QTime at = settings.checkTime;
    const QDateTime due(today, QTime(at.hour(), at.minute(), at.second()));
    // Due between the previous tick (exclusive) and now (inclusive).
    if (!(previous < due && due <= now))
        return 0;
    m_lastCheckDay = today;

    int told = 0;
    for (CDeviceRef device = store->GetFirstDevice(); device; device = store->GetNextDevice()) {
        long id = 0;
        int handle = 0;
        // Both values are copied under the lock, which is released before the configuration handle
        // is called.
        store->LockDevices();
        id = device->ID;
        handle = device->LoginHandle;
        store->UnlockDevices();
        if (handle != 0) {
            qCDebug(lcGui, "Time Checked!");
            if (m_configure)
                m_configure->SyncDeviceTime(id);
            ++told;
        }
    }
    return told;
}
