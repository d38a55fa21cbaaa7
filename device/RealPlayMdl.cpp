/*
 * Plays the live streams of device channels and records and photographs them. Requests and notices
 * arrive one at a time on the model's own thread through DealWithOneRequest and HandleNotify,
 * which find the channel's session in m_sessions by a "device:channel" key. Three helper threads
 * work beside it: one watches disk space and splits recordings, one closes sessions whose stream
 * ended, and one takes snapshots that wait for a first picture. All of them reach the sessions
 * under m_sessionMutex and sleep on the shared m_wakeCond. Results leave as replies and events
 * posted to the hub.
 */
#include "device/RealPlayMdl.h"
#include "app/LogCategories.h"

#include "app/Clock.h"
#include "store/DataCenter.h"
#include "app/GlobalFunc.h"
#include "app/InitLanguage.h"
#include "app/MyThread.h"
#include "app/NewFileName.h"
#include "store/RecordFileMgr.h"
#include "device/NetSdk.h"
#include "device/RealPlaySession.h"
#include "app/messages/LiveViewMessages.h"
#include "device/SdkManager.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QObject>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <shared_mutex>
#include <vector>

namespace {
// Models whose stream-state callback may still run. An adapter can already be inside the
// callback when the model takes it back; the destructor leaves this set under the exclusive
// lock, which waits for such a call, and later calls find the model gone.
std::shared_mutex g_liveLock;
std::set<const void *> g_liveModels;

// A window travels in a message as a pointer-sized integer. Nothing is looked up here, so 0
// becomes a null pointer and any other value is taken as it stands.
QWidget *WindowOf(quintptr word)
{
    return reinterpret_cast<QWidget *>(word);
}

QString FieldText(const char *field, size_t size)
{
    // The length is bounded by the field's size, so a text that fills its field without a closing
    // zero is still read no further than the field.
    return QString::fromUtf8(field, int(qstrnlen(field, size)));
}

// The capture format is not part of the storage settings' copy: it is read from the settings
// record itself (an int the settings page writes as a whole).
int CaptureFormat()
{
    return CDataCenter::GetInstance()->GetSystemSettings().storage.captureFormat;
}

// The prefix of an alarm snapshot by the alarm type of its capture kind.
QString AlarmPrefix(int alarmType)
{
    const CInitLanguage *language = CInitLanguage::GetInstance();
    // Type 0 and any unlisted type take the sensor text. SnapshotPath relies on this, as it starts
    // from 0 before asking for the alarm type.
    switch (alarmType) {
    case 1:
        return language->Translate(QStringLiteral("Alarm.Motion"));
    case 2:
        return language->Translate(QStringLiteral("Alarm.Shelter"));
    case 3:
        return language->Translate(QStringLiteral("Alarm.Lost"));
    default:
        return language->Translate(QStringLiteral("Alarm.AlarmSensor"));
    }
}

// Registers (or, with nulls, takes back) the stream-state callback on every loaded net library.
// By the factory list rather than the manager's cursor: the cursor is shared, and another
// thread (the login model, for one) may be walking the libraries at the same time.
void SetStreamStateCallback(void *callback, void *user)
{
    CSdkManager *manager = CSdkManager::GetInstance();
    for (const auto &entry : manager->GetNetSdkInfos()) {
        // A listed library without an object is passed over, so one that is missing does not keep
        // the others from getting the callback.
        if (CNetSdk *sdk = manager->GetNetSdk(entry.first))
            sdk->SetMessageCallback(CRealPlayMdl::STREAM_STATE_CALLBACK_KIND, callback, user);
    }
}

} // namespace

// Makes the three helper threads without starting them: the watcher starts with the first
// recording, the stream-state consumer with the first queued state, and the capture waiter with
// the first snapshot that has to wait.
CRealPlayMdl::CRealPlayMdl(CProcessBase *hub) : CProcessBase(hub, false)
{
    m_pWatcher = new CMyThread();
    m_pWatcher->SetThreadFunction(&CRealPlayMdl::WatcherMain, this);
    m_pStreamStateThread = new CMyThread();
    m_pStreamStateThread->SetThreadFunction(&CRealPlayMdl::StreamStateMain, this);
    m_pCaptureWaiter = new CMyThread();
    m_pCaptureWaiter->SetThreadFunction(&CRealPlayMdl::CaptureWaiterMain, this);

    {
        // The model joins the live set before the callback is registered. The other way round, a
        // state reported during the registration would find the model absent and be dropped.
        std::unique_lock<std::shared_mutex> lock(g_liveLock);
        g_liveModels.insert(this);
    }
    SetStreamStateCallback(reinterpret_cast<void *>(&CRealPlayMdl::StreamStateCallback), this);
}

// Takes the model apart in a fixed order: its own thread first, then the callbacks from the
// adapters, then the helper threads, and last the sessions. Each step ends a party that could
// still use or start what the next steps remove.
CRealPlayMdl::~CRealPlayMdl()
{
    // Once this returns, no handler runs any more, so nothing on the model thread can start the
    // watcher or the capture waiter again, or clear the watcher's stop flag.
    StopProcess(-1);

    // The adapters keep the callback and its user value: take both back before the model goes.
    SetStreamStateCallback(nullptr, nullptr);
    {
        std::unique_lock<std::shared_mutex> lock(g_liveLock);
        g_liveModels.erase(this);
    }

    {
        // The flag changes under the mutex that WaitFor holds while it tests the flag. Set without
        // it, the flag could change between that test and the sleep, and the notify would be
        // missed until the wait ran out.
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_bWatcherStop.store(true);
    }
    m_wakeCond.notify_all();
    // The wait returns at once for a thread that was never started, so a model that never recorded
    // is not held up here.
    m_pWatcher->wait();
    {
        // Under the wake mutex, so that a late stream-state callback cannot start the consumer
        // again once it has been told to stop.
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_bStreamStateStop.store(true);
    }
    m_wakeCond.notify_all();
    m_pStreamStateThread->wait();
    {
        // The model thread, the only one that starts the waiter, has ended: no start follows.
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_bCaptureWaiterStop.store(true);
    }
    m_wakeCond.notify_all();
    m_pCaptureWaiter->wait();
    delete m_pWatcher;
    delete m_pStreamStateThread;
    delete m_pCaptureWaiter;

    QMutexLocker lock(&m_sessionMutex);
    // Snapshots still waiting are dropped without an event.
    m_waitingCaptures.clear();
    for (auto &entry : m_sessions)
        delete entry.second; // a session with a stream closes it
    m_sessions.clear();
}

// ---- helpers ------------------------------------------------------------------------------------

