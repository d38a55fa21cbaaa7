/*
 * Plays, controls and stops recordings in the playback windows, and starts and stops downloads. A
 * remote play or download gets a session number, stores its request in the playback registry under
 * that number and posts a message that names the session; OnReply later finds the window or
 * download through it. Local files go straight to the window's decode channel, and PlayLocalFile
 * parks a file while a remote stop on that channel is unanswered. Window records are read and
 * changed inside CPlayWindows::Hold, which the operations nest when they call each other.
 */
#include "controllers/PlaybackHandle.h"

#include "app/GlobalContext.h"
#include "app/PlayWindows.h"
#include "app/GlobalFunc.h"
#include "app/InitLanguage.h"
#include "app/LogCategories.h"
#include "app/PlayWndInfo.h"
#include "app/messages/PlaybackMessages.h"
#include "media/DecodeChannel.h"
#include "media/DecodeChannelMgr.h"
#include "store/DataCenter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QThread>
#include <QTimer>

#include <mutex>

namespace {

// Guards g_instance. The file-end callback holds it too while it queues its work, so
// ReleaseInstance cannot delete the handle in the middle of that.
std::mutex g_instanceLock;
CPlaybackHandle *g_instance = nullptr;

CGlobalContext *Context()
{
    return CGlobalContext::GetInstance();
}

CPlaybackRegistry *Registry()
{
    return CPlaybackRegistry::GetInstance();
}

CPlayWndInfo *Window(int window)
{
    return Context()->PlayWindows()->Record(CPlayWindows::PLAYBACK, window);
}

// Accepts null, so a caller that gets true needs no null check of its own.
bool IsPlaying(const CPlayWndInfo *info)
{
    return info && (info->m_nPlayMode == CPlayWndInfo::PLAY_REMOTE ||
                    info->m_nPlayMode == CPlayWndInfo::PLAY_LOCAL_FILE);
}

// Null beyond either end of the list, which callers use as their end-of-list test: with 3 files,
// index 2 gives the last entry, while 3 and -1 give null.
const RECORD_FILE_INFO *Entry(const Series_Play_Info_t &request, int index)
{
    return index >= 0 && size_t(index) < request.files.size() ? &request.files[size_t(index)]
                                                              : nullptr;
}

// The played entry's size, local flag and span go into the window record.
void FillEntry(CPlayWndInfo *info, const RECORD_FILE_INFO &entry)
{
    info->m_nFileSize = entry.fileSize;
    info->m_nEntryLocal = entry.localFlag;
    info->m_nTimeStart = entry.startTime;
    info->m_nCurrentTime = entry.startTime;
    info->m_nTimeEnd = entry.endTime;
}

// linked is -1 for a window without a partner. The signal goes out for it as well, so a receiver
// has to accept a number that is no window.
void ResetButtons(CPlaybackHandle *handle, int window, int linked)
{
    emit handle->sig_resetWindow(window);
    emit handle->sig_resetWindow(linked);
}

// Index into the time bar, which has one element per second: 01:02:03 gives 3723.
int SecondOfDay(const QDateTime &time)
{
    return time.time().hour() * 3600 + time.time().minute() * 60 + time.time().second();
}

} // namespace

// Makes the handle if nothing has asked for it yet, and gives it its sink. GetInstance may have
// made it earlier without one; requests posted in between were dropped with a warning. A second
// call ends the program, as the outlet takes one sink only.
CPlaybackHandle *CPlaybackHandle::Create(ModelRequestSink sink)
{
    CPlaybackHandle *handle = GetInstance();
    if (!handle->m_outlet.Attach(std::move(sink)))
        qFatal("the playback handle was made twice");
    return handle;
}

CPlaybackHandle *CPlaybackHandle::GetInstance()
{
    std::lock_guard<std::mutex> lock(g_instanceLock);
    if (!g_instance) {
        // A QObject can be moved to another thread only from the thread it lives in, so the move
        // has to happen here, by the thread that has just made it.
        g_instance = new CPlaybackHandle;
        // File-end reports are handled on the application's thread, whoever made the handle.
        if (QCoreApplication *app = QCoreApplication::instance())
            g_instance->moveToThread(app->thread());
    }
    return g_instance;
}

// Deletes under the lock: a file-end callback has either queued its work already, which Qt
// discards together with the object, or it finds g_instance changed and returns. A later
// GetInstance makes a fresh handle that has no sink.
void CPlaybackHandle::ReleaseInstance()
{
    std::lock_guard<std::mutex> lock(g_instanceLock);
    delete g_instance;
    g_instance = nullptr;
}

// The sequence number is written into the message that is posted; the copy takes it and the
// caller's message stays unchanged. False means there is no sink, so no answer will come and
// nothing may wait for one.
bool CPlaybackHandle::Post(const MODEL_MESSAGE_HEAD &message)
{
    MODEL_MESSAGE_HEAD copy = message;
    return GetInstance()->m_outlet.Post(&copy, "playback handle");
}

// Window n decodes on channel kFirstDecodeChannel + n. OnLocalFileEnd takes the same offset off
// the port to get back to the window.
CDecodeChannel *CPlaybackHandle::Channel(int window)
{
    return CDecodeChannelMgr::GetInstance()->GetChannel(kFirstDecodeChannel + window);
}

// In a pair the primary window's channel holds the picture, so the other window is answered with
// its partner. A window without a partner is its own picture window, whatever its m_byPrimary
// says.
CPlayWndInfo *CPlaybackHandle::PictureWindow(CPlayWndInfo *info)
{
    return info->m_pPartner && !info->m_byPrimary ? info->m_pPartner : info;
}

