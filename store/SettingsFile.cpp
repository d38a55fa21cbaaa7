#include "store/SettingsFile.h"

#include "app/SafeFile.h"
#include "store/SystemSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

bool UpdateSettingsFile(const QString &path, const std::function<void(QSettings &)> &change)
{
    safefile::KeepSettingsBackup(path);
    // Whether this save makes the file (lstat: a dangling link is there all the same).
    const bool made = !QFileInfo(path).exists() && !QFileInfo(path).isSymLink();
    CreateOwnerOnlyFile(path);
    bool written = false;
    {
        QSettings settings(path, QSettings::IniFormat);
        change(settings);
        settings.sync();
        written = settings.status() == QSettings::NoError;
    }
    if (!written) {
        // QSettings replaces a file only once its new content is complete, so the old file is
        // as it was; an empty file this save made (a full disk still lets one be created) goes.
        if (made && QFileInfo(path).size() == 0)
            QFile::remove(path);
        return false;
    }
    // Closed with the line that tells a complete file from one cut short (when that rewrite
    // fails, the file stays as QSettings wrote it, complete).
    safefile::MarkSettingsFile(path);
    MakeOwnerOnly(path);
    return true;
}

QByteArray ShippedGlobalSettings()
{
    // The store is a static library: its resources are registered by hand.
    Q_INIT_RESOURCE(store);
    QFile shipped(QStringLiteral(":/shipped/Config.ini"));
    return shipped.open(QIODevice::ReadOnly) ? shipped.readAll() : QByteArray();
}
