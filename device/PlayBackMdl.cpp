/*
 * Carries out playback requests: record queries, and the start, stop, pause, seek, speed and
 * decode password of playbacks and downloads. A session request names an id; its handler fetches
 * the details from the playback registry, makes a key of device and channel and works on the
 * CPlaybackSession stored under it in m_sessions. A handler that returns 0 has sent the reply
 * itself, except for a record query: that request is parked and answered from the adapter's
 * callback. Events of the sessions go to the GUI through OnPlaybackEvent.
 */
#include "device/PlayBackMdl.h"

#include "app/LogCategories.h"
#include "app/ThreadCheck.h"
#include "device/NetSdk.h"
#include "app/PlaybackRegistry.h"
#include "device/PlaybackSession.h"
#include "device/SdkManager.h"
#include "app/messages/PlaybackMessages.h"
#include "store/DataCenter.h"

#include <QDebug>
#include <QString>

#include <cstring>
#include <set>
#include <vector>
#include <shared_mutex>

namespace {

// Models whose record-query callback may still arrive. The adapter's query thread can call
// back after the model is gone; the destructor leaves this set under the exclusive lock, which
// waits for a callback that is running, and later callbacks find the model gone.
std::shared_mutex g_liveLock;
std::set<const CPlayBackMdl *> g_liveModels;

// Passed through the adapter as the user pointer of one query. It is freed once: by
// RecordQueryCallback if the query started, by HandleQuery if it did not.
struct QueryContext
{
    int parkedKey;
    // May outlive the model, so it is looked up in g_liveModels before it is used.
    CPlayBackMdl *model;
};

CPlaybackRegistry *Registry()
{
    return CPlaybackRegistry::GetInstance();
}

} // namespace

CPlayBackMdl::CPlayBackMdl(CProcessBase *hub) : CProcessBase(hub, false)
{
    std::unique_lock<std::shared_mutex> lock(g_liveLock);
    // RecordQueryCallback drops the results of a model that is not in this set.
    g_liveModels.insert(this);
}

CPlayBackMdl::~CPlayBackMdl()
{
    // Comes first, so that no handler still works on the sessions deleted below.
    StopProcess(-1);
    {
        // Held for the erase only: the set is shared by all models, and a slow session stop must
        // not hold up the callbacks of another one.
        std::unique_lock<std::shared_mutex> lock(g_liveLock);
        g_liveModels.erase(this);
    }
    QMutexLocker lock(&m_sessionMutex);
    for (auto &entry : m_sessions)
        delete entry.second; // stops its watchdog and its transfer
    m_sessions.clear();
}

// The colon keeps pairs apart: device 12 with channel 3 gives "12:3", device 1 with channel 23
// gives "1:23".
std::string CPlayBackMdl::SessionKey(int deviceId, int channel)
{
    return QStringLiteral("%1:%2").arg(deviceId).arg(channel).toStdString();
}

int CPlayBackMdl::SessionCount()
{
    QMutexLocker lock(&m_sessionMutex);
    return int(m_sessions.size());
}

// Gives 0 both for no session and for one without a transfer. The handle is read under the mutex
// because HandleStop takes a session out of the map under it before deleting it.
int CPlayBackMdl::SessionHandle(int deviceId, int channel)
{
    QMutexLocker lock(&m_sessionMutex);
    auto it = m_sessions.find(SessionKey(deviceId, channel));
    return it == m_sessions.end() ? 0 : it->second->Handle();
}

// The pointer is used after the mutex is released, so this is only for the model's own thread,
// where HandleStop deletes sessions.
CPlaybackSession *CPlayBackMdl::Find(const std::string &key)
{
    QMutexLocker lock(&m_sessionMutex);
    auto it = m_sessions.find(key);
    return it == m_sessions.end() ? nullptr : it->second;
}

