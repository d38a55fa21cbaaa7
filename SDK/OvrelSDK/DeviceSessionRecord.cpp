// Record query, remote playback and download. The query runs on the session's record-query
// thread and pages through the vendor's file search 64 entries at a time; playback and download
// go to the vendor, which calls the client's data and position callbacks itself.
#include "DeviceSession.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "Conversions.h"
#include "OvrelSDKError.h"
#include "VendorTable.h"

// The vendor's position callback reaches the client as it is: the ends it says are the ones the
// export family names.
static_assert(int(OVREL_POS_FINISHED) == int(KESTRIN_POS_END) &&
                  int(OVREL_POS_BROKEN) == int(KESTRIN_POS_BROKEN) &&
                  int(OVREL_POS_WRITE_FAILED) == int(KESTRIN_POS_WRITE_FAILED),
              "a download's ends pass the adapter unchanged");

namespace {

constexpr int kPageEntries = 64;
constexpr int kSearchWaitMs = 5000;
// The result list is allocated whole: a larger room than this is taken as this.
constexpr int kMostResults = 65536;

struct QueryJob
{
    RECORD_QUERY query;
    RECORD_QUERY_CALLBACK callback;
    void *user;
};

// Makes the test for a running query and the start of a new one one step, so that two client
// threads asking at once cannot both pass the test and then swap each other's callback.
std::mutex g_queryStartLock;

// The fields are the device's: summed in 64 bits, so that no value can overflow.
int64_t TimeOfDay(const NET_TIME_EX &t)
{
    return (static_cast<int64_t>(t.hour) * 60 + t.minute) * 60 + t.second;
}

bool LaterDate(const NET_TIME_EX &a, const NET_TIME_EX &b)
{
    if (a.year != b.year)
        return a.year > b.year;
    if (a.month != b.month)
        return a.month > b.month;
    return a.day > b.day;
}

// A search of every picture (9, or 10: "all" in picture mode) finds pictures of any type.
bool AnyPictureSearch(int queryType)
{
    return queryType == 9 || queryType == 10;
}

// The type a found entry is reported with: a search of every picture reports each picture with
// the type the device names for it (11-14), so that the row itself says it is a picture; every
// other search reports the type it asked for.
int RowRecordType(int queryType, int32_t entryType)
{
    if (AnyPictureSearch(queryType) && entryType > 10 && entryType <= 14)
        return entryType;
    return queryType;
}

// Pictures are the types above 10, and whatever a search of every picture finds (also from a
// device that does not name the type of its entries).
bool IsPictureRow(int queryType, int rowType)
{
    return rowType > 10 || AnyPictureSearch(queryType);
}

// Why the last start of a playback or download of this thread failed (OVREL_ERR_): the vendor
// keeps its last error per thread, and so does the adapter.
thread_local int t_startFailure = OVREL_ERR_NONE;

// Notes how a start of this thread ended, from the vendor's last error of the same thread, and
// gives its handle back.
int NoteStart(int handle)
{
    t_startFailure = handle != 0 ? OVREL_ERR_NONE : StartFailureOf(vendor::GetLastError());
    return handle;
}

// A start the adapter could not even make (no recording named).
int NoStart()
{
    t_startFailure = OVREL_ERR_OTHER;
    return 0;
}

NET_PLAYBACK_REQ PlaybackRequest(int channel, unsigned start, unsigned end)
{
    NET_PLAYBACK_REQ req;
    std::memset(&req, 0, sizeof req);
    req.channel = channel;
    req.recordType = 0;
    TimeToNetTime(&req.start, static_cast<time_t>(start));
    TimeToNetTime(&req.end, static_cast<time_t>(end));
    return req;
}

} // namespace

int CDeviceSession::QueryRecrodFile(const RECORD_QUERY *query, RECORD_QUERY_CALLBACK cb, void *user)
{
    if (!query)
        return -1;
    std::lock_guard<std::mutex> g(g_queryStartLock);
    if (m_queryThread.IsRunning())
        return -1;
    // The thread owns a copy of the query and its callback pair.
    auto *job = new QueryJob{*query, cb, user};
    m_queryThread.SetThreadFunction(&CDeviceSession::RecordQueryThread, job);
    if (!m_queryThread.Start()) {
        delete job;
        return -1;
    }
    return 0;
}

