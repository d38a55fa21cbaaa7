#pragma once
// The monitor-task runner: a thread that tours the channels of one monitor task through the
// live-view windows. Each window of the task shows the channels of its list one after the
// other, each for its stay time, round and round, until StopTask. The runner works on a private
// copy of the task, so touring never moves the cursors of the stored tasks. Once a second the
// thread takes one step under the runner's mutex.
//
// Threads: SetTask, StartTask, StopTask and destruction on the GUI thread; the steps, and the
// window interface's calls they make, on the runner's thread.
#include <QMutex>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class IMonitorProjectHandler;
class XMLChannel;
class XMLTask;

class CProcessMonitorProject : public QThread
{
public:
    static constexpr int kWindows = 64;
    // How long a window stays when it shows nothing although the runner put a channel there.
    static constexpr uint32_t kEmptyWindowStay = 10;

    // The window interface is not owned and must outlive the runner's thread.
    explicit CProcessMonitorProject(IMonitorProjectHandler *windows);
    // Ends the thread first (without touching the windows), then frees the task copy.
    ~CProcessMonitorProject() override;

    // Takes a copy of the task (replacing the content of the current copy); the next step
    // starts the task afresh. With start set, that step first closes the task's windows.
    void SetTask(const XMLTask *task, bool start);
    // Starts the thread (nothing when it runs); true.
    bool StartTask();
    // Ends the thread, waiting for it, then releases the task's windows and drops the copy;
    // true.
    bool StopTask();
    // Ends the thread and waits for it; the copy and the windows stay as they are.
    void Halt();

    // One step of the tour at the process clock's time. The thread calls it once a second;
    // tests call it directly with a hand-moved clock.
    void Step();

    bool HasTask();

protected:
    void run() override;

private:
    void ReleaseWindows();

    IMonitorProjectHandler *m_windows;
    XMLTask *m_task = nullptr; // under m_mutex
    bool m_start = true;       // under m_mutex
    bool m_taskChanged = true; // under m_mutex
    std::atomic<bool> m_stop{false};
    uint32_t m_lastSwitch[kWindows] = {}; // seconds since 1970, 0 never; under m_mutex
    XMLChannel *m_current[kWindows] = {}; // channel of the copy last put in the window
    QMutex m_mutex;

    // Lets a stop cut the pause between steps short (standard types, so that thread checkers
    // see the wait).
    std::mutex m_sleepMutex;
    std::condition_variable m_wake;
};
