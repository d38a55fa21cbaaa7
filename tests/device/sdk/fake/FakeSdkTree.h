// A temporary program tree with an SDK folder, for tests that load device and play libraries.
//
//   FakeSdkTree tree;
//   tree.addLibrary("libA.so", FakeSdkTree::fakeOvrel());    // a copy: a library of its own
//   tree.writeSdkInfo(R"(<NetSDK><Total Number="1">
//       <NetSDKName path="libA.so" fac="3" Dirpath="." Info="A" decode="3"/></Total></NetSDK>
//       <PlaySDK><Total Number="0"/></PlaySDK>)");
//   CSdkManager manager(tree.programDir());
//   manager.LoadLibraries();
//
// The fakes' paths come from the environment that tests/device/sdk/CMakeLists.txt shows how to
// set (CORVANE_FAKE_OVREL, CORVANE_FAKE_OVREL_BARE, CORVANE_FAKE_PLAYAPI,
// CORVANE_FAKE_PLAYAPI_BARE).
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

class FakeSdkTree
{
public:
    FakeSdkTree() { QDir(m_dir.path()).mkpath(QStringLiteral("SDK")); }

    bool isValid() const { return m_dir.isValid(); }
    QString programDir() const { return QDir(m_dir.path()).absolutePath(); }
    QString sdkDir() const { return programDir() + QStringLiteral("/SDK"); }

    // Copies a library (or any file) to SDK/relative, creating its folders. Every copy is a
    // file of its own, so the loader treats it as a library of its own.
    bool addLibrary(const QString &relative, const QString &source)
    {
        const QString target = sdkDir() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::remove(target);
        return !source.isEmpty() && QFile::copy(source, target);
    }

    // Writes a file with the given content to SDK/relative.
    bool addFile(const QString &relative, const QByteArray &content = QByteArray())
    {
        const QString target = sdkDir() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile file(target);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(content) == content.size();
    }

    bool writeSdkInfo(const QByteArray &xml) { return addFile(QStringLiteral("SDKInfo.xml"), xml); }

    static QString fakeOvrel() { return env("CORVANE_FAKE_OVREL"); }
    static QString fakeOvrelBare() { return env("CORVANE_FAKE_OVREL_BARE"); }
    static QString fakePlayApi() { return env("CORVANE_FAKE_PLAYAPI"); }
    static QString fakePlayApiBare() { return env("CORVANE_FAKE_PLAYAPI_BARE"); }

private:
    static QString env(const char *name) { return QString::fromLocal8Bit(qgetenv(name)); }

    QTemporaryDir m_dir;
};
