// The alarm and operation log database: rows in the user's two tables, the searches, hostile
// texts and user names, the purge by age with a hand-moved clock, the purge thread, and
// statements from several threads at once.
#include "app/GlobalContext.h"
#include "ManualClock.h"
#include "SqliteRows.h"
#include "store/ProcessInfoDb.h"
#include "TempProgramTree.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Clears the whole record first, so fields not set here, such as id, are zero. Channel and type
// are narrowed to one byte; 255 is the largest value that passes unchanged.
NOTICE_INFO Notice(int device, int channel, int type, int64_t time)
{
    NOTICE_INFO n;
    std::memset(&n, 0, sizeof n);
    n.device = device;
    n.channel = static_cast<uint8_t>(channel);
    n.alarmType = static_cast<uint8_t>(type);
    n.time = time;
    return n;
}

// Reads the file through a connection of the test's own.
QList<QVariantList> Rows(const QString &file, const QString &sql)
{
    return SqliteRows(file, sql);
}

// Doubles quotes in the table name, so x"y becomes "x""y" and stays one identifier. count(*)
// yields a row even for an empty table, so -1 means that the query failed, which the tests take as
// a missing table.
int Count(const QString &file, const QString &table)
{
    QString quoted = table;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    const QList<QVariantList> rows =
        Rows(file, QStringLiteral("SELECT count(*) FROM \"%1\"").arg(quoted));
    return rows.isEmpty() ? -1 : rows.first().first().toInt();
}

// Built from local time, as the tables store local time text: this value must appear there as
// 10:00:00 in any time zone.
const int64_t kT0 = QDateTime(QDate(2015, 3, 27), QTime(10, 0, 0)).toSecsSinceEpoch();

} // namespace

// Each test gets a program folder and a database object of its own. The user name and the keep
// settings are plain members that the database object reads through callbacks, so a test changes
// user or settings by assigning to them.
class TestProcessInfo : public QObject
{
    Q_OBJECT

private:
    // Declared before the database object, so it outlives it: members are destroyed in reverse
    // order.
    std::unique_ptr<TempProgramTree> m_tree;
    QString m_user;
    LOG_KEEP_SETTINGS m_keep;
    std::unique_ptr<CProcessInfoDB> m_db;

    QString DbFile() const { return m_tree->path(QStringLiteral("User/ProcessInfo.db")); }
    // Sets the user before opening, because CreateTables derives the table names from the current
    // user.
    void OpenAs(const QString &user)
    {
        m_user = user;
        QVERIFY(m_db->Open());
        m_db->CreateTables();
    }

private slots:
    void init();
    void cleanup();

    void insertsLandInUsersTables();
    void alarmSearch_data();
    void alarmSearch();
    void alarmSearchRejects();
    void operationLog();
    void hostileTextsStayText();
    void hostileUserNames_data();
    void hostileUserNames();
    void createTwiceAndDrop();
    void purgeByAge();
    void purgeThreadRunsAndStopsAtOnce();
    void openFailures_data();
    void openFailures();
    void threadsInsertAtOnce();
};

void TestProcessInfo::init()
{
    m_tree = std::make_unique<TempProgramTree>(TempProgramTree::Empty);
    QVERIFY(m_tree->isValid());
    m_keep = LOG_KEEP_SETTINGS();
    m_user.clear();
    // The callbacks capture this and read the members at the time of the call, not now. Setting
    // m_user later switches tables without reopening the file.
    m_db = std::make_unique<CProcessInfoDB>([this] { return m_user; }, [this] { return m_keep; });
}

// Runs after a failed test as well. The database object goes first, since its file and its purge
// thread must be done with the folder before that is deleted.
void TestProcessInfo::cleanup()
{
    m_db.reset();
    m_tree.reset();
}

