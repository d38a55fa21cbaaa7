#pragma once
// Helpers shared by the device list page's source files: translated texts, the text of a
// fixed record field and its filling, and the type and model texts of a device. GUI thread.
#include "app/InitLanguage.h"
#include "store/DataCenter.h"

#include <QString>

#include <cstring>

namespace DeviceAddPageDetail {

inline QString Translate(const QString &key)
{
    return CInitLanguage::GetInstance()->Translate(key);
}

template <size_t N> QString FieldText(const char (&field)[N])
{
    return QString::fromUtf8(field, int(strnlen(field, N)));
}

inline QString DeviceTypeText(int type)
{
    switch (type) {
    case 2:
        return Translate(QStringLiteral("Dev.IPC"));
    case 3:
        return Translate(QStringLiteral("Dev.IPC6000"));
    case 4:
        return Translate(QStringLiteral("Dev.NVR"));
    case 5:
        return Translate(QStringLiteral("Dev.HVR"));
    default:
        return Translate(QStringLiteral("Dev.DVR"));
    }
}

inline QString DeviceModelText(int factory)
{
    SDK_FAC_INFO info;
    if (CDataCenter::GetInstance()->GetSdkFactory(factory, &info) != 0)
        return Translate(QStringLiteral("Dev.Ovrel"));
    return Translate(FieldText(info.Info));
}

// Copies text into a fixed field, always leaving its final NUL.
template <size_t N> void SetField(char (&field)[N], const char *text)
{
    std::memset(field, 0, N);
    qstrncpy(field, text, N);
}

} // namespace DeviceAddPageDetail
