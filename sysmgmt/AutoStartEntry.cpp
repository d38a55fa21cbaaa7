/*
 * Makes the desktop session start a program at login by writing a desktop entry into the user's
 * autostart folder, and undoes this by deleting the entry. Write gets the escaped command line
 * from ExecCommand and the target from EntryPath, which Remove uses too, so both act on the same
 * file.
 */
#include "sysmgmt/AutoStartEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {
const char *const kEntryName = "CorvaneClient.desktop";
const char *const kAutoArgument = "-Auto";
} // namespace

QString CAutoStartEntry::EntryPath()
{
    // Honours $XDG_CONFIG_HOME, read at each call.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config + QStringLiteral("/autostart/") + QLatin1String(kEntryName);
}

QString CAutoStartEntry::ExecCommand(const QString &programFile)
{
    // A line break would end the Exec line and let the rest of the path be read as further keys.
    // The empty result makes Write fail.
    if (programFile.isEmpty() || programFile.contains(QLatin1Char('\n')) ||
        programFile.contains(QLatin1Char('\r')))
        return QString();
    // Inside the double quotes of an Exec argument, '"', '`', '$' and '\' take a backslash;
    // the entry's string escapes then double every backslash, and '%' (a field code) is
    // written "%%".
    QString quoted;
    for (const QChar c : programFile) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // Must follow the loop so that the backslashes added there are doubled too: a$b becomes a\$b
    // and then a\\$b.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QStringLiteral("\"%1\" %2").arg(quoted, QLatin1String(kAutoArgument));
}

bool CAutoStartEntry::Write(const QString &programFile)
{
    const QString command = ExecCommand(programFile);
    if (command.isEmpty())
        return false;
    const QString path = EntryPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failure
    // keeps the old one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString name = QFileInfo(programFile).completeBaseName();
    // Both values go into one arg call, so a "%2" inside the name is not taken for a placeholder.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=%1\n"
                                         "Exec=%2\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(name.isEmpty() ? QStringLiteral("Corvane3") : name, command);
    file.write(entry.toUtf8());
    // Also returns false when the write before it failed.
    return file.commit();
}

bool CAutoStartEntry::Remove()
{
    const QString path = EntryPath();
    QFileInfo info(path);
    // exists() follows links and is false for a dangling one, so isSymLink is needed to have that
    // removed as well. No entry at all counts as success.
    if (!info.exists() && !info.isSymLink())
        return true;
    return QFile::remove(path);
}
