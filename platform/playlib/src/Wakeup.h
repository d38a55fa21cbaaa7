// A condition variable for one mutex, with the calls Channel uses, that costs a waiter one system
// call per wake-up. Any thread.
//
// glibc's condition variable takes the mutex back after a wait as if another thread wanted it,
// so the woken thread's next unlock always enters the kernel to wake nobody. On a virtual machine
// a system call costs as much as a small picture's decode, and a live channel's thread is woken
// for every picture. Here a waiter sleeps on a counter that every notify advances: a notify
// between the waiter's look at the channel's state (under the mutex) and its sleep changes the
// counter, so the sleep returns at once and nothing is lost. A notify enters the kernel only when
// someone sleeps. Waits may return without a notify, as with std::condition_variable.
#pragma once

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <ctime>
#include <linux/futex.h>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace playlib {

class Wakeup
{
public:
    void wait(std::unique_lock<std::mutex> &lk) { Sleep(lk, nullptr); }

    template <typename Duration>
    void wait_until(std::unique_lock<std::mutex> &lk,
                    const std::chrono::time_point<std::chrono::steady_clock, Duration> &until)
    {
        // steady_clock is CLOCK_MONOTONIC, the clock of an absolute FUTEX_WAIT_BITSET.
        const auto ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(until.time_since_epoch()).count();
        timespec ts{};
        if (ns > 0) {
            ts.tv_sec = time_t(ns / 1000000000);
            ts.tv_nsec = long(ns % 1000000000);
        }
        Sleep(lk, &ts);
    }

    void notify_one() { Notify(1); }
    void notify_all() { Notify(INT_MAX); }

private:
    void Sleep(std::unique_lock<std::mutex> &lk, const timespec *until)
    {
        m_sleepers.fetch_add(1);
        const uint32_t seen = m_count.load();
        lk.unlock();
        // Returns at once when a notify came after `seen` was read; EINTR and timeouts end the
        // wait like a spurious wake-up.
        Futex(FUTEX_WAIT_BITSET_PRIVATE, seen, until);
        m_sleepers.fetch_sub(1);
        lk.lock();
    }

    void Notify(int n)
    {
        m_count.fetch_add(1);
        if (m_sleepers.load() > 0)
            Futex(FUTEX_WAKE_PRIVATE, uint32_t(n), nullptr);
    }

    long Futex(int op, uint32_t value, const timespec *until)
    {
        static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t),
                      "a futex is one 32-bit word");
        return ::syscall(SYS_futex, reinterpret_cast<uint32_t *>(&m_count), op, value, until,
                         nullptr, op == FUTEX_WAIT_BITSET_PRIVATE ? FUTEX_BITSET_MATCH_ANY : 0);
    }

    std::atomic<uint32_t> m_count{0};
    std::atomic<int> m_sleepers{0};
};

} // namespace playlib