std::string CRealPlayMdl::SessionKey(int deviceId, int channel)
{
    // Device 12 with channel 3 gives "12:3". The same key names the channel's state in the data
    // center, so both places must build it here.
    return QStringLiteral("%1:%2").arg(deviceId).arg(channel).toStdString();
}

// Turns an error code of CRealPlaySession::Open into the result the GUI receives: -11202 becomes
// -12, for example, and a code not listed becomes the general -1. Zero stays zero, which
// HandleOpenVideo takes as success.
int CRealPlayMdl::SdkErrorToResult(int code)
{
    switch (code) {
    case 0:
        return 0;
    case -10005:
        return -5;
    case -11200:
        return -11;
    case -11202:
        return -12;
    case -11204:
        return -13;
    default:
        return -1;
    }
}

int CRealPlayMdl::VideoStateToResult(int state)
{
    // The stream-state consumer lets only 0 to 6 and 8 through, so -2 is what states 0 and 8 give.
    return (state >= 1 && state <= 6) ? -1 : -2;
}

// The caller must hold m_sessionMutex, and for as long as it uses the returned pointer: the close
// handlers delete sessions under that mutex. A found session need not have a stream, as some
// closes and failed opens leave it in the map.
CRealPlaySession *CRealPlayMdl::FindLocked(const std::string &key) const
{
    auto it = m_sessions.find(key);
    return it == m_sessions.end() ? nullptr : it->second;
}

int CRealPlayMdl::SessionCount()
{
    QMutexLocker lock(&m_sessionMutex);
    return static_cast<int>(m_sessions.size());
}

int CRealPlayMdl::GetRealHandle(int deviceId, int channel)
{
    QMutexLocker lock(&m_sessionMutex);
    CRealPlaySession *session = FindLocked(SessionKey(deviceId, channel));
    // Zero stands for no session here, and the stream-state consumer likewise never matches a
    // handle of 0.
    return session ? session->RealHandle() : 0;
}

bool CRealPlayMdl::IsWatcherRunning() const
{
    return m_pWatcher->isRunning();
}

bool CRealPlayMdl::IsStreamStateConsumerRunning() const
{
    return m_pStreamStateThread->isRunning();
}

int CRealPlayMdl::WaitingCaptureCount()
{
    QMutexLocker lock(&m_sessionMutex);
    return static_cast<int>(m_waitingCaptures.size());
}

void CRealPlayMdl::WriteClosedState(const std::string &key)
{
    // Clears the first three values that a successful open writes as {1, stream type, window bit,
    // 1}, so the channel counts as closed and no window kind is marked as showing it.
    CDataCenter::GetInstance()->SetChannelState(key, CHANNEL_STATE{0, 0, 0, 1});
}

// Answers a request through the hub. A handler that calls this must then return 0, because a
// non-zero result would make the base class send a second reply.
void CRealPlayMdl::SendReply(const MODEL_MESSAGE *request, int result)
{
    MODEL_MESSAGE reply{};
    MakeReply(request, &reply, result);
    PostMessage(&reply, nullptr);
}

void CRealPlayMdl::SendEvent(const MODEL_MESSAGE_HEAD &event)
{
    // Only the head is copied into a zeroed message. Kind, source and destination are set after
    // the copy, so they replace whatever the event's own encoding put there.
    MODEL_MESSAGE m{};
    static_cast<MODEL_MESSAGE_HEAD &>(m) = event;
    m.kind = MSG_NOTIFY;
    m.source = MODULE_REALPLAY;
    m.destination = MODULE_GUI;
    PostMessage(&m, nullptr);
}

void CRealPlayMdl::SendRecordStopped(const CRealPlaySession *session, int reason)
{
    // All values are read from the session, so this has to run after StopRecord, when the stop
    // time is known, and before the session records again or is deleted. The device and inode
    // numbers identify the file apart from its name.
    RecordStoppedEvent ev;
    ev.channel = session->Channel();
    ev.reason = reason;
    ev.deviceId = session->DeviceId();
    ev.startTime = session->RecordStartTime();
    ev.stopTime = session->RecordStopTime();
    ev.fileName = session->RecordFileName();
    ev.directory = session->RecordDirectory();
    const FileIdentity file = session->RecordFileIdentity();
    ev.fileDevice = quintptr(file.device);
    ev.fileInode = quintptr(file.inode);
    SendEvent(ev.Encode());
}

void CRealPlayMdl::SendVideoState(const OpenVideoRequest &open, int result, int streamSerial)
{
    SendEvent(VideoStateEvent::For(open, result, streamSerial).Encode());
}

// Ends the recording and reports it with the reason. The caller holds m_sessionMutex and has
// checked that the session is recording.
void CRealPlayMdl::StopRecordingLocked(CRealPlaySession *session, int reason)
{
    session->StopRecord();
    SendRecordStopped(session, reason);
}

namespace {

// "[<alarm type's text>]" before an alarm snapshot's name.
QString AlarmSnapshotPrefix(int alarmType)
{
    return QStringLiteral("[%1]").arg(CRealPlaySession::SafeFileNamePart(AlarmPrefix(alarmType)));
}

QString SnapshotFileName(const QString &prefix, const QString &device, const QString &channel,
                         const QString &time, const QString &extension)
{
    // Prefix "[RealCapture]", device "Gate", channel "3" and ".jpg" give
    // "[RealCapture][Gate_3]<time>.jpg". The five texts go in by one call, so a "%1" inside a
    // device name is not taken for a place to fill.
    return QStringLiteral("%1[%2_%3]%4%5").arg(prefix, device, channel, time, extension);
}

const QLatin1String kManualSnapshotPrefix("[RealCapture]");

} // namespace

