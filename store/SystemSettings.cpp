/*
 * Moves the settings between SYSTEM_SETTINGS and two INI files, a global Config.ini and one in the
 * user's folder. Loading has both files checked for damage, reads the global file, then the
 * user's, and finally fills empty paths and certain zero numbers with defaults. Saving writes the
 * fields back as two separate updates and succeeds only when neither fails. Loading and saving
 * meet only in the key strings, so a key renamed in one must be renamed in the other. Small
 * helpers create files and folders for the owner alone or narrow existing files to that.
 */
#include "store/SystemSettings.h"

#include "app/SafeFile.h"
#include "store/SettingsFile.h"
#include "store/UserNames.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <fcntl.h>
#include <unistd.h>

QString DefaultDdnsServerHost()
{
    return QStringLiteral("127.0.0.1");
}

QString DefaultP2PServerHost()
{
    return QStringLiteral("127.0.0.1");
}

QString DefaultDdnsPassword()
{
    // The account's factory password; the global Config.ini overrides it ("DDNS/LoginPwd").
    return QStringLiteral("582064");
}

// These defaults must be in place before loading: ReadServerAccount skips a missing or empty host,
// name or password, so whatever the constructor put there is what remains.
DDNS_SETTINGS::DDNS_SETTINGS()
    : serverHost(DefaultDdnsServerHost()), loginName(AdminUserName()),
      password(DefaultDdnsPassword())
{}

P2P_SERVER_SETTINGS::P2P_SERVER_SETTINGS() : serverHost(DefaultP2PServerHost())
{}

namespace {

// Callers rule out an empty folder first, since the result would then lie in the root directory.
QString UserConfigPath(const QString &userFolder)
{
    return userFolder + QStringLiteral("/Config.ini");
}

// Replaces `field` by the text of `key` unless that text is empty.
void ReadTextIfSet(QSettings &ini, const QString &key, QString &field)
{
    // A missing key reads as an empty string too, so absent and empty are treated alike and the
    // caller's default survives both.
    const QString text = ini.value(key).toString();
    if (!text.isEmpty())
        field = text;
}

// The two server accounts (DDNS and the P2P server) are kept alike, each in its own section of
// the global file. A missing or empty host leaves both host and port as they were.
template <typename Account>
void ReadServerAccount(QSettings &ini, const QString &section, Account &account)
{
    // Host and port are taken as a pair, so that a stored port is never combined with a default
    // host. With ServerPort 9000 but no ServerIP, the 9000 is ignored; with a ServerIP but no
    // ServerPort, the port becomes 0.
    const QString host = ini.value(section + QStringLiteral("/ServerIP")).toString();
    if (!host.isEmpty()) {
        account.serverHost = host;
        account.serverPort = ini.value(section + QStringLiteral("/ServerPort")).toInt();
    }
    ReadTextIfSet(ini, section + QStringLiteral("/LoginName"), account.loginName);
    ReadTextIfSet(ini, section + QStringLiteral("/LoginPwd"), account.password);
}

// Writes the four values even when they are empty. ReadServerAccount passes over an empty text, so
// a cleared name or password comes back as whatever the account held before loading.
template <typename Account>
void WriteServerAccount(QSettings &ini, const QString &section, const Account &account)
{
    ini.setValue(section + QStringLiteral("/ServerIP"), account.serverHost);
    ini.setValue(section + QStringLiteral("/LoginName"), account.loginName);
    ini.setValue(section + QStringLiteral("/LoginPwd"), account.password);
    ini.setValue(section + QStringLiteral("/ServerPort"), account.serverPort);
}

} // namespace

// Changes the one key without needing a loaded SYSTEM_SETTINGS. SaveSystemSettings writes the same
// key from its record, so a record loaded before this call puts the old value back unless its
// autoLogin is updated as well. A missing global folder counts as success, because there is
// nothing to write to.
bool SaveAutoLoginSetting(bool on, const QString &globalUserDir)
{
    if (globalUserDir.isEmpty() || !QDir(globalUserDir).exists())
        return true;
    return UpdateSettingsFile(
        globalUserDir + QStringLiteral("/Config.ini"),
        [on](QSettings &global) { global.setValue(QStringLiteral("Login/AutoLogin"), on); });
}

