// The backup program records the storage plan and the alarms whose linkage asks for recording: a
// simulated recorder on 127.0.0.1 (which also raises the alarms), the adapter and the play library
// loaded through SDKInfo.xml from a temporary program tree, the user's device list, settings,
// plan and alarm-linkage files in its User folder, and the program's clock moved by hand, so a
// time section of an hour passes in a few seconds. The files it writes are played back with the
// play library (real decoding) and read from the record index.
#include "LiveRig.h"
#include "LongFolder.h"
#include "ManualClock.h"
#include "OrbekLog.h"
#include "OrbekServer.h"
#include "TempProgramTree.h"
#include "device/SdkManager.h"
#include "media/PlaySdk.h"
#include "store/AlarmLinkConfig.h"
#include "store/XMLDeviceInfo.h"

#include "devsim.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QSqlDatabase>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QTcpSocket>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <map>
#include <tuple>
#include <memory>

#include <sys/mount.h>
#include <sys/resource.h>

namespace {

const QByteArray kToken = "0c1d2e3f405162738495a6b7c8d9eafb";
constexpr int kWaitMs = 20000;
constexpr long kYard = 1;  // on the simulated recorder
constexpr long kGate = 2;  // a device that is switched off
constexpr long kVault = 3; // a camera whose stream needs a decode password
const QSize kMain(352, 288);
// The simulated device's alarm type and state for a motion alarm that begins.
constexpr int kDeviceMotion = 4;
constexpr int kAlarmBegins = 0;
// The record index's type of a motion alarm's recording.
constexpr int kMotionRecordType = 2;
// Monday 2026-12-14, a minute before the section 08:00-09:00.
const QDateTime kBefore(QDate(2026, 12, 14), QTime(7, 59, 0));

QByteArray Plan(const QByteArray &channels, int packetTime, bool cover)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<BackupManager><Maininfo Name=\"\" "
           "PacketTime=\"" +
           QByteArray::number(packetTime) + "\" Cover=\"" + (cover ? "1" : "0") +
           "\" Reservetime=\"5\" Linkpackettime=\"1\" /><ChannelS>" + channels +
           "</ChannelS></BackupManager>\n";
}

QByteArray Channel(long device, int channel)
{
    return "<Channel DevID=\"" + QByteArray::number(qlonglong(device)) + "\" ChannelNo=\"" +
           QByteArray::number(channel) + "\" Name=\"Channel" + QByteArray::number(channel) +
           "\" channeltype=\"2\" />";
}

// Monday 08:00:00-09:00:00.
const QByteArray kPeriods =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<BackupManager><Weeks>"
    "<Week WeekNo=\"1\"><Period Status=\"2\" StartTime=\"28800\" EndTime=\"32400\" /></Week>"
    "</Weeks></BackupManager>\n";

struct IndexRow
{
    long device;
    int channel;
    QDateTime start;
    QDateTime end;
    int type;
    QString path;
};

std::atomic<int> g_pictures{0};
std::atomic<int> g_width{0};
std::atomic<int> g_height{0};

void CountPicture(int, const char *, int, int width, int height, int, int, void *)
{
    g_width.store(width);
    g_height.store(height);
    ++g_pictures;
}

} // namespace

class TestOrbekE2eRecording : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void sectionRecordsSplitsAndIndexes();
    void pauseHoldsResumeContinuesRestartRereads();
    void fullDisk_data();
    void fullDisk();
    void recordsAgainOnceThereIsRoom_data();
    void recordsAgainOnceThereIsRoom();
    void failedWriteToldOnceAndTriedAgain_data();
    void failedWriteToldOnceAndTriedAgain();
    void recordingCutShortByAStop_data();
    void recordingCutShortByAStop();
    void refusedWhileTheDiskShowsRoom_data();
    void refusedWhileTheDiskShowsRoom();
    void alarmRecordsItsChannel_data();
    void alarmRecordsItsChannel();
    void alarmSourceLoggedInAgainAfterLostConnection();
    void folderTooLongForTheIndex_data();
    void folderTooLongForTheIndex();
    void streamWaitingForItsPassword_data();
    void streamWaitingForItsPassword();
    void spaceStopToldOnlyWhenItLasts_data();
    void spaceStopToldOnlyWhenItLasts();

