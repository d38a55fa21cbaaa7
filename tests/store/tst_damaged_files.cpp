// The files the user keeps are never silently lost: a file that is there but cannot be used
// (truncated, garbage, empty, a folder, unreadable, nested too deep, too large) is refused with
// a notice naming it, its bytes are kept aside and survive later saves, and the last good copy
// is loaded when there is one; a missing file (first run) stays silent; saves killed at random
// points leave the old or the new complete file and nothing behind after the next load; and
// mutated files never crash a loader.
#include "app/InitLanguage.h"
#include "app/SafeFile.h"
#include "store/AlarmLinkConfig.h"
#include "store/DataCenter.h"
#include "store/SettingsFile.h"
#include "store/StoreText.h"
#include "store/StoreXmlIo.h"
#include "store/SystemSettings.h"
#include "store/UserNames.h"
#include "store/XMLBackupPlan.h"
#include "store/XMLDeviceInfo.h"
#include "store/XMLMonitorScheme.h"
#include "store/XMLUserInfo.h"
#include "store/XMLUserList.h"

#include "PromptRecorder.h"
#include "TempProgramTree.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <tinyxml.h>

#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray Source(const QString &relative)
{
    return ReadAll(QString::fromLocal8Bit(qgetenv("CORVANE_SOURCE_DIR")) + QLatin1Char('/') +
                   relative);
}

QByteArray Bytes(const QString &path)
{
    return QFile::encodeName(path);
}

// One store: its file name, a valid file, and "start the program, load, save" on a path.
struct Store
{
    const char *file;
    std::function<QByteArray()> seed;
    std::function<void(const QString &path)> loadThenSave;
};

const std::vector<Store> &Stores()
{
    static const std::vector<Store> stores = {
        {"data.xml", [] { return Source("runtime/User/admin/data.xml"); },
         [](const QString &path) {
             XMLDeviceInfo file;
             file.SetFullRecords(true);
             file.LoadFile(Bytes(path).constData());
             file.SaveFile();
         }},
        {"userinfo.xml", [] { return Source("runtime/User/admin/userinfo.xml"); },
         [](const QString &path) {
             XMLUserInfo user;
             user.LoadFile(Bytes(path).constData());
             user.SaveFile(Bytes(path).constData());
         }},
        {"userlist.xml", [] { return Source("runtime/User/admin/userlist.xml"); },
         [](const QString &path) {
             XMLUserList list;
             list.LoadFile(Bytes(path).constData());
             list.SaveFile(Bytes(path).constData());
         }},
        {"MonitorScheme.xml", [] { return Source("tests/store/data/monitorscheme_gaps.xml"); },
         [](const QString &path) {
             XMLMonitorScheme scheme;
             scheme.LoadFile(Bytes(path).constData());
             scheme.SaveFile();
         }},
        {"backup.xml", [] { return Source("tests/store/data/backup_input.xml"); },
         [](const QString &path) {
             CXmlBackUpManager plan;
             plan.LoadFile(Bytes(path).constData());
             plan.SaveFile();
         }},
        {"backupPeriod.xml", [] { return Source("tests/store/data/backupPeriod_week.xml"); },
         [](const QString &path) {
             CXmlBackupPeriodTimeManager periods;
             periods.LoadFile(Bytes(path).constData());
             periods.SaveFile();
         }},
        {"alarmlink.xml",
         [] {
             return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" ?><AlarmLink>"
                               "<AlarmDevice DevID=\"2\" Channel=\"0\" ChannelType=\"0\">"
                               "<VideoLost AlarmRecord=\"1\" TimeBefore=\"1\" TimeAfter=\"2\" "
                               "Emap=\"0\" Capture=\"1\" Sound=\"0\">"
                               "<Policy DevID=\"7\" Channel=\"1\" window=\"0\" Prepoint=\"0\" "
                               "stayTime=\"5\" Decoder=\"0\" DecoderChanner=\"0\"/>"
                               "</VideoLost></AlarmDevice>"
                               "<AlarmSet><MotionDetecet Enable=\"1\" Sound=\"1\" Capture=\"1\" "
                               "SoundPath=\"\"/></AlarmSet></AlarmLink>");
         },
         [](const QString &path) {
             CAlarmLinkConfig config;
             config.LoadFile(Bytes(path).constData());
             config.SaveFile(Bytes(path).constData());
         }},
        {"Config.ini",
         [] { return QByteArray("[Basic]\nRecoverPreview=true\n[Alarm]\nSoundFile=bell.wav\n"); },
         [](const QString &path) {
             // The user's settings file, as the store loads and saves it.
             SYSTEM_SETTINGS settings;
             const QString folder = QFileInfo(path).absolutePath();
             LoadSystemSettings(settings, folder, QString());
             SaveSystemSettings(settings, folder, QString());
         }},
        {"global/Config.ini", [] { return QByteArray("[Basic]\nLanguage=English\n"); },
         [](const QString &path) {
             // The installation's settings file: checked at start-up, then read and written by
             // QSettings (the language, the remembered login).
             safefile::CheckSettingsFile(path);
             UpdateSettingsFile(path, [](QSettings &settings) {
                 settings.setValue(
                     QStringLiteral("Basic/Language"),
                     settings.value(QStringLiteral("Basic/Language"), QStringLiteral("none")));
             });
         }},
    };
    return stores;
}

