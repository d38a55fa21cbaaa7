#include "store/ChannelTitle.h"

#include "app/InitLanguage.h"
#include "store/DataCenter.h"

QString DeviceDisplayName(const DEVICE_INFO &device)
{
    const QString name =
        QString::fromUtf8(device.DevName, int(qstrnlen(device.DevName, sizeof device.DevName)));
    return name.isEmpty() ? QString::fromUtf8(device.Adress,
                                              int(qstrnlen(device.Adress, sizeof device.Adress)))
                          : name;
}

QString ChannelTitle(long deviceId, int channel)
{
    CDataCenter *store = CDataCenter::GetInstance();
    QString name = store->GetChannelName(deviceId, channel);
    if (name.isEmpty())
        name = CInitLanguage::GetInstance()->Translate(QStringLiteral("Dev.Channel")) +
               QString::number(channel + 1);
    DEVICE_INFO device;
    return QStringLiteral("%1:%2").arg(store->CopyDeviceInfo(deviceId, &device)
                                           ? DeviceDisplayName(device)
                                           : QString::number(deviceId),
                                       name);
}