private:
    QString UserFolder() const { return m_tree->userDir() + QStringLiteral("/admin"); }
    QString RecordFolder() const { return m_tree->path(QStringLiteral("rec")); }
    QString Log() const
    {
        QFile f(m_tree->path(QStringLiteral("bin/log/Orbek.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The user's alarm linkage: a motion alarm of the recorder's `channel` records for
    // `timeAfter` seconds; one of its channel 3 only shows its video.
    bool WriteLinks(int channel, int timeAfter)
    {
        CAlarmLinkConfig links;
        CAlarmLinkPolicy *records = links.AddEntry(kYard, int16_t(channel), 0)->AddPolicy(1);
        records->AlarmRecord = 1;
        records->TimeAfter = int16_t(timeAfter);
        links.AddEntry(kYard, 3, 0)->AddPolicy(1)->AddAction(ALARM_LINK_ACTION{kYard, 3});
        return links.SaveFile(
                   (UserFolder() + QStringLiteral("/alarmlink.xml")).toUtf8().constData()) == 0;
    }
    // Raises a motion alarm on the recorder once Orbek has logged in to it.
    bool RaiseMotion(int channel)
    {
        return QTest::qWaitFor([&] { return Log().contains("device 1 (Yard): logged in"); },
                               kWaitMs) &&
               QTest::qWaitFor(
                   [&] {
                       return m_sim->PushAlarm(m_yardSim, channel, kDeviceMotion, kAlarmBegins) > 0;
                   },
                   kWaitMs);
    }
    // The user's settings of the System page: the record folders, the free-space limit, the
    // timed-record file length and the timed overwrite flag.
    bool WriteSettings(int limitMiB = 1, bool timeCover = true, const QString &folder = QString())
    {
        return m_tree->writeFile(
            QStringLiteral("User/admin/Config.ini"),
            "[Storage]\nBackupRecordPath=" + (folder.isEmpty() ? RecordFolder() : folder).toUtf8() +
                "\nMiniLimitSpace=" + QByteArray::number(limitMiB) +
                "\nTimePackInterval=15\nisTimeCover=" + (timeCover ? "true" : "false") + "\n");
    }
    // The record format every user shares (global Config.ini): AVI or block files.
    bool WriteRecordFormat(bool avi)
    {
        return m_tree->writeFile(QStringLiteral("User/Config.ini"),
                                 QByteArray("[Storyage]\nRecordType=") + (avi ? "1" : "0") + "\n");
    }
    bool WritePlan(const QByteArray &plan)
    {
        return m_tree->writeFile(QStringLiteral("User/admin/backup.xml"), plan) &&
               m_tree->writeFile(QStringLiteral("User/admin/backupPeriod.xml"), kPeriods);
    }
    void StartServer()
    {
        m_log = std::make_unique<COrbekLog>(m_tree->path(QStringLiteral("bin/log/Orbek.log")));
        m_server = std::make_unique<COrbekServer>(kToken, UserFolder(), true, m_log.get());
        m_server->Recorder().SetFreeSpaceQuery(
            [this](const QString &folder) { return m_freeSpace(folder); });
        if (m_backupDiskOfItsOwn)
            m_server->Recorder().SetSameDiskQuery(
                [](const QString &, const QString &) { return false; });
        m_server->Recorder().SetNoticeSink(
            [this](const BackupNoticeInfo &notice) { m_notices.append(notice); });
        QVERIFY(m_server->Start(0));
    }
    // Moves the program's clock and lets the program look at it.
    void Advance(qint64 seconds)
    {
        m_clock->advanceSecs(seconds);
        m_server->slot_CheckSchedule();
    }
    // The files of the folder, oldest name first.
    QStringList Files() const
    {
        return QDir(RecordFolder())
            .entryList({QStringLiteral("00_Yard_*")}, QDir::Files, QDir::Name);
    }
    qint64 SizeOf(const QString &name) const
    {
        return QFileInfo(RecordFolder() + QLatin1Char('/') + name).size();
    }
    // Waits until the camera's open file holds pictures.
    bool WaitForPictures(const QString &name) const
    {
        return QTest::qWaitFor([&] { return SizeOf(name) > 20000; }, kWaitMs);
    }
    QList<IndexRow> Index() const;
    QByteArray Command(const char *command);
    // Decodes the file with the play library; the size of the pictures, or an empty size.
    QSize PlayBack(const QString &path);

    std::unique_ptr<TempProgramTree> m_tree;
    std::unique_ptr<devsim::Simulator> m_sim;
    int m_yardSim = -1;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<COrbekLog> m_log;
    std::unique_ptr<COrbekServer> m_server;
    std::function<qint64(const QString &)> m_freeSpace;
    bool m_backupDiskOfItsOwn = false;
    QList<BackupNoticeInfo> m_notices; // what the program told its client
};

void TestOrbekE2eRecording::initTestCase()
{
    m_tree = std::make_unique<TempProgramTree>(TempProgramTree::Empty);
    QVERIFY(m_tree->isValid());
    QString why;
    QVERIFY2(InstallProgramSdk(*m_tree, &why), qPrintable(why));

    m_sim = std::make_unique<devsim::Simulator>();
    QVERIFY(m_sim->Start());
    devsim::DeviceSpec yard;
    yard.name = "Yard recorder";
    yard.analogChannels = 4;
    yard.mainWidth = kMain.width();
    yard.mainHeight = kMain.height();
    const int yardSim = m_sim->AddDevice(yard);
    m_yardSim = yardSim;
    devsim::DeviceSpec gate;
    gate.name = "Gate camera";
    gate.analogChannels = 1;
    const int gateSim = m_sim->AddDevice(gate);
    devsim::DeviceSpec vault;
    vault.name = "Vault camera";
    vault.analogChannels = 1;
    vault.decodePassword = "vault";
    const int vaultSim = m_sim->AddDevice(vault);
    QVERIFY(yardSim >= 0 && gateSim >= 0 && vaultSim >= 0);
    m_sim->SetOnline(gateSim, false);

    // The administrator's device list: the recorder, the camera that is off and the one whose
    // stream needs a password.
    XMLDeviceInfo list;
    list.SetFullRecords(true);
    list.LoadFile((UserFolder() + QStringLiteral("/data.xml")).toUtf8().constData());
    const std::tuple<long, const char *, int> devices[] = {
        {kYard, "Yard", yardSim}, {kGate, "Gate", gateSim}, {kVault, "Vault", vaultSim}};
    for (const auto &[id, name, sim] : devices) {
        DEVICE_INFO device;
        device.ID = id;
        qstrncpy(device.DevName, name, sizeof device.DevName);
        qstrncpy(device.Adress, "127.0.0.1", sizeof device.Adress);
        qstrncpy(device.UserName, "admin", sizeof device.UserName);
        device.Port = m_sim->Port(sim);
        device.DevFac = kProgramSdkFac;
        QVERIFY(list.AddDevice(&device));
    }
    QDir().mkpath(UserFolder());
    QCOMPARE(list.SaveFile(), 0);
    QVERIFY(WriteSettings());
}

void TestOrbekE2eRecording::init()
{
    m_clock = std::make_unique<ManualClock>(kBefore);
    m_freeSpace = [](const QString &) { return qint64(1) << 40; };
    m_backupDiskOfItsOwn = false;
    m_notices.clear();
    QVERIFY(WriteSettings());
}

void TestOrbekE2eRecording::cleanup()
{
    m_server.reset();
    m_log.reset();
    m_clock.reset();
    QVERIFY(devsim::Simulator::WaitFor(
        [&] { return m_sim->RunningEncoders() == 0 && m_sim->Connections(0) == 0; }, kWaitMs));
    QDir(RecordFolder()).removeRecursively();
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("cleanup"));
        db.setDatabaseName(m_tree->userDir() + QStringLiteral("/StoryageInfo.db"));
        if (db.open())
            QSqlQuery(db).exec(QStringLiteral("DELETE FROM TimeRecord"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("cleanup"));
    QFile::remove(m_tree->path(QStringLiteral("bin/log/Orbek.log")));
    QFile::remove(UserFolder() + QStringLiteral("/alarmlink.xml"));
    QFile::remove(m_tree->path(QStringLiteral("User/Config.ini")));
}

void TestOrbekE2eRecording::cleanupTestCase()
{
    m_sim.reset();
    m_tree.reset();
}

QList<IndexRow> TestOrbekE2eRecording::Index() const
{
    QList<IndexRow> rows;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
        db.setDatabaseName(m_tree->userDir() + QStringLiteral("/StoryageInfo.db"));
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral(
                "SELECT devID, channelNo, startTime, endTime, recordType, filePath FROM TimeRecord "
                "ORDER BY startTime, id"));
            while (q.next())
                rows.append({long(q.value(0).toLongLong()), q.value(1).toInt(),
                             QDateTime::fromSecsSinceEpoch(q.value(2).toLongLong()),
                             QDateTime::fromSecsSinceEpoch(q.value(3).toLongLong()),
                             q.value(4).toInt(), q.value(5).toString()});
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    return rows;
}

QByteArray TestOrbekE2eRecording::Command(const char *command)
{
    // The program answers on this thread's event loop: wait by spinning it, never by blocking.
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, m_server->Port());
    if (!QTest::qWaitFor([&] { return s.state() == QAbstractSocket::ConnectedState; }, kWaitMs))
        return "<no connection>";
    s.write(kToken + ' ' + command + '\n');
    if (!QTest::qWaitFor([&] { return s.canReadLine(); }, kWaitMs))
        return "<no answer>";
    return s.readLine();
}

QSize TestOrbekE2eRecording::PlayBack(const QString &path)
{
    CPlaySdk *play = CSdkManager::GetInstance()->GetPlaySdk(kProgramSdkFac);
    const int port = 120;
    g_pictures = 0;
    if (!play ||
        !play->OpenFileEx(port, path.toUtf8().constData(), nullptr, &CountPicture, nullptr) ||
        !play->StartPlay(port, 0))
        return QSize();
    const bool decoded = QTest::qWaitFor([] { return g_pictures.load() >= 5; }, kWaitMs);
    play->StopPlay(port);
    play->CloseFile(port);
    return decoded ? QSize(g_width.load(), g_height.load()) : QSize();
}

// The section's start records the planned camera, although the other planned device is off;
// a new file begins every 15 minutes, the file length of the System page (Config.ini), not the
// plan's own 45; each finished file is a time recording in the index with
// its own start and end, and plays back; outside the section nothing records and the device is
// left alone.
void TestOrbekE2eRecording::sectionRecordsSplitsAndIndexes()
{
    QVERIFY(WritePlan(Plan(Channel(kGate, 0) + Channel(kYard, 2), 45, false)));
    StartServer();
    Advance(30);
    QVERIFY(Files().isEmpty());
    QCOMPARE(m_sim->Connections(0), 0);

    Advance(30); // 08:00:00
    QTRY_COMPARE_WITH_TIMEOUT(Files(), QStringList{"00_Yard_3_20261214_080000.h264"}, kWaitMs);
    QVERIFY(WaitForPictures(Files().at(0)));
    QVERIFY2(!Log().contains("device 2 Channel0: stream open"), qPrintable(Log()));
    QTRY_VERIFY2_WITH_TIMEOUT(Log().contains("device 2 (Gate): login failed"), qPrintable(Log()),
                              kWaitMs);
    QVERIFY(QDir(RecordFolder()).entryList({QStringLiteral("00_Gate_*")}, QDir::Files).isEmpty());

    Advance(15 * 60); // 08:15:00: the next file
    QCOMPARE(Files(),
             (QStringList{"00_Yard_3_20261214_080000.h264", "00_Yard_3_20261214_081500.h264"}));
    QVERIFY(WaitForPictures(Files().at(1)));
    Advance(45 * 60); // 09:00:00: the section is over
    QCOMPARE(m_server->Recorder().OpenFiles(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_sim->Connections(0), 0, kWaitMs);

    const QList<IndexRow> rows = Index();
    QCOMPARE(rows.size(), 2);
    const QDateTime at8(QDate(2026, 12, 14), QTime(8, 0, 0));
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(rows[i].device, kYard);
        QCOMPARE(rows[i].channel, 2);
        QCOMPARE(rows[i].type, 3);
        QCOMPARE(rows[i].path, RecordFolder() + QLatin1Char('/') + Files().at(i));
    }
    QCOMPARE(rows[0].start, at8);
    QCOMPARE(rows[0].end, at8.addSecs(15 * 60));
    QCOMPARE(rows[1].start, at8.addSecs(15 * 60));
    QCOMPARE(rows[1].end, at8.addSecs(60 * 60));
    QCOMPARE(PlayBack(rows[0].path), kMain);
    QCOMPARE(PlayBack(rows[1].path), kMain);

    Advance(10 * 60);
    QTest::qWait(300); // time for a new file, were one begun: none is
    QCOMPARE(Files().size(), 2);
    QCOMPARE(m_sim->Connections(0), 0);
}

// Pause ends the file and records nothing until resume, which begins a new one; restart takes
// up a plan that changed on disk.
void TestOrbekE2eRecording::pauseHoldsResumeContinuesRestartRereads()
{
    QVERIFY(WritePlan(Plan(Channel(kYard, 0), 15, false)));
    StartServer();
    Advance(60);
    QTRY_COMPARE_WITH_TIMEOUT(Files().size(), 1, kWaitMs);
    QVERIFY(WaitForPictures(Files().at(0)));

    Advance(60); // 08:01:00
    QCOMPARE(Command("qprocess::pause"), QByteArray("qprocess::pause\n"));
    QCOMPARE(m_server->Recorder().OpenFiles(), 0);
    QCOMPARE(Index().size(), 1);
    QCOMPARE(Index().at(0).end, QDateTime(QDate(2026, 12, 14), QTime(8, 1, 0)));
    Advance(4 * 60);
    QTest::qWait(300); // time for a new file, were one begun while paused: none is
    QCOMPARE(Files().size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_sim->Connections(0), 0, kWaitMs);

    QCOMPARE(Command("qprocess::start"), QByteArray("qprocess::resum\n")); // 08:05:00
    QTRY_COMPARE_WITH_TIMEOUT(
        Files(), (QStringList{"00_Yard_1_20261214_080000.h264", "00_Yard_1_20261214_080500.h264"}),
        kWaitMs);
    QVERIFY(WaitForPictures(Files().at(1)));

    QVERIFY(WritePlan(Plan(Channel(kYard, 3), 15, false)));
    Advance(60);
    QCOMPARE(Command("qprocess::restart"), QByteArray("qprocess::restart\n")); // 08:06:00
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(RecordFolder() + "/00_Yard_4_20261214_080600.h264"),
                             kWaitMs);
    QCOMPARE(m_server->Recorder().OpenFiles(), 1);
    const QList<IndexRow> rows = Index();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(1).channel, 0);
    QCOMPARE(rows.at(1).end, QDateTime(QDate(2026, 12, 14), QTime(8, 6, 0)));
}