void TestProcessInfo::insertsLandInUsersTables()
{
    OpenAs(QStringLiteral("bob"));
    QVERIFY(m_db->InsertAlarmLog(Notice(7, 2, 1, kT0)));
    // The operation log takes its time from the notice and its text from the second argument.
    // Without a notice there is no time to store, so null is refused.
    NOTICE_INFO line = Notice(0, 0, 10, kT0 + 5);
    QVERIFY(m_db->InsertOperatorLog(&line, "Device 7 logged in"));
    QVERIFY(!m_db->InsertOperatorLog(nullptr, "x"));

    const QList<QVariantList> alarms = Rows(
        DbFile(), QStringLiteral("SELECT devID, channelNo, alarmType, receiveTime FROM bobalarm"));
    QCOMPARE(alarms.size(), 1);
    // The time is stored as text, not as a number. The deletes and searches therefore have to
    // format their times in the same way to match.
    QCOMPARE(alarms[0], (QVariantList{7, 2, 1, QStringLiteral("2015-03-27 10:00:00")}));
    const QList<QVariantList> lines =
        Rows(DbFile(), QStringLiteral("SELECT receiveTime, description FROM boboperater"));
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0], (QVariantList{QStringLiteral("2015-03-27 10:00:05"),
                                     QStringLiteral("Device 7 logged in")}));
    // Only the current user's tables are created, so a table for another name must not exist.
    QCOMPARE(Count(DbFile(), QStringLiteral("adminalarm")), -1);

    // Deletes by the same values, and by device.
    QVERIFY(m_db->InsertAlarmLog(Notice(7, 3, 1, kT0)));
    QVERIFY(m_db->InsertAlarmLog(Notice(8, 3, 1, kT0)));
    // The table holds 7/2, 7/3 and 8/3 with the same type and time. Deleting by values removes
    // only 7/2, so the channel is part of the match; deleting device 7 then takes 7/3 and leaves
    // 8/3.
    QVERIFY(m_db->DeleteAlarmLog(Notice(7, 2, 1, kT0)));
    QCOMPARE(Count(DbFile(), QStringLiteral("bobalarm")), 2);
    QVERIFY(m_db->DeleteAlarmLogsOfDevice(7));
    QCOMPARE(Count(DbFile(), QStringLiteral("bobalarm")), 1);
    // Operation lines are deleted by their time alone.
    QVERIFY(m_db->DeleteOperatorLog(kT0 + 5));
    QCOMPARE(Count(DbFile(), QStringLiteral("boboperater")), 0);
}

void TestProcessInfo::alarmSearch_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("type");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QList<int>>("expectedDevChannel"); // device * 100 + channel, in row order

    // Rows (see alarmSearch): type 1 on 5/3, 5/4, 6/3; type 4 on 5/0 and 5/9; one type 1 row at
    // the range's start and one at its end.
    const qint64 s = kT0, e = kT0 + 3600;
    // Device 0 and channel -1 mean no restriction. 700 has the earliest time but comes last,
    // because rows are returned in the order of insertion. 800 is absent, as its time equals the
    // end, which is excluded.
    QTest::newRow("every device") << 0 << -1 << 1 << s << e << 100 << QString()
                                  << QList<int>{503, 504, 603, 700};
    QTest::newRow("device, every channel")
        << 5 << -1 << 1 << s << e << 100 << QString() << QList<int>{503, 504};
    QTest::newRow("device and channel")
        << 5 << 3 << 1 << s << e << 100 << QString() << QList<int>{503};
    // For type 4 the channel is left out of the search: asking for channel 3 still finds channels
    // 0 and 9.
    QTest::newRow("disk full ignores the channel")
        << 5 << 3 << 4 << s << e << 100 << QString() << QList<int>{500, 509};
    QTest::newRow("limit") << 0 << -1 << 1 << s << e << 2 << QString() << QList<int>{503, 504};
    QTest::newRow("zero limit") << 0 << -1 << 1 << s << e << 0 << QString() << QList<int>{};
    // SQLite reads a negative LIMIT as no limit, which would overrun the caller's array, so the
    // search has to catch this value itself.
    QTest::newRow("negative limit returns nothing")
        << 0 << -1 << 1 << s << e << -1 << QString() << QList<int>{};
    // The prefix picks the tables, whoever the current user is. The search runs as bob and must
    // find alice's single row, 1/1.
    QTest::newRow("other user's tables")
        << 0 << -1 << 1 << s << e << 100 << QStringLiteral("alice") << QList<int>{101};
    // Starts one second after e because the start is included: a range from e itself would find
    // device 8.
    QTest::newRow("nothing in range")
        << 0 << -1 << 1 << e + 1 << e + 100 << 100 << QString() << QList<int>{};
}

