// The settings record and its two Config.ini files: defaults, the conversions on loading, the
// keys that only the global file holds, and a full round trip.
#include "store/DataCenter.h"
#include "TempProgramTree.h"

#include "app/SafeFile.h"
#include "store/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Every field by name, so that whole records can be compared and rows can name one field.
QVariantMap Fields(const SYSTEM_SETTINGS &s)
{
    // The keys are the names that rows of conversions_data put in their field column. The check
    // time is stored as text, and an invalid QTime becomes "null", so it can't pass for midnight,
    // which gives "00:00:00". A field added to the record needs a line here, or the whole-record
    // comparisons won't notice it.
    return QVariantMap{
        {"basic.language", s.basic.language},
        {"basic.autoStart", s.basic.autoStart},
        {"basic.autoLogin", s.basic.autoLogin},
        {"basic.startRecordPlan", s.basic.startRecordPlan},
        {"basic.recoverPreview", s.basic.recoverPreview},
        {"ddns.serverHost", s.ddns.serverHost},
        {"ddns.serverPort", s.ddns.serverPort},
        {"ddns.loginName", s.ddns.loginName},
        {"ddns.password", s.ddns.password},
        {"p2p.serverHost", s.p2p.serverHost},
        {"p2p.serverPort", s.p2p.serverPort},
        {"p2p.loginName", s.p2p.loginName},
        {"p2p.password", s.p2p.password},
        {"p2p.type", s.p2p.type},
        {"alarm.sound", s.alarm.sound},
        {"alarm.soundFile", s.alarm.soundFile},
        {"alarm.popDialog", s.alarm.popDialog},
        {"alarm.popEmap", s.alarm.popEmap},
        {"alarm.windowsCount", s.alarm.windowsCount},
        {"alarm.acceptAll", s.alarm.acceptAll},
        {"timeCheck.dayMask", s.timeCheck.dayMask},
        {"timeCheck.checkTime", s.timeCheck.checkTime.isValid() ? s.timeCheck.checkTime.toString()
                                                                : QStringLiteral("null")},
        {"storage.picturePath", s.storage.picturePath},
        {"storage.manualRecordPath", s.storage.manualRecordPath},
        {"storage.deviceRecordPath", s.storage.deviceRecordPath},
        {"storage.backupRecordPath", s.storage.backupRecordPath},
        {"storage.minFreeSpaceMB", s.storage.minFreeSpaceMB},
        {"storage.manualPackInterval", s.storage.manualPackInterval},
        {"storage.captureFormat", s.storage.captureFormat},
        {"storage.recordFormat", s.storage.recordFormat},
        {"storage.overwriteManual", s.storage.overwriteManual},
        {"storage.timedPackInterval", s.storage.timedPackInterval},
        {"storage.overwriteTimed", s.storage.overwriteTimed},
        {"logKeep.alarmLogDays", s.logKeep.alarmLogDays},
        {"logKeep.operationLogDays", s.logKeep.operationLogDays},
    };
}

// What loading gives when both files are missing or empty.
QVariantMap LoadedDefaults(const QString &userFolder)
{
    // Starts from the constructed record and replaces the fields that loading fills in by its own
    // rules, so a changed constructor default carries over here by itself unless it is overridden
    // below.
    QVariantMap m = Fields(SYSTEM_SETTINGS());
    m["timeCheck.checkTime"] = QStringLiteral("00:00:00");
    // Construction gives 15, but a missing key loads as 0. The manual interval differs: there 0 is
    // turned into 30.
    m["storage.timedPackInterval"] = 0;
    // The four paths are empty after construction. Loading derives them from the user's folder, so
    // they depend on the argument.
    m["storage.picturePath"] = userFolder + "/Picture";
    m["storage.manualRecordPath"] = userFolder + "/ManualRecord";
    m["storage.deviceRecordPath"] = userFolder + "/DeviceRecord";
    m["storage.backupRecordPath"] = userFolder + "/BackRecord";
    // Both day counts are constructed as 0, and loading turns 0 into 10.
    m["logKeep.alarmLogDays"] = 10;
    m["logKeep.operationLogDays"] = 10;
    return m;
}

