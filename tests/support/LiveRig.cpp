/*
 * Runs a device logic hub against one stored device and drives its live video through the GUI
 * client. InstallProgramSdk fills the tree's SDK folder and loads it; Start brings up store,
 * clock, hub and login in that order, each step relying on the ones before. Open and Close then
 * work on the logged-in device until Stop.
 */
#include "LiveRig.h"

#include "TempProgramTree.h"
#include "device/LogicMdl.h"
#include "device/LoginMdl.h"
#include "device/RealPlayMdl.h"
#include "device/SdkManager.h"
#include "app/messages/LiveViewMessages.h"

#include <QDir>
#include <QFile>
#include <QWidget>

QStringList ProgramSdkFiles()
{
    return {QStringLiteral("SDKInfo.xml"), QStringLiteral("libOvrelSDK.so"),
            QStringLiteral("libkestrin.so"), QStringLiteral("libdurvel.so"),
            QStringLiteral("libPlayApi.so")};
}

QString BuiltSdkDir()
{
    return qEnvironmentVariable("CORVANE_DIST_DIR") + QStringLiteral("/bin/SDK");
}

bool InstallProgramSdk(const TempProgramTree &tree, QString *why)
{
    const QString target = tree.binDir() + QStringLiteral("/SDK");
    QDir().mkpath(target);
    for (const QString &file : ProgramSdkFiles()) {
        const QString from = BuiltSdkDir() + QLatin1Char('/') + file;
        // QFile::copy does not overwrite, so a file left by an earlier install would make the copy
        // fail.
        QFile::remove(target + QLatin1Char('/') + file);
        if (!QFile::copy(from, target + QLatin1Char('/') + file)) {
            *why = QStringLiteral("cannot copy ") + from;
            return false;
        }
    }
    CSdkManager::GetInstance()->LoadLibraries();
    // Loading is judged by its outcome: both the network and the play library must be found for
    // this factory code.
    if (!CSdkManager::GetInstance()->GetNetSdk(kProgramSdkFac) ||
        !CSdkManager::GetInstance()->GetPlaySdk(kProgramSdkFac)) {
        *why = QStringLiteral("SDKInfo.xml did not load the adapter and the play library");
        return false;
    }
    return true;
}

LiveRig::LiveRig() = default;

LiveRig::~LiveRig()
{
    Stop();
}

// On failure, whatever was already built stays up until Stop or the destructor releases it.
bool LiveRig::Start(int port, bool manualClock, QString *why)
{
    if (!m_store.Open()) {
        *why = QStringLiteral("no data store");
        return false;
    }
    m_device = m_store.AddAt("Yard", port, kProgramSdkFac);
    // Created before the hub and released after it, so the hub's whole life falls within the
    // manual clock's.
    if (manualClock)
        m_clock = std::make_unique<ManualClock>();
    m_hub = std::make_unique<CLogicMdl>();
    m_gui.Attach(m_hub.get());
    // Waiting for the first retry visit shows that the login model is running before a device is
    // queued.
    if (!LoginModel() || !LiveModel() || !LoginModel()->WaitForRetryVisits(1, kWaitMs)) {
        *why = QStringLiteral("the login model did not start");
        return false;
    }
    if (!m_gui.QueueForLogin(m_device, kWaitMs)) {
        *why = QStringLiteral("the device did not join the login queue");
        return false;
    }
    const int login = m_gui.Login(m_device, kWaitMs);
    // A zero reply is not enough: if the stored state is not online, Start still fails, with
    // "login failed: 0".
    if (login != 0 || !Online()) {
        *why = QStringLiteral("login failed: %1").arg(login);
        return false;
    }
    return true;
}

void LiveRig::Stop()
{
    // The client holds a bare pointer to the hub, so it detaches before the hub is destroyed.
    m_gui.Detach();
    m_hub.reset();
    m_clock.reset();
    m_store.Close();
}

bool LiveRig::Online() const
{
    return TestDeviceStore::State(m_device) == DEVICE_STATE_ONLINE;
}

CRealPlayMdl *LiveRig::LiveModel()
{
    return static_cast<CRealPlayMdl *>(m_hub->GetModel(MODULE_REALPLAY));
}

CLoginDeviceMdl *LiveRig::LoginModel()
{
    return static_cast<CLoginDeviceMdl *>(m_hub->GetModel(MODULE_LOGIN));
}

int LiveRig::Open(int channel, QWidget *window, int openKind, int streamType)
{
    // Drops earlier messages, so a state event from a previous open of this channel cannot pass
    // for the answer.
    Sink().Clear();
    OpenVideoRequest open;
    open.deviceId = int(m_device);
    open.channel = channel;
    open.openKind = openKind;
    open.streamType = streamType;
    open.windowKey = quintptr(window);
    open.windowHandle = quintptr(window->winId());
    m_gui.Post(open);
    MODEL_MESSAGE ev{};
    if (!m_gui.WaitEvent(
            EVT_VIDEO_STATE, &ev,
            [&](const MODEL_MESSAGE &m) {
                const VideoStateEvent state = VideoStateEvent::Decode(m);
                return state.channel == channel && state.openKind == openKind;
            },
            kWaitMs))
        return HubClient::kNoReply;
    return VideoStateEvent::Decode(ev).result;
}

int LiveRig::Close(int channel, QWidget *window, int openKind)
{
    CloseVideoRequest close;
    close.deviceId = int(m_device);
    close.channel = channel;
    close.openKind = openKind;
    close.windowKey = quintptr(window);
    close.windowHandle = quintptr(window->winId());
    return m_gui.Request(close, kWaitMs);
}
