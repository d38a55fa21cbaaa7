/*
 * Messages go out through the attached hub's PostGuiRequest and come back through the sink, where
 * the waits pick them by sequence number, command or predicate. Observe, the sink's observer, can
 * answer a lost login by itself. Attach has to come before any post, because Post goes straight
 * through m_hub.
 */
#include "HubClient.h"

#include "device/LogicMdl.h"
#include "device/LoginMdl.h"
#include "app/messages/DeviceMessages.h"

#include <QtTest>

#include <algorithm>

HubClient::HubClient()
{
    m_sink.SetObserver([this](const MODEL_MESSAGE &m) { Observe(m); });
}

HubClient::~HubClient()
{
    Detach();
}

void HubClient::Attach(CLogicMdl *hub)
{
    m_hub = hub;
    m_sink.Attach(hub);
}

void HubClient::Detach()
{
    // The sink lets go before m_hub is cleared, because Observe posts through m_hub from the hub's
    // thread.
    m_sink.Detach();
    m_hub = nullptr;
}

int HubClient::Post(MODEL_MESSAGE_HEAD message)
{
    if (message.kind == MSG_REQUEST)
        message.seq = ++m_seq;
    m_hub->PostGuiRequest(&message);
    return message.seq;
}

int HubClient::Request(const MODEL_MESSAGE_HEAD &request, int ms)
{
    const int seq = Post(request);
    MODEL_MESSAGE reply{};
    // Matching the sequence number keeps a late reply to an earlier, timed-out request from being
    // taken for this one.
    if (!m_sink.WaitFor(
            [seq](const MODEL_MESSAGE &r) { return r.kind == MSG_REPLY && r.seq == seq; }, &reply,
            ms))
        return kNoReply;
    return reply.result;
}

bool HubClient::WaitEvent(int command, MODEL_MESSAGE *out, const Predicate &pred, int ms)
{
    return m_sink.WaitFor(
        [&](const MODEL_MESSAGE &m) {
            return m.kind == MSG_NOTIFY && m.command == command && (!pred || pred(m));
        },
        out, ms);
}

void HubClient::Observe(const MODEL_MESSAGE &message)
{
    if (!m_answerLost || message.kind != MSG_NOTIFY || message.command != EVT_DEVICE_STATE)
        return;
    const DeviceStateEvent state = DeviceStateEvent::Decode(message);
    // Handle 0 means no login was lost, so there is nothing to log out.
    if (state.lostLoginHandle == 0)
        return;
    LogoutDeviceNotice logout;
    logout.deviceId = state.deviceId;
    logout.loginHandle = state.lostLoginHandle;
    logout.factoryCode = LogoutDeviceNotice::kForNewLogin;
    const MODEL_MESSAGE_HEAD head = logout.Encode();
    // Posted directly rather than through Post, which may change m_seq, a plain int that belongs
    // to the test's thread.
    m_hub->PostGuiRequest(&head);
}

CLoginDeviceMdl *HubClient::LoginModel() const
{
    return m_hub ? dynamic_cast<CLoginDeviceMdl *>(m_hub->GetModel(MODULE_LOGIN)) : nullptr;
}

bool HubClient::QueueForLogin(long device, int ms)
{
    CLoginDeviceMdl *login = LoginModel();
    if (!login)
        return false;
    DeviceAddedNotice added;
    added.deviceId = int(device);
    Post(added);
    // Posting does not wait for the model to act, so the queue is polled until the entry appears.
    return QTest::qWaitFor([&] { return HasRetryEntry(login->RetryQueue(), device); }, ms);
}

int HubClient::Login(long device, int ms)
{
    LoginDeviceRequest login;
    login.deviceId = int(device);
    return Request(login, ms);
}

bool HasRetryEntry(const std::deque<LOGIN_RETRY_ENTRY> &queue, long device)
{
    return std::any_of(queue.begin(), queue.end(),
                       [device](const LOGIN_RETRY_ENTRY &e) { return e.nDevId == device; });
}

bool IsDeviceState(const MODEL_MESSAGE &m, long device, int lostLoginHandle)
{
    if (m.command != EVT_DEVICE_STATE || m.kind != MSG_NOTIFY)
        return false;
    const DeviceStateEvent state = DeviceStateEvent::Decode(m);
    return state.deviceId == device && state.lostLoginHandle == lostLoginHandle;
}