// Replaces the whole content and reports a short write as failure. The parent folder must already
// exist, because opening a file doesn't create it.
bool Write(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

// A missing file and an empty one both give an empty array, so tests that must tell them apart
// also ask QFileInfo::exists.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The mask drops the file-type bits, so a plain private file gives exactly 0600. A failed stat
// gives -1, which no real mode can equal.
int Mode(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

// There are two kinds of test here. Some call LoadSystemSettings and SaveSystemSettings directly
// on the folders made by init; the others build a TempProgramTree and work on its User folder,
// mostly through the CDataCenter instance. QtTest pairs each slot ending in _data with the test of
// the same name.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this before each test and again before each data row, so no row sees files left
    // by the one before.
    void init()
    {
        // Resetting the pointer destroys the previous QTemporaryDir, which deletes its folder with
        // everything in it.
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        m_global = m_dir->filePath("User");
        m_user = m_global + "/alice";
        // Creates User and alice in one call. Neither holds a Config.ini yet, which is the state
        // the "missing" row relies on.
        QVERIFY(QDir().mkpath(m_user));
    }

    void constructedDefaults();
    void missingOrEmptyFiles_data();
    void missingOrEmptyFiles();
    void conversions_data();
    void conversions();
    void roundTrip();
    void withoutUserFolderGlobalKeysAreUntouched();
    void throughTheStore();
    void everySaveKeepsTheLastGoodFile_data();
    void everySaveKeepsTheLastGoodFile();
    void failedSaveLeavesTheFilesAsTheyWere_data();
    void failedSaveLeavesTheFilesAsTheyWere();
    void damagedGlobalFileFallsBack_data();
    void damagedGlobalFileFallsBack();

private:
    // Owns the folder on disk; the two paths below are valid only as long as this object lives.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Folder of the global Config.ini. The user's folder lies inside it, as in the real tree,
    // where the user's file is User/admin/Config.ini.
    QString m_global;
    QString m_user;
};

void TestSettings::constructedDefaults()
{
    // No file is involved here. Some values differ from those after loading: the log days are 0
    // here and 10 there, and the timed interval is 15 here and 0 there.
    const SYSTEM_SETTINGS s;
    QCOMPARE(s.basic.language, QStringLiteral("English"));
    QCOMPARE(s.ddns.serverPort, 15000);
    QCOMPARE(s.ddns.loginName, QStringLiteral("admin"));
    QCOMPARE(s.ddns.password, QStringLiteral("582064"));
    // Checks only that some host is preset, so the host can change without touching this test.
    QVERIFY(!s.ddns.serverHost.isEmpty());
    QCOMPARE(s.p2p.serverPort, 8000);
    QCOMPARE(s.p2p.loginName, QString());
    QCOMPARE(s.p2p.password, QString());
    QCOMPARE(s.p2p.type, 3);
    QCOMPARE(s.timeCheck.dayMask, 0);
    QCOMPARE(s.timeCheck.checkTime, QTime(0, 0, 0));
    QCOMPARE(s.storage.minFreeSpaceMB, 1024);
    QCOMPARE(s.storage.timedPackInterval, 15);
    QCOMPARE(s.storage.manualPackInterval, 30);
    QCOMPARE(s.storage.picturePath, QString());
    QCOMPARE(s.logKeep.alarmLogDays, 0);
    QCOMPARE(s.alarm.windowsCount, 0);
    QVERIFY(!s.basic.autoStart && !s.basic.autoLogin && !s.alarm.sound && !s.alarm.acceptAll &&
            !s.storage.overwriteTimed);
}

void TestSettings::missingOrEmptyFiles_data()
{
    QTest::addColumn<bool>("emptyFiles");
    QTest::newRow("missing") << false;
    QTest::newRow("empty") << true;
}

void TestSettings::missingOrEmptyFiles()
{
    QFETCH(bool, emptyFiles);
    if (emptyFiles) {
        QVERIFY(Write(m_global + "/Config.ini", ""));
        QVERIFY(Write(m_user + "/Config.ini", ""));
    }
    SYSTEM_SETTINGS s;
    // Loading must report success even when neither file exists: a first start is not an error.
    QVERIFY(LoadSystemSettings(s, m_user, m_global));
    QCOMPARE(Fields(s), LoadedDefaults(m_user));
    // What a new installation's System page shows is what is used.
    QCOMPARE(s.timeCheck.checkTime, QTime(0, 0, 0));
    QCOMPARE(s.storage.minFreeSpaceMB, 1024);
    QCOMPARE(s.storage.manualPackInterval, 30);
}

void TestSettings::conversions_data()
{
    // Each row gives the content of both files, one field by its key in Fields, and the value
    // expected after loading. Only that field is compared.
    QTest::addColumn<QByteArray>("global");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");

    // Two keys feed the same field: Capture in the global file and PicBMP in the user's. The
    // section names really differ, "Storyage" in the global file and "Storage" in the user's, and
    // correcting the spelling would make these rows read nothing.
    QTest::newRow("user PicBMP wins over global Capture")
        << QByteArray("[Storyage]\nCapture=1\n") << QByteArray("[Storage]\nPicBMP=0\n")
        << "storage.captureFormat" << QVariant(0);
    // A missing PicBMP counts as 0 and still overwrites the 1 from Capture, so the global value
    // doesn't survive even when the user's file is silent.
    QTest::newRow("missing PicBMP gives 0 over Capture")
        << QByteArray("[Storyage]\nCapture=1\n") << QByteArray() << "storage.captureFormat"
        << QVariant(0);
    QTest::newRow("PicBMP 1") << QByteArray() << QByteArray("[Storage]\nPicBMP=1\n")
                              << "storage.captureFormat" << QVariant(1);
    QTest::newRow("record type") << QByteArray("[Storyage]\nRecordType=1\n") << QByteArray()
                                 << "storage.recordFormat" << QVariant(1);
    // The port is taken only together with a host. Here 9000 is ignored because the host is empty,
    // and the constructed 15000 stays.
    QTest::newRow("empty DDNS host keeps the port")
        << QByteArray("[DDNS]\nServerIP=\nServerPort=9000\n") << QByteArray() << "ddns.serverPort"
        << QVariant(15000);
    // Once a host is given, the port comes from the file as well, so a missing one gives 0 and not
    // the default 15000.
    QTest::newRow("DDNS host without port") << QByteArray("[DDNS]\nServerIP=ddns.local\n")
                                            << QByteArray() << "ddns.serverPort" << QVariant(0);
    QTest::newRow("DDNS host and port")
        << QByteArray("[DDNS]\nServerIP=ddns.local\nServerPort=9000\n") << QByteArray()
        << "ddns.serverPort" << QVariant(9000);
    QTest::newRow("empty DDNS password keeps the default")
        << QByteArray("[DDNS]\nLoginPwd=\n") << QByteArray() << "ddns.password"
        << QVariant(QStringLiteral("582064"));
    QTest::newRow("DDNS password") << QByteArray("[DDNS]\nLoginPwd=s3cret\n") << QByteArray()
                                   << "ddns.password" << QVariant(QStringLiteral("s3cret"));
    QTest::newRow("P2P host without port") << QByteArray("[Telvesh]\nServerIP=p2p.local\n")
                                           << QByteArray() << "p2p.serverPort" << QVariant(0);
    // The same rule as for DDNS: without a host the port 1 is ignored and 8000 stays. Here the
    // host key is absent rather than empty.
    QTest::newRow("empty P2P host keeps the port")
        << QByteArray("[Telvesh]\nServerPort=1\n") << QByteArray() << "p2p.serverPort"
        << QVariant(8000);
    QTest::newRow("P2P type is never read")
        << QByteArray("[Telvesh]\ntype=9\n") << QByteArray() << "p2p.type" << QVariant(3);
    QTest::newRow("empty language keeps English")
        << QByteArray("[Basic]\nLanguage=\n") << QByteArray() << "basic.language"
        << QVariant(QStringLiteral("English"));
    QTest::newRow("language") << QByteArray("[Basic]\nLanguage=Deutsch\n") << QByteArray()
                              << "basic.language" << QVariant(QStringLiteral("Deutsch"));
    QTest::newRow("auto login") << QByteArray("[Login]\nAutoLogin=true\n") << QByteArray()
                                << "basic.autoLogin" << QVariant(true);
    // Zero days is not kept as a value of its own; it is replaced by 10, just as a missing key is.
    QTest::newRow("alarm log 0 gives 10")
        << QByteArray() << QByteArray("[Others]\nAlarmLogSaveTime=0\n") << "logKeep.alarmLogDays"
        << QVariant(10);
    QTest::newRow("alarm log 3") << QByteArray() << QByteArray("[Others]\nAlarmLogSaveTime=3\n")
                                 << "logKeep.alarmLogDays" << QVariant(3);
    QTest::newRow("system log 0 gives 10")
        << QByteArray() << QByteArray("[Others]\nSystemLogSaveTime=0\n")
        << "logKeep.operationLogDays" << QVariant(10);
    QTest::newRow("free space 0 gives 1 GiB")
        << QByteArray() << QByteArray("[Storage]\nMiniLimitSpace=0\n") << "storage.minFreeSpaceMB"
        << QVariant(1024);
    // Together with the row above this shows that only 0 is replaced. There is no lower limit that
    // would raise 1 to 1024.
    QTest::newRow("free space 1 stays")
        << QByteArray() << QByteArray("[Storage]\nMiniLimitSpace=1\n") << "storage.minFreeSpaceMB"
        << QVariant(1);
    QTest::newRow("manual pack interval 0 gives 30")
        << QByteArray() << QByteArray("[Storage]\nHandlePackInterval=0\n")
        << "storage.manualPackInterval" << QVariant(30);
    QTest::newRow("manual pack interval")
        << QByteArray() << QByteArray("[Storage]\nHandlePackInterval=10\n")
        << "storage.manualPackInterval" << QVariant(10);
    QTest::newRow("free space") << QByteArray() << QByteArray("[Storage]\nMiniLimitSpace=500\n")
                                << "storage.minFreeSpaceMB" << QVariant(500);
    // The section exists but lacks the interval, so the 0 comes from the missing key and not from
    // an empty file.
    QTest::newRow("timed pack interval missing gives 0")
        << QByteArray() << QByteArray("[Storage]\nisCover=true\n") << "storage.timedPackInterval"
        << QVariant(0);
    // QtTest calls this function before init makes the row's folder, so the path isn't known yet.
    // The "<user>" mark is replaced in conversions().
    QTest::newRow("empty picture path") << QByteArray() << QByteArray("[Storage]\nPicturePath=\n")
                                        << "storage.picturePath" << QVariant("<user>/Picture");
    QTest::newRow("picture path") << QByteArray() << QByteArray("[Storage]\nPicturePath=/srv/pic\n")
                                  << "storage.picturePath" << QVariant("/srv/pic");
    QTest::newRow("check time") << QByteArray() << QByteArray("[Time]\nCheckTime=08:30:05\n")
                                << "timeCheck.checkTime" << QVariant("08:30:05");
    // Text that is no time gives midnight and not an invalid time, which Fields would show as
    // "null".
    QTest::newRow("bad check time") << QByteArray() << QByteArray("[Time]\nCheckTime=soon\n")
                                    << "timeCheck.checkTime" << QVariant("00:00:00");
    // All eight bits come through unchanged; the value isn't cut down to seven days.
    QTest::newRow("day mask") << QByteArray() << QByteArray("[Time]\nisCheck=255\n")
                              << "timeCheck.dayMask" << QVariant(255);
    QTest::newRow("accept all") << QByteArray() << QByteArray("[Alarm]\nAcceptAll=true\n")
                                << "alarm.acceptAll" << QVariant(true);
}

void TestSettings::conversions()
{
    QFETCH(QByteArray, global);
    QFETCH(QByteArray, user);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    // Both files are written even when a row leaves one empty, so a missing key here means a key
    // absent from an existing file.
    QVERIFY(Write(m_global + "/Config.ini", global));
    QVERIFY(Write(m_user + "/Config.ini", user));
    SYSTEM_SETTINGS s;
    QVERIFY(LoadSystemSettings(s, m_user, m_global));
    if (expected.toString().startsWith("<user>"))
        expected = expected.toString().replace("<user>", m_user);
    // Both sides are compared as text, so a bool or number matches its written form, such as
    // "true" or "255". A mistyped field name gives an empty string and fails, since no row expects
    // one.
    QCOMPARE(Fields(s).value(field).toString(), expected.toString());
}

void TestSettings::roundTrip()
{
    SYSTEM_SETTINGS s;
    // The braces fill the members in the order of their declaration, so reordering the struct
    // would silently change what this sets. The accented letter checks that text outside ASCII
    // survives the file.
    s.basic = {QStringLiteral("Français"), true, true, true, true};
    s.ddns.serverHost = QStringLiteral("ddns.example");
    s.ddns.serverPort = 15001;
    s.ddns.loginName = QStringLiteral("me");
    // Comma, semicolon, equals sign and quotes all have a meaning in an ini file, so this password
    // comes back whole only if it is escaped on writing.
    s.ddns.password = QStringLiteral("p,w;=\"x\"");
    s.p2p.serverHost = QStringLiteral("p2p.example");
    s.p2p.serverPort = 8001;
    s.p2p.loginName = QStringLiteral("you");
    s.p2p.password = QStringLiteral("pw");
    s.p2p.type = 9;
    s.alarm = {true, QStringLiteral("/snd/alarm, loud.wav"), true, true, 4, true};
    // 0x83 sets bits 0, 1 and 7, so both ends of the mask are covered.
    s.timeCheck = {0x83, QTime(23, 59, 58)};
    s.storage.picturePath = QStringLiteral("/p/ü");
    s.storage.manualRecordPath = QStringLiteral("/m");
    s.storage.deviceRecordPath = QStringLiteral("/d");
    s.storage.backupRecordPath = QStringLiteral("/b");
    // The numbers that loading would replace when 0, such as free space, manual interval and log
    // days, are non-zero here; otherwise the loaded record could not equal the saved one.
    s.storage.minFreeSpaceMB = 2048;
    s.storage.manualPackInterval = 30;
    s.storage.captureFormat = 1;
    s.storage.recordFormat = 1;
    s.storage.overwriteManual = true;
    s.storage.timedPackInterval = 45;
    s.storage.overwriteTimed = true;
    s.logKeep = {30, 60};
    QVERIFY(SaveSystemSettings(s, m_user, m_global));
    // Only the owner may read or write either file. The global one holds the DDNS password.
    QCOMPARE(Mode(m_global + "/Config.ini"), 0600);
    QCOMPARE(Mode(m_user + "/Config.ini"), 0600);
    // The round trip alone would also pass if saving and loading changed their format together, so
    // the text in the file is checked as well.
    QVERIFY(ReadAll(m_user + "/Config.ini").contains("CheckTime=23:59:58"));
    QVERIFY(ReadAll(m_global + "/Config.ini").contains("type=9"));

    SYSTEM_SETTINGS loaded;
    QVERIFY(LoadSystemSettings(loaded, m_user, m_global));
    QVariantMap expected = Fields(s);
    expected["p2p.type"] = 3; // written, never read back
    QCOMPARE(Fields(loaded), expected);
}

void TestSettings::withoutUserFolderGlobalKeysAreUntouched()
{
    // This folder is never created, which stands for a program without its User folder.
    const QString noGlobal = m_dir->filePath("Nowhere");
    SYSTEM_SETTINGS s;
    s.basic.language = QStringLiteral("Deutsch");
    s.basic.autoLogin = true;
    s.storage.recordFormat = 1;
    s.ddns.serverPort = 1234;
    s.alarm.sound = true;
    // Saving still succeeds: the global part is skipped without creating the folder, and the
    // user's file is written as usual.
    QVERIFY(SaveSystemSettings(s, m_user, noGlobal));
    QVERIFY(!QFileInfo::exists(noGlobal));
    QVERIFY(QFileInfo::exists(m_user + "/Config.ini"));

    // With a global file present elsewhere, loading without the folder leaves the fields alone.
    QVERIFY(
        Write(m_global + "/Config.ini", "[Basic]\nLanguage=English\n[Login]\nAutoLogin=false\n"));
    // Starts from the saved values, so global fields that loading leaves alone keep them. Only the
    // sound is flipped, and its return to true shows that the user's file was read.
    SYSTEM_SETTINGS loaded = s;
    loaded.alarm.sound = false;
    QVERIFY(LoadSystemSettings(loaded, m_user, noGlobal));
    QCOMPARE(loaded.basic.language, QStringLiteral("Deutsch"));
    QCOMPARE(loaded.basic.autoLogin, true);
    QCOMPARE(loaded.storage.recordFormat, 1);
    QCOMPARE(loaded.ddns.serverPort, 1234);
    QCOMPARE(loaded.alarm.sound, true); // the user's file is still read
}

void TestSettings::throughTheStore()
{
    TempProgramTree tree(TempProgramTree::Empty);
    QVERIFY(tree.isValid());
    QVERIFY(tree.writeFile("User/Config.ini", "[Basic]\nLanguage=Deutsch\n"));
    CDataCenter *store = CDataCenter::GetInstance();
    // The user has to be set before loading, because the user's folder follows from the name.
    // "Admin" gives the folder "admin" in lower case.
    QVERIFY(store->SetCurrentUser(QStringLiteral("Admin")));
    const QString folder = store->GetUserFolder();
    // The store returns a path with symbolic links resolved, so the temporary path must be
    // resolved too before the two can match.
    QCOMPARE(folder, QFileInfo(tree.userDir()).canonicalFilePath() + "/admin");

    QVERIFY(store->LoadSettings());
    // This is a copy. The changes below reach the store only through SetSystemSettings, and the
    // disk only through SaveSettings after that.
    SYSTEM_SETTINGS s = store->GetSystemSettings();
    QCOMPARE(s.basic.language, QStringLiteral("Deutsch"));
    QCOMPARE(s.storage.deviceRecordPath, folder + "/DeviceRecord");

    s.storage.minFreeSpaceMB = 77;
    s.storage.captureFormat = 1;
    s.storage.recordFormat = 1;
    s.storage.timedPackInterval = 60;
    s.logKeep.operationLogDays = 5;
    store->SetSystemSettings(s);
    QVERIFY(store->SaveSettings());
    QVERIFY(ReadAll(folder + "/Config.ini").contains("MiniLimitSpace=77"));
    QVERIFY(ReadAll(tree.userDir() + "/Config.ini").contains("RecordType=1"));

    STORAGE_SETTINGS copy;
    // 7 is neither the constructed value nor the 1 set above, so finding it unchanged shows that
    // the call left the field alone.
    copy.captureFormat = 7; // the formats are not copied
    copy.recordFormat = 7;
    QCOMPARE(store->GetStorageSettings(&copy), 0);
    QCOMPARE(copy.minFreeSpaceMB, 77);
    QCOMPARE(copy.timedPackInterval, 60);
    QCOMPARE(copy.deviceRecordPath, folder + "/DeviceRecord");
    QCOMPARE(copy.captureFormat, 7);
    QCOMPARE(copy.recordFormat, 7);
    QCOMPARE(store->GetLogKeepSettings().operationLogDays, 5);
    // Done while the temporary tree still exists, since tree is destroyed only at the end of the
    // function.
    CDataCenter::ReleaseInstance();
}

void TestSettings::everySaveKeepsTheLastGoodFile_data()
{
    QTest::addColumn<QString>("file");    // in the program's User folder
    QTest::addColumn<bool>("userRecord"); // saved with the user record, else with the settings
    QTest::newRow("settings, global file") << "Config.ini" << false;
    QTest::newRow("settings, user's file") << "admin/Config.ini" << false;
    // The user record goes into the same global file as the settings, so this second way of saving
    // must follow the same backup rule.
    QTest::newRow("user record, global file") << "Config.ini" << true;
}

// Each save keeps the file it replaces as "<file>.bak", but only a good one: a damaged file
// never pushes the last good copy out.
void TestSettings::everySaveKeepsTheLastGoodFile()
{
    QFETCH(QString, file);
    QFETCH(bool, userRecord);
    TempProgramTree tree(TempProgramTree::Empty);
    QVERIFY(tree.isValid());
    CDataCenter *store = CDataCenter::GetInstance();
    QVERIFY(store->SetCurrentUser(QStringLiteral("Admin")));
    // The two ways of saving report success differently, one with 0 and the other with true; this
    // brings both to a bool.
    const auto save = [&] {
        return userRecord
                   ? store->SaveUserInfo(false) == 0
                   : SaveSystemSettings(SYSTEM_SETTINGS(), store->GetUserFolder(), tree.userDir());
    };
    const QString path = tree.userDir() + '/' + file;
    // For the user's file this makes the admin folder, without which the Write below would fail.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    // Written by hand without the head and end marks of safefile, and still counted as good, so it
    // must end up in the backup.
    const QByteArray first("[Basic]\nLanguage=Deutsch\n[Login]\nUser=admin\nRemeberPW=true\n");
    QVERIFY(Write(path, first));

    QVERIFY(save());
    QCOMPARE(ReadAll(path + ".bak"), first);
    const QByteArray second = ReadAll(path);
    // If saving gave the same bytes again, the next check couldn't tell whether the backup had
    // moved on from first to second.
    QVERIFY(second != first);
    QVERIFY(save());
    QCOMPARE(ReadAll(path + ".bak"), second);

    // The length must be given because the text contains a zero byte: 8 bytes for the section
    // line, 9 for "Language=", then 3 more make 20. Without it the array would end after
    // "Language=" and the file would not be damaged.
    QVERIFY(Write(path, QByteArray("[Basic]\nLanguage=\0\xff\n", 20)));
    QVERIFY(save());
    // The save has replaced the damaged file, but the backup still holds the second version.
    QCOMPARE(ReadAll(path + ".bak"), second);
    CDataCenter::ReleaseInstance();
}

void TestSettings::failedSaveLeavesTheFilesAsTheyWere_data()
{
    QTest::addColumn<bool>("globalBefore");
    QTest::addColumn<bool>("userBefore");
    QTest::newRow("neither file there") << false << false;
    QTest::newRow("both files there") << true << true;
    QTest::newRow("only the global file there") << true << false;
}

// A save that runs out of room (the file-size limit stands in for a full disk: a file can still
// be made, nothing written into it) fails and leaves each file as it was: no empty file where
// there was none, the old bytes where there was one, and nothing else in the folders.
void TestSettings::failedSaveLeavesTheFilesAsTheyWere()
{
    QFETCH(bool, globalBefore);
    QFETCH(bool, userBefore);
    const QString global = m_global + "/Config.ini", user = m_user + "/Config.ini";
    const QByteArray globalBytes = "[Basic]\nLanguage=English\n[DeviceDefaults]\nPassword=x\n";
    const QByteArray userBytes = "[Others]\nAlarmLogSaveTime=5\n";
    if (globalBefore)
        QVERIFY(Write(global, globalBytes));
    if (userBefore)
        QVERIFY(Write(user, userBytes));
    // Hidden files are listed too, so a temporary file left behind under a dotted name would show
    // up in the comparison after the save.
    const QStringList globalEntries = QDir(m_global).entryList(QDir::Files | QDir::Hidden);
    const QStringList userEntries = QDir(m_user).entryList(QDir::Files | QDir::Hidden);

    SYSTEM_SETTINGS s;
    s.alarm.sound = true;
    s.basic.autoLogin = true;
    struct rlimit old;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. When it is
    // ignored, the write fails with an error that the save can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit none = old;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
    // without special rights.
    none.rlim_cur = 0;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &none), 0);
    const bool saved = SaveSystemSettings(s, m_user, m_global);
    // Limit and handler are restored before the first check, because a failing QVERIFY leaves the
    // function at once and would keep the limit in force for the rest of the run, including test
    // output written to a file.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!saved);
    QCOMPARE(QFileInfo::exists(global), globalBefore);
    QCOMPARE(QFileInfo::exists(user), userBefore);
    if (globalBefore)
        QCOMPARE(ReadAll(global), globalBytes);
    if (userBefore)
        QCOMPARE(ReadAll(user), userBytes);
    // Config.ini was the only file that could be there before, so this also rules out a left-over
    // backup or temporary file.
    QCOMPARE(QDir(m_global).entryList(QDir::Files | QDir::Hidden), globalEntries);
    QCOMPARE(QDir(m_user).entryList(QDir::Files | QDir::Hidden), userEntries);

    // With room again the same save goes through.
    QVERIFY(SaveSystemSettings(s, m_user, m_global));
    QVERIFY(ReadAll(user).contains("Sound=true"));
}

