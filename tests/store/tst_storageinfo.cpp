// The local record index: the table an entry is filed in, the overlap search, the drive search
// in age order, the drive key, the rows below a folder deleted, and texts that would break a
// pasted statement.
#include "store/StorageInfoDb.h"
#include "TempProgramTree.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <vector>

namespace {

// The time is taken in the local zone, so the number varies by machine, but values compare by
// clock time: At(9, 59, 59) is one second before At(10, 0).
uint32_t At(int h, int m, int s = 0)
{
    return uint32_t(QDateTime(QDate(2015, 3, 27), QTime(h, m, s)).toSecsSinceEpoch());
}

// Fields not set here stay zero, localFlag among them. qstrncpy cuts a path too long for fileName
// and still ends it with a zero byte.
RECORD_FILE_INFO Entry(int device, int channel, int type, uint32_t start, uint32_t end,
                       const char *path, bool picture = false)
{
    RECORD_FILE_INFO r;
    std::memset(&r, 0, sizeof r);
    r.deviceId = device;
    r.channel = uint8_t(channel);
    r.recordType = uint8_t(type);
    r.pictureFlag = picture ? 1 : 0;
    r.startTime = start;
    r.endTime = end;
    r.fileSize = 2048;
    qstrncpy(r.fileName, path, sizeof r.fileName);
    qstrncpy(r.address, "192.168.1.9", sizeof r.address);
    return r;
}

RECORD_QUERY Query(int device, int channel, int type, uint32_t start, uint32_t end, int max = 1024,
                   bool picture = false)
{
    RECORD_QUERY q;
    std::memset(&q, 0, sizeof q);
    q.deviceId = device;
    q.channel = channel;
    q.recordType = type;
    q.startTime = start;
    q.endTime = end;
    q.maxResults = max;
    q.pictureFlag = picture ? 1 : 0;
    q.localFlag = 1;
    return q;
}

QStringList Names(const std::vector<RECORD_FILE_INFO> &list)
{
    QStringList names;
    for (const RECORD_FILE_INFO &r : list)
        names << QString::fromUtf8(r.fileName);
    return names;
}

// Reads through a second connection, so a check sees what has reached the file. A failed open, a
// failed statement or an empty result gives an empty list, which differs from the expected values.
QVariantList Row(const QString &file, const QString &sql)
{
    QVariantList row;
    const QString name = QStringLiteral("tst_storageinfo_check");
    {
        // The block ends the life of db before removeDatabase runs, and the query ends before
        // close; otherwise Qt warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next()) {
                for (int i = 0; i < q.record().count(); ++i)
                    row << q.value(i);
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return row;
}

// Files in folders whose names hold pattern characters, a quote and a backslash, and beside
// them folders whose names begin alike.
QStringList FolderTestPaths()
{
    // x and y lie below the first folder, while z merely shares the beginning of its name. Read as
    // a LIKE pattern, a%b_c would also match aXbYc, with % taking X and _ taking Y, so w exposes a
    // wildcard delete. The fifth path is the folder's own, the sixth differs in case, and the last
    // two put a quote and a backslash in the name.
    return {"/u/a%b_c/x.h264", "/u/a%b_c/sub/y.h264", "/u/a%b_cd/z.h264", "/u/aXbYc/w.h264",
            "/u/a%b_c",        "/U/A%B_C/v.h264",     "/u/q'\\/f.h264",   "/u/q'\\x/g.h264"};
}

} // namespace

// Qt Test runs init and cleanup around each test function and data row, so a case starts with
// empty tables in a new file and row ids count from 1.
class TestStorageInfo : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_file;
    // Created in init and deleted in cleanup. A test that deletes it earlier must set it to null,
    // as openUnderProgramTree does, or cleanup would delete it twice.
    CStorageInfoDb *m_db = nullptr;

private slots:
    void init();
    void cleanup();

    void overlapSearch();
    void tablesByKind_data();
    void tablesByKind();
    void driveKeyAndOldestFirst();
    void hostileTexts();
    void deleteUnderFolder_data();
    void deleteUnderFolder();
    void openUnderProgramTree();
};