void TestProcessInfo::alarmSearch()
{
    QFETCH(int, device);
    QFETCH(int, channel);
    QFETCH(int, type);
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    QFETCH(int, limit);
    QFETCH(QString, prefix);
    QFETCH(QList<int>, expectedDevChannel);

    OpenAs(QStringLiteral("alice"));
    // Matches the type and the range of the searches on bob's tables, so it would turn up there as
    // 101 if the two users' rows were mixed.
    QVERIFY(m_db->InsertAlarmLog(Notice(1, 1, 1, kT0 + 60)));
    // Changes the user on the open database. Only the new user's tables have to be created.
    m_user = QStringLiteral("bob");
    m_db->CreateTables();
    QVERIFY(m_db->InsertAlarmLog(Notice(5, 3, 1, kT0 + 10)));
    QVERIFY(m_db->InsertAlarmLog(Notice(5, 4, 1, kT0 + 20)));
    QVERIFY(m_db->InsertAlarmLog(Notice(6, 3, 1, kT0 + 30)));
    QVERIFY(m_db->InsertAlarmLog(Notice(5, 0, 4, kT0 + 40)));
    QVERIFY(m_db->InsertAlarmLog(Notice(5, 9, 4, kT0 + 50)));
    QVERIFY(m_db->InsertAlarmLog(Notice(7, 0, 1, kT0)));        // at the start: inside
    QVERIFY(m_db->InsertAlarmLog(Notice(8, 0, 1, kT0 + 3600))); // at the end: outside

    ALARM_LOG_QUERY q;
    // An empty prefix stands for the current user, here bob.
    q.prefix = prefix;
    q.device = device;
    q.channel = channel;
    q.alarmType = type;
    q.start = start;
    q.end = end;
    q.limit = limit;
    // Results are written only up to the limit: the guard records must stay untouched.
    std::vector<NOTICE_INFO> results(16, Notice(-1, 255, 255, -1));
    // The id is not part of a search result. A value of 42 in advance shows whether the search
    // overwrites it.
    for (NOTICE_INFO &n : results)
        n.id = 42;
    const int found = m_db->QueryAlarmLogs(q, results.data());
    // Checked before the loop, so that a wrong count cannot lead to reading past the filled
    // records.
    QCOMPARE(found, int(expectedDevChannel.size()));
    QList<int> got;
    for (int i = 0; i < found; ++i) {
        got << results[i].device * 100 + results[i].channel;
        QCOMPARE(int(results[i].alarmType), type);
        QVERIFY(results[i].time >= start && results[i].time < end);
        QCOMPARE(results[i].id, 42); // left as the caller set it
    }
    QCOMPARE(got, expectedDevChannel);
    for (int i = found; i < int(results.size()); ++i)
        QCOMPARE(results[i].device, -1);
}

void TestProcessInfo::alarmSearchRejects()
{
    OpenAs(QStringLiteral("bob"));
    NOTICE_INFO results[4];
    ALARM_LOG_QUERY q;
    q.start = kT0;
    q.end = kT0 + 10;
    q.limit = 4;
    // The rest of the query is usable at this point, so it is the missing result array that is
    // refused.
    QCOMPARE(m_db->QueryAlarmLogs(q, nullptr), -1);
    q.device = -3;
    QCOMPARE(m_db->QueryAlarmLogs(q, results), -1);
    q.device = 0;
    // A missing table is an error, -1, while an existing table without matches gives 0, as the
    // last check shows for bob.
    q.prefix = QStringLiteral("nobody"); // no such tables
    QCOMPARE(m_db->QueryAlarmLogs(q, results), -1);
    q.prefix = QStringLiteral("bob");
    QCOMPARE(m_db->QueryAlarmLogs(q, results), 0);
}

