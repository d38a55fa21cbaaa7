#pragma once
// The thread that turns device alarms into alarm-linkage runs and alarm-list entries. The main
// window's message thread hands every EVT_DEVICE_ALARM to PushMessage and goes on at once; this
// thread looks the alarm source up in the alarm-linkage store, registers a linkage task in the
// application context and posts EVT_ALARM_LINKAGE and EVT_NOTICE straight into the GUI inbox,
// where the live-view handle and the alarm list pick them up. The lookup may wait for the
// store's alarm-link lock without holding up other GUI messages.
//
// Threads: GetInstance, ReleaseInstance, PushMessage, Start and Stop from any thread (the
// message thread pushes, the main window's close-all releases); the handling on the handle's
// own thread. The queue mutex is never held together with the alarm-link lock.
#include "app/ModelMessage.h"

#include <QMutex>
#include <QDeadlineTimer>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <climits>
#include <deque>

class CAlarmHandle : public QThread
{
public:
    // Created, with its thread started, on first use by any thread.
    static CAlarmHandle *GetInstance();
    // Stops the thread (queued alarms are dropped), waits for it and deletes the handle.
    static void ReleaseInstance();

    ~CAlarmHandle() override;

    // Appends a copy of an alarm event to the queue.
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
    // Moves the oldest message into out: 0, or -1 when the queue is empty.
    int TakeMessage(MODEL_MESSAGE_HEAD *out);
    void HandleAlarm(const MODEL_MESSAGE_HEAD &message);

    std::atomic<bool> m_bStop{false};
    QMutex m_queueMutex;
    QWaitCondition m_queued; // a message was queued, or the thread is to stop
    std::deque<MODEL_MESSAGE_HEAD> m_queue;
};