void CPlaybackHandle::ResetPair(CPlayWndInfo *info)
{
    // Reset unpairs both records, so the partner is taken first.
    CPlayWndInfo *partner = info->m_pPartner;
    if (partner)
        partner->Reset();
    info->Reset();
}

// The requests use -1 for "no partner". It comes back with the stop's reply, where
// ResetStoppedWindow ignores it.
int CPlaybackHandle::LinkedNumber(const CPlayWndInfo *info)
{
    return info && info->m_pPartner ? info->m_pPartner->m_nWndNo : -1;
}

// Channels below the device's ExtChannel give 1, the others 0: with ExtChannel 4, channels 0 to 3
// give 1 and channel 4 gives 0. A device that is not found is treated as having an ExtChannel of
// 0.
int CPlaybackHandle::DigitalChannelFlag(int deviceId, int channel)
{
    DEVICE_INFO device;
    const int extChannel =
        CDataCenter::GetInstance()->CopyDeviceInfo(deviceId, &device) ? device.ExtChannel : 0;
    return channel < extChannel ? 1 : 0;
}

void CPlaybackHandle::EmitIfActive(int window)
{
    if (window == Context()->m_nActivePlaybackWnd.load())
        emit sig_activeWnd(window);
}

// ---- search ------------------------------------------------------------------------------

void CPlaybackHandle::QueryRecordFiles(int queryId)
{
    Post(QueryRecordFilesRequest{queryId}.Encode());
}

// ---- remote playback and download --------------------------------------------------------

bool CPlaybackHandle::PlayRecordFile(Series_Play_Info_t &request)
{
    const int digital = DigitalChannelFlag(request.deviceId, request.channel);
    return CPlayWindows::Hold([&] {
        // The old play is stopped while the record still names its session. Once the fields below
        // are filled, that session could no longer be found from the window.
        StopWindow(request.wndIndex);

        request.sessionId = Context()->NextSequenceNumber();
        // Stored before the post, because the start request carries the session number but no
        // window and no file list. OnStartReply finds the window through this copy.
        Registry()->StoreFileSession(request.sessionId, request);

        if (CPlayWndInfo *info = Window(request.wndIndex)) {
            info->m_nDeviceId = request.deviceId;
            info->m_nChannel = request.channel;
            if (const RECORD_FILE_INFO *entry = Entry(request, request.fileIndex))
                FillEntry(info, *entry);
            info->m_nSessionId = request.sessionId;
            info->m_nPlayMode = CPlayWndInfo::PLAY_REMOTE;
            info->m_nPlayStatus = 1;
            info->m_nTimePlayMarker = 0;
            info->m_byChannelCount = uint8_t(digital);
        }
        StartPlaybackRequest start;
        start.sessionId = request.sessionId;
        start.mode = PLAYBACK_MODE_FILE;
        start.byTimeInFile = 1;
        Post(start.Encode());
        return true;
    });
}

// The caller gets the new session number back in request, and the download signals of OnStartReply
// name it. True does not say that the download has begun; those signals tell that.
bool CPlaybackHandle::DownloadRecordFile(Series_Play_Info_t &request, const QString &savePath)
{
    request.sessionId = Context()->NextSequenceNumber();
    Registry()->StoreFileSession(request.sessionId, request);
    Post(
        StartPlaybackRequest{request.sessionId, PLAYBACK_MODE_DOWNLOAD_FILE, 0, savePath}.Encode());
    return true;
}

// Plays a span of time in a window. The session number, the record's window number and the widget
// key are written back into request before it is stored, so the caller's copy and the stored one
// agree. An unknown window returns false with nothing stopped, stored or sent.
bool CPlaybackHandle::PlayByTime(TIME_PLAY_INFO &request)
{
    const int digital = DigitalChannelFlag(request.deviceId, request.channel);
    return CPlayWindows::Hold([&] {
        CPlayWndInfo *info = Window(request.wndIndex);
        if (!info)
            return false;
        StopWindow(request.wndIndex);

        request.sessionId = Context()->NextSequenceNumber();
        request.wndIndex = info->m_nWndNo;
        request.wndKey = quintptr(info->m_pWnd);

        info->m_nDeviceId = request.deviceId;
        info->m_nChannel = request.channel;
        info->m_nTimeStart = request.spanStart;
        info->m_nTimeEnd = request.spanEnd;
        info->m_nSessionId = request.sessionId;
        info->m_byChannelCount = uint8_t(digital);
        info->m_nPlayMode = CPlayWndInfo::PLAY_REMOTE;
        // StopWindow, SeekPlayback and PausePlayback choose between the time mode and the file
        // mode by this flag.
        info->m_byByTime = 1;
        info->m_nPlayStatus = 1;
        // Sent as the kind of a speed request: 1 for a play by time, 0 for a play by file.
        info->m_nTimePlayMarker = 1;
        info->m_byStartPending = 1;

        Registry()->StoreTimeSession(request.sessionId, request);

        // The bar starts grey throughout, and only a search result kept for this device and
        // channel is painted over it. The day painted is the one on which the span starts, even if
        // the span ends on a later one.
        std::vector<QRgb> bar(size_t(CPlayWndInfo::kTimeBarSeconds), qRgb(128, 128, 128));
        RecordQueryResult found;
        if (Registry()->FindRecordFile(request.deviceId, request.channel, &found))
            PaintTimeBar(found, bar.data(),
                         QDateTime::fromSecsSinceEpoch(request.spanStart).date());
        info->SetTimeBarData(bar.data());

        StartPlaybackRequest start;
        start.sessionId = request.sessionId;
        start.mode = PLAYBACK_MODE_TIME;
        Post(start.Encode());
        return true;
    });
}

