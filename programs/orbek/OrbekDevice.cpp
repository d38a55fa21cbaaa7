#include "OrbekDevice.h"

#include "app/Clock.h"
#include "device/AdapterLoginType.h"
#include "device/NetSdk.h"
#include "device/RecordLogin.h"

COrbekDevice::COrbekDevice(const DEVICE_INFO_FIELDS &record, CNetSdk *net,
                           std::function<void(COrbekDevice *)> loginDone, QObject *parent)
    : QObject(parent), m_record(record), m_pNet(net), m_loginDone(std::move(loginDone))
{
    // The result crosses over in the atomic and the signal carries nothing: a posted lambda's
    // captures would be written on the login thread and read here with only the event queue's
    // lock between them, a lock inside Qt that the race checker cannot see.
    connect(
        this, &COrbekDevice::sig_LoginThreadEnded, this,
        [this] { LoginFinished(m_nThreadResult.load()); }, Qt::QueuedConnection);
}

COrbekDevice::~COrbekDevice()
{
    Join();
    // A login that succeeded after the last look is still to be undone.
    if (m_bLoggingIn && m_nLoginHandle == 0)
        m_nLoginHandle = m_nThreadResult.load();
    Logout();
}

QString COrbekDevice::DisplayName() const
{
    const QString name = QString::fromUtf8(
        m_record.DevName, int(qstrnlen(m_record.DevName, sizeof m_record.DevName)));
    if (!name.isEmpty())
        return name;
    return QString::fromUtf8(m_record.Adress,
                             int(qstrnlen(m_record.Adress, sizeof m_record.Adress)));
}

void COrbekDevice::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void COrbekDevice::Login()
{
    if (m_bLoggingIn || IsLoggedIn() || !m_pNet)
        return;
    Join();
    m_bLoggingIn = true;
    m_nThreadResult.store(0);
    const DEVICE_INFO_FIELDS device = m_record;
    CNetSdk *net = m_pNet;
    m_thread = std::thread([this, device, net] {
        DEVICE_LOGIN_RESULT result;
        const int handle = LoginWithRecord(net, device, AdapterLoginType(device.bIp), &result);
        m_nThreadResult.store(handle);
        // Delivered unless the device object is gone by then (its destructor waits for this
        // thread, and queued calls die with their object).
        emit sig_LoginThreadEnded();
    });
}

void COrbekDevice::LoginFinished(int handle)
{
    Join();
    m_bLoggingIn = false;
    m_nLoginHandle = handle;
    m_bFailed = handle == 0;
    m_nLastFailure = Clock().MonotonicMSecs();
    if (m_loginDone)
        m_loginDone(this);
}

void COrbekDevice::Logout()
{
    if (m_nLoginHandle != 0 && m_pNet)
        m_pNet->Logout(m_nLoginHandle);
    m_nLoginHandle = 0;
}