QString CRealPlayMdl::SnapshotPath(int deviceId, int channel, int captureKind, qint64 *captureTime)
{
    // Builds the full path for a new snapshot, making the picture folder if it is missing, and
    // returns an empty string when the name would not lie directly in that folder. The file itself
    // is not made here; TakeSnapshotLocked does that.
    STORAGE_SETTINGS storage;
    CDataCenter::GetInstance()->GetStorageSettings(&storage);
    const QString folder = storage.picturePath;
    if (!QDir(folder).exists())
        QDir().mkpath(folder);

    QString device;
    DEVICE_INFO info;
    // The device's address stands in for an empty name. When no device information can be copied,
    // the device part starts out empty.
    if (CDataCenter::GetInstance()->CopyDeviceInfo(deviceId, &info)) {
        device = FieldText(info.DevName, sizeof info.DevName);
        if (device.isEmpty())
            device = FieldText(info.Adress, sizeof info.Adress);
    }
    // The name is looked up in the translations and stays as it is when none exists. Cleaning
    // comes after that, so a translated text is cleaned for use in a file name as well.
    device = CRealPlaySession::SafeFileNamePart(QObject::tr(device.toUtf8().constData()));
    // Channels count from 0 inside the program and from 1 in names and log lines.
    const QString channelText = QString::number(channel + 1);

    // One reading of the clock serves both the name and captureTime, so the time in the event and
    // the time in the file name cannot differ by a second.
    const qint64 now = Clock().NowSecsSinceEpoch();
    if (captureTime)
        *captureTime = now;
    const QString time =
        QDateTime::fromSecsSinceEpoch(now).toString(QStringLiteral("yyyyMMdd_HHmmss"));
    const QString extension =
        CaptureFormat() == 0 ? QStringLiteral(".jpg") : QStringLiteral(".bmp");

    QString prefix;
    if (captureKind == CAPTURE_KIND_MANUAL) {
        prefix = kManualSnapshotPrefix;
    } else {
        int alarmType = 0;
        RecordTypeToAlarmType(captureKind, alarmType);
        prefix = AlarmSnapshotPrefix(alarmType);
    }
    const QString name = SnapshotFileName(prefix, device, channelText, time, extension);
    const QString path = folder + QLatin1Char('/') + name;
    // A last check on the finished path, after its parts were cleaned. The empty result makes
    // TakeSnapshotLocked report a failed snapshot instead of writing elsewhere.
    if (!CRealPlaySession::IsDirectlyInside(path, folder))
        return QString();
    return path;
}

int CRealPlayMdl::LongestSnapshotNameBytes()
{
    // Measures real names built by SnapshotFileName, so a change to the pattern is followed here
    // by itself. The result counts UTF-8 bytes, not characters, because a translated alarm text
    // may need several bytes for one character. With the manual prefix and a device name of N
    // bytes it is 13 + (N + 6) + 15 + 4 = N + 38.
    QStringList prefixes{kManualSnapshotPrefix};
    // Types 0 to 3 reach every branch of AlarmPrefix, with 0 taking the default one.
    for (int alarmType = 0; alarmType <= 3; ++alarmType)
        prefixes << AlarmSnapshotPrefix(alarmType);
    // A device name that fills its field, less the closing zero, at one byte for each character.
    const QString device(int(sizeof(DEVICE_INFO::DevName)) - 1, QLatin1Char('x'));
    const QString time =
        QDateTime::fromSecsSinceEpoch(0).toString(QStringLiteral("yyyyMMdd_HHmmss"));
    int longest = 0;
    for (const QString &prefix : prefixes)
        longest = qMax(longest, int(SnapshotFileName(prefix, device, QStringLiteral("256"), time,
                                                     QStringLiteral(".jpg"))
                                        .toUtf8()
                                        .size()));
    return longest;
}

// ---- dispatch -----------------------------------------------------------------------------------

int CRealPlayMdl::DealWithOneRequest(MODEL_MESSAGE *message)
{
    // A handler returns 0 when it has sent its reply itself. With -1 it has sent none, and the
    // base class answers with that result, so -1 must not be returned after SendReply.
    switch (message->command) {
    case CMD_CLOSE_VIDEO:
        return HandleCloseVideoByWndNo(message);
    case CMD_CLOSE_CAMERA_VIDEO:
        return HandleCloseVideoByCamera(message);
    case CMD_CLOSE_DEVICE_VIDEOS:
        return HandleCloseDeviceVideos(message);
    case CMD_EXCHANGE_DISPLAY:
        return HandleExchangeDisplay(message);
    case CMD_START_RECORD:
        return HandleStartRecord(message);
    case CMD_STOP_RECORD:
        return HandleStopRecord(message);
    case CMD_SET_DECODE_PASSWORD:
        return HandleSetDecodePassword(message);
    default:
        return -1;
    }
}

int CRealPlayMdl::HandleNotify(MODEL_MESSAGE *message)
{
    // Notices get no reply. Whatever the GUI has to learn from them, such as the outcome of an
    // open or a snapshot, goes out as an event, and an unknown command is ignored.
    switch (message->command) {
    case CMD_OPEN_VIDEO:
        HandleOpenVideo(message);
        break;
    case CMD_CAPTURE_PICTURE:
        HandleCapture(message);
        break;
    case CMD_OPEN_SOUND:
    case CMD_CLOSE_SOUND:
    case CMD_SET_VIDEO_COLOR:
    case CMD_GET_VIDEO_COLOR:
    case CMD_SET_VOLUME:
    case CMD_GET_VOLUME:
    case CMD_SET_ZOOM_REGION:
    case CMD_SET_DISPLAY_RANGE:
        HandleSessionSetting(message);
        break;
    case CMD_CLOSE_LOST_DEVICE_VIDEOS:
        HandleCloseLostDeviceVideos(message);
        break;
    default:
        break;
    }
    return 0;
}

int CRealPlayMdl::HandleReply(MODEL_MESSAGE *, MODEL_MESSAGE *)
{
    // The model sends no requests of its own.
    return -1;
}

// ---- open and close -----------------------------------------------------------------------------