bool CPlaybackHandle::DownloadByTime(TIME_PLAY_INFO &request, const QString &savePath)
{
    request.sessionId = Context()->NextSequenceNumber();
    Registry()->StoreTimeSession(request.sessionId, request);
    Post(
        StartPlaybackRequest{request.sessionId, PLAYBACK_MODE_DOWNLOAD_TIME, 0, savePath}.Encode());
    return true;
}

// Each window is played by itself; the flag then makes SeekTimePlayback move the remote windows
// together. An empty list leaves the flag as it was. StopAllWindows clears it, stopping a single
// window does not.
void CPlaybackHandle::StartMultiTimePlayback(QList<TIME_PLAY_INFO> &requests)
{
    for (TIME_PLAY_INFO &request : requests) {
        PlayByTime(request);
        m_bMultiPlay = true;
    }
}

// Stops a file session or, with stopOnly false, moves it on to the next entry of its list under
// the same session number. False means that nothing was sent: the session is not stored, or the
// window shows another one by now.
bool CPlaybackHandle::StopFilePlayback(int sessionId, bool stopOnly, int followSessionId,
                                       bool noFollow)
{
    Series_Play_Info_t request;
    if (!Registry()->FindFileSession(sessionId, &request))
        return false;
    return CPlayWindows::Hold([&] {
        CPlayWndInfo *info = Window(request.wndIndex);
        if (!info || info->m_nSessionId != sessionId)
            return false;

        // Filled before the records are reset, since the window number and the partner are read
        // from them.
        StopPlaybackRequest stop;
        stop.sessionId = sessionId;
        stop.mode = PLAYBACK_MODE_FILE;
        stop.noFollow = noFollow ? 1 : 0;
        stop.linkedWindow = LinkedNumber(info);
        stop.stopOnly = stopOnly ? 1 : 0;
        stop.followSessionId = followSessionId;
        stop.windowNumber = info->m_nWndNo;
        const bool posted = Post(stop.Encode());

        // Moving on past the end of the list would read an entry that does not exist: the window
        // stops instead.
        const int next = request.fileIndex + 1;
        // With 3 files, index 1 moves on to 2, while index 2 would need 3, which Entry answers
        // with null.
        const RECORD_FILE_INFO *entry = Entry(request, next);
        if (stopOnly || !entry) {
            // Without a sink no answer comes, and a wait noted here would hold back the window's
            // next local file until the time limit.
            if (posted)
                NoteStopPosted(info->m_nWndNo, sessionId);
            ResetPair(info);
            return true;
        }

        // The start request names the session but no entry, so the stored index has to move before
        // the start is posted.
        Registry()->UpdateFileSession(sessionId,
                                      [next](Series_Play_Info_t &r) { r.fileIndex = next; });
        // Both windows of a pair show the next entry, and both begin it at normal speed.
        for (CPlayWndInfo *w : {info, info->m_pPartner}) {
            if (!w)
                continue;
            w->m_nSpeed = CPlayWndInfo::kNormalSpeed;
            FillEntry(w, *entry);
        }
        StartPlaybackRequest start;
        start.sessionId = sessionId;
        start.mode = PLAYBACK_MODE_FILE;
        start.byTimeInFile = 1;
        Post(start.Encode());
        return true;
    });
}

// Works like StopFilePlayback, but a time session has no next entry to move on to: the window is
// reset here, and OnStopReply removes the stored request.
bool CPlaybackHandle::StopTimePlayback(int sessionId, int followSessionId, bool noFollow)
{
    TIME_PLAY_INFO request;
    if (!Registry()->FindTimeSession(sessionId, &request))
        return false;
    return CPlayWindows::Hold([&] {
        CPlayWndInfo *info = Window(request.wndIndex);
        if (!info || info->m_nSessionId != sessionId)
            return false;

        StopPlaybackRequest stop;
        stop.sessionId = sessionId;
        stop.mode = PLAYBACK_MODE_TIME;
        stop.noFollow = noFollow ? 1 : 0;
        stop.linkedWindow = LinkedNumber(info);
        stop.followSessionId = followSessionId;
        stop.windowNumber = info->m_nWndNo;
        if (Post(stop.Encode()))
            NoteStopPosted(info->m_nWndNo, sessionId);
        ResetPair(info);
        return true;
    });
}

// No window takes part, so the window fields keep their defaults. The stored request stays until
// the reply arrives, and OnStopReply removes it then.
bool CPlaybackHandle::StopFileDownload(int sessionId)
{
    StopPlaybackRequest stop;
    stop.sessionId = sessionId;
    stop.mode = PLAYBACK_MODE_DOWNLOAD_FILE;
    Post(stop.Encode());
    return true;
}

bool CPlaybackHandle::StopTimeDownload(int sessionId)
{
    StopPlaybackRequest stop;
    stop.sessionId = sessionId;
    stop.mode = PLAYBACK_MODE_DOWNLOAD_TIME;
    Post(stop.Encode());
    return true;
}

// Ends whatever the window is doing: it drops a parked file, posts the stop of a remote session,
// or closes a local file on its channel at once. After a remote stop the channel still counts as
// taken until the answer comes (see NoteStopPosted).
void CPlaybackHandle::StopWindow(int window)
{
    CPlayWindows::Hold([&] {
        // A file that waits for the window's decode channel is not opened after a stop.
        DropWaitingFile(window);
        CPlayWndInfo *info = Window(window);
        // A window whose file is still parked is idle by its record, so the drop above has to come
        // before this test.
        if (!IsPlaying(info))
            return;
        // The two remote stops reset the pair themselves. stopOnly is true for a file session,
        // which would otherwise go on with its next entry.
        if (info->m_nPlayMode == CPlayWndInfo::PLAY_REMOTE) {
            if (info->m_byByTime)
                StopTimePlayback(info->m_nSessionId, 0, false);
            else
                StopFilePlayback(info->m_nSessionId, true, 0, false);
            return;
        }
        // A local file: the file request stays stored (a chain may go on with it).
        if (CDecodeChannel *channel = Channel(info->m_nWndNo)) {
            bool &recording = m_recording[size_t(info->m_nWndNo)];
            // The flag comes from SetClipRecord. A running recording is ended first, while the
            // channel still plays the file.
            if (recording) {
                channel->StopDataRecord(0);
                recording = false;
            }
            channel->StopPlay(0, 1);
            channel->CloseFile(0);
        }
        ResetPair(info);
    });
}