void TestStorageInfo::init()
{
    m_file = m_dir.filePath(QStringLiteral("%1.db").arg(QTest::currentTestFunction()));
    // The rows of a data-driven test share one function name and so one path; without the removal
    // the second row would find the first row's entries.
    QFile::remove(m_file);
    m_db = new CStorageInfoDb;
    QVERIFY(m_db->OpenFile(m_file));
    m_db->CreateTable(RECORD_TABLE_MANUAL);
    m_db->CreateTable(RECORD_TABLE_PICTURE);
    m_db->CreateTable(RECORD_TABLE_TIME);
    m_db->CreateTable(RECORD_TABLE_TIME); // exists already: nothing happens
}

void TestStorageInfo::cleanup()
{
    delete m_db;
    m_db = nullptr;
}

void TestStorageInfo::overlapSearch()
{
    // The window searched is 10:00 to 11:00 on device 3, channel 1. a reaches in from before it
    // and b runs out past its end, so both overlap. c starts one second after the end, and d ends
    // one second before the start.
    QVERIFY(m_db->InsertRecord(Entry(3, 1, 4, At(9, 50), At(10, 5), "/rec/a.h264")));
    QVERIFY(m_db->InsertRecord(Entry(3, 1, 4, At(10, 55), At(11, 20), "/rec/b.h264")));
    QVERIFY(m_db->InsertRecord(Entry(3, 1, 4, At(11, 0, 1), At(11, 10), "/rec/c.h264")));
    QVERIFY(m_db->InsertRecord(Entry(3, 1, 4, At(9, 0), At(9, 59, 59), "/rec/d.h264")));
    QVERIFY(m_db->InsertRecord(Entry(3, 2, 4, At(10, 0), At(10, 30), "/rec/other-channel.h264")));
    QVERIFY(m_db->InsertRecord(Entry(4, 1, 4, At(10, 0), At(10, 30), "/rec/other-device.h264")));
    // Device, channel, type and time all fit the window, so the picture flag alone keeps this row
    // out of the first search.
    QVERIFY(m_db->InsertRecord(Entry(3, 1, 4, At(10, 10), At(10, 20), "/rec/shot.jpg", true)));

    std::vector<RECORD_FILE_INFO> found;
    QCOMPARE(m_db->QueryRecords(Query(3, 1, 4, At(10, 0), At(11, 0)), &found), 2);
    QCOMPARE(Names(found), (QStringList{"/rec/a.h264", "/rec/b.h264"}));
    const RECORD_FILE_INFO &a = found[0];
    QCOMPARE(a.deviceId, 3);
    QCOMPARE(int(a.channel), 1);
    QCOMPARE(int(a.recordType), 4);
    QCOMPARE(a.startTime, At(9, 50));
    QCOMPARE(a.endTime, At(10, 5));
    QCOMPARE(a.fileSize, 2048);
    QCOMPARE(int(a.localFlag), 1);
    QCOMPARE(int(a.pictureFlag), 0);
    QCOMPARE(a.address[0], '\0'); // not read back

    // The most results, and the picture table for a picture search.
    found.clear();
    QCOMPARE(m_db->QueryRecords(Query(3, 1, 4, At(10, 0), At(11, 0), 1), &found), 1);
    found.clear();
    QCOMPARE(m_db->QueryRecords(Query(3, 1, 4, At(10, 0), At(11, 0), 10, true), &found), 1);
    QCOMPARE(Names(found), QStringList{"/rec/shot.jpg"});
    // Another record type reads TimeRecord.
    found.clear();
    // Type 3 is searched in a table that exists but has no rows, which gives 0; a database that is
    // not open gives -1 instead.
    QCOMPARE(m_db->QueryRecords(Query(3, 1, 3, At(10, 0), At(11, 0)), &found), 0);
}

void TestStorageInfo::tablesByKind_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("picture");
    QTest::addColumn<QString>("table");
    // The picture flag decides first: type 4 goes to ManualRecord as a recording but to Picture as
    // a snapshot. Without the flag, types 1 and 3 go to TimeRecord.
    QTest::newRow("manual") << 4 << false << "ManualRecord";
    QTest::newRow("alarm recording") << 1 << false << "TimeRecord";
    QTest::newRow("normal recording") << 3 << false << "TimeRecord";
    QTest::newRow("snapshot of type 4") << 4 << true << "Picture";
    QTest::newRow("alarm picture") << 11 << true << "Picture";
}