int CDeviceSession::RecordQueryThread(void *user)
{
    std::unique_ptr<QueryJob> job(static_cast<QueryJob *>(user));
    const RECORD_QUERY &q = job->query;
    RECORD_QUERY_CALLBACK cb = job->callback;
    void *cbUser = job->user;
    if (!cb)
        return 0;
    int most = q.maxResults < 0 ? 0 : (q.maxResults > kMostResults ? kMostResults : q.maxResults);
    std::vector<NET_RECORD_FILE> page(kPageEntries);
    std::vector<RECORD_FILE_INFO> results(static_cast<size_t>(most > 0 ? most : 1));
    std::memset(results.data(), 0, results.size() * sizeof(RECORD_FILE_INFO));

    NET_PLAYBACK_REQ req = PlaybackRequest(q.channel, q.startTime, q.endTime);
    req.recordType = q.recordType;

    int found = -1;
    time_t lastEnd = 0;
    while (found < most) {
        std::memset(page.data(), 0, page.size() * sizeof(NET_RECORD_FILE));
        int count = 0;
        if (vendor::FindFile(q.loginHandle, &req, page.data(),
                             kPageEntries * static_cast<int>(sizeof(NET_RECORD_FILE)), &count,
                             kSearchWaitMs) < 1)
            break;
        if (found < 0)
            found = 0;
        if (count < 0)
            count = 0;
        if (count > kPageEntries)
            count = kPageEntries;
        for (int i = 0; i < count && found < most; ++i) {
            const NET_RECORD_FILE &e = page[static_cast<size_t>(i)];
            time_t start = NetTimeExToTime(&e.start);
            time_t end = NetTimeExToTime(&e.end);
            lastEnd = end;
            uint32_t resultEnd;
            if (TimeOfDay(e.end) >= TimeOfDay(e.start)) {
                if (static_cast<uint32_t>(end) <= q.startTime)
                    continue;
                resultEnd = static_cast<uint32_t>(end);
            } else {
                // Runs past midnight: reported up to the end of the query, or to its own end when
                // that comes first (the file found by a search of the day after, which started
                // the evening before, ends early in the searched day).
                if (!LaterDate(e.end, e.start))
                    continue;
                resultEnd = std::min(static_cast<uint32_t>(end), q.endTime);
            }
            RECORD_FILE_INFO &r = results[static_cast<size_t>(found)];
            r.deviceId = q.deviceId;
            const int type = RowRecordType(q.recordType, e.recordType);
            r.pictureFlag = IsPictureRow(q.recordType, type) ? 1 : 0;
            r.recordType = static_cast<uint8_t>(type);
            r.channel = static_cast<uint8_t>(e.channel);
            r.startTime = static_cast<uint32_t>(start);
            r.endTime = resultEnd;
            std::memcpy(r.fileName, e.name, sizeof e.name);
            r.fileName[sizeof e.name] = 0;
            r.fileSize = e.size;
            ++found;
        }
        if (count < kPageEntries)
            break;
        if (static_cast<uint32_t>(lastEnd) > q.endTime)
            break;
        // A device whose full page ends before the page's own start would be asked the same
        // page for ever: the search ends with what it has.
        if (lastEnd + 1 <= NetTimeToTime(&req.start))
            break;
        TimeToNetTime(&req.start, lastEnd + 1);
    }
    cb(results.data(), found, cbUser);
    return 0;
}

int CDeviceSession::PlaybackByRecordFile(int loginHandle, int channel, const RECORD_FILE_INFO *file,
                                         PLAYBACK_POS_CALLBACK posCb, STREAM_DATA_CALLBACK dataCb,
                                         void *user)
{
    if (!file)
        return NoStart();
    NET_PLAYBACK_REQ req = PlaybackRequest(channel, file->startTime, file->endTime);
    return NoteStart(vendor::PlayBack(loginHandle, &req, dataCb, user, posCb, user));
}

int CDeviceSession::PlaybackByTime(int loginHandle, int channel, unsigned start, unsigned end,
                                   PLAYBACK_POS_CALLBACK posCb, STREAM_DATA_CALLBACK dataCb,
                                   void *user)
{
    NET_PLAYBACK_REQ req = PlaybackRequest(channel, start, end);
    return NoteStart(vendor::PlayBack(loginHandle, &req, dataCb, user, posCb, user));
}

int CDeviceSession::DownLoadByRecordFile(int loginHandle, int, const RECORD_FILE_INFO *file,
                                         const char *saveFile, PLAYBACK_POS_CALLBACK posCb,
                                         void *user)
{
    if (!file)
        return NoStart();
    NET_RECORD_FILE f;
    std::memset(&f, 0, sizeof f);
    f.channel = file->channel;
    f.size = file->fileSize;
    std::memcpy(f.name, file->fileName, sizeof f.name);
    TimeToNetTimeEx(&f.start, static_cast<time_t>(file->startTime));
    TimeToNetTimeEx(&f.end, static_cast<time_t>(file->endTime));
    return NoteStart(vendor::DownloadFile(loginHandle, &f, saveFile, posCb, user));
}

int CDeviceSession::LastStartFailure()
{
    return t_startFailure;
}

bool CDeviceSession::PlaybackControl(int playHandle, int kind, int value)
{
    return vendor::PlayBackControl(playHandle, kind == 1 ? 3 : 4, value);
}

bool CDeviceSession::PausePlayback(int playHandle, bool pause)
{
    return vendor::PlayBackControl(playHandle, pause ? 0 : 1, 0);
}

bool CDeviceSession::SeekPlayBack(int playHandle, int offset, int position)
{
    if (position == -1)
        return vendor::PlayBackControl(playHandle, 2, offset);
    if (offset == -1)
        return vendor::PlayBackControl(playHandle, 2, position);
    return false;
}

bool CDeviceSession::StopPlayback(int playHandle)
{
    return vendor::StopPlayBack(playHandle);
}

bool CDeviceSession::StopDownLoad(int downloadHandle)
{
    return vendor::StopDownload(downloadHandle);
}