// File and time sessions are looked up separately in the registry, so an id means something only
// together with its mode. When the request is not found, *key stays unchanged and the result is
// false.
bool CPlayBackMdl::RequestKey(int sessionId, int mode, std::string *key)
{
    if (IsFileSessionMode(mode)) {
        Series_Play_Info_t request;
        if (!Registry()->FindFileSession(sessionId, &request))
            return false;
        *key = SessionKey(request.deviceId, request.channel);
        return true;
    }
    TIME_PLAY_INFO request;
    if (!Registry()->FindTimeSession(sessionId, &request))
        return false;
    *key = SessionKey(request.deviceId, request.channel);
    return true;
}

// For answers that consist of a result code only; HandleStart and OnQueryResult build replies with
// further fields themselves.
void CPlayBackMdl::SendReply(const MODEL_MESSAGE *request, int result)
{
    MODEL_MESSAGE reply{};
    MakeReply(request, &reply, result);
    PostMessage(&reply, nullptr);
}

// ---- dispatch -----------------------------------------------------------------------------------

int CPlayBackMdl::DealWithOneRequest(MODEL_MESSAGE *message)
{
    switch (message->command) {
    case CMD_QUERY_RECORD_FILES:
        return HandleQuery(message);
    case CMD_START_PLAYBACK:
        return HandleStart(message);
    case CMD_STOP_PLAYBACK:
        return HandleStop(message);
    case CMD_PAUSE_PLAYBACK:
        return HandlePause(message);
    case CMD_SEEK_PLAYBACK:
        return HandleSeek(message);
    case CMD_PLAYBACK_SPEED:
        return HandleSpeed(message);
    case CMD_SET_PLAYBACK_DECODE_PASSWORD:
        return HandleDecodePassword(message);
    default:
        return -1;
    }
}

int CPlayBackMdl::HandleNotify(MODEL_MESSAGE *message)
{
    if (message->command != CMD_DEVICE_LOST_FAIL_DOWNLOADS)
        return -1;
    FailDownloadsOf(DeviceLostFailDownloadsNotice::Decode(*message).deviceId);
    return 0;
}

// Tells every session of the device, playbacks included; no mode is checked here.
void CPlayBackMdl::FailDownloadsOf(int deviceId)
{
    // Sessions are used and destroyed on this thread only: the pointers stay good.
    std::vector<CPlaybackSession *> sessions;
    {
        QMutexLocker lock(&m_sessionMutex);
        for (const auto &entry : m_sessions)
            if (entry.second->DeviceId() == deviceId)
                sessions.push_back(entry.second);
    }
    // Runs without the mutex: QMutex is not recursive by default, so a session calling back into a
    // method that locks it would deadlock.
    for (CPlaybackSession *session : sessions)
        session->DeviceLost();
}

int CPlayBackMdl::HandleReply(MODEL_MESSAGE *, MODEL_MESSAGE *)
{
    return -1;
}

// A null session is reported with mode 0 and id 0. A progress event with value 40 carries 40; an
// event that is neither progress nor failure carries 0 whatever was passed.
int CPlayBackMdl::OnPlaybackEvent(int event, CPlaybackSession *session, int value)
{
    PlaybackEvent ev;
    ev.event = event;
    ev.mode = session ? session->Mode() : 0;
    ev.sessionId = session ? session->SessionId() : 0;
    // Progress carries its value, a failure its reason.
    ev.value = event == PLAYBACK_EVENT_PROGRESS || event == PLAYBACK_EVENT_FAILED ? value : 0;
    MODEL_MESSAGE m = ToModelMessage(ev);
    m.source = MODULE_PLAYBACK;
    m.destination = MODULE_GUI;
    PostMessage(&m, nullptr);
    return 0;
}

// ---- record query -------------------------------------------------------------------------------

