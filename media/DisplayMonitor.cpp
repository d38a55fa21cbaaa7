/*
 * Reads the platform's screens once into a list and maps a window or rectangle to one entry,
 * giving that entry's device name and top-left corner. Enumerate fills the list and the lookups
 * search only what it stored, so it has to succeed first. One mutex guards the process-wide
 * instance, another the entries and the screen source.
 */
#include "media/DisplayMonitor.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <climits>

namespace {

CDisplayMonitorList *g_monitorList = nullptr;
QMutex g_monitorListLock;

bool PlatformScreens(QList<MONITOR_ENTRY> *screens)
{
    if (!qGuiApp)
        return false;
    QScreen *primary = QGuiApplication::primaryScreen();
    // The primary screen goes in first because index 0 counts as the default device in
    // FindRectMonitor.
    if (primary)
        screens->append({primary->name(), primary->geometry()});
    const QList<QScreen *> all = QGuiApplication::screens();
    for (QScreen *s : all) {
        if (s != primary)
            screens->append({s->name(), s->geometry()});
    }
    return true;
}

qint64 DistanceSquared(const QRect &a, const QRect &b)
{
    // QRect::right() is left + width - 1, so adjoining rectangles are 1 apart. A screen spanning 0
    // to 1919 and a rectangle starting at 2000 give dx = 81; overlapping spans give 0.
    const qint64 dx = std::max({0, b.left() - a.right(), a.left() - b.right()});
    const qint64 dy = std::max({0, b.top() - a.bottom(), a.top() - b.bottom()});
    return dx * dx + dy * dy;
}

} // namespace

CDisplayMonitorList *CDisplayMonitorList::GetInstance()
{
    QMutexLocker lock(&g_monitorListLock);
    if (!g_monitorList)
        g_monitorList = new CDisplayMonitorList;
    return g_monitorList;
}

void CDisplayMonitorList::ReleaseInstance()
{
    QMutexLocker lock(&g_monitorListLock);
    delete g_monitorList;
    g_monitorList = nullptr;
}

void CDisplayMonitorList::SetScreenSource(ScreenSource source)
{
    QMutexLocker lock(&m_mutex);
    m_source = std::move(source);
    m_entries.clear();
    m_enumerated = 0;
}

int CDisplayMonitorList::Enumerate()
{
    QMutexLocker lock(&m_mutex);
    if (m_enumerated)
        return 0;
    QList<MONITOR_ENTRY> screens;
    const bool ok = m_source ? m_source(&screens) : PlatformScreens(&screens);
    // m_enumerated stays 0 on failure, so a later call reads the screens again.
    if (!ok)
        return -1;
    for (const MONITOR_ENTRY &e : screens)
        m_entries.push_back(e);
    m_enumerated = 1;
    return 0;
}

std::vector<MONITOR_ENTRY> CDisplayMonitorList::Entries()
{
    QMutexLocker lock(&m_mutex);
    return m_entries;
}

// The caller holds m_mutex; it is not recursive, so locking here would deadlock.
int CDisplayMonitorList::MonitorOfRect(const QRect &rect)
{
    // The monitor that shows the largest part of the rectangle, else the nearest one.
    int best = -1;
    qint64 bestArea = 0;
    qint64 bestDistance = LLONG_MAX;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const QRect overlap = m_entries[i].geometry.intersected(rect);
        const qint64 area = overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
        // The strict comparison gives equal shares to the earlier entry and leaves best at -1 when
        // nothing overlaps.
        if (area > bestArea) {
            bestArea = area;
            best = int(i);
        }
    }
    if (best >= 0)
        return best;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const qint64 d = DistanceSquared(m_entries[i].geometry, rect);
        if (d < bestDistance) {
            bestDistance = d;
            best = int(i);
        }
    }
    return best;
}

int CDisplayMonitorList::MonitorOfWindow(QWidget *window)
{
    if (!window)
        return -1;
    const QRect rect(window->mapToGlobal(QPoint(0, 0)), window->size());
    QMutexLocker lock(&m_mutex);
    return MonitorOfRect(rect);
}

int CDisplayMonitorList::FindWindowMonitor(QWidget *window, const QString **device, int *originX,
                                           int *originY)
{
    QRect rect;
    if (window)
        rect = QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
    return FindRectMonitor(rect, device, originX, originY);
}

int CDisplayMonitorList::FindRectMonitor(const QRect &rect, const QString **device, int *originX,
                                         int *originY)
{
    if (device)
        *device = nullptr;
    if (originX)
        *originX = 0;
    if (originY)
        *originY = 0;
    QMutexLocker lock(&m_mutex);
    // A null window arrives here as a null rectangle and so matches no monitor.
    const int index = rect.isNull() ? -1 : MonitorOfRect(rect);
    if (index < 0)
        return 0;
    const MONITOR_ENTRY &entry = m_entries[size_t(index)];
    // For index 0 the device stays null, but the origin is still filled in below.
    if (index > 0 && device)
        *device = &entry.deviceName;
    if (originX)
        *originX = entry.geometry.left();
    if (originY)
        *originY = entry.geometry.top();
    return 0;
}