void TestOrbekE2eRecording::fullDisk_data()
{
    QTest::addColumn<bool>("planCover");
    QTest::addColumn<bool>("timeCover"); // the System page's, for timed recordings
    QTest::addColumn<int>("limitMiB");   // the System page's free-space limit
    QTest::addColumn<bool>("ownDisk");   // the backup folder is not on the manual recordings' disk
    QTest::addColumn<bool>("enoughToDelete");
    // Rows of older time recordings of the folder whose files are not there (their disk
    // unplugged, the empty mount point made the record folder again).
    QTest::addColumn<int>("away");
    QTest::newRow("overwrite on") << true << true << 1 << false << true << 0;
    QTest::newRow("overwrite off in the plan") << false << true << 1 << false << true << 0;
    QTest::newRow("timed overwrite off on the System page")
        << true << false << 1 << false << true << 0;
    QTest::newRow("a backup disk of its own, smaller than the limit")
        << true << true << 100 * 1024 << true << true << 0;
    QTest::newRow("deleting would not make the room") << true << true << 100 << false << false << 0;
    QTest::newRow("overwrite on, older recordings away") << true << true << 1 << false << true << 3;
}

// The disk holds two of the camera's files when the third begins and the disk falls short of the
// folder's limit: the free-space limit on the manual recordings' disk, 1 MiB on a disk of its
// own (a 100 GiB limit there would never let it record). With overwrite on in the plan and on
// the System page, the oldest time recording of the folder goes, file and index row, just as
// much as brings the disk back to the limit, and recording goes on; an alarm recording and a
// manual one stay. With either overwrite off, or when deleting every time recording would not
// make the room, nothing is deleted: recording stops and the log says why. Older recordings
// whose files are away are passed by: their rows stay, so they are found again once back.
void TestOrbekE2eRecording::fullDisk()
{
    QFETCH(bool, planCover);
    QFETCH(bool, timeCover);
    QFETCH(int, limitMiB);
    QFETCH(bool, ownDisk);
    QFETCH(bool, enoughToDelete);
    QFETCH(int, away);
    QVERIFY(WritePlan(Plan(Channel(kYard, 1), 15, planCover)));
    QVERIFY(WriteSettings(limitMiB, timeCover));
    m_backupDiskOfItsOwn = ownDisk;
    // 1 GiB free (less than the 100 GiB limit, more than the others) until the third file
    // begins; from then on just short of the folder's limit, plus what deleting the finished
    // files of that moment frees.
    const qint64 limit = qint64(ownDisk ? 1 : limitMiB) * 1024 * 1024;
    auto sizes = std::make_shared<std::map<QString, qint64>>();
    m_freeSpace = [this, limit, enoughToDelete, sizes](const QString &) {
        const QStringList files = Files();
        if (sizes->empty()) {
            if (files.size() <= 2)
                return qint64(1) << 30;
            for (const QString &name : files.mid(0, files.size() - 1))
                (*sizes)[name] = SizeOf(name);
        }
        if (!enoughToDelete)
            return qint64(0);
        qint64 freed = 0;
        for (const auto &[name, size] : *sizes)
            if (!files.contains(name))
                freed += size;
        return limit - 1 + freed;
    };
    // Older recordings of the folder that are not the program's time recordings.
    QDir().mkpath(RecordFolder());
    QVERIFY(m_tree->writeFile("rec/alarm.h264", QByteArray(4096, 'a')));
    QVERIFY(m_tree->writeFile("rec/manual.h264", QByteArray(4096, 'm')));
    StartServer();
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("seed"));
        db.setDatabaseName(m_tree->userDir() + QStringLiteral("/StoryageInfo.db"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("CREATE TABLE IF NOT EXISTS ManualRecord (id INTEGER PRIMARY KEY "
                       "AUTOINCREMENT,devID INTEGER NOT "
                       "NULL, ip VARCHAR(256) NOT NULL,channelNo INTEGER NOT NULL, startTime "
                       "INTEGER NOT NULL, endTime "
                       "INTEGER NOT NULL, recordType INTEGER NOT NULL, filesize INTEGER NOT NULL, "
                       "fileDriver VARCHAR(256) "
                       "NOT NULL,filePath VARCHAR(256) NOT NULL)"));
        for (const char *table : {"TimeRecord", "ManualRecord"}) {
            QVERIFY(q.prepare(
                QStringLiteral(
                    "INSERT INTO %1 (devID,ip,channelNo,startTime,endTime,recordType,fileSize,"
                    "fileDriver,filePath) VALUES (1,'127.0.0.1',1,1000,2000,?,4,'',?)")
                    .arg(QLatin1String(table))));
            const bool alarm = QLatin1String(table) == QLatin1String("TimeRecord");
            q.addBindValue(alarm ? 1 : 4);
            q.addBindValue(RecordFolder() + (alarm ? "/alarm.h264" : "/manual.h264"));
            QVERIFY(q.exec());
        }
        for (int i = 0; i < away; ++i) {
            QVERIFY(
                q.prepare("INSERT INTO TimeRecord (devID,ip,channelNo,startTime,endTime,recordType,"
                          "fileSize,fileDriver,filePath) VALUES (1,'127.0.0.1',1,?,?,3,4,'',?)"));
            q.addBindValue(500 + i);
            q.addBindValue(501 + i);
            q.addBindValue(RecordFolder() + "/00_Yard_2_20261213_0" + QString::number(i) +
                           "0000.h264");
            QVERIFY(q.exec());
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("seed"));

    Advance(60); // 08:00:00
    QTRY_COMPARE_WITH_TIMEOUT(Files().size(), 1, kWaitMs);
    QVERIFY2(Log().contains(QStringLiteral("at least %1 MiB kept free").arg(limit >> 20)),
             qPrintable(Log()));
    QVERIFY(WaitForPictures(Files().at(0)));
    Advance(15 * 60);
    QCOMPARE(Files().size(), 2);
    QVERIFY(WaitForPictures(Files().at(1)));
    Advance(15 * 60); // 08:30:00: the third file begins
    Advance(1);       // and the disk is short of room
    const QStringList three{"00_Yard_2_20261214_080000.h264", "00_Yard_2_20261214_081500.h264",
                            "00_Yard_2_20261214_083000.h264"};
    if (planCover && timeCover && enoughToDelete) {
        QCOMPARE(Files(), three.mid(1));
        QCOMPARE(m_server->Recorder().OpenFiles(), 1);
        QVERIFY2(Log().contains("disk full: removed the oldest recording " + RecordFolder() +
                                "/00_Yard_2_20261214_080000.h264"),
                 qPrintable(Log()));
        QCOMPARE(Log().count("disk full: removed"), 1);
        const QList<IndexRow> rows = Index();
        QCOMPARE(rows.size(), away + 2);
        for (int i = 0; i < away; ++i)
            QVERIFY2(!QFileInfo::exists(rows.at(i).path) && rows.at(i).type == 3,
                     qPrintable(rows.at(i).path));
        QCOMPARE(rows.at(away).path, RecordFolder() + "/alarm.h264");
        QCOMPARE(rows.at(away + 1).path, RecordFolder() + "/00_Yard_2_20261214_081500.h264");
        Advance(1);
        QCOMPARE(Files(), three.mid(1));
        QCOMPARE(m_server->Recorder().OpenFiles(), 1);
    } else {
        QCOMPARE(m_server->Recorder().OpenFiles(), 0);
        QVERIFY(m_server->Recorder().IsStoppedForSpace());
        QVERIFY2(Log().contains(enoughToDelete
                                    ? "overwriting is off: recording stopped"
                                    : "deleting its time recordings would not make that room: "
                                      "recording stopped"),
                 qPrintable(Log()));
        QVERIFY2(!Log().contains("disk full: removed"), qPrintable(Log()));
        // The third file is kept too, unless it holds nothing yet.
        const QStringList kept = Files();
        QCOMPARE(kept.mid(0, 2), three.mid(0, 2));
        QCOMPARE(Index().size(), away + 1 + kept.size());
        Advance(60);
        QCOMPARE(m_server->Recorder().OpenFiles(), 0);
        QCOMPARE(Files(), kept);
    }
    QVERIFY(QFileInfo::exists(RecordFolder() + "/alarm.h264"));
    QVERIFY(QFileInfo::exists(RecordFolder() + "/manual.h264"));
}

