#pragma once
// What the GUI request handles and the pages below the main window need of the main window:
// the one request entry, the notice entries and the operations that emit the window's signals.
// The main window (mainwindow/MainWidget) implements it and stores itself in g_pMainWidget at
// the start of its construction; tests install a recorder of their own.
//
// Threads: every operation may be called from any thread (the GUI thread, the main window's
// message thread, the recording-stop thread). Those that show something emit a signal of the
// window, which Qt queues to the GUI thread when the caller is another thread; texts and
// numbers cross as copies.
#include "app/ModelMessage.h"

#include <QString>

class CPlayWndInfo;

class IMainWindow
{
public:
    virtual ~IMainWindow() = default;

    // The entry of every GUI request and notification. A request gets a sequence number,
    // written back into the caller's message, and a pending copy. Returns 0.
    virtual int PostModelRequest(MODEL_MESSAGE_HEAD *message) = 0;

    // Alarm notice (flag 1) and system-information notice (flag 0, text at a56) for the alarm
    // list and ticker.
    virtual void InsertAlarmInfo(MODEL_MESSAGE_HEAD message) = 0;
    virtual void InsertOperateInfo(MODEL_MESSAGE_HEAD message) = 0;

    // Live grid and alarm video window (kind 0 live, 1 alarm).
    virtual void StartReconnectTimer() = 0;
    // button: a Btn_type_EX value of the video-window grid; state -1 unavailable, 0 off, 1 on.
    virtual void SetWndBtnState(int window, int button, int state) = 0;
    virtual void ResetWnd(int window, int kind) = 0;
    virtual void SetActiveWnd(int window) = 0;
    virtual void SetWndTitle(int window, int kind, const QString &text) = 0;
    virtual void SetWndMessage(int window, int kind, const QString &text) = 0;
    virtual void FreshRtMonitor(int window) = 0;
    // window: one of the context's window records, which live as long as the program.
    virtual void RefreshWndBtnStatus(CPlayWndInfo *window) = 0;
    virtual void ShowAlarmVideoDlg() = 0;
    virtual void ShowEmap() = 0;

    // Device tree, by device id (the tree finds its own item).
    virtual void CreateDevChannelItem(long device, int channels, int alarmOutputs, bool logged) = 0;
    virtual void SetDevImage(long device, int state, bool refresh) = 0;
    virtual void SetChannelImage(long device, int index, int state, bool camera, bool flag) = 0;

    // Playback window's device list, device pages.
    virtual void InsertDeviceToPlaybackDlg(long device, int flag) = 0;
    virtual void DelGroupDevFromPlaybackDlg(long device, long group, int flag) = 0;
    virtual void NotifyDeviceUpdated(long device) = 0;
    virtual void NotifyDeviceLogined(long device) = 0;

    // A corner tip, only when show is true.
    virtual void ShowTipMessage(const QString &text, bool show) = 0;

    // Used by the live-view handle. The live grid's per-window function parameter (set back to
    // 0 before every open, for alarm-window numbers too), and a device-state event handed on
    // to the live-view side panel, which updates the device tree from it. Defaults do nothing
    // so that implementations without a grid or side panel need not override them.
    virtual void SetFunctionParam(int window, int param)
    {
        Q_UNUSED(window)
        Q_UNUSED(param)
    }
    virtual void HandleRtMonitorMessage(MODEL_MESSAGE_HEAD message) { Q_UNUSED(message) }
};

// The main window while it exists (null before and after); set by the window itself.
extern IMainWindow *g_pMainWidget;
