// Shared fixtures of the end-to-end live-view tests and the live benchmark: the real adapter, its
// network and port-mapping layers, the play library and SDKInfo.xml laid out in bin/SDK of a
// temporary program tree and loaded through the library manager; a data store holding a device
// that lives on a simulated device; the program's hub and models with that device logged in;
// request builders; and a renderer that keeps what each window was given.
#pragma once

#include "DataCenter.h"
#include "LogicMdl.h"
#include "LoginMdl.h"
#include "ManualClock.h"
#include "ModelMessage.h"
#include "RealPlayMdl.h"
#include "RequestSink.h"
#include "SdkManager.h"
#include "TempProgramTree.h"
#include "VideoRender.h"
#include "WndInfo.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace e2e {

// The factory code SDKInfo.xml of the program gives the adapter and its play library.
constexpr int kFac = 0;

// What bin/SDK of the program holds, copied from the built tree ($CORVANE_DIST_DIR).
inline QStringList SdkFiles()
{
    return {QStringLiteral("SDKInfo.xml"), QStringLiteral("libOvrelSDK.so"), QStringLiteral("libkestrin.so"),
            QStringLiteral("libdurvel.so"), QStringLiteral("libPlayApi.so")};
}

inline QString BuiltSdkDir()
{
    return qEnvironmentVariable("CORVANE_DIST_DIR") + QStringLiteral("/bin/SDK");
}

// Copies the program's SDK folder into the tree and loads it through the process-wide manager
// (once per process). On failure *why says what is missing.
inline bool InstallSdk(const TempProgramTree &tree, QString *why)
{
    const QString target = tree.binDir() + QStringLiteral("/SDK");
    QDir().mkpath(target);
    for (const QString &file : SdkFiles()) {
        const QString from = BuiltSdkDir() + QLatin1Char('/') + file;
        QFile::remove(target + QLatin1Char('/') + file);
        if (!QFile::copy(from, target + QLatin1Char('/') + file)) {
            *why = QStringLiteral("cannot copy ") + from;
            return false;
        }
    }
    CSdkManager::GetInstance()->LoadLibraries();
    if (!CSdkManager::GetInstance()->GetNetSdk(kFac) || !CSdkManager::GetInstance()->GetPlaySdk(kFac)) {
        *why = QStringLiteral("SDKInfo.xml did not load the adapter and the play library");
        return false;
    }
    return true;
}

// A fresh data store in a temporary folder: a root group, devices on 127.0.0.1, and the picture
// and record folders below the temporary folder.
class DeviceStore
{
public:
    bool Open()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid())
            return false;
        CDataCenter *store = CDataCenter::GetInstance();
        store->GetUserDeviceFile()->LoadFile(m_dir->filePath(QStringLiteral("data.xml")).toUtf8().constData());
        ORG_INFO root;
        qstrncpy(root.OrgName, "root", sizeof root.OrgName);
        m_root = store->AddGroup(&root);
        STORAGE_SETTINGS &s = store->GetSystemSettings()->storage;
        s.picturePath = m_dir->filePath(QStringLiteral("pictures"));
        s.manualRecordPath = m_dir->filePath(QStringLiteral("records"));
        s.manualPackInterval = 0;
        s.captureFormat = 0;
        s.overwriteManual = false;
        return m_root > 0;
    }
    void Close()
    {
        if (!m_dir)
            return;
        CDataCenter::ReleaseInstance();
        m_dir.reset();
    }
    // A device reached by address and port with the default account; returns its id.
    long Add(const char *name, int port)
    {
        DEVICE_INFO d;
        d.OrgID = m_root;
        d.bIp = LOGIN_TYPE_IP;
        d.Port = port;
        d.DevFac = kFac;
        qstrncpy(d.DevName, name, sizeof d.DevName);
        qstrncpy(d.Adress, "127.0.0.1", sizeof d.Adress);
        qstrncpy(d.UserName, "admin", sizeof d.UserName);
        return CDataCenter::GetInstance()->AddDevice(&d);
    }
    static int LoginHandle(long id)
    {
        DEVICE_INFO d;
        CDataCenter::GetInstance()->CopyDeviceInfo(id, &d);
        return d.LoginHandle;
    }
    static int State(long id) { return CDataCenter::GetInstance()->GetDeviceState(id); }
    QString RecordDir() const { return m_dir->filePath(QStringLiteral("records")); }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    int m_root = 0;
};

