#pragma once
// How the alarm-linkage pages name a device and translate their keys. Any thread for the label;
// the translation reads the language table, which is filled before the pages exist.
#include "app/InitLanguage.h"
#include "store/DataCenter.h"

#include <QString>

// The device's name, or its address when the name is empty; false (label empty) when the store
// has no such device.
inline bool AlarmDeviceLabel(long device, QString *label)
{
    DEVICE_INFO info;
    if (device == 0 || !CDataCenter::GetInstance()->CopyDeviceInfo(device, &info)) {
        if (label)
            label->clear();
        return false;
    }
    if (label) {
        const QByteArray name(info.DevName, int(qstrnlen(info.DevName, sizeof info.DevName)));
        const QByteArray address(info.Adress, int(qstrnlen(info.Adress, sizeof info.Adress)));
        *label = QString::fromUtf8(name.isEmpty() ? address : name);
    }
    return true;
}

inline QString AlarmTr(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}
