// The record file manager: searches that leave out the entries of files that are not there but
// keep their rows (a file removed by hand, a folder that is missing, an empty mount point, a
// folder made anew), so they are listed again once the files are back; and the clean-up that
// deletes the oldest manual recordings in batches until the free space (a provider that counts
// the bytes the record folder gives up) is enough, but nothing while the drive has its minimum
// free, while overwriting is off, or when deleting every recording it may delete would not reach
// the minimum, judged on the drive it deletes from; that never touches a file outside the record
// folder (and passes such files by), ends at a file it cannot remove, serves a request that
// arrives while it runs, and stops between two files. A drive that another program fills while
// a run deletes stops the run once deleting can no longer make the room. What a run deletes is
// told: each file in the program log, the run in one operation-log line, which says so when the
// run ended with the drive still short, overwriting switched off or its free space unknown.
#include "store/DataCenter.h"
#include "app/GlobalFunc.h"
#include "app/InitLanguage.h"
#include "store/RecordFileMgr.h"
#include "PostedNotices.h"
#include "TempProgramTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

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

// A file of the given size (its bytes unwritten: only the size counts here).
bool MakeFile(const QString &path, qint64 bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.resize(bytes);
}

int FilesIn(const QString &dir)
{
    return int(QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot).size());
}

// The bytes of the files in dir and below it (links not followed).
quint64 BytesIn(const QString &dir)
{
    quint64 bytes = 0;
    QDirIterator it(dir, QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (!it.fileInfo().isSymLink())
            bytes += quint64(it.fileInfo().size());
    }
    return bytes;
}

constexpr quint64 kMiB = quint64(1) << 20;

// The store's program-log lines ("corvane.store"), from whichever thread wrote them; its info
// lines go nowhere else, every other line on to the handler before.
class StoreLog
{
public:
    StoreLog() { s_previous = qInstallMessageHandler(&StoreLog::Handle); }
    ~StoreLog() { qInstallMessageHandler(s_previous); }
    StoreLog(const StoreLog &) = delete;
    StoreLog &operator=(const StoreLog &) = delete;

    // The lines of that kind so far that begin with prefix, oldest first.
    static QStringList Lines(QtMsgType type, const QString &prefix)
    {
        std::lock_guard<std::mutex> lock(s_lock);
        QStringList lines;
        for (const auto &line : s_lines)
            if (line.first == type && line.second.startsWith(prefix))
                lines.append(line.second);
        return lines;
    }
    static void Clear()
    {
        std::lock_guard<std::mutex> lock(s_lock);
        s_lines.clear();
    }

private:
    static void Handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        const bool store = context.category && qstrcmp(context.category, "corvane.store") == 0;
        if (store) {
            std::lock_guard<std::mutex> lock(s_lock);
            s_lines.append({type, text});
        }
        if ((!store || type != QtInfoMsg) && s_previous)
            s_previous(type, context, text);
    }

    static inline QtMessageHandler s_previous = nullptr;
    static inline std::mutex s_lock;
    static inline QList<QPair<QtMsgType, QString>> s_lines;
};

// The program log's lines for deleted files and for files that could not be deleted.
const QString kDeleted = QStringLiteral("the clean-up deleted ");
const QString kNotDeleted = QStringLiteral("the clean-up could not delete ");

QString Recording(const QString &folder, int i)
{
    return folder + QStringLiteral("/r%1.h264").arg(i, 3, 10, QLatin1Char('0'));
}

// Tenths of a MiB, in bytes.
quint64 TenthsMiB(int tenths)
{
    return quint64(tenths) * kMiB / 10;
}

} // namespace

