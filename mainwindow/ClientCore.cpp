#include "mainwindow/ClientCore.h"

#include "app/GlobalContext.h"
#include "app/MyThread.h"
#include "app/RequestHook.h"
#include "app/ThreadCheck.h"
#include "controllers/AlarmHandle.h"
#include "controllers/ConfigureHandle.h"
#include "controllers/PlaybackHandle.h"
#include "controllers/RealPlayHandle.h"
#include "device/LogicMdl.h"
#include "device/SdkManager.h"
#include "app/messages/AlarmMessages.h"
#include "app/messages/DeviceMessages.h"
#include "app/messages/LiveViewMessages.h"
#include "app/messages/TalkMessages.h"
#include "media/DecodeChannelMgr.h"
#include "store/DataCenter.h"

#include <QElapsedTimer>

namespace {

CLogicMdl *CreateProgramHub()
{
    CSdkManager::GetInstance()->LoadLibraries();
    CDecodeChannelMgr::GetInstance()->CreateChannels(CDecodeChannelMgr::kMaxChannels);
    return new CLogicMdl();
}

} // namespace

CClientCore::CClientCore(HubFactory createHub)
    : m_createHub(std::move(createHub)), m_pRecordingStopThread(new CMyThread)
{}

CClientCore::~CClientCore()
{
    Shutdown();
}

void CClientCore::Start()
{
    CORVANE_ASSERT_GUI_THREAD();
    ConnectReceivers();
    m_dispatcher.Start();
    InitDeviceLogic();
    NotifyAllDevicesAdded();
}

void CClientCore::ConnectReceivers()
{
    m_dispatcher.SetReplyReceiver(
        CMessageDispatcher::REPLY_REALPLAY,
        [](const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply) {
            CRealPlayHandle::GetInstance()->OnReply(request, reply);
        });
    m_dispatcher.SetDeviceStateReceiver(
        [](const DeviceStateEvent &e) { CRealPlayHandle::GetInstance()->OnDeviceState(e); });
    m_dispatcher.SetVideoStateReceiver(
        [](const VideoStateEvent &e) { CRealPlayHandle::GetInstance()->OnVideoState(e); });
    m_dispatcher.SetVideoLostReceiver(
        [](const VideoLostEvent &e) { CRealPlayHandle::GetInstance()->OnVideoLost(e); });
    m_dispatcher.SetRecordStoppedReceiver(
        [](const RecordStoppedEvent &e) { CRealPlayHandle::GetInstance()->OnRecordStopped(e); });
    m_dispatcher.SetDiskRecycleReceiver(
        [](const DiskRecycleEvent &e) { CRealPlayHandle::GetInstance()->OnDiskRecycle(e); });
    m_dispatcher.SetCaptureDoneReceiver(
        [](const CaptureDoneEvent &e) { CRealPlayHandle::GetInstance()->OnCaptureDone(e); });
    m_dispatcher.SetTalkEndedReceiver(
        [](const TalkEndedEvent &e) { CRealPlayHandle::GetInstance()->OnTalkEnded(e); });
    m_dispatcher.SetReplyReceiver(
        CMessageDispatcher::REPLY_CONFIGURE,
        [](const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply) {
            CConfigureHandle::GetInstance()->OnReply(request, reply);
        });
    // The alarm handle hands each alarm's linkage run and notice on itself, so that an alarm
    // crosses the inbox once: the linkage to the live-view handle, off the GUI thread (the alarm
    // video dialog passes its work to the GUI thread), then the notice.
    CAlarmHandle *alarms = CAlarmHandle::GetInstance();
    alarms->SetReceivers({[](const ALARM_LINK_TASK &task, int alarmState) {
                              CRealPlayHandle::GetInstance()->OnAlarmLinkage(task, alarmState);
                          },
                          m_alarmNoticeReceiver});
    alarms->Start(QThread::InheritPriority);
    // The message thread still runs while the shut-down releases the handle: its pushes go to the
    // handle that exists, never to one being deleted, and never make a new one.
    m_dispatcher.SetAlarmReceiver(
        [](const DeviceAlarmEvent &alarm) { CAlarmHandle::PushToInstance(alarm); });
    m_dispatcher.SetDeviceInfoReceiver([](const DeviceInfoChangedEvent &changed) {
        CDataCenter::GetInstance()->SaveDeviceInfo(changed.deviceId);
    });
}

