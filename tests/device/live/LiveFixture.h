// Shared pieces of the live-view tests: an SDK folder with the fake adapter and a play library,
// devices in the data store, window players whose renderer counts the pictures each window
// draws, and request builders.
#pragma once

#include "DataCenter.h"
#include "FakeOvrel.h"
#include "FakeSdkTree.h"
#include "GlobalFunc.h"
#include "ModelMessage.h"
#include "NetSdk.h"
#include "SdkManager.h"
#include "VideoRender.h"
#include "WndInfo.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <condition_variable>
#include <map>
#include <mutex>

namespace live {

// Net factories 0 and 3 are two copies of the fake adapter; both are decoded by play factory 0.
inline QByteArray SdkInfo()
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<NetSDK><Total Number="2">
  <NetSDKName path="libNet0.so" fac="0" Dirpath="." Info="Zero" decode="0"/>
  <NetSDKName path="libNet3.so" fac="3" Dirpath="." Info="Three" decode="0"/>
</Total></NetSDK>
<PlaySDK><Total Number="1">
  <PlaySDKName path="libPlay0.so" fac="0" Dirpath="."/>
</Total></PlaySDK>
)";
}

// Lays out the SDK folder with the given play library and loads it through the process-wide
// manager (once per test program).
inline bool LoadSdk(FakeSdkTree &tree, const QString &playLibrary)
{
    if (!tree.addLibrary(QStringLiteral("libNet0.so"), FakeSdkTree::fakeOvrel())
        || !tree.addLibrary(QStringLiteral("libNet3.so"), FakeSdkTree::fakeOvrel())
        || !tree.addLibrary(QStringLiteral("libPlay0.so"), playLibrary) || !tree.writeSdkInfo(SdkInfo()))
        return false;
    qputenv("CORVANE_PROGRAM_DIR", tree.programDir().toLocal8Bit());
    CSdkManager::GetInstance()->LoadLibraries();
    return CSdkManager::GetInstance()->GetNetSdk(0) && CSdkManager::GetInstance()->GetNetSdk(3);
}

inline QString RealPlayLibrary()
{
    return QString::fromLocal8Bit(qgetenv("CORVANE_DIST_DIR")) + QStringLiteral("/bin/SDK/libPlayApi.so");
}

inline FakeOvrelControl Adapter(int fac)
{
    CNetSdk *sdk = CSdkManager::GetInstance()->GetNetSdk(fac);
    return FakeOvrelControl(sdk ? sdk->GetModule() : nullptr);
}

// The data store with a root group, a device file in a temporary folder, and the storage
// folders below it.
class Store
{
public:
    Store()
    {
        CDataCenter *store = CDataCenter::GetInstance();
        store->GetUserDeviceFile()->SetFullRecords(true);
        store->GetUserDeviceFile()->LoadFile(m_dir.filePath(QStringLiteral("data.xml")).toUtf8().constData());
        ORG_INFO root;
        qstrncpy(root.OrgName, "root", sizeof root.OrgName);
        m_root = store->AddGroup(&root);
        STORAGE_SETTINGS &s = store->GetSystemSettings()->storage;
        s.picturePath = m_dir.filePath(QStringLiteral("pictures"));
        s.manualRecordPath = m_dir.filePath(QStringLiteral("records"));
        s.manualPackInterval = 0;
        s.captureFormat = 0;
        s.overwriteManual = false;
    }
    ~Store() { CDataCenter::ReleaseInstance(); }

    // Adds an online device (state 2) and returns its id.
    long AddDevice(const char *name, int fac, int loginHandle)
    {
        DEVICE_INFO d;
        qstrncpy(d.DevName, name, sizeof d.DevName);
        qstrncpy(d.Adress, "127.0.0.1", sizeof d.Adress);
        d.Port = 9000 + (m_nextPort++);
        d.OrgID = m_root;
        d.DevFac = fac;
        d.LoginHandle = loginHandle;
        d.TotalChannel = 64;
        const int id = CDataCenter::GetInstance()->AddDevice(&d);
        if (id > 0)
            CDataCenter::GetInstance()->SetDeviceState(id, 2);
        return id;
    }
    static void SetLoginHandle(long id, int handle)
    {
        DEVICE_INFO d;
        CDataCenter::GetInstance()->CopyDeviceInfo(id, &d);
        d.LoginHandle = handle;
        CDataCenter::GetInstance()->UpdateDevice(id, &d);
    }

