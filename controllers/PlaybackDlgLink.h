#pragma once
// What the playback handle needs of the playback window: the status line of a download in the
// download list, and putting a playback window's buttons back to idle. The playback window
// implements it and registers itself while it exists; the handle calls it on the main window's
// message thread and on the GUI thread, so implementations pass the work on to the GUI thread
// as queued copies.
//
// Threads: Register/Unregister on the GUI thread; Call from any thread. A call runs under the
// registry's mutex, so the window is not unregistered (and destroyed) during a call; a window
// must therefore never wait for another thread inside these operations.
#include <QString>

#include <functional>

class IPlaybackDialog
{
public:
    virtual ~IPlaybackDialog() = default;
    // Download states: 0 waiting, 1 downloading, 4 failed.
    virtual void FlushDownLoadStatus(int sessionId, int state, const QString &text) = 0;
    // Playback windows 0-3; any other value does nothing.
    virtual void ResetWndBtnStatus(int window) = 0;
};

class CPlaybackDlgLink
{
public:
    static void Register(IPlaybackDialog *dialog);
    // Clears the registration when it is still this dialog.
    static void Unregister(IPlaybackDialog *dialog);
    // Runs fn with the registered dialog under the registry's mutex; false (fn not run) when no
    // dialog exists.
    static bool Call(const std::function<void(IPlaybackDialog *)> &fn);
};