void TestProcessInfo::operationLog()
{
    OpenAs(QStringLiteral("bob"));
    // Five lines a minute apart, from kT0 to kT0 + 240.
    for (int i = 0; i < 5; ++i) {
        NOTICE_INFO n = Notice(0, 0, 10, kT0 + i * 60);
        QVERIFY(m_db->InsertOperatorLog(
            &n, QByteArray("line ").append(QByteArray::number(i)).constData()));
    }
    // A description of more than 255 bytes is cut when stored.
    NOTICE_INFO late = Notice(0, 0, 10, kT0 + 3000);
    // 299 characters and the terminator, well above the 255 bytes that are kept.
    char longText[300];
    std::memset(longText, 'x', sizeof longText);
    longText[299] = '\0';
    QVERIFY(m_db->InsertOperatorLog(&late, longText));

    NOTICE_INFO notices[3];
    OPERATOR_LOG_ENTRY entries[3];
    for (int i = 0; i < 3; ++i) {
        notices[i] = Notice(0, 0, 0, 0);
        // Each entry only points to its notice, so the caller has to supply one. The search writes
        // the time there and the text into the entry itself.
        entries[i].notice = &notices[i];
    }
    QCOMPARE(m_db->QueryOperatorLogs(QString(), kT0 + 60, kT0 + 180, entries, 3), 2);
    QCOMPARE(QByteArray(entries[0].description), QByteArray("line 1"));
    QCOMPARE(notices[0].time, kT0 + 60);
    QCOMPARE(QByteArray(entries[1].description), QByteArray("line 2"));
    // Six rows lie in this range but the array holds three, so the search must stop at the limit.
    QCOMPARE(m_db->QueryOperatorLogs(QString(), kT0, kT0 + 3600, entries, 3), 3);
    QCOMPARE(m_db->QueryOperatorLogs(QString(), kT0 + 2999, kT0 + 3001, entries, 1), 1);
    // 255 bytes come back with a terminator behind them, so the entry's text field has room for
    // both.
    QCOMPARE(qstrlen(entries[0].description), 255u);
    QCOMPARE(m_db->QueryOperatorLogs(QString(), kT0, kT0 + 10, nullptr, 3), -1);
    // Alice has no tables, which is reported as an error and not as an empty result.
    QCOMPARE(m_db->QueryOperatorLogs(QStringLiteral("alice"), kT0, kT0 + 10, entries, 3), -1);
}

void TestProcessInfo::hostileTextsStayText()
{
    OpenAs(QStringLiteral("bob"));
    // Holds both kinds of quote, a statement end and a comment start. Put into the SQL text
    // unescaped, it would end the string early and might drop the alarm table, so that table is
    // counted at the end.
    const QByteArray text = "it's \"quoted\"; DROP TABLE bobalarm;-- ' OR '1'='1";
    NOTICE_INFO n = Notice(0, 0, 10, kT0);
    QVERIFY(m_db->InsertOperatorLog(&n, text.constData()));
    QVERIFY(m_db->InsertAlarmLog(Notice(1, 0, 1, kT0)));
    NOTICE_INFO notice;
    OPERATOR_LOG_ENTRY entry;
    entry.notice = &notice;
    QCOMPARE(m_db->QueryOperatorLogs(QString(), kT0, kT0 + 1, &entry, 1), 1);
    QCOMPARE(QByteArray(entry.description), text);
    QCOMPARE(Count(DbFile(), QStringLiteral("bobalarm")), 1);
}

