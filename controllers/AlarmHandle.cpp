#include "controllers/AlarmHandle.h"

#include "app/GlobalContext.h"
#include "app/messages/AlarmMessages.h"
#include "store/AlarmLinkConfig.h"
#include "store/DataCenter.h"

#include <QDeadlineTimer>

#include <memory>
#include <mutex>

namespace {

std::mutex g_instanceLock;
CAlarmHandle *g_instance = nullptr;

enum { ALARM_INPUT = 0, ALARM_DISK_FULL = 4, ALARM_DISK_ERROR = 5 };

// The alarm-list entry of an alarm: channel, alarm type, device and time; the state word 0.
NoticeEvent AlarmNotice(const DeviceAlarmEvent &alarm)
{
    NoticeEvent notice;
    notice.noticeKind = alarm.alarmType;
    notice.channel = alarm.channel;
    notice.deviceId = alarm.deviceId;
    notice.time = alarm.time;
    return notice;
}

} // namespace

CAlarmHandle *CAlarmHandle::GetInstance()
{
    std::lock_guard<std::mutex> lock(g_instanceLock);
    if (!g_instance)
        g_instance = new CAlarmHandle;
    return g_instance;
}

void CAlarmHandle::ReleaseInstance()
{
    CAlarmHandle *handle = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_instanceLock);
        handle = g_instance;
        g_instance = nullptr;
    }
    delete handle;
}

void CAlarmHandle::PushToInstance(const DeviceAlarmEvent &alarm)
{
    // Held across the push: a release waits for it, and the handle it deletes is no longer
    // found here afterwards.
    std::lock_guard<std::mutex> lock(g_instanceLock);
    if (g_instance)
        g_instance->PushAlarm(alarm);
}

CAlarmHandle::CAlarmHandle()
{
    Start(QThread::InheritPriority);
}

CAlarmHandle::~CAlarmHandle()
{
    Stop(ULONG_MAX);
}

void CAlarmHandle::Start(QThread::Priority priority)
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_bStop = false;
    }
    start(priority);
}

bool CAlarmHandle::Stop(unsigned long timeoutMs)
{
    {
        // Under the queue's lock: the thread either sees the flag or is already waiting.
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queue.clear();
        m_bStop = true;
        m_queued.notify_all();
    }
    if (!wait(timeoutMs == ULONG_MAX ? QDeadlineTimer(QDeadlineTimer::Forever)
                                     : QDeadlineTimer(qint64(timeoutMs))))
        return false;
    // The thread's last step was to let go of the queue's lock; taking it once more orders all
    // it did before whatever the caller does next (such as destroying the handle) in a way a
    // race checker sees, which the thread's end inside Qt is not.
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return true;
}

void CAlarmHandle::SetReceivers(Receivers receivers)
{
    std::lock_guard<std::mutex> lock(m_receiverMutex);
    m_receivers = std::move(receivers);
}

CAlarmHandle::Receivers CAlarmHandle::CopyReceivers()
{
    std::lock_guard<std::mutex> lock(m_receiverMutex);
    return m_receivers;
}

void CAlarmHandle::PushAlarm(const DeviceAlarmEvent &alarm)
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_queue.push_back(alarm);
    // Under the lock, so that whoever takes it next (such as the handle's end) comes after.
    m_queued.notify_all();
}

void CAlarmHandle::PushMessage(const MODEL_MESSAGE_HEAD &message)
{
    if (message.command == EVT_DEVICE_ALARM)
        PushAlarm(DeviceAlarmEvent::Decode(message));
}

int CAlarmHandle::QueuedCount()
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return int(m_queue.size());
}

bool CAlarmHandle::TakeAlarm(DeviceAlarmEvent *out)
{
    std::unique_lock<std::mutex> lock(m_queueMutex);
    // Asleep until an alarm is queued or the thread is stopped (no polling: an idle program
    // wakes nobody).
    m_queued.wait(lock, [this] { return m_bStop || !m_queue.empty(); });
    if (m_bStop)
        return false;
    *out = std::move(m_queue.front());
    m_queue.pop_front();
    return true;
}

void CAlarmHandle::run()
{
    DeviceAlarmEvent alarm;
    while (TakeAlarm(&alarm))
        HandleAlarm(alarm);
}

void CAlarmHandle::HandleAlarm(const DeviceAlarmEvent &alarm)
{
    const Receivers receivers = CopyReceivers();
    // Disk alarms have no linkage: they go to the alarm list at begin and end.
    if (alarm.alarmType == ALARM_DISK_FULL || alarm.alarmType == ALARM_DISK_ERROR) {
        if (receivers.notice)
            receivers.notice(AlarmNotice(alarm));
        return;
    }
    CDataCenter *store = CDataCenter::GetInstance();
    if (!store->GetDevice(alarm.deviceId))
        return;

    bool entry = store->GetSystemSettings().alarm.acceptAll;
    std::shared_ptr<CAlarmLinkPolicy> policy;
    store->LockAlarmLinkConfig();
    const int16_t channelType = alarm.alarmType == ALARM_INPUT ? 1 : 0;
    if (CAlarmLinkEntry *source = store->GetAlarmLinkConfig()->FindEntry(
            uint32_t(alarm.deviceId), int16_t(alarm.channel), channelType)) {
        CAlarmLinkPolicy *found = source->GetPolicy(int16_t(alarm.alarmType));
        if (found && !found->IsEmpty())
            policy.reset(found->Clone());
    }
    store->UnlockAlarmLinkConfig();

    if (policy) {
        // Also at the alarm's end, so that its e-map marker stops.
        entry = true;
        ALARM_LINK_TASK task;
        task.device = alarm.deviceId;
        task.channel = alarm.channel;
        task.alarmType = alarm.alarmType;
        task.policy = policy;
        if (receivers.linkage)
            receivers.linkage(task, alarm.state);
    }
    if (entry && alarm.state == 1 && receivers.notice)
        receivers.notice(AlarmNotice(alarm));
}