class TestRecordFileMgr : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempProgramTree> m_tree;
    QString m_rec;
    CRecordFileManager *m_mgr = nullptr;

    int IndexedManual() { return Indexed(RECORD_TABLE_MANUAL); }
    int Indexed(RECORD_TABLE table)
    {
        std::vector<RECORD_FILE_INFO> rows;
        return m_mgr->Index()->QueryByDrive(QString(), &rows, 100000, table);
    }
    // Recordings rec/r000.h264 ... (or in a folder below it) in age order, indexed, each of
    // `bytes` bytes.
    void AddRecordings(int count, int from = 0, const QString &folder = QString(),
                       qint64 bytes = qint64(kMiB))
    {
        const QString dir = folder.isEmpty() ? m_rec : folder;
        for (int i = from; i < from + count; ++i) {
            const QString path = Recording(dir, i);
            QVERIFY(MakeFile(path, bytes));
            QVERIFY(m_mgr->AddRecord(Entry(path)));
        }
    }
    // The drive has `freeBytes` free, and what the record folder gives up from now on on top
    // (so the clean-up's deletions make the room they would make); each answer may take a
    // while. Another program writes `filledBytes` to the drive once the folder has given up
    // `filledAfter` bytes. The minimum is the storage settings' (100 MiB unless a test sets it).
    void InstallSpace(quint64 freeBytes, bool queryable = true, int delayMs = 0,
                      quint64 filledBytes = 0, quint64 filledAfter = 0)
    {
        const QString rec = m_rec;
        const quint64 initial = BytesIn(rec);
        SetFreeSpaceProvider([=](const QString &, quint64 &total, quint64 &free) {
            if (delayMs > 0)
                QThread::msleep(ulong(delayMs));
            const quint64 now = BytesIn(rec);
            const quint64 givenUp = initial > now ? initial - now : 0;
            const quint64 filled = filledBytes > 0 && givenUp >= filledAfter ? filledBytes : 0;
            total = quint64(1) << 40;
            free = freeBytes + givenUp > filled ? freeBytes + givenUp - filled : 0;
            return queryable;
        });
    }
    static void SetMinimumMiB(int minimum)
    {
        CDataCenter::GetInstance()->EditSystemSettings(
            [&](SYSTEM_SETTINGS &s) { s.storage.minFreeSpaceMB = minimum; });
    }

    std::unique_ptr<StoreLog> m_log;

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void searchLeavesOutAbsentFiles();
    void unreachableFolderKeepsItsRows();
    void filesAwayKeepTheirRows_data();
    void filesAwayKeepTheirRows();
    void cleanupBatches_data();
    void cleanupBatches();
    void runLineSaysHowTheRunEnded_data();
    void runLineSaysHowTheRunEnded();
    void recordFolderChangedDuringARun_data();
    void recordFolderChangedDuringARun();
    void cleanupLeavesForeignAndStuckFiles();
    void requestWhileRunningIsServed();
    void stopsBetweenTwoFiles();
};

// The operation-log lines in the English the operator reads.
void TestRecordFileMgr::initTestCase()
{
    CInitLanguage *language = CInitLanguage::GetInstance();
    language->ScanLanguages(QStringLiteral(CORVANE_TEST_SOURCE_DIR "/runtime/Language"));
    QVERIFY(language->SelectLanguage(QStringLiteral("English")));
}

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
    // The context whose inbox takes the operation-log lines, made here rather than by the
    // clean-up's thread.
    PostedNotices::Drop();
    m_log = std::make_unique<StoreLog>();
    StoreLog::Clear();
}

void TestRecordFileMgr::cleanup()
{
    CRecordFileManager::ReleaseInstance();
    m_mgr = nullptr;
    m_log.reset();
    CDataCenter::ReleaseInstance();
    SetFreeSpaceProvider(FreeSpaceProvider());
    m_tree.reset();
}