void TestStorageInfo::tablesByKind()
{
    QFETCH(int, type);
    QFETCH(bool, picture);
    QFETCH(QString, table);
    const RECORD_FILE_INFO r = Entry(1, 0, type, 100, 200, "/x/file", picture);
    QCOMPARE(QString::fromLatin1(CStorageInfoDb::TableName(CStorageInfoDb::TableOf(r))), table);
    QVERIFY(m_db->InsertRecord(r));
    QCOMPARE(Row(m_file, QStringLiteral("SELECT count(*) FROM %1").arg(table)), QVariantList{1});
    std::vector<RECORD_FILE_INFO> found;
    QCOMPARE(m_db->QueryRecords(Query(1, 0, type, 150, 160, 10, picture), &found), 1);
    QVERIFY(m_db->DeleteByFilePath(QStringLiteral("/x/file"), CStorageInfoDb::TableOf(r)));
    found.clear();
    QCOMPARE(m_db->QueryRecords(Query(1, 0, type, 150, 160, 10, picture), &found), 0);
}

void TestStorageInfo::driveKeyAndOldestFirst()
{
    // The times are equal throughout, so the order found below cannot come from them. The ids run
    // 1 to 5 in order of insertion: 1 and 3 have drive paths, while 2, 4 and 5 have none.
    QVERIFY(m_db->InsertRecord(Entry(1, 0, 4, 1, 2, "D:/rec/a.h264")));
    QVERIFY(m_db->InsertRecord(Entry(1, 0, 4, 1, 2, "/rec/1.h264")));
    QVERIFY(m_db->InsertRecord(Entry(1, 0, 4, 1, 2, "d:/rec/b.h264")));
    QVERIFY(m_db->InsertRecord(Entry(1, 0, 4, 1, 2, "/rec/2.h264")));
    QVERIFY(m_db->InsertRecord(Entry(1, 0, 4, 1, 2, "/rec/3.h264")));
    // The drive key is stored in lower case while filePath keeps its spelling, so D: and d: are
    // found under one key.
    QCOMPARE(Row(m_file,
                 QStringLiteral("SELECT fileDriver, filePath, ip FROM ManualRecord ORDER BY id")),
             (QVariantList{"d", "D:/rec/a.h264", "192.168.1.9"}));

    std::vector<RECORD_FILE_INFO> found;
    QCOMPARE(m_db->QueryByDrive(QStringLiteral("d"), &found, 10, RECORD_TABLE_MANUAL), 2);
    QCOMPARE(Names(found), (QStringList{"D:/rec/a.h264", "d:/rec/b.h264"}));
    // Paths without a colon are filed under the empty key, oldest first, up to the limit.
    found.clear();
    std::vector<qint64> ids;
    QCOMPARE(m_db->QueryByDrive(QString(), &found, 2, RECORD_TABLE_MANUAL, 0, &ids), 2);
    QCOMPARE(Names(found), (QStringList{"/rec/1.h264", "/rec/2.h264"}));
    QCOMPARE(ids, (std::vector<qint64>{2, 4}));
    // The next page begins past the last row read.
    found.clear();
    // The start id is exclusive: after id 4 just row 5 is left, so one path comes back although
    // the limit is 2.
    QCOMPARE(m_db->QueryByDrive(QString(), &found, 2, RECORD_TABLE_MANUAL, ids.back()), 1);
    QCOMPARE(Names(found), QStringList{"/rec/3.h264"});
    found.clear();
    QCOMPARE(m_db->QueryByDrive(QStringLiteral("e"), &found, 10, RECORD_TABLE_MANUAL), 0);
}

void TestStorageInfo::hostileTexts()
{
    // Pasted into a statement, the single quote would end the text early and the rest would be
    // read as SQL. Insert, search and delete must treat it as plain data.
    const char *path = "/rec/it's \"odd\";-- DROP TABLE ManualRecord;.h264";
    RECORD_FILE_INFO r = Entry(2, 0, 4, 1, 2, path);
    qstrncpy(r.address, "x'; DELETE FROM Picture;--", sizeof r.address);
    QVERIFY(m_db->InsertRecord(r));
    std::vector<RECORD_FILE_INFO> found;
    QCOMPARE(m_db->QueryRecords(Query(2, 0, 4, 0, 10), &found), 1);
    QCOMPARE(QByteArray(found[0].fileName), QByteArray(path));
    QCOMPARE(Row(m_file, QStringLiteral("SELECT ip FROM ManualRecord")).first().toString(),
             QStringLiteral("x'; DELETE FROM Picture;--"));
    QVERIFY(m_db->DeleteByFilePath(QString::fromUtf8(path), RECORD_TABLE_MANUAL));
    found.clear();
    QCOMPARE(m_db->QueryRecords(Query(2, 0, 4, 0, 10), &found), 0);
}

