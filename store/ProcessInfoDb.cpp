/*
 * Keeps each user's alarm log and operation log in SQLite tables and purges old rows in the
 * background. Inserts, deletes, searches and the purge build a quoted table name from a user name,
 * bind their values and run through the shared connection object. Times are stored as local-time
 * text, so ranges and retention cutoffs are compared as strings. Open must come before the first
 * statement and also starts the purge thread, which wakes on a tick, checks every tenth pass and
 * ends when the stop flag is set.
 */
#include "store/ProcessInfoDb.h"

#include "app/Clock.h"
#include "app/GlobalContext.h"
#include "store/StoreText.h"
#include "store/UserNames.h"

#include <QDateTime>
#include <QDir>
#include <QSqlQuery>

#include <cstring>

namespace {

const char kAlarm[] = "alarm";
const char kOperater[] = "operater";
// The fields run from year to second at fixed width, so comparing two texts in SQL orders them as
// times. The range searches and the purge depend on that; a format such as day first would break
// them.
const char kTimeFormat[] = "yyyy-MM-dd hh:mm:ss";

} // namespace

CProcessInfoDB::CProcessInfoDB(UserNameSource userName, LogKeepSource logKeep)
    : m_userName(std::move(userName)), m_logKeep(std::move(logKeep))
{}

CProcessInfoDB::~CProcessInfoDB()
{
    // The purge thread runs its statements through the same connection object, so it has to be
    // gone before that is closed.
    StopPurgeThread();
    Close();
}

QString CProcessInfoDB::TimeText(int64_t time)
{
    return QDateTime::fromSecsSinceEpoch(time).toString(QLatin1String(kTimeFormat));
}

int64_t CProcessInfoDB::ParseTimeText(const QString &text)
{
    const QDateTime t = QDateTime::fromString(text, QLatin1String(kTimeFormat));
    return t.isValid() ? t.toSecsSinceEpoch() : 0;
}

QString CProcessInfoDB::TableName(const QString &userName, const char *suffix)
{
    // A user name may hold any printable character, quotes included; as a quoted identifier
    // (embedded quotes doubled) it can never end the name early.
    if (!IsSafeUserName(userName) || userName.contains(QChar(0)))
        return QString();
    // The suffix is added before quoting, so it lies inside the quotes: user a"b with suffix alarm
    // gives "a""balarm".
    QString name = userName + QLatin1String(suffix);
    name.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QString CProcessInfoDB::CurrentUser() const
{
    // Calling an empty std::function throws, so a missing source yields an empty name instead.
    return m_userName ? m_userName() : QString();
}

bool CProcessInfoDB::Exec(const QString &statement, const QVariantList &values)
{
    return m_db.Run(statement, values);
}

bool CProcessInfoDB::ExecOnUserTable(const char *suffix, const QString &statement,
                                     const QVariantList &values)
{
    const QString table = TableName(CurrentUser(), suffix);
    if (table.isEmpty())
        return false;
    // One arg() call fills in the table name; a user name that itself holds %1 is not expanded
    // again.
    return Exec(statement.arg(table), values);
}

bool CProcessInfoDB::Open()
{
    if (!m_db.IsOpen()) {
        const QString folder = GlobalUserDirectory();
        // Without the folder there is no file to open: an empty name would give SQLite a
        // private temporary database and the logs would vanish silently.
        const QString path =
            QDir(folder).exists() ? folder + QStringLiteral("/ProcessInfo.db") : QString();
        m_db.Open(path);
    }
    if (!m_thread.isRunning()) {
        // A thread that no longer counts as running may still be finishing; it is waited for
        // before the object is started again.
        m_thread.wait();
        // An earlier StopPurgeThread leaves the flag set, and the new loop would end at once if it
        // were not cleared before the start.
        m_stop = false;
        m_thread.SetThreadFunction(&CProcessInfoDB::PurgeThreadMain, this);
        m_thread.start(QThread::InheritPriority);
    }
    return m_db.IsOpen();
}

void CProcessInfoDB::CreateTables()
{
    // The name is read once, so both tables belong to the same user even if the user changes
    // meanwhile.
    const QString user = CurrentUser();
    const QString alarm = TableName(user, kAlarm);
    const QString oper = TableName(user, kOperater);
    if (alarm.isEmpty() || oper.isEmpty())
        return;
    // The searches use SELECT * and read columns by position, so the column order here must match
    // the indexes used there.
    Exec(QStringLiteral(
             "CREATE TABLE IF NOT EXISTS %1(id INTEGER PRIMARY KEY AUTOINCREMENT, devID INTEGER "
             "NOT NULL, "
             "channelNo INTEGER NOT NULL, alarmType INTEGER NOT NULL, receiveTime datetime)")
             .arg(alarm),
         {});
    Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1(id INTEGER PRIMARY KEY AUTOINCREMENT, "
                        "receiveTime datetime, "
                        "description VARCHAR(256) NOT NULL)")
             .arg(oper),
         {});
}