// Files removed by hand are left out of the results but keep their rows, and take no place in
// the results: a search finds the files that are there behind them. A file that comes back
// (put back from a copy) is listed again.
void TestRecordFileMgr::searchLeavesOutAbsentFiles()
{
    AddRecordings(3);
    const QString shot1 = m_rec + QStringLiteral("/s1.jpg"),
                  shot2 = m_rec + QStringLiteral("/s2.jpg");
    QVERIFY(Touch(shot1) && Touch(shot2));
    QVERIFY(m_mgr->AddRecord(Entry(shot1, 11, true)));
    QVERIFY(m_mgr->AddRecord(Entry(shot2, 11, true)));
    const QString r0 = m_rec + QStringLiteral("/r000.h264"),
                  r1 = m_rec + QStringLiteral("/r001.h264"),
                  r2 = m_rec + QStringLiteral("/r002.h264");
    QVERIFY(QFile::rename(r1, r1 + QStringLiteral(".away")));
    QVERIFY(QFile::rename(shot1, shot1 + QStringLiteral(".away")));

    RECORD_FILE_INFO results[4];
    QCOMPARE(m_mgr->QueryRecords(Query(4, false), nullptr, 4), -1);
    QCOMPARE(m_mgr->QueryRecords(Query(4, false), results, 4), 2);
    QCOMPARE(QString::fromUtf8(results[0].fileName), r0);
    QCOMPARE(QString::fromUtf8(results[1].fileName), r2);
    QCOMPARE(int(results[0].pictureFlag), 0);
    QCOMPARE(int(results[0].localFlag), 1);
    QCOMPARE(IndexedManual(), 3);

    // The absent picture is the older one: the one search that may list a single entry finds
    // the one that is there.
    QCOMPARE(m_mgr->QueryRecords(Query(11, true, 1), results, 4), 1);
    QCOMPARE(QString::fromUtf8(results[0].fileName), shot2);
    QCOMPARE(int(results[0].pictureFlag), 1);
    QCOMPARE(Indexed(RECORD_TABLE_PICTURE), 2);

    // Never more than the room, even when the query allows more.
    QCOMPARE(m_mgr->QueryRecords(Query(4, false), results, 1), 1);

    // All gone: nothing listed, every row kept; back: all listed again.
    QVERIFY(QFile::rename(r0, r0 + QStringLiteral(".away")));
    QVERIFY(QFile::rename(r2, r2 + QStringLiteral(".away")));
    QCOMPARE(m_mgr->QueryRecords(Query(4, false), results, 4), 0);
    QCOMPARE(IndexedManual(), 3);
    for (const QString &path : {r0, r1, r2, shot1})
        QVERIFY(QFile::rename(path + QStringLiteral(".away"), path));
    QCOMPARE(m_mgr->QueryRecords(Query(4, false), results, 4), 3);
    QCOMPARE(m_mgr->QueryRecords(Query(11, true), results, 4), 2);
    QCOMPARE(QString::fromUtf8(results[0].fileName), shot1);
}

// A folder that is not there (its disk unplugged) keeps the rows of its recordings through a
// search and a clean-up, so they are listed again once it is back; so does a file removed from a
// folder that is there. The clean-up makes its room from the recordings it can reach, in its
// batches and order, past the rows it cannot (more of them than it fetches at a time for a
// recording's start).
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
    QCOMPARE(IndexedManual(), 12 + 12);

    // Room once ten of the eleven recordings there have gone.
    InstallSpace(TenthsMiB(915));
    m_mgr->RequestCleanup(0, true);
    QCOMPARE(FilesIn(m_rec), 1);
    QVERIFY(QFileInfo::exists(m_rec + QStringLiteral("/r111.h264")));
    QCOMPARE(IndexedManual(), 12 + 1 + 1);

    QVERIFY(QDir().rename(unplugged, usb));
    QCOMPARE(m_mgr->QueryRecords(Query(4, false), results, 32), 13);
    QCOMPARE(QString::fromUtf8(results[0].fileName), usb + QStringLiteral("/r000.h264"));
}

void TestRecordFileMgr::filesAwayKeepTheirRows_data()
{
    QTest::addColumn<bool>("pictures");
    // 0: the folder is missing; 1: an empty folder stands in its place (an unplugged disk's
    // mount point); 2: the program made the folder anew and wrote a new file into it.
    QTest::addColumn<int>("inPlace");
    for (bool pictures : {false, true}) {
        const char *kind = pictures ? "pictures" : "recordings";
        QTest::addRow("%s: folder missing", kind) << pictures << 0;
        QTest::addRow("%s: empty folder in its place", kind) << pictures << 1;
        QTest::addRow("%s: folder made anew with a new file", kind) << pictures << 2;
    }
}