// The files of a user's tree as a good run leaves them, for a damaged file at the program's
// level: the path below User/ and what shows that its records were loaded.
struct KeptFile
{
    const char *file;
    QByteArray good;
    std::function<bool(CDataCenter *store, const QMap<QString, bool> &pages)> seen;
    // What still works without the file (damaged, no last good copy) on the first and the
    // second start; none when the other files being there is all.
    std::function<bool(CDataCenter *store, int start)> lost = nullptr;
};

// A settings file as the program writes it.
QByteArray Marked(const QByteArray &body)
{
    return safefile::kSettingsHead + body + safefile::kSettingsEnd;
}

const QByteArray kDeviceFile =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<GlobalID ID=\"4\" />\n"
    "<OrgInfo><Org ID=\"1\" OrgID=\"1\" OrgName=\"root\" /></OrgInfo>\n<DeviceInfo>"
    "<Device ID=\"3\" bIp=\"0\" MAC=\"\" DevName=\"decoder\" Adress=\"10.0.0.3\" Port=\"8000\" "
    "UserName=\"admin\" "
    "PassWord=\"\" TotalChannel=\"1\" DigitChannel=\"0\" AlarmChannel=\"0\" DevFac=\"1\" "
    "DevType=\"0\" OrgID=\"1\" />"
    "</DeviceInfo>\n";

bool HasDevice3(CDataCenter *store)
{
    DEVICE_INFO copy;
    return store->CopyDeviceInfo(3, &copy) && QByteArray(copy.DevName) == "decoder";
}

// The tree without its device file is a new installation's: the root group, below which a
// device can be added (any address), still there after the next start.
bool DeviceTreeStartsAnew(CDataCenter *store, int start)
{
    ORG_INFO root;
    if (store->GetGroup(0, &root) != 0 || root.OrgID != 0)
        return false;
    if (start == 0) {
        DEVICE_INFO d;
        d.OrgID = root.ID;
        d.Port = 8000;
        d.DevFac = 1;
        qstrncpy(d.Adress, "10.0.0.9", sizeof d.Adress);
        return store->AddDevice(&d) > 0 && store->SaveDeviceFile() == 0;
    }
    bool found = false;
    for (CDeviceRef d = store->GetFirstDevice(); d; d = store->GetNextDevice()) {
        found = found || (QByteArray(d->Adress) == "10.0.0.9" && d->OrgID == root.ID);
    }
    return found;
}

