/*
 * Runs one stored function on a std::thread: Start hands it a copy of the function and user
 * pointer, Wait joins it, and the destructor waits too.
 */
#include "AdapterThread.h"

#include <chrono>

CMyThread::~CMyThread()
{
    Wait();
}

void CMyThread::SetThreadFunction(ThreadFunction function, void *user)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_function = function;
    m_user = user;
}

bool CMyThread::Start()
{
    std::lock_guard<std::mutex> g(m_lock);
    if (m_running || !m_function)
        return false;
    if (m_thread.joinable())
        m_thread.join(); // the previous run has finished
    // Set before the thread exists, so a function that returns at once cannot have its false
    // overwritten.
    m_running = true;
    ThreadFunction f = m_function;
    void *user = m_user;
    m_thread = std::thread([this, f, user] {
        f(user);
        m_running = false;
    });
    return true;
}

void CMyThread::Wait()
{
    std::lock_guard<std::mutex> g(m_lock);
    if (m_thread.joinable()) {
        // A thread cannot join itself, so it is detached instead.
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
}

void CMyThread::Sleep(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
