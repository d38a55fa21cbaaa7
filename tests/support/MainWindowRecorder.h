#pragma once
// The main window as the GUI handles see it, for their tests. Start makes the handles with the
// recorder's request sink and connects their signals (directly, on the emitting thread) to
// operations that record every signal as a line of text ("SetWndTitle 2 0 Gate:Door"); Stop
// releases the handles, as the main window's close-all does. Pages tested with it get Sink() as
// their request sink. Every posted message is recorded; it
// forwards requests to a real hub as the main window does (a pending copy under a new sequence
// number, then CLogicMdl::PostGuiRequest), registers the hub's GUI callback that fills the
// application context's inbox, and runs the main window's message loop on a thread of its own:
// one inbox message at a time, replies (with their pending request) handed to CRealPlayHandle,
// CConfigureHandle or (start and stop playback) CPlaybackHandle, events to CRealPlayHandle, alarms to CAlarmHandle, notices recorded. Every
// dispatched event is also recorded as "Handled <code> <result>" after its handler returned; the
// alarm handle's linkage runs, which do not pass the inbox, as "Linkage <result>".
//
//   MainWindowRecorder gui;
//   gui.Start(hub.get());                  // the handles post to the recorder until Stop
//   CRealPlayHandle::GetInstance()->OpenVideo(dev, 1, 0, 2, 1);
//   QVERIFY(gui.WaitCalls("SetWndTitle 2 0", 1));
//
// Threads: the recording operations from any thread; the rest from the test's thread.
#include "controllers/ModelRequestSink.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CLogicMdl;
class CPlayWndInfo;

class MainWindowRecorder
{
public:
    // Only a hang guard (see RequestSink::kDefaultTimeoutMs).
    static constexpr int kWaitMs = 30000;

    MainWindowRecorder() = default;
    ~MainWindowRecorder();
    MainWindowRecorder(const MainWindowRecorder &) = delete;
    MainWindowRecorder &operator=(const MainWindowRecorder &) = delete;

    // hub null: requests are recorded (and get sequence numbers) but go nowhere.
    void Start(CLogicMdl *hub);
    // Ends the message loop, releases the handles and unregisters from the hub.
    void Stop();

    // While held, posted messages are recorded but kept back from the hub; Release sends them
    // in order.
    void Hold();
    void Release();

    // Posted messages with this command (-1: all), in order.
    QList<MODEL_MESSAGE_HEAD> Posted(int command = -1);
    // Recorded calls that start with prefix.
    QStringList Calls(const QString &prefix = QString());
    // Heads handed to InsertAlarmInfo (alarm true) or InsertOperateInfo.
    QList<MODEL_MESSAGE_HEAD> Notices(bool alarm);
    void Clear();

    bool WaitCalls(const QString &prefix, int count, int ms = kWaitMs);
    bool WaitPosted(int command, int count, int ms = kWaitMs);

    // What the handles and pages post through (the recorder's PostModelRequest).
    ModelRequestSink Sink();

    // The request entry, and what the handles' signals record
    int PostModelRequest(MODEL_MESSAGE_HEAD *message);
    void InsertAlarmInfo(MODEL_MESSAGE_HEAD message);
    void InsertOperateInfo(MODEL_MESSAGE_HEAD message);
    void StartReconnectTimer();
    void SetWndBtnState(int window, int button, int state);
    void ResetWnd(int window, int kind);
    void SetActiveWnd(int window);
    void SetWndTitle(int window, int kind, const QString &text);
    void SetWndMessage(int window, int kind, const QString &text);
    void FreshRtMonitor(int window);
    void RefreshWndBtnStatus(CPlayWndInfo *window);
    void ShowAlarmVideoDlg();
    void ShowEmap();
    void CreateDevChannelItem(long device, int channels, int alarmOutputs, bool logged);
    void SetDevImage(long device, int state, bool refresh);
    void SetChannelImage(long device, int index, int state, bool camera, bool flag);
    void InsertDeviceToPlaybackDlg(long device, int flag);
    void DelGroupDevFromPlaybackDlg(long device, long group, int flag);
    void NotifyDeviceUpdated(long device);
    void NotifyDeviceLogined(long device);
    void ShowTipMessage(const QString &text, bool show);
    void SetFunctionParam(int window, int param);
    void HandleDeviceState(long device);

private:
    static int GuiCallback(MODEL_MESSAGE *message, void *user);
    void Record(const QString &line);
    void Loop();
    void Dispatch(const MODEL_MESSAGE_HEAD &message);
    void PushAlarm(const MODEL_MESSAGE_HEAD &message);
    bool WaitUntil(const std::function<bool()> &done, int ms);
    // Makes the handles with the recorder's sink and connects their signals.
    void CreateHandles();

    CLogicMdl *m_hub = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex; // standard types so that thread checkers see the waits
    std::condition_variable m_cond;
    QStringList m_calls;
    QList<MODEL_MESSAGE_HEAD> m_posted;
    QList<MODEL_MESSAGE_HEAD> m_held;
    QList<MODEL_MESSAGE_HEAD> m_alarmNotices;
    QList<MODEL_MESSAGE_HEAD> m_operateNotices;
    bool m_hold = false;
};
