/*
 * Keeps a pointer to the one registered playback window and lends it to callers under a mutex.
 */
#include "controllers/PlaybackDlgLink.h"

#include <mutex>

namespace {
std::mutex g_playbackDlgMutex;
IPlaybackDialog *g_playbackDlg = nullptr;
} // namespace

void CPlaybackDlgLink::Register(IPlaybackDialog *dialog)
{
    std::lock_guard<std::mutex> lock(g_playbackDlgMutex);
    g_playbackDlg = dialog;
}

void CPlaybackDlgLink::Unregister(IPlaybackDialog *dialog)
{
    std::lock_guard<std::mutex> lock(g_playbackDlgMutex);
    if (g_playbackDlg == dialog)
        g_playbackDlg = nullptr;
}

bool CPlaybackDlgLink::Call(const std::function<void(IPlaybackDialog *)> &fn)
{
    std::lock_guard<std::mutex> lock(g_playbackDlgMutex);
    if (!g_playbackDlg)
        return false;
    // The mutex is not recursive, so fn must not call Register, Unregister or Call itself.
    fn(g_playbackDlg);
    return true;
}