void TestProcessInfo::hostileUserNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    // Quotes, blanks and a leading digit are fine in a quoted table name, so these names are
    // accepted. A slash, a control character or an empty name is refused.
    QTest::newRow("quote and comment") << QStringLiteral("x\"; DROP TABLE bobalarm;--") << true;
    QTest::newRow("apostrophe") << QStringLiteral("o'brien") << true;
    QTest::newRow("starts with a digit") << QStringLiteral("7eleven") << true;
    QTest::newRow("slash") << QStringLiteral("a/b") << false;
    QTest::newRow("control character") << QStringLiteral("a\nb") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestProcessInfo::hostileUserNames()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    OpenAs(QStringLiteral("bob"));
    // Bob's row is there before the other name is used, so damage to his table would show in the
    // last check.
    QVERIFY(m_db->InsertAlarmLog(Notice(1, 0, 1, kT0)));

    m_user = name;
    m_db->CreateTables();
    // A refused name gives an empty table name, and the insert and the search below then fail
    // without reaching another user's table.
    QCOMPARE(m_db->TableName(name, "alarm").isEmpty(), !accepted);
    QCOMPARE(m_db->InsertAlarmLog(Notice(2, 0, 1, kT0)), accepted);
    NOTICE_INFO results[4];
    ALARM_LOG_QUERY q;
    q.start = kT0;
    q.end = kT0 + 1;
    q.alarmType = 1;
    q.limit = 4;
    // Bob's row has the same type and time. Finding exactly one row, from device 2, shows that the
    // search went to the table of the new name.
    QCOMPARE(m_db->QueryAlarmLogs(q, results), accepted ? 1 : -1);
    if (accepted) {
        QCOMPARE(results[0].device, 2);
        // The table carries the name as it is.
        QCOMPARE(Count(DbFile(), name + QStringLiteral("alarm")), 1);
        // Dropping has to quote the name just as creating did, or this table would stay behind.
        m_db->DropTables(name);
        QCOMPARE(Count(DbFile(), name + QStringLiteral("alarm")), -1);
    }
    // Bob's table is untouched whatever the name did.
    QCOMPARE(Count(DbFile(), QStringLiteral("bobalarm")), 1);
}

void TestProcessInfo::createTwiceAndDrop()
{
    OpenAs(QStringLiteral("bob"));
    QVERIFY(m_db->InsertAlarmLog(Notice(1, 0, 1, kT0)));
    // Creating tables that already exist leaves them and their rows alone.
    m_db->CreateTables();
    QCOMPARE(Count(DbFile(), QStringLiteral("bobalarm")), 1);
    // Dropping the tables of a user who has none does no harm to the others.
    m_db->DropTables(QStringLiteral("carol")); // has no tables
    QCOMPARE(Count(DbFile(), QStringLiteral("bobalarm")), 1);
    m_db->DropTables(QStringLiteral("bob"));
    QCOMPARE(Count(DbFile(), QStringLiteral("bobalarm")), -1);
    QCOMPARE(Count(DbFile(), QStringLiteral("boboperater")), -1);
    // An insert does not create a missing table; it fails until CreateTables has run again.
    QVERIFY(!m_db->InsertAlarmLog(Notice(1, 0, 1, kT0)));
}