// The record (or picture) folder is away for a while, and what stands in its place holds none
// of its files: searches list none of them and the clean-up, short of room, deletes none of
// their rows (it deletes what it can reach: the new recording); with the folder back, every
// file is listed again.
void TestRecordFileMgr::filesAwayKeepTheirRows()
{
    QFETCH(bool, pictures);
    QFETCH(int, inPlace);
    const QString folder = pictures ? m_tree->path(QStringLiteral("Picture")) : m_rec;
    QVERIFY(QDir().mkpath(folder));
    const int type = pictures ? 11 : 4;
    const auto add = [&](const QString &name, qint64 bytes) {
        const QString path = folder + QLatin1Char('/') + name;
        QVERIFY(MakeFile(path, bytes));
        QVERIFY(m_mgr->AddRecord(Entry(path, type, pictures)));
    };
    for (int i = 0; i < 3; ++i)
        add(QStringLiteral("old%1.%2").arg(i).arg(pictures ? "jpg" : "h264"), qint64(kMiB));
    const RECORD_TABLE table = pictures ? RECORD_TABLE_PICTURE : RECORD_TABLE_MANUAL;
    QCOMPARE(Indexed(table), 3);

    const QString away = m_tree->path(QStringLiteral("away"));
    QVERIFY(QDir().rename(folder, away));
    if (inPlace >= 1)
        QVERIFY(QDir().mkpath(folder));
    if (inPlace == 2)
        add(QStringLiteral("new.%1").arg(pictures ? "jpg" : "h264"), qint64(8 * kMiB));
    const int news = inPlace == 2 ? 1 : 0;

    RECORD_FILE_INFO results[8];
    QCOMPARE(m_mgr->QueryRecords(Query(type, pictures), results, 8), news);
    // The rows of the absent files come first, and take no place: a search for one entry finds
    // the new file behind them.
    QCOMPARE(m_mgr->QueryRecords(Query(type, pictures, 1), results, 8), news);
    if (news)
        QCOMPARE(QString::fromUtf8(results[0].fileName),
                 folder + QStringLiteral("/new.") + (pictures ? "jpg" : "h264"));
    QCOMPARE(Indexed(table), 3 + news);

    // Short of room; deleting the new recording (where there is one) makes it.
    InstallSpace(TenthsMiB(995));
    m_mgr->RequestCleanup(1, true);
    const int newsLeft = pictures ? news : 0;
    QCOMPARE(Indexed(table), 3 + newsLeft);

    // Back: the stand-in gives way (its files merged into the real folder) and everything there
    // is listed again.
    if (inPlace >= 1) {
        for (const QString &name : QDir(folder).entryList(QDir::Files))
            QVERIFY(
                QFile::rename(folder + QLatin1Char('/') + name, away + QLatin1Char('/') + name));
        QVERIFY(QDir().rmdir(folder));
    }
    QVERIFY(QDir().rename(away, folder));
    QCOMPARE(m_mgr->QueryRecords(Query(type, pictures), results, 8), 3 + newsLeft);
    QCOMPARE(QString::fromUtf8(results[0].fileName),
             folder + QStringLiteral("/old0.") + (pictures ? "jpg" : "h264"));
}