void TestOrbekE2eRecording::recordsAgainOnceThereIsRoom_data()
{
    QTest::addColumn<bool>("alarm"); // an alarm recording, else a time section's
    QTest::addColumn<bool>("quota"); // writes refused as a quota would, else a disk that fills
    QTest::newRow("alarm recording, the disk fills up") << true << false;
    QTest::newRow("alarm recording, a quota refuses the writes") << true << true;
    QTest::newRow("time section, the disk fills up") << false << false;
    QTest::newRow("time section, a quota refuses the writes") << false << true;
}

// A write refused for want of room stops recording for room: every file ends (what it holds is
// indexed and plays back), the stop is told once it has lasted its grace, and recording goes on
// by itself once there is room again, alarm recording too, and the client hears that it goes on.
// A real file system that another program fills up to its last byte while the camera records
// (a small one made here; the disk's own free space is asked): its free space tells when there
// is room again. A quota refuses writes while the disk shows room: a write is tried after a
// second, then after waits that double while it is refused, and the stop is over once one
// succeeds, also while nothing is to record.
void TestOrbekE2eRecording::recordsAgainOnceThereIsRoom()
{
    QFETCH(bool, alarm);
    QFETCH(bool, quota);
    const int alarmSeconds = 30;
    QVERIFY(WritePlan(Plan(alarm ? QByteArray() : Channel(kYard, 0), 15, false)));
    if (alarm)
        QVERIFY(WriteLinks(0, alarmSeconds));
    QDir().mkpath(RecordFolder());
    bool mounted = false;
    auto unmount = qScopeGuard([&] {
        if (mounted)
            umount2(RecordFolder().toUtf8().constData(), MNT_DETACH);
    });
    auto refused = std::make_shared<bool>(false);
    auto fillSeen = std::make_shared<bool>(false);
    const QString filler = RecordFolder() + QStringLiteral("/filler");
    if (!quota) {
        if (mount("tmpfs", RecordFolder().toUtf8().constData(), "tmpfs", 0, "size=2m,mode=0700") !=
            0)
            QSKIP("a file system cannot be mounted here (not root); the quota rows cover the "
                  "rest");
        mounted = true;
        // The write fails before the program has looked at the free space (as it mostly does):
        // from then on the disk's own free space is asked.
        m_freeSpace = [fillSeen](const QString &folder) {
            QStorageInfo disk(folder);
            if (!*fillSeen)
                return qint64(1) << 40;
            return disk.isValid() ? disk.bytesAvailable() : qint64(-1);
        };
    }
    StartServer();
    if (quota)
        m_server->Recorder().SetWriteFailureQuery(
            [refused](const QString &) { return *refused ? EDQUOT : 0; });
    if (alarm)
        QVERIFY(RaiseMotion(0));
    else
        Advance(60); // 08:00:00; the program's own once-a-second look goes on in real time
    QTRY_COMPARE_WITH_TIMEOUT(Files().size(), 1, kWaitMs);
    QVERIFY(WaitForPictures(Files().at(0)));

    // Another program takes the last byte of the disk, or the quota is used up.
    if (quota) {
        *refused = true;
    } else {
        QFile fill(filler);
        QVERIFY(fill.open(QIODevice::WriteOnly));
        const QByteArray chunk(4096, 'f');
        while (fill.write(chunk) == chunk.size() && fill.flush()) {
        }
    }
    QTRY_VERIFY2_WITH_TIMEOUT(m_server->Recorder().IsStoppedForSpace(), qPrintable(Log()), kWaitMs);
    QCOMPARE(m_server->Recorder().OpenFiles(), 0);
    QVERIFY(m_notices.isEmpty()); // the grace
    QVERIFY2(Log().contains(QStringLiteral("failed (%1): recording stopped for want of room; it "
                                           "goes on by itself once there is room")
                                .arg(quota ? "Disk quota exceeded" : "No space left on device")),
             qPrintable(Log()));
    *fillSeen = true;
    Advance(COrbekRecorder::kSpaceGraceSeconds);
    QTRY_COMPARE_WITH_TIMEOUT(m_notices.size(), 1, kWaitMs);
    QCOMPARE(int(m_notices.at(0).notice), int(BACKUP_NOTICE_NO_SPACE));
    const QList<IndexRow> stopped = Index();
    QCOMPARE(stopped.size(), 1);
    QCOMPARE(stopped.at(0).type, alarm ? kMotionRecordType : 3);
    QCOMPARE(PlayBack(stopped.at(0).path), kMain);
    if (alarm)
        Advance(alarmSeconds); // the alarm time is over while it is stopped

    // Room again: the other program's file is deleted, or the quota raised.
    if (quota)
        *refused = false;
    else
        QVERIFY(QFile::remove(filler));
    if (quota) {
        // The disk showed room all along: a write is tried after waits that doubled while the
        // quota refused, so within seconds of its end, with nothing to record too (the
        // disk-space box is not left up until the next alarm).
        for (int s = 0; s < 16 && m_server->Recorder().IsStoppedForSpace(); ++s)
            Advance(1);
        QVERIFY2(!m_server->Recorder().IsStoppedForSpace(), qPrintable(Log()));
        QVERIFY2(
            Log().contains("a write into " + RecordFolder() + " succeeds again: recording goes on"),
            qPrintable(Log()));
    } else {
        // The disk shows its room: the stop ends at once, with nothing to record too, and the
        // disk-space box is not left up until the next alarm.
        Advance(1);
        QTRY_COMPARE_WITH_TIMEOUT(m_notices.size(), 2, kWaitMs);
        QVERIFY(!m_server->Recorder().IsStoppedForSpace());
        QVERIFY2(Log().contains("there is room again in " + RecordFolder()), qPrintable(Log()));
    }
    QCOMPARE(m_notices.size(), 2);
    QCOMPARE(int(m_notices.at(1).notice), int(BACKUP_NOTICE_ROOM_AGAIN));
    if (alarm)
        QVERIFY(RaiseMotion(0)); // the next alarm
    QTRY_COMPARE_WITH_TIMEOUT(Files().size(), 2, kWaitMs);
    QVERIFY(WaitForPictures(Files().at(1)));
    QCOMPARE(m_notices.size(), 2);
    QVERIFY(!m_server->Recorder().IsStoppedForSpace());
    m_server.reset();
    const QList<IndexRow> rows = Index();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(1).type, alarm ? kMotionRecordType : 3);
    QCOMPARE(PlayBack(rows.at(1).path), kMain);
}