int CPlayBackMdl::HandleQuery(MODEL_MESSAGE *m)
{
    // The wait for a busy adapter below sleeps on this thread, which would freeze the GUI.
    CORVANE_ASSERT_NOT_GUI_THREAD();
    const QueryRecordFilesRequest request = QueryRecordFilesRequest::Decode(*m);
    RECORD_QUERY query;
    if (Registry()->GetQuery(request.queryId, &query) != 0)
        return -1;
    DEVICE_INFO device;
    if (!CDataCenter::GetInstance()->CopyDeviceInfo(query.deviceId, &device) ||
        device.LoginHandle == 0)
        return -1;
    CNetSdk *sdk = CSdkManager::GetInstance()->GetNetSdk(device.DevFac);
    if (!sdk)
        return -1;

    // Parked before the query starts, because the callback runs on the adapter's thread and may
    // look for the request before the call below has returned. The failures above come earlier and
    // so have nothing to take back.
    auto *context = new QueryContext{ParkRequest(m), this};
    // The login handle is filled in at the last moment from the device's current record.
    query.loginHandle = device.LoginHandle;
    int started = sdk->QueryRecrodFile(&query, &CPlayBackMdl::RecordQueryCallback, context);
    // The adapter's query thread is still busy for a moment after it delivered the last part:
    // the window asks for the next part as soon as that part's reply is in. With no query of
    // this model outstanding, that is the only thing that can be running, so it is waited for.
    for (int waited = 0; started != 0 && m_nQueriesRunning.load() == 0 && waited < kQueryBusyWaitMs;
         waited += kQueryBusyStepMs) {
        // The limit counts the time slept, not the time spent in the calls. If another query of
        // this model is counted as running, the loop is not entered and the request fails at once.
        QThread::msleep(kQueryBusyStepMs);
        // The same context can be offered again, since a start that failed does not call back.
        started = sdk->QueryRecrodFile(&query, &CPlayBackMdl::RecordQueryCallback, context);
    }
    if (started == 0)
        m_nQueriesRunning.fetch_add(1);
    if (started != 0) {
        // The adapter still runs a query: this one is not run, and its callback never comes.
        MODEL_MESSAGE parked{};
        // Takes the request back out of the parked ones, as no callback will come to do it.
        TakeParked(context->parkedKey, &parked);
        delete context;
        return -1;
    }
    // No reply yet: OnQueryResult sends it.
    return 0;
}

void CPlayBackMdl::RecordQueryCallback(const RECORD_FILE_INFO *entries, int count, void *user)
{
    auto *context = static_cast<QueryContext *>(user);
    if (!context)
        return;
    {
        std::shared_lock<std::shared_mutex> lock(g_liveLock);
        // Evens out the adapter's arguments: a count of 5 passes the entries on, 0 passes null and
        // 0, and -7 passes null and -1. The shared lock is held during the call, so the model
        // cannot be destroyed in the middle of it.
        if (g_liveModels.count(context->model))
            context->model->OnQueryResult(count >= 1 ? entries : nullptr, count < 0 ? -1 : count,
                                          context->parkedKey);
    }
    // Also reached when the model is gone, as nothing else would free the context then.
    delete context;
}

void CPlayBackMdl::OnQueryResult(const RECORD_FILE_INFO *entries, int count, int parkedKey)
{
    // Comes before the early return below; a count left too high would switch off the busy wait in
    // HandleQuery.
    m_nQueriesRunning.fetch_sub(1);
    MODEL_MESSAGE parked{};
    if (TakeParked(parkedKey, &parked) != 0)
        return;
    int result = -1;
    // Finding no records is a success with result 0; only a negative count is a failure.
    if (count >= 0) {
        // The adapter frees its entries when this returns: they are copied into the result.
        const int queryId = QueryRecordFilesRequest::Decode(parked).queryId;
        // A count of 3 with null entries is appended as 0, so the registry is not told of records
        // that are not there.
        Registry()->AppendQueryResult(queryId, count > 0 ? entries : nullptr, entries ? count : 0);
        result = 0;
    }
    MODEL_MESSAGE reply{};
    MakeReply(&parked, &reply, result);
    QueryRecordFilesReply answer;
    answer.result = result;
    msgfields::WriteInto(answer, reply);
    // Posted after the records were appended, so the receiver finds them in the registry when the
    // reply arrives.
    PostMessage(&reply, nullptr);
}

// ---- sessions -----------------------------------------------------------------------------------

static_assert(CPlayBackMdl::START_NO_FILE == CPlaybackSession::kStartNoFile &&
                  CPlayBackMdl::START_REFUSED == CPlaybackSession::kStartRefused &&
                  CPlayBackMdl::START_NO_ANSWER == CPlaybackSession::kStartNoAnswer,
              "a session's download starts that failed are the model's start results");

