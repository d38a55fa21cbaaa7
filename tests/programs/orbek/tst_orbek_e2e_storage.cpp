// The backup program as users run it, in a process of its own with the signal dispositions and
// limits the environment gives (a file size limit kills a program that does not ignore SIGXFSZ),
// recording a simulated recorder on 127.0.0.1 on the real clock into a record folder that fails
// under it: its disk unmounted (lazily, as a desktop does when a disk is pulled) and mounted
// again, a file size limit set on the running program, the program killed mid-file and started
// again, and its disk full for a moment during a time section. What it tells its client is read from its standard output; the files it leaves are read
// from the record index and played with the play library (real decoding).
#include "LiveRig.h"
#include "PrivateMounts.h"
#include "TempProgramTree.h"
#include "app/BackupNotice.h"
#include "device/SdkManager.h"
#include "media/PlaySdk.h"
#include "store/XMLDeviceInfo.h"

#include "devsim.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <memory>

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const QByteArray kToken = "7e3a19c04b5d6f8e2a1c3b5d7f9e0a2c";
constexpr int kWaitMs = 30000;
constexpr long kYard = 1;
const QSize kMain(352, 288);
// Bytes of a file that holds pictures, not only its header.
constexpr qint64 kPictures = 20000;
// The wait that tells recording going on "within seconds" from the minute the program used to
// wait before it tried writing again: generous for a loaded machine, well short of a minute.
constexpr int kWithinSecondsMs = 30000;

enum class Fault {
    DiskUnmounted,    // the folder's disk unmounted lazily mid-file, then mounted again
    SizeLimit,        // a file size limit set on the running program
    Killed,           // the program killed mid-file, then started again
    FullDuringSection // the disk full for a moment while a time section records
};

QString OrbekPath()
{
    QString dist = QString::fromLocal8Bit(qgetenv("CORVANE_DIST_DIR"));
    if (dist.isEmpty())
        dist = QStringLiteral(CORVANE_TEST_DIST_DIR);
    return dist + QStringLiteral("/bin/Orbek");
}

quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QByteArray Channel(int channel)
{
    return "<Channel DevID=\"1\" ChannelNo=\"" + QByteArray::number(channel) + "\" Name=\"Channel" +
           QByteArray::number(channel) + "\" channeltype=\"2\" />";
}

QByteArray Plan(const QByteArray &channels)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<BackupManager><Maininfo Name=\"\" "
           "PacketTime=\"15\" Cover=\"0\" Reservetime=\"5\" Linkpackettime=\"1\" /><ChannelS>" +
           channels + "</ChannelS></BackupManager>\n";
}

// Every day, 00:00-24:00: recording runs from the start.
QByteArray AllWeek()
{
    QByteArray weeks;
    for (int day = 0; day < 7; ++day)
        weeks += "<Week WeekNo=\"" + QByteArray::number(day) +
                 "\"><Period Status=\"2\" StartTime=\"0\" EndTime=\"86400\" /></Week>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<BackupManager><Weeks>" + weeks +
           "</Weeks></BackupManager>\n";
}