// ---- request builders ------------------------------------------------------------------------

inline MODEL_MESSAGE_HEAD Message(int command, int kind, long device, int channel = 0)
{
    MODEL_MESSAGE_HEAD m{};
    m.command = command;
    m.kind = kind;
    m.w40 = int32_t(device);
    m.w16 = channel;
    return m;
}

// Open kinds: 1 a window of the live grid, 2 an alarm window, 3 a monitor-plan window. Stream
// types 2-4 ask the adapter for the sub stream, others for the main stream.
inline MODEL_MESSAGE_HEAD OpenVideo(long device, int channel, QWidget *window, int openKind, int streamType)
{
    MODEL_MESSAGE_HEAD m = Message(CMD_OPEN_VIDEO, MSG_NOTIFY, device, channel);
    m.w20 = streamType;
    m.w24 = openKind;
    m.p32 = quintptr(window);
    m.p36 = quintptr(window->winId());
    return m;
}

inline MODEL_MESSAGE_HEAD CloseVideo(long device, int channel, QWidget *window, int openKind)
{
    MODEL_MESSAGE_HEAD m = Message(CMD_CLOSE_VIDEO, MSG_REQUEST, device, channel);
    m.w28 = openKind;
    m.p32 = quintptr(window);
    m.p36 = quintptr(window->winId());
    return m;
}

// ---- the program's device logic over one device ----------------------------------------------

// The hub with the program's models, the GUI's end of it (a request sink), and one stored device
// logged in the way the program does it: the device joins the login model's retry queue, then
// the GUI asks for the login.
class LiveRig
{
public:
    static constexpr int kWaitMs = 20000;

    LiveRig() = default;
    ~LiveRig() { Stop(); }
    LiveRig(const LiveRig &) = delete;
    LiveRig &operator=(const LiveRig &) = delete;

    // manualClock: the process clock stands still unless the test moves it (the login model's
    // retry schedule then runs on the test's ticks).
    bool Start(int port, bool manualClock, QString *why)
    {
        if (!m_store.Open()) {
            *why = QStringLiteral("no data store");
            return false;
        }
        m_device = m_store.Add("Yard", port);
        if (manualClock)
            m_clock = std::make_unique<ManualClock>();
        m_hub = std::make_unique<CLogicMdl>();
        m_sink.Attach(m_hub.get());
        if (!LoginModel() || !LiveModel() || !LoginModel()->WaitForRetryVisits(1, kWaitMs)) {
            *why = QStringLiteral("the login model did not start");
            return false;
        }
        Post(Message(CMD_DEVICE_ADDED, MSG_NOTIFY, m_device));
        QDeadlineTimer queued(kWaitMs);
        while (LoginModel()->RetryQueue().empty() && !queued.hasExpired())
            QThread::msleep(2);
        const int login = Request(Message(CMD_LOGIN_DEVICE, MSG_REQUEST, m_device));
        if (login != 0 || !Online()) {
            *why = QStringLiteral("login failed: %1").arg(login);
            return false;
        }
        return true;
    }
    // The models close their streams and log out as they end.
    void Stop()
    {
        m_sink.Detach();
        m_hub.reset();
        m_clock.reset();
        m_store.Close();
    }

    long Device() const { return m_device; }
    bool Online() const { return DeviceStore::State(m_device) == DEVICE_STATE_ONLINE; }
    RequestSink &Sink() { return m_sink; }
    ManualClock *Clock() { return m_clock.get(); }
    CRealPlayMdl *LiveModel() { return static_cast<CRealPlayMdl *>(m_hub->GetModel(MODULE_REALPLAY)); }
    CLoginDeviceMdl *LoginModel() { return static_cast<CLoginDeviceMdl *>(m_hub->GetModel(MODULE_LOGIN)); }

