/*
 * Lends the one registered map dialog to callbacks, which run with the mutex held and must not
 * call back into this class.
 */
#include "controllers/EmapLink.h"

#include <mutex>

namespace {
std::mutex g_emapMutex;
IEmapDialog *g_emap = nullptr;
} // namespace

void CEmapLink::Register(IEmapDialog *dialog)
{
    std::lock_guard<std::mutex> lock(g_emapMutex);
    g_emap = dialog;
}

void CEmapLink::Unregister(IEmapDialog *dialog)
{
    std::lock_guard<std::mutex> lock(g_emapMutex);
    // A dialog replaced by a later Register must not clear its successor.
    if (g_emap == dialog)
        g_emap = nullptr;
}

bool CEmapLink::Call(const std::function<void(IEmapDialog *)> &fn)
{
    std::lock_guard<std::mutex> lock(g_emapMutex);
    if (!g_emap)
        return false;
    fn(g_emap);
    return true;
}