void TestProcessInfo::purgeByAge()
{
    // The clock is not handed to the database object, yet its purge goes by it. It is set up
    // before OpenAs, so that the purge thread does not start on real time.
    ManualClock clock(QDateTime(QDate(2015, 3, 27), QTime(12, 0, 0)));
    const int64_t now = clock.NowSecsSinceEpoch();
    // addDays counts calendar days, which differ from multiples of 86400 seconds when the clocks
    // change in between.
    const int64_t tenDays = QDateTime::fromSecsSinceEpoch(now).addDays(-10).toSecsSinceEpoch();
    const int64_t threeDays = QDateTime::fromSecsSinceEpoch(now).addDays(-3).toSecsSinceEpoch();
    m_keep.alarmLogDays = 0; // read as 10 days
    m_keep.operationLogDays = 3;
    OpenAs(QStringLiteral("bob"));
    // With the thread stopped, no background pass can come between the inserts and the checks
    // below.
    m_db->StopPurgeThread(); // the check is driven by hand here
    // The row exactly at the limit goes as well; the one a second newer stays. So two of the four
    // rows remain, and the same holds for the operation log with its three days.
    for (int64_t t : {tenDays - 86400, tenDays, tenDays + 1, now})
        QVERIFY(m_db->InsertAlarmLog(Notice(1, 0, 1, t)));
    for (int64_t t : {threeDays - 1, threeDays, threeDays + 1, now}) {
        NOTICE_INFO n = Notice(0, 0, 10, t);
        QVERIFY(m_db->InsertOperatorLog(&n, "x"));
    }
    QVERIFY(m_db->PurgeIfDue());
    QCOMPARE(Rows(DbFile(), QStringLiteral("SELECT receiveTime FROM bobalarm ORDER BY id")),
             (QList<QVariantList>{{CProcessInfoDB::TimeText(tenDays + 1)},
                                  {CProcessInfoDB::TimeText(now)}}));
    QCOMPARE(Rows(DbFile(), QStringLiteral("SELECT receiveTime FROM boboperater ORDER BY id")),
             (QList<QVariantList>{{CProcessInfoDB::TimeText(threeDays + 1)},
                                  {CProcessInfoDB::TimeText(now)}}));

    // At most once a day.
    clock.advanceSecs(86400);
    // Exactly 86400 seconds after the last pass is still too early; one second more makes it due.
    QVERIFY(!m_db->PurgeIfDue());
    clock.advanceSecs(1);
    QVERIFY(m_db->PurgeIfDue());
    // The limit has moved on by a day and a second, which takes the row that was just inside it
    // before. Only the row written at the starting time is left.
    QCOMPARE(Count(DbFile(), QStringLiteral("bobalarm")), 1);
}

void TestProcessInfo::purgeThreadRunsAndStopsAtOnce()
{
    ManualClock clock(QDateTime(QDate(2015, 3, 27), QTime(12, 0, 0)));
    // The tick is in milliseconds and is set before Open, which starts the thread.
    m_db->SetPurgeTick(5);
    OpenAs(QStringLiteral("bob"));
    QVERIFY(m_db->IsPurgeThreadRunning());
    // 20 days old, so past the limit, while the second row is as new as the clock.
    QVERIFY(m_db->InsertAlarmLog(Notice(1, 0, 1, clock.NowSecsSinceEpoch() - 20 * 86400)));
    QVERIFY(m_db->InsertAlarmLog(Notice(1, 0, 1, clock.NowSecsSinceEpoch())));
    // The thread may have had its pass of the day before the rows were in (a slow machine):
    // the next day makes the next pass due, which still keeps the newer row.
    clock.advanceSecs(86401);
    // The purge happens on another thread at a moment the test cannot know, so the count is
    // polled. The long limit only matters when the test fails.
    QTRY_COMPARE_WITH_TIMEOUT(Count(DbFile(), QStringLiteral("bobalarm")), 1, 30000);
    m_db->StopPurgeThread();
    QVERIFY(!m_db->IsPurgeThreadRunning());

    // In the program the thread sleeps a second between passes; stopping does not wait for that.
    // Here it sleeps a minute, which the stop cuts short long before it is out (a loaded machine
    // may take seconds for the stop all the same).
    m_db->SetPurgeTick(60000);
    // Opening again after a stop starts the thread anew, now with the long tick.
    QVERIFY(m_db->Open());
    QVERIFY(m_db->IsPurgeThreadRunning());
    QTest::qWait(50); // the purge thread is in its sleep when the stop comes
    QElapsedTimer timer;
    timer.start();
    m_db->StopPurgeThread();
    // Half the length of the sleep: a stop that waited for the tick to end would take about 60
    // seconds and fail.
    QVERIFY2(timer.elapsed() < 30000, qPrintable(QString::number(timer.elapsed())));
}

