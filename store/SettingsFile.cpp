#include "store/SettingsFile.h"

#include "app/SafeFile.h"
#include "store/SystemSettings.h"

#include <QSettings>

bool UpdateSettingsFile(const QString &path, const std::function<void(QSettings &)> &change)
{
    safefile::KeepSettingsBackup(path);
    CreateOwnerOnlyFile(path);
    bool written = false;
    {
        QSettings settings(path, QSettings::IniFormat);
        change(settings);
        settings.sync();
        written = settings.status() == QSettings::NoError;
    }
    // Closed with the line that tells a complete file from one cut short.
    safefile::MarkSettingsFile(path);
    MakeOwnerOnly(path);
    return written;
}