void CClientCore::Shutdown()
{
    if (m_bShutDown)
        return;
    m_bShutDown = true;
    // The alarm handle's thread ends here, and with it every call of its receivers.
    CAlarmHandle::ReleaseInstance();
    CPlaybackHandle::GetInstance()->StopAllWindows();
    // The hub first: its models end their streams and logins, and nothing new reaches the inbox.
    // Logins still waiting for a device that does not answer are given up, not waited out (each
    // could take the connect and answer time-outs), so the program ends soon after its window.
    // The message thread still runs here and may post (a login answer re-posting the open it
    // parked): the hub is taken out of the request entry under its lock first, so a post either
    // finished with the hub before or finds none, never one being deleted.
    CLogicMdl *hub = nullptr;
    {
        std::lock_guard lock(m_hubLock);
        hub = m_pLogicMdl;
        m_pLogicMdl = nullptr;
    }
    if (hub) {
        hub->SetGuiCallback(nullptr, nullptr);
        CSdkManager *libraries = CSdkManager::GetInstance();
        libraries->CancelLogins(true);
        delete hub;
        libraries->CancelLogins(false);
    }
    m_dispatcher.Stop();
    // Nothing reaches the handles any more.
    CRealPlayHandle::ReleaseInstance();
    CPlaybackHandle::ReleaseInstance();
    CConfigureHandle::ReleaseInstance();
    if (m_pLogicMdlCreated)
        CDecodeChannelMgr::ReleaseInstance();
}

int CClientCore::RecordingStopThread(void *user)
{
    auto *self = static_cast<CClientCore *>(user);
    CDataCenter *store = CDataCenter::GetInstance();
    QElapsedTimer waited;
    waited.start();
    while (!self->m_bRecordingStopCancelled) {
        bool anySet = false;
        bool flag = false;
        std::string key;
        for (int more = store->GetFirstChannelRecordFlag(&flag, &key); more == 0;
             more = store->GetNextChannelRecordFlag(&flag, &key)) {
            if (!flag)
                continue;
            const size_t colon = key.find(':');
            if (colon == std::string::npos)
                continue;
            anySet = true;
            StopRecordRequest stop;
            stop.deviceId = std::atoi(key.substr(0, colon).c_str());
            stop.channel = std::atoi(key.substr(colon + 1).c_str());
            MODEL_MESSAGE_HEAD message = stop.Encode();
            self->PostModelRequest(&message);
        }
        if (!anySet || waited.elapsed() >= kRecordingStopLimitMs)
            break;
        CMyThread::Sleep(1000);
    }
    return 0;
}

void CClientCore::StopManualRecordings()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!m_pLogicMdl)
        return;
    m_bRecordingStopCancelled = false;
    m_pRecordingStopThread->SetThreadFunction(&CClientCore::RecordingStopThread, this);
    m_pRecordingStopThread->start(QThread::InheritPriority);
    m_pRecordingStopThread->wait();
}

// ---- device logic ---------------------------------------------------------------------------------

void CClientCore::InitDeviceLogic()
{
    CORVANE_ASSERT_GUI_THREAD();
    CLogicMdl *hub = m_createHub ? m_createHub() : CreateProgramHub();
    m_pLogicMdlCreated = !m_createHub;
    if (hub)
        hub->SetGuiCallback(&CClientCore::ModelMessageCallback, this);
    std::lock_guard lock(m_hubLock);
    m_pLogicMdl = hub;
}

int CClientCore::ModelMessageCallback(MODEL_MESSAGE *message, void *user)
{
    if (user && message)
        CGlobalContext::GetInstance()->PostMessage(message);
    return 0;
}

int CClientCore::PostModelRequest(MODEL_MESSAGE_HEAD *message)
{
    if (!message)
        return 0;
    CGlobalContext *context = CGlobalContext::GetInstance();
    if (message->kind == MSG_REQUEST)
        context->AddPendingRequest(message);
    if (InterceptRequest(message))
        return 0;
    // Held while the hub queues the message (no wait there), so Shutdown cannot delete it meanwhile.
    std::lock_guard lock(m_hubLock);
    if (m_pLogicMdl)
        m_pLogicMdl->PostGuiRequest(message);
    return 0;
}

void CClientCore::NotifyAllDevicesAdded()
{
    std::vector<long> devices;
    CDataCenter *store = CDataCenter::GetInstance();
    store->LockDevices();
    for (CDeviceRef info = store->GetFirstDevice(); info; info = store->GetNextDevice())
        devices.push_back(info->ID);
    store->UnlockDevices();
    for (long device : devices)
        CRealPlayHandle::GetInstance()->NotifyDeviceAdded(device);
}
