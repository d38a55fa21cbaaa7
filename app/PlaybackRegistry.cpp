/*
 * Keeps playback requests and search results in maps keyed by id, guarded by four mutexes: one for
 * queries and their results, and one each for file sessions, time sessions and decode passwords.
 * Store operations insert or replace, Get and Find copy the value out under the lock, and Update
 * runs a callback on the stored value itself. Search results grow through AppendQueryResult, which
 * swaps in a new entry array and never extends the old one. The int operations report 0 or -1, the
 * bool ones true or false.
 */
#include "app/PlaybackRegistry.h"

#include <cstring>

CPlaybackRegistry *CPlaybackRegistry::GetInstance()
{
    // Never destroyed: model and adapter threads may still look in while the process ends.
    static CPlaybackRegistry *registry = new CPlaybackRegistry();
    return registry;
}

// ---- queries and results ------------------------------------------------------------------------

int CPlaybackRegistry::StoreQuery(int queryId, const RECORD_QUERY &query)
{
    QMutexLocker lock(&m_queryMutex);
    // An id already in use has its query replaced.
    m_queries[queryId] = query;
    return 0;
}

int CPlaybackRegistry::GetQuery(int queryId, RECORD_QUERY *out)
{
    QMutexLocker lock(&m_queryMutex);
    auto it = m_queries.find(queryId);
    if (it == m_queries.end())
        return -1;
    if (out)
        *out = it->second;
    return 0;
}

int CPlaybackRegistry::SetQueryNext(int queryId, qint64 time)
{
    QMutexLocker lock(&m_queryMutex);
    auto it = m_queries.find(queryId);
    if (it == m_queries.end())
        return -1;
    // Only the start moves; the other fields of the query stay as stored, so the next part
    // searches with the same criteria.
    it->second.startTime = uint32_t(time);
    return 0;
}

int CPlaybackRegistry::RemoveQuery(int queryId)
{
    QMutexLocker lock(&m_queryMutex);
    // Erasing an absent id does nothing. The query's result is kept in its own map and must be
    // removed separately.
    m_queries.erase(queryId);
    return 0;
}

int CPlaybackRegistry::StoreQueryResult(int queryId, const RecordQueryResult &result)
{
    QMutexLocker lock(&m_queryMutex);
    m_results[queryId] = result;
    return 0;
}

int CPlaybackRegistry::GetQueryResult(int queryId, RecordQueryResult *out)
{
    QMutexLocker lock(&m_queryMutex);
    auto it = m_results.find(queryId);
    if (it == m_results.end())
        return -1;
    // This copies two numbers and a shared pointer, not the entries, so the hold stays short for a
    // long result too.
    if (out)
        *out = it->second;
    return 0;
}

int CPlaybackRegistry::RemoveQueryResult(int queryId)
{
    // The entries go with the last copy that holds them, not here.
    QMutexLocker lock(&m_queryMutex);
    // erase gives the number of elements removed, 1 or 0 in a map, which becomes 0 or -1 here.
    return m_results.erase(queryId) ? 0 : -1;
}

void CPlaybackRegistry::AppendQueryResult(int queryId, const RECORD_FILE_INFO *entries, int count)
{
    // A negative count or a null array is treated as an empty part: the entries stay as they were,
    // but lastBatch still becomes 0.
    if (count < 0 || !entries)
        count = 0;
    QMutexLocker lock(&m_queryMutex);
    // The index operator creates an empty result for a new id, so the first part and later ones
    // take the same path.
    RecordQueryResult &stored = m_results[queryId];
    // A new array every time: readers that copied the old result keep reading the old one.
    auto grown = std::make_shared<std::vector<RECORD_FILE_INFO>>();
    // With 100 entries stored and a part of 40, room is made for 140, the old 100 are copied first
    // and the 40 follow. total becomes 140 and lastBatch 40.
    grown->reserve(size_t(stored.total) + size_t(count));
    if (stored.entries)
        grown->assign(stored.entries->begin(), stored.entries->end());
    grown->insert(grown->end(), entries, entries + count);
    stored.total = int(grown->size());
    stored.lastBatch = count;
    // The size has to be read before this, because the move leaves grown null. An empty result
    // holds no array at all, and Entry() answers null for it.
    stored.entries = grown->empty()
                         ? nullptr
                         : std::shared_ptr<const std::vector<RECORD_FILE_INFO>>(std::move(grown));
}

bool CPlaybackRegistry::HasRecordFile(int deviceId, int channel)
{
    // A null out turns the search into a plain test.
    return FindRecordFile(deviceId, channel, nullptr);
}

