/*
 * Builds operation-log texts, supplies the default device account and port, and checks device
 * fields as typed. The functions share no state and call one another little: the password defaults
 * go through GlobalSetting, which opens the settings file at each call. The checks return a plain
 * yes or no and leave the message to the caller.
 */
#include "devicemgmt/DeviceManageCommon.h"

#include "app/GlobalContext.h"
#include "app/GlobalFunc.h"
#include "app/InitLanguage.h"
#include "app/ProgramDir.h"
#include "mainwindow/PageRegistry.h"
#include "store/DeviceRecords.h"
#include "store/UserNames.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QSettings>

#include <cstring>

namespace {

// The fallback stands in for a missing key; a key that is present but empty yields the empty text.
QString GlobalSetting(const QString &key, const QString &fallback)
{
    const QString path = ProgramDirectory() + QStringLiteral("/../User/Config.ini");
    QSettings settings(path, QSettings::IniFormat);
    const QVariant value = settings.value(key);
    return value.isValid() ? value.toString() : fallback;
}

} // namespace

QString DeviceLogText(const char *action, const DEVICE_INFO &device)
{
    // A login type without a case below keeps "Ip" and the address field.
    const char *kind = "Ip";
    const char *field = device.Adress;
    size_t size = sizeof device.Adress;
    switch (device.bIp) {
    case LOGIN_TYPE_DOMAIN:
        kind = "Domain";
        break;
    case LOGIN_TYPE_SERIAL:
        kind = "Serial";
        field = device.MAC;
        size = sizeof device.MAC;
        break;
    case LOGIN_TYPE_CLOUD_ID:
        kind = "CloudID";
        break;
    case LOGIN_TYPE_TUNNEL:
        kind = "Tunnel";
        break;
    case LOGIN_TYPE_PORT_MAPPING:
        kind = "PortMapping";
        break;
    default:
        break;
    }
    // Add for a serial device gives the key "Tip.Add device,Serial:".
    const QString key =
        QStringLiteral("Tip.%1 device,%2:").arg(QLatin1String(action), QLatin1String(kind));
    // strnlen stops at the field's size, so a field filled to its last byte is not read past its
    // end.
    return CInitLanguage::GetInstance()->Translate(key) +
           QString::fromUtf8(field, int(strnlen(field, size)));
}

bool FitsField(const QString &text, int fieldSize)
{
    // Bytes count, not characters: a field of 32 bytes takes at most 31.
    return text.toUtf8().size() < fieldSize;
}

QString DefaultDevicePort()
{
    return CGlobalContext::GetInstance()->GetOemType() == 2 ? QStringLiteral("3333")
                                                            : QStringLiteral("34567");
}

QString DefaultDeviceUserName()
{
    return AdminUserName();
}

QString DefaultDevicePassword()
{
    return GlobalSetting(QStringLiteral("DeviceDefaults/Password"), QString());
}

QString DefaultDevicePasswordFactory4()
{
    return GlobalSetting(QStringLiteral("DeviceDefaults/PasswordFactory4"), QString());
}

bool ParseDevicePort(const QString &text, int *port)
{
    // toInt alone would also accept a sign. Five digits cannot overflow an int; 99999 passes here
    // and fails the range check.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    if (!digits.match(text).hasMatch())
        return false;
    const int value = text.toInt();
    if (value < 1 || value > 65535)
        return false;
    if (port)
        *port = value;
    return true;
}

bool IsDeviceAddress(const QString &text)
{
    static const QRegularExpression numeric(QStringLiteral("^[0-9.]+$"));
    // Decided here because the host pattern below would accept "1.2.3" as three labels.
    if (numeric.match(text).hasMatch())
        return IsDottedIpv4(text);
    if (text.contains(QLatin1Char(':'))) {
        QHostAddress address;
        return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv6Protocol;
    }
    static const QRegularExpression host(QStringLiteral(
        "^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*$"));
    // A label starts and ends with a letter or digit: "cam-1.local" passes, "-cam" and "a..b" do
    // not.
    return host.match(text).hasMatch();
}

bool IsSafeDeviceUserName(const QString &text)
{
    return !text.contains(QLatin1Char('/')) && !text.contains(QLatin1Char('\\')) &&
           !text.contains(QStringLiteral(".."));
}