int CPlayBackMdl::HandleStart(MODEL_MESSAGE *m)
{
    const StartPlaybackRequest start = StartPlaybackRequest::Decode(*m);
    const bool fileSession = IsFileSessionMode(start.mode);
    Series_Play_Info_t file;
    TIME_PLAY_INFO time;
    // A start whose request is gone has nothing to start: a failure, not a success.
    if (fileSession ? !Registry()->FindFileSession(start.sessionId, &file)
                    : !Registry()->FindTimeSession(start.sessionId, &time))
        return -1;
    const int deviceId = fileSession ? file.deviceId : time.deviceId;
    const int channel = fileSession ? file.channel : time.channel;
    DEVICE_INFO device;
    if (!CDataCenter::GetInstance()->CopyDeviceInfo(deviceId, &device))
        return START_NO_DEVICE;

    CPlaybackSession *session = nullptr;
    {
        QMutexLocker lock(&m_sessionMutex);
        const std::string key = SessionKey(deviceId, channel);
        auto it = m_sessions.find(key);
        if (it == m_sessions.end())
            it = m_sessions.emplace(key, new CPlaybackSession(this)).first;
        session = it->second;
        // There is one session per device and channel, so a running playback also blocks a
        // download of that channel until it is stopped. An entry with handle 0, such as one left
        // by a failed start, is used again.
        if (session->Handle() != 0)
            return START_BUSY;
    }

    const bool download =
        start.mode == PLAYBACK_MODE_DOWNLOAD_FILE || start.mode == PLAYBACK_MODE_DOWNLOAD_TIME;
    if (download) {
        // Must come before StartFile or StartTime, which are not given the path. The UTF-8 buffer
        // lives only to the end of this statement.
        session->SetSavePath(start.savePath.toUtf8().constData());
    }
    int handle;
    if (fileSession) {
        handle = session->StartFile(download, file, start.byTimeInFile != 0, 0);
    } else {
        handle = session->StartTime(download, time);
    }
    if (handle == CPlaybackSession::kStartNoFile || handle == CPlaybackSession::kStartRefused ||
        handle == CPlaybackSession::kStartNoAnswer) {
        // A download that did not start says why.
        MODEL_MESSAGE reply{};
        MakeReply(m, &reply, handle);
        StartPlaybackReply refusal;
        // A reason smaller than DOWNLOAD_FAILURE_OTHER is raised to it, so the reply never carries
        // a lower value.
        refusal.failure = qMax(session->StartFailure(), int(DOWNLOAD_FAILURE_OTHER));
        msgfields::WriteInto(refusal, reply);
        PostMessage(&reply, nullptr);
        // Means that the request has been answered, not that the download started.
        return 0;
    }
    // Any other start without a handle. The session stays in the map for the next attempt.
    if (handle <= 0)
        return -1;
    SendReply(m, 0);
    // An end the transfer reached meanwhile follows the answer, never goes before it.
    session->StartAnswered();
    return 0;
}

int CPlayBackMdl::HandleStop(MODEL_MESSAGE *m)
{
    const StopPlaybackRequest stop = StopPlaybackRequest::Decode(*m);
    std::string key;
    if (!RequestKey(stop.sessionId, stop.mode, &key))
        return -1;
    CPlaybackSession *session = nullptr;
    {
        QMutexLocker lock(&m_sessionMutex);
        auto it = m_sessions.find(key);
        if (it == m_sessions.end())
            return -1;
        session = it->second;
        // Taken out under the mutex before it is deleted, so SessionHandle() on another thread
        // cannot reach a freed session. A second stop finds no entry and gives -1.
        m_sessions.erase(it);
    }
    // Runs without the mutex, so a slow stop does not block SessionCount() or SessionHandle().
    session->Stop();
    delete session;
    // Sent once the session is gone, so a start that follows the reply does not meet START_BUSY
    // because of it.
    SendReply(m, 0);
    return 0;
}

