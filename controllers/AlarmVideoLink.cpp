/*
 * Lends the one registered alarm video dialog to callbacks; a later Register replaces the earlier
 * dialog.
 */
#include "controllers/AlarmVideoLink.h"

#include <mutex>

namespace {
std::mutex g_alarmVideoMutex;
IAlarmVideoDialog *g_alarmVideo = nullptr;
} // namespace

void CAlarmVideoLink::Register(IAlarmVideoDialog *dialog)
{
    std::lock_guard<std::mutex> lock(g_alarmVideoMutex);
    g_alarmVideo = dialog;
}

void CAlarmVideoLink::Unregister(IAlarmVideoDialog *dialog)
{
    std::lock_guard<std::mutex> lock(g_alarmVideoMutex);
    if (g_alarmVideo == dialog)
        g_alarmVideo = nullptr;
}

bool CAlarmVideoLink::Call(const std::function<void(IAlarmVideoDialog *)> &fn)
{
    std::lock_guard<std::mutex> lock(g_alarmVideoMutex);
    if (!g_alarmVideo)
        return false;
    // Runs with the mutex held, which is not recursive, so fn must not come back to Register,
    // Unregister or Call.
    fn(g_alarmVideo);
    return true;
}