// Makes sure the file exists, giving it mode 0600 from the moment it is created. An existing file
// keeps its content, as O_TRUNC is not passed, and also its mode, as open applies the mode only to
// a file it creates. MakeOwnerOnly is the one that narrows an existing file. A failure is not
// reported.
void CreateOwnerOnlyFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

// Replaces the whole permission set, so group and other access goes, and so does any execute bit.
// The result is not passed on to the caller.
void MakeOwnerOnly(const QString &path)
{
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

void EnsureOwnerOnlyFolder(const QString &folder)
{
    // A folder that already exists keeps the permissions it has; only one created here is
    // narrowed.
    if (folder.isEmpty() || QDir(folder).exists())
        return;
    // Missing parents are created as well, but with the default permissions: the next line narrows
    // the last folder alone.
    QDir().mkpath(folder);
    // The execute bit is needed on a folder: without it the owner could not open the files inside.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Fills the record from both files. The order matters: the user's file is read after the global
// one, and the defaults come last because they test what both have left. Without a global folder,
// the fields found only in the global file keep the values the caller passed in.
bool LoadSystemSettings(SYSTEM_SETTINGS &s, const QString &userFolder, const QString &globalUserDir)
{
    // A damaged file is kept aside before QSettings reads it (and would replace it on the next
    // write); the last good copy then takes its place.
    if (!userFolder.isEmpty())
        safefile::CheckSettingsFile(UserConfigPath(userFolder));
    if (!globalUserDir.isEmpty())
        safefile::CheckSettingsFile(globalUserDir + QStringLiteral("/Config.ini"),
                                    ShippedGlobalSettings());

    // Without a user folder there is no user file (never "/Config.ini"): its keys read as missing.
    QSettings user(userFolder.isEmpty() ? QString() : UserConfigPath(userFolder),
                   QSettings::IniFormat);

    if (!globalUserDir.isEmpty() && QDir(globalUserDir).exists()) {
        QSettings global(globalUserDir + QStringLiteral("/Config.ini"), QSettings::IniFormat);
        s.basic.autoStart = global.value(QStringLiteral("Login/AutoStart")).toBool();
        s.basic.autoLogin = global.value(QStringLiteral("Login/AutoLogin")).toBool();
        // The section is spelled "Storyage" here and "Storage" in the user's file.
        // SaveSystemSettings uses the same two spellings, and correcting one would cut off the
        // values already stored under it.
        s.storage.captureFormat = global.value(QStringLiteral("Storyage/Capture")).toInt();
        s.storage.recordFormat = global.value(QStringLiteral("Storyage/RecordType")).toInt();
        ReadTextIfSet(global, QStringLiteral("Basic/Language"), s.basic.language);
        ReadServerAccount(global, QStringLiteral("DDNS"), s.ddns);
        ReadServerAccount(global, QStringLiteral("Telvesh"), s.p2p);
        // "Telvesh/type" is written but never read back.
    }

    // From here on a missing key overwrites the field instead of leaving it: value() gives an
    // invalid QVariant, which converts to false, 0 or an empty string. A default set in the record
    // beforehand does not survive; a new setting that needs one must get it in the block further
    // down.
    s.basic.startRecordPlan = user.value(QStringLiteral("Basic/StartRecordPlan")).toBool();
    s.basic.recoverPreview = user.value(QStringLiteral("Basic/RecoverPreview")).toBool();
    s.alarm.sound = user.value(QStringLiteral("Alarm/Sound")).toBool();
    s.alarm.soundFile = user.value(QStringLiteral("Alarm/SoundFile")).toString();
    s.alarm.popDialog = user.value(QStringLiteral("Alarm/PopDialog")).toBool();
    s.alarm.windowsCount = user.value(QStringLiteral("Alarm/WindowsCount")).toInt();
    s.alarm.acceptAll = user.value(QStringLiteral("Alarm/AcceptAll")).toBool();
    s.alarm.popEmap = user.value(QStringLiteral("Alarm/PopEmap")).toBool();
    // The mask is stored unsigned, matching the cast on saving. A mask of -1 is written as
    // 4294967295, which toInt would reject and turn into 0, while toUInt and the cast give -1
    // again.
    s.timeCheck.dayMask = static_cast<int>(user.value(QStringLiteral("Time/isCheck")).toUInt());
    // The text must be in the form saving writes, such as 08:30:00. A missing key gives an empty
    // string and so an invalid time.
    s.timeCheck.checkTime =
        QTime::fromString(user.value(QStringLiteral("Time/CheckTime")).toString());
    // The page shows an invalid time as 00:00: that is then the time the check runs at.
    if (!s.timeCheck.checkTime.isValid())
        s.timeCheck.checkTime = QTime(0, 0, 0);
    s.storage.picturePath = user.value(QStringLiteral("Storage/PicturePath")).toString();
    // Replaces the format read from the global file above. Saving writes this one field under both
    // keys, but the user's key decides: with 1 in the global file and no key here, the result is
    // 0.
    s.storage.captureFormat = user.value(QStringLiteral("Storage/PicBMP")).toInt();
    s.storage.manualRecordPath = user.value(QStringLiteral("Storage/HandleRecordPath")).toString();
    s.storage.deviceRecordPath = user.value(QStringLiteral("Storage/RemoteRecordPath")).toString();
    s.storage.backupRecordPath = user.value(QStringLiteral("Storage/BackupRecordPath")).toString();
    s.storage.minFreeSpaceMB = user.value(QStringLiteral("Storage/MiniLimitSpace")).toInt();
    s.storage.manualPackInterval = user.value(QStringLiteral("Storage/HandlePackInterval")).toInt();
    s.storage.overwriteManual = user.value(QStringLiteral("Storage/isCover")).toBool();
    s.storage.overwriteTimed = user.value(QStringLiteral("Storage/isTimeCover")).toBool();
    // This interval has no default below, so a missing key leaves it at 0, unlike the manual one.
    s.storage.timedPackInterval = user.value(QStringLiteral("Storage/TimePackInterval")).toInt();
    s.logKeep.alarmLogDays = user.value(QStringLiteral("Others/AlarmLogSaveTime")).toInt();
    s.logKeep.operationLogDays = user.value(QStringLiteral("Others/SystemLogSaveTime")).toInt();

    // Fills only the path in the record; the folder itself is not created here. The next save
    // stores the filled-in path as text, and from then on it no longer follows the user folder.
    if (s.storage.picturePath.isEmpty())
        s.storage.picturePath = userFolder + QStringLiteral("/Picture");
    if (s.storage.manualRecordPath.isEmpty())
        s.storage.manualRecordPath = userFolder + QStringLiteral("/ManualRecord");
    if (s.storage.deviceRecordPath.isEmpty())
        s.storage.deviceRecordPath = userFolder + QStringLiteral("/DeviceRecord");
    if (s.storage.backupRecordPath.isEmpty())
        s.storage.backupRecordPath = userFolder + QStringLiteral("/BackRecord");
    // For this and the next three numbers 0 means unset, whether the key is missing, is not a
    // number or really holds 0. A 0 chosen by the user therefore cannot be kept: alarmLogDays
    // saved as 0 loads as 10.
    if (s.storage.minFreeSpaceMB == 0)
        s.storage.minFreeSpaceMB = kDefaultMinFreeSpaceMB;
    if (s.storage.manualPackInterval == 0)
        s.storage.manualPackInterval = kDefaultManualPackMinutes;
    if (s.logKeep.alarmLogDays == 0)
        s.logKeep.alarmLogDays = 10;
    if (s.logKeep.operationLogDays == 0)
        s.logKeep.operationLogDays = 10;
    // There is no failure to report: whatever could not be read has become false, 0, an empty text
    // or a default by now.
    return true;
}

bool SaveSystemSettings(const SYSTEM_SETTINGS &s, const QString &userFolder,
                        const QString &globalUserDir)
{
    // Stays true when there is no global folder, so skipping that file does not count as a failed
    // save.
    bool written = true;
    if (!globalUserDir.isEmpty() && QDir(globalUserDir).exists()) {
        written = UpdateSettingsFile(
            globalUserDir + QStringLiteral("/Config.ini"), [&s](QSettings &global) {
                global.setValue(QStringLiteral("Login/AutoStart"), s.basic.autoStart);
                global.setValue(QStringLiteral("Login/AutoLogin"), s.basic.autoLogin);
                global.setValue(QStringLiteral("Basic/Language"), s.basic.language);
                global.setValue(QStringLiteral("Storyage/Capture"), s.storage.captureFormat);
                global.setValue(QStringLiteral("Storyage/RecordType"), s.storage.recordFormat);
                WriteServerAccount(global, QStringLiteral("DDNS"), s.ddns);
                WriteServerAccount(global, QStringLiteral("Telvesh"), s.p2p);
                global.setValue(QStringLiteral("Telvesh/type"), s.p2p.type);
            });
    }

    // Without a user folder only the global file is written (never "/Config.ini").
    if (userFolder.isEmpty())
        return written;
    // Must come before the update, which needs a folder to write the file into.
    EnsureOwnerOnlyFolder(userFolder);
    // The update stands before "&& written" on purpose: with the operands swapped, a failed global
    // write would short-circuit and the user's file would not be written at all. If the global
    // update returned false and this one true, the user's settings are stored and the result is
    // still false.
    written =
        UpdateSettingsFile(
            UserConfigPath(userFolder),
            [&s](QSettings &user) {
                user.setValue(QStringLiteral("Basic/StartRecordPlan"), s.basic.startRecordPlan);
                user.setValue(QStringLiteral("Basic/RecoverPreview"), s.basic.recoverPreview);
                user.setValue(QStringLiteral("Alarm/Sound"), s.alarm.sound);
                user.setValue(QStringLiteral("Alarm/SoundFile"), s.alarm.soundFile);
                user.setValue(QStringLiteral("Alarm/PopDialog"), s.alarm.popDialog);
                user.setValue(QStringLiteral("Alarm/WindowsCount"), s.alarm.windowsCount);
                user.setValue(QStringLiteral("Alarm/AcceptAll"), s.alarm.acceptAll);
                user.setValue(QStringLiteral("Alarm/PopEmap"), s.alarm.popEmap);
                user.setValue(QStringLiteral("Time/isCheck"),
                              static_cast<uint>(s.timeCheck.dayMask));
                // Writes the form that QTime::fromString reads by default; another pattern here
                // could load as invalid and turn into midnight.
                user.setValue(QStringLiteral("Time/CheckTime"),
                              s.timeCheck.checkTime.toString(QStringLiteral("hh:mm:ss")));
                user.setValue(QStringLiteral("Storage/PicturePath"), s.storage.picturePath);
                user.setValue(QStringLiteral("Storage/PicBMP"), s.storage.captureFormat);
                user.setValue(QStringLiteral("Storage/HandleRecordPath"),
                              s.storage.manualRecordPath);
                user.setValue(QStringLiteral("Storage/RemoteRecordPath"),
                              s.storage.deviceRecordPath);
                user.setValue(QStringLiteral("Storage/BackupRecordPath"),
                              s.storage.backupRecordPath);
                user.setValue(QStringLiteral("Storage/MiniLimitSpace"), s.storage.minFreeSpaceMB);
                user.setValue(QStringLiteral("Storage/HandlePackInterval"),
                              s.storage.manualPackInterval);
                user.setValue(QStringLiteral("Storage/isCover"), s.storage.overwriteManual);
                user.setValue(QStringLiteral("Storage/isTimeCover"), s.storage.overwriteTimed);
                user.setValue(QStringLiteral("Storage/TimePackInterval"),
                              s.storage.timedPackInterval);
                user.setValue(QStringLiteral("Others/AlarmLogSaveTime"), s.logKeep.alarmLogDays);
                user.setValue(QStringLiteral("Others/SystemLogSaveTime"),
                              s.logKeep.operationLogDays);
            }) &&
        written;
    return written;
}