const std::vector<KeptFile> &KeptFiles()
{
    static const std::vector<KeptFile> files = {
        {"Config.ini", Marked("[Basic]\nTitle=Corvane3\n[Login]\nUser=admin\nAutoStart=true\n"),
         [](CDataCenter *store, const QMap<QString, bool> &) {
             return store->GetSystemSettings().basic.autoStart;
         }},
        {"admin/Config.ini", Marked("[Others]\nAlarmLogSaveTime=5\n"),
         [](CDataCenter *store, const QMap<QString, bool> &) {
             return store->GetLogKeepSettings().alarmLogDays == 5;
         }},
        {"admin/data.xml", kDeviceFile,
         [](CDataCenter *store, const QMap<QString, bool> &) { return HasDevice3(store); },
         &DeviceTreeStartsAnew},
        {"admin/userinfo.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Userinfo UserName=\"admin\" "
         "PicturePath=\"\" UserPhone=\"555\" "
         "UserPassword=\"78D4EDD3AFA78811\" UserID=\"1\" UserType=\"1\" UserPower=\"255\" />\n",
         [](CDataCenter *store, const QMap<QString, bool> &) {
             return QByteArray(store->GetUserInfo()->UserPhone) == "555";
         }},
        {"admin/userlist.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Userinfo><GlobalID ID=\"3\" />"
         "<User UserID=\"1\" UserName=\"admin\" /><User UserID=\"2\" UserName=\"carol\" "
         "/></Userinfo>\n",
         [](CDataCenter *store, const QMap<QString, bool> &) {
             return store->GetUserList()->HasUserName("carol");
         }},
        {"admin/alarmlink.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><AlarmLink>"
         "<AlarmDevice DevID=\"3\" Channel=\"0\" ChannelType=\"0\">"
         "<VideoLost AlarmRecord=\"1\" TimeBefore=\"1\" TimeAfter=\"2\" Emap=\"0\" Capture=\"1\" "
         "Sound=\"0\">"
         "<Policy DevID=\"3\" Channel=\"0\" window=\"0\" Prepoint=\"0\" stayTime=\"5\" "
         "Decoder=\"0\" DecoderChanner=\"0\"/>"
         "</VideoLost></AlarmDevice></AlarmLink>\n",
         [](CDataCenter *store, const QMap<QString, bool> &) {
             return store->HasAlarmLinkEntry(3, 0, 0);
         }},
        {"admin/MonitorScheme.xml", Source("tests/store/data/monitorscheme_gaps.xml"),
         [](CDataCenter *store, const QMap<QString, bool> &) {
             return store->GetMonitorScheme()->TaskCount() == 2;
         }},
        {"admin/backup.xml", Source("tests/store/data/backup_input.xml"),
         [](CDataCenter *store, const QMap<QString, bool> &) {
             return store->GetBackupManager()->ChannelCount() > 0;
         }},
        {"admin/backupPeriod.xml", Source("tests/store/data/backupPeriod_week.xml"),
         [](CDataCenter *store, const QMap<QString, bool> &) {
             return store->GetBackupPeriodManager()->WeekCount() > 0;
         }},
        {"admin/TVWall.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<TVWALL WIDTH=\"800\" HEIGHT=\"600\">"
         "<MONITOR INDEX=\"0\" LEFT=\"0\" TOP=\"0\" WIDTH=\"101\" HEIGHT=\"101\" SCRN=\"1\" "
         "DEVID=\"3\" /></TVWALL>\n",
         [](CDataCenter *store, const QMap<QString, bool> &pages) {
             // (The login keeps only decoders it knows: without the device file, none.)
             return (store->WallDecoders().contains(3) || !HasDevice3(store)) &&
                    pages.value(QStringLiteral("TVWall.xml"));
         }},
        {"admin/maps/map.info",
         "<EMAPDATA><GlobalID id=\"10001\" /><IMGINFO><IMG id=\"10001\" name=\"floor\" "
         "image=\"floor.png\" desc=\"\" "
         "parentid=\"0\" /></IMGINFO><MAPINFO /></EMAPDATA>\n",
         [](CDataCenter *, const QMap<QString, bool> &pages) {
             return pages.value(QStringLiteral("maps/map.info"));
         }},
        {"admin/preview.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<preview><monitor ScreenNumber=\"4\" "
         "bProj=\"0\" ProjName=\"\" /></preview>\n",
         [](CDataCenter *, const QMap<QString, bool> &pages) {
             return pages.value(QStringLiteral("preview.xml"));
         }},
    };
    return files;
}

