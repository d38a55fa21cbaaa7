#pragma once
// The thread that turns device alarms into alarm-linkage runs and alarm-list entries. The
// message thread hands every device alarm to PushAlarm and goes on at once; this thread looks
// the alarm source up in the alarm-linkage store and hands the linkage run (with its task: the
// source's policy copied) and then the alarm-list notice straight to their receivers (the
// live-view handle and the main window, set by the client core): an alarm crosses the GUI inbox
// once. The lookup may wait for the store's alarm-link lock without holding up other GUI
// messages.
//
// Threads: GetInstance, ReleaseInstance, PushToInstance, PushAlarm, PushMessage, SetReceivers,
// Start and Stop from any thread (the message thread pushes, the client core's shut-down
// releases); the handling, and with it the receivers, on the handle's own thread. The queue mutex
// is never held together with the alarm-link lock, and no lock of the handle is held while a
// receiver runs. The queue's lock and wake-up are standard ones, so that a race checker sees the
// waiting thread let go of the lock (a wait inside an unchecked library hides that).
#include "app/ModelMessage.h"
#include "app/messages/AlarmMessages.h"

#include <QThread>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

struct ALARM_LINK_TASK;

class CAlarmHandle : public QThread
{
public:
    // Created, with its thread started, on first use by any thread.
    static CAlarmHandle *GetInstance();
    // Stops the thread (queued alarms are dropped), waits for it and deletes the handle.
    static void ReleaseInstance();
    // Appends an alarm to the queue of the handle that exists, if any; never creates one. For a
    // thread that may push while another releases the handle: the push ends before the handle is
    // taken away, and one made after that is dropped as the queue is.
    static void PushToInstance(const DeviceAlarmEvent &alarm);

    ~CAlarmHandle() override;

    // Who gets what the handle makes of an alarm, called on the handle's thread in this order:
    // the linkage run of a linked source (its task, and the alarm's state: 1 began, 0 ended),
    // then the alarm-list notice. An empty receiver drops its part.
    struct Receivers
    {
        std::function<void(const ALARM_LINK_TASK &task, int alarmState)> linkage;
        std::function<void(const NoticeEvent &)> notice;
    };
    void SetReceivers(Receivers receivers);

    // Appends an alarm to the queue.
    void PushAlarm(const DeviceAlarmEvent &alarm);
    // The same for an EVT_DEVICE_ALARM message; other messages are dropped.
    void PushMessage(const MODEL_MESSAGE_HEAD &message);

    virtual void Start(QThread::Priority priority);
    // Empties the queue, sets the stop flag and waits up to timeoutMs (ULONG_MAX: no limit);
    // true when the thread has ended.
    virtual bool Stop(unsigned long timeoutMs);

    int QueuedCount();

protected:
    void run() override;

private:
    CAlarmHandle();
    // Waits until an alarm is queued or the thread is to stop; moves the oldest alarm into out
    // and returns true, or false when the thread is to stop.
    bool TakeAlarm(DeviceAlarmEvent *out);
    void HandleAlarm(const DeviceAlarmEvent &alarm);
    Receivers CopyReceivers();

    std::atomic<bool> m_bStop{false}; // changed under m_queueMutex
    std::mutex m_queueMutex;
    std::condition_variable m_queued; // an alarm was queued, or the thread is to stop
    std::deque<DeviceAlarmEvent> m_queue;
    std::mutex m_receiverMutex; // guards m_receivers only; copied out before a call
    Receivers m_receivers;
};