void CPlaybackHandle::StopAllWindows()
{
    for (int window = 0; window < kWindows; ++window)
        StopWindow(window);
    m_bMultiPlay = false;
}

// ---- control -----------------------------------------------------------------------------

bool CPlaybackHandle::SeekPlayback(int window, int position)
{
    // A remote seek passes position on as it is. For a local file it counts in thousandths, so 250
    // becomes 0.25, and it goes to the channel that holds the pair's picture. An idle window
    // returns true with nothing done.
    return CPlayWindows::Hold([&] {
        CPlayWndInfo *info = Window(window);
        if (!IsPlaying(info))
            return true;
        if (info->m_nPlayMode == CPlayWndInfo::PLAY_REMOTE) {
            SeekPlaybackRequest seek;
            seek.sessionId = info->m_nSessionId;
            seek.mode = info->m_byByTime ? PLAYBACK_MODE_TIME : PLAYBACK_MODE_FILE;
            seek.linkedWindow = LinkedNumber(info);
            seek.restart = 1;
            seek.position = position;
            seek.windowNumber = info->m_nWndNo;
            Post(seek.Encode());
        } else if (CDecodeChannel *channel = Channel(PictureWindow(info)->m_nWndNo)) {
            channel->SetPlayPos(0, float(position / 1000.0));
        }
        return true;
    });
}

bool CPlaybackHandle::SeekTimePlayback(const TIME_PLAY_INFO &request)
{
    return CPlayWindows::Hold([&] {
        // When several windows play together, each remote one gets the new start time in its
        // stored session and then a seek of its own. The seek is given no time, so the session has
        // to be changed before the post. A window that plays by file has no time session under its
        // number and is passed over.
        if (m_bMultiPlay) {
            bool sent = false;
            for (int window = 0; window < kWindows; ++window) {
                CPlayWndInfo *info = Window(window);
                if (!info || info->m_nPlayMode != CPlayWndInfo::PLAY_REMOTE)
                    continue;
                const qint64 playStart = request.playStart;
                if (!Registry()->UpdateTimeSession(
                        info->m_nSessionId,
                        [playStart](TIME_PLAY_INFO &r) { r.playStart = playStart; }))
                    continue;
                SeekPlaybackRequest seek;
                seek.sessionId = info->m_nSessionId;
                seek.mode = PLAYBACK_MODE_TIME;
                seek.linkedWindow = LinkedNumber(info);
                seek.windowNumber = info->m_nWndNo;
                Post(seek.Encode());
                sent = true;
            }
            // True when at least one window was sent a seek.
            return sent;
        }
        // A single seek takes its session from the request and works without a window record too:
        // LinkedNumber then gives -1, and the request's own window number is sent.
        const CPlayWndInfo *info = Window(request.wndIndex);
        SeekPlaybackRequest seek;
        seek.sessionId = request.sessionId;
        seek.mode = PLAYBACK_MODE_TIME;
        seek.linkedWindow = LinkedNumber(info);
        seek.windowNumber = info ? info->m_nWndNo : request.wndIndex;
        Post(seek.Encode());
        return true;
    });
}

bool CPlaybackHandle::PausePlayback(int window)
{
    return CPlayWindows::Hold([&] {
        CPlayWndInfo *info = Window(window);
        if (!IsPlaying(info))
            return true;
        if (info->m_nPlayMode == CPlayWndInfo::PLAY_REMOTE) {
            // Status 1 is playing and 2 is paused. The remote request is a toggle, and the record
            // changes at once, without waiting for an answer.
            info->m_nPlayStatus = info->m_nPlayStatus == 2 ? 1 : 2;
            if (info->m_pPartner)
                info->m_pPartner->CopyState(*info);
            Post(PausePlaybackRequest{info->m_nSessionId,
                                      info->m_byByTime ? PLAYBACK_MODE_TIME : PLAYBACK_MODE_FILE}
                     .Encode());
            return true;
        }
        // For a local file the status changes only after the channel has accepted the call, so a
        // refused pause leaves the record as it was.
        const bool pause = info->m_nPlayStatus == 1;
        CDecodeChannel *channel = Channel(PictureWindow(info)->m_nWndNo);
        if (channel && channel->PlayPause(0, pause)) {
            info->m_nPlayStatus = pause ? 2 : 1;
            if (info->m_pPartner)
                info->m_pPartner->CopyState(*info);
        }
        return true;
    });
}

// Turns a speed value into the level and direction of a speed request. 1024 is level 0; each
// doubling adds a level with direction 1, each halving adds one with direction 0. So 4096 gives
// level 2, direction 1, and 256 gives level 2, direction 0. A value outside the table returns
// false and leaves both outputs untouched.
bool CPlaybackHandle::SpeedLevel(int speed, int *level, int *direction)
{
    static const struct
    {
        int speed, level, direction;
    } kTable[] = {
        {8192, 3, 1}, {4096, 2, 1}, {2048, 1, 1}, {1024, 0, 1},
        {512, 1, 0},  {256, 2, 0},  {128, 3, 0},
    };
    for (const auto &row : kTable) {
        if (row.speed == speed) {
            *level = row.level;
            *direction = row.direction;
            return true;
        }
    }
    return false;
}