void TestOrbekE2eRecording::failedWriteToldOnceAndTriedAgain_data()
{
    QTest::addColumn<bool>("alarm"); // an alarm recording, else a time section's
    QTest::newRow("alarm recording: tried again at the next alarm") << true;
    QTest::newRow("time section: tried again within a minute") << false;
}

// A write that fails while the disk has room (a file size limit first, then an I/O error) ends
// the camera's file, which is indexed and plays back, and is told at once with the camera and
// the folder. The camera records again at its next alarm, or a minute later in a time section;
// a file that fails again before it has grown is not told again; one that grows is told (the
// camera writes again), and a failure after that is told again.
void TestOrbekE2eRecording::failedWriteToldOnceAndTriedAgain()
{
    QFETCH(bool, alarm);
    const int alarmSeconds = 20;
    QVERIFY(WritePlan(Plan(alarm ? QByteArray() : Channel(kYard, 0), 15, false)));
    if (alarm)
        QVERIFY(WriteLinks(0, alarmSeconds));
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    auto unlimit = qScopeGuard([&] {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
    });
    const qint64 kLimit = 60000;
    rlimit limit = saved;
    limit.rlim_cur = rlim_t(kLimit);
    // The next recording: an alarm that begins, or the minute after the failure.
    const auto next = [&] {
        if (!alarm) {
            Advance(COrbekRecorder::kWriteRetrySeconds);
            return true;
        }
        Advance(alarmSeconds);
        return RaiseMotion(0);
    };
    StartServer();
    auto failing = std::make_shared<bool>(false); // every write fails, as on a disk gone
    m_server->Recorder().SetWriteFailureQuery(
        [failing](const QString &) { return *failing ? EIO : 0; });
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    if (alarm)
        QVERIFY(RaiseMotion(0));
    else
        Advance(60); // 08:00:00
    const BackupNoticeInfo told{BACKUP_NOTICE_WRITE_FAILED, kYard, 0, RecordFolder()};
    QTRY_VERIFY2_WITH_TIMEOUT(m_notices.size() == 1, qPrintable(Log()), kWaitMs);
    QVERIFY(m_notices.at(0) == told);
    QCOMPARE(m_server->Recorder().OpenFiles(), 0);
    QVERIFY2(Log().contains("failed (File too large): the file ends"), qPrintable(Log()));
    QVERIFY(!m_server->Recorder().IsStoppedForSpace());
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);
    const QList<IndexRow> first = Index();
    QCOMPARE(first.size(), 1);
    QVERIFY(QFileInfo(first.at(0).path).size() <= kLimit);
    QCOMPARE(PlayBack(first.at(0).path), kMain);
    Advance(1);
    Advance(1);
    QCOMPARE(Files().size(), 1); // held off

    // Tried again while every write fails: the file ends at once, not told again.
    *failing = true;
    QVERIFY(next());
    QTRY_VERIFY2_WITH_TIMEOUT(Log().count("failed (Input/output error): the file ends") == 1,
                              qPrintable(Log()), kWaitMs);
    QCOMPARE(m_server->Recorder().OpenFiles(), 0);
    QCOMPARE(m_notices.size(), 1);

    // Tried again once the writes are taken: the file grows. A failure after that is told.
    *failing = false;
    QVERIFY(next());
    QTRY_VERIFY2_WITH_TIMEOUT(Log().contains("grows: writing works again"), qPrintable(Log()),
                              kWaitMs);
    const BackupNoticeInfo again{BACKUP_NOTICE_WRITES_AGAIN, kYard, 0, RecordFolder()};
    QCOMPARE(m_notices.size(), 2);
    QVERIFY(m_notices.at(1) == again);
    *failing = true;
    QTRY_COMPARE_WITH_TIMEOUT(m_notices.size(), 3, kWaitMs);
    QVERIFY(m_notices.at(2) == told);
}