void TestRecordFileMgr::cleanupBatches_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("fileKiB");    // the size of each recording
    QTest::addColumn<int>("freeTenths"); // free space before, in tenths of a MiB
    QTest::addColumn<int>("minimumMiB"); // the settings' minimum free space
    QTest::addColumn<bool>("queryable");
    QTest::addColumn<bool>("overwrite");
    // Older recordings of another folder indexed ahead of this folder's (another user's: the
    // index is shared by every user of the machine). They are never this clean-up's to delete,
    // and keep their files and rows.
    QTest::addColumn<int>("othersAhead");
    // What another program writes to the drive once the run's first batch has gone, in tenths
    // of a MiB.
    QTest::addColumn<int>("filledTenths");
    QTest::addColumn<int>("deleted");
    // The run's operation-log line (%1 the record folder); none when nothing was deleted.
    QTest::addColumn<QString>("told");

    const QString none;
    const auto told = [](int deleted, const char *minimum) {
        return QStringLiteral("Overwriting: %1 recordings deleted from %2 to keep %3 free")
            .arg(deleted)
            .arg(QStringLiteral("%1"), QString::fromLatin1(minimum));
    };
    // A run that ended with the drive still short says so.
    const auto toldShort = [](int deleted, const char *minimum) {
        return QStringLiteral("Overwriting: %1 recordings deleted from %2, yet %3 could not be "
                              "kept free")
            .arg(deleted)
            .arg(QStringLiteral("%1"), QString::fromLatin1(minimum));
    };
    // Room is needed and deleting can make it: whole batches of the oldest, until there is room
    // (whole MiB above the minimum of 100).
    QTest::newRow("recycle, room after one batch")
        << 1 << 25 << 1024 << 915 << 100 << true << true << 0 << 0 << 10 << told(10, "100 MB");
    QTest::newRow("recording, room after one file")
        << 0 << 25 << 1024 << 1005 << 100 << true << true << 0 << 0 << 10 << told(10, "100 MB");
    QTest::newRow("recycle, room after two batches")
        << 1 << 25 << 1024 << 905 << 100 << true << true << 0 << 0 << 20 << told(20, "100 MB");
    QTest::newRow("room only with the last file: everything goes")
        << 1 << 25 << 1024 << 765 << 100 << true << true << 0 << 0 << 25 << told(25, "100 MB");
    QTest::newRow("one recording against a minimum of 1 GB")
        << 1 << 1 << 1024 << 10245 << 1024 << true << true << 0 << 0 << 1
        << QStringLiteral("Overwriting: 1 recording deleted from %1 to keep 1 GB free");
    // Deleting every recording would still leave the drive short: nothing goes.
    QTest::newRow("room out of reach: nothing goes")
        << 1 << 25 << 1024 << 755 << 100 << true << true << 0 << 0 << 0 << none;
    QTest::newRow("recording, room out of reach")
        << 0 << 25 << 1024 << 100 << 100 << true << true << 0 << 0 << 0 << none;
    QTest::newRow("no recordings")
        << 1 << 0 << 1024 << 100 << 100 << true << true << 0 << 0 << 0 << none;
    // Another program fills the drive while the run deletes: once the recordings left could no
    // longer make the room, the run stops as one out of reach from the start does (76.5 MiB
    // free and 25 MiB of recordings, 20 MiB written after the first batch, or 5 MiB, which the
    // first batch's 10 MiB would hide were they still counted as deletable); a little written
    // leaves the room within reach, and the run goes on until it is made.
    QTest::newRow("recycle, the drive fills during the run: the rest is kept")
        << 1 << 25 << 1024 << 765 << 100 << true << true << 0 << 200 << 10
        << toldShort(10, "100 MB");
    QTest::newRow("recording, the drive fills during the run: the rest is kept")
        << 0 << 25 << 1024 << 765 << 100 << true << true << 0 << 200 << 10
        << toldShort(10, "100 MB");
    QTest::newRow("the drive fills by less than a batch during the run: the rest is kept")
        << 1 << 25 << 1024 << 765 << 100 << true << true << 0 << 50 << 10
        << toldShort(10, "100 MB");
    QTest::newRow("the drive fills a little during the run: room still within reach")
        << 1 << 25 << 1024 << 905 << 100 << true << true << 0 << 10 << 20 << told(20, "100 MB");
    // What the operator met: a 64 MB disk with 37.5 MB free and 16 recordings of 27 MB in all.
    // Against the least minimum the System page takes (1 GB) nothing goes; against 4 MB the
    // oldest go, a batch, until it is free; with 44 MB free nothing is short.
    QTest::newRow("37.5 MB free, 1024 MB minimum, 27 MB of recordings")
        << 1 << 16 << 1728 << 375 << 1024 << true << true << 0 << 0 << 0 << none;
    QTest::newRow("0.5 MB free, 4 MB minimum, 27 MB of recordings")
        << 1 << 16 << 1728 << 5 << 4 << true << true << 0 << 0 << 10 << told(10, "4 MB");
    QTest::newRow("44 MB free, 4 MB minimum, 27 MB of recordings")
        << 1 << 16 << 1728 << 440 << 4 << true << true << 0 << 0 << 0 << none;
    // A request alone deletes nothing: not while the drive has its minimum free, nor while its
    // free space cannot be told, nor while the operator has overwriting off.
    QTest::newRow("recycle, the drive has room")
        << 1 << 25 << 1024 << 1015 << 100 << true << true << 0 << 0 << 0 << none;
    QTest::newRow("recording, the drive has room")
        << 0 << 25 << 1024 << 1015 << 100 << true << true << 0 << 0 << 0 << none;
    QTest::newRow("drive cannot be asked")
        << 0 << 25 << 1024 << 100 << 100 << false << true << 0 << 0 << 0 << none;
    QTest::newRow("recycle, overwriting off")
        << 1 << 25 << 1024 << 915 << 100 << true << false << 0 << 0 << 0 << none;
    QTest::newRow("recording, overwriting off")
        << 0 << 25 << 1024 << 915 << 100 << true << false << 0 << 0 << 0 << none;
    // More of them than a batch, and more than a recording's start fetches at a time; they count
    // for nothing in the room deleting could make.
    QTest::newRow("recycle, another folder's older files ahead")
        << 1 << 25 << 1024 << 905 << 100 << true << true << 12 << 0 << 20 << told(20, "100 MB");
    QTest::newRow("recording, another folder's older files ahead")
        << 0 << 25 << 1024 << 1005 << 100 << true << true << 12 << 0 << 10 << told(10, "100 MB");
    QTest::newRow("room only with the last file, another folder's older files ahead")
        << 1 << 25 << 1024 << 765 << 100 << true << true << 12 << 0 << 25 << told(25, "100 MB");
    QTest::newRow("room out of reach, another folder's older files ahead")
        << 1 << 25 << 1024 << 755 << 100 << true << true << 12 << 0 << 0 << none;
}

