#pragma once
// The list of display monitors, built once per process from the screens the platform reports
// (the primary screen first). For a window it finds the monitor that shows it and that monitor's
// origin on the virtual desktop, so that a renderer can work in the monitor's own coordinates.
//
// Threads: built and read on the GUI thread (QScreen is GUI-only).
#include <QList>
#include <QMutex>
#include <QRect>
#include <QString>
#include <functional>
#include <vector>

class QWidget;

struct MONITOR_ENTRY
{
    QString deviceName; // the screen's name: identifies the monitor's device
    QRect geometry;     // on the virtual desktop
};

class CDisplayMonitorList
{
public:
    // Where the entries come from; the default reads QGuiApplication's screens.
    using ScreenSource = std::function<bool(QList<MONITOR_ENTRY> *screens)>;

    static CDisplayMonitorList *GetInstance();
    static void ReleaseInstance();

    // 0 when the list is (already) built. When the screens cannot be read (no GUI application)
    // the list stays unbuilt and the next call tries again.
    int Enumerate();

    // *device := null for the first monitor of the list (the default device) and when no monitor
    // matches, else the entry's device name (valid while the list lives); *originX, *originY :=
    // the monitor's top-left corner (0, 0 when none matches). Returns 0.
    int FindWindowMonitor(QWidget *window, const QString **device, int *originX, int *originY);
    // Same, for a rectangle on the virtual desktop.
    int FindRectMonitor(const QRect &rect, const QString **device, int *originX, int *originY);

    // Index of the monitor that shows most of the window (nearest when none), -1 when the list
    // is empty.
    int MonitorOfWindow(QWidget *window);

    std::vector<MONITOR_ENTRY> Entries();

    // Tests replace the platform's screens; an empty function restores them. Clears the list.
    void SetScreenSource(ScreenSource source);

private:
    CDisplayMonitorList() = default;
    int MonitorOfRect(const QRect &rect);

    std::vector<MONITOR_ENTRY> m_entries;
    QMutex m_mutex;
    int m_enumerated = 0;
    ScreenSource m_source;
};
