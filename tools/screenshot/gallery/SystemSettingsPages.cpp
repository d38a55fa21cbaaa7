// The system settings page filled with a typical installation's settings (a store of its own,
// so nothing is written to the program tree), as the administrator sees it (also with stored
// values the boxes cannot hold as they are) and as a user who is no system manager sees it.
#include "GalleryRegistry.h"

#include "store/DataCenter.h"
#include "sysmgmt/SystemManagePage.h"

#include <QToolButton>

namespace {

void FillSettings()
{
    CDataCenter::GetInstance()->EditSystemSettings([](SYSTEM_SETTINGS &s) {
        s.basic.autoLogin = true;
        s.basic.recoverPreview = true;
        s.ddns.serverHost = QStringLiteral("127.0.0.1");
        s.ddns.serverPort = 15000;
        s.alarm.popDialog = true;
        s.alarm.acceptAll = true;
        s.timeCheck.dayMask = 1 | (1 << 1) | (1 << 3) | (1 << 5);
        s.timeCheck.checkTime = QTime(3, 30);
        s.storage.picturePath = QStringLiteral("/var/lib/corvane/admin/Picture");
        s.storage.manualRecordPath = QStringLiteral("/var/lib/corvane/admin/ManualRecord");
        s.storage.deviceRecordPath = QStringLiteral("/var/lib/corvane/admin/DeviceRecord");
        s.storage.backupRecordPath = QStringLiteral("/var/lib/corvane/admin/BackRecord");
        s.storage.minFreeSpaceMB = 2048;
        s.storage.manualPackInterval = 30;
        s.storage.recordFormat = 1;
        s.storage.timedPackInterval = 15;
        s.logKeep.alarmLogDays = 30;
        s.logKeep.operationLogDays = 90;
    });
}

void SystemSettingsPage(GalleryCamera &camera)
{
    // The administrator: every setting can change.
    CDataCenter::ReleaseInstance();
    CDataCenter::GetInstance()->SetCurrentUser(QStringLiteral("admin"));
    FillSettings();
    {
        CSystemManagePage page;
        page.resize(1000, 760);
        camera.Shoot(&page);
        // The DDNS address being edited.
        if (QToolButton *change = page.findChild<QToolButton *>(QStringLiteral("m_btnChange")))
            change->click();
        camera.Shoot(&page, QStringLiteral("editing"));
    }
    // Values stored by another hand that the boxes cannot hold as they are: a minimum free space
    // of 4 MiB and a manual recording length of one minute are shown as they are.
    CDataCenter::GetInstance()->EditSystemSettings([](SYSTEM_SETTINGS &s) {
        s.storage.minFreeSpaceMB = 4;
        s.storage.manualPackInterval = 1;
    });
    {
        CSystemManagePage page;
        page.resize(1000, 760);
        camera.Shoot(&page, QStringLiteral("stored-values"));
    }
    FillSettings();
    // A user who is no system manager: the settings every user shares are read-only.
    CDataCenter::ReleaseInstance();
    CDataCenter::GetInstance()->GetUserInfo()->UserType = 0;
    FillSettings();
    {
        CSystemManagePage page;
        page.resize(1000, 760);
        camera.Shoot(&page, QStringLiteral("normal-user"));
    }
    CDataCenter::ReleaseInstance();
}

GalleryRegistration g_systemSettings("system-settings", SystemSettingsPage);

} // namespace
