// A thread that runs one plain function once with a user pointer (the adapter's counterpart of
// the client's worker-thread class, without Qt).
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

class CMyThread
{
public:
    typedef int (*ThreadFunction)(void *user);

    CMyThread() = default;
    ~CMyThread();
    CMyThread(const CMyThread &) = delete;
    CMyThread &operator=(const CMyThread &) = delete;

    // Stores the function and its user pointer; call while the thread is not running.
    void SetThreadFunction(ThreadFunction function, void *user);
    // Starts the function on a new thread; false when it runs already or no function is set.
    bool Start();
    // True from Start until the function has returned.
    bool IsRunning() const { return m_running; }
    // Waits for the function to return.
    void Wait();

    static void Sleep(int milliseconds);

private:
    std::mutex m_lock;
    std::thread m_thread;
    ThreadFunction m_function = nullptr;
    void *m_user = nullptr;
    std::atomic<bool> m_running{false};
};
