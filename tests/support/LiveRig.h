#pragma once
// The program's own live-view chain for end-to-end tests and the live benchmark: the adapter,
// its network and port-mapping layers, the play library and SDKInfo.xml of the built tree laid
// out in bin/SDK of a temporary program tree; a data store holding one device that lives on a
// simulated device; the hub with the program's models and that device logged in. The test's
// thread.
#include "HubClient.h"
#include "ManualClock.h"
#include "TestDeviceStore.h"

#include <QString>
#include <QStringList>

#include <memory>

class CLoginDeviceMdl;
class CRealPlayMdl;
class QWidget;
class TempProgramTree;

// The factory code SDKInfo.xml of the program gives the adapter and its play library.
constexpr int kProgramSdkFac = 0;

// Copies the program's SDK folder ($CORVANE_DIST_DIR/bin/SDK) into the tree and loads it through
// the process-wide manager (once per process). On failure *why says what is missing.
bool InstallProgramSdk(const TempProgramTree &tree, QString *why);
QStringList ProgramSdkFiles();
QString BuiltSdkDir();

class LiveRig
{
public:
    static constexpr int kWaitMs = 30000;

    LiveRig();
    ~LiveRig();
    LiveRig(const LiveRig &) = delete;
    LiveRig &operator=(const LiveRig &) = delete;

    // manualClock: the process clock stands still unless the test moves it (the login model's
    // retry schedule then runs on the test's ticks).
    bool Start(int port, bool manualClock, QString *why);
    // The models close their streams and log out as they end.
    void Stop();

    long Device() const { return m_device; }
    bool Online() const;
    HubClient &Gui() { return m_gui; }
    RequestSink &Sink() { return m_gui.Sink(); }
    ManualClock *Clock() { return m_clock.get(); }
    CRealPlayMdl *LiveModel();
    CLoginDeviceMdl *LoginModel();

    int Post(const MODEL_MESSAGE_HEAD &m) { return m_gui.Post(m); }
    // The result of the request's reply; HubClient::kNoReply when none came.
    int Request(const MODEL_MESSAGE_HEAD &m) { return m_gui.Request(m, kWaitMs); }
    // Opens a channel of the device in a window: the result of EVT_VIDEO_STATE, kNoReply when
    // none came.
    int Open(int channel, QWidget *window, int openKind, int streamType);
    int Close(int channel, QWidget *window, int openKind);

private:
    TestDeviceStore m_store;
    long m_device = 0;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<CLogicMdl> m_hub;
    HubClient m_gui;
};
