// Shared pieces of the login model tests: an SDK folder inside a temporary program tree, a data
// store with a root group, device records, and a GUI stand-in that records what reaches it and
// can answer a lost device the way the live view does (log out, then log in again).
#pragma once

#include "DataCenter.h"
#include "LogicMdl.h"
#include "LoginMdl.h"
#include "ModelMessage.h"
#include "SdkManager.h"
#include "TempProgramTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace logintest {

// Copies each (file name, source) into bin/SDK of the tree, writes SDKInfo.xml with one net
// entry per (file name, factory code) and loads the libraries through the process-wide manager.
inline bool LoadSdk(const TempProgramTree &tree, const QList<QPair<QString, QString>> &files,
                    const QList<QPair<QString, int>> &netLibraries)
{
    const QString sdk = tree.binDir() + QStringLiteral("/SDK");
    QDir().mkpath(sdk);
    for (const auto &file : files) {
        const QString target = sdk + QLatin1Char('/') + file.first;
        QFile::remove(target);
        if (file.second.isEmpty() || !QFile::copy(file.second, target))
            return false;
    }
    QByteArray xml = "<NetSDK><Total Number=\"" + QByteArray::number(netLibraries.size()) + "\">";
    for (const auto &lib : netLibraries)
        xml += "<NetSDKName path=\"" + lib.first.toUtf8() + "\" fac=\"" + QByteArray::number(lib.second) +
               "\" Dirpath=\".\" Info=\"Test\" decode=\"1\"/>";
    xml += "</Total></NetSDK><PlaySDK><Total Number=\"0\"/></PlaySDK>";
    if (!tree.writeFile(QStringLiteral("bin/SDK/SDKInfo.xml"), xml))
        return false;
    CSdkManager *manager = CSdkManager::GetInstance();
    manager->LoadLibraries();
    for (const auto &lib : netLibraries)
        if (!manager->GetNetSdk(lib.second))
            return false;
    return true;
}

inline DEVICE_INFO MakeDevice(int orgId, const char *address, int port, int fac, int loginType = LOGIN_TYPE_IP,
                              const char *mac = "")
{
    DEVICE_INFO d;
    d.OrgID = orgId;
    d.bIp = loginType;
    d.Port = port;
    d.DevFac = fac;
    qstrncpy(d.DevName, address, sizeof d.DevName);
    qstrncpy(d.Adress, address, sizeof d.Adress);
    qstrncpy(d.UserName, "admin", sizeof d.UserName);
    qstrncpy(d.MAC, mac, sizeof d.MAC);
    return d;
}

// A fresh data store with an empty device file in a temporary folder and its root group.
class StoreFixture
{
public:
    bool Open()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid())
            return false;
        m_store = CDataCenter::GetInstance();
        m_store->GetUserDeviceFile()->LoadFile(m_dir->filePath(QStringLiteral("data.xml")).toUtf8().constData());
        ORG_INFO root;
        qstrncpy(root.OrgName, "root", sizeof root.OrgName);
        m_root = m_store->AddGroup(&root);
        return m_root > 0;
    }
    void Close()
    {
        CDataCenter::ReleaseInstance();
        m_store = nullptr;
        m_dir.reset();
    }
    long Add(DEVICE_INFO d) { return m_store->AddDevice(&d); }
    int Root() const { return m_root; }
    CDataCenter *Store() const { return m_store; }
    DEVICE_INFO Copy(long id) const
    {
        DEVICE_INFO d;
        m_store->CopyDeviceInfo(id, &d);
        return d;
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    CDataCenter *m_store = nullptr;
    int m_root = 0;
};

// The GUI end of the hub: records every message; with answerLost set it answers a device that
// was lost (a device state with a login handle) with a logout for a new login, as the live view
// does. Readers get copies made under the lock: a list shared with the hub's thread would be
// detached or grown by two threads at once.
class Gui
{
public:
    using Predicate = std::function<bool(const MODEL_MESSAGE &)>;

    void Attach(CLogicMdl *hub)
    {
        m_hub = hub;
        hub->SetGuiCallback(&Gui::Callback, this);
    }
    void Detach()
    {
        if (m_hub)
            m_hub->SetGuiCallback(nullptr, nullptr);
        m_hub = nullptr;
    }
    static int Callback(MODEL_MESSAGE *message, void *user)
    {
        auto *gui = static_cast<Gui *>(user);
        {
            std::lock_guard<std::mutex> lock(gui->m_mutex);
            gui->m_messages.push_back(*message);
        }
        gui->m_cond.notify_all();
        if (gui->answerLost && message->command == EVT_DEVICE_STATE && message->kind == MSG_NOTIFY &&
            message->w44 != 0) {
            MODEL_MESSAGE_HEAD logout{};
            logout.command = CMD_LOGOUT_DEVICE;
            logout.kind = MSG_NOTIFY;
            logout.w20 = 13;
            logout.w40 = message->w40;
            logout.w44 = message->w44;
            gui->m_hub->PostGuiRequest(&logout);
        }
        return 0;
    }

    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.clear();
    }
    QList<MODEL_MESSAGE> Matching(int command)
    {
        QList<MODEL_MESSAGE> out;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const MODEL_MESSAGE &m : m_messages)
            if (m.command == command)
                out.append(m);
        return out;
    }
    // Waits until a recorded message (also one recorded earlier) satisfies pred.
    bool WaitFor(const Predicate &pred, MODEL_MESSAGE *out = nullptr, int timeoutMs = 5000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (const MODEL_MESSAGE &m : m_messages) {
                if (pred(m)) {
                    if (out)
                        *out = m;
                    return true;
                }
            }
            return false;
        });
    }
    bool WaitFor(int command, int kind, MODEL_MESSAGE *out = nullptr, int timeoutMs = 5000)
    {
        return WaitFor([=](const MODEL_MESSAGE &m) { return m.command == command && m.kind == kind; }, out, timeoutMs);
    }

    bool answerLost = false;

private:
    CLogicMdl *m_hub = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<MODEL_MESSAGE> m_messages;
};

inline MODEL_MESSAGE_HEAD Message(int command, int kind, long device, int w20 = 0, int w44 = 0, int seq = 0)
{
    MODEL_MESSAGE_HEAD m{};
    m.command = command;
    m.kind = kind;
    m.w40 = static_cast<int32_t>(device);
    m.w20 = w20;
    m.w44 = w44;
    m.seq = seq;
    return m;
}

inline bool IsState(const MODEL_MESSAGE &m, long device, int value)
{
    return m.command == EVT_DEVICE_STATE && m.kind == MSG_NOTIFY && m.w40 == device && m.w44 == value;
}

// Whether the login model's retry queue holds an entry for the device.
inline bool HasEntry(const std::deque<LOGIN_RETRY_ENTRY> &queue, long device)
{
    for (const LOGIN_RETRY_ENTRY &e : queue)
        if (e.nDevId == device)
            return true;
    return false;
}

} // namespace logintest