void CRealPlayMdl::HandleOpenVideo(const MODEL_MESSAGE *m)
{
    // Opens a channel in a window or lets the window join the stream that already runs. Each way
    // out sends one video-state event: -7 for an unknown device, -3 for one that is not online,
    // otherwise the result of the attempt.
    const OpenVideoRequest open = OpenVideoRequest::Decode(*m);
    const int deviceId = open.deviceId;
    const int channel = open.channel;
    const int kind = open.openKind;
    CDataCenter *store = CDataCenter::GetInstance();

    const CDeviceRef device = store->GetDevice(deviceId);
    if (!device) {
        SendVideoState(open, -7);
        return;
    }
    if (store->GetDeviceState(deviceId) != DEVICE_STATE_ONLINE) {
        SendVideoState(open, -3);
        return;
    }

    const std::string key = SessionKey(deviceId, channel);
    QWidget *window = WindowOf(open.windowKey);
    const WId hwnd = static_cast<WId>(open.windowHandle);
    int result = 0;
    int serial = 0;
    {
        QMutexLocker lock(&m_sessionMutex);
        CRealPlaySession *session = FindLocked(key);
        // The session is kept even when the open below fails, and the next attempt uses it again.
        // Code that walks m_sessions therefore has to ask HasStream first.
        if (!session) {
            session = new CRealPlaySession(deviceId, channel);
            m_sessions[key] = session;
        }
        // Kinds 1, 2 and 3 give the bits 1, 2 and 4. A kind outside 1 to 31 gives 0, which marks
        // nothing in the mask and keeps the shift within an int.
        const int bit = (kind >= 1 && kind <= 31) ? (1 << (kind - 1)) : 0;
        if (session->HasStream()) {
            qCDebug(lcLive) << "channel" << key.c_str() << "already streams: the window shares it";
            CHANNEL_STATE state;
            store->GetChannelState(key, &state);
            // A channel is shown by at most one window of a kind, except kind 3 (bit 4), which may
            // join again. With mask 1, another window of kind 1 gets -14, while one of kind 2
            // joins and the mask becomes 3.
            if ((state.WndKindMask & bit) && bit != 4) {
                qCDebug(lcLive) << "a window of kind" << kind << "already shows channel"
                                << key.c_str();
                result = -14;
            } else {
                state.WndKindMask |= bit;
                store->SetChannelState(key, state);
                session->AddWindow(window, hwnd);
                result = 0;
            }
        } else {
            // The requested stream type counts only when the stream starts here; a window that
            // joins gets the type that already runs.
            session->SetStreamType(open.streamType);
            const int opened = session->Open(window, hwnd);
            if (opened == 0)
                store->SetChannelState(key, CHANNEL_STATE{1, open.streamType, bit, 1});
            result = SdkErrorToResult(opened);
        }
        // The window plays the channel's one stream, started now or joined: the GUI learns
        // which, so that the window says what that stream waits for.
        if (result == 0)
            serial = session->StreamSerial();
    }
    // Sent after the mutex is released. After a refusal or a failed open the serial is still 0.
    SendVideoState(open, result, serial);

    if (result == 0 && open.captureFlag != 0) {
        // A stream that has just opened has no picture yet: the snapshot comes from its first.
        const CaptureAsk ask{deviceId, channel, open.captureKind, CaptureFormat()};
        {
            // The session is looked up again because the mutex was released in between, and a
            // pointer from before that may not be used.
            QMutexLocker lock(&m_sessionMutex);
            if (CRealPlaySession *session = FindLocked(key))
                CaptureLocked(session, key, ask);
            else
                SendCaptureFailed(ask, "the channel has no stream");
        }
        // StartCaptureWaiter takes m_sessionMutex itself, so it is called after the block above
        // has let go of it.
        StartCaptureWaiter();
    }
}

int CRealPlayMdl::HandleCloseVideoByWndNo(const MODEL_MESSAGE *m)
{
    // Takes one window off a channel. The session goes away only when its stream ended with that
    // window; otherwise just the window kind's bit is cleared.
    const CloseVideoRequest close = CloseVideoRequest::Decode(*m);
    const std::string key = SessionKey(close.deviceId, close.channel);
    QWidget *window = WindowOf(close.windowKey);
    const WId hwnd = static_cast<WId>(close.windowHandle);
    // A request without a kind counts as kind 1.
    const int kind = close.openKind == 0 ? 1 : close.openKind;

    QMutexLocker lock(&m_sessionMutex);
    CRealPlaySession *session = FindLocked(key);
    if (!session)
        return -1;
    qCDebug(lcLive) << "closing channel" << key.c_str() << "in window" << close.windowNumber;

    // The recording belongs to the channel, not to a window. With two windows open, closing one
    // lets it run on; closing the last one, or a forced close, ends it.
    const bool stopRecord =
        close.force != 0 || (session->GetWindowCount() == 1 && session->HasWindow(window));
    // The recording is ended and reported before Close, which may end the stream and is followed
    // by the deletion of the session that the event is read from.
    if (stopRecord && session->IsRecording())
        StopRecordingLocked(session, RECORD_STOP_REQUEST);

    session->Close(window, hwnd);
    CDataCenter *store = CDataCenter::GetInstance();
    // Close decides whether the stream goes on, so this has to be asked after it: a stream that is
    // still there serves other windows.
    if (session->HasStream()) {
        CHANNEL_STATE state;
        store->GetChannelState(key, &state);
        // Each mask drops the bit of its kind from the lowest three: 7 & 6 clears bit 1, 7 & 5
        // clears bit 2 and 7 & 3 clears bit 4. Any other kind leaves these three bits alone. Bits
        // above them are cleared in each case.
        switch (kind) {
        case 1:
            state.WndKindMask &= 6;
            break;
        case 2:
            state.WndKindMask &= 5;
            break;
        case 3:
            state.WndKindMask &= 3;
            break;
        default:
            state.WndKindMask &= 7;
            break;
        }
        store->SetChannelState(key, state);
    } else {
        m_sessions.erase(key);
        delete session;
        WriteClosedState(key);
    }
    SendReply(m, 0);
    return 0;
}

int CRealPlayMdl::HandleCloseVideoByCamera(const MODEL_MESSAGE *m)
{
    // Closes the channel in all its windows at once. Unlike a close by window, the session stays
    // in the map for the next open.
    const CloseCameraVideoRequest close = CloseCameraVideoRequest::Decode(*m);
    const std::string key = SessionKey(close.deviceId, close.channel);
    QMutexLocker lock(&m_sessionMutex);
    CRealPlaySession *session = FindLocked(key);
    if (!session)
        return -1;
    // A session without an open decode port has nothing to close, and the request still succeeds.
    if (session->DecodePort() >= 0) {
        qCDebug(lcLive) << "closing channel" << key.c_str() << "in every window";
        if (session->IsRecording())
            StopRecordingLocked(session, RECORD_STOP_REQUEST);
        session->Close(nullptr, 0);
        WriteClosedState(key);
    }
    SendReply(m, 0);
    return 0;
}

void CRealPlayMdl::CloseDeviceStreamsLocked(int deviceId, int reason, bool writeStates)
{
    // The caller holds m_sessionMutex. Sessions of other devices, and those of this device without
    // a stream, stay in the map. Snapshots waiting on a deleted session are not touched here; the
    // capture waiter finds the session gone and reports them as failed.
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        CRealPlaySession *session = it->second;
        if (session->DeviceId() != deviceId || !session->HasStream()) {
            ++it;
            continue;
        }
        if (session->IsRecording())
            StopRecordingLocked(session, reason);
        session->Close(nullptr, 0);
        // The key is copied first, because erase destroys the map entry it lives in, and
        // WriteClosedState still needs it.
        const std::string key = it->first;
        it = m_sessions.erase(it);
        delete session;
        if (writeStates)
            WriteClosedState(key);
    }
}

