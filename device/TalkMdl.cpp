/*
 * Runs the program's single talk from queued messages: requests and notifications reach the
 * handlers, which create, check and end the one session in m_pSession. A start answers with a
 * result and a failure code. A stop, a lost device or a lost microphone all end the talk through
 * EndTalk, which clears the session and the talking device together. The microphone's loss comes
 * in from the capture thread as a queued notice, numbered so that it can only end the talk it
 * belongs to.
 */
#include "device/TalkMdl.h"
#include "app/LogCategories.h"

#include "app/InitLanguage.h"
#include "device/TalkSession.h"
#include "app/messages/TalkMessages.h"
#include "store/DataCenter.h"

#include <QDebug>

CDevTalkMdl::CDevTalkMdl(CProcessBase *hub) : CProcessBase(hub, false)
{}

CDevTalkMdl::~CDevTalkMdl()
{
    // The handlers use and delete the same session, so message processing is stopped before the
    // session is taken down here.
    StopProcess(-1);
    EndTalk();
}

int CDevTalkMdl::DealWithOneRequest(MODEL_MESSAGE *message)
{
    switch (message->command) {
    case CMD_START_TALK:
        return HandleStart(message);
    case CMD_STOP_TALK:
        return HandleStop(message);
    default:
        return -1;
    }
}

int CDevTalkMdl::HandleNotify(MODEL_MESSAGE *message)
{
    switch (message->command) {
    case CMD_STOP_TALK:
        // The result is dropped: a stop naming another device than the talking one changes nothing
        // and is not answered.
        HandleStop(message);
        break;
    case CMD_DEVICE_LOST_STOP_TALK:
        HandleDeviceLost(message);
        break;
    case CMD_TALK_CAPTURE_ENDED:
        HandleCaptureEnded(message);
        break;
    default:
        break;
    }
    return 0;
}

// Session failures and the busy code share this switch, so their values must stay distinct. A code
// without its own case reads as a refusal by the device.
QString CDevTalkMdl::StartFailureText(int failure)
{
    const CInitLanguage *language = CInitLanguage::GetInstance();
    switch (failure) {
    case CTalkSession::FAIL_NONE:
        return QString();
    case CTalkSession::FAIL_NO_DEVICE:
        return language->Translate(QStringLiteral("Tip.Talk failed: the device does not exist!"));
    case CTalkSession::FAIL_OFFLINE:
        return language->Translate(QStringLiteral("Tip.Talk failed: the device is offline!"));
    case CTalkSession::FAIL_NO_FORMAT:
        return language->Translate(
            QStringLiteral("Tip.Talk failed: the device offers no talk audio format!"));
    case CTalkSession::FAIL_NO_MICROPHONE:
        return language->Translate(QStringLiteral("Tip.Talk failed: no microphone can be opened!"));
    case CTalkSession::FAIL_MICROPHONE_LOST:
        return language->Translate(
            QStringLiteral("Tip.Talk ended: the microphone is no longer available!"));
    case CTalkSession::FAIL_NO_PLAY_PORT:
        return language->Translate(
            QStringLiteral("Tip.Talk failed: the audio of the device cannot be played!"));
    case StartTalkReply::kFailureBusy:
        return language->Translate(QStringLiteral("Tip.Another talk is running!"));
    default:
        return language->Translate(QStringLiteral("Tip.Talk failed: the device refused the talk!"));
    }
}

void CDevTalkMdl::SendStartReply(const MODEL_MESSAGE *request, int result, int failure)
{
    MODEL_MESSAGE reply{};
    MakeReply(request, &reply, result);
    // The reply is decoded, given its failure code and written back, so what MakeReply filled in
    // is kept.
    StartTalkReply answer = StartTalkReply::Decode(reply);
    answer.failure = failure;
    msgfields::WriteInto(answer, reply);
    PostMessage(&reply, nullptr);
}