// What the pages load after the login, each as the page loads it: the TV wall page its layout
// (loaded once more after the login's read), the e-map window and editor the maps (twice), the
// main window the live-view layout. True for a file whose content came in.
QMap<QString, bool> LoadPageFiles(const QString &userFolder)
{
    const auto load = [&](const char *file, const char *element) {
        TiXmlDocument doc;
        return storexml::LoadDocument(
                   doc, Bytes(userFolder + QLatin1Char('/') + QLatin1String(file)).constData()) &&
               doc.RootElement() && doc.RootElement()->FirstChildElement(element);
    };
    QMap<QString, bool> seen;
    seen[QStringLiteral("TVWall.xml")] = load("TVWall.xml", "MONITOR");
    load("maps/map.info", "IMGINFO");
    seen[QStringLiteral("maps/map.info")] = load("maps/map.info", "IMGINFO");
    seen[QStringLiteral("preview.xml")] = load("preview.xml", "monitor");
    return seen;
}

enum Defect { Truncated, Garbage, Empty, Folder, Unreadable, TooDeep, TooLarge };

bool IsIni(const QString &file)
{
    return file.endsWith(QLatin1String(".ini"));
}

// Puts the defect in place of `path` (holding the good bytes `good`); returns what must be kept
// aside: the bytes of the damaged file, or for a folder the name of the file inside it.
QByteArray Damage(const QString &path, Defect defect, const QByteArray &good)
{
    QFile::remove(path);
    QByteArray bytes;
    switch (defect) {
    case Truncated:
        bytes = good.left(good.size() * 6 / 10);
        break;
    case Garbage: {
        QRandomGenerator random(42);
        bytes.resize(700);
        for (char &c : bytes)
            c = char(random.bounded(256));
        break;
    }
    case Empty:
        break;
    case Folder:
        QDir().mkpath(path);
        Write(path + QStringLiteral("/inside"), "kept");
        return "inside";
    case Unreadable:
        bytes = good;
        break;
    case TooDeep:
        bytes = "<?xml version=\"1.0\" ?>" + QByteArray("<a>").repeated(200000) +
                QByteArray("</a>").repeated(200000);
        break;
    case TooLarge:
        bytes = good;
        break;
    }
    Write(path, bytes);
    if (defect == Unreadable)
        ::chmod(Bytes(path).constData(), 0);
    if (defect == TooLarge) {
        // A sparse tail: the size is checked before anything is read.
        ::truncate(Bytes(path).constData(), 40 << 20);
        bytes = ReadAll(path);
    }
    return bytes;
}

QStringList Aside(const QString &path)
{
    const QFileInfo info(path);
    return info.dir().entryList({info.fileName() + QStringLiteral(".damaged-*")},
                                QDir::AllEntries | QDir::Hidden | QDir::System);
}

} // namespace

class TestDamagedFiles : public QObject
{
    Q_OBJECT

private slots:
    void init() { safefile::TakeDamageNotices(); }

    void damagedFileKeptAsideAndNeverOverwritten_data()
    {
        QTest::addColumn<int>("store");
        QTest::addColumn<int>("defect");
        QTest::addColumn<bool>("withBackup");
        const char *defects[] = {"truncated",  "garbage",  "empty",    "folder",
                                 "unreadable", "too deep", "too large"};
        for (int s = 0; s < int(Stores().size()); ++s) {
            for (int d = Truncated; d <= TooLarge; ++d) {
                // A settings file has no nesting, and an empty one is still one.
                if (IsIni(QString::fromLatin1(Stores()[s].file)) && (d == Empty || d == TooDeep))
                    continue;
                for (bool backup : {true, false})
                    QTest::addRow("%s %s%s", Stores()[s].file, defects[d],
                                  backup ? " with backup" : "")
                        << s << d << backup;
            }
        }
    }

