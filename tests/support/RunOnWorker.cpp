#include "RunOnWorker.h"

#include <QtTest>

#include <atomic>
#include <thread>

void RunOnWorkerThread(const std::function<void()> &call)
{
    std::atomic<bool> done{false};
    // A std::thread and its join order the worker's writes before the caller's reads where the
    // thread sanitizer sees it.
    std::thread worker([&] {
        call();
        done.store(true, std::memory_order_release);
    });
    // The worker may wait for something the calling thread delivers (a queued call, a timer).
    while (!QTest::qWaitFor([&] { return done.load(std::memory_order_acquire); }, 1000)) {
    }
    worker.join();
}
