#pragma once
// What the monitor-task runner (CProcessMonitorProject) needs of the live-view windows: whether
// a window is free for the tour, what it shows, and opening and closing channels in it. The
// runner calls these on its own thread; an implementation must allow that.
#include <string>

class XMLChannel;

class IMonitorProjectHandler
{
public:
    // True when the window shows something the tour must leave alone (or has no slot).
    virtual bool IsWndOccupied(int window) = 0;
    // Closes windows 0 .. count-1, whatever they show; 0.
    virtual int CloseWnds(int count) = 0;
    // "device:channel" of what the window shows; empty for a window without a slot.
    virtual std::string GetWndChannel(int window) = 0;
    // Opens the channel in the window unless it shows it already; 0, -1 without a slot.
    virtual int OpenChannel(XMLChannel *channel, int window) = 0;
    // Kept for the interface's layout; never called. 0.
    virtual int ReservedCommand(int a, int b, int c, int d) = 0;
    // Closes the window unless it shows that channel as someone else's video; 0.
    virtual int StopWndChannel(int deviceId, int channel, int window) = 0;

protected:
    // Never deleted through the interface.
    ~IMonitorProjectHandler() = default;
};