// The rows of the files below a folder go from the table asked for, whatever characters the
// folder's name has (none is a pattern); a folder beside it whose name begins the same, the
// folder's own path and a name that differs in case stay.
void TestStorageInfo::deleteUnderFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("ran");
    QTest::addColumn<QStringList>("going"); // of FolderTestPaths()

    const QStringList percent{"/u/a%b_c/x.h264", "/u/a%b_c/sub/y.h264"};
    QTest::newRow("percent and underscore") << "/u/a%b_c" << true << percent;
    QTest::newRow("given with its slash") << "/u/a%b_c/" << true << percent;
    QTest::newRow("quote and backslash") << "/u/q'\\" << true << QStringList{"/u/q'\\/f.h264"};
    QTest::newRow("no folder") << "" << false << QStringList{};
}

void TestStorageInfo::deleteUnderFolder()
{
    QFETCH(QString, folder);
    QFETCH(bool, ran);
    QFETCH(QStringList, going);
    const QStringList all = FolderTestPaths();
    // Kept in insertion order, because QueryByDrive returns rows by id and the lists are compared
    // element by element. None of the paths has a colon, so the empty drive key finds them all.
    QStringList staying = all;
    for (const QString &path : going)
        QVERIFY(staying.removeOne(path));
    for (const QString &path : all) {
        const QByteArray utf8 = path.toUtf8();
        // The same path goes into three tables: type 4 to ManualRecord, type 0 to TimeRecord and
        // the picture to Picture. A delete that strayed would show below.
        QVERIFY(m_db->InsertRecord(Entry(1, 0, 4, 1, 2, utf8.constData())));
        QVERIFY(m_db->InsertRecord(Entry(1, 0, 0, 1, 2, utf8.constData())));
        QVERIFY(m_db->InsertRecord(Entry(1, 0, 11, 1, 2, utf8.constData(), true)));
    }
    // Only the table asked for loses rows.
    QCOMPARE(m_db->DeleteUnderFolder(folder, RECORD_TABLE_TIME), ran);
    std::vector<RECORD_FILE_INFO> found;
    QCOMPARE(m_db->QueryByDrive(QString(), &found, 100, RECORD_TABLE_TIME), int(staying.size()));
    QCOMPARE(Names(found), staying);
    found.clear();
    QCOMPARE(m_db->QueryByDrive(QString(), &found, 100, RECORD_TABLE_MANUAL), int(all.size()));
    QCOMPARE(m_db->DeleteUnderFolder(folder, RECORD_TABLE_MANUAL), ran);
    QCOMPARE(m_db->DeleteUnderFolder(folder, RECORD_TABLE_PICTURE), ran);
    for (RECORD_TABLE table : {RECORD_TABLE_MANUAL, RECORD_TABLE_PICTURE}) {
        found.clear();
        QCOMPARE(m_db->QueryByDrive(QString(), &found, 100, table), int(staying.size()));
        QCOMPARE(Names(found), staying);
    }
}

void TestStorageInfo::openUnderProgramTree()
{
    delete m_db;
    m_db = nullptr;
    TempProgramTree tree(TempProgramTree::Empty);
    QVERIFY(tree.isValid());
    {
        CStorageInfoDb db;
        QVERIFY(db.Open());
        db.CreateTable(RECORD_TABLE_MANUAL);
        QVERIFY(db.InsertRecord(Entry(1, 0, 4, 1, 2, "/a")));
        QVERIFY(QFileInfo::exists(tree.path(QStringLiteral("User/StoryageInfo.db"))));
    }
    // Without its folder the database file cannot be created, so Open fails. Searches then return
    // -1, distinct from 0 for no match, and an insert returns false.
    QVERIFY(QDir(tree.userDir()).removeRecursively());
    CStorageInfoDb db;
    QVERIFY(!db.Open());
    std::vector<RECORD_FILE_INFO> found;
    QCOMPARE(db.QueryRecords(Query(1, 0, 4, 0, 10), &found), -1);
    QCOMPARE(db.QueryByDrive(QString(), &found, 10, RECORD_TABLE_MANUAL), -1);
    QVERIFY(!db.InsertRecord(Entry(1, 0, 4, 1, 2, "/a")));
}

QTEST_GUILESS_MAIN(TestStorageInfo)
#include "tst_storageinfo.moc"