    void damagedFileKeptAsideAndNeverOverwritten()
    {
        QFETCH(int, store);
        QFETCH(int, defect);
        QFETCH(bool, withBackup);
        if (defect == Unreadable && ::geteuid() == 0)
            QSKIP("mode 000 does not stop root");
        const Store &s = Stores()[store];
        QTemporaryDir dir;
        const QString path = dir.filePath(QString::fromLatin1(s.file));
        QDir().mkpath(QFileInfo(path).absolutePath());

        // Two runs of the program over a good file: it is saved in the store's own form and the
        // previous save is the last good copy.
        QVERIFY(Write(path, s.seed()));
        s.loadThenSave(path);
        s.loadThenSave(path);
        const QByteArray good = ReadAll(path);
        QVERIFY(!good.isEmpty());
        QCOMPARE(ReadAll(path + QStringLiteral(".bak")), good);
        if (!withBackup)
            QVERIFY(QFile::remove(path + QStringLiteral(".bak")));
        QVERIFY(safefile::TakeDamageNotices().empty());

        const QByteArray original = Damage(path, Defect(defect), good);
        s.loadThenSave(path);

        // The load says so, naming the file, and the damaged bytes are kept aside.
        const std::vector<safefile::DamageNotice> notices = safefile::TakeDamageNotices();
        QCOMPARE(int(notices.size()), 1);
        QCOMPARE(notices[0].path, path);
        QCOMPARE(notices[0].usedBackup, withBackup);
        QVERIFY(safefile::DescribeDamageNotices(notices).contains(path));
        const QStringList aside = Aside(path);
        QCOMPARE(aside.size(), 1);
        const QString keptAs = QFileInfo(path).dir().filePath(aside[0]);
        QCOMPARE(notices[0].keptAs, keptAs);
        QVERIFY2(aside[0].endsWith(QLatin1Char('-') + notices[0].reason), qPrintable(aside[0]));
        auto keptBytes = [&] {
            if (defect == Folder)
                return QFileInfo::exists(keptAs + QLatin1Char('/') + QString::fromLatin1(original))
                           ? original
                           : QByteArray();
            ::chmod(Bytes(keptAs).constData(), 0600);
            return ReadAll(keptAs);
        };
        QCOMPARE(keptBytes(), original);

        // The last good copy was used, else the program went on without the file.
        if (withBackup)
            QCOMPARE(ReadAll(path), good);
        else
            QVERIFY(ReadAll(path) != good);

        // Later runs save again: the damaged bytes stay where they were put.
        s.loadThenSave(path);
        s.loadThenSave(path);
        QCOMPARE(keptBytes(), original);
        QCOMPARE(Aside(path).size(), 1);
    }

    void damagedFileAtProgramLevel_data()
    {
        QTest::addColumn<int>("kept");
        QTest::addColumn<bool>("withBackup");
        for (int k = 0; k < int(KeptFiles().size()); ++k)
            for (bool backup : {true, false})
                QTest::addRow("%s%s", KeptFiles()[k].file, backup ? " with backup" : "")
                    << k << backup;
    }