int CRealPlayMdl::HandleCloseDeviceVideos(const MODEL_MESSAGE *m)
{
    QMutexLocker lock(&m_sessionMutex);
    // Fails only when there are no sessions at all. If sessions exist but none belongs to this
    // device, nothing is closed and the reply is 0.
    if (m_sessions.empty())
        return -1;
    CloseDeviceStreamsLocked(CloseDeviceVideosRequest::Decode(*m).deviceId, RECORD_STOP_REQUEST,
                             true);
    SendReply(m, 0);
    return 0;
}

void CRealPlayMdl::HandleCloseLostDeviceVideos(const MODEL_MESSAGE *m)
{
    QMutexLocker lock(&m_sessionMutex);
    // The channel states are left as they are, unlike after a requested close, and recordings end
    // with the reason that the device was lost.
    CloseDeviceStreamsLocked(CloseLostDeviceVideosNotice::Decode(*m).deviceId,
                             RECORD_STOP_DEVICE_LOST, false);
}

int CRealPlayMdl::HandleExchangeDisplay(const MODEL_MESSAGE *m)
{
    const ExchangeDisplayRequest exchange = ExchangeDisplayRequest::Decode(*m);
    QWidget *windowA = WindowOf(exchange.windowA);
    QWidget *windowB = WindowOf(exchange.windowB);
    {
        // Both moves happen under one lock, so no helper thread sees the exchange half done. A
        // side whose channel has no session is skipped, and the reply is 0 all the same.
        QMutexLocker lock(&m_sessionMutex);
        if (CRealPlaySession *a = FindLocked(SessionKey(exchange.deviceA, exchange.channelA)))
            a->MoveWindow(windowA, windowB);
        if (CRealPlaySession *b = FindLocked(SessionKey(exchange.deviceB, exchange.channelB)))
            b->MoveWindow(windowB, windowA);
    }
    SendReply(m, 0);
    return 0;
}

// ---- recording ----------------------------------------------------------------------------------

int CRealPlayMdl::HandleStartRecord(const MODEL_MESSAGE *m)
{
    // Starts recording on an open session and makes sure that the watcher runs. Without a session,
    // or when it already records, the plain -1 goes back; a refusal by the session gets a reply of
    // its own that carries the reason.
    const StartRecordRequest start = StartRecordRequest::Decode(*m);
    const std::string key = SessionKey(start.deviceId, start.channel);
    {
        QMutexLocker lock(&m_sessionMutex);
        CRealPlaySession *session = FindLocked(key);
        if (!session || session->IsRecording())
            return -1;
        CRealPlaySession::RecordRefusal refusal = CRealPlaySession::RECORD_NOT_REFUSED;
        const bool started = session->StartRecord(start.recordFormat, &refusal);
        // Written for a failed start as well, so the flag never stays at 1 from an earlier
        // recording.
        CDataCenter::GetInstance()->SetChannelRecordFlag(key, started ? 1 : 0);
        if (!started) {
            // The operator is told why the window does not record.
            MODEL_MESSAGE reply{};
            MakeReply(m, &reply, -1);
            // Decoding the finished reply keeps the fields that came over from the request, so
            // that writing the answer back adds just the refusal.
            StartRecordReply answer = StartRecordReply::Decode(reply);
            answer.refusal = refusal == CRealPlaySession::RECORD_REFUSED_LOCKED
                                 ? StartRecordReply::kRefusedLocked
                                 : StartRecordReply::kRefused;
            msgfields::WriteInto(answer, reply);
            PostMessage(&reply, nullptr);
            // The reply with result -1 has already gone out, so 0 is returned to keep the base
            // class from sending another.
            return 0;
        }
    }
    // Called without m_sessionMutex, since it may wait for an earlier watcher thread to finish.
    StartWatcher();
    SendReply(m, 0);
    return 0;
}

int CRealPlayMdl::HandleStopRecord(const MODEL_MESSAGE *m)
{
    const StopRecordRequest stop = StopRecordRequest::Decode(*m);
    QMutexLocker lock(&m_sessionMutex);
    CRealPlaySession *session = FindLocked(SessionKey(stop.deviceId, stop.channel));
    if (!session || !session->IsRecording())
        return -1;
    // The reply is posted before the event, so the hub gets them in that order.
    // StopRecordingLocked would send the event first.
    session->StopRecord();
    SendReply(m, 0);
    SendRecordStopped(session, RECORD_STOP_REQUEST);
    return 0;
}

int CRealPlayMdl::HandleSetDecodePassword(const MODEL_MESSAGE *m)
{
    const SetDecodePasswordRequest request = SetDecodePasswordRequest::Decode(*m);
    QMutexLocker lock(&m_sessionMutex);
    CRealPlaySession *session = FindLocked(SessionKey(request.deviceId, request.channel));
    if (!session)
        return -1;
    // The password is passed as a pointer into the decoded request, which lives until this handler
    // returns. A refusal by the session becomes the result -1.
    if (!session->SetDecodePassword(request.pairMode, request.password.constData(),
                                    WindowOf(request.windowKey),
                                    static_cast<WId>(request.partnerKey)))
        return -1;
    SendReply(m, 0);
    return 0;
}

// ---- snapshots and settings ---------------------------------------------------------------------

void CRealPlayMdl::HandleCapture(const MODEL_MESSAGE *m)
{
    const CapturePictureRequest capture = CapturePictureRequest::Decode(*m);
    const int deviceId = capture.deviceId;
    const int channel = capture.channel;
    // Nothing is sent for a device that is not online; from here on, each capture ends in one
    // event.
    if (CDataCenter::GetInstance()->GetDeviceState(deviceId) != DEVICE_STATE_ONLINE)
        return;

    const CaptureAsk ask{deviceId, channel, capture.captureKind, capture.pictureFormat};
    const std::string key = SessionKey(deviceId, channel);
    {
        QMutexLocker lock(&m_sessionMutex);
        if (CRealPlaySession *session = FindLocked(key))
            CaptureLocked(session, key, ask);
        else
            SendCaptureFailed(ask, "the channel has no stream");
    }
    StartCaptureWaiter();
}

void CRealPlayMdl::CaptureLocked(CRealPlaySession *session, const std::string &key,
                                 const CaptureAsk &ask)
{
    // Without a stream the snapshot is tried at once, fails and is reported; with a picture it is
    // taken at once. Only a stream still waiting for its first picture puts the request in the
    // list. The caller holds m_sessionMutex and must call StartCaptureWaiter after releasing it.
    if (!session->HasStream() || session->HasPicture()) {
        TakeSnapshotLocked(session, ask);
        return;
    }
    // The stream's handle is kept so that the waiter can tell this stream from a later one on the
    // same channel. The deadline uses the monotonic clock, so setting the system time does not
    // shorten or stretch the wait.
    m_waitingCaptures.push_back(
        WaitingCapture{key, ask, session->RealHandle(), Clock().MonotonicMSecs() + kCaptureWaitMs});
}

