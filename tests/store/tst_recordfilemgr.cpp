// The record file manager: searches that drop entries of vanished files but keep those of a
// folder that is not there (an unplugged disk), and the clean-up that deletes the oldest manual
// recordings in batches until the injected free space is enough, but nothing while the drive has
// its minimum free or overwriting is off, never touches a file outside the record folder (and
// passes such files by), ends at a file it cannot remove, serves a request that arrives while it
// runs, and stops promptly.
#include "store/DataCenter.h"
#include "app/GlobalFunc.h"
#include "store/RecordFileMgr.h"
#include "TempProgramTree.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <memory>

namespace {

RECORD_FILE_INFO Entry(const QString &path, int type = 4, bool picture = false,
                       uint32_t start = 1000)
{
    RECORD_FILE_INFO r;
    std::memset(&r, 0, sizeof r);
    r.deviceId = 1;
    r.channel = 0;
    r.recordType = uint8_t(type);
    r.pictureFlag = picture ? 1 : 0;
    r.startTime = start;
    r.endTime = start + 60;
    r.fileSize = 4;
    qstrncpy(r.fileName, path.toUtf8().constData(), sizeof r.fileName);
    return r;
}

RECORD_QUERY Query(int type, bool picture, int max = 1024)
{
    RECORD_QUERY q;
    std::memset(&q, 0, sizeof q);
    q.deviceId = 1;
    q.recordType = type;
    q.pictureFlag = picture ? 1 : 0;
    q.startTime = 0;
    q.endTime = 100000;
    q.maxResults = max;
    return q;
}

bool Touch(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("data") == 4;
}

int FilesIn(const QString &dir)
{
    return int(QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot).size());
}

} // namespace

class TestRecordFileMgr : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempProgramTree> m_tree;
    QString m_rec;
    CRecordFileManager *m_mgr = nullptr;

    int IndexedManual()
    {
        std::vector<RECORD_FILE_INFO> rows;
        return m_mgr->Index()->QueryByDrive(QString(), &rows, 100000, RECORD_TABLE_MANUAL);
    }
    // Recordings rec/r000.h264 ... (or in a folder below it) in age order, indexed.
    void AddRecordings(int count, int from = 0, const QString &folder = QString())
    {
        const QString dir = folder.isEmpty() ? m_rec : folder;
        for (int i = from; i < from + count; ++i) {
            const QString path = dir + QStringLiteral("/r%1.h264").arg(i, 3, 10, QLatin1Char('0'));
            QVERIFY(Touch(path));
            QVERIFY(m_mgr->AddRecord(Entry(path)));
        }
    }
    // Free space is low until `enoughAfter` files have gone from the record folder (never for
    // -1); each answer may take a while.
    void InstallSpace(int initialFiles, int enoughAfter, int delayMs = 0, bool queryable = true)
    {
        const QString rec = m_rec;
        SetFreeSpaceProvider([=](const QString &, quint64 &total, quint64 &freeBytes) {
            if (delayMs > 0)
                QThread::msleep(ulong(delayMs));
            const int gone = initialFiles - FilesIn(rec);
            total = quint64(1) << 40;
            freeBytes = (enoughAfter >= 0 && gone >= enoughAfter ? 10000ull : 10ull) << 20;
            return queryable;
        });
    }

private slots:
    void init();
    void cleanup();

    void searchDropsVanishedFiles();
    void unreachableFolderKeepsItsRows();
    void cleanupBatches_data();
    void cleanupBatches();
    void cleanupLeavesForeignAndStuckFiles();
    void requestWhileRunningIsServed();
    void stopsPromptly();
};

void TestRecordFileMgr::init()
{
    m_tree = std::make_unique<TempProgramTree>(TempProgramTree::Empty);
    QVERIFY(m_tree->isValid());
    m_rec = m_tree->path(QStringLiteral("rec"));
    QVERIFY(QDir().mkpath(m_rec));
    CDataCenter::GetInstance()->EditSystemSettings([this](SYSTEM_SETTINGS &s) {
        s.storage.manualRecordPath = m_rec;
        s.storage.minFreeSpaceMB = 100;
        s.storage.overwriteManual = true;
    });
    m_mgr = CRecordFileManager::GetInstance();
    QCOMPARE(CRecordFileManager::GetInstance(), m_mgr);
}

void TestRecordFileMgr::cleanup()
{
    CRecordFileManager::ReleaseInstance();
    m_mgr = nullptr;
    CDataCenter::ReleaseInstance();
    SetFreeSpaceProvider(FreeSpaceProvider());
    m_tree.reset();
}

