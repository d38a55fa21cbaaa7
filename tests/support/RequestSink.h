#pragma once
// Collects the messages the device logic addresses to the GUI, so that tests can wait for them
// and inspect them.
//
//   CLogicMdl hub(factory);
//   RequestSink sink;
//   sink.Attach(&hub);                       // the hub's GUI callback now fills the sink
//   hub.PostGuiRequest(&request);
//   MODEL_MESSAGE reply;
//   QVERIFY(sink.WaitFor(CMD_START_TALK, MSG_REPLY, &reply));
//
// Messages that GUI-side code puts straight into the application context's inbox are collected
// too when the sink drains the inbox (SetDrainInbox(true)); they arrive as heads with source and
// destination zero.
//
// Pages tested without the device logic: CaptureGuiRequests() installs the GUI request hook
// (app/RequestHook.h), so every request the page posts is collected as a message from
// MODULE_GUI (destination 0) instead of reaching a hub:
//   RequestSink posted;
//   posted.CaptureGuiRequests();
//   ... click in the page ...
//   QCOMPARE(posted.Matching(CMD_PTZ_CONTROL).size(), 1);
#include "app/ModelMessage.h"

#include <QList>
#include <QPointer>

#include <condition_variable>
#include <functional>
#include <mutex>

class CLogicMdl;

class RequestSink
{
public:
    using Predicate = std::function<bool(const MODEL_MESSAGE &)>;
    // Only a hang guard: a wait ends as soon as its message is there. Generous for a loaded
    // machine under a sanitizer.
    static constexpr int kDefaultTimeoutMs = 30000;

    RequestSink() = default;
    ~RequestSink();
    RequestSink(const RequestSink &) = delete;
    RequestSink &operator=(const RequestSink &) = delete;

    // Registers the sink as the hub's GUI callback; the destructor unregisters it while the hub
    // lives.
    void Attach(CLogicMdl *hub);
    void Detach();
    // Collects what the GUI posts (see above); the destructor removes the hook.
    void CaptureGuiRequests();
    // A GUI callback for hubs the sink is not attached to: user is the sink.
    static int Callback(MODEL_MESSAGE *message, void *user);

    // Also move every message of the application context's inbox into the sink whenever the
    // sink is read or waited on.
    void SetDrainInbox(bool drain) { m_drainInbox = drain; }

    // Called with every collected message on the thread that delivers it (the hub's), after it
    // was collected; set before the sink is attached.
    void SetObserver(std::function<void(const MODEL_MESSAGE &)> observer)
    {
        m_observer = std::move(observer);
    }

    void Add(const MODEL_MESSAGE &message);
    void Clear();
    QList<MODEL_MESSAGE> Messages();
    int Count();
    // Messages with this command and kind (kind -1: any).
    QList<MODEL_MESSAGE> Matching(int command, int kind = -1);

    // Waits until a collected message satisfies pred (also one collected earlier); copies the
    // first such message into out. False after timeoutMs. Runs pending events of the calling
    // thread while it waits.
    bool WaitFor(const Predicate &pred, MODEL_MESSAGE *out = nullptr,
                 int timeoutMs = kDefaultTimeoutMs);
    bool WaitFor(int command, int kind, MODEL_MESSAGE *out = nullptr,
                 int timeoutMs = kDefaultTimeoutMs);
    // Waits until at least count messages were collected.
    bool WaitForCount(int count, int timeoutMs = kDefaultTimeoutMs);

private:
    void DrainInbox();

    std::mutex m_mutex; // standard types so that thread checkers see the waits
    std::condition_variable m_cond;
    QList<MODEL_MESSAGE> m_messages;
    QPointer<CLogicMdl> m_hub;
    bool m_drainInbox = false;
    std::function<void(const MODEL_MESSAGE &)> m_observer;
    bool m_capturing = false;
};