int CPlayBackMdl::HandlePause(MODEL_MESSAGE *m)
{
    const PausePlaybackRequest pause = PausePlaybackRequest::Decode(*m);
    std::string key;
    CPlaybackSession *session = RequestKey(pause.sessionId, pause.mode, &key) ? Find(key) : nullptr;
    if (!session)
        return -1;
    // A session that refuses the pause gives 1, which sets it apart from the -1 for no session.
    if (!session->Pause())
        return 1;
    SendReply(m, 0);
    return 0;
}

int CPlayBackMdl::HandleSeek(MODEL_MESSAGE *m)
{
    const SeekPlaybackRequest seek = SeekPlaybackRequest::Decode(*m);
    bool restarted = false;
    // RequestKey is not used here because SeekFile and SeekTime need the whole registry record,
    // not just the key.
    if (IsFileSessionMode(seek.mode)) {
        Series_Play_Info_t request;
        if (!Registry()->FindFileSession(seek.sessionId, &request))
            return -1;
        CPlaybackSession *session = Find(SessionKey(request.deviceId, request.channel));
        restarted = session && session->SeekFile(seek.position, request, seek.restart != 0);
    } else {
        TIME_PLAY_INFO request;
        if (!Registry()->FindTimeSession(seek.sessionId, &request))
            return -1;
        CPlaybackSession *session = Find(SessionKey(request.deviceId, request.channel));
        restarted = session && session->SeekTime(seek.position, request, seek.restart != 0);
    }
    // Covers both a missing session and a seek that the session refused.
    if (!restarted)
        return -1;
    SendReply(m, 0);
    return 0;
}

int CPlayBackMdl::HandleSpeed(MODEL_MESSAGE *m)
{
    const PlaybackSpeedRequest speed = PlaybackSpeedRequest::Decode(*m);
    std::string key;
    // The request has a kind instead of a mode: 0 means a file session and any other value a time
    // session. The mode serves only to choose the registry lookup.
    const int mode = speed.kind == 0 ? PLAYBACK_MODE_FILE : PLAYBACK_MODE_TIME;
    CPlaybackSession *session = RequestKey(speed.sessionId, mode, &key) ? Find(key) : nullptr;
    if (!session || !session->SetSpeed(speed.direction, speed.level))
        return -1;
    SendReply(m, 0);
    return 0;
}

int CPlayBackMdl::HandleDecodePassword(MODEL_MESSAGE *m)
{
    const SetPlaybackDecodePasswordRequest request = SetPlaybackDecodePasswordRequest::Decode(*m);
    // Only kind 0 has a password to apply. The other kinds, a session the registry no longer knows
    // and a window without a stored password are answered with 0, as there is nothing to do.
    if (request.kind != 0) {
        SendReply(m, 0);
        return 0;
    }
    Series_Play_Info_t file;
    if (!Registry()->FindFileSession(request.sessionId, &file)) {
        SendReply(m, 0);
        return 0;
    }
    DEVICE_INFO device;
    if (!CDataCenter::GetInstance()->CopyDeviceInfo(file.deviceId, &device))
        return START_NO_DEVICE;
    CPlaybackSession *session = Find(SessionKey(file.deviceId, file.channel));
    if (!session)
        return START_NO_DEVICE;
    // A password can be applied only to a running transfer; an idle session has no handle.
    if (session->Handle() == 0)
        return -1;
    PLAYBACK_DECODE_PASSWORD stored;
    if (Registry()->GetDecodePassword(file.wndIndex, &stored) != 0) {
        SendReply(m, 0);
        return 0;
    }
    // The flag travels inside the password buffer at index 16, so the array must have at least 17
    // bytes.
    if (stored.flag != 0)
        stored.password[16] = 1;
    // Both windows arrive as numbers and are cast back here; they are only passed on, so they must
    // still exist when the session uses them.
    const bool applied = session->SetDecodePassword(stored.decodeKind, stored.password,
                                                    reinterpret_cast<QWidget *>(request.windowA),
                                                    WId(request.windowB));
    std::memset(stored.password, 0, sizeof stored.password);
    if (!applied)
        return -1;
    SendReply(m, 0);
    return 0;
}
