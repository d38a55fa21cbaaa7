// The data store's users, rights and settings: the current user, the administrator test, the
// rights, the settings record with its two Config.ini files, and the user's file stores.
#include "store/DataCenter.h"
#include "store/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QSettings>

bool CDataCenter::SetCurrentUser(const QString &enteredName)
{
    const QString stored = StoredUserName(enteredName);
    const QString folder = UserFolderOf(stored);
    if (stored.isEmpty() || folder.isEmpty())
        return false;
    QMutexLocker lock(&m_SettingsLock);
    m_strUserName = enteredName.toLower();
    m_strUserFolder = folder;
    return true;
}

QString CDataCenter::GetUserName() const
{
    QMutexLocker lock(&m_SettingsLock);
    return m_strUserName;
}

QString CDataCenter::GetUserFolder() const
{
    QMutexLocker lock(&m_SettingsLock);
    return m_strUserFolder;
}

bool CDataCenter::IsAdmin() const
{
    return GetUserName().toLower() == AdminUserName();
}

bool CDataCenter::IsSystemManager() const
{
    return IsAdmin() || m_CurrentUser.UserType == 1;
}

bool CDataCenter::HasRight(int bit) const
{
    if (IsAdmin() && bit != RightDecodeControl)
        return true;
    if (bit < 0 || bit > 31)
        return false;
    return ((static_cast<uint32_t>(m_CurrentUser.UserPower) >> bit) & 1u) != 0;
}

QString CDataCenter::UserFilePath(const char *name) const
{
    // No user yet: no path at all (the stores answer -101), never a file at the root.
    const QString folder = GetUserFolder();
    return folder.isEmpty() ? QString() : folder + QLatin1String(name);
}

namespace {
// The UTF-8 bytes the file stores take; null for an empty path.
struct PathBytes
{
    explicit PathBytes(const QString &path) : bytes(path.toUtf8()) {}
    const char *get() const { return bytes.isEmpty() ? nullptr : bytes.constData(); }
    QByteArray bytes;
};
} // namespace

bool CDataCenter::LoadSettings()
{
    const QString folder = GetUserFolder();
    QMutexLocker lock(&m_SettingsLock);
    return LoadSystemSettings(m_Settings, folder, GlobalUserDirectory());
}

bool CDataCenter::SaveSettings(bool withGlobal)
{
    const QString folder = GetUserFolder();
    QMutexLocker lock(&m_SettingsLock);
    return SaveSystemSettings(m_Settings, folder, withGlobal ? GlobalUserDirectory() : QString());
}

bool CDataCenter::SaveAutoLogin(bool on)
{
    QMutexLocker lock(&m_SettingsLock);
    m_Settings.basic.autoLogin = on;
    return SaveAutoLoginSetting(on, GlobalUserDirectory());
}

SYSTEM_SETTINGS CDataCenter::GetSystemSettings() const
{
    QMutexLocker lock(&m_SettingsLock);
    return m_Settings;
}

void CDataCenter::SetSystemSettings(const SYSTEM_SETTINGS &settings)
{
    QMutexLocker lock(&m_SettingsLock);
    m_Settings = settings;
}

void CDataCenter::EditSystemSettings(const std::function<void(SYSTEM_SETTINGS &)> &edit)
{
    QMutexLocker lock(&m_SettingsLock);
    if (edit)
        edit(m_Settings);
}

int CDataCenter::GetStorageSettings(STORAGE_SETTINGS *out)
{
    if (!out)
        return -1;
    QMutexLocker lock(&m_SettingsLock);
    const STORAGE_SETTINGS &s = m_Settings.storage;
    out->picturePath = s.picturePath;
    out->manualRecordPath = s.manualRecordPath;
    out->deviceRecordPath = s.deviceRecordPath;
    out->backupRecordPath = s.backupRecordPath;
    out->minFreeSpaceMB = s.minFreeSpaceMB;
    out->manualPackInterval = s.manualPackInterval;
    out->timedPackInterval = s.timedPackInterval;
    out->overwriteManual = s.overwriteManual;
    out->overwriteTimed = s.overwriteTimed;
    return 0;
}

LOG_KEEP_SETTINGS CDataCenter::GetLogKeepSettings()
{
    QMutexLocker lock(&m_SettingsLock);
    return m_Settings.logKeep;
}

int CDataCenter::LoadUserList()
{
    m_UserList.LoadFile(PathBytes(UserFilePath("/userlist.xml")).get());
    return 0;
}

int CDataCenter::SaveUserList()
{
    const PathBytes path(UserFilePath("/userlist.xml"));
    // No user yet: there is no list file to write, and nothing failed.
    if (!path.get())
        return 0;
    return m_UserList.SaveFile(path.get());
}

int CDataCenter::LoadUserInfo()
{
    m_CurrentUser.LoadFile(PathBytes(UserFilePath("/userinfo.xml")).get());
    return 0;
}

int CDataCenter::SaveUserInfo(bool savePassword)
{
    EnsureOwnerOnlyFolder(GetUserFolder());
    // A file that cannot be written is reported: the caller keeps the old password then.
    // (No user folder yet writes nothing and is no failure.)
    if (m_CurrentUser.SaveFile(PathBytes(UserFilePath("/userinfo.xml")).get()) == -102)
        return -102;

    const QString globalDir = GlobalUserDirectory();
    if (!QDir(globalDir).exists())
        return -1;
    // The user file holds a one-way hash, which is no remembered password: Login/PW is written
    // by the login alone, under the installation's key. Saving with the password flag for a
    // system manager therefore leaves the login keys as they are.
    const bool forget = !(m_CurrentUser.UserType == 1 && savePassword);
    UpdateSettingsFile(globalDir + QStringLiteral("/Config.ini"), [forget](QSettings &global) {
        if (forget)
            global.setValue(QStringLiteral("Login/RemeberPW"), false);
    });
    return 0;
}

int CDataCenter::LoadMonitorScheme()
{
    return m_MonitorScheme.LoadFile(PathBytes(UserFilePath("/MonitorScheme.xml")).get());
}

int CDataCenter::LoadBackupConfig()
{
    m_BackupManager.LoadFile(PathBytes(UserFilePath("/backup.xml")).get());
    m_BackupPeriods.LoadFile(PathBytes(UserFilePath("/backupPeriod.xml")).get());
    return 0;
}

int CDataCenter::DeleteUser(uint32_t userId)
{
    USER_LIST_ITEM item;
    if (m_UserList.GetUser(userId, item) != 0)
        return -1;
    m_ProcessInfoDb.DropTables(QString::fromUtf8(item.UserName));
    return m_UserList.RemoveUser(userId);
}