void TestRecordFileMgr::searchDropsVanishedFiles()
{
    AddRecordings(3);
    const QString shot1 = m_rec + QStringLiteral("/s1.jpg"),
                  shot2 = m_rec + QStringLiteral("/s2.jpg");
    QVERIFY(Touch(shot1) && Touch(shot2));
    QVERIFY(m_mgr->AddRecord(Entry(shot1, 11, true)));
    QVERIFY(m_mgr->AddRecord(Entry(shot2, 11, true)));
    QVERIFY(QFile::remove(m_rec + QStringLiteral("/r001.h264")));
    QVERIFY(QFile::remove(shot1));

    RECORD_FILE_INFO results[4];
    QCOMPARE(m_mgr->QueryRecords(Query(4, false), nullptr, 4), -1);
    QCOMPARE(m_mgr->QueryRecords(Query(4, false), results, 4), 2);
    QCOMPARE(QString::fromUtf8(results[0].fileName), m_rec + QStringLiteral("/r000.h264"));
    QCOMPARE(QString::fromUtf8(results[1].fileName), m_rec + QStringLiteral("/r002.h264"));
    QCOMPARE(int(results[0].pictureFlag), 0);
    QCOMPARE(int(results[0].localFlag), 1);
    QCOMPARE(IndexedManual(), 2);

    QCOMPARE(m_mgr->QueryRecords(Query(11, true), results, 4), 1);
    QCOMPARE(QString::fromUtf8(results[0].fileName), shot2);
    QCOMPARE(int(results[0].pictureFlag), 1);
    std::vector<RECORD_FILE_INFO> pictures;
    QCOMPARE(m_mgr->Index()->QueryByDrive(QString(), &pictures, 10, RECORD_TABLE_PICTURE), 1);

    // Never more than the room, even when the query allows more.
    QCOMPARE(m_mgr->QueryRecords(Query(4, false), results, 1), 1);

    QVERIFY(QFile::remove(m_rec + QStringLiteral("/r000.h264")));
    QVERIFY(QFile::remove(m_rec + QStringLiteral("/r002.h264")));
    QCOMPARE(m_mgr->QueryRecords(Query(4, false), results, 4), 0);
    QCOMPARE(IndexedManual(), 0);
}

// A folder that is not there (its disk unplugged) keeps the rows of its recordings through a
// search and a clean-up, so they are listed again once it is back; the row of a file deleted
// from a folder that is there goes. The clean-up makes its room from the recordings it can
// reach, in its batches and order, past the rows it cannot (more of them than it fetches at a
// time for a recording's start).
void TestRecordFileMgr::unreachableFolderKeepsItsRows()
{
    const QString usb = m_rec + QStringLiteral("/usb");
    QVERIFY(QDir().mkpath(usb));
    AddRecordings(12, 0, usb); // the oldest, more than a batch
    AddRecordings(12, 100);
    const QString unplugged = m_tree->path(QStringLiteral("unplugged"));
    QVERIFY(QDir().rename(usb, unplugged));
    QVERIFY(QFile::remove(m_rec + QStringLiteral("/r100.h264")));

    RECORD_FILE_INFO results[32];
    QCOMPARE(m_mgr->QueryRecords(Query(4, false), results, 32), 11);
    QCOMPARE(QString::fromUtf8(results[0].fileName), m_rec + QStringLiteral("/r101.h264"));
    QCOMPARE(IndexedManual(), 12 + 11);

    InstallSpace(FilesIn(m_rec), 10);
    m_mgr->RequestCleanup(0, true);
    QCOMPARE(FilesIn(m_rec), 1);
    QVERIFY(QFileInfo::exists(m_rec + QStringLiteral("/r111.h264")));
    QCOMPARE(IndexedManual(), 12 + 1);

    QVERIFY(QDir().rename(unplugged, usb));
    QCOMPARE(m_mgr->QueryRecords(Query(4, false), results, 32), 13);
    QCOMPARE(QString::fromUtf8(results[0].fileName), usb + QStringLiteral("/r000.h264"));
}

void TestRecordFileMgr::cleanupBatches_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("enoughAfter");
    QTest::addColumn<bool>("queryable");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<int>("deleted");
    // Older recordings of another folder indexed ahead of this folder's (another user's: the
    // index is shared by every user of the machine). They are never this clean-up's to delete,
    // and keep their files and rows.
    QTest::addColumn<int>("othersAhead");

    // Room really is needed: whole batches of the oldest.
    QTest::newRow("recycle, room after one batch") << 1 << 25 << 10 << true << true << 10 << 0;
    QTest::newRow("recording, room after one file") << 0 << 25 << 1 << true << true << 10 << 0;
    QTest::newRow("recycle, room after two batches") << 1 << 25 << 11 << true << true << 20 << 0;
    QTest::newRow("never room: everything goes") << 1 << 25 << -1 << true << true << 25 << 0;
    QTest::newRow("no recordings") << 1 << 0 << -1 << true << true << 0 << 0;
    // A request alone deletes nothing: not while the drive has its minimum free, nor while its
    // free space cannot be told, nor while the operator has overwriting off.
    QTest::newRow("recycle, the drive has room") << 1 << 25 << 0 << true << true << 0 << 0;
    QTest::newRow("recording, the drive has room") << 0 << 25 << 0 << true << true << 0 << 0;
    QTest::newRow("drive cannot be asked") << 0 << 25 << -1 << false << true << 0 << 0;
    QTest::newRow("recycle, overwriting off") << 1 << 25 << -1 << true << false << 0 << 0;
    QTest::newRow("recording, overwriting off") << 0 << 25 << -1 << true << false << 0 << 0;
    // More of them than a batch, and more than a recording's start fetches at a time.
    QTest::newRow("recycle, another folder's older files ahead")
        << 1 << 25 << 11 << true << true << 20 << 12;
    QTest::newRow("recording, another folder's older files ahead")
        << 0 << 25 << 1 << true << true << 10 << 12;
    QTest::newRow("never room, another folder's older files ahead")
        << 1 << 25 << -1 << true << true << 25 << 12;
}