void TestRecordFileMgr::cleanupBatches()
{
    QFETCH(int, kind);
    QFETCH(int, files);
    QFETCH(int, fileKiB);
    QFETCH(int, freeTenths);
    QFETCH(int, minimumMiB);
    QFETCH(bool, queryable);
    QFETCH(bool, overwrite);
    QFETCH(int, othersAhead);
    QFETCH(int, filledTenths);
    QFETCH(int, deleted);
    QFETCH(QString, told);
    CDataCenter::GetInstance()->EditSystemSettings([&](SYSTEM_SETTINGS &s) {
        s.storage.overwriteManual = overwrite;
        s.storage.minFreeSpaceMB = minimumMiB;
    });
    const QString others = m_tree->path(QStringLiteral("others"));
    QVERIFY(QDir().mkpath(others));
    AddRecordings(othersAhead, 0, others, qint64(fileKiB) * 1024);
    AddRecordings(files, 0, QString(), qint64(fileKiB) * 1024);
    InstallSpace(TenthsMiB(freeTenths), queryable, 0, TenthsMiB(filledTenths),
                 10 * quint64(fileKiB) * 1024);

    m_mgr->RequestCleanup(kind, true);
    QTRY_VERIFY(m_mgr->isFinished());
    QCOMPARE(FilesIn(m_rec), files - deleted);
    QCOMPARE(IndexedManual(), files - deleted + othersAhead);
    QCOMPARE(FilesIn(others), othersAhead);
    // The oldest went first.
    if (files > deleted)
        QVERIFY(QFileInfo::exists(Recording(m_rec, deleted)));
    // What was deleted made the room, unless another program took it.
    if (deleted > 0 && filledTenths == 0)
        QCOMPARE(CheckFreeSpace(m_rec, unsigned(minimumMiB)), 0);

    // The program log names every recording deleted, oldest first, and the operation log has
    // one line for the run.
    QStringList named;
    for (int i = 0; i < deleted; ++i)
        named << kDeleted + Recording(m_rec, i);
    QCOMPARE(StoreLog::Lines(QtInfoMsg, kDeleted), named);
    QCOMPARE(StoreLog::Lines(QtWarningMsg, kNotDeleted), QStringList());
    QCOMPARE(PostedNotices::Take(), told.isEmpty() ? QStringList() : QStringList{told.arg(m_rec)});
}