void CRealPlayMdl::TakeSnapshotLocked(CRealPlaySession *session, const CaptureAsk &ask)
{
    // Takes one snapshot and reports it with one event. The result starts as -1 and becomes 0 only
    // after CatchPicture has succeeded, so each other branch reports a failure without setting it.
    CaptureDoneEvent ev;
    ev.result = -1;
    ev.channel = ask.channel;
    ev.captureKind = ask.captureKind;
    ev.deviceId = ask.deviceId;
    qint64 when = 0;
    const QString planned = SnapshotPath(ask.deviceId, ask.channel, ask.captureKind, &when);
    // The name is taken by making the file: another snapshot in the same second under the same
    // name (a second click, a device of the same name) goes on to the next one.
    FileIdentity file;
    const QString path = planned.isEmpty() ? QString() : ReserveNewFileName(planned, &file);
    char target[MODEL_MESSAGE_TEXT_SIZE];
    Utf8ToAnsi(path.toUtf8().constData(), target);
    // The path is read back from the converted, fixed-size buffer. Comparing it with the full path
    // below shows whether it arrived unchanged.
    ev.path = QString::fromUtf8(target);
    ev.time = when;
    if (planned.isEmpty()) {
        qCWarning(lcLive) << "no snapshot of channel" << ask.channel + 1 << "of device"
                          << ask.deviceId << ": the picture folder cannot hold its name";
    } else if (path.isEmpty()) {
        qCWarning(lcLive).noquote()
            << "no snapshot of channel" << ask.channel + 1 << "of device" << ask.deviceId
            << ": no picture file can be made as" << planned;
    } else if (ev.path != path) {
        // A path cut to fit the message would name another file than the one made for it.
        qCWarning(lcLive).noquote() << "no snapshot of channel" << ask.channel + 1 << "of device"
                                    << ask.deviceId << ": the path is too long:" << path;
        // The reserved file is taken away again so that no empty picture stays behind. The
        // identity from ReserveNewFileName goes along, so the name alone does not decide what is
        // removed.
        RemoveFileIfSame(path, file);
    } else if (session->CatchPicture(target, ask.pictureFormat)) {
        ev.result = 0;
    } else {
        RemoveFileIfSame(path, file);
        qCWarning(lcLive).noquote()
            << "no snapshot of channel" << ask.channel + 1 << "of device" << ask.deviceId << ":"
            << (!session->HasStream() ? QStringLiteral("the channel has no stream")
                : !session->HasPicture()
                    ? QStringLiteral("no picture came within %1 ms").arg(kCaptureWaitMs)
                    : QStringLiteral("%1 could not be written").arg(path));
    }
    SendEvent(ev.Encode());
}

void CRealPlayMdl::SendCaptureFailed(const CaptureAsk &ask, const char *reason)
{
    qCWarning(lcLive) << "no snapshot of channel" << ask.channel + 1 << "of device" << ask.deviceId
                      << ":" << reason;
    // Works from the request alone, so it also serves when there is no session. The path and the
    // time are left at the event's defaults.
    CaptureDoneEvent ev;
    ev.result = -1;
    ev.channel = ask.channel;
    ev.captureKind = ask.captureKind;
    ev.deviceId = ask.deviceId;
    SendEvent(ev.Encode());
}

// ---- snapshot waiter ----------------------------------------------------------------------------

void CRealPlayMdl::StartCaptureWaiter()
{
    {
        QMutexLocker lock(&m_sessionMutex);
        // The active flag is set here and cleared in CaptureWaiterLoop under the same mutex that
        // guards the list. A capture added before the loop finds the list empty is handled by that
        // loop; one added later finds the flag cleared and starts a new one.
        if (m_waitingCaptures.empty() || m_bCaptureWaiterActive)
            return;
        m_bCaptureWaiterActive = true;
    }
    // A loop that has ended may still be leaving its thread.
    m_pCaptureWaiter->wait();
    m_pCaptureWaiter->start(QThread::InheritPriority);
}

int CRealPlayMdl::CaptureWaiterMain(void *user)
{
    static_cast<CRealPlayMdl *>(user)->CaptureWaiterLoop();
    return 0;
}

void CRealPlayMdl::CaptureWaiterLoop()
{
    // Runs only while captures wait. When the stop flag ends it instead, the destructor clears
    // what is left in the list.
    while (!m_bCaptureWaiterStop.load()) {
        {
            QMutexLocker lock(&m_sessionMutex);
            CaptureWaiterPassLocked();
            if (m_waitingCaptures.empty()) {
                // Cleared in the same locked section that found the list empty. If the lock were
                // released in between, a new capture could see the flag still set, start nothing,
                // and wait with no thread to serve it.
                m_bCaptureWaiterActive = false;
                return;
            }
        }
        WaitFor(kCapturePollMs, m_bCaptureWaiterStop);
    }
}

void CRealPlayMdl::CaptureWaiterPassLocked()
{
    // Settles each waiting capture that is due: the picture has come, the time is up, or the
    // stream is gone. The others stay for the next pass.
    const qint64 now = Clock().MonotonicMSecs();
    for (auto it = m_waitingCaptures.begin(); it != m_waitingCaptures.end();) {
        CRealPlaySession *session = FindLocked(it->key);
        // The handle has to match as well as the key. If the channel was closed and opened again
        // under another handle, the old request is reported as failed instead of photographing the
        // new stream.
        const bool same = session && session->RealHandle() == it->realHandle;
        // At the deadline itself the wait is over: a request made at 5000 with a wait of 3000
        // still waits at 7999 and is settled at 8000.
        if (same && !session->HasPicture() && now < it->deadline) {
            ++it;
            continue;
        }
        if (same)
            TakeSnapshotLocked(session, it->ask); // the first picture, or a last try in time
        else
            SendCaptureFailed(it->ask, "the stream closed before its first picture");
        it = m_waitingCaptures.erase(it);
    }
}