// Returns 0 on every path, also for a failed start, because the outcome has already been posted as
// a reply.
int CDevTalkMdl::HandleStart(const MODEL_MESSAGE *m)
{
    const StartTalkRequest request = StartTalkRequest::Decode(*m);
    // One talk in the whole program: the running one is left alone.
    if (m_pSession) {
        SendStartReply(m, RESULT_BUSY, StartTalkReply::kFailureBusy);
        return 0;
    }
    const CDeviceRef device = CDataCenter::GetInstance()->GetDevice(request.deviceId);
    if (!device) {
        SendStartReply(m, -1, CTalkSession::FAIL_NO_DEVICE);
        return 0;
    }

    m_pSession = new CTalkSession();
    m_pSession->SetCodec(request.audioCodec);
    m_pSession->SetDevice(request.deviceId);
    // The capture thread tells this thread, which ends the talk: the capture cannot be closed from
    // inside its own callback while the session is deleted.
    const int talk = ++m_nTalks;
    // Set before Start, so a microphone lost while the talk is starting is reported too. The talk
    // number is captured by value because m_nTalks moves on with the next start.
    m_pSession->SetCaptureLostHandler([this, talk](int device, const std::string &) {
        TalkCaptureEndedNotice notice;
        notice.deviceId = device;
        notice.talk = talk;
        MODEL_MESSAGE message = ToModelMessage(notice);
        message.source = MODULE_TALK;
        message.destination = MODULE_TALK;
        Enqueue(&message);
    });
    if (m_pSession->Start()) {
        m_nTalkingDevice.store(request.deviceId);
        SendStartReply(m, 0, CTalkSession::FAIL_NONE);
    } else {
        // Read before the session that holds it is deleted.
        const int failure = m_pSession->LastFailure();
        qCWarning(lcDevice).noquote() << "talk with device" << request.deviceId
                                      << "did not start:" << StartFailureText(failure);
        delete m_pSession;
        m_pSession = nullptr;
        SendStartReply(m, RESULT_START_FAILED, failure);
    }
    return 0;
}

int CDevTalkMdl::HandleStop(const MODEL_MESSAGE *m)
{
    const StopTalkRequest request = StopTalkRequest::Decode(*m);
    if (m_pSession && m_pSession->Device() != request.deviceId)
        return -1; // a talk with another device runs and goes on
    // Also reached when no talk runs: EndTalk then does nothing and the stop is still answered
    // with 0, so a repeated stop succeeds.
    EndTalk();
    // Also when the stop came as a notification: no request waits for this reply then, and the
    // GUI drops it.
    MODEL_MESSAGE reply{};
    MakeReply(m, &reply, 0);
    PostMessage(&reply, nullptr);
    return 0;
}

void CDevTalkMdl::HandleDeviceLost(const MODEL_MESSAGE *m)
{
    const DeviceLostStopTalkNotice notice = DeviceLostStopTalkNotice::Decode(*m);
    if (m_pSession && m_pSession->Device() == notice.deviceId) {
        qCDebug(lcDevice) << "talking device" << notice.deviceId << "lost: talk ended";
        EndTalk();
    }
}

void CDevTalkMdl::HandleCaptureEnded(const MODEL_MESSAGE *m)
{
    const TalkCaptureEndedNotice notice = TalkCaptureEndedNotice::Decode(*m);
    // The device alone could not tell two talks apart. If talk 1 loses its microphone but is
    // stopped and talk 2 starts with the same device before the notice is handled, the notice
    // carries 1 while m_nTalks is 2, and talk 2 goes on.
    if (!m_pSession || notice.talk != m_nTalks)
        return; // that talk has been stopped already
    qCWarning(lcDevice) << "talk with device" << notice.deviceId
                        << "ended: its microphone is no longer available";
    EndTalk();
    // No request is waiting at this point, so the GUI is told by an event, posted once the session
    // is gone.
    TalkEndedEvent ended;
    ended.deviceId = notice.deviceId;
    ended.failure = CTalkSession::FAIL_MICROPHONE_LOST;
    MODEL_MESSAGE event = ToModelMessage(ended);
    event.source = MODULE_TALK;
    event.destination = MODULE_GUI;
    PostMessage(&event, nullptr);
}

// Does nothing without a session, so every path that ends a talk can call it without checking
// first.
void CDevTalkMdl::EndTalk()
{
    if (!m_pSession)
        return;
    m_pSession->Stop();
    delete m_pSession;
    m_pSession = nullptr;
    m_nTalkingDevice.store(0);
}