struct IndexRow
{
    long device;
    int channel;
    qint64 start;
    qint64 end;
    int type;
    qint64 kib;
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

Q_DECLARE_METATYPE(Fault)

class TestOrbekE2eStorage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void storageFailsUnderTheProgram_data();
    void storageFailsUnderTheProgram();

private:
    QString Folder() const { return m_tree->path(QStringLiteral("rec")); }
    QString UserFolder() const { return m_tree->userDir() + QStringLiteral("/admin"); }
    QString Log() const
    {
        QFile f(m_tree->path(QStringLiteral("bin/log/Orbek.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Starts the real program with the environment's signal dispositions (the test's own may
    // ignore some: a child would inherit that), and reads its notices as they come.
    bool StartProgram()
    {
        m_orbek = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORBEK_COMMAND_TOKEN"), QString::fromLatin1(kToken));
        env.insert(QStringLiteral("ORBEK_COMMAND_PORT"), QString::number(m_port));
        m_orbek->setProcessEnvironment(env);
        m_orbek->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_orbek->setChildProcessModifier([] {
            for (int s : {SIGXFSZ, SIGPIPE})
                ::signal(s, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
        });
        QObject::connect(m_orbek.get(), &QProcess::readyReadStandardOutput, this, [this] {
            m_output += m_orbek->readAllStandardOutput();
            int end;
            while ((end = m_output.indexOf('\n')) >= 0) {
                const BackupNoticeInfo notice = BackupNoticeFromLine(m_output.left(end + 1));
                if (notice.notice != BACKUP_NOTICE_NONE)
                    m_notices.append(notice);
                m_output.remove(0, end + 1);
            }
        });
        m_orbek->start(OrbekPath(), {QStringLiteral("admin"), QStringLiteral("TimeRecord")});
        return m_orbek->waitForStarted(kWaitMs);
    }
    bool Running() const { return m_orbek && m_orbek->state() == QProcess::Running; }
    // The program answers a command on 127.0.0.1, waiting by spinning the event loop.
    QByteArray Command(const char *command)
    {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, m_port);
        if (!QTest::qWaitFor([&] { return s.state() == QAbstractSocket::ConnectedState; }, kWaitMs))
            return "<no connection>";
        s.write(kToken + ' ' + command + '\n');
        if (!QTest::qWaitFor([&] { return s.canReadLine(); }, kWaitMs))
            return "<no answer>";
        return s.readLine();
    }
    QList<BackupNotice> Told() const
    {
        QList<BackupNotice> told;
        for (const BackupNoticeInfo &notice : m_notices)
            told << notice.notice;
        return told;
    }
    bool WasTold(BackupNotice what, int channel = -1) const
    {
        return std::any_of(m_notices.begin(), m_notices.end(), [&](const BackupNoticeInfo &n) {
            return n.notice == what &&
                   (channel < 0 || (n.deviceId == kYard && n.channel == channel));
        });
    }
    // The program's files of a channel (1 for the first) in the folder, oldest first.
    QStringList Files(int channel) const
    {
        return QDir(Folder()).entryList({QStringLiteral("00_Yard_%1_*").arg(channel + 1)},
                                        QDir::Files, QDir::Name);
    }
    qint64 SizeOf(const QString &name) const
    {
        return QFileInfo(Folder() + QLatin1Char('/') + name).size();
    }
    // A file of the channel other than those named, holding pictures.
    bool NewFileGrows(int channel, const QStringList &old, int timeoutMs = kWaitMs) const
    {
        return QTest::qWaitFor(
            [&] {
                for (const QString &name : Files(channel))
                    if (!old.contains(name) && SizeOf(name) > kPictures)
                        return true;
                return false;
            },
            timeoutMs);
    }
    // Fills the folder's disk to its last byte, keeps it full for a moment and frees it again,
    // until the program has met a refused write.
    bool FillForAMoment()
    {
        const QString filler = Folder() + QStringLiteral("/filler");
        for (int attempt = 0; attempt < 30; ++attempt) {
            {
                QFile fill(filler);
                if (!fill.open(QIODevice::WriteOnly))
                    return false;
                const QByteArray chunk(4096, 'f');
                while (fill.write(chunk) == chunk.size() && fill.flush()) {
                }
            }
            QTest::qWait(250);
            QFile::remove(filler);
            if (QTest::qWaitFor([&] { return Log().contains("(No space left on device)"); }, 1500))
                return true;
        }
        return false;
    }
    QList<IndexRow> Index() const;
    QSize PlayBack(const QString &path);

    std::unique_ptr<TempProgramTree> m_tree;
    std::unique_ptr<devsim::Simulator> m_sim;
    int m_yardSim = -1;
    quint16 m_port = 0;
    std::unique_ptr<QProcess> m_orbek;
    QByteArray m_output;
    QList<BackupNoticeInfo> m_notices;
};

void TestOrbekE2eStorage::initTestCase()
{
    QVERIFY(QFile::exists(OrbekPath()));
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
    m_yardSim = m_sim->AddDevice(yard);
    QVERIFY(m_yardSim >= 0);

    XMLDeviceInfo list;
    list.SetFullRecords(true);
    QVERIFY(QDir().mkpath(UserFolder()));
    list.LoadFile((UserFolder() + QStringLiteral("/data.xml")).toUtf8().constData());
    DEVICE_INFO device;
    device.ID = kYard;
    qstrncpy(device.DevName, "Yard", sizeof device.DevName);
    qstrncpy(device.Adress, "127.0.0.1", sizeof device.Adress);
    qstrncpy(device.UserName, "admin", sizeof device.UserName);
    device.Port = m_sim->Port(m_yardSim);
    device.DevFac = kProgramSdkFac;
    QVERIFY(list.AddDevice(&device));
    QCOMPARE(list.SaveFile(), 0);
    // The backup folder is a disk of its own: the program keeps its last MiB free.
    QVERIFY(m_tree->writeFile(QStringLiteral("User/admin/Config.ini"),
                              "[Storage]\nBackupRecordPath=" + Folder().toUtf8() +
                                  "\nMiniLimitSpace=1\nTimePackInterval=15\n"));
    QVERIFY(m_tree->writeFile(QStringLiteral("User/admin/backupPeriod.xml"), AllWeek()));
    m_port = FreePort();
    QVERIFY(m_port != 0);
}

void TestOrbekE2eStorage::cleanup()
{
    if (m_orbek) {
        m_orbek->kill();
        m_orbek->waitForFinished(kWaitMs);
        m_orbek.reset();
    }
    m_notices.clear();
    m_output.clear();
    QVERIFY(devsim::Simulator::WaitFor(
        [&] { return m_sim->RunningEncoders() == 0 && m_sim->Connections(0) == 0; }, kWaitMs));
    // The next row begins with an empty folder, index, journal and log.
    QDir(Folder()).removeRecursively();
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("cleanup"));
        db.setDatabaseName(m_tree->userDir() + QStringLiteral("/StoryageInfo.db"));
        if (db.open())
            QSqlQuery(db).exec(QStringLiteral("DELETE FROM TimeRecord"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("cleanup"));
    QFile::remove(m_tree->userDir() + QStringLiteral("/OrbekFiles.journal"));
    QFile::remove(m_tree->path(QStringLiteral("bin/log/Orbek.log")));
}

void TestOrbekE2eStorage::cleanupTestCase()
{
    m_sim.reset();
    m_tree.reset();
}

QList<IndexRow> TestOrbekE2eStorage::Index() const
{
    QList<IndexRow> rows;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
        db.setDatabaseName(m_tree->userDir() + QStringLiteral("/StoryageInfo.db"));
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT devID, channelNo, startTime, endTime, recordType, "
                                  "fileSize, filePath FROM TimeRecord ORDER BY startTime, id"));
            while (q.next())
                rows.append({long(q.value(0).toLongLong()), q.value(1).toInt(),
                             q.value(2).toLongLong(), q.value(3).toLongLong(), q.value(4).toInt(),
                             q.value(5).toLongLong(), q.value(6).toString()});
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    return rows;
}

QSize TestOrbekE2eStorage::PlayBack(const QString &path)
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

void TestOrbekE2eStorage::storageFailsUnderTheProgram_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::newRow("the folder's disk unmounted mid-file, then mounted again")
        << Fault::DiskUnmounted;
    QTest::newRow("a file size limit set on the running program") << Fault::SizeLimit;
    QTest::newRow("killed mid-file, then started again") << Fault::Killed;
    QTest::newRow("the disk full for a moment while a section records") << Fault::FullDuringSection;
}

// Each fault comes while the program records (its files hold pictures), and each ends in the
// same truths: the file that was being written keeps what it holds, in the index under its path,
// and plays; the program lives and says what happened; recording goes on by itself once the
// storage is back (within seconds where the storage is back at once), and says so; nothing is
// written where it must not be.
void TestOrbekE2eStorage::storageFailsUnderTheProgram()
{
    QFETCH(Fault, fault);
    const bool mounts = fault == Fault::DiskUnmounted || fault == Fault::FullDuringSection;
    if (mounts)
        RERUN_IN_PRIVATE_MOUNTS();

    // The record folder: a disk of its own where the fault needs one. The unmounted disk is a
    // file system bound at the folder from elsewhere, so that it can come back with its files.
    const QString diskRoot = m_tree->path(QStringLiteral("disk"));
    std::unique_ptr<PrivateTmpfs> disk;
    bool bound = false;
    const auto bind = [&] {
        return ::mount(QFile::encodeName(diskRoot + QStringLiteral("/rec")).constData(),
                       QFile::encodeName(Folder()).constData(), nullptr, MS_BIND, nullptr) == 0;
    };
    auto unbind = qScopeGuard([&] {
        if (bound)
            ::umount2(QFile::encodeName(Folder()).constData(), MNT_DETACH);
    });
    QVERIFY(QDir().mkpath(Folder()));
    if (fault == Fault::DiskUnmounted) {
        disk = std::make_unique<PrivateTmpfs>(diskRoot, "size=64m,mode=0700");
        QVERIFY2(disk->isValid(), qPrintable(disk->Error()));
        QVERIFY(QDir().mkpath(diskRoot + QStringLiteral("/rec")));
        QVERIFY(bind());
        bound = true;
    } else if (mounts) {
        disk = std::make_unique<PrivateTmpfs>(Folder(), "size=8m,mode=0700");
        QVERIFY2(disk->isValid(), qPrintable(disk->Error()));
    }

    QVERIFY(m_tree->writeFile(
        QStringLiteral("User/admin/backup.xml"),
        Plan(fault == Fault::DiskUnmounted ? Channel(0) + Channel(1) : Channel(0))));
    QVERIFY(StartProgram());
    QTRY_VERIFY2_WITH_TIMEOUT(!Files(0).isEmpty() && SizeOf(Files(0).last()) > kPictures,
                              qPrintable(Log()), kWaitMs);
    const QString first = Folder() + QLatin1Char('/') + Files(0).last();

    switch (fault) {
    case Fault::DiskUnmounted: {
        QTRY_VERIFY_WITH_TIMEOUT(!Files(1).isEmpty() && SizeOf(Files(1).last()) > kPictures,
                                 kWaitMs);
        const QString second = Folder() + QLatin1Char('/') + Files(1).last();
        QCOMPARE(::umount2(QFile::encodeName(Folder()).constData(), MNT_DETACH), 0);
        bound = false;
        // Told at once, naming the folder and both channels.
        QTRY_VERIFY2_WITH_TIMEOUT(WasTold(BACKUP_NOTICE_DISK_GONE, 0) &&
                                      WasTold(BACKUP_NOTICE_DISK_GONE, 1),
                                  qPrintable(Log()), kWaitMs);
        for (const BackupNoticeInfo &notice : m_notices)
            if (notice.notice == BACKUP_NOTICE_DISK_GONE)
                QCOMPARE(notice.folder, Folder());
        // The files that were being written keep their rows, with what they held.
        QTRY_VERIFY_WITH_TIMEOUT(Index().size() == 2, kWaitMs);
        for (const IndexRow &row : Index()) {
            QVERIFY2(row.path == first || row.path == second, qPrintable(row.path));
            QVERIFY(row.kib * 1024 >= kPictures);
        }
        // Nothing is recorded onto what lies under the folder.
        QTest::qWait(3000);
        QVERIFY(QDir(Folder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        QVERIFY(Running());

        // The disk comes back: recording goes on into it, told, and the files of before play.
        QVERIFY(bind());
        bound = true;
        QTRY_VERIFY2_WITH_TIMEOUT(WasTold(BACKUP_NOTICE_DISK_BACK), qPrintable(Log()), kWaitMs);
        QCOMPARE(m_notices.last().folder, Folder());
        QVERIFY(NewFileGrows(0, {QFileInfo(first).fileName()}));
        QVERIFY(NewFileGrows(1, {QFileInfo(second).fileName()}));
        QCOMPARE(PlayBack(first), kMain);
        QCOMPARE(PlayBack(second), kMain);
        QVERIFY(!WasTold(BACKUP_NOTICE_WRITE_FAILED));
        break;
    }
    case Fault::SizeLimit: {
        // A limit a little above what the file holds, on the running program: the write past it
        // fails instead of killing the program.
        const qint64 limitBytes = SizeOf(QFileInfo(first).fileName()) + 100000;
        rlimit limit{};
        QCOMPARE(::prlimit(pid_t(m_orbek->processId()), RLIMIT_FSIZE, nullptr, &limit), 0);
        limit.rlim_cur = rlim_t(limitBytes);
        QCOMPARE(::prlimit(pid_t(m_orbek->processId()), RLIMIT_FSIZE, &limit, nullptr), 0);
        QTRY_VERIFY2_WITH_TIMEOUT(WasTold(BACKUP_NOTICE_WRITE_FAILED, 0), qPrintable(Log()),
                                  kWaitMs);
        QCOMPARE(m_notices.last().folder, Folder());
        QVERIFY2(Running(), qPrintable(Log()));
        QVERIFY2(Log().contains("failed (File too large): the file ends"), qPrintable(Log()));
        QTRY_COMPARE_WITH_TIMEOUT(Index().size(), 1, kWaitMs);
        QCOMPARE(Index().at(0).path, first);
        QVERIFY(QFileInfo(first).size() <= limitBytes);
        QCOMPARE(PlayBack(first), kMain);
        QCOMPARE(Command("qprocess::pause"), QByteArray("qprocess::pause\n"));
        break;
    }
    case Fault::Killed: {
        // The file's name holds the second its recording began.
        const qint64 started = QDateTime::fromString(QFileInfo(first).completeBaseName().right(15),
                                                     QStringLiteral("yyyyMMdd_HHmmss"))
                                   .toSecsSinceEpoch();
        QVERIFY(started > 0);
        QVERIFY(::kill(pid_t(m_orbek->processId()), SIGKILL) == 0);
        QVERIFY(m_orbek->waitForFinished(kWaitMs));
        QVERIFY(Index().isEmpty());
        // Started again: the file it left is indexed with its times, and plays.
        QVERIFY(StartProgram());
        QTRY_VERIFY2_WITH_TIMEOUT(Index().size() >= 1, qPrintable(Log()), kWaitMs);
        const IndexRow row = Index().at(0);
        QCOMPARE(row.path, first);
        QCOMPARE(row.device, kYard);
        QCOMPARE(row.channel, 0);
        QCOMPARE(row.type, 3);
        QCOMPARE(row.start, started);
        QCOMPARE(row.end, QFileInfo(first).lastModified().toSecsSinceEpoch());
        QVERIFY(row.end >= row.start);
        QCOMPARE(PlayBack(first), kMain);
        QVERIFY(NewFileGrows(0, {QFileInfo(first).fileName()}));
        break;
    }
    case Fault::FullDuringSection: {
        // Refused while the disk shows room again at the program's next look: it tries a write
        // within seconds rather than waiting a minute.
        QVERIFY2(FillForAMoment(), qPrintable(Log()));
        QVERIFY2(NewFileGrows(0, Files(0), kWithinSecondsMs), qPrintable(Log()));
        // No disk-space box: the disk had room again before the stop lasted its grace.
        QVERIFY(!WasTold(BACKUP_NOTICE_NO_SPACE));
        QVERIFY(!WasTold(BACKUP_NOTICE_WRITE_FAILED));
        // What was written before the refusal is kept and plays.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QList<IndexRow> rows = Index();
                return std::any_of(rows.begin(), rows.end(),
                                   [&](const IndexRow &row) { return row.path == first; });
            }(),
            kWaitMs);
        QCOMPARE(PlayBack(first), kMain);
        break;
    }
    }
    QVERIFY2(Running(), qPrintable(Log()));
}

QTEST_GUILESS_MAIN(TestOrbekE2eStorage)
#include "tst_orbek_e2e_storage.moc"
