#pragma once
// The client's core under the windows: it loads the device libraries, creates the decode
// channels and the device-logic hub, registers the GUI callback that drops the hub's messages
// into the application context's inbox, owns the message thread that hands them on to their
// receivers (CMessageDispatcher), and is the one request entry of the GUI. It connects the GUI
// handles (live view, configuration, alarms) and the store to the dispatch; the windows fill in
// their own receivers. At shut-down it stops the manual recordings and ends the device logic.
// The main window owns one and hands its dispatch on to the pages.
//
// Threads: construction, Start, StopManualRecordings and Shutdown on the GUI thread;
// PostModelRequest from any thread (GUI, message thread, the recording-stop thread).
#include "mainwindow/MessageDispatcher.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class CLogicMdl;
class CMyThread;
struct NoticeEvent;

class CClientCore
{
public:
    // Loads the device libraries, creates the decode channels and the hub; empty: the program's
    // own (SDKInfo.xml of the program, 80 decode channels, the program's models). It may give
    // null: a core without device logic, whose requests go nowhere.
    using HubFactory = std::function<CLogicMdl *()>;

    explicit CClientCore(HubFactory createHub = HubFactory());
    ~CClientCore(); // Shutdown
    CClientCore(const CClientCore &) = delete;
    CClientCore &operator=(const CClientCore &) = delete;

    // Where the alarm handle hands its alarm-list notices (on its own thread); set before Start.
    void SetAlarmNoticeReceiver(std::function<void(const NoticeEvent &)> receiver)
    {
        m_alarmNoticeReceiver = std::move(receiver);
    }

    // Connects the GUI handles and the store to the dispatch, starts the message thread, creates
    // the hub and registers the GUI callback, then tells the device logic of every device of the
    // store (CMD_DEVICE_ADDED in store order), so that the login model logs them in.
    void Start();

    // The entry of every GUI request and notification. A request gets a sequence number,
    // written back into the caller's message, and a pending copy. Returns 0.
    int PostModelRequest(MODEL_MESSAGE_HEAD *message);
    // Drops a copy of a hub message into the context's inbox (the hub's thread).
    static int ModelMessageCallback(MODEL_MESSAGE *message, void *user);

    CMessageDispatcher &Dispatcher() { return m_dispatcher; }
    // The hub, for the GUI thread (which alone creates and deletes it); null after Shutdown.
    CLogicMdl *LogicMdl() const { return m_pLogicMdl; }

    // CMD_DEVICE_ADDED for every device of the store, in store order.
    void NotifyAllDevicesAdded();
    // Posts CMD_STOP_RECORD for every manual recording until none is left, waiting at most
    // kRecordingStopLimitMs (a recording whose stop never comes must not hold the shut-down).
    void StopManualRecordings();
    void CancelRecordingStop() { m_bRecordingStopCancelled = true; }
    static constexpr int kRecordingStopLimitMs = 15000;

    // Ends the device logic: the alarm handle, the playback sessions, the hub (so that nothing
    // new reaches the inbox; requests posted from then on go nowhere), the message thread, the
    // GUI handles and the decode channels the core created. Only the first call does anything.
    void Shutdown();

private:
    void InitDeviceLogic();
    void ConnectReceivers();
    static int RecordingStopThread(void *user);

    HubFactory m_createHub;
    std::function<void(const NoticeEvent &)> m_alarmNoticeReceiver;
    CMessageDispatcher m_dispatcher;
    // Written on the GUI thread under m_hubLock; PostModelRequest, on any thread, holds the lock
    // while it hands a message to the hub, so Shutdown never deletes a hub in use.
    CLogicMdl *m_pLogicMdl = nullptr;
    std::mutex m_hubLock;
    bool m_pLogicMdlCreated = false; // the program's own libraries and decode channels
    bool m_bShutDown = false;
    std::unique_ptr<CMyThread> m_pRecordingStopThread;
    std::atomic<bool> m_bRecordingStopCancelled{false};
};