void TestOrbekE2eRecording::recordingCutShortByAStop_data()
{
    QTest::addColumn<bool>("toldFirst"); // the stop lasted its grace before the alarm time ended
    QTest::newRow("the alarm time ends within the grace: cut short, told") << false;
    QTest::newRow("the stop was told first: nothing more") << true;
}

// An alarm recording whose alarm time ends while recording is stopped for room is cut short:
// told once, naming the camera, when the stop itself has not been told (within its grace); the
// client then also hears that recording goes on once there is room. A stop already told covers
// it.
void TestOrbekE2eRecording::recordingCutShortByAStop()
{
    QFETCH(bool, toldFirst);
    const int alarmSeconds = toldFirst ? 20 : 5;
    QVERIFY(WritePlan(Plan(QByteArray(), 15, false)));
    QVERIFY(WriteLinks(1, alarmSeconds));
    auto room = std::make_shared<bool>(true);
    m_freeSpace = [room](const QString &) { return *room ? qint64(1) << 40 : qint64(0); };
    StartServer();
    QVERIFY(RaiseMotion(1));
    QTRY_COMPARE_WITH_TIMEOUT(Files().size(), 1, kWaitMs);
    QVERIFY(WaitForPictures(Files().at(0)));

    *room = false;
    Advance(1);
    QVERIFY(m_server->Recorder().IsStoppedForSpace());
    QCOMPARE(m_server->Recorder().OpenFiles(), 0);
    if (toldFirst) {
        Advance(COrbekRecorder::kSpaceGraceSeconds);
        QCOMPARE(m_notices.size(), 1);
        QCOMPARE(int(m_notices.at(0).notice), int(BACKUP_NOTICE_NO_SPACE));
    }
    Advance(alarmSeconds);                       // the alarm time is over
    Advance(COrbekRecorder::kSpaceGraceSeconds); // nothing records: nothing more is told
    const BackupNoticeInfo cutShort{BACKUP_NOTICE_CUT_SHORT, kYard, 1, QString()};
    QVERIFY(m_notices == (toldFirst
                              ? QList<BackupNoticeInfo>{{BACKUP_NOTICE_NO_SPACE, 0, 0, QString()}}
                              : QList<BackupNoticeInfo>{cutShort}));
    QVERIFY2(Log().contains("device 1 Channel1: its recording time is over while recording is "
                            "stopped for want of room: cut short"),
             qPrintable(Log()));

    *room = true;
    QVERIFY(RaiseMotion(1));
    QTRY_COMPARE_WITH_TIMEOUT(Files().size(), 2, kWaitMs);
    QCOMPARE(m_notices.size(), 2);
    QCOMPARE(int(m_notices.at(1).notice), int(BACKUP_NOTICE_ROOM_AGAIN));
}

void TestOrbekE2eRecording::refusedWhileTheDiskShowsRoom_data()
{
    QTest::addColumn<bool>("alarm"); // in an alarm's last second, else during a section
    QTest::newRow("a section: written again a second later, nothing told") << false;
    QTest::newRow("an alarm's last second: not cut short, the stop ends with nothing to record")
        << true;
}

// A write refused for want of room while the disk shows room at the program's next look (the
// disk full for a moment): a write is tried a second later, and recording goes on at once; the
// stop never lasts its grace, so nothing is told. Refused in an alarm's last second, the
// recording ran its time: it is not called cut short, and the stop ends although nothing is
// left to record.
void TestOrbekE2eRecording::refusedWhileTheDiskShowsRoom()
{
    QFETCH(bool, alarm);
    const int alarmSeconds = 10;
    QVERIFY(WritePlan(Plan(alarm ? QByteArray() : Channel(kYard, 0), 15, false)));
    if (alarm)
        QVERIFY(WriteLinks(0, alarmSeconds));
    StartServer();
    auto refused = std::make_shared<bool>(false);
    m_server->Recorder().SetWriteFailureQuery(
        [refused](const QString &) { return *refused ? ENOSPC : 0; });
    if (alarm)
        QVERIFY(RaiseMotion(0));
    else
        Advance(60); // 08:00:00
    QTRY_COMPARE_WITH_TIMEOUT(Files().size(), 1, kWaitMs);
    QVERIFY(WaitForPictures(Files().at(0)));
    if (alarm)
        Advance(alarmSeconds - 1); // the alarm's last second

    *refused = true;
    Advance(0); // the program looks: refused, while the disk shows room
    QVERIFY(m_server->Recorder().IsStoppedForSpace());
    QCOMPARE(m_server->Recorder().OpenFiles(), 0);
    *refused = false; // full for a moment only
    Advance(COrbekRecorder::kFirstRoomRetrySeconds);
    QVERIFY2(!m_server->Recorder().IsStoppedForSpace(), qPrintable(Log()));
    QVERIFY2(
        Log().contains("a write into " + RecordFolder() + " succeeds again: recording goes on"),
        qPrintable(Log()));
    if (alarm) {
        QVERIFY2(Log().contains("device 1 Channel0: its recording time is over 1 s after "
                                "recording stopped for want of room: not cut short"),
                 qPrintable(Log()));
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(Files().size(), 2, kWaitMs);
        QVERIFY(WaitForPictures(Files().at(1)));
    }
    Advance(COrbekRecorder::kSpaceGraceSeconds);
    QVERIFY(m_notices.isEmpty());
    m_server.reset();
    const QList<IndexRow> rows = Index();
    QCOMPARE(rows.size(), alarm ? 1 : 2);
    QCOMPARE(rows.at(0).type, alarm ? kMotionRecordType : 3);
    QCOMPARE(PlayBack(rows.at(0).path), kMain);
}

