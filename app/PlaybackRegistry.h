#pragma once
// The store that the playback pages, the playback handle, the playback model and its sessions
// share: record queries and their accumulated results, the requests of file and time sessions
// by session id, and the decode-password records of the playback windows. The handle stores a
// request under a fresh id and sends only the id; the model reads the request back from here.
//
// Everything is handed out as a copy, and changed in place only under the map's mutex (the
// Update operations), so no thread ever works on a record that another may change or erase.
// The entries of a query result are shared, read-only and reference counted: a reader that
// copied a result keeps its entries alive even when the result is replaced or removed.
//
// Threads: any thread. Each operation takes its map's mutex for its whole run; no operation
// holds two of them.
#include "app/SeriesPlayInfo.h"

#include <QMetaType>
#include <QMutex>
#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>
#include <vector>

// The request of a playback or download by time, as the playback window builds it.
struct TIME_PLAY_INFO
{
    int sessionId = 0; // written by the handle when the request is started
    int reserved1 = 0;
    qint64 spanStart = 0; // time_t: the span to play or download
    qint64 playStart = 0; // time_t: where playback begins within the span
    qint64 spanEnd = 0;   // time_t
    int reserved5 = 0;
    int deviceId = 0;
    int channel = 0;
    int wndIndex = 0; // playback window 0-3
    int reserved9 = 0;
    quintptr wndKey = 0;    // the window widget: its key with the decode channel
    quintptr wndHandle = 0; // the window's native handle
};

// The decode password of a playback window's stream.
struct PLAYBACK_DECODE_PASSWORD
{
    int reserved0 = 0;
    int reserved1 = 0;
    char password[256] = {};
    int flag = 0;       // non-zero: the flag byte behind the password is set
    int decodeKind = 0; // 0, 2 or 3 (the decode mode of the stream)
};

// The accumulated result of a record query. entries holds total records in the order the parts
// of the query found them; it is never changed once stored, only replaced.
struct RecordQueryResult
{
    int total = 0;     // entries accumulated for the query
    int lastBatch = 0; // entries added by the latest part
    std::shared_ptr<const std::vector<RECORD_FILE_INFO>> entries;

    // The entry at index, or null outside 0..total-1.
    const RECORD_FILE_INFO *Entry(int index) const
    {
        return entries && index >= 0 && size_t(index) < entries->size() ? &(*entries)[size_t(index)]
                                                                        : nullptr;
    }
};

class CPlaybackRegistry
{
public:
    // Created on the first call; lives until the process ends.
    static CPlaybackRegistry *GetInstance();

    // ---- queries and results ------------------------------------------------------------------
    int StoreQuery(int queryId, const RECORD_QUERY &query);
    // 0, or -1 when no query is stored under the id (out unchanged).
    int GetQuery(int queryId, RECORD_QUERY *out);
    // Sets the start time from which the next part of a long search runs: 0, or -1 when absent.
    int SetQueryNext(int queryId, qint64 time);
    int RemoveQuery(int queryId); // 0, also when absent

    // Stores the result, replacing the one under the same id.
    int StoreQueryResult(int queryId, const RecordQueryResult &result);
    // 0, or -1 when absent (out unchanged).
    int GetQueryResult(int queryId, RecordQueryResult *out);
    int RemoveQueryResult(int queryId); // 0, or -1 when absent
    // Appends a part's entries to the stored result of the query in one step, as the playback
    // model does when a part of a search has come in: total grows by count, last batch becomes
    // count. Without a stored result a new one is made (also for count 0).
    void AppendQueryResult(int queryId, const RECORD_FILE_INFO *entries, int count);
    // Whether a stored result with entries was found on this device channel (ascending query
    // id; only each result's first entry is compared: one query covers one device channel).
    bool HasRecordFile(int deviceId, int channel);
    bool FindRecordFile(int deviceId, int channel, RecordQueryResult *out);

    // ---- file sessions ------------------------------------------------------------------------
    int StoreFileSession(int sessionId, const Series_Play_Info_t &request);
    int SetFileSessionFactory(int sessionId, int factory); // 0, or -1 when absent
    // Copies the stored request: true, or false when absent.
    bool FindFileSession(int sessionId, Series_Play_Info_t *out);
    // Runs change on the stored request under the mutex: true, or false when absent.
    bool UpdateFileSession(int sessionId, const std::function<void(Series_Play_Info_t &)> &change);
    int RemoveFileSession(int sessionId); // 0, or -1 when absent

    // ---- time sessions ------------------------------------------------------------------------
    int StoreTimeSession(int sessionId, const TIME_PLAY_INFO &request);
    bool FindTimeSession(int sessionId, TIME_PLAY_INFO *out);
    bool UpdateTimeSession(int sessionId, const std::function<void(TIME_PLAY_INFO &)> &change);
    int RemoveTimeSession(int sessionId);

    // ---- decode passwords of the playback windows -------------------------------------------
    void StoreDecodePassword(int wndIndex, const PLAYBACK_DECODE_PASSWORD &record);
    int GetDecodePassword(int wndIndex, PLAYBACK_DECODE_PASSWORD *out); // 0, or -1 when absent

    // Forgets everything (tests).
    void Clear();

private:
    CPlaybackRegistry() = default;

    std::map<int, RECORD_QUERY> m_queries;
    std::map<int, RecordQueryResult> m_results;
    QMutex m_queryMutex;
    std::map<int, Series_Play_Info_t> m_fileSessions;
    QMutex m_fileMutex;
    std::map<int, TIME_PLAY_INFO> m_timeSessions;
    QMutex m_timeMutex;
    std::map<int, PLAYBACK_DECODE_PASSWORD> m_passwords;
    QMutex m_passwordMutex;
};

Q_DECLARE_METATYPE(TIME_PLAY_INFO)
Q_DECLARE_METATYPE(RecordQueryResult)