// One step doubles or halves the speed: 1024 becomes 2048 or 512. An idle or paused window, or one
// already at the limit on that side, returns false and keeps its speed.
bool CPlaybackHandle::ChangeSpeed(int window, bool faster)
{
    return CPlayWindows::Hold([&] {
        CPlayWndInfo *info = Window(window);
        if (!IsPlaying(info))
            return false;
        if (info->m_nSpeed == (faster ? kMaxSpeed : kMinSpeed) || info->m_nPlayStatus == 2)
            return false;
        // A remote play is changed in two places: by the request posted here, and on the decode
        // channel below, which a local file uses as well.
        if (info->m_nPlayMode == CPlayWndInfo::PLAY_REMOTE) {
            const int speed = faster ? info->m_nSpeed * 2 : info->m_nSpeed / 2;
            PlaybackSpeedRequest request;
            request.sessionId = info->m_nSessionId;
            request.kind = info->m_nTimePlayMarker;
            if (SpeedLevel(speed, &request.level, &request.direction))
                Post(request.Encode());
        }
        CDecodeChannel *channel = Channel(info->m_nWndNo);
        if (!channel)
            return false;
        if (faster)
            channel->PlayFast(0);
        else
            channel->PlaySlow(0);
        // Both records of a pair take the step, so that their speeds stay equal.
        for (CPlayWndInfo *w : {info, info->m_pPartner}) {
            if (w)
                w->m_nSpeed = faster ? w->m_nSpeed * 2 : w->m_nSpeed / 2;
        }
        return true;
    });
}

bool CPlaybackHandle::PlayFast(int window)
{
    return ChangeSpeed(window, true);
}

bool CPlaybackHandle::PlaySlow(int window)
{
    return ChangeSpeed(window, false);
}

// True comes only from PlaySound. Switching off returns false although it was done, so false is
// not a sign of an error.
bool CPlaybackHandle::SetSound(int window, bool on)
{
    return CPlayWindows::Hold([&] {
        CPlayWndInfo *info = Window(window);
        if (!info)
            return false;
        CDecodeChannel *channel = Channel(info->m_nWndNo);
        if (IsPlaying(info) && channel) {
            if (!on) {
                StopAllSound();
                info->m_bySound = 0;
                return false;
            }
            // Sound is not switched on while a talk device is set; the window's sound flag then
            // stays as it was.
            if (Context()->m_nTalkDevice.load() != 0)
                return false;
            StopAllSound();
            info->m_bySound = 1;
            return channel->PlaySound(0);
        }
        // Switching off works from an idle window too, switching on does nothing there.
        if (info->m_nPlayMode == CPlayWndInfo::PLAY_IDLE && !on)
            StopAllSound();
        return false;
    });
}

// Ten steps of 6553 cover the range: level 10 becomes 65530, which still fits the 16 bits that
// GetVolume reads back.
bool CPlaybackHandle::SetVolume(int window, int volume)
{
    return CPlayWindows::Hold([&] {
        CPlayWndInfo *info = Window(window);
        CDecodeChannel *channel = IsPlaying(info) ? Channel(info->m_nWndNo) : nullptr;
        return channel ? channel->SetVolume(0, volume * 6553) : false;
    });
}

int CPlaybackHandle::GetVolume(int window)
{
    return CPlayWindows::Hold([&] {
        CPlayWndInfo *info = Window(window);
        CDecodeChannel *channel = IsPlaying(info) ? Channel(info->m_nWndNo) : nullptr;
        // A window that is idle or has no channel reads as the lowest level.
        if (!channel)
            return 1;
        // Undoes SetVolume, whose products fall just short of a tenth of the range. Level 5 was
        // set as 32765; 327650 / 65535 is 4, and adding one gives 5 again. A full 65535 gives 10
        // and is not raised further, and 0 reads as level 1.
        const int value = int(quint16(channel->GetVolume(0)));
        const int level = value * 10 / 65535;
        return level < 10 ? level + 1 : 10;
    });
}

bool CPlaybackHandle::CapturePicture(int window, const QString &file, int pictureType)
{
    return CPlayWindows::Hold([&] {
        CPlayWndInfo *info = Window(window);
        CDecodeChannel *channel = info ? Channel(PictureWindow(info)->m_nWndNo) : nullptr;
        // The UTF-8 bytes are a temporary that lives until the end of this statement, so the
        // pointer is valid for the call and no longer.
        return channel ? channel->CatchPic(0, file.toUtf8().constData(), pictureType) : false;
    });
}

bool CPlaybackHandle::SetClipRecord(int window, const QString &file, int type, bool on)
{
    return CPlayWindows::Hold([&] {
        CPlayWndInfo *info = Window(window);
        if (!info)
            return false;
        // The clip is taken from the channel that holds the picture, and the flag is kept under
        // that window's number. The number is checked against kWindows below because it indexes
        // m_recording.
        const int picture = PictureWindow(info)->m_nWndNo;
        CDecodeChannel *channel = Channel(picture);
        if (!channel || picture < 0 || picture >= kWindows)
            return false;
        m_recording[size_t(picture)] = on;
        return on ? channel->StartDataRecord(0, file.toUtf8().constData(), type)
                  : channel->StopDataRecord(0);
    });
}

// ---- local files -------------------------------------------------------------------------

