#pragma once
// One device of the storage plan: its record from the user's device list and its login to the
// adapter. The login runs on a thread of its own, so a device that is off or does not answer
// holds up neither the other devices nor the command channel; its result comes back to the
// main thread through the event loop. Every method runs on the main thread.
#include "store/DeviceRecords.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

class CNetSdk;

class COrbekDevice : public QObject
{
    Q_OBJECT
public:
    // loginDone runs on the main thread after each login attempt ended.
    COrbekDevice(const DEVICE_INFO_FIELDS &record, CNetSdk *net,
                 std::function<void(COrbekDevice *)> loginDone, QObject *parent = nullptr);
    // Waits for a running login and logs out.
    ~COrbekDevice() override;

    long Id() const { return m_record.ID; }
    int Factory() const { return m_record.DevFac; }
    // The name, or the address when the device has none.
    QString DisplayName() const;
    CNetSdk *Net() const { return m_pNet; }

    // Starts a login unless one runs or the device is logged in.
    void Login();
    void Logout();
    bool IsLoggedIn() const { return m_nLoginHandle != 0; }
    bool IsLoggingIn() const { return m_bLoggingIn; }
    int LoginHandle() const { return m_nLoginHandle; }
    // The last attempt failed; when it ended, on the monotonic tick of Clock().
    bool LastLoginFailed() const { return m_bFailed; }
    qint64 LastFailure() const { return m_nLastFailure; }

signals:
    // From the login thread, as its last step; queued to the main thread.
    void sig_LoginThreadEnded();

private:
    void LoginFinished(int handle);
    void Join();

    const DEVICE_INFO_FIELDS m_record;
    CNetSdk *const m_pNet;
    const std::function<void(COrbekDevice *)> m_loginDone;
    std::thread m_thread;
    bool m_bLoggingIn = false;
    int m_nLoginHandle = 0;
    std::atomic<int> m_nThreadResult{0}; // the login thread's handle, for a result never delivered
    bool m_bFailed = false;
    qint64 m_nLastFailure = 0;
};
