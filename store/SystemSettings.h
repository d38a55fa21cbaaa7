#pragma once
// The program's settings record and its two Config.ini files: the global file ../User/Config.ini
// beside the program (language, login, capture and record formats, the dynamic-DNS and P2P
// server accounts) and the user's own Config.ini in the user folder (everything else).
//
// Threads: loaded and saved by the data store under its settings lock; readers take copies.
#include <QString>
#include <QTime>

struct BASIC_SETTINGS
{
    QString language = QStringLiteral("English");
    bool autoStart = false; // start with the operating system
    bool autoLogin = false;
    bool startRecordPlan = false; // start the timed record plan at start-up
    bool recoverPreview = false;  // restore the live view at start-up
};

// Default host names of the two server accounts.
QString DefaultDdnsServerHost();
QString DefaultP2PServerHost();
// The dynamic-DNS account's password when the global file does not name one.
QString DefaultDdnsPassword();

struct DDNS_SETTINGS
{
    DDNS_SETTINGS();
    QString serverHost;
    int serverPort = 15000;
    QString loginName;
    QString password;
};

struct P2P_SERVER_SETTINGS
{
    P2P_SERVER_SETTINGS();
    QString serverHost;
    int serverPort = 8000;
    QString loginName;
    QString password;
    int type = 3;
};

struct ALARM_SETTINGS
{
    bool sound = false;
    QString soundFile;
    bool popDialog = false; // pop up the alarm video dialog
    bool popEmap = false;   // pop up the electronic map
    int windowsCount = 0;   // alarm video windows
    bool acceptAll = false; // accept undeployed alarms
};

struct TIME_CHECK_SETTINGS
{
    int dayMask = 0; // bit 0 on; bit n day n of the week, 1 Monday .. 7 Sunday
    QTime checkTime = QTime(0, 0, 0);
};

// What a new installation uses (and the System page can show as it is): 1 GiB is the minimum
// free space of the manual recordings' drive, and a manual recording goes into a new file every
// 30 minutes. A stored 0 means these too. Below the minimum, a clean-up (asked for once the
// drive is down to its last MiB, and for an alarm's picture) deletes the oldest manual
// recordings, but only while overwriting them is on; with it off nothing is deleted, and the
// recordings stop at the last MiB.
constexpr int kDefaultMinFreeSpaceMB = 1024;
constexpr int kDefaultManualPackMinutes = 30;

struct STORAGE_SETTINGS
{
    QString picturePath;
    QString manualRecordPath;
    QString deviceRecordPath; // downloads
    QString backupRecordPath;
    int minFreeSpaceMB = kDefaultMinFreeSpaceMB;
    int manualPackInterval = kDefaultManualPackMinutes; // minutes
    int captureFormat = 0;                              // 0 ".jpg", otherwise ".bmp"
    int recordFormat = 0;                               // 0 ".h264", otherwise ".avi"
    bool overwriteManual = false;
    int timedPackInterval = 15;
    bool overwriteTimed = false;
};

// The minutes after which a manual recording goes on in a new file: the stored length, or the
// default for none.
inline int ManualPackMinutes(const STORAGE_SETTINGS &storage)
{
    return storage.manualPackInterval > 0 ? storage.manualPackInterval : kDefaultManualPackMinutes;
}

struct LOG_KEEP_SETTINGS
{
    int alarmLogDays = 0;
    int operationLogDays = 0;
};

struct SYSTEM_SETTINGS
{
    BASIC_SETTINGS basic;
    DDNS_SETTINGS ddns;
    P2P_SERVER_SETTINGS p2p;
    ALARM_SETTINGS alarm;
    TIME_CHECK_SETTINGS timeCheck;
    STORAGE_SETTINGS storage;
    LOG_KEEP_SETTINGS logKeep;
};

// Reads the user's file userFolder + "/Config.ini" and, when the folder globalUserDir exists,
// the global file globalUserDir + "/Config.ini" into the record, with the conversions of the
// key table (missing keys read false, 0 or empty; empty paths become folders below the user
// folder; a log retention of 0 becomes 10). What the program uses when a key is missing or 0 is
// what the record then holds: the free space and the manual file length get their defaults
// above, a missing or unreadable time of the device time check is 00:00:00. Always true.
bool LoadSystemSettings(SYSTEM_SETTINGS &settings, const QString &userFolder,
                        const QString &globalUserDir);

// Writes the record into both files (the global one only when globalUserDir exists). Both files
// are owner-only since they hold server passwords. False when a file could not be written.
bool SaveSystemSettings(const SYSTEM_SETTINGS &settings, const QString &userFolder,
                        const QString &globalUserDir);

// Writes the automatic-login key alone into the global file in globalUserDir (when that folder
// exists): every other key stays as the file holds it, also one another program changed since
// this one read the file. False when the file could not be written.
bool SaveAutoLoginSetting(bool on, const QString &globalUserDir);

// Files and folders that may hold passwords. QSettings keeps the mode of the file it replaces,
// so an ini file is created owner-only before QSettings first writes it and made owner-only
// again once written.
void CreateOwnerOnlyFile(const QString &path);
void MakeOwnerOnly(const QString &path);
// Creates the folder, owner-only, when it does not exist yet.
void EnsureOwnerOnlyFolder(const QString &folder);