bool CPlaybackHandle::PlayLocalFile(Series_Play_Info_t request, bool newSession)
{
    // True means that the file plays or is parked for its channel. A parked file can still fail
    // when it is opened later.
    bool result = false;
    CPlayWindows::Hold([&] {
        CPlayWndInfo *info = Window(request.wndIndex);
        if (info) {
            // With newSession false the request keeps its number. This is so for the next file of
            // a chain, a follow-up and a parked file, whose sessions are stored already.
            if (newSession) {
                request.sessionId = Context()->NextSequenceNumber();
                Registry()->StoreFileSession(request.sessionId, request);
            }
            // Has to run before the test below: stopping a remote play is what sets
            // stoppingSession.
            StopWindow(request.wndIndex);

            // The channel is still the playback model's: the file is opened once the model has
            // answered the stop (it would refuse a stream's port, and its stop would then close
            // the channel under the file).
            const int number = info->m_nWndNo;
            if (number >= 0 && number < kWindows &&
                m_channelWait[size_t(number)].stoppingSession != 0) {
                ChannelWait &wait = m_channelWait[size_t(number)];
                wait.file = request;
                wait.hasFile = true;
                // The new serial ties the timer to this file. An older timer or queued opening
                // finds a different number and does nothing.
                ArmChannelWait(number, ++wait.serial);
                qCDebug(lcGui) << "window" << number << "opens its file once session"
                               << wait.stoppingSession << "has stopped";
                result = true;
                return;
            }

            const RECORD_FILE_INFO *entry = Entry(request, request.fileIndex);
            CDecodeChannel *channel = Channel(info->m_nWndNo);
            if (entry && channel) {
                // The name sits in a fixed array and may fill it without a terminator, so its
                // length is bounded by the size of the array.
                const QByteArray name(entry->fileName,
                                      int(qstrnlen(entry->fileName, sizeof(entry->fileName))));
                if (channel->OpenFileEx(0, request.decoderCode, name.constData())) {
                    Registry()->SetFileSessionFactory(request.sessionId, channel->GetDecodeFac());
                    channel->AddWnd(reinterpret_cast<QWidget *>(request.wndKey),
                                    WId(request.wndHandle));
                    result = channel->StartPlay(WId(request.wndHandle));
                    if (result) {
                        // Set only once the play has started. The handle goes along as user, which
                        // PlaybackFileEndCallback compares with the current instance.
                        channel->SetFileEndCallBack(0, &CPlaybackHandle::PlaybackFileEndCallback,
                                                    this);
                        info->m_bySound = 1;
                        info->m_nPlayMode = CPlayWndInfo::PLAY_LOCAL_FILE;
                        info->m_nSessionId = request.sessionId;
                        info->m_nPlayStatus = 1;
                        info->m_byChannelCount = 1;
                    } else {
                        // A file that will not play is not left open on the channel.
                        channel->CloseFile(0);
                    }
                }
            }
        }
    });
    // Emitted after the hold has ended, so a slot called directly does not run with the window
    // records held. It is also emitted for a parked file and for one that failed.
    EmitIfActive(request.wndIndex);
    return result;
}

bool CPlaybackHandle::SetLocalFileDecodePassword(int window, const QByteArray &password)
{
    return CPlayWindows::Hold([&] {
        CPlayWndInfo *info = Window(window);
        if (!info || info->m_nPlayMode != CPlayWndInfo::PLAY_LOCAL_FILE)
            return false;
        CDecodeChannel *channel = Channel(info->m_nWndNo);
        if (!channel)
            return false;
        // A second wrong password must be told as the first was.
        CDecodeChannelMgr::GetInstance()->ForgetDecodeError(channel->GetPort());
        return channel->SetDecodePassword(password.constData());
    });
}

bool CPlaybackHandle::LocalFileWaitsForDecodePassword(int window)
{
    return CPlayWindows::Hold([&] {
        CPlayWndInfo *info = Window(window);
        if (!info || info->m_nPlayMode != CPlayWndInfo::PLAY_LOCAL_FILE)
            return false;
        CDecodeChannel *channel = Channel(info->m_nWndNo);
        return channel && channel->WaitsForDecodePassword();
    });
}

void CPlaybackHandle::PlaybackFileEndCallback(int port, void *user)
{
    if (!user)
        return;
    // The play library's thread: the window records and the channel are dealt with on the
    // handle's thread, and only while the handle exists.
    std::lock_guard<std::mutex> lock(g_instanceLock);
    // user is compared but not followed as a pointer, since the handle it names may be deleted
    // already.
    if (g_instance != user)
        return;
    CPlaybackHandle *handle = g_instance;
    QMetaObject::invokeMethod(
        handle, [handle, port] { handle->OnLocalFileEnd(port); }, Qt::QueuedConnection);
}

void CPlaybackHandle::OnLocalFileEnd(int port)
{
    const int window = port - kFirstDecodeChannel;
    Series_Play_Info_t request;
    int linked = -1;
    int number = 0;
    const bool next = CPlayWindows::Hold([&] {
        CPlayWndInfo *info = Window(window);
        if (!info || info->m_nPlayMode == CPlayWndInfo::PLAY_IDLE)
            return false;
        const int session = info->m_nSessionId;
        int oldIndex = 0;
        // The index moves on in the stored session, so the copy read next names the following
        // file. With 2 files, old index 0 gives 1 < 2 and the chain goes on; old index 1 gives 2 <
        // 2 and it ends, with the window stopped in both cases.
        if (!Registry()->UpdateFileSession(
                session, [&oldIndex](Series_Play_Info_t &r) { oldIndex = r.fileIndex++; }))
            return false;
        Registry()->FindFileSession(session, &request);
        // StopWindow breaks the pair, so both numbers are taken before it.
        linked = LinkedNumber(info);
        number = info->m_nWndNo;
        StopWindow(window);
        ResetButtons(this, number, linked);
        return size_t(oldIndex) + 1 < request.files.size();
    });
    if (!next)
        return;
    PlayLocalFile(request, false);
}

