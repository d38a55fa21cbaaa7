/*
 * Makes "device:channel" titles: TitleNames picks both names with their fallbacks, and two
 * functions join them, one plainly and one through IsolatedName.
 */
#include "store/ChannelTitle.h"

#include "app/InitLanguage.h"
#include "app/IsolatedName.h"
#include "store/DataCenter.h"

#include <utility>

QString DeviceDisplayName(const DEVICE_INFO &device)
{
    const QString name =
        QString::fromUtf8(device.DevName, int(qstrnlen(device.DevName, sizeof device.DevName)));
    return name.isEmpty() ? QString::fromUtf8(device.Adress,
                                              int(qstrnlen(device.Adress, sizeof device.Adress)))
                          : name;
}

namespace {

// The device's and the channel's names of the title.
std::pair<QString, QString> TitleNames(long deviceId, int channel)
{
    CDataCenter *store = CDataCenter::GetInstance();
    // An empty name becomes the translated word and the number counted from 1, so channel 0 ends
    // in 1.
    QString name = store->GetChannelName(deviceId, channel);
    if (name.isEmpty())
        name = CInitLanguage::GetInstance()->Translate(QStringLiteral("Dev.Channel")) +
               QString::number(channel + 1);
    // A device that the store does not know is shown by its id, so its channels still get a title.
    DEVICE_INFO device;
    return {store->CopyDeviceInfo(deviceId, &device) ? DeviceDisplayName(device)
                                                     : QString::number(deviceId),
            name};
}

} // namespace

QString ChannelTitle(long deviceId, int channel)
{
    const auto [device, name] = TitleNames(deviceId, channel);
    return device + QLatin1Char(':') + name;
}

QString IsolatedChannelTitle(long deviceId, int channel)
{
    const auto [device, name] = TitleNames(deviceId, channel);
    // Each name is wrapped by itself and the joined text once more, so the colon lies only in the
    // outer wrap.
    return IsolatedName(IsolatedName(device) + QLatin1Char(':') + IsolatedName(name));
}
