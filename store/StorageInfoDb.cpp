/*
 * Turns record entries into rows of three equally laid out tables and back. The picture flag and
 * record type of an entry or query choose its table, so both sides must set them alike to meet in
 * the same one. Inserting derives the drive key from the file path, and both queries go through
 * one reader that fills entries by column position. Row ids serve as the paging cursor: a caller
 * passes the last id it got to fetch the next batch. Statements run on the calling thread's
 * connection, and nothing works before an open has succeeded.
 */
#include "store/StorageInfoDb.h"

#include "app/GlobalFunc.h"
#include "store/StoreText.h"
#include "store/UserNames.h"

#include <QDir>
#include <QSqlQuery>
#include <QVariant>

#include <cstring>

namespace {

// A NOT NULL text column must never receive a null QString, which binds as SQL NULL.
QString Text(const QString &s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

} // namespace

bool CStorageInfoDb::Open()
{
    const QString folder = GlobalUserDirectory();
    // SQLite can create a missing file but not its folder, so a missing folder becomes an empty
    // path, which the open below refuses.
    return OpenFile(QDir(folder).exists() ? folder + QStringLiteral("/StoryageInfo.db")
                                          : QString());
}

bool CStorageInfoDb::OpenFile(const QString &path)
{
    return m_db.Open(path);
}

void CStorageInfoDb::Close()
{
    m_db.Close();
}

const char *CStorageInfoDb::TableName(RECORD_TABLE table)
{
    switch (table) {
    case RECORD_TABLE_MANUAL:
        return "ManualRecord";
    case RECORD_TABLE_TIME:
        return "TimeRecord";
    case RECORD_TABLE_PICTURE:
        return "Picture";
    }
    // A value outside the enum falls back to the manual table, so the SQL built from it still
    // names an existing layout.
    return "ManualRecord";
}

RECORD_TABLE CStorageInfoDb::TableOf(const RECORD_FILE_INFO &record)
{
    // The picture flag is tested before the type, so a picture with record type 4 is filed under
    // Picture, not ManualRecord.
    if (record.pictureFlag)
        return RECORD_TABLE_PICTURE;
    return record.recordType == 4 ? RECORD_TABLE_MANUAL : RECORD_TABLE_TIME;
}

RECORD_TABLE CStorageInfoDb::TableOf(const RECORD_QUERY &query)
{
    if (query.pictureFlag)
        return RECORD_TABLE_PICTURE;
    return query.recordType == 4 ? RECORD_TABLE_MANUAL : RECORD_TABLE_TIME;
}

QString CStorageInfoDb::FilePathOf(const RECORD_FILE_INFO &record)
{
    return QString::fromUtf8(record.fileName, int(StoreTextLength(record.fileName)));
}

void CStorageInfoDb::CreateTable(RECORD_TABLE table)
{
    // The column order matters, since SelectInto reads by position. AUTOINCREMENT keeps SQLite
    // from reusing the ids of deleted rows, so a walk by id does not miss a row added behind its
    // cursor. The result is dropped: a failed creation shows when a later statement on the table
    // fails.
    m_db.Run(
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS %1 (id INTEGER PRIMARY KEY AUTOINCREMENT,devID INTEGER NOT "
            "NULL, "
            "ip VARCHAR(256) NOT NULL,channelNo INTEGER NOT NULL, startTime INTEGER NOT NULL, "
            "endTime INTEGER NOT NULL, recordType INTEGER NOT NULL, filesize INTEGER NOT NULL, "
            "fileDriver VARCHAR(256) NOT NULL,filePath VARCHAR(256) NOT NULL)")
            .arg(QLatin1String(TableName(table))),
        {});
}

int CStorageInfoDb::SelectInto(const QString &sql, const QVariantList &values,
                               std::vector<RECORD_FILE_INFO> *out, std::vector<qint64> *ids)
{
    int rows = 0;
    const bool ran = m_db.Run(sql, values, [&](QSqlQuery &query) {
        while (query.next()) {
            RECORD_FILE_INFO r;
            // Fields not read from the row stay zero, among them the address and the picture flag,
            // even for rows of the Picture table; a caller that needs the flag sets it itself.
            std::memset(&r, 0, sizeof r);
            // Device ids are stored as unsigned 32-bit numbers, and the cast restores the sign: -1
            // is stored as 4294967295 and read back as -1.
            r.deviceId = static_cast<int32_t>(query.value(1).toLongLong());
            r.channel = static_cast<uint8_t>(query.value(3).toLongLong());
            r.startTime = static_cast<uint32_t>(query.value(4).toLongLong());
            r.endTime = static_cast<uint32_t>(query.value(5).toLongLong());
            r.recordType = static_cast<uint8_t>(query.value(6).toLongLong());
            r.fileSize = static_cast<int32_t>(query.value(7).toLongLong());
            StoreSetText(r.fileName, query.value(9).toString().toUtf8().constData());
            r.localFlag = 1;
            if (out)
                out->push_back(r);
            // Pushed once per row just as the entry is, so when both vectors start out empty, an
            // index means the same row in each.
            if (ids)
                ids->push_back(query.value(0).toLongLong());
            ++rows;
        }
    });
    // No matching row gives 0, which callers can tell from the -1 of a failed statement.
    return ran ? rows : -1;
}

int CStorageInfoDb::QueryRecords(const RECORD_QUERY &q, std::vector<RECORD_FILE_INFO> *out,
                                 qint64 afterId, std::vector<qint64> *ids)
{
    // A file matches when it overlaps the range: it starts before the range ends and ends after
    // the range starts.
    const QString sql =
        QStringLiteral("SELECT * FROM %1 WHERE devID=? AND channelNo=? AND recordType=? "
                       "AND startTime<=? AND endTime>=? AND id>? ORDER BY id LIMIT ?")
            .arg(QLatin1String(TableName(TableOf(q))));
    // The end time is bound before the start time, to suit the order of the placeholders. Both
    // bounds are inclusive: for a query of 100 to 200, a file of 50 to 100 matches and one
    // starting at 201 does not.
    return SelectInto(sql,
                      {qlonglong(quint32(q.deviceId)), q.channel, q.recordType,
                       qlonglong(q.endTime), qlonglong(q.startTime), afterId, q.maxResults},
                      out, ids);
}

int CStorageInfoDb::QueryByDrive(const QString &drive, std::vector<RECORD_FILE_INFO> *out,
                                 int limit, RECORD_TABLE table, qint64 afterId,
                                 std::vector<qint64> *ids)
{
    const QString sql =
        QStringLiteral("SELECT * FROM %1 WHERE fileDriver=? AND id>? ORDER BY id LIMIT ?")
            .arg(QLatin1String(TableName(table)));
    // A null drive is bound as empty text, because comparing with SQL NULL matches no row. SQLite
    // takes a negative limit as no limit.
    return SelectInto(sql, {Text(drive), afterId, limit}, out, ids);
}

bool CStorageInfoDb::InsertRecord(const RECORD_FILE_INFO &r)
{
    const QString path = FilePathOf(r);
    // The device id is widened just as QueryRecords does it, or negative ids would not be found
    // again. No column but the id is unique, so inserting the same path twice makes two rows.
    return m_db.Run(
        QStringLiteral("INSERT INTO %1 (devID,ip,channelNo,startTime,endTime,recordType,fileSize,"
                       "fileDriver,filePath)VALUES(?,?,?,?,?,?,?,?,?)")
            .arg(QLatin1String(TableName(TableOf(r)))),
        {qlonglong(quint32(r.deviceId)),
         Text(QString::fromUtf8(r.address, int(StoreTextLength(r.address)))), uint(r.channel),
         qlonglong(r.startTime), qlonglong(r.endTime), uint(r.recordType), r.fileSize,
         Text(GetDriveName(path)), Text(path)});
}

bool CStorageInfoDb::DeleteByFilePath(const QString &filePath, RECORD_TABLE table)
{
    // Removes every row of this path in the one table given; rows of the same path in the other
    // tables stay.
    return m_db.Run(
        QStringLiteral("DELETE FROM %1 WHERE filePath=?").arg(QLatin1String(TableName(table))),
        {Text(filePath)});
}

int CStorageInfoDb::CountByFilePath(const QString &filePath, RECORD_TABLE table)
{
    int count = -1;
    const bool ran = m_db.Run(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE filePath=?")
                                  .arg(QLatin1String(TableName(table))),
                              {Text(filePath)}, [&](QSqlQuery &query) {
                                  if (query.next())
                                      count = query.value(0).toInt();
                              });
    return ran ? count : -1;
}

bool CStorageInfoDb::DeleteUnderFolder(const QString &folder, RECORD_TABLE table)
{
    // An empty folder would become the prefix "/" and so delete the rows of all files with
    // absolute paths.
    if (folder.isEmpty())
        return false;
    // The path is compared by its first characters rather than by a LIKE pattern: a folder's
    // name may hold the pattern characters, and LIKE ignores the case of ASCII letters.
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    // The closing slash keeps sibling folders out: "/rec/a" becomes "/rec/a/", which matches
    // "/rec/a/x" but not "/rec/ab/x". The prefix is bound twice, once for its length and once for
    // the comparison.
    return m_db.Run(QStringLiteral("DELETE FROM %1 WHERE substr(filePath,1,length(?))=?")
                        .arg(QLatin1String(TableName(table))),
                    {prefix, prefix});
}
