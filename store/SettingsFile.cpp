#include "store/SettingsFile.h"

#include "app/SafeFile.h"
#include "store/SystemSettings.h"

#include <QSettings>

void UpdateSettingsFile(const QString &path, const std::function<void(QSettings &)> &change)
{
    safefile::KeepSettingsBackup(path);
    CreateOwnerOnlyFile(path);
    {
        QSettings settings(path, QSettings::IniFormat);
        change(settings);
        settings.sync();
    }
    // Closed with the line that tells a complete file from one cut short.
    safefile::MarkSettingsFile(path);
    MakeOwnerOnly(path);
}