void CRealPlayMdl::HandleSessionSetting(const MODEL_MESSAGE *m)
{
    // Every setting names its channel the same way.
    const ChannelMessage<0, MSG_NOTIFY> target = ChannelMessage<0, MSG_NOTIFY>::Decode(*m);
    // Without a session the setting commands do nothing, while the two that ask for values still
    // answer, so the GUI is not left waiting.
    QMutexLocker lock(&m_sessionMutex);
    CRealPlaySession *session = FindLocked(SessionKey(target.deviceId, target.channel));
    switch (m->command) {
    case CMD_OPEN_SOUND:
        if (session)
            session->OpenSound(OpenSoundRequest::Decode(*m).value != 0);
        return;
    case CMD_CLOSE_SOUND:
        if (session)
            session->CloseSound();
        return;
    case CMD_SET_VIDEO_COLOR:
        if (session) {
            const SetVideoColorRequest color = SetVideoColorRequest::Decode(*m);
            session->SetColor(color.brightness, color.contrast, color.saturation, color.hue);
        }
        return;
    case CMD_GET_VIDEO_COLOR: {
        VideoColorEvent ev;
        ev.deviceId = target.deviceId;
        ev.channel = target.channel;
        // These values go out as they are when the channel has no session; GetColor overwrites
        // them otherwise.
        ev.brightness = ev.contrast = ev.saturation = ev.hue = 64;
        if (session)
            session->GetColor(&ev.brightness, &ev.contrast, &ev.saturation, &ev.hue);
        SendEvent(ev.Encode());
        return;
    }
    case CMD_SET_VOLUME:
        if (session)
            session->SetVolume(SetVolumeRequest::Decode(*m).value);
        return;
    case CMD_GET_VOLUME: {
        VolumeEvent ev;
        ev.deviceId = target.deviceId;
        ev.channel = target.channel;
        // Without a session the level stays at the event's own default.
        if (session)
            session->GetVolume(&ev.level);
        SendEvent(ev.Encode());
        return;
    }
    case CMD_SET_ZOOM_REGION:
        if (session) {
            const SetZoomRegionRequest zoom = SetZoomRegionRequest::Decode(*m);
            session->SetZoomRegion(WindowOf(zoom.windowKey), zoom.first.x(), zoom.first.y(),
                                   zoom.second.x(), zoom.second.y());
        }
        return;
    case CMD_SET_DISPLAY_RANGE:
        if (session) {
            const SetDisplayRangeRequest range = SetDisplayRangeRequest::Decode(*m);
            session->SetDisplayRange(WindowOf(range.windowKey), range.first.x(), range.first.y(),
                                     range.second.x(), range.second.y(), range.on != 0);
        }
        return;
    default:
        return;
    }
}

// ---- free-space watcher -------------------------------------------------------------------------

void CRealPlayMdl::WaitFor(int ms, const std::atomic<bool> &flag)
{
    // Sleeps for at most ms, or until flag is set. The helper threads share one condition, so a
    // notify meant for another thread wakes this one too; the test of the flag then sends it back
    // to sleep for the rest of the time.
    std::unique_lock<std::mutex> lock(m_wakeMutex);
    m_wakeCond.wait_for(lock, std::chrono::milliseconds(ms), [&] { return flag.load(); });
}

void CRealPlayMdl::StartWatcher()
{
    // A watcher whose loop has ended (low disk space) may still be leaving its thread.
    if (m_pWatcher->isRunning() && m_bWatcherEnded.load())
        m_pWatcher->wait();
    // A watcher that is still in its loop also covers the new recording, because each pass goes
    // through all sessions.
    if (m_pWatcher->isRunning())
        return;
    // Both flags are reset before the start, since the loop reads the stop flag first and an old
    // ended flag would make the next StartWatcher wait for a running watcher. The destructor sets
    // the stop flag only after the model thread has ended, so this cannot undo it.
    m_bWatcherStop.store(false);
    m_bWatcherEnded.store(false);
    m_pWatcher->start(QThread::InheritPriority);
}

int CRealPlayMdl::WatcherMain(void *user)
{
    static_cast<CRealPlayMdl *>(user)->WatcherLoop();
    return 0;
}

void CRealPlayMdl::WatcherLoop()
{
    // Makes a pass at once and then one for each period, until it is told to stop or a pass
    // returns false.
    while (!m_bWatcherStop.load()) {
        qint64 passStart = Clock().MonotonicMSecs();
        if (!WatcherPass())
            break;
        // The period is measured on the process clock, so that a test clock drives the passes;
        // the real-time waits are short so that a moved clock is noticed at once.
        while (!m_bWatcherStop.load()) {
            const qint64 now = Clock().MonotonicMSecs();
            // If the clock went back from 9000 to 100, the difference would be -8900 and the wait
            // would grow by that much. Counting anew from 100 limits it to one full period.
            if (now < passStart)
                passStart = now; // another clock was installed
            const qint64 left = kWatcherPeriodMs - (now - passStart);
            if (left <= 0)
                break;
            // With 250 ms left this waits 100, 100 and then 50 ms, reading the clock again each
            // time.
            WaitFor(static_cast<int>(std::min<qint64>(left, 100)), m_bWatcherStop);
        }
    }
    // Set last, after the final pass has released its locks. StartWatcher then knows that a thread
    // that still counts as running is only on its way out and can be waited for.
    m_bWatcherEnded.store(true);
}

