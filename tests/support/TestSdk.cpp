/*
 * Lays out SDK folders and has the CSdkManager singleton load them. LoadFakeLiveSdk does this with
 * fake adapters, LoadNetLibraries with files the caller names, and LoadBuiltAdapter is a fixed
 * call of the latter. Both loaders write the libraries and their XML list before LoadLibraries
 * runs, then ask the manager for the net factories they listed.
 */
#include "TestSdk.h"

#include "FakeSdkTree.h"
#include "TempProgramTree.h"
#include "device/NetSdk.h"
#include "device/SdkManager.h"

#include <QDir>
#include <QFile>

namespace {

// The fac values 0 and 3 must match the factories LoadFakeLiveSdk asks for after loading.
QByteArray FakeLiveSdkInfo()
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<NetSDK><Total Number="2">
  <NetSDKName path="libNet0.so" fac="0" Dirpath="." Info="Zero" decode="0"/>
  <NetSDKName path="libNet3.so" fac="3" Dirpath="." Info="Three" decode="0"/>
</Total></NetSDK>
<PlaySDK><Total Number="1">
  <PlaySDKName path="libPlay0.so" fac="0" Dirpath="."/>
</Total></PlaySDK>
)";
}

} // namespace

bool LoadFakeLiveSdk(FakeSdkTree &tree, const QString &playLibrary)
{
    if (!tree.addLibrary(QStringLiteral("libNet0.so"), FakeSdkTree::fakeOvrel()) ||
        !tree.addLibrary(QStringLiteral("libNet3.so"), FakeSdkTree::fakeOvrel()) ||
        !tree.addLibrary(QStringLiteral("libPlay0.so"), playLibrary) ||
        !tree.writeSdkInfo(FakeLiveSdkInfo()))
        return false;
    // Set only once all files are in place, and before the load; it stays set for the rest of the
    // process.
    qputenv("CORVANE_PROGRAM_DIR", tree.programDir().toLocal8Bit());
    CSdkManager::GetInstance()->LoadLibraries();
    // Only the net factories decide the result; the play library is not checked here.
    return CSdkManager::GetInstance()->GetNetSdk(0) && CSdkManager::GetInstance()->GetNetSdk(3);
}

QString BuiltPlayLibrary()
{
    return QString::fromLocal8Bit(qgetenv("CORVANE_DIST_DIR")) +
           QStringLiteral("/bin/SDK/libPlayApi.so");
}

FakeOvrelControl FakeAdapter(int fac)
{
    CNetSdk *sdk = CSdkManager::GetInstance()->GetNetSdk(fac);
    return FakeOvrelControl(sdk ? sdk->GetModule() : nullptr);
}

QString BuiltAdapterFile(const char *name)
{
    return qEnvironmentVariable("CORVANE_ADAPTER_DIR") + QLatin1Char('/') + QLatin1String(name);
}

bool LoadBuiltAdapter(const TempProgramTree &tree, int fac)
{
    // All three files are copied, but only libOvrelSDK.so is listed as a net library, so fac alone
    // is checked after the load.
    return LoadNetLibraries(tree,
                            {{QStringLiteral("libOvrelSDK.so"), BuiltAdapterFile("libOvrelSDK.so")},
                             {QStringLiteral("libkestrin.so"), BuiltAdapterFile("libkestrin.so")},
                             {QStringLiteral("libdurvel.so"), BuiltAdapterFile("libdurvel.so")}},
                            {{QStringLiteral("libOvrelSDK.so"), fac}});
}

bool LoadNetLibraries(const TempProgramTree &tree, const QList<QPair<QString, QString>> &files,
                      const QList<QPair<QString, int>> &netLibraries)
{
    const QString sdk = tree.binDir() + QStringLiteral("/SDK");
    QDir().mkpath(sdk);
    for (const auto &file : files) {
        const QString target = sdk + QLatin1Char('/') + file.first;
        // QFile::copy refuses to overwrite, so a file left by an earlier call must go first.
        QFile::remove(target);
        if (file.second.isEmpty() || !QFile::copy(file.second, target))
            return false;
    }
    QByteArray xml = "<NetSDK><Total Number=\"" + QByteArray::number(netLibraries.size()) + "\">";
    // Names go in unescaped, so they must hold no quotes or ampersands. One pair with code 3 gives
    // a total of 1 and one entry with fac="3".
    for (const auto &lib : netLibraries)
        xml += "<NetSDKName path=\"" + lib.first.toUtf8() + "\" fac=\"" +
               QByteArray::number(lib.second) + "\" Dirpath=\".\" Info=\"Test\" decode=\"1\"/>";
    xml += "</Total></NetSDK><PlaySDK><Total Number=\"0\"/></PlaySDK>";
    if (!tree.writeFile(QStringLiteral("bin/SDK/SDKInfo.xml"), xml))
        return false;
    CSdkManager *manager = CSdkManager::GetInstance();
    manager->LoadLibraries();
    for (const auto &lib : netLibraries)
        if (!manager->GetNetSdk(lib.second))
            return false;
    return true;
}
