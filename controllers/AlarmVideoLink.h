#pragma once
// What the live-view handle needs of the alarm video dialog: opening the videos of an alarm's
// linkage policy, and opening one channel in an alarm window once a parked login came back.
// The dialog implements it and registers itself while it exists; the handle calls it on the
// main window's message thread, so implementations pass the work on to the GUI thread as
// queued copies.
//
// Threads: Register/Unregister on the GUI thread; Call from any thread. A call runs under the
// registry's mutex, so the dialog is not unregistered (and destroyed) during a call; a dialog
// must therefore never wait for another thread inside these operations.
#include "app/GlobalContext.h"

#include <QString>

#include <functional>

class IAlarmVideoDialog
{
public:
    virtual ~IAlarmVideoDialog() = default;
    // Opens each action's channel in its alarm window, calls its preset, links decoder outputs.
    virtual void OpenAlarmLinkVideo(ALARM_LINK_TASK task) = 0;
    // Opens a device channel in an alarm window with its caption and open time.
    virtual void PlayLinkVideo(long device, int channel, int streamType, int window, bool flag,
                               const QString &caption, qint64 openTime) = 0;
};

class CAlarmVideoLink
{
public:
    static void Register(IAlarmVideoDialog *dialog);
    // Clears the registration when it is still this dialog.
    static void Unregister(IAlarmVideoDialog *dialog);
    // Runs fn with the registered dialog under the registry's mutex; false (fn not run) when no
    // dialog exists.
    static bool Call(const std::function<void(IAlarmVideoDialog *)> &fn);
};
