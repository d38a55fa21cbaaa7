/*
 * Tours channels through the live windows: run() calls Step about once a second, and Step decides
 * for each window from the time of its last switch and the channel last opened there. SetTask only
 * changes the copy and raises m_taskChanged; the next Step resets the state of the windows.
 * StopTask and the destructor both end the thread before they free the copy.
 */
#include "plans/ProcessMonitorProject.h"

#include "app/Clock.h"
#include "plans/MonitorProjectHandler.h"
#include "store/XMLMonitorScheme.h"

#include <QMutexLocker>

#include <chrono>
#include <string>

namespace {
// Pause between two steps.
constexpr int kStepIntervalMs = 1000;

// Must give the same text as GetWndChannel of the window interface, since Step compares the two:
// device 12, channel 3 is "12:3".
std::string ChannelText(const XMLChannel *channel)
{
    return std::to_string(channel->id) + ':' + std::to_string(channel->no);
}
} // namespace

CProcessMonitorProject::CProcessMonitorProject(IMonitorProjectHandler *windows) : m_windows(windows)
{}

CProcessMonitorProject::~CProcessMonitorProject()
{
    // A running thread would step on a freed copy: it ends before anything goes.
    Halt();
    delete m_task;
}

void CProcessMonitorProject::SetTask(const XMLTask *task, bool start)
{
    // The copy changes between two steps, never under one.
    QMutexLocker lock(&m_mutex);
    // A null task keeps the present copy and only starts its tour afresh.
    if (task) {
        if (m_task)
            m_task->CopyFrom(task);
        else
            m_task = task->Clone();
    }
    m_start = start;
    m_taskChanged = true;
}

bool CProcessMonitorProject::StartTask()
{
    m_stop = false;
    start(QThread::InheritPriority);
    return true;
}

void CProcessMonitorProject::Halt()
{
    {
        // Set under the mutex, so that the stop cannot fall between the thread's test of m_stop
        // and its wait, where the notify would be lost.
        std::lock_guard<std::mutex> lock(m_sleepMutex);
        m_stop = true;
    }
    m_wake.notify_all();
    wait();
    // Pairs with the end of run(): orders the thread's last steps before what follows for
    // checkers that cannot see inside Qt's wait.
    std::lock_guard<std::mutex> ended(m_sleepMutex);
}

bool CProcessMonitorProject::StopTask()
{
    // Must come before m_mutex is locked: waiting with it held would deadlock with a Step that is
    // about to lock it.
    Halt();
    QMutexLocker lock(&m_mutex);
    if (m_task) {
        ReleaseWindows();
        delete m_task;
        m_task = nullptr;
        for (int i = 0; i < kWindows; ++i)
            m_current[i] = nullptr;
    }
    return true;
}

bool CProcessMonitorProject::HasTask()
{
    QMutexLocker lock(&m_mutex);
    return m_task != nullptr;
}

void CProcessMonitorProject::run()
{
    while (!m_stop) {
        Step();
        std::unique_lock<std::mutex> lock(m_sleepMutex);
        m_wake.wait_for(lock, std::chrono::milliseconds(kStepIntervalMs),
                        [this] { return m_stop.load(); });
    }
    std::lock_guard<std::mutex> ending(m_sleepMutex);
}

void CProcessMonitorProject::Step()
{
    QMutexLocker lock(&m_mutex);
    if (!m_task)
        return;
    const int count = qBound(0, int(m_task->GetWindowCount()), kWindows);
    if (m_taskChanged) {
        if (m_start)
            m_windows->CloseWnds(count);
        m_taskChanged = false;
        for (int i = 0; i < kWindows; ++i) {
            m_lastSwitch[i] = 0;
            m_current[i] = nullptr;
        }
    }
    const uint32_t now = static_cast<uint32_t>(Clock().NowSecsSinceEpoch());

    for (int i = 0; i < count; ++i) {
        if (m_windows->IsWndOccupied(i))
            continue;
        // Unsigned: a clock set back wraps round to a large value, and the window moves on.
        const uint32_t elapsed = now - m_lastSwitch[i];
        const std::string shown = m_windows->GetWndChannel(i);
        // Stays 0 while the runner has put no channel there, so a fresh task fills its windows at
        // once.
        uint32_t stay = 0;
        if (m_current[i])
            stay = shown.empty() ? kEmptyWindowStay : static_cast<uint32_t>(m_current[i]->timeSpan);
        if (elapsed < stay)
            continue;
        XMLWindow *window = m_task->GetWindow(i);
        if (!window)
            continue;
        XMLChannel *next = window->GetTourChannel(true);
        if (!next)
            continue;
        // The list gave the same channel again, as a list of one would. It is reopened only in an
        // empty window; if it still shows, a new stay begins without a reopen.
        if (next == m_current[i]) {
            if (shown.empty()) {
                m_windows->OpenChannel(next, i);
                m_lastSwitch[i] = now;
            } else if (shown == ChannelText(next)) {
                m_lastSwitch[i] = now;
            }
            continue;
        }
        m_windows->OpenChannel(next, i);
        m_current[i] = next;
        m_lastSwitch[i] = now;
    }
}

// Needs m_task set and m_mutex held. Goes through the whole list of each window, so it does not
// depend on m_current.
void CProcessMonitorProject::ReleaseWindows()
{
    const int count = qBound(0, int(m_task->GetWindowCount()), kWindows);
    for (int i = 0; i < count; ++i) {
        if (m_windows->IsWndOccupied(i))
            continue;
        XMLWindow *window = m_task->GetWindow(i);
        if (!window)
            continue;
        for (XMLChannel *channel = window->GetFirstChannel(); channel;
             channel = window->GetNextChannel())
            m_windows->StopWndChannel(channel->id, channel->no, i);
    }
}
