#pragma once
// The index of local recordings and snapshots, StoryageInfo.db in ../User beside the program:
// three tables of one layout (manual recordings, other recordings, pictures) holding the
// RECORD_FILE_INFO entries that the local record search finds. Each thread that uses the index
// works on its own connection to the file; every value is bound.
#include "store/SqliteConnections.h"

#include "OvrelSDKRecord.h"

#include <QString>

#include <vector>

enum RECORD_TABLE {
    RECORD_TABLE_MANUAL = 0,  // "ManualRecord": record type 4
    RECORD_TABLE_TIME = 1,    // "TimeRecord": every other record type
    RECORD_TABLE_PICTURE = 2, // "Picture": entries with the picture flag
};

class CStorageInfoDb
{
public:
    CStorageInfoDb() = default;
    CStorageInfoDb(const CStorageInfoDb &) = delete;
    CStorageInfoDb &operator=(const CStorageInfoDb &) = delete;

    // Opens ../User/StoryageInfo.db; false when the folder is missing or the file cannot be
    // opened as a database.
    bool Open();
    // Opens the given file instead.
    bool OpenFile(const QString &path);
    void Close();
    bool IsOpen() const { return m_db.IsOpen(); }
    // Removes the calling thread's connection (a worker thread, before it ends).
    void ReleaseThread() { m_db.ReleaseThread(); }

    // Creates the table when it does not exist yet.
    void CreateTable(RECORD_TABLE table);
    // Entries of the query's device, channel and record type that overlap its time range, at
    // most its maxResults, appended to out, in the order they were entered; only those entered
    // after the entry whose row id is afterId (0: from the first); with ids, each entry's row id
    // is appended there too. The number of rows, or -1 when the statement fails.
    int QueryRecords(const RECORD_QUERY &query, std::vector<RECORD_FILE_INFO> *out,
                     qint64 afterId = 0, std::vector<qint64> *ids = nullptr);
    // Entries filed under the drive key, oldest first, at most limit, only those entered after
    // the entry whose row id is afterId (0: from the first); with ids, each entry's row id is
    // appended there too. The number, or -1.
    int QueryByDrive(const QString &drive, std::vector<RECORD_FILE_INFO> *out, int limit,
                     RECORD_TABLE table, qint64 afterId = 0, std::vector<qint64> *ids = nullptr);
    bool InsertRecord(const RECORD_FILE_INFO &record);
    // True when the statement ran (also when no row matched).
    bool DeleteByFilePath(const QString &filePath, RECORD_TABLE table);
    // The entries of the file at that path, or -1 when the statement fails.
    int CountByFilePath(const QString &filePath, RECORD_TABLE table);
    // Deletes the entries of the files below folder (at any depth), the path compared as it is
    // stored, character for character. True when the statement ran; false for an empty folder,
    // which deletes nothing.
    bool DeleteUnderFolder(const QString &folder, RECORD_TABLE table);

    static const char *TableName(RECORD_TABLE table);
    // The table an entry is filed in, and the table a query reads.
    static RECORD_TABLE TableOf(const RECORD_FILE_INFO &record);
    static RECORD_TABLE TableOf(const RECORD_QUERY &query);
    // The entry's file name field as text.
    static QString FilePathOf(const RECORD_FILE_INFO &record);

private:
    int SelectInto(const QString &sql, const QVariantList &values,
                   std::vector<RECORD_FILE_INFO> *out, std::vector<qint64> *ids = nullptr);

    CSqliteConnections m_db{QStringLiteral("StoryageInfo")};
};