void TestRecordFileMgr::runLineSaysHowTheRunEnded_data()
{
    QTest::addColumn<int>("freeTenths"); // free before the run, in tenths of a MiB
    // What happens once the run's first batch has gone: the operator switches overwriting off,
    // or the drive stops saying how much it has free.
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QString>("told"); // %1 the record folder
    // 25 recordings of 1 MiB and 100 MiB to keep free: with 90.5 MiB free the room takes two
    // batches, with 91.5 MiB one.
    QTest::newRow("overwriting switched off before the room was made")
        << 905 << "overwriting off"
        << "Overwriting: 10 recordings deleted from %1; overwriting was switched off before "
           "100 MB were free";
    QTest::newRow("overwriting switched off as the room was made")
        << 915 << "overwriting off"
        << "Overwriting: 10 recordings deleted from %1 to keep 100 MB free";
    QTest::newRow("the drive no longer says how much it has free")
        << 905 << "drive silent"
        << "Overwriting: 10 recordings deleted from %1; whether 100 MB are free is not known: the "
           "free space of the drive could not be read";
}

// A run that ends because overwriting was switched off, or because the drive no longer says how
// much it has free, does not read as one that kept the room free; one whose first batch made the
// room does, whatever the switch says afterwards.
void TestRecordFileMgr::runLineSaysHowTheRunEnded()
{
    QFETCH(int, freeTenths);
    QFETCH(QString, meanwhile);
    QFETCH(QString, told);
    AddRecordings(25);
    const QString rec = m_rec;
    const quint64 initial = BytesIn(rec);
    const quint64 freeBytes = TenthsMiB(freeTenths);
    const bool silent = meanwhile == QLatin1String("drive silent");
    SetFreeSpaceProvider([=](const QString &, quint64 &total, quint64 &free) {
        const quint64 now = BytesIn(rec);
        const quint64 givenUp = initial > now ? initial - now : 0;
        const bool afterFirstBatch = givenUp >= 10 * kMiB;
        if (afterFirstBatch && !silent)
            CDataCenter::GetInstance()->EditSystemSettings(
                [](SYSTEM_SETTINGS &s) { s.storage.overwriteManual = false; });
        total = quint64(1) << 40;
        free = freeBytes + givenUp;
        return !(afterFirstBatch && silent);
    });

    m_mgr->RequestCleanup(1, true);
    QTRY_VERIFY(m_mgr->isFinished());
    QCOMPARE(FilesIn(m_rec), 15);
    QCOMPARE(PostedNotices::Take(), QStringList{told.arg(m_rec)});
}

void TestRecordFileMgr::recordFolderChangedDuringARun_data()
{
    QTest::addColumn<int>("freeTenths");  // free on the drive of the run's folder
    QTest::addColumn<bool>("newHasRoom"); // the new folder's drive has its minimum free
    QTest::addColumn<int>("deleted");
    // 25 MiB of recordings and 100 MiB to keep free.
    QTest::newRow("deleting cannot make the room, the new folder's drive has it")
        << 100 << true << 0;
    QTest::newRow("deleting makes the room, the new folder's drive is short and holds nothing")
        << 915 << false << 10;
}

