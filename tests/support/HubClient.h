#pragma once
// The GUI's end of a hub in tests: posts GUI messages (a request gets the next sequence number),
// waits for replies and events in a request sink, and logs devices in the way the program does
// (the device joins the login model's retry queue, then the GUI asks for the login). The test's
// thread, except the lost-device answer, which runs on the hub's thread.
//
//   HubClient gui;
//   gui.Attach(hub.get());
//   QVERIFY(gui.QueueForLogin(device));
//   QCOMPARE(gui.Request(LoginDeviceRequest{device}), 0);
#include "RequestSink.h"
#include "app/ModelMessage.h"
#include "device/LoginMdl.h"

#include <atomic>
#include <functional>

class CLogicMdl;

class HubClient
{
public:
    // The result of Request when no reply came.
    static constexpr int kNoReply = -999;
    using Predicate = std::function<bool(const MODEL_MESSAGE &)>;

    HubClient();
    ~HubClient();
    HubClient(const HubClient &) = delete;
    HubClient &operator=(const HubClient &) = delete;

    void Attach(CLogicMdl *hub);
    void Detach();
    RequestSink &Sink() { return m_sink; }
    CLogicMdl *Hub() const { return m_hub; }
    CLoginDeviceMdl *LoginModel() const;

    // Posts a GUI message; returns the sequence number a request got (0 for a notification).
    int Post(MODEL_MESSAGE_HEAD message);
    template <class Typed> int Post(const Typed &typed) { return Post(typed.Encode()); }
    // Posts a request and returns its reply's result, kNoReply when none came in time.
    int Request(const MODEL_MESSAGE_HEAD &request, int ms = RequestSink::kDefaultTimeoutMs);
    template <class Typed> int Request(const Typed &typed, int ms = RequestSink::kDefaultTimeoutMs)
    {
        return Request(typed.Encode(), ms);
    }
    // Waits for an event with this code (and pred, when given); copies it into out.
    bool WaitEvent(int command, MODEL_MESSAGE *out = nullptr, const Predicate &pred = nullptr,
                   int ms = RequestSink::kDefaultTimeoutMs);

    // The sink's collected messages.
    bool WaitFor(const Predicate &pred, MODEL_MESSAGE *out = nullptr,
                 int ms = RequestSink::kDefaultTimeoutMs)
    {
        return m_sink.WaitFor(pred, out, ms);
    }
    bool WaitFor(int command, int kind, MODEL_MESSAGE *out = nullptr,
                 int ms = RequestSink::kDefaultTimeoutMs)
    {
        return m_sink.WaitFor(command, kind, out, ms);
    }
    QList<MODEL_MESSAGE> Matching(int command, int kind = -1)
    {
        return m_sink.Matching(command, kind);
    }
    void Clear() { m_sink.Clear(); }

    // Answers a device state with a lost login handle as the live view does: a logout that is
    // followed by a new login.
    void SetAnswerLost(bool answer) { m_answerLost = answer; }

    // Puts the device into the login model's retry queue and waits until it is there.
    bool QueueForLogin(long device, int ms = RequestSink::kDefaultTimeoutMs);
    // A login through the hub: its reply's result, or kNoReply.
    int Login(long device, int ms = RequestSink::kDefaultTimeoutMs);

private:
    void Observe(const MODEL_MESSAGE &message);

    CLogicMdl *m_hub = nullptr;
    RequestSink m_sink;
    int m_seq = 0;
    std::atomic<bool> m_answerLost{false};
};

// Whether the login model's retry queue holds an entry for the device.
bool HasRetryEntry(const std::deque<LOGIN_RETRY_ENTRY> &queue, long device);
// Whether a message is the device state event of the device with this lost login handle.
bool IsDeviceState(const MODEL_MESSAGE &m, long device, int lostLoginHandle);
