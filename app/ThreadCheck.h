#pragma once
// Checks of which thread runs a method. Any thread may call them.
//
// CORVANE_ASSERT_GUI_THREAD() opens every method that touches widgets or other GUI-only state;
// CORVANE_ASSERT_NOT_GUI_THREAD() opens every method that may block (network, disk, waiting for
// another thread), which would freeze the windows. A breach is written to the log with the
// method's name; when CORVANE_THREAD_CHECKS=fatal is set (the test suite sets it) it also aborts,
// so a test that takes a wrong path fails where it happens.
//
// Without an application object there is no GUI thread yet: the checks pass.

namespace ThreadCheck {
// True when called on the thread of the application object (or when there is none).
bool OnGuiThread();
// Reports a breach: where is the method's name, wantGui what the method needs.
void Breach(const char *where, bool wantGui);
} // namespace ThreadCheck

#define CORVANE_ASSERT_GUI_THREAD()                                                                \
    do {                                                                                           \
        if (!ThreadCheck::OnGuiThread())                                                           \
            ThreadCheck::Breach(Q_FUNC_INFO, true);                                                \
    } while (0)

#define CORVANE_ASSERT_NOT_GUI_THREAD()                                                            \
    do {                                                                                           \
        if (ThreadCheck::OnGuiThread())                                                            \
            ThreadCheck::Breach(Q_FUNC_INFO, false);                                               \
    } while (0)