// The operator picks another manual record folder, on another drive, while a clean-up runs: the
// run goes on deleting from the folder it began with, and whether deleting can make the room is
// judged on that folder's drive too, not on the new folder's.
void TestRecordFileMgr::recordFolderChangedDuringARun()
{
    QFETCH(int, freeTenths);
    QFETCH(bool, newHasRoom);
    QFETCH(int, deleted);
    AddRecordings(25);
    const QString elsewhere = m_tree->path(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    const QString rec = m_rec;
    const quint64 initial = BytesIn(rec);
    const quint64 runFree = TenthsMiB(freeTenths);
    const quint64 newFree = newHasRoom ? quint64(1) << 40 : 0;
    // The folder changes at the run's first look at the free space.
    auto changed = std::make_shared<std::atomic<bool>>(false);
    SetFreeSpaceProvider([=](const QString &path, quint64 &total, quint64 &free) {
        total = quint64(1) << 40;
        if (path.startsWith(elsewhere)) {
            free = newFree;
            return true;
        }
        if (!changed->exchange(true))
            CDataCenter::GetInstance()->EditSystemSettings(
                [&](SYSTEM_SETTINGS &s) { s.storage.manualRecordPath = elsewhere; });
        const quint64 now = BytesIn(rec);
        free = runFree + (initial > now ? initial - now : 0);
        return true;
    });

    m_mgr->RequestCleanup(1, true);
    QVERIFY(changed->load());
    QTRY_VERIFY(m_mgr->isFinished());
    QCOMPARE(FilesIn(m_rec), 25 - deleted);
    QCOMPARE(IndexedManual(), 25 - deleted);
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
    InstallSpace(TenthsMiB(895));

    // Room comes only with the last recording: the file outside and the link are passed by;
    // the first batch meets the folder, which cannot be removed, with the nine oldest
    // recordings, and the run ends after it.
    m_mgr->RequestCleanup(1, false);
    QTRY_VERIFY(m_mgr->isFinished());
    QVERIFY(QFileInfo::exists(foreign));
    QVERIFY(QFileInfo::exists(target));
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(IndexedManual(), 3 + 3);
    QVERIFY(!QFileInfo::exists(m_rec + QStringLiteral("/r008.h264")));
    QVERIFY(QFileInfo::exists(m_rec + QStringLiteral("/r009.h264")));
    // The program log names the nine and the folder it could not delete (and nothing passed
    // by); the run's operation-log line counts what went.
    QStringList named;
    for (int i = 0; i < 9; ++i)
        named << kDeleted + Recording(m_rec, i);
    QCOMPARE(StoreLog::Lines(QtInfoMsg, kDeleted), named);
    const QStringList refused = StoreLog::Lines(QtWarningMsg, kNotDeleted);
    QCOMPARE(refused.size(), 1);
    QVERIFY2(refused[0].startsWith(kNotDeleted + folder + QLatin1Char(':')),
             qPrintable(refused[0]));
    // It ended with the drive still short, and says so.
    const QString toldShort = QStringLiteral(
        "Overwriting: %1 recordings deleted from %2, yet 100 MB could not be kept free");
    QCOMPARE(PostedNotices::Take(), QStringList{toldShort.arg(9).arg(m_rec)});

    // The next request gets past them to the remaining recordings, and tells of its own run.
    m_mgr->RequestCleanup(1, true);
    QCOMPARE(IndexedManual(), 3);
    QVERIFY(QFileInfo::exists(foreign));
    QVERIFY(QFileInfo::exists(target));
    const QString told =
        QStringLiteral("Overwriting: %1 recordings deleted from %2 to keep 100 MB free");
    QCOMPARE(PostedNotices::Take(), QStringList{told.arg(3).arg(m_rec)});
}

void TestRecordFileMgr::requestWhileRunningIsServed()
{
    AddRecordings(60);
    InstallSpace(TenthsMiB(515), true, 30); // room once 50 have gone
    std::atomic<int> starts{0};
    connect(
        m_mgr, &QThread::started, this, [&starts] { ++starts; }, Qt::DirectConnection);

    m_mgr->RequestCleanup(1, false);
    QTRY_VERIFY(m_mgr->isRunning() || FilesIn(m_rec) < 60);
    m_mgr->RequestCleanup(0, true);
    QTRY_VERIFY(m_mgr->isFinished());
    QCOMPARE(starts.load(), 1);
    QVERIFY(FilesIn(m_rec) <= 10);
    QCOMPARE(IndexedManual(), FilesIn(m_rec));

    // A later request starts the thread again.
    m_mgr->RequestCleanup(1, true);
    QCOMPARE(starts.load(), 2);
}

// Releasing the manager ends a long run between two files instead of waiting for its end.
void TestRecordFileMgr::stopsBetweenTwoFiles()
{
    AddRecordings(300);
    SetMinimumMiB(400);
    // A slow disk that has room only with the last: the whole run would take its 30 passes'
    // looks at the free space, at least 18 s.
    InstallSpace(TenthsMiB(1015), true, 300);
    m_mgr->RequestCleanup(1, false);
    QTRY_VERIFY(FilesIn(m_rec) < 300);
    CRecordFileManager::ReleaseInstance();
    m_mgr = nullptr;
    QVERIFY(FilesIn(m_rec) > 0);
}

QTEST_GUILESS_MAIN(TestRecordFileMgr)
#include "tst_recordfilemgr.moc"
