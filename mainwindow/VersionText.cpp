/*
 * Puts together the version box text. BuildVersionText joins one line per program, and a program
 * that is not found gives an empty string, so its line drops out.
 */
#include "mainwindow/VersionText.h"

#include "app/InitLanguage.h"
#include "app/ProgramDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#ifndef CORVANE_CLIENT_VERSION
#define CORVANE_CLIENT_VERSION "0.0.0"
#endif

namespace {
// The names the programs have on this platform.
const char kBackupProgram[] = "Orbek";
const char kConfigurePanel[] = "libconfigure.so";
} // namespace

QString ClientVersionText()
{
    QStringList parts = QString::fromLatin1(CORVANE_CLIENT_VERSION).split(QLatin1Char('.'));
    while (parts.size() < 4)
        parts << QStringLiteral("0");
    return parts.mid(0, 4).join(QLatin1Char('.'));
}

QString GetFileVersionText(const QString &path, const QString &label)
{
    QString text = label;
    if (path.isEmpty()) {
        // When Qt cannot tell the program's path, the link that Linux keeps to the running
        // executable names it.
        QString program = QCoreApplication::applicationFilePath();
        if (program.isEmpty())
            program = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
        text = QFileInfo(program).fileName();
    } else {
        // A folder in path is dropped: "other/libconfigure.so" is looked for as "libconfigure.so"
        // in the program's folder.
        const QFileInfo file(QDir(ProgramDirectory()).filePath(QFileInfo(path).fileName()));
        if (!file.isFile())
            return QString();
    }
    // The version is the client's own on every line; nothing is read from the file found.
    return text + QLatin1Char('\t') + ClientVersionText() + QStringLiteral("\r\n");
}

QString BuildVersionText()
{
    CInitLanguage *language = CInitLanguage::GetInstance();
    return GetFileVersionText(QString(), QString()) +
           GetFileVersionText(QString::fromLatin1(kBackupProgram),
                              language->Translate(QStringLiteral("Orbek.exe"))) +
           GetFileVersionText(QString::fromLatin1(kConfigurePanel),
                              language->Translate(QStringLiteral("Configure.dll")));
}