bool CProcessInfoDB::InsertAlarmLog(NOTICE_INFO notice)
{
    return ExecOnUserTable(
        kAlarm,
        QStringLiteral("INSERT INTO %1(devID,channelNo,alarmType,receiveTime)VALUES(?,?,?,?)"),
        {qlonglong(quint32(notice.device)), uint(notice.channel), uint(notice.alarmType),
         TimeText(notice.time)});
}

bool CProcessInfoDB::DeleteAlarmLogsOfDevice(int32_t deviceId)
{
    return ExecOnUserTable(kAlarm, QStringLiteral("DELETE FROM %1 WHERE devID=?"), {deviceId});
}

// Matches on all four stored values, with the time as text to the second, so identical duplicate
// rows are deleted together.
bool CProcessInfoDB::DeleteAlarmLog(NOTICE_INFO notice)
{
    return ExecOnUserTable(
        kAlarm,
        QStringLiteral(
            "DELETE FROM %1 WHERE devID=? AND channelNo=? AND alarmType=? AND receiveTime=?"),
        {qlonglong(quint32(notice.device)), uint(notice.channel), uint(notice.alarmType),
         TimeText(notice.time)});
}

int CProcessInfoDB::QueryAlarmLogs(ALARM_LOG_QUERY q, NOTICE_INFO *results)
{
    if (!results || q.device < 0)
        return -1;
    const QString table = TableName(q.prefix.isEmpty() ? CurrentUser() : q.prefix, kAlarm);
    if (table.isEmpty())
        return -1;
    // The caller has room for limit records; a negative limit would lift SQLite's bound.
    const int limit = q.limit > 0 ? q.limit : 0;

    QString sql =
        QStringLiteral("SELECT * FROM %1 WHERE receiveTime>=? AND receiveTime<? AND alarmType=?")
            .arg(table);
    QVariantList values{TimeText(q.start), TimeText(q.end), q.alarmType};
    // The channel counts only together with a device: with device 0 it is ignored. Device 3,
    // channel 2 filters on both for alarm type 1, but on the device alone for type 4. Each value
    // is appended along with its placeholder, because binding goes by position.
    if (q.device > 0) {
        sql += QLatin1String(" AND devID=?");
        values << q.device;
        // Disk full, disk error and disconnect concern a whole device: the channel is ignored.
        const bool wholeDevice = q.alarmType == 4 || q.alarmType == 5 || q.alarmType == 7;
        if (q.channel != -1 && !wholeDevice) {
            sql += QLatin1String(" AND channelNo=?");
            values << q.channel;
        }
    }
    sql += QLatin1String(" LIMIT ?");
    values << limit;

    int count = 0;
    const bool ran = m_db.Run(sql, values, [&](QSqlQuery &query) {
        while (count < limit && query.next()) {
            NOTICE_INFO &n = results[count++];
            // Column 0 is the row id, so the log's own fields start at 1.
            n.device = static_cast<int32_t>(query.value(1).toLongLong());
            n.channel = static_cast<uint8_t>(query.value(2).toLongLong());
            n.alarmType = static_cast<uint8_t>(query.value(3).toLongLong());
            n.time = ParseTimeText(query.value(4).toString());
        }
    });
    return ran ? count : -1;
}

bool CProcessInfoDB::InsertOperatorLog(const NOTICE_INFO *notice, const char *description)
{
    if (!notice)
        return false;
    // Never a null string: it would bind as SQL NULL and the NOT NULL column would refuse it.
    QString text = QStringLiteral("");
    if (description)
        text += QString::fromUtf8(description, int(StoreTextLength(description, 255)));
    return ExecOnUserTable(kOperater,
                           QStringLiteral("INSERT INTO %1(receiveTime,description)VALUES(?,?)"),
                           {TimeText(notice->time), text});
}

bool CProcessInfoDB::DeleteOperatorLog(int64_t time)
{
    return ExecOnUserTable(kOperater, QStringLiteral("DELETE FROM %1 WHERE receiveTime=?"),
                           {TimeText(time)});
}