void TestOrbekE2eRecording::alarmRecordsItsChannel_data()
{
    QTest::addColumn<bool>("planned");
    QTest::newRow("a channel outside the plan, timed recording off") << false;
    QTest::newRow("the channel the plan records in its section") << true;
}

// A motion alarm of a source whose linkage records: its channel is recorded until the policy's
// time after the alarm, a further report while it records extends that, and the file is an
// alarm recording of the index that plays back. A channel that the plan records is not opened
// a second time: its time file ends at the alarm and a new one follows the alarm file. An alarm
// whose policy does not record records nothing.
void TestOrbekE2eRecording::alarmRecordsItsChannel()
{
    QFETCH(bool, planned);
    QVERIFY(WritePlan(Plan(planned ? Channel(kYard, 1) : QByteArray(), 15, false)));
    QVERIFY(WriteLinks(1, 60));
    StartServer();
    const QString first = planned ? "00_Yard_2_20261214_080000.h264" : "";
    if (planned) {
        Advance(60); // 08:00:00
        QTRY_COMPARE_WITH_TIMEOUT(Files(), QStringList{first}, kWaitMs);
        QVERIFY(WaitForPictures(first));
        Advance(10);
    }
    const QDateTime alarm = QDateTime::fromMSecsSinceEpoch(m_clock->NowMSecsSinceEpoch());
    const QString alarmFile =
        "00_Yard_2_" + alarm.toString(QStringLiteral("yyyyMMdd_HHmmss")) + ".h264";
    QVERIFY(RaiseMotion(1));
    QVERIFY(RaiseMotion(3));
    QTRY_VERIFY2_WITH_TIMEOUT(Files().contains(alarmFile), qPrintable(Log()), kWaitMs);
    QVERIFY(WaitForPictures(alarmFile));

    Advance(40);
    QVERIFY(RaiseMotion(1)); // the alarm again: recording until 100 seconds after the first
    QTRY_COMPARE_WITH_TIMEOUT(Log().count("device 1 Channel1: motion alarm"), 2, kWaitMs);
    Advance(40);
    QCOMPARE(m_server->Recorder().OpenFiles(), 1);
    QCOMPARE(Files().size(), planned ? 2 : 1);
    Advance(20); // the alarm time is over
    if (planned)
        QTRY_COMPARE_WITH_TIMEOUT(Files().size(), 3, kWaitMs);
    QCOMPARE(m_server->Recorder().OpenFiles(), planned ? 1 : 0);
    QCOMPARE(Log().count("device 1 Channel1: stream open"), 1);
    QVERIFY(QDir(RecordFolder()).entryList({QStringLiteral("00_Yard_4_*")}, QDir::Files).isEmpty());

    const QList<IndexRow> rows = Index();
    QCOMPARE(rows.size(), planned ? 2 : 1);
    const IndexRow &recorded = rows.last();
    QCOMPARE(recorded.device, kYard);
    QCOMPARE(recorded.channel, 1);
    QCOMPARE(recorded.type, kMotionRecordType);
    QCOMPARE(recorded.path, RecordFolder() + QLatin1Char('/') + alarmFile);
    QCOMPARE(recorded.start, alarm);
    QCOMPARE(recorded.end, alarm.addSecs(100));
    if (planned) {
        QCOMPARE(rows.first().type, 3);
        QCOMPARE(rows.first().end, alarm);
    }
    QCOMPARE(PlayBack(recorded.path), kMain);
}

// The device of an alarm source stays logged in while nothing records; when its connection is
// lost it is logged in again at once, and its alarms still record.
void TestOrbekE2eRecording::alarmSourceLoggedInAgainAfterLostConnection()
{
    QVERIFY(WritePlan(Plan(QByteArray(), 15, false)));
    QVERIFY(WriteLinks(1, 60));
    StartServer();
    QTRY_VERIFY_WITH_TIMEOUT(Log().contains("device 1 (Yard): logged in"), kWaitMs);
    m_sim->DropConnections(m_yardSim);
    QTRY_VERIFY2_WITH_TIMEOUT(Log().count("device 1 (Yard): logged in") == 2, qPrintable(Log()),
                              kWaitMs);
    QVERIFY(Log().contains("device 1 (Yard): the connection was lost; logging in again"));
    QVERIFY(RaiseMotion(1));
    QTRY_COMPARE_WITH_TIMEOUT(Files().size(), 1, kWaitMs);
}

// The record index keeps a file's whole path in 255 bytes: a file whose path would be longer
// is not made (no row either, so no row cut short), and the log says so once; one that fits is
// recorded and indexed whole.
void TestOrbekE2eRecording::folderTooLongForTheIndex_data()
{
    QTest::addColumn<int>("bytes"); // of the first file's path
    QTest::addColumn<bool>("recorded");
    QTest::newRow("255 bytes: recorded, indexed whole") << 255 << true;
    QTest::newRow("256 bytes: nothing made, said once") << 256 << false;
}

void TestOrbekE2eRecording::folderTooLongForTheIndex()
{
    QFETCH(int, bytes);
    QFETCH(bool, recorded);
    const QString name = QStringLiteral("00_Yard_3_20261214_080000.h264");
    const QString folder = MakeFolderOfBytes(RecordFolder(), bytes - 1 - int(name.size()));
    QVERIFY(!folder.isEmpty());
    const QString path = folder + QLatin1Char('/') + name;
    QCOMPARE(path.toUtf8().size(), bytes);
    QVERIFY(WriteSettings(1, true, folder));
    QVERIFY(WritePlan(Plan(Channel(kYard, 2), 15, false)));
    StartServer();
    Advance(60); // 08:00:00
    if (recorded) {
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), kWaitMs);
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo(path).size() > 20000; }, kWaitMs));
        Advance(15 * 60); // the next file: this one is finished
        const QList<IndexRow> rows = Index();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].path, path);
        return;
    }
    const QString said = QStringLiteral("not recording into ") + path;
    QTRY_VERIFY2_WITH_TIMEOUT(Log().contains(said), qPrintable(Log()), kWaitMs);
    Advance(60);
    QTest::qWait(1500); // the program looks once a second: it does not say it again
    QCOMPARE(Log().count(QStringLiteral("not recording into")), 1);
    QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
    QVERIFY(Index().isEmpty());
}