// ---- replies and events ------------------------------------------------------------------

int CPlaybackHandle::OnReply(const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply)
{
    // The request tells the operation, session and mode, the reply tells the result. Replies to
    // other commands need nothing here.
    if (request.command == CMD_START_PLAYBACK)
        OnStartReply(request, reply);
    else if (request.command == CMD_STOP_PLAYBACK)
        OnStopReply(request);
    return 0;
}

void CPlaybackHandle::OnStartReply(const MODEL_MESSAGE_HEAD &request,
                                   const MODEL_MESSAGE_HEAD &reply)
{
    const StartPlaybackRequest start = StartPlaybackRequest::Decode(request);
    const int session = start.sessionId;
    const int result = reply.result;

    // A download has no window: its outcome goes out as signals under the session number, and the
    // window part below is skipped.
    if (start.mode == PLAYBACK_MODE_DOWNLOAD_FILE || start.mode == PLAYBACK_MODE_DOWNLOAD_TIME) {
        CInitLanguage *language = CInitLanguage::GetInstance();
        int state = -1;
        QString text;
        if (result == 0) {
            state = 1;
            text = language->Translate(QStringLiteral("Playback.Down Loading"));
        } else {
            // A failed start ends this session. Another try needs a stored request again, and
            // DownloadRecordFile and DownloadByTime store one under a new number.
            if (start.mode == PLAYBACK_MODE_DOWNLOAD_FILE)
                Registry()->RemoveFileSession(session);
            else
                Registry()->RemoveTimeSession(session);
            // The save path is left alone: the session removes a file only when it made it, so
            // a file that was there before a failed start survives.
            // The channel busy, no file the download could be written into, or the device
            // refusing it: failed, saying why. A start that met no answer is the queue's to try
            // again; any other failure waits for the next try.
            if (result == PLAYBACK_START_BUSY || result == PLAYBACK_START_NO_FILE ||
                result == PLAYBACK_START_REFUSED) {
                emit sig_downloadFailed(session, StartPlaybackReply::Decode(reply).failure);
                return;
            }
            if (result == PLAYBACK_START_NO_ANSWER) {
                emit sig_downloadNotAnswered(session);
                return;
            }
            if (result < 0) {
                state = 0;
                text = language->Translate(QStringLiteral("Playback.Waiting"));
            }
        }
        if (state >= 0)
            emit sig_downloadStatus(session, state, text);
        return;
    }

    int window = -1;
    if (start.mode == PLAYBACK_MODE_TIME) {
        TIME_PLAY_INFO time;
        // A session that is no longer stored, for example because the reply to its stop has
        // removed it, leaves the windows alone.
        if (!Registry()->FindTimeSession(session, &time))
            return;
        window = time.wndIndex;
    } else {
        Series_Play_Info_t file;
        if (!Registry()->FindFileSession(session, &file))
            return;
        window = file.wndIndex;
    }
    CPlayWindows::Hold([&] {
        CPlayWndInfo *info = Window(window);
        if (info && start.mode == PLAYBACK_MODE_TIME)
            info->m_byStartPending = 0;
        // The window is cleared only if it still shows this session: when session 7 fails after
        // the window has gone on to session 8, the record of 8 stays. The partner is tested by
        // itself, and it is reset first because Reset unpairs the two.
        if (result != 0) {
            if (info && info->m_nSessionId == session) {
                if (info->m_pPartner && info->m_pPartner->m_nSessionId == session)
                    info->m_pPartner->Reset();
                info->Reset();
            }
            if (start.mode == PLAYBACK_MODE_TIME)
                Registry()->RemoveTimeSession(session);
            else
                Registry()->RemoveFileSession(session);
        }
    });
    EmitIfActive(window);
}

void CPlaybackHandle::OnStopReply(const MODEL_MESSAGE_HEAD &request)
{
    const StopPlaybackRequest stop = StopPlaybackRequest::Decode(request);
    if (stop.mode == PLAYBACK_MODE_FILE || stop.mode == PLAYBACK_MODE_TIME) {
        // Both numbers were put into the request before the pair was broken; the records can no
        // longer tell which windows belonged together.
        ResetStoppedWindow(stop.windowNumber, stop.sessionId);
        ResetStoppedWindow(stop.linkedWindow, stop.sessionId);
        // Before a follow-up plays: the model has let the decode channel go.
        OnChannelReleased(stop.windowNumber, stop.sessionId);
    }
    switch (stop.mode) {
    // With stopOnly 0 the stored request stays, because the start that StopFilePlayback posts
    // right behind the stop runs under the same session number.
    case PLAYBACK_MODE_FILE:
    case PLAYBACK_MODE_DOWNLOAD_FILE:
        // A stopped download is over: its request goes with it.
        if (stop.stopOnly || stop.mode == PLAYBACK_MODE_DOWNLOAD_FILE) {
            Registry()->RemoveFileSession(stop.sessionId);
            FollowUp(request);
        }
        break;
    case PLAYBACK_MODE_TIME:
    case PLAYBACK_MODE_DOWNLOAD_TIME:
        // A time session has no entries to move on to, so its stop ends it without a further
        // condition.
        Registry()->RemoveTimeSession(stop.sessionId);
        FollowUp(request);
        break;
    default:
        break;
    }
}

// Puts the buttons back to idle unless the window plays another session by now: a late answer for
// session 7 must not reset the buttons of session 8. The hold ends before the signal is emitted.
void CPlaybackHandle::ResetStoppedWindow(int window, int sessionId)
{
    if (window < 0 || window >= kWindows)
        return;
    const bool shown = CPlayWindows::Hold([&] {
        const CPlayWndInfo *info = Window(window);
        return info && info->m_nPlayMode != CPlayWndInfo::PLAY_IDLE &&
               info->m_nSessionId != sessionId;
    });
    if (!shown)
        emit sig_resetWindow(window);
}