void TestRecordFileMgr::cleanupBatches()
{
    QFETCH(int, kind);
    QFETCH(int, files);
    QFETCH(int, enoughAfter);
    QFETCH(bool, queryable);
    QFETCH(bool, overwrite);
    QFETCH(int, deleted);
    QFETCH(int, othersAhead);
    CDataCenter::GetInstance()->EditSystemSettings(
        [&](SYSTEM_SETTINGS &s) { s.storage.overwriteManual = overwrite; });
    const QString others = m_tree->path(QStringLiteral("others"));
    QVERIFY(QDir().mkpath(others));
    AddRecordings(othersAhead, 0, others);
    AddRecordings(files);
    InstallSpace(files, enoughAfter, 0, queryable);

    m_mgr->RequestCleanup(kind, true);
    QVERIFY(m_mgr->wait(10000));
    QCOMPARE(FilesIn(m_rec), files - deleted);
    QCOMPARE(IndexedManual(), files - deleted + othersAhead);
    QCOMPARE(FilesIn(others), othersAhead);
    // The oldest went first.
    if (files > deleted)
        QVERIFY(QFileInfo::exists(
            m_rec + QStringLiteral("/r%1.h264").arg(deleted, 3, 10, QLatin1Char('0'))));
}

void TestRecordFileMgr::cleanupLeavesForeignAndStuckFiles()
{
    // Indexed first (the oldest): a file outside the record folder, a link inside the folder
    // that leads outside, and a folder where a file was expected.
    const QString outside = m_tree->path(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(outside));
    const QString foreign = outside + QStringLiteral("/precious.h264");
    const QString target = outside + QStringLiteral("/target.h264");
    QVERIFY(Touch(foreign) && Touch(target));
    const QString link = m_rec + QStringLiteral("/link.h264");
    QVERIFY(QFile::link(target, link));
    const QString folder = m_rec + QStringLiteral("/folder.h264");
    QVERIFY(QDir().mkpath(folder));
    for (const QString &p : {foreign, link, folder})
        QVERIFY(m_mgr->AddRecord(Entry(p)));
    AddRecordings(12);
    const int filesBefore = FilesIn(m_rec); // 12 recordings and the link
    InstallSpace(filesBefore, -1);

    // Never enough space: the file outside and the link are passed by; the first batch meets
    // the folder, which cannot be removed, with the nine oldest recordings, and the run ends
    // after it.
    m_mgr->RequestCleanup(1, false);
    QTRY_VERIFY_WITH_TIMEOUT(m_mgr->isFinished(), 10000);
    QVERIFY(QFileInfo::exists(foreign));
    QVERIFY(QFileInfo::exists(target));
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(IndexedManual(), 3 + 3);
    QVERIFY(!QFileInfo::exists(m_rec + QStringLiteral("/r008.h264")));
    QVERIFY(QFileInfo::exists(m_rec + QStringLiteral("/r009.h264")));

    // The next request gets past them to the remaining recordings.
    m_mgr->RequestCleanup(1, true);
    QCOMPARE(IndexedManual(), 3);
    QVERIFY(QFileInfo::exists(foreign));
    QVERIFY(QFileInfo::exists(target));
}

void TestRecordFileMgr::requestWhileRunningIsServed()
{
    AddRecordings(60);
    InstallSpace(60, 50, 30);
    std::atomic<int> starts{0};
    connect(
        m_mgr, &QThread::started, this, [&starts] { ++starts; }, Qt::DirectConnection);

    m_mgr->RequestCleanup(1, false);
    QTRY_VERIFY_WITH_TIMEOUT(m_mgr->isRunning() || FilesIn(m_rec) < 60, 5000);
    m_mgr->RequestCleanup(0, true);
    QVERIFY(m_mgr->wait(10000));
    QCOMPARE(starts.load(), 1);
    QVERIFY(FilesIn(m_rec) <= 10);
    QCOMPARE(IndexedManual(), FilesIn(m_rec));

    // A later request starts the thread again.
    m_mgr->RequestCleanup(1, true);
    QCOMPARE(starts.load(), 2);
}

void TestRecordFileMgr::stopsPromptly()
{
    AddRecordings(300);
    InstallSpace(300, -1, 50); // a slow disk that never has room
    m_mgr->RequestCleanup(1, false);
    QTRY_VERIFY_WITH_TIMEOUT(FilesIn(m_rec) < 300, 5000);
    QElapsedTimer timer;
    timer.start();
    CRecordFileManager::ReleaseInstance();
    m_mgr = nullptr;
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(FilesIn(m_rec) > 0);
}

QTEST_GUILESS_MAIN(TestRecordFileMgr)
#include "tst_recordfilemgr.moc"
