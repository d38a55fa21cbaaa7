// The decode thread's wake-up: no notify is lost, however it falls against the waiter's sleep,
// and a timed wait sleeps until its deadline when nobody notifies.
#include "../../../platform/playlib/src/Wakeup.h"

#include <gtest/gtest.h>

#include <thread>

using playlib::Wakeup;
using Clock = std::chrono::steady_clock;

// Two threads hand a turn back and forth, each notifying after letting the lock go as the input
// side does. A lost notify leaves a waiter asleep until its deadline, counted as a stall; the
// first stall ends the exchange. The deadline is far beyond any turn's time, loaded machines'
// included: a waiter that was notified wakes long before it, however late it is scheduled.
TEST(Wakeup, NoNotifyIsLost)
{
    constexpr int kRounds = 20000;
    std::mutex m;
    Wakeup toConsumer, toProducer;
    int given = 0, taken = 0, stalls = 0;
    auto waitFor = [&](Wakeup &w, std::unique_lock<std::mutex> &lk, auto ready) {
        while (!ready()) {
            const auto deadline = Clock::now() + std::chrono::seconds(10);
            w.wait_until(lk, deadline);
            if (Clock::now() >= deadline)
                ++stalls; // slept through a notify
        }
    };
    std::thread consumer([&] {
        for (int i = 1; i <= kRounds; ++i) {
            {
                std::unique_lock<std::mutex> lk(m);
                waitFor(toConsumer, lk, [&] { return given >= i; });
                taken = i;
            }
            toProducer.notify_one();
        }
    });
    for (int i = 1; i <= kRounds; ++i) {
        {
            std::lock_guard<std::mutex> g(m);
            given = i;
        }
        toConsumer.notify_one();
        std::unique_lock<std::mutex> lk(m);
        waitFor(toProducer, lk, [&] { return taken >= i; });
        if (stalls > 0)
            break;
    }
    {
        std::lock_guard<std::mutex> g(m);
        given = kRounds; // lets the consumer finish after a stall
    }
    toConsumer.notify_all();
    consumer.join();
    EXPECT_EQ(stalls, 0);
    EXPECT_EQ(taken, kRounds);
}

// A notify made before the wait began does not end it early, and the wait lasts to its deadline.
TEST(Wakeup, TimedWaitLastsToItsDeadline)
{
    std::mutex m;
    Wakeup w;
    w.notify_all();
    std::unique_lock<std::mutex> lk(m);
    const auto start = Clock::now();
    w.wait_until(lk, start + std::chrono::milliseconds(60));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(60));
    EXPECT_TRUE(lk.owns_lock());
}
