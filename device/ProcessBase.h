#pragma once
// The thread base of the device logic: the hub and each model run one of these. A thread owns
// a queue of messages that it handles one at a time, the requests it sent and waits to hear
// back from (pending map, by seq), and the requests it put aside until a sub-request is
// answered (parked map, by key).
//
// Derived classes must call StopProcess(-1) in their own destructor: the worker loop calls
// their handlers, so it has to be finished before their members go away. The base destructor
// stops the thread too, as a last line, so a QThread is never destroyed while running.
#include "app/ModelMessage.h"

#include <QMutex>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

class CProcessBase : public QThread
{
public:
    CProcessBase(CProcessBase *hub, bool isHub);
    ~CProcessBase() override;

    // QThread::start with that priority (7 = inherit the caller's).
    virtual void StartProcess(int priority);
    // Sets the stop flag and waits for the thread for up to timeout ms (-1: without limit).
    // After it returned with the thread finished, no handler of this thread runs any more.
    virtual void StopProcess(int timeout);
    // Only the hub overrides it.
    virtual int RouteMessage(MODEL_MESSAGE *message);
    // A non-zero result is sent back at once as the result of the reply; 0 means the handler
    // has replied itself or will reply later.
    virtual int DealWithOneRequest(MODEL_MESSAGE *message);
    virtual int HandleNotify(MODEL_MESSAGE *message);
    virtual int HandleReply(MODEL_MESSAGE *reply, MODEL_MESSAGE *pendingRequest);

    // Sends a message to target (null: this thread's hub). A request first gets the next seq of
    // this thread (written into the caller's record) and a copy in the pending map. Returns 0,
    // or -1 when there is neither a target nor a hub (nothing is sent then).
    int PostMessage(MODEL_MESSAGE *message, CProcessBase *target = nullptr);
    // Appends a copy of the message to this thread's queue.
    void Enqueue(const MODEL_MESSAGE *message);
    // Builds the reply to request in out: the request's head, kind MSG_REPLY, the result, and
    // source and destination swapped. out may be the request itself.
    static void MakeReply(const MODEL_MESSAGE *request, MODEL_MESSAGE *out, int result);

    void AddPending(int seq, const MODEL_MESSAGE *message);
    // Moves the pending copy of seq into out: 0, or -1 when there is none (out unchanged).
    int TakePending(int seq, MODEL_MESSAGE *out);
    // Puts a copy of the request aside under a new key and returns the key (first key 1).
    int ParkRequest(const MODEL_MESSAGE *request);
    // Moves the parked request of key into out: 0, or -1 when there is none (out unchanged).
    int TakeParked(int key, MODEL_MESSAGE *out);

    // Handles the first queued message: 0 when one was handled, 1 when the queue was empty.
    int ProcessOne();

    CProcessBase *Hub() const { return m_pHub; }
    bool IsHub() const { return m_bIsHub; }
    bool IsStopping() const { return m_bStop.load(); }
    int QueueLength() const;
    int PendingCount() const;
    int ParkedCount() const;

protected:
    void run() override;

private:
    // Waits until the queue is non-empty or the thread is stopped.
    void WaitForMessage();

    std::atomic<bool> m_bStop{false};
    CProcessBase *m_pHub;
    bool m_bIsHub;

    // A standard mutex and condition here: the idle thread waits on the queue, and the wait
    // has to be visible to thread checkers, which do not see inside Qt's wait condition.
    std::deque<MODEL_MESSAGE> m_queue;
    mutable std::mutex m_queueMutex;
    std::condition_variable m_queueCond;

    std::map<int, MODEL_MESSAGE> m_pending;
    mutable QMutex m_pendingMutex;
    std::atomic<int> m_nSeq{0};

    std::map<int, MODEL_MESSAGE> m_parked;
    mutable QMutex m_parkedMutex;
    std::atomic<int> m_nParkedKey{0};
};
