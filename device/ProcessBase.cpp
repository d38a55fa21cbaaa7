/*
 * Gives a module its own thread with a queue of message copies and delivers messages by kind.
 * PostMessage puts a copy into the target's queue, by default the hub's; the target's loop in run
 * takes messages out one at a time. A hub hands each one to RouteMessage, while other instances
 * call the request, reply or notify handler. A request is also kept as pending under its sequence
 * number, so that its reply can be matched to it later. Queue, pending and parked requests each
 * have their own mutex, and none is held while a handler runs.
 */
#include "device/ProcessBase.h"

#include <QMutexLocker>

CProcessBase::CProcessBase(CProcessBase *hub, bool isHub) : m_pHub(hub), m_bIsHub(isHub)
{}

CProcessBase::~CProcessBase()
{
    // Derived classes have stopped the thread already; this only covers a base used alone.
    CProcessBase::StopProcess(-1);
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queue.clear();
    }
    {
        QMutexLocker lock(&m_pendingMutex);
        m_pending.clear();
    }
    {
        QMutexLocker lock(&m_parkedMutex);
        m_parked.clear();
    }
}

// The number is cast unchecked, so it must be a QThread::Priority value: 3, for example, is
// NormalPriority.
void CProcessBase::StartProcess(int priority)
{
    start(static_cast<QThread::Priority>(priority));
}

// A negative timeout waits without limit, otherwise it is in milliseconds, and the thread may
// still be running when this returns. Messages left in the queue are not handled.
void CProcessBase::StopProcess(int timeout)
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_bStop.store(true);
    }
    m_queueCond.notify_all();
    if (QThread::currentThread() == this)
        return; // a handler stopping its own thread: the loop ends after it returns
    const bool finished = timeout < 0 ? wait() : wait(static_cast<unsigned long>(timeout));
    if (finished) {
        // Pairs with the lock at the end of run(): everything the worker did is ordered before
        // what the caller does next (deleting the thread, for one).
        std::lock_guard<std::mutex> lock(m_queueMutex);
    }
}

int CProcessBase::RouteMessage(MODEL_MESSAGE *)
{
    return 0;
}

// The 0 makes ProcessOne send no reply for the request.
int CProcessBase::DealWithOneRequest(MODEL_MESSAGE *)
{
    return 0;
}

int CProcessBase::HandleNotify(MODEL_MESSAGE *)
{
    return 0;
}

int CProcessBase::HandleReply(MODEL_MESSAGE *, MODEL_MESSAGE *)
{
    return 0;
}

// Returns -1 when there is no message, or neither a target nor a hub. The new sequence number is
// written into the caller's message as well.
int CProcessBase::PostMessage(MODEL_MESSAGE *message, CProcessBase *target)
{
    if (!target)
        target = m_pHub;
    if (!target || !message)
        return -1;
    if (message->kind == MSG_REQUEST) {
        message->seq = m_nSeq.fetch_add(1) + 1;
        // Must come before Enqueue: the target's thread could answer at once, and a reply without
        // a pending entry is dropped.
        AddPending(message->seq, message);
    }
    target->Enqueue(message);
    return 0;
}

void CProcessBase::Enqueue(const MODEL_MESSAGE *message)
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queue.push_back(*message);
    }
    m_queueCond.notify_one();
}

void CProcessBase::MakeReply(const MODEL_MESSAGE *request, MODEL_MESSAGE *out, int result)
{
    // Both ends are read before the head is copied, so out may be the request itself. A request
    // from 3 to 7 gets a reply from 7 to 3.
    const int32_t source = request->destination;
    const int32_t destination = request->source;
    static_cast<MODEL_MESSAGE_HEAD &>(*out) = static_cast<const MODEL_MESSAGE_HEAD &>(*request);
    out->kind = MSG_REPLY;
    out->result = result;
    out->source = source;
    out->destination = destination;
}

void CProcessBase::AddPending(int seq, const MODEL_MESSAGE *message)
{
    QMutexLocker lock(&m_pendingMutex);
    m_pending[seq] = *message;
}

// Removes the entry it finds, so a second reply with the same number gets -1 and never reaches
// HandleReply.
int CProcessBase::TakePending(int seq, MODEL_MESSAGE *out)
{
    QMutexLocker lock(&m_pendingMutex);
    auto it = m_pending.find(seq);
    if (it == m_pending.end())
        return -1;
    *out = it->second;
    m_pending.erase(it);
    return 0;
}

// Keeps a copy of the request; the returned key is what TakeParked needs to fetch it, once.
int CProcessBase::ParkRequest(const MODEL_MESSAGE *request)
{
    QMutexLocker lock(&m_parkedMutex);
    const int key = m_nParkedKey.fetch_add(1) + 1;
    m_parked[key] = *request;
    return key;
}

int CProcessBase::TakeParked(int key, MODEL_MESSAGE *out)
{
    QMutexLocker lock(&m_parkedMutex);
    auto it = m_parked.find(key);
    if (it == m_parked.end())
        return -1;
    *out = it->second;
    m_parked.erase(it);
    return 0;
}

// Returns 1 when the queue was empty, which sends run into its wait, and 0 after taking a message.
// The lock ends before dispatch, so a handler can post to its own queue without deadlock.
int CProcessBase::ProcessOne()
{
    MODEL_MESSAGE message;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (m_queue.empty())
            return 1;
        message = m_queue.front();
        m_queue.pop_front();
    }

    if (m_bIsHub) {
        RouteMessage(&message);
        return 0;
    }

    switch (message.kind) {
    case MSG_REQUEST: {
        const int result = DealWithOneRequest(&message);
        // Only a nonzero result is answered here, through the hub.
        if (result != 0 && m_pHub) {
            MODEL_MESSAGE reply{};
            MakeReply(&message, &reply, result);
            m_pHub->Enqueue(&reply);
        }
        break;
    }
    case MSG_REPLY: {
        MODEL_MESSAGE pending{};
        if (TakePending(message.seq, &pending) == 0)
            HandleReply(&message, &pending);
        break;
    }
    case MSG_NOTIFY:
        HandleNotify(&message);
        break;
    default:
        break;
    }
    return 0;
}

void CProcessBase::WaitForMessage()
{
    // No timeout: Enqueue and StopProcess change the queue or the stop flag under this mutex
    // and then notify, so no wake-up is lost, and an idle thread costs nothing until then.
    std::unique_lock<std::mutex> lock(m_queueMutex);
    m_queueCond.wait(lock, [this] { return !m_queue.empty() || m_bStop.load(); });
}

void CProcessBase::run()
{
    while (!m_bStop.load()) {
        if (ProcessOne() != 0)
            WaitForMessage();
    }
    std::lock_guard<std::mutex> lock(m_queueMutex);
}

int CProcessBase::QueueLength() const
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return static_cast<int>(m_queue.size());
}

int CProcessBase::PendingCount() const
{
    QMutexLocker lock(&m_pendingMutex);
    return static_cast<int>(m_pending.size());
}

int CProcessBase::ParkedCount() const
{
    QMutexLocker lock(&m_parkedMutex);
    return static_cast<int>(m_parked.size());
}