void TestProcessInfo::openFailures_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("file is a folder") << 0;
    QTest::newRow("file is not a database") << 1;
    QTest::newRow("no User folder") << 2;
}

void TestProcessInfo::openFailures()
{
    QFETCH(int, kind);
    // Each kind spoils the place of the file before the first Open: a folder of the same name,
    // content that is not SQLite, or no parent folder. The last works because the empty tree comes
    // with a User folder.
    if (kind == 0)
        QVERIFY(QDir().mkpath(DbFile()));
    else if (kind == 1)
        QVERIFY(m_tree->writeFile(QStringLiteral("User/ProcessInfo.db"), QByteArray(4096, 'z')));
    else
        QVERIFY(QDir(m_tree->userDir()).removeRecursively());
    m_user = QStringLiteral("bob");
    // Open reports the failure, but the object stays usable: later calls return false or -1.
    QVERIFY(!m_db->Open());
    // The purge thread runs anyway; every statement fails quietly.
    QVERIFY(m_db->IsPurgeThreadRunning());
    m_db->CreateTables();
    QVERIFY(!m_db->InsertAlarmLog(Notice(1, 0, 1, kT0)));
    NOTICE_INFO results[1];
    ALARM_LOG_QUERY q;
    q.limit = 1;
    QCOMPARE(m_db->QueryAlarmLogs(q, results), -1);
    // SQLite does not create folders, and neither may the calls above: the failed open must leave
    // the User folder missing.
    if (kind == 2)
        QVERIFY(!QFileInfo::exists(m_tree->userDir()));
}

void TestProcessInfo::threadsInsertAtOnce()
{
    ManualClock clock(QDateTime(QDate(2015, 3, 27), QTime(12, 0, 0)));
    // A tick of one millisecond makes the purge thread compete for the database as often as
    // possible.
    m_db->SetPurgeTick(1);
    OpenAs(QStringLiteral("bob"));
    const int64_t now = clock.NowSecsSinceEpoch();
    // The workers only count their failures, because QVERIFY would just leave the lambda. The
    // counter is atomic as four threads may raise it at once.
    std::atomic<int> failures{0};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 4; ++t) {
        // The lambda uses the counter by reference and the database through this, so the threads
        // must have ended before the test returns.
        threads.emplace_back(QThread::create([this, t, now, &failures] {
            for (int i = 0; i < 25; ++i) {
                // The thread number becomes the device and the loop index the channel, so the 100
                // alarm rows all differ.
                if (!m_db->InsertAlarmLog(Notice(t + 1, i, 1, now)))
                    ++failures;
                NOTICE_INFO n = Notice(0, 0, 10, now);
                if (!m_db->InsertOperatorLog(&n, "thread"))
                    ++failures;
            }
        }));
        threads.back()->start();
    }
    // The GUI thread searches meanwhile, and the purge thread keeps checking.
    NOTICE_INFO results[200];
    ALARM_LOG_QUERY q;
    q.alarmType = 1;
    // One second wide, which is enough: the clock stands still, so each row carries exactly this
    // time. It also keeps the rows too new for the purge.
    q.start = now;
    q.end = now + 1;
    q.limit = 200;
    // How many rows are in yet depends on timing, so the loop only asks that no search fails while
    // others write.
    for (int i = 0; i < 20; ++i)
        QVERIFY(m_db->QueryAlarmLogs(q, results) >= 0);
    // Waiting first makes the final counts exact, and the time limit turns a deadlock into a
    // failed test.
    for (auto &t : threads)
        QVERIFY(t->wait(30000));
    QCOMPARE(failures.load(), 0);
    // 4 threads with 25 inserts each give 100 rows per table. The limit of 200 leaves room for
    // duplicates to show.
    QCOMPARE(m_db->QueryAlarmLogs(q, results), 100);
    QCOMPARE(Count(DbFile(), QStringLiteral("boboperater")), 100);
}

QTEST_GUILESS_MAIN(TestProcessInfo)
#include "tst_processinfo.moc"
