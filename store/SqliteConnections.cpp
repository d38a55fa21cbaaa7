/*
 * Keeps one SQLite connection per thread, with a mutex guarding the map from thread to connection
 * name, the path and the open flag. Open must succeed first: it stores the path and probes the
 * file, and from then on Database finds or adds the calling thread's connection by that path. Run
 * builds on Database and does one statement from prepare to reading. ReleaseThread drops one
 * thread's entry, Close drops them all.
 */
#include "store/SqliteConnections.h"

#include <QSqlQuery>
#include <QThread>

#include <atomic>

namespace {
// Shared by every instance, so that two objects on the same base name never pick one name.
std::atomic<int> g_serial{0};
}

CSqliteConnections::CSqliteConnections(const QString &baseName) : m_base(baseName)
{}

CSqliteConnections::~CSqliteConnections()
{
    Close();
}

QSqlDatabase CSqliteConnections::AddConnectionLocked(QThread *thread)
{
    // The plain base name is taken only while this object has no connection and QtSql knows none
    // of that name; otherwise a serial is added, such as "ProcessInfo#1".
    const QString name = m_names.empty() && !QSqlDatabase::contains(m_base)
                             ? m_base
                             : m_base + QStringLiteral("#%1").arg(++g_serial);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(m_path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        m_names[thread] = name;
        db.open();
    }
    // The false stops QtSql from opening again, so a failed open comes back as a valid but closed
    // connection, which callers must test with isOpen.
    return QSqlDatabase::database(name, false);
}

bool CSqliteConnections::Open(const QString &path)
{
    // Close takes the same non-recursive mutex, so it has to run before the lock below or this
    // thread would deadlock.
    Close();
    std::lock_guard<std::mutex> lock(m_lock);
    if (path.isEmpty())
        return false;
    m_path = path;
    bool ok = false;
    {
        QSqlDatabase db = AddConnectionLocked(QThread::currentThread());
        if (db.isOpen()) {
            // Opening is lazy: a file that is no database only shows when it is read.
            QSqlQuery probe(db);
            ok = probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        }
    }
    // After a failed probe the connection stays in the map, but the false flag keeps Database from
    // handing it out; the next Open or Close removes it.
    m_open = ok;
    return ok;
}

bool CSqliteConnections::IsOpen() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_open;
}

QSqlDatabase CSqliteConnections::Database()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_open)
        return QSqlDatabase();
    QThread *thread = QThread::currentThread();
    auto it = m_names.find(thread);
    if (it != m_names.end()) {
        QSqlDatabase db = QSqlDatabase::database(it->second, false);
        if (db.isValid()) {
            if (!db.isOpen())
                db.open();
            return db;
        }
        // Left behind by an earlier thread that had the same address.
        const QString stale = it->second;
        m_names.erase(it);
        // The handle is let go first, because QtSql expects no handle to a connection that is
        // being removed.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(stale);
    }
    return AddConnectionLocked(thread);
}

bool CSqliteConnections::Run(const QString &statement, const QVariantList &values,
                             const std::function<void(QSqlQuery &)> &read)
{
    // The mutex is free again once Database returns, so statements of different threads are not
    // held up by it.
    QSqlDatabase db = Database();
    if (!db.isValid() || !db.isOpen())
        return false;
    QSqlQuery query(db);
    if (!query.prepare(statement))
        return false;
    for (const QVariant &v : values)
        query.addBindValue(v);
    if (!query.exec())
        return false;
    if (read)
        read(query);
    return true;
}

void CSqliteConnections::ReleaseThread()
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_names.find(QThread::currentThread());
    if (it == m_names.end())
        return;
    const QString name = it->second;
    m_names.erase(it);
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void CSqliteConnections::Close()
{
    std::lock_guard<std::mutex> lock(m_lock);
    QThread *self = QThread::currentThread();
    for (const auto &entry : m_names) {
        if (entry.first == self) {
            QSqlDatabase db = QSqlDatabase::database(entry.second, false);
            if (db.isValid())
                db.close();
        }
        QSqlDatabase::removeDatabase(entry.second);
    }
    m_names.clear();
    m_open = false;
}
