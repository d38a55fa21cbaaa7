#pragma once
// One SQLite database file used from several threads. A QtSql connection belongs to the thread
// that added it, so every thread that touches the file gets a connection of its own: the thread
// that opens the file uses the base name ("ProcessInfo", "StoryageInfo"), any other thread a
// name derived from it. SQLite itself serialises the writers; a busy database is waited for a
// few seconds before a statement fails.
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <functional>
#include <map>
#include <mutex>

class QSqlQuery;
class QThread;

class CSqliteConnections
{
public:
    explicit CSqliteConnections(const QString &baseName);
    ~CSqliteConnections();
    CSqliteConnections(const CSqliteConnections &) = delete;
    CSqliteConnections &operator=(const CSqliteConnections &) = delete;

    // Remembers the file and opens the calling thread's connection to it. False for an empty
    // path, a file that cannot be opened or created, or a file that is not a database; the other
    // operations then hand out invalid connections, so every statement fails.
    bool Open(const QString &path);
    bool IsOpen() const;
    QString BaseName() const { return m_base; }

    // The calling thread's connection, added and opened on first use; an invalid one when the
    // file is not open.
    QSqlDatabase Database();
    // Prepares `statement` on the calling thread's connection, binds `values` in their order and
    // runs it; `read` then gets the query to step through its rows. False, without calling
    // read, when the file is not open or any of the steps fails.
    bool Run(const QString &statement, const QVariantList &values,
             const std::function<void(QSqlQuery &)> &read = {});
    // Removes the calling thread's connection. A worker thread calls it before it ends.
    void ReleaseThread();
    // Closes and removes every connection; Open may be called again afterwards.
    void Close();

private:
    QSqlDatabase AddConnectionLocked(QThread *thread);

    mutable std::mutex m_lock;
    const QString m_base;
    QString m_path;
    bool m_open = false;
    std::map<QThread *, QString> m_names;
};
