/*
 * Compares the calling thread with the application object's thread and turns a reported mismatch
 * into a critical log line or, on request, an abort.
 */
#include "app/ThreadCheck.h"
#include "app/LogCategories.h"

#include <QCoreApplication>
#include <QThread>
#include <QtGlobal>

#include <cstdlib>
#include <cstring>

namespace ThreadCheck {

bool OnGuiThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return !app || app->thread() == QThread::currentThread();
}

void Breach(const char *where, bool wantGui)
{
    // Without an application object there is no GUI thread a blocking call could freeze.
    if (!wantGui && !QCoreApplication::instance())
        return;
    const char *mode = std::getenv("CORVANE_THREAD_CHECKS");
    // Only the exact word counts; unset or any other value just logs.
    const bool fatal = mode && std::strcmp(mode, "fatal") == 0;
    const char *text = wantGui ? "%s runs on a thread other than the GUI thread"
                               : "%s may block and runs on the GUI thread";
    // qFatal does not return, so the log call below serves the other modes.
    if (fatal)
        qFatal(text, where);
    qCCritical(lcApp, text, where);
}

} // namespace ThreadCheck