void TestOrbekE2eRecording::streamWaitingForItsPassword_data()
{
    QTest::addColumn<bool>("avi"); // the record format every user shares
    QTest::newRow("h264: the block file keeps what the camera sends") << false;
    QTest::newRow("AVI: nothing recorded, told once, no file begun while it waits") << true;
}

// A camera whose stream needs a decode password, which the program does not have. A block file
// takes the stream as it comes (its header keeps the password's verifier) and is kept and indexed.
// An AVI file cannot keep the verifier and would stay empty: the first one, begun before the
// stream's header came, ends and is removed, the log says why, the client is told once with the
// camera's device and channel, and no AVI file is begun while the stream waits: not at the next
// file's time, nor when the stream is opened again (a pause and a resume). The plan read again
// tells it once more.
void TestOrbekE2eRecording::streamWaitingForItsPassword()
{
    QFETCH(bool, avi);
    QVERIFY(WriteRecordFormat(avi));
    QVERIFY(WritePlan(Plan(Channel(kVault, 0), 15, false)));
    StartServer();
    const auto files = [this] {
        return QDir(RecordFolder())
            .entryList({QStringLiteral("00_Vault_*")}, QDir::Files, QDir::Name);
    };
    Advance(60); // 08:00:00
    if (!avi) {
        const QString first = QStringLiteral("00_Vault_1_20261214_080000.h264");
        QTRY_COMPARE_WITH_TIMEOUT(files(), QStringList{first}, kWaitMs);
        QVERIFY(QTest::qWaitFor([&] { return SizeOf(first) > 20000; }, kWaitMs));
        Advance(15 * 60); // the next file
        QCOMPARE(files().size(), 2);
        const QList<IndexRow> rows = Index();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).path, RecordFolder() + QLatin1Char('/') + first);
        QVERIFY(m_notices.isEmpty());
        QVERIFY2(!Log().contains("decode password"), qPrintable(Log()));
        return;
    }

    const BackupNoticeInfo told{BACKUP_NOTICE_STREAM_LOCKED, kVault, 0, QString()};
    QTRY_VERIFY2_WITH_TIMEOUT(m_notices == QList<BackupNoticeInfo>{told}, qPrintable(Log()),
                              kWaitMs);
    QVERIFY(files().isEmpty());
    QVERIFY2(Log().contains("device 3 Channel0: nothing was recorded into " + RecordFolder() +
                            "/00_Vault_1_20261214_080000.avi; file removed"),
             qPrintable(Log()));
    QVERIFY2(Log().contains("device 3 Channel0: the stream waits for its decode password, which "
                            "an AVI file cannot keep"),
             qPrintable(Log()));
    Advance(15 * 60); // the next file's time
    Advance(1);

    QCOMPARE(Command("qprocess::pause"), QByteArray("qprocess::pause\n"));
    QCOMPARE(Command("qprocess::start"), QByteArray("qprocess::resum\n"));
    QTRY_COMPARE_WITH_TIMEOUT(Log().count("device 3 Channel0: stream open"), 2, kWaitMs);
    // The stream opened again: once its header has come (the camera's play port, the only one,
    // says that it waits), the program looks after its time for the header.
    CPlaySdk *play = CSdkManager::GetInstance()->GetPlaySdk(kProgramSdkFac);
    QVERIFY(play);
    QVERIFY(QTest::qWaitFor(
        [play] {
            int32_t locked = 0;
            int length = 0;
            return play->QueryInfo(0, PLAYAPI_QUERY_STREAM_LOCKED,
                                   reinterpret_cast<char *>(&locked), int(sizeof locked),
                                   &length) &&
                   locked == 1;
        },
        kWaitMs));
    Advance(COrbekRecorder::kHeaderSeconds);
    QTest::qWait(1500); // the program looks once a second: it begins no file
    QCOMPARE(Log().count("recording into"), 1);
    QVERIFY(files().isEmpty());
    QCOMPARE(m_notices.size(), 1);
    QVERIFY(Index().isEmpty());

    QCOMPARE(Command("qprocess::restart"), QByteArray("qprocess::restart\n"));
    QTRY_VERIFY2_WITH_TIMEOUT(m_notices == (QList<BackupNoticeInfo>{told, told}), qPrintable(Log()),
                              kWaitMs);
    QVERIFY(files().isEmpty());
}

void TestOrbekE2eRecording::spaceStopToldOnlyWhenItLasts_data()
{
    QTest::addColumn<bool>("lasts"); // the disk stays short past the grace
    QTest::newRow("room back within the grace: nothing told") << false;
    QTest::newRow("a stop that lasts: told once, then the room that comes back") << true;
}

// Timed recording stops when the disk falls short of the folder's limit with overwriting off. The
// client's clean-up often makes room a moment later: a stop that ends within the grace is not
// told (its prompt would stay on screen, untrue). One that lasts is told once, also when the plan
// is read again meanwhile, and the room that comes back after it is told as well.
void TestOrbekE2eRecording::spaceStopToldOnlyWhenItLasts()
{
    QFETCH(bool, lasts);
    QVERIFY(WritePlan(Plan(Channel(kYard, 0), 15, false)));
    auto room = std::make_shared<bool>(true);
    m_freeSpace = [room](const QString &) { return *room ? qint64(1) << 40 : qint64(0); };
    const auto told = [this] {
        QList<int> notices;
        for (const BackupNoticeInfo &notice : m_notices)
            notices << int(notice.notice);
        return notices;
    };
    StartServer();
    Advance(60); // 08:00:00
    QTRY_COMPARE_WITH_TIMEOUT(Files().size(), 1, kWaitMs);
    QVERIFY(WaitForPictures(Files().at(0)));

    *room = false;
    Advance(1);
    QVERIFY(m_server->Recorder().IsStoppedForSpace());
    QCOMPARE(m_server->Recorder().OpenFiles(), 0);
    Advance(COrbekRecorder::kSpaceGraceSeconds - 1);
    QCOMPARE(told(), QList<int>{});
    if (lasts) {
        Advance(1);
        QCOMPARE(told(), QList<int>{BACKUP_NOTICE_NO_SPACE});
        QCOMPARE(Command("qprocess::restart"), QByteArray("qprocess::restart\n"));
        QVERIFY(m_server->Recorder().IsStoppedForSpace());
        Advance(COrbekRecorder::kSpaceGraceSeconds + 1);
        QCOMPARE(told(), QList<int>{BACKUP_NOTICE_NO_SPACE});
    }

    *room = true;
    Advance(1);
    QVERIFY(!m_server->Recorder().IsStoppedForSpace());
    QTRY_COMPARE_WITH_TIMEOUT(Files().size(), 2, kWaitMs);
    QVERIFY2(Log().contains("there is room again in " + RecordFolder() + ": recording goes on"),
             qPrintable(Log()));
    const QList<int> expected =
        lasts ? QList<int>{BACKUP_NOTICE_NO_SPACE, BACKUP_NOTICE_ROOM_AGAIN} : QList<int>{};
    QCOMPARE(told(), expected);
}

QTEST_GUILESS_MAIN(TestOrbekE2eRecording)
#include "tst_orbek_e2e_recording.moc"