    // Posts a GUI message; a request gets the next sequence number, which is returned.
    int Post(MODEL_MESSAGE_HEAD m)
    {
        if (m.kind == MSG_REQUEST)
            m.seq = ++m_seq;
        m_hub->PostGuiRequest(&m);
        return m.seq;
    }
    // The result of the request's reply; -999 when none came.
    int Request(const MODEL_MESSAGE_HEAD &m)
    {
        const int seq = Post(m);
        MODEL_MESSAGE reply{};
        if (!m_sink.WaitFor([seq](const MODEL_MESSAGE &r) { return r.kind == MSG_REPLY && r.seq == seq; }, &reply,
                            kWaitMs))
            return -999;
        return reply.result;
    }
    // Opens a channel of the device in a window: the result of EVT_VIDEO_STATE, -999 when none
    // came.
    int Open(int channel, QWidget *window, int openKind, int streamType)
    {
        m_sink.Clear();
        Post(OpenVideo(m_device, channel, window, openKind, streamType));
        MODEL_MESSAGE ev{};
        if (!m_sink.WaitFor([&](const MODEL_MESSAGE &m) {
                return m.kind == MSG_NOTIFY && m.command == EVT_VIDEO_STATE && m.w16 == channel && m.w44 == openKind;
            }, &ev, kWaitMs))
            return -999;
        return ev.w20;
    }
    int Close(int channel, QWidget *window, int openKind)
    {
        return Request(CloseVideo(m_device, channel, window, openKind));
    }

private:
    DeviceStore m_store;
    long m_device = 0;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<CLogicMdl> m_hub;
    RequestSink m_sink;
    int m_seq = 0;
};

// ---- what the windows were given -------------------------------------------------------------

// Per window: the pictures drawn, the size of the last one and, when asked for, a copy of its
// luma plane. Written on the play library's display threads, read by the test.
class PictureLog
{
public:
    static PictureLog &Get()
    {
        static PictureLog log;
        return log;
    }
    void Drawn(QWidget *window, const uchar *y, int width, int height)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Entry &e = m_entries[window];
        ++e.pictures;
        e.size = QSize(width, height);
        if (m_keepLuma)
            e.luma.assign(y, y + size_t(width) * size_t(height));
    }
    void SetKeepLuma(bool keep) { m_keepLuma = keep; }
    int Pictures(QWidget *window)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries[window].pictures;
    }
    QSize Size(QWidget *window)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries[window].size;
    }
    std::vector<uint8_t> Luma(QWidget *window, QSize *size)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        *size = m_entries[window].size;
        return m_entries[window].luma;
    }
    void Forget(QWidget *window)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.erase(window);
    }
    // Runs the calling (GUI) thread's events, where the window players are made, until the
    // window drew at least n pictures.
    bool WaitPictures(QWidget *window, int n, int ms = 20000)
    {
        QDeadlineTimer deadline(ms);
        while (Pictures(window) < n) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
        return true;
    }

private:
    struct Entry
    {
        int pictures = 0;
        QSize size;
        std::vector<uint8_t> luma;
    };
    std::mutex m_mutex;
    std::map<QWidget *, Entry> m_entries;
    std::atomic<bool> m_keepLuma{true};
};

// Stands in for the OpenGL renderer where there is no display: the window players, decode
// channels and play library in front of it are the real ones.
class LoggingRender : public VideoRender
{
public:
    int Init(int, QWidget *target, int width, int height, bool) override
    {
        m_window = target;
        m_size = QSize(width, height);
        return 0;
    }
    int Release() override { return 0; }
    int DrawFrame(const uchar *y, const uchar *, const uchar *, int width, int height, const int *) override
    {
        PictureLog::Get().Drawn(m_window, y, width, height);
        return 0;
    }
    int UpdateWndRect() override { return 0; }
    void GetWndSize(int *w, int *h) override
    {
        *w = m_size.width();
        *h = m_size.height();
    }

private:
    QWidget *m_window = nullptr;
    QSize m_size;
};

inline void InstallLoggingRenderer()
{
    CWndInfo::SetHardwareRendererFactory([]() -> VideoRender * { return new LoggingRender; });
}

} // namespace e2e