int CProcessInfoDB::QueryOperatorLogs(const QString &prefix, int64_t start, int64_t end,
                                      OPERATOR_LOG_ENTRY *results, int32_t limit)
{
    if (!results)
        return -1;
    const QString table = TableName(prefix.isEmpty() ? CurrentUser() : prefix, kOperater);
    if (table.isEmpty())
        return -1;
    const int bound = limit > 0 ? limit : 0;
    int count = 0;
    const bool ran = m_db.Run(
        QStringLiteral("SELECT * FROM %1 WHERE receiveTime>=? AND receiveTime<? LIMIT ?")
            .arg(table),
        {TimeText(start), TimeText(end), bound}, [&](QSqlQuery &query) {
            while (count < bound && query.next()) {
                OPERATOR_LOG_ENTRY &e = results[count++];
                // An entry without a notice still receives its description and still counts as a
                // result.
                if (e.notice)
                    e.notice->time = ParseTimeText(query.value(1).toString());
                // A longer text (written by another program) is cut at a character boundary.
                StoreSetText(e.description, query.value(2).toString().toUtf8().constData());
            }
        });
    return ran ? count : -1;
}

// Works on the name passed in, not the current user, and drops neither table unless both names are
// valid.
void CProcessInfoDB::DropTables(const QString &userName)
{
    const QString alarm = TableName(userName, kAlarm);
    const QString oper = TableName(userName, kOperater);
    if (alarm.isEmpty() || oper.isEmpty())
        return;
    Exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(alarm), {});
    Exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(oper), {});
}

void CProcessInfoDB::Close()
{
    m_db.Close();
}

void CProcessInfoDB::StopPurgeThread()
{
    {
        // Setting the flag under the sleep lock keeps it from falling between the thread's test of
        // the flag and its wait, where the notification would be missed and the thread would sleep
        // out its tick.
        std::lock_guard<std::mutex> lock(m_sleepMutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.wait();
    // Orders the thread's last use of the sleep lock before a later destruction.
    std::lock_guard<std::mutex> lock(m_sleepMutex);
}

bool CProcessInfoDB::PurgeIfDue()
{
    const int64_t now = Clock().NowSecsSinceEpoch();
    // The unsigned cast also makes a purge due when the clock was set back: a difference of -100
    // becomes a huge number. Exactly 86400 seconds is not yet due. The last purge time starts at 0
    // and lives only in memory, so the first check after a start normally purges.
    if (static_cast<uint64_t>(now - m_lastPurge.load()) <= 86400u)
        return false;
    const QString user = CurrentUser();
    LOG_KEEP_SETTINGS keep;
    if (m_logKeep)
        keep = m_logKeep();
    // 0 (and anything below, which would reach into the future) means the default 10 days.
    const int alarmDays = keep.alarmLogDays > 0 ? keep.alarmLogDays : 10;
    const int operDays = keep.operationLogDays > 0 ? keep.operationLogDays : 10;
    // Both cutoffs derive from this one moment. With 10 days, a row exactly ten days old is
    // deleted and one a second younger stays.
    const QDateTime localNow = QDateTime::fromSecsSinceEpoch(now);
    const QString oper = TableName(user, kOperater);
    const QString alarm = TableName(user, kAlarm);
    if (!oper.isEmpty())
        Exec(QStringLiteral("DELETE FROM %1 WHERE receiveTime<=?").arg(oper),
             {localNow.addDays(-operDays).toString(QLatin1String(kTimeFormat))});
    if (!alarm.isEmpty())
        Exec(QStringLiteral("DELETE FROM %1 WHERE receiveTime<=?").arg(alarm),
             {localNow.addDays(-alarmDays).toString(QLatin1String(kTimeFormat))});
    m_lastPurge = now;
    return true;
}

int CProcessInfoDB::PurgeThreadMain(void *self)
{
    static_cast<CProcessInfoDB *>(self)->PurgeLoop();
    return 0;
}

void CProcessInfoDB::PurgeLoop()
{
    int pass = 0;
    while (!m_stop) {
        // Passes 1 to 9 sleep and the tenth checks without sleeping, so at a 1000 ms tick the
        // checks are about nine seconds apart, and the first comes about nine seconds after the
        // start.
        if (++pass < 10) {
            std::unique_lock<std::mutex> lock(m_sleepMutex);
            // The predicate is tested before sleeping and after each wake-up, so a stop already
            // requested is seen at once and a spurious wake-up does not shorten the tick.
            m_wake.wait_for(lock, std::chrono::milliseconds(m_tickMs.load()),
                            [this] { return m_stop.load(); });
            continue;
        }
        pass = 0;
        PurgeIfDue();
    }
    // Runs on the purge thread itself, after its last statement, because connections belong to the
    // thread that uses them.
    m_db.ReleaseThread();
}