void TestSettings::damagedGlobalFileFallsBack_data()
{
    QTest::addColumn<QByteArray>("damaged");
    QTest::addColumn<bool>("withBackup");
    // Has the opening mark but no end mark, and stops in the middle of a value: a file whose
    // writing was interrupted.
    const QByteArray cut = safefile::kSettingsHead + QByteArray("[Basic]\nLanguage=Engl");
    // The explicit length of 20 keeps the zero byte and what follows it in the array.
    const QByteArray junk("[Basic]\nLanguage=\0\xff\n", 20);
    QTest::newRow("cut short, no good copy") << cut << false;
    QTest::newRow("unreadable text, no good copy") << junk << false;
    QTest::newRow("cut short, a good copy") << cut << true;
}

// A damaged global file falls back to its last good copy, and without one to the file as the
// program ships it: the built-in device defaults (which live nowhere else) are still there, and
// the user is told which it was.
void TestSettings::damagedGlobalFileFallsBack()
{
    QFETCH(QByteArray, damaged);
    QFETCH(bool, withBackup);
    TempProgramTree tree(TempProgramTree::Empty);
    QVERIFY(tree.isValid());
    // CORVANE_SOURCE_DIR must point to the source tree when the test runs; otherwise the file
    // isn't found and the next check fails.
    const QByteArray shipped =
        ReadAll(QString::fromLocal8Bit(qgetenv("CORVANE_SOURCE_DIR")) + "/runtime/User/Config.ini");
    QVERIFY(shipped.contains("[DeviceDefaults]"));
    // The copy that the program carries must match the file in the source tree byte for byte, so a
    // change to one needs the other brought up to date.
    QCOMPARE(ShippedGlobalSettings(), shipped);
    const QString path = tree.userDir() + "/Config.ini";
    // A complete file with both marks. The password "kept" is the sign by which the checks below
    // recognise the backup.
    const QByteArray good = safefile::kSettingsHead +
                            QByteArray("[Basic]\nLanguage=English\n[DeviceDefaults]\nPassword="
                                       "kept\n") +
                            safefile::kSettingsEnd;
    if (withBackup)
        QVERIFY(Write(path + ".bak", good));
    QVERIFY(Write(path, damaged));
    // Throws away notices that earlier tests caused, such as those that damage a file on purpose,
    // so that the count below covers this load only.
    safefile::TakeDamageNotices();

    SYSTEM_SETTINGS s;
    QVERIFY(LoadSystemSettings(s, tree.userDir() + "/admin", tree.userDir()));
    const QString expected = withBackup
                                 ? QStringLiteral("kept")
                                 : QSettings(QString::fromLocal8Bit(qgetenv("CORVANE_SOURCE_DIR")) +
                                                 "/runtime/User/Config.ini",
                                             QSettings::IniFormat)
                                       .value("DeviceDefaults/Password")
                                       .toString();
    // Without this, two empty strings would compare equal and the test would pass although the
    // defaults were lost.
    QVERIFY(!expected.isEmpty());
    // Reads the file from disk again: loading must have put the replacement in place, not just
    // used its values in memory.
    QCOMPARE(QSettings(path, QSettings::IniFormat).value("DeviceDefaults/Password").toString(),
             expected);
    // Had the cut file been read as it was, this would be "Engl".
    QCOMPARE(s.basic.language, QStringLiteral("English"));
    // The damaged bytes are kept aside, and the notice says what took their place.
    QCOMPARE(QDir(tree.userDir()).entryList({"Config.ini.damaged-*"}).size(), 1);
    const std::vector<safefile::DamageNotice> notices = safefile::TakeDamageNotices();
    QCOMPARE(notices.size(), size_t(1));
    // Exactly one of the two flags is set, depending on whether a good backup was there.
    QCOMPARE(notices[0].usedBackup, withBackup);
    QCOMPARE(notices[0].usedShipped, !withBackup);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
