#pragma once
// The alarm log and the operation log of every user, in ProcessInfo.db in ../User beside the
// program: two tables per user, "<user>alarm" and "<user>operater". Inserts, deletes and
// searches run at once on the calling thread; a purge thread deletes rows older than the user's
// retention settings about once a day.
//
// Every thread works on its own connection to the file. Values are bound, never pasted into a
// statement; a table name built from a user name is used only when the name is a valid user
// name, and always quoted.
#include "app/MyThread.h"
#include "store/SqliteConnections.h"
#include "store/SystemSettings.h"

#include <QString>
#include <QVariant>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

struct NOTICE_INFO;

// An alarm-log search.
struct ALARM_LOG_QUERY
{
    QString prefix;        // user whose tables are searched; empty: the current user
    int32_t device = 0;    // 0 every device; above 0 that device
    int32_t channel = -1;  // -1 every channel; otherwise that channel
    int32_t alarmType = 0; // always filtered
    int64_t start = 0;     // first second of the range (inclusive)
    int64_t end = 0;       // end of the range (exclusive)
    int32_t limit = 0;     // most rows to return
};

// One result of the operation-log search.
struct OPERATOR_LOG_ENTRY
{
    NOTICE_INFO *notice = nullptr; // provided by the caller; receives the row's time
    char description[256] = {};    // UTF-8, NUL-terminated
};

class CProcessInfoDB
{
public:
    // The current user's name (lower case) and log retention, read anew for every statement
    // and every purge check.
    using UserNameSource = std::function<QString()>;
    using LogKeepSource = std::function<LOG_KEEP_SETTINGS()>;

    CProcessInfoDB(UserNameSource userName = UserNameSource(),
                   LogKeepSource logKeep = LogKeepSource());
    ~CProcessInfoDB();
    CProcessInfoDB(const CProcessInfoDB &) = delete;
    CProcessInfoDB &operator=(const CProcessInfoDB &) = delete;

    // Opens ../User/ProcessInfo.db (false when the folder is missing or the file cannot be
    // opened as a database) and starts the purge thread in either case. A second call while the
    // file is open changes nothing and returns true.
    bool Open();
    bool IsOpen() const { return m_db.IsOpen(); }
    // Creates the current user's two tables when they do not exist yet.
    void CreateTables();

    bool InsertAlarmLog(NOTICE_INFO notice);
    bool DeleteAlarmLogsOfDevice(int32_t deviceId);
    bool DeleteAlarmLog(NOTICE_INFO notice);
    // Fills at most query.limit records (device, channel, alarm type, time; the other fields are
    // left as the caller set them). The number filled; -1 for a null pointer, a negative
    // device, a user name that cannot name a table or a failing statement.
    int QueryAlarmLogs(ALARM_LOG_QUERY query, NOTICE_INFO *results);

    // description: NUL-terminated UTF-8, at most 255 bytes are read. False for a null notice.
    bool InsertOperatorLog(const NOTICE_INFO *notice, const char *description);
    bool DeleteOperatorLog(int64_t time);
    int QueryOperatorLogs(const QString &prefix, int64_t start, int64_t end,
                          OPERATOR_LOG_ENTRY *results, int32_t limit);

    // Drops the user's two tables; nothing when they do not exist.
    void DropTables(const QString &userName);
    void Close();
    // Ends the purge thread and waits for it (it leaves its sleep at once).
    void StopPurgeThread();
    bool IsPurgeThreadRunning() const { return m_thread.isRunning(); }

    // One purge check as the purge thread runs it: when more than a day has passed since the
    // last purge (by Clock()), deletes the rows older than the retention from both tables of
    // the current user. True when the purge ran.
    bool PurgeIfDue();
    // The purge thread sleeps this long between passes and checks every tenth pass (1000 ms in
    // the program; tests shorten it).
    void SetPurgeTick(int milliseconds) { m_tickMs = milliseconds; }

    // "yyyy-MM-dd hh:mm:ss" in local time, and back (0 for a text that is no such time).
    static QString TimeText(int64_t time);
    static int64_t ParseTimeText(const QString &text);
    // The quoted name of a user's table ("alarm" or "operater"); empty when the name is not a
    // valid user name.
    static QString TableName(const QString &userName, const char *suffix);

private:
    static int PurgeThreadMain(void *self);
    void PurgeLoop();
    QString CurrentUser() const;
    bool Exec(const QString &statement, const QVariantList &values);
    // Exec on a table (suffix) of the logged-in user, named %1 in the statement. False when no
    // user is logged in.
    bool ExecOnUserTable(const char *suffix, const QString &statement, const QVariantList &values);

    UserNameSource m_userName;
    LogKeepSource m_logKeep;
    CSqliteConnections m_db{QStringLiteral("ProcessInfo")};
    CMyThread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int64_t> m_lastPurge{0};
    std::atomic<int> m_tickMs{1000};
    std::mutex m_sleepMutex;
    std::condition_variable m_wake;
};
