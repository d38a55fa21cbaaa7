#pragma once
// What the live-view handle needs of the electronic map dialog: making a device's alarm marker
// blink or stop. The map dialog implements it and registers itself while it exists; the handle
// calls it on the main window's message thread, so implementations emit queued signals.
//
// Threads: Register/Unregister on the GUI thread; Call from any thread, under the registry's
// mutex (the dialog is not destroyed during a call and must not wait for another thread in it).
#include <functional>

class IEmapDialog
{
public:
    virtual ~IEmapDialog() = default;
    // The marker with key device * 1024 + channelType * 512 + channel blinks (state 1) or stops
    // (state 0); channel type 1 is a video channel, 0 an alarm input.
    virtual void EmapAlarm(long device, int channel, int channelType, int state) = 0;
    // Every alarm marker of the device stops.
    virtual void AllAlarmMiss(long device, int alarmInputs) = 0;
};

class CEmapLink
{
public:
    static void Register(IEmapDialog *dialog);
    // Clears the registration when it is still this dialog.
    static void Unregister(IEmapDialog *dialog);
    // Runs fn with the registered dialog under the registry's mutex; false when none exists.
    static bool Call(const std::function<void(IEmapDialog *)> &fn);
};
