/*
 * Posts raise a counter under one mutex and signal a condition variable that waiters sleep on.
 */
#include "app/InboxWake.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {
std::mutex g_lock;
std::condition_variable g_woken;
uint64_t g_count = 0;
} // namespace

void InboxWakeReader()
{
    {
        std::lock_guard<std::mutex> lock(g_lock);
        ++g_count;
    }
    g_woken.notify_all();
}

uint64_t InboxWakeCount()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_count;
}

void InboxWaitForWake(uint64_t seen, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(g_lock);
    // The predicate is tested before sleeping, so a count that already moved returns at once.
    g_woken.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                     [seen] { return g_count != seen; });
}
