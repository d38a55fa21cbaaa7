#include "mainwindow/MainWidget.h"

#include "app/GlobalContext.h"
#include "app/MyThread.h"
#include "app/RequestHook.h"
#include "app/ThreadCheck.h"
#include "controllers/RealPlayHandle.h"
#include "device/LogicMdl.h"
#include "device/SdkManager.h"
#include "device/messages/LiveViewMessages.h"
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

int CMainWidget::RecordingStopThread(void *user)
{
    auto *self = static_cast<CMainWidget *>(user);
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

void CMainWidget::StopManualRecordings()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!m_pLogicMdl)
        return;
    m_bRecordingStopCancelled = false;
    m_pRecordingStopThread->SetThreadFunction(&CMainWidget::RecordingStopThread, this);
    m_pRecordingStopThread->start(QThread::InheritPriority);
    m_pRecordingStopThread->wait();
}

// ---- device logic ---------------------------------------------------------------------------------

void CMainWidget::InitDeviceLogic()
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pLogicMdl = m_options.createHub ? m_options.createHub() : CreateProgramHub();
    m_pLogicMdlCreated = !m_options.createHub;
    if (m_pLogicMdl)
        m_pLogicMdl->SetGuiCallback(&CMainWidget::ModelMessageCallback, this);
}

int CMainWidget::ModelMessageCallback(MODEL_MESSAGE *message, void *user)
{
    if (user && message)
        CGlobalContext::GetInstance()->PostMessage(message);
    return 0;
}

int CMainWidget::PostModelRequest(MODEL_MESSAGE_HEAD *message)
{
    if (!message)
        return 0;
    CGlobalContext *context = CGlobalContext::GetInstance();
    if (message->kind == MSG_REQUEST)
        context->AddPendingRequest(message);
    if (InterceptRequest(message))
        return 0;
    if (m_pLogicMdl)
        m_pLogicMdl->PostGuiRequest(message);
    return 0;
}

void CMainWidget::NotifyAllDevicesAdded()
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