    QString dir() const { return m_dir.path(); }
    static STORAGE_SETTINGS &Storage() { return CDataCenter::GetInstance()->GetSystemSettings()->storage; }

private:
    QTemporaryDir m_dir;
    int m_root = 0;
    int m_nextPort = 0;
};

// Pictures drawn per window, counted by a renderer that stands in for the OpenGL one: the
// window players, the decode channels and the play library in front of it are the real ones.
class PictureCounter
{
public:
    static PictureCounter &Get()
    {
        static PictureCounter counter;
        return counter;
    }
    void Drawn(QWidget *w, int width, int height, int topLeftLuma)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Count &c = m_counts[w];
        ++c.pictures;
        c.width = width;
        c.height = height;
        c.topLeftLuma = topLeftLuma;
        m_cond.notify_all();
    }
    int Pictures(QWidget *w)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_counts[w].pictures;
    }
    int TopLeftLuma(QWidget *w)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_counts[w].topLeftLuma;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_counts.clear();
    }
    // Waits (running the GUI thread's events, where the windows are made) until the window drew
    // at least n pictures.
    bool WaitPictures(QWidget *w, int n, int ms = 15000)
    {
        QDeadlineTimer deadline(ms);
        while (Pictures(w) < n) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
        return true;
    }

private:
    struct Count
    {
        int pictures = 0;
        int width = 0, height = 0, topLeftLuma = -1;
    };
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::map<QWidget *, Count> m_counts;
};

class CountingRender : public VideoRender
{
public:
    int Init(int, QWidget *target, int, int, bool) override
    {
        m_window = target;
        return 0;
    }
    int Release() override { return 0; }
    int DrawFrame(const uchar *y, const uchar *, const uchar *, int width, int height, const int *) override
    {
        PictureCounter::Get().Drawn(m_window, width, height, y[size_t(height / 4) * width + width / 4]);
        return 0;
    }
    int UpdateWndRect() override { return 0; }
    void GetWndSize(int *w, int *h) override
    {
        *w = 352;
        *h = 288;
    }

private:
    QWidget *m_window = nullptr;
};

inline void InstallCountingRenderer()
{
    CWndInfo::SetHardwareRendererFactory([]() -> VideoRender * { return new CountingRender; });
}

// ---- request builders ------------------------------------------------------------------------

inline MODEL_MESSAGE_HEAD Message(int command, int kind, long device, int channel)
{
    MODEL_MESSAGE_HEAD m{};
    m.command = command;
    m.kind = kind;
    m.w40 = int32_t(device);
    m.w16 = channel;
    return m;
}

inline MODEL_MESSAGE_HEAD OpenVideo(long device, int channel, QWidget *window, int openKind = 1,
                                    int windowNumber = 0, int streamType = 0)
{
    MODEL_MESSAGE_HEAD m = Message(CMD_OPEN_VIDEO, MSG_NOTIFY, device, channel);
    m.w20 = streamType;
    m.w24 = openKind;
    m.p32 = quintptr(window);
    m.p36 = 0;
    m.w48 = windowNumber;
    return m;
}

inline MODEL_MESSAGE_HEAD CloseVideo(long device, int channel, QWidget *window, int openKind = 1,
                                     bool force = false)
{
    MODEL_MESSAGE_HEAD m = Message(CMD_CLOSE_VIDEO, MSG_REQUEST, device, channel);
    m.w24 = force ? 1 : 0;
    m.w28 = openKind;
    m.p32 = quintptr(window);
    return m;
}

} // namespace live