bool CRealPlayMdl::WatcherPass()
{
    // Checks the disk first and then each recording. It returns false only after it has stopped
    // the recordings for lack of room, which ends the watcher until the next start of a recording
    // brings it back.
    STORAGE_SETTINGS storage;
    CDataCenter::GetInstance()->GetStorageSettings(&storage);

    unsigned freeMiB = 0;
    const bool queried = GetDiskSpace(freeMiB, storage.manualRecordPath, 1);
    // Free space that cannot be queried counts as low.
    const bool low = !queried || freeMiB <= 1;
    if (queried && freeMiB <= 1)
        qCWarning(lcLive) << "the record folder is down to its last MiB";
    if (low) {
        // With overwriting on, the clean-up makes room from the oldest recordings, but only
        // where deleting them can bring the drive back to its minimum; where it cannot, it
        // deletes nothing, and the recordings stop here as they do with overwriting off rather
        // than running on until the disk refuses their writes.
        bool roomCanBeMade = storage.overwriteManual;
        // Whether deleting can help is asked only when the free space is known. If the query
        // failed with overwriting on, the recordings go on and the recycle event is sent; with
        // overwriting off they stop.
        if (roomCanBeMade && queried) {
            CRecordFileManager *records = CRecordFileManager::GetInstance();
            roomCanBeMade = records->CanMakeRoom();
            records->Index()->ReleaseThread();
            if (!roomCanBeMade)
                qCWarning(lcLive) << "deleting recordings cannot make the room the record folder "
                                     "needs: recording stops";
        }
        if (!roomCanBeMade) {
            QMutexLocker lock(&m_sessionMutex);
            for (auto &entry : m_sessions)
                if (entry.second->IsRecording())
                    StopRecordingLocked(entry.second, RECORD_STOP_DISK_FULL);
            return false;
        }
        // Asks for the clean-up, while this pass goes on to the recordings below.
        SendEvent(DiskRecycleEvent().Encode());
    }

    const qint64 interval = ManualPackMinutes(storage);
    const qint64 now = Clock().NowSecsSinceEpoch();
    QMutexLocker lock(&m_sessionMutex);
    for (auto &entry : m_sessions) {
        CRealPlaySession *session = entry.second;
        // The checks that follow are ordered. A write error or a missing password ends the
        // recording for good, so both come before the split, which would try to begin another
        // file.
        if (!session->IsRecording())
            continue;
        // Writes can fail while the disk still tells of room (a quota, an I/O error): the file
        // holds what came before, so the recording ends there and says why.
        if (const int error = session->RecordWriteError()) {
            qCWarning(lcLive).noquote()
                << "writing" << session->RecordFileName() << "failed:" << qt_error_string(error);
            // A full disk and a used-up quota are both reported as a full disk; any other write
            // error has its own reason.
            StopRecordingLocked(session, error == ENOSPC || error == EDQUOT
                                             ? RECORD_STOP_DISK_FULL
                                             : RECORD_STOP_WRITE_FAILED);
            continue;
        }
        // An AVI recording started before its stream's header told that the stream waits for
        // its decode password: nothing can go into the file, so it does not run on as if it
        // recorded.
        if (session->RecordMode() == CRealPlaySession::kRecordAvi &&
            session->WaitsForDecodePassword()) {
            StopRecordingLocked(session, RECORD_STOP_LOCKED);
            continue;
        }
        // The interval is in minutes and the times are in seconds: with 30 minutes a file is
        // closed once it is at least 1800 seconds old, at the first pass after that.
        if (now - session->RecordStartTime() < interval * 60)
            continue;
        // The finished file is reported before StartRecord begins the next one, while the session
        // still holds the old file's name and times.
        StopRecordingLocked(session, RECORD_STOP_SPLIT);
        CRealPlaySession::RecordRefusal refusal = CRealPlaySession::RECORD_NOT_REFUSED;
        if (!session->StartRecord(-1, &refusal)) {
            // The next file could not begin (the folder is full or gone, or the stream waits for
            // its password now): the recording ends here, and says so; the file just closed was
            // reported with the split.
            RecordStoppedEvent ev;
            ev.channel = session->Channel();
            ev.reason = refusal == CRealPlaySession::RECORD_REFUSED_LOCKED ? RECORD_STOP_LOCKED
                                                                           : RECORD_STOP_DISK_FULL;
            ev.deviceId = session->DeviceId();
            // Start and stop take the same moment, the end of the file just closed, so this event
            // covers no recorded time of its own.
            ev.startTime = session->RecordStopTime();
            ev.stopTime = session->RecordStopTime();
            SendEvent(ev.Encode());
        }
    }
    return true;
}

// ---- stream-state consumer ----------------------------------------------------------------------

void CRealPlayMdl::StreamStateCallback(int realHandle, int state, void *user)
{
    // Runs on the adapter's thread and does no more than queue the state. The shared lock is held
    // over the whole call, so a destructor waiting for the exclusive lock cannot go on while the
    // model is in use here, yet several callbacks may run side by side.
    std::shared_lock<std::shared_mutex> lock(g_liveLock);
    if (user && g_liveModels.count(user))
        static_cast<CRealPlayMdl *>(user)->QueueStreamState(realHandle, state);
}

void CRealPlayMdl::QueueStreamState(int realHandle, int state)
{
    {
        // This mutex is released before m_wakeMutex is taken. The idle consumer takes the two in
        // the opposite order, so holding both here could lock the threads against each other.
        QMutexLocker lock(&m_streamStateMutex);
        m_streamStates.push_back(StreamStateEntry{realHandle, state, 0});
    }
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    // Checked and started under m_wakeMutex, so two callbacks at the same time cannot both start
    // the thread. Passing through that mutex after adding the entry also keeps the notify from
    // falling between the consumer's look at the queue and its sleep.
    if (!m_bStreamStateStop.load() && !m_pStreamStateThread->isRunning())
        m_pStreamStateThread->start(QThread::InheritPriority);
    m_wakeCond.notify_all();
}

int CRealPlayMdl::StreamStateMain(void *user)
{
    static_cast<CRealPlayMdl *>(user)->StreamStateLoop();
    return 0;
}

void CRealPlayMdl::StreamStateLoop()
{
    // Takes one entry at a time and pauses for the period after each. Once started it runs until
    // the destructor stops it, sleeping while the queue is empty.
    while (!m_bStreamStateStop.load()) {
        StreamStateEntry entry{};
        bool have = false;
        {
            QMutexLocker lock(&m_streamStateMutex);
            if (!m_streamStates.empty()) {
                entry = m_streamStates.front();
                m_streamStates.pop_front();
                have = true;
            }
        }
        if (!have) {
            // Idle: wake early for a new entry.
            std::unique_lock<std::mutex> lock(m_wakeMutex);
            m_wakeCond.wait_for(lock, std::chrono::milliseconds(kStreamStatePeriodMs), [&] {
                if (m_bStreamStateStop.load())
                    return true;
                QMutexLocker queueLock(&m_streamStateMutex);
                return !m_streamStates.empty();
            });
            // Goes round again whether an entry came, the time ran out or the stop flag was set;
            // the top of the loop tells these apart.
            continue;
        }
        // Acts on states 0 to 6 and 8. State 7, negative values and those above 8 are dropped,
        // though the pause still follows.
        if (entry.state < 0 || (entry.state > 6 && entry.state != 8)) {
            WaitFor(kStreamStatePeriodMs, m_bStreamStateStop);
            continue;
        }
        {
            QMutexLocker lock(&m_sessionMutex);
            for (auto &item : m_sessions) {
                CRealPlaySession *session = item.second;
                // Sessions without a stream may share the handle 0, so an entry with 0 must not
                // match any of them. A handle whose session has been closed since the entry was
                // queued matches nothing, and the entry has no effect.
                if (session->RealHandle() != entry.realHandle || entry.realHandle == 0)
                    continue;
                const int deviceId = session->DeviceId();
                const int channel = session->Channel();
                // The session is closed in every window but stays in the map, so the loop's
                // iterator remains valid and a later open can use the session again.
                session->Close(nullptr, 0);
                WriteClosedState(item.first);
                VideoLostEvent ev;
                ev.result = VideoStateToResult(entry.state);
                ev.deviceId = deviceId;
                ev.channel = channel;
                SendEvent(ev.Encode());
                // A handle belongs to one stream, so the search ends with the first match.
                break;
            }
        }
        WaitFor(kStreamStatePeriodMs, m_bStreamStateStop);
    }
}