bool CPlaybackRegistry::FindRecordFile(int deviceId, int channel, RecordQueryResult *out)
{
    QMutexLocker lock(&m_queryMutex);
    for (const auto &entry : m_results) {
        const RecordQueryResult &result = entry.second;
        // Both checks count: a result put in by StoreQueryResult may carry a total without an
        // entry array.
        const RECORD_FILE_INFO *first = result.total > 0 ? result.Entry(0) : nullptr;
        if (!first)
            continue;
        if (first->deviceId == deviceId && int(first->channel) == channel) {
            if (out)
                *out = result;
            return true;
        }
    }
    return false;
}

// ---- file sessions ------------------------------------------------------------------------------

int CPlaybackRegistry::StoreFileSession(int sessionId, const Series_Play_Info_t &request)
{
    QMutexLocker lock(&m_fileMutex);
    m_fileSessions[sessionId] = request;
    return 0;
}

int CPlaybackRegistry::SetFileSessionFactory(int sessionId, int factory)
{
    // Going through UpdateFileSession keeps the look-up and the change under one hold of the
    // mutex. An absent session is not created.
    return UpdateFileSession(sessionId,
                             [factory](Series_Play_Info_t &r) { r.decoderCode = factory; })
               ? 0
               : -1;
}

bool CPlaybackRegistry::FindFileSession(int sessionId, Series_Play_Info_t *out)
{
    QMutexLocker lock(&m_fileMutex);
    auto it = m_fileSessions.find(sessionId);
    if (it == m_fileSessions.end())
        return false;
    if (out)
        *out = it->second;
    return true;
}

bool CPlaybackRegistry::UpdateFileSession(int sessionId,
                                          const std::function<void(Series_Play_Info_t &)> &change)
{
    QMutexLocker lock(&m_fileMutex);
    auto it = m_fileSessions.find(sessionId);
    if (it == m_fileSessions.end())
        return false;
    // change runs with the file mutex held, and a QMutex is not recursive: calling another
    // file-session operation from it would deadlock. The reference is valid only during the call,
    // as the session may be erased afterwards.
    change(it->second);
    return true;
}

int CPlaybackRegistry::RemoveFileSession(int sessionId)
{
    QMutexLocker lock(&m_fileMutex);
    return m_fileSessions.erase(sessionId) ? 0 : -1;
}

// ---- time sessions ------------------------------------------------------------------------------

int CPlaybackRegistry::StoreTimeSession(int sessionId, const TIME_PLAY_INFO &request)
{
    QMutexLocker lock(&m_timeMutex);
    m_timeSessions[sessionId] = request;
    return 0;
}

bool CPlaybackRegistry::FindTimeSession(int sessionId, TIME_PLAY_INFO *out)
{
    QMutexLocker lock(&m_timeMutex);
    auto it = m_timeSessions.find(sessionId);
    if (it == m_timeSessions.end())
        return false;
    if (out)
        *out = it->second;
    return true;
}

bool CPlaybackRegistry::UpdateTimeSession(int sessionId,
                                          const std::function<void(TIME_PLAY_INFO &)> &change)
{
    QMutexLocker lock(&m_timeMutex);
    auto it = m_timeSessions.find(sessionId);
    if (it == m_timeSessions.end())
        return false;
    // The same rule as for file sessions: change must not call a time-session operation, nor keep
    // the reference.
    change(it->second);
    return true;
}

int CPlaybackRegistry::RemoveTimeSession(int sessionId)
{
    QMutexLocker lock(&m_timeMutex);
    return m_timeSessions.erase(sessionId) ? 0 : -1;
}

// ---- decode passwords ---------------------------------------------------------------------------

void CPlaybackRegistry::StoreDecodePassword(int wndIndex, const PLAYBACK_DECODE_PASSWORD &record)
{
    QMutexLocker lock(&m_passwordMutex);
    // One record per window: a new password replaces the old one, which otherwise stays until
    // Clear.
    m_passwords[wndIndex] = record;
}

int CPlaybackRegistry::GetDecodePassword(int wndIndex, PLAYBACK_DECODE_PASSWORD *out)
{
    QMutexLocker lock(&m_passwordMutex);
    auto it = m_passwords.find(wndIndex);
    if (it == m_passwords.end())
        return -1;
    if (out)
        *out = it->second;
    return 0;
}

// Each inner block releases its mutex before the next is taken, so two are never held together.
// The maps are therefore not emptied as one step: another thread can find the queries gone while
// sessions are still there.
void CPlaybackRegistry::Clear()
{
    {
        QMutexLocker lock(&m_queryMutex);
        m_queries.clear();
        m_results.clear();
    }
    {
        QMutexLocker lock(&m_fileMutex);
        m_fileSessions.clear();
    }
    {
        QMutexLocker lock(&m_timeMutex);
        m_timeSessions.clear();
    }
    QMutexLocker lock(&m_passwordMutex);
    m_passwords.clear();
}