    // Two starts of the program over a tree with one damaged file, every file loaded as the
    // program loads it (the user file and list at the login, everything of the user after it,
    // the pages' files after that): with a last good copy its records are there, the file is
    // written back and the second start finds it without a word; without one the user is told
    // which file it was, once, nothing else is lost and the program works on without it.
    void damagedFileAtProgramLevel()
    {
        QFETCH(int, kept);
        QFETCH(bool, withBackup);
        const KeptFile &damaged = KeptFiles()[kept];
        TempProgramTree tree(TempProgramTree::Empty);
        QVERIFY(tree.isValid());
        for (const KeptFile &k : KeptFiles())
            QVERIFY(tree.writeFile(QStringLiteral("User/") + QLatin1String(k.file), k.good));
        const QString path = tree.path(QStringLiteral("User/") + QLatin1String(damaged.file));
        if (withBackup)
            QVERIFY(Write(path + QStringLiteral(".bak"), damaged.good));
        QVERIFY(Write(path, damaged.good.left(damaged.good.size() * 6 / 10)));

        for (int start = 0; start < 2; ++start) {
            PromptRecorder prompts(1);
            safefile::CheckSettingsFile(tree.userDir() + QStringLiteral("/Config.ini"),
                                        ShippedGlobalSettings()); // the start-up
            {
                // The login: the user's name as the list has it, the password from the user file.
                XMLUserInfo candidate;
                candidate.LoadFile(
                    Bytes(UserFolderOf(StoredUserName(QStringLiteral("admin"))) + "/userinfo.xml")
                        .constData());
            }
            CDataCenter *store = CDataCenter::GetInstance();
            QVERIFY(store->SetCurrentUser(QStringLiteral("admin")));
            store->LoadAll();
            const QMap<QString, bool> pages = LoadPageFiles(store->GetUserFolder());
            QCoreApplication::processEvents();

            QStringList texts;
            for (const PromptRecorder::Prompt &p : prompts.prompts())
                texts << p.text;
            const int named = texts.join(QLatin1Char('\n')).count(path + QStringLiteral(" ("));
            if (withBackup) {
                QVERIFY2(damaged.seen(store, pages), damaged.file);
                QCOMPARE(ReadAll(path), damaged.good);
            } else if (damaged.lost) {
                QVERIFY2(damaged.lost(store, start), damaged.file);
            }
            // Told once, on the first start, naming the file; nothing else said.
            QCOMPARE(prompts.count(), start == 0 ? 1 : 0);
            QCOMPARE(named, start == 0 ? 1 : 0);
            // The global settings without a good copy: the file as the program ships it.
            const bool shipped = !withBackup && QLatin1String(damaged.file) == "Config.ini";
            if (start == 0)
                QVERIFY2(texts[0].contains(CInitLanguage::GetInstance()->Translate(
                             withBackup ? QStringLiteral("System.Last good copy loaded")
                             : shipped  ? QStringLiteral("System.Shipped settings loaded")
                                        : QStringLiteral("System.Started without the file"))),
                         qPrintable(texts[0]));
            QCOMPARE(Aside(path).size(), 1);
            // The other files are all there.
            for (const KeptFile &k : KeptFiles())
                if (&k != &damaged)
                    QVERIFY2(k.seen(store, pages), k.file);
            CDataCenter::ReleaseInstance();
        }
    }

    void missingFileIsSilent()
    {
        for (const Store &s : Stores()) {
            QTemporaryDir dir;
            const QString path = dir.filePath(QString::fromLatin1(s.file));
            QDir().mkpath(QFileInfo(path).absolutePath());
            s.loadThenSave(path);
            QVERIFY2(safefile::TakeDamageNotices().empty(), s.file);
            QVERIFY2(Aside(path).isEmpty(), s.file);
        }
    }

    // After the login the program tells the user which file was damaged, once.
    void loadingTheUserNamesTheDamagedFile()
    {
        TempProgramTree tree(TempProgramTree::Empty);
        QVERIFY(tree.isValid());
        for (const char *file :
             {"Config.ini", "admin/userinfo.xml", "admin/userlist.xml", "admin/data.xml"})
            QVERIFY(tree.writeFile(QStringLiteral("User/") + QLatin1String(file),
                                   Source(QStringLiteral("runtime/User/") + QLatin1String(file))));
        const QByteArray data = Source(QStringLiteral("runtime/User/admin/data.xml"));
        QVERIFY(tree.writeFile(QStringLiteral("User/admin/data.xml"), data.left(data.size() / 2)));

        PromptRecorder prompts(1);
        CDataCenter *store = CDataCenter::GetInstance();
        QVERIFY(store->SetCurrentUser(QStringLiteral("admin")));
        store->LoadAll();
        QCOMPARE(prompts.count(), 1);
        QVERIFY2(prompts.at(0).text.contains(store->GetUserFolder() + QStringLiteral("/data.xml")),
                 qPrintable(prompts.at(0).text));
        QCOMPARE(Aside(store->GetUserFolder() + QStringLiteral("/data.xml")).size(), 1);
        store->LoadAll();
        QCOMPARE(prompts.count(), 1);
    }