// Marks the window's decode channel as still in use by the model. There is one slot per window,
// and a later stop overwrites an earlier one, so the wait is for the latest. Callers run inside
// the hold.
void CPlaybackHandle::NoteStopPosted(int window, int sessionId)
{
    if (window >= 0 && window < kWindows)
        m_channelWait[size_t(window)].stoppingSession = sessionId;
}

void CPlaybackHandle::OnChannelReleased(int window, int sessionId)
{
    if (window < 0 || window >= kWindows)
        return;
    unsigned serial = 0;
    const bool waiting = CPlayWindows::Hold([&] {
        ChannelWait &wait = m_channelWait[size_t(window)];
        // With stops of sessions 5 and 6 unanswered the slot holds 6: the answer to 5 changes
        // nothing, the answer to 6 frees the channel.
        if (wait.stoppingSession != sessionId)
            return false; // an earlier stop of the window: a later one is still outstanding
        wait.stoppingSession = 0;
        // Read in the same hold as hasFile, so the queued opening is bound to the file that waits
        // now. If a stop or another file comes in between, the serial no longer matches.
        serial = wait.serial;
        return wait.hasFile;
    });
    if (waiting)
        QMetaObject::invokeMethod(
            this, [this, window, serial] { PlayWaitingFile(window, serial, false); },
            Qt::QueuedConnection);
}

// Callers run inside the hold. The serial moves on even when no file waits, which cancels the
// timers and queued openings already under way. stoppingSession is left alone, because the channel
// stays taken until the stop is answered.
void CPlaybackHandle::DropWaitingFile(int window)
{
    if (window < 0 || window >= kWindows)
        return;
    ChannelWait &wait = m_channelWait[size_t(window)];
    wait.hasFile = false;
    wait.file = Series_Play_Info_t();
    ++wait.serial;
}

// Opens a parked file once, for whichever comes first, the answer to the stop or the time limit.
// The tests and the removal of the file share one hold, so the one that comes second finds nothing
// to do.
void CPlaybackHandle::PlayWaitingFile(int window, unsigned serial, bool timeLimit)
{
    Series_Play_Info_t file;
    const bool play = CPlayWindows::Hold([&] {
        ChannelWait &wait = m_channelWait[size_t(window)];
        if (wait.serial != serial || !wait.hasFile)
            return false; // opened already, or the window went on to something else
        if (timeLimit && wait.stoppingSession != 0) {
            qCWarning(lcGui) << "no answer to the stop of session" << wait.stoppingSession << "in"
                             << kChannelWaitMs << "ms: window" << window
                             << "opens its file all the same";
            // Left set, it would make PlayLocalFile park the file again. An answer that still
            // arrives later no longer matches and is ignored.
            wait.stoppingSession = 0;
        }
        // Copied first, because DropWaitingFile empties the slot.
        file = wait.file;
        DropWaitingFile(window);
        return true;
    });
    if (play)
        PlayLocalFile(file, false);
}

// Opens the file after kChannelWaitMs even if the stop is never answered. The timer and the queued
// call are both bound to this object, so neither runs once the handle is deleted.
void CPlaybackHandle::ArmChannelWait(int window, unsigned serial)
{
    const auto arm = [this, window, serial] {
        QTimer::singleShot(kChannelWaitMs, this,
                           [this, window, serial] { PlayWaitingFile(window, serial, true); });
    };
    // A timer runs on the handle's thread (a follow-up play may come from another thread).
    if (QThread::currentThread() == thread())
        arm();
    else
        QMetaObject::invokeMethod(this, arm, Qt::QueuedConnection);
}

// Plays the local file that a stop request named to come after it; a followSessionId of 0 names
// none. That file's session has to be stored already. It keeps its number and opens in the window
// its own request gives, which need not be the one just stopped.
void CPlaybackHandle::FollowUp(const MODEL_MESSAGE_HEAD &request)
{
    const StopPlaybackRequest stop = StopPlaybackRequest::Decode(request);
    if (stop.followSessionId == 0 || stop.noFollow != 0)
        return;
    Series_Play_Info_t follow;
    if (Registry()->FindFileSession(stop.followSessionId, &follow))
        PlayLocalFile(follow, false);
}

// ---- tables ------------------------------------------------------------------------------

void CPlaybackHandle::PaintTimeBar(const RecordQueryResult &result, QRgb *bar, const QDate &day)
{
    // bar must hold kTimeBarSeconds elements. Where recordings overlap, the colour of the later
    // entry in the result stays.
    for (int i = 0; i < result.total; ++i) {
        const RECORD_FILE_INFO *entry = result.Entry(i);
        if (!entry)
            break;
        const QDateTime start = QDateTime::fromSecsSinceEpoch(entry->startTime);
        const QDateTime end = QDateTime::fromSecsSinceEpoch(entry->endTime);
        const QDate s = start.date();
        const QDate e = end.date();
        // A search of a day also finds the recording that runs over midnight into it: its part
        // on this day is at the start of the bar, not at the end.
        if (s > day || e < day)
            continue;
        // A recording from 23:50 to 00:10, painted for the second day, gets from 0 and to 600 and
        // fills elements 0 to 599.
        const int from = s < day ? 0 : SecondOfDay(start);
        const int to = e > day ? CPlayWndInfo::kTimeBarSeconds - 1 : SecondOfDay(end);
        const QRgb colour = RecordTypeColor(entry->recordType);
        // The end second itself is left out, so a recording that starts and ends within the same
        // second leaves no mark.
        for (int second = from; second < to; ++second)
            bar[second] = colour;
    }
}
