/*
 * Wires the hub to its models. Both constructors go through Init, which asks a factory for five
 * models, starts those it got and starts the hub last. GUI requests enter through PostGuiRequest
 * and wait in the hub's queue until RouteMessage passes them to a model, to the GUI callback or to
 * the hub's own handlers. The factory is process-wide state behind one mutex; the callback belongs
 * to one hub and has its own.
 */
#include "device/LogicMdl.h"
#include "app/messages/DeviceMessages.h"
#include "app/messages/LiveViewMessages.h"
#include "app/messages/PlaybackMessages.h"

#include <QMutexLocker>

namespace {
// 7 is Qt's "inherit the caller's priority".
constexpr int kInheritPriority = static_cast<int>(QThread::InheritPriority);

QMutex g_factoryMutex;
CLogicMdl::ModelFactory g_factory;

// Returns a copy, so the factory itself runs after the mutex is released.
CLogicMdl::ModelFactory CurrentFactory()
{
    QMutexLocker lock(&g_factoryMutex);
    if (g_factory)
        return g_factory;
    return &CLogicMdl::CreateDefaultModel;
}
} // namespace

CLogicMdl::CLogicMdl() : CProcessBase(this, true)
{
    Init(CurrentFactory());
}

CLogicMdl::CLogicMdl(const ModelFactory &factory) : CProcessBase(this, true)
{
    // An empty std::function would throw when called, so Init is given a callable one in either
    // case.
    Init(factory ? factory : ModelFactory(&CLogicMdl::CreateDefaultModel));
}

void CLogicMdl::Init(const ModelFactory &factory)
{
    m_pRealPlayMdl = factory(MODULE_REALPLAY, this);
    m_pLoginMdl = factory(MODULE_LOGIN, this);
    m_pConfigureMdl = factory(MODULE_CONFIGURE, this);
    m_pTalkMdl = factory(MODULE_TALK, this);
    m_pPlayBackMdl = factory(MODULE_PLAYBACK, this);
    for (CProcessBase *model :
         {m_pRealPlayMdl, m_pLoginMdl, m_pConfigureMdl, m_pTalkMdl, m_pPlayBackMdl}) {
        if (model)
            model->StartProcess(kInheritPriority);
    }
    // The hub's thread starts when all five pointers are set. They stay unchanged until the
    // destructor has stopped the threads, which is why GetModel reads them without a lock.
    StartProcess(kInheritPriority);
}

CLogicMdl::~CLogicMdl()
{
    // All stops come before the first delete, because routing uses the raw model pointers.
    StopProcess(-1);
    for (CProcessBase *model :
         {m_pRealPlayMdl, m_pLoginMdl, m_pConfigureMdl, m_pTalkMdl, m_pPlayBackMdl}) {
        if (model)
            model->StopProcess(-1);
    }
    // The login model logs every device out when it goes, so it goes last.
    delete m_pRealPlayMdl;
    m_pRealPlayMdl = nullptr;
    delete m_pConfigureMdl;
    m_pConfigureMdl = nullptr;
    delete m_pTalkMdl;
    m_pTalkMdl = nullptr;
    delete m_pPlayBackMdl;
    m_pPlayBackMdl = nullptr;
    delete m_pLoginMdl;
    m_pLoginMdl = nullptr;
}

CLogicMdl::ModelFactory CLogicMdl::SetModelFactory(ModelFactory factory)
{
    QMutexLocker lock(&g_factoryMutex);
    ModelFactory previous = g_factory;
    g_factory = std::move(factory);
    return previous;
}

void CLogicMdl::SetGuiCallback(GuiCallback callback, void *user)
{
    // RouteMessage calls the callback under this same mutex, so a call in progress ends before the
    // pair is replaced, and function and user value always match. The callback must not call
    // SetGuiCallback itself: it would wait for its own lock.
    QMutexLocker lock(&m_callbackMutex);
    m_pGuiCallback = callback;
    m_pCallbackUser = user;
}

void CLogicMdl::PostGuiRequest(const MODEL_MESSAGE_HEAD *message)
{
    if (!message)
        return;
    MODEL_MESSAGE full{};
    static_cast<MODEL_MESSAGE_HEAD &>(full) = *message;
    full.source = MODULE_GUI;
    full.destination = ModuleForCommand(message->command);
    Enqueue(&full);
}

CProcessBase *CLogicMdl::GetModel(int moduleId) const
{
    switch (moduleId) {
    case MODULE_REALPLAY:
        return m_pRealPlayMdl;
    case MODULE_TALK:
        return m_pTalkMdl;
    case MODULE_PLAYBACK:
        return m_pPlayBackMdl;
    case MODULE_CONFIGURE:
        return m_pConfigureMdl;
    case MODULE_LOGIN:
        return m_pLoginMdl;
    default:
        return nullptr;
    }
}

int CLogicMdl::RouteMessage(MODEL_MESSAGE *message)
{
    if (message->destination == MODULE_GUI) {
        QMutexLocker lock(&m_callbackMutex);
        if (m_pGuiCallback)
            m_pGuiCallback(message, m_pCallbackUser);
        return 0;
    }
    // With a factory that returned null for MODULE_TALK, a talk message finds no model here and
    // falls through to HandleOwnMessage.
    if (CProcessBase *model = GetModel(message->destination)) {
        model->Enqueue(message);
        return 0;
    }
    HandleOwnMessage(message);
    return 0;
}

void CLogicMdl::HandleOwnMessage(MODEL_MESSAGE *message)
{
    switch (message->kind) {
    case MSG_REQUEST:
        // A request addressed to the hub is never answered.
        DealWithOneRequest(message);
        break;
    case MSG_REPLY: {
        MODEL_MESSAGE pending{};
        // A reply counts only while its request is still pending; one with an unknown seq is
        // dropped.
        if (TakePending(message->seq, &pending) == 0)
            HandleReply(message, &pending);
        break;
    }
    case MSG_NOTIFY:
        HandleNotify(message);
        break;
    default:
        break;
    }
}

int CLogicMdl::HandleNotify(MODEL_MESSAGE *message)
{
    if (message->command != CMD_DEVICE_DISCONNECTED)
        return 0;
    const int deviceId = DeviceDisconnectedNotice::Decode(*message).deviceId;

    // Each model that holds work of the device lets go of it: live video, talk, downloads.
    const auto tell = [deviceId](auto notice, int module, CProcessBase *model) {
        if (!model)
            return;
        notice.deviceId = deviceId;
        MODEL_MESSAGE out = ToModelMessage(notice);
        out.source = MODULE_HUB;
        out.destination = module;
        // Goes straight into the model's queue, without another pass through RouteMessage.
        model->Enqueue(&out);
    };
    tell(CloseLostDeviceVideosNotice{}, MODULE_REALPLAY, m_pRealPlayMdl);
    tell(DeviceLostStopTalkNotice{}, MODULE_TALK, m_pTalkMdl);
    tell(DeviceLostFailDownloadsNotice{}, MODULE_PLAYBACK, m_pPlayBackMdl);
    return 0;
}