    // A save killed at any point leaves the old or the new complete file; the next load uses it
    // and removes what the killed save left behind.
    void killDuringSave()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("userinfo.xml"));
        QRandomGenerator random(20261213);
        for (int round = 0; round < 50; ++round) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("CORVANE_SAVE_LOOP"), path);
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(child.waitForStarted());
            // Once it is saving, a random moment within the next few saves.
            QVERIFY(child.waitForReadyRead(30000));
            QThread::usleep(random.bounded(20000));
            ::kill(child.processId(), SIGKILL);
            QVERIFY(child.waitForFinished());

            XMLUserInfo user;
            QCOMPARE(user.LoadFile(Bytes(path).constData()), 0);
            QCOMPARE(user.DeviceCount(), kSaveLoopDevices);
            QCOMPARE(QString::fromLatin1(user.UserName), QStringLiteral("admin"));
            QVERIFY(safefile::TakeDamageNotices().empty());
            QCOMPARE(
                QDir(dir.path())
                    .entryList({QStringLiteral(".userinfo.xml.*")}, QDir::Files | QDir::Hidden),
                QStringList());
        }
    }

    // Truncations, bit flips, repeated elements and deep nesting of every valid XML file: no
    // loader crashes (run under the address sanitizer), and whatever the loader refuses is kept
    // aside byte for byte and reported.
    void mutatedFiles()
    {
        QRandomGenerator random(7);
        int refused = 0;
        for (const Store &s : Stores()) {
            if (IsIni(QString::fromLatin1(s.file)))
                continue;
            const QByteArray valid = s.seed();
            QVERIFY(!valid.isEmpty());
            for (int i = 0; i < 60; ++i) {
                QByteArray mutant = valid;
                switch (i % 4) {
                case 0:
                    mutant.truncate(int(random.bounded(valid.size())));
                    break;
                case 1:
                    for (int flips = 1 + int(random.bounded(4)); flips > 0; --flips)
                        mutant[int(random.bounded(valid.size()))] ^= char(1 << random.bounded(8));
                    break;
                case 2: {
                    // An element repeated many times where it stands.
                    const int open = mutant.indexOf('<', int(random.bounded(valid.size())));
                    const int close = open < 0 ? -1 : mutant.indexOf('>', open);
                    if (close > open)
                        mutant.insert(close + 1, mutant.mid(open, close - open + 1)
                                                     .repeated(1 + int(random.bounded(500))));
                    break;
                }
                case 3: {
                    const int depth = 100 + int(random.bounded(100000));
                    const int at = mutant.indexOf('>', mutant.indexOf("<?")) + 1;
                    mutant.insert(at, QByteArray("<n>").repeated(depth));
                    break;
                }
                }
                QTemporaryDir dir;
                const QString path = dir.filePath(QString::fromLatin1(s.file));
                QVERIFY(Write(path, mutant));
                s.loadThenSave(path);
                const std::vector<safefile::DamageNotice> notices = safefile::TakeDamageNotices();
                if (notices.empty())
                    continue;
                ++refused;
                QCOMPARE(notices.front().path, path);
                QCOMPARE(ReadAll(notices.front().keptAs), mutant);
            }
        }
        QVERIFY(refused > 0);
    }

public:
    static constexpr int kSaveLoopDevices = 3000;
};

// The child of killDuringSave: saves one user file over and over, each version complete, and
// says when it has begun.
static int SaveLoop(const QByteArray &path)
{
    XMLUserInfo user;
    user.SetUserName("admin");
    for (int i = 0; i < TestDamagedFiles::kSaveLoopDevices; ++i) {
        USER_DEVICE device;
        StoreSetText(device.DeviceName, "camera");
        StoreSetText(device.DeviceIP, QByteArray("127.0.%1.%2")
                                          .replace("%1", QByteArray::number(i / 250))
                                          .replace("%2", QByteArray::number(i % 250))
                                          .constData());
        device.ID = uint32_t(i);
        user.AddDevice(device);
    }
    for (int version = 0;; ++version) {
        user.UserPower = version;
        user.SaveFile(path.constData());
        if (version == 0) {
            std::fputs("saving\n", stdout);
            std::fflush(stdout);
        }
    }
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("CORVANE_SAVE_LOOP"))
        return SaveLoop(qgetenv("CORVANE_SAVE_LOOP"));
    QCoreApplication app(argc, argv);
    TestDamagedFiles test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_damaged_files.moc"
