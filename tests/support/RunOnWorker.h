#pragma once
// Runs a call on a worker thread of its own and waits for it, handling the calling thread's
// events meanwhile: how a test reaches a method that may block (such a method refuses the GUI
// thread, as the program calls it from a model thread). The test's thread.
//
//   QCOMPARE(RunOnWorker([&] { return session.Open(window, 0); }), 0);
//
// Test macros (QCOMPARE, QVERIFY) stay outside the call: they report on the test's thread only.
#include <functional>
#include <type_traits>

// Runs `call` on a new thread and returns when it has ended.
void RunOnWorkerThread(const std::function<void()> &call);

template <class Call> auto RunOnWorker(Call call) -> decltype(call())
{
    using Result = decltype(call());
    if constexpr (std::is_void_v<Result>) {
        RunOnWorkerThread(call);
    } else {
        Result result{};
        RunOnWorkerThread([&] { result = call(); });
        return result;
    }
}
