/*
 * Turns a stored device record into one blocking adapter login: it settles the address, seeds the
 * result record from the stored fields, and passes zero-ended copies of the user name and
 * password, returning the adapter's handle unchanged.
 */
#include "device/RecordLogin.h"

#include "device/NetSdk.h"

#include <QByteArray>
#include <QHostInfo>
#include <cstring>

int LoginWithRecord(CNetSdk *sdk, const DEVICE_INFO_FIELDS &device, int adapterLoginType,
                    DEVICE_LOGIN_RESULT *result)
{
    if (!sdk || !result)
        return 0;
    // The length stops at the field's size, so an address that fills the field without a closing
    // zero is not read past its end.
    QByteArray address(device.Adress, int(qstrnlen(device.Adress, sizeof device.Adress)));
    if (device.bIp == LOGIN_TYPE_DOMAIN) {
        const QHostInfo info = QHostInfo::fromName(QString::fromUtf8(address));
        // Cleared before the lookup is judged, so a failed one leaves no domain name behind.
        address.clear();
        if (info.error() == QHostInfo::NoError && !info.addresses().isEmpty())
            address = info.addresses().first().toString().toUtf8();
    }
    std::memset(result, 0, sizeof *result);
    result->totalChannel = device.TotalChannel;
    result->alarmChannel = device.AlarmChannel;
    result->countB = device.AlarmOutChannel;
    result->digitChannel = device.DigitChannel;
    result->devType = device.DevType;
    result->byte32 = device.LoginByte32;
    result->byte33 = device.LoginByte33;

    // The stored fields need not end in a zero.
    char user[sizeof device.UserName + 1] = {};
    char password[sizeof device.PassWord + 1] = {};
    std::memcpy(user, device.UserName, sizeof device.UserName);
    std::memcpy(password, device.PassWord, sizeof device.PassWord);
    const int handle = sdk->LoginDevice(address.constData(), device.Port, user, password, result,
                                        adapterLoginType);
    std::memset(password, 0, sizeof password);
    return handle;
}
