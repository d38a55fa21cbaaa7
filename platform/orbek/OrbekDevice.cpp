/*
 * Logs one device in and out through the net SDK without blocking the thread that asks. Login runs
 * the name lookup and the SDK call on a worker thread, which leaves the handle in an atomic and
 * posts LoginFinished back to the object's own thread. There the state is updated and the owner's
 * callback runs. A handle of 0 means not logged in. The CNetSdk object is not owned and must
 * outlive the device, because the worker and the destructor both use it.
 */
#include "OrbekDevice.h"

#include "app/Clock.h"
#include "device/AdapterLoginType.h"
#include "device/NetSdk.h"

#include <QHostInfo>

#include <cstring>

COrbekDevice::COrbekDevice(const DEVICE_INFO_FIELDS &record, CNetSdk *net,
                           std::function<void(COrbekDevice *)> loginDone,
                           QObject *parent)
    : QObject(parent), m_record(record), m_pNet(net), m_loginDone(std::move(loginDone))
{
}

// May block for as long as a running lookup and login take, since the worker uses this object.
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
    // The record's text fields may fill their arrays without a terminator, hence the bounded
    // length.
    const QString name = QString::fromUtf8(m_record.DevName, int(qstrnlen(m_record.DevName, sizeof m_record.DevName)));
    if (!name.isEmpty())
        return name;
    return QString::fromUtf8(m_record.Adress, int(qstrnlen(m_record.Adress, sizeof m_record.Adress)));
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
    // Assigning to a std::thread that is still joinable would end the process.
    Join();
    m_bLoggingIn = true;
    m_nThreadResult.store(0);
    // The worker gets its own copy, so it does not read m_record while another thread may change
    // it.
    const DEVICE_INFO_FIELDS device = m_record;
    CNetSdk *net = m_pNet;
    m_thread = std::thread([this, device, net] {
        QByteArray address(device.Adress, int(qstrnlen(device.Adress, sizeof device.Adress)));
        if (device.bIp == LOGIN_TYPE_DOMAIN) {
            const QHostInfo info = QHostInfo::fromName(QString::fromUtf8(address));
            // A failed lookup leaves the address empty, which yields handle 0 below without
            // calling the SDK.
            address.clear();
            if (info.error() == QHostInfo::NoError && !info.addresses().isEmpty())
                address = info.addresses().first().toString().toUtf8();
        }
        DEVICE_LOGIN_RESULT result;
        std::memset(&result, 0, sizeof result);
        result.totalChannel = device.TotalChannel;
        result.alarmChannel = device.AlarmChannel;
        result.countB = device.AlarmOutChannel;
        result.digitChannel = device.DigitChannel;
        result.devType = device.DevType;
        result.byte32 = device.LoginByte32;
        result.byte33 = device.LoginByte33;
        // One byte longer than the field and zeroed, so a name that fills the whole field still
        // ends in a NUL.
        char user[sizeof device.UserName + 1] = {};
        char password[sizeof device.PassWord + 1] = {};
        std::memcpy(user, device.UserName, sizeof device.UserName);
        std::memcpy(password, device.PassWord, sizeof device.PassWord);
        const int handle = address.isEmpty()
                               ? 0
                               : net->LoginDevice(address.constData(), device.Port, user, password, &result,
                                                  AdapterLoginType(device.bIp));
        std::memset(password, 0, sizeof password);
        // Stored before the call is posted, so the destructor finds the handle even if
        // LoginFinished never runs.
        m_nThreadResult.store(handle);
        // Delivered unless the device object is gone by then (its destructor waits for this
        // thread, and posted calls die with their object).
        QMetaObject::invokeMethod(this, [this, handle] { LoginFinished(handle); }, Qt::QueuedConnection);
    });
}

void COrbekDevice::LoginFinished(int handle)
{
    Join();
    m_bLoggingIn = false;
    m_nLoginHandle = handle;
    m_bFailed = handle == 0;
    // Stamped after either outcome; m_bFailed tells which it was.
    m_nLastFailure = Clock().MonotonicMSecs();
    if (m_loginDone)
        m_loginDone(this);
}

void COrbekDevice::Logout()
{
    if (m_nLoginHandle != 0 && m_pNet)
        m_pNet->Logout(m_nLoginHandle);
    // Cleared so that a second call does not log the same handle out twice.
    m_nLoginHandle = 0;
}
