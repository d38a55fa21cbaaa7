/*
 * Builds display texts for devices and channels, falling back when a name is empty; the overload
 * taking an id copies the device record from the store and passes it to the other.
 */
#include "store/ChannelNames.h"

#include "app/InitLanguage.h"
#include "store/DataCenter.h"

QString DeviceDisplayName(const DEVICE_INFO &device)
{
    // Bounded by the array size, since a full field may lack a terminating zero.
    const QString name =
        QString::fromUtf8(device.DevName, int(qstrnlen(device.DevName, sizeof device.DevName)));
    if (!name.isEmpty())
        return name;
    return QString::fromUtf8(device.Adress, int(qstrnlen(device.Adress, sizeof device.Adress)));
}

QString ChannelDisplayName(long deviceId, int channel)
{
    const QString name = CDataCenter::GetInstance()->GetChannelName(deviceId, channel);
    if (!name.isEmpty())
        return name;
    // Channels count from 0 but are shown from 1.
    return QStringLiteral("%1%2")
        .arg(CInitLanguage::GetInstance()->Translate(QStringLiteral("Playback.Channel")))
        .arg(channel + 1);
}

QString DeviceChannelName(long deviceId, int channel)
{
    DEVICE_INFO device;
    if (!CDataCenter::GetInstance()->CopyDeviceInfo(deviceId, &device))
        return QString();
    return DeviceChannelName(device, channel);
}

QString DeviceChannelName(const DEVICE_INFO &device, int channel)
{
    // Both texts go in at once, so a "%2" inside a device name is not replaced.
    return QStringLiteral("%1:%2").arg(DeviceDisplayName(device),
                                       ChannelDisplayName(long(device.ID), channel));
}
