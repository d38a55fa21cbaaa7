/*
 * Turns the operations of the live grid and the alarm windows into requests to the live-view
 * model, and keeps the window records and the stored channel states in step with them. An
 * operation reads its window's record, decides from it and from the device and channel state,
 * updates the record and posts an encoded request through m_outlet. An open for a device without a
 * login is parked, and its key travels with the login request so that the open can be fetched
 * again. Operations call each other inside CPlayWindows::Hold, so that lock must allow nesting on
 * one thread.
 */
#include "controllers/RealPlayHandle.h"
#include "controllers/RealPlayHandleCommon.h"

#include "app/Clock.h"
#include "app/GlobalContext.h"
#include "app/PlayWindows.h"
#include "app/GlobalFunc.h"
#include "app/IndexedPath.h"
#include "app/LogCategories.h"
#include "app/ThreadCheck.h"
#include "app/messages/ConfigureMessages.h"
#include "app/messages/DeviceMessages.h"
#include "app/messages/LiveViewMessages.h"
#include "device/RealPlayMdl.h"
#include "device/RealPlaySession.h"
#include "store/ChannelTitle.h"
#include "store/AlarmLinkConfig.h"
#include "store/DataCenter.h"
#include "store/RecordFileMgr.h"

#include <QDebug>
#include <QMetaMethod>

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace RealPlayHandleCommon;

// Guards the pointer only, not the object behind it. It is a plain mutex, so whatever runs under
// it, the handle's constructor and destructor included, must not ask for the instance again.
std::mutex g_instanceLock;
CRealPlayHandle *g_instance = nullptr;

// Every open kind except the alarm one is looked up in the live grid, the monitor plan's included.
// The result may be null, and its fields are steady only while the caller is under Hold.
CPlayWndInfo *WindowRecord(int window, int openKind)
{
    return openKind == CRealPlayHandle::OPEN_KIND_ALARM ? AlarmRecord(window) : LiveRecord(window);
}

// The open of (device, channel) into a window: its key and native handle from its record.
OpenVideoRequest OpenRequest(const CPlayWndInfo *info, long device, int channel, int streamType,
                             int window, int openKind)
{
    OpenVideoRequest open;
    open.deviceId = int(device);
    open.channel = channel;
    open.streamType = streamType;
    open.openKind = openKind;
    // Without a record the key and the handle are 0. OpenVideo does not insist on a record, so a
    // request may go out like this.
    open.windowKey = info ? quintptr(info->m_pWnd) : 0;
    open.windowHandle = info ? quintptr(info->m_hWnd) : 0;
    open.windowNumber = window;
    return open;
}

// The picture record type of an alarm type, or fallback when it has none.
int AlarmPictureType(int alarmType, int fallback)
{
    int recordType = fallback;
    AlarmTypeToRecordType(alarmType, recordType, true);
    return recordType;
}

// The one key under which the channel's play state, record flag and PTZ state are looked up in the
// store; every access has to build it here to meet the same entry.
std::string ChannelKey(long device, int channel)
{
    return MakeChannelKey(device, channel);
}

} // namespace

// An instance that GetInstance made earlier is kept and given the sink, so pointers handed out
// before stay good. A refused Attach ends the program.
CRealPlayHandle *CRealPlayHandle::Create(ModelRequestSink sink)
{
    CRealPlayHandle *handle = GetInstance();
    if (!handle->m_outlet.Attach(std::move(sink)))
        qFatal("the live-view handle was made twice");
    return handle;
}

// Made on first use by whichever thread asks first. The pointer is returned without the lock, so a
// caller must not keep it past ReleaseInstance.
CRealPlayHandle *CRealPlayHandle::GetInstance()
{
    std::lock_guard<std::mutex> lock(g_instanceLock);
    if (!g_instance)
        g_instance = new CRealPlayHandle;
    return g_instance;
}

// A later GetInstance makes a new handle, which has no sink until Create is called again and knows
// nothing of the requests parked in the old one.
void CRealPlayHandle::ReleaseInstance()
{
    std::lock_guard<std::mutex> lock(g_instanceLock);
    delete g_instance;
    g_instance = nullptr;
}

// The message is this call's own copy, so callers can pass the result of Encode() directly.
bool CRealPlayHandle::Post(MODEL_MESSAGE_HEAD message)
{
    return m_outlet.Post(&message, "live-view handle");
}

// Only the open signal is looked at; a receiver connected to sig_playLinkVideo alone does not
// count.
bool CRealPlayHandle::AlarmVideoConnected() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&CRealPlayHandle::sig_openAlarmLinkVideo));
}

// Takes the lock that WithAlarmVideo holds while its function runs. Once this returns, no such
// function is still at work and none will start for this receiver, so the receiver can be
// destroyed.
void CRealPlayHandle::DetachAlarmVideo(const QObject *receiver)
{
    // Not under the instance lock: a call in progress may ask for the instance. The instance
    // is released on the GUI thread only, as this runs.
    CRealPlayHandle *handle = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_instanceLock);
        handle = g_instance;
    }
    if (!handle)
        return;
    std::lock_guard<std::mutex> lock(handle->m_alarmVideoLock);
    disconnect(handle, &CRealPlayHandle::sig_openAlarmLinkVideo, receiver, nullptr);
    disconnect(handle, &CRealPlayHandle::sig_playLinkVideo, receiver, nullptr);
}

// The lock is kept for the whole of fn, so the receiver cannot be detached between the check and
// the call. The mutex is not recursive: fn must not come back here or call DetachAlarmVideo. False
// means that fn did not run.
bool CRealPlayHandle::WithAlarmVideo(const std::function<void()> &fn)
{
    std::lock_guard<std::mutex> lock(m_alarmVideoLock);
    if (!AlarmVideoConnected())
        return false;
    fn();
    return true;
}

// --- the alarm windows -----------------------------------------------------------------------

CRealPlayHandle::AlarmOpen CRealPlayHandle::OpenAlarmVideo(long device, int channel, int stayTime,
                                                           int window, bool capture, int recordType)
{
    // Lookup, close and open share one hold, so no other thread can take the window in between.
    return CPlayWindows::Hold([&] {
        CPlayWndInfo *info = AlarmRecord(window);
        if (!info)
            return ALARM_NO_WINDOW;
        return OpenAlarmVideoIn(info, device, channel, stayTime, window, capture, recordType);
    });
}

// The caller holds the window records and has checked info. The old video is closed before
// anything else, so it is gone even when the device turns out to be unknown and ALARM_NOT_OPENED
// is returned.
CRealPlayHandle::AlarmOpen CRealPlayHandle::OpenAlarmVideoIn(CPlayWndInfo *info, long device,
                                                             int channel, int stayTime, int window,
                                                             bool capture, int recordType)
{
    CloseAlarmVideo(window);
    DEVICE_INFO dev;
    if (!Store()->CopyDeviceInfo(device, &dev))
        return ALARM_NOT_OPENED;

    // Devices reached through a cloud id, a tunnel or a port mapping are shown in the sub stream.
    OpenVideoRequest open = OpenRequest(info, device, channel, dev.bIp >= 3 ? 2 : 1, window,
                                        CPlayWndInfo::KIND_ALARM_LINK);
    open.captureKind = recordType;
    open.captureFlag = capture ? 1 : 0;

    // Nothing is written to the record on this path, so RunAlarmLinkAction goes on taking the
    // window for idle until the login has been answered and the open repeated.
    if (dev.LoginHandle == 0) {
        // The window stays idle; the login's reply hands the open back with its stay time.
        open.stayTime = stayTime;
        ParkBehindLogin(open.Encode(), int(device), false);
        return ALARM_OPEN_PARKED;
    }
    info->m_nPlayStatus = 1;
    info->m_nDeviceId = int(device);
    info->m_nChannel = channel;
    info->m_nStreamSerial = 0; // the open's answer names the stream
    info->m_nStreamType = 1;
    info->m_nPlayMode = CPlayWndInfo::PLAY_LIVE;
    info->m_nPlayKind = CPlayWndInfo::KIND_ALARM_LINK;
    info->m_nAlarmStayTime = stayTime;
    // Starts the wait for the video. m_nAlarmOpenTime is not written here; as long as it is 0,
    // CloseExpiredAlarmVideos measures from this time instead.
    m_alarmOpenPosted[window] = Now();
    // Room for the picture: the manager deletes nothing unless the drive is short of its
    // minimum and the operator lets recordings be overwritten.
    if (capture)
        CRecordFileManager::GetInstance()->RequestCleanup(1, false);
    Post(open.Encode());
    return ALARM_OPEN_POSTED;
}

CRealPlayHandle::AlarmOpen CRealPlayHandle::OpenAlarmAction(const ALARM_LINK_ACTION &action,
                                                            int window, bool capture, int alarmType)
{
    // 11 goes out when the alarm type has no picture record type of its own; CaptureAlarmPicture
    // uses 0 in the same case.
    return OpenAlarmVideo(long(action.DevID), action.Channel, action.stayTime, window, capture,
                          AlarmPictureType(alarmType, 11));
}

// Three cases under one hold: an idle window opens the video, a window already on the channel only
// has its stay renewed, and a window on another channel is closed and used again. With window 1 on
// device 5, channel 2, an action for channel 2 posts no open, while one for channel 3 posts a
// close and then asks for the new video.
CRealPlayHandle::AlarmOpen CRealPlayHandle::RunAlarmLinkAction(const ALARM_LINK_ACTION &action,
                                                               bool capture, int alarmType)
{
    const int window = action.window;
    return CPlayWindows::Hold([&] {
        CPlayWndInfo *info = AlarmRecord(window);
        if (!info)
            return ALARM_NO_WINDOW;
        if (info->m_nPlayMode == CPlayWndInfo::PLAY_IDLE)
            return OpenAlarmAction(action, window, capture, alarmType);
        if (info->IsChannel(int(action.DevID), action.Channel)) {
            DebugPrintf("The alarm wnd is open and is same with the one that you want to open\n");
            // The stay starts over: opened at 100 with a stay of 30 and renewed at 120, the video
            // is kept up to 150 instead of 130.
            info->m_nAlarmOpenTime = Now();
            info->m_nAlarmStayTime = action.stayTime;
            if (capture)
                CaptureAlarmPicture(action, alarmType);
            return ALARM_STAY_RENEWED;
        }
        CloseAlarmVideo(window);
        return OpenAlarmAction(action, window, capture, alarmType);
    });
}

// For a video that is already on show. A newly opened one needs no such request, because its open
// carries the capture flag and the picture type itself.
void CRealPlayHandle::CaptureAlarmPicture(const ALARM_LINK_ACTION &action, int alarmType)
{
    CapturePictureRequest capture;
    capture.channel = action.Channel;
    capture.captureKind = AlarmPictureType(alarmType, 0);
    capture.deviceId = int(action.DevID);
    Post(capture.Encode());
}

void CRealPlayHandle::CloseAlarmVideo(int window)
{
    CPlayWindows::Hold([&] {
        CPlayWndInfo *info = AlarmRecord(window);
        if (!IsLive(info))
            return;
        PostCloseAndReset(info, window);
        // Cleared together with the record; otherwise CloseExpiredAlarmVideos would go on counting
        // the window as in use.
        m_alarmOpenPosted[window] = 0;
        DebugPrintf("CAlarmVideoDlg::CloseAlarmLinkVideoInside  %d\n", window);
    });
}

// The result says whether a window was busy when the pass reached it. A window closed in this very
// pass therefore still counts, and shows as free only in the next one.
bool CRealPlayHandle::CloseExpiredAlarmVideos(qint64 now, int openTimeLimit)
{
    return CPlayWindows::Hold([&] {
        bool inUse = false;
        for (int i = 0; i < CGlobalContext::kAlarmWindows; ++i) {
            CPlayWndInfo *info = AlarmRecord(i);
            if (!info)
                continue;
            if (info->m_nPlayMode != CPlayWndInfo::PLAY_IDLE || m_alarmOpenPosted[i] != 0)
                inUse = true;
            // Only videos opened by an alarm link have a stay time; a window used for anything
            // else is counted above but not closed.
            if (info->m_nPlayKind != CPlayWndInfo::KIND_ALARM_LINK)
                continue;
            if (info->m_nAlarmOpenTime != 0) {
                // Opened at 1000 with a stay of 30, the video is still kept at 1030 and closed by
                // the first pass from 1031 on. Both sides are unsigned: a clock set back to before
                // the open time gives a huge difference and closes the window at once, while a
                // negative stay becomes so large that it does not run out.
                if (quint64(now - info->m_nAlarmOpenTime) > quint64(info->m_nAlarmStayTime))
                    CloseAlarmVideo(i);
            } else if (info->m_nPlayMode == CPlayWndInfo::PLAY_LIVE && m_alarmOpenPosted[i] != 0 &&
                       now - m_alarmOpenPosted[i] > openTimeLimit) {
                // The live view never reported this video open: the window is freed rather than
                // kept busy for good.
                qCWarning(lcGui) << "alarm window" << i << "never started its video; closed";
                CloseAlarmVideo(i);
            }
        }
        return inUse;
    });
}

void CRealPlayHandle::ReleaseAlarmWindows()
{
    // As DetachAlarmVideo: the instance is released on the GUI thread only, as this runs.
    CRealPlayHandle *handle = nullptr;
    {
        // Held for the lookup only and released before the window records are taken, so the two
        // locks are not nested here.
        std::lock_guard<std::mutex> lock(g_instanceLock);
        handle = g_instance;
    }
    CPlayWindows::Hold([&] {
        for (int i = 0; i < CGlobalContext::kAlarmWindows; ++i) {
            CPlayWndInfo *info = AlarmRecord(i);
            if (!info)
                continue;
            // Windows still opening are closed too: their video would go to a window that is
            // about to be destroyed. Without the handle (the device logic has ended) there is no
            // video left to close.
            if (info->m_nPlayKind == CPlayWndInfo::KIND_ALARM_LINK) {
                if (handle)
                    handle->CloseAlarmVideo(i);
                else if (IsLive(info))
                    info->Reset();
            }
            // Comes last, because the close request above carries m_pWnd as the key of the video's
            // window. The window is taken from every alarm record, also from those that showed
            // nothing.
            info->SetWindow(nullptr, 0);
        }
    });
}

// --- logins and devices ----------------------------------------------------------------------

void CRealPlayHandle::LoginDevice(long device)
{
    LoginDeviceRequest login;
    login.deviceId = int(device);
    Post(login.Encode());
}

void CRealPlayHandle::LogoutDevice(long device)
{
    DEVICE_INFO info;
    // A device without a login handle is not logged out. Otherwise exactly one request does it:
    // with windows showing the device, CloseDeviceVideos posts a close that logs out afterwards;
    // with none it posts nothing and the plain logout goes out. The stop of the talk follows in
    // either case.
    if (Store()->CopyDeviceInfo(device, &info) && info.LoginHandle != 0) {
        if (!CloseDeviceVideos(device, 1))
            Post(LogoutDeviceNotice{int(device), 0, 0}.Encode());
    }
    StopTalk(device);
}

// Puts each window whose record names the device back to idle, and posts no close itself: a true
// result obliges the caller to send the one request that closes all videos of the device. The
// signal's second value is 0 for the live grid and 1 for the alarm windows. It is emitted while
// the records are held, so a directly connected receiver runs under that lock.
bool CRealPlayHandle::ResetDeviceWindows(long device)
{
    bool shown = false;
    return CPlayWindows::Hold([&] {
        for (int i = 0; i < CGlobalContext::kLiveWindows; ++i) {
            CPlayWndInfo *info = LiveRecord(i);
            if (info && info->m_nDeviceId == device) {
                info->Reset();
                emit sig_resetWnd(i, 0);
                shown = true;
            }
        }
        for (int i = 0; i < CGlobalContext::kAlarmWindows; ++i) {
            CPlayWndInfo *info = AlarmRecord(i);
            if (info && info->m_nDeviceId == device) {
                info->Reset();
                emit sig_resetWnd(i, 1);
                shown = true;
            }
        }
        return shown;
    });
}

// The login handle and the factory code are handed in and sent along, so nothing has to be read
// from the device's record, which need not exist any more. Both branches lead to a logout; the
// first has the videos closed before it.
void CRealPlayHandle::CloseDeviceVideosAndLogout(long device, int loginHandle, int factoryCode)
{
    const bool shown = ResetDeviceWindows(device);
    if (shown) {
        CloseDeviceVideosRequest close;
        close.deviceId = int(device);
        close.logoutAfterwards = 1;
        close.factoryCode = factoryCode;
        close.loginHandle = loginHandle;
        Post(close.Encode());
    } else {
        Post(LogoutDeviceNotice{int(device), factoryCode, loginHandle}.Encode());
    }
}

// Like the three notices after it, this only passes on the device id. No window record is touched,
// so resetting the device's windows is left to others.
void CRealPlayHandle::NotifyDeviceDisconnected(long device)
{
    Post(DeviceDisconnectedNotice{int(device)}.Encode());
}

void CRealPlayHandle::NotifyDeviceAdded(long device)
{
    Post(DeviceAddedNotice{int(device)}.Encode());
}

void CRealPlayHandle::NotifyDeviceDeleted(long device)
{
    Post(DeviceDeletedNotice{int(device)}.Encode());
}

void CRealPlayHandle::NotifyDeviceModified(long device)
{
    Post(DeviceModifiedNotice{int(device)}.Encode());
}

// --- videos ----------------------------------------------------------------------------------

void CRealPlayHandle::OpenVideo(long device, int channel, int streamType, int window, int openKind)
{
    // One hold from the close of the old video to the post of the new open, so no other thread
    // finds the window half changed.
    CPlayWindows::Hold([&] {
        CPlayWndInfo *info = WindowRecord(window, openKind);
        if (IsLive(info))
            CloseVideoInWindow(window, openKind);
        // Sent before the checks below, so it also goes out when the open is then parked or
        // dropped.
        emit sig_setFunctionParam(window, 0);

        DEVICE_INFO dev;
        if (!Store()->CopyDeviceInfo(device, &dev))
            return;
        const int state = Store()->GetDeviceState(device);

        const OpenVideoRequest open =
            OpenRequest(info, device, channel, streamType, window, openKind);

        // Without a login the open waits behind one, unless the device is reconnecting; in that
        // case it is dropped below and no second login is asked for. A device that has a login
        // handle but is not online drops the open too.
        if (dev.LoginHandle == 0 && state != DEVICE_STATE_RECONNECT) {
            // The record stays as it is until the login's reply repeats this open.
            ParkBehindLogin(open.Encode(), int(device), openKind == OPEN_KIND_PLAN);
            return;
        }
        if (dev.LoginHandle == 0 || state != DEVICE_STATE_ONLINE)
            return;

        const std::string key = ChannelKey(device, channel);
        CHANNEL_STATE cs;
        if (!Store()->GetChannelState(key, &cs))
            cs = CHANNEL_STATE();
        // A live-grid window waits for the previous open of its channel; alarm and plan windows
        // do not.
        const bool sameStreamOpen = cs.PlayState == 1 && cs.StreamType == streamType;
        // With PlayState 1 and StreamType 1, a further open of stream 1 is not sent, whatever its
        // kind. An open of stream 2 goes out at once from an alarm or plan window, but from the
        // live grid only when OpenReturned is 1. An open held back here leaves the window without
        // a video, as its earlier one was closed above.
        const bool send = !sameStreamOpen && (cs.OpenReturned == 1 || openKind != OPEN_KIND_LIVE);
        DebugPrintf("bOpenSend:%d status:%d laseOpenBack:%d subType:%d\n", send ? 1 : 0,
                    cs.PlayState, cs.OpenReturned, openKind);
        if (!send)
            return;
        // Written without waiting for the answer: from here on the window counts as playing live,
        // so it can be closed again while its stream is still being opened.
        if (info) {
            info->m_nDeviceId = int(device);
            info->m_nChannel = channel;
            info->m_nStreamSerial = 0; // the open's answer names the stream
            info->m_nStreamType = streamType;
            info->m_nPlayStatus = 1;
            info->m_nPlayMode = CPlayWndInfo::PLAY_LIVE;
            info->m_nPlayKind = openKind;
            // Channels count from 0: with DigitChannel at 4, channels 0 to 3 give 1 and channel 4
            // gives 0.
            info->m_byChannelCount = channel < dev.DigitChannel ? 1 : 0;
        }
        if (openKind == OPEN_KIND_LIVE) {
            // Marks an open of the channel as under way. Until OpenReturned is 1 again, the live
            // grid sends no other open for this channel.
            cs.OpenReturned = 0;
            Store()->SetChannelState(key, cs);
        }
        Post(open.Encode());
    });
}

// Passes fn the window number, the grid (0 live, 1 alarm) and the record. The caller holds the
// records. fn may reset the record it is given, because the loops go by window number and look at
// each record only when they reach it.
void CRealPlayHandle::ForEachWindowShowing(long device, int channel,
                                           const std::function<void(int, int, CPlayWndInfo *)> &fn)
{
    for (int i = 0; i < CGlobalContext::kLiveWindows; ++i) {
        CPlayWndInfo *info = LiveRecord(i);
        if (IsLive(info) && info->IsChannel(int(device), channel))
            fn(i, 0, info);
    }
    for (int i = 0; i < CGlobalContext::kAlarmWindows; ++i) {
        CPlayWndInfo *info = AlarmRecord(i);
        if (IsLive(info) && info->IsChannel(int(device), channel))
            fn(i, 1, info);
    }
}

void CRealPlayHandle::CloseVideoByChannel(long device, int channel)
{
    CPlayWindows::Hold([&] {
        // Each of these closes looks again for windows showing the channel. While another one is
        // left the channel state stays as it is; the last close marks it as not playing.
        ForEachWindowShowing(device, channel, [this](int window, int grid, CPlayWndInfo *) {
            CloseVideoInWindow(window, grid == 1 ? OPEN_KIND_ALARM : OPEN_KIND_LIVE);
        });
    });
}

void CRealPlayHandle::CloseVideoInWindow(int window, int openKind)
{
    CPlayWindows::Hold([&] {
        CPlayWndInfo *info = WindowRecord(window, openKind);
        if (!info)
            return;
        // Copied before the close, because the record no longer names the channel once it has been
        // reset.
        const long device = info->m_nDeviceId;
        const int channel = info->m_nChannel;
        PostCloseAndReset(info, window);
        MarkClosedWhenUnshown(device, channel);
    });
}

void CRealPlayHandle::PostCloseAndReset(CPlayWndInfo *info, int window)
{
    CloseVideoRequest close;
    close.deviceId = info->m_nDeviceId;
    close.channel = info->m_nChannel;
    close.windowNumber = window;
    close.force = info->m_byRecording; // a recording of this window stops with it
    close.openKind = info->m_nPlayKind;
    close.windowKey = quintptr(info->m_pWnd);
    Post(close.Encode());
    // Only after the request has been filled from the record. Reset has to leave m_pWnd and m_hWnd
    // in place: OpenVideo and OpenAlarmVideoIn build their new request from the same record after
    // this close.
    info->Reset();
}

// The open is parked first because its key has to be inside the login request. Whoever handles the
// login's answer gets the open back with that key through TakeParkedRequest.
void CRealPlayHandle::ParkBehindLogin(const MODEL_MESSAGE_HEAD &open, int deviceId,
                                      bool forMonitorPlan)
{
    LoginDeviceRequest login;
    login.deviceId = deviceId;
    login.forMonitorPlan = forMonitorPlan ? 1 : 0;
    login.parkedKey = ParkRequest(open);
    Post(login.Encode());
}

void CRealPlayHandle::MarkClosedWhenUnshown(long device, int channel)
{
    CPlayWindows::Hold([&] {
        bool shown = false;
        ForEachWindowShowing(device, channel, [&shown](int, int, CPlayWndInfo *) { shown = true; });
        if (shown)
            return;
        // No window shows the channel any more; the model writes the same once it has closed the
        // stream. Written now, so that an open that follows at once (opening all of a device's
        // channels from another window) is not taken for a repeat of the stream being closed.
        const std::string key = ChannelKey(device, channel);
        CHANNEL_STATE cs;
        // A channel unknown to the store, or already marked as not playing, is not written.
        // OpenReturned keeps its value, so an open still waiting for its answer goes on holding
        // back further ones from the live grid.
        if (Store()->GetChannelState(key, &cs) && cs.PlayState != 0) {
            cs.PlayState = 0;
            cs.StreamType = 0;
            cs.WndKindMask = 0;
            Store()->SetChannelState(key, cs);
        }
    });
}

// Covers the live grid only, and posts the closes without resetting the records: the windows still
// read as live when this returns.
void CRealPlayHandle::CloseAllVideos()
{
    CPlayWindows::Hold([&] {
        for (int i = 0; i < CGlobalContext::kLiveWindows; ++i) {
            CPlayWndInfo *info = LiveRecord(i);
            if (!IsLive(info))
                continue;
            CloseVideoRequest close;
            close.deviceId = info->m_nDeviceId;
            close.channel = info->m_nChannel;
            close.windowNumber = i;
            // Set for every window, where PostCloseAndReset passes on the window's own recording
            // flag.
            close.force = 1;
            close.openKind = info->m_nPlayKind;
            // The model finds the window's share of the stream by its key.
            close.windowKey = quintptr(info->m_pWnd);
            Post(close.Encode());
        }
    });
}

// logout is passed on with the close. When no window shows the device, nothing is posted and no
// logout has been asked for; the false result tells the caller to see to it, as LogoutDevice does.
bool CRealPlayHandle::CloseDeviceVideos(long device, int logout)
{
    const bool shown = ResetDeviceWindows(device);
    if (shown) {
        CloseDeviceVideosRequest close;
        close.deviceId = int(device);
        close.logoutAfterwards = logout;
        Post(close.Encode());
    }
    return shown;
}

// --- talk ------------------------------------------------------------------------------------

void CRealPlayHandle::StartTalk(long device, int codec)
{
    Post(StartTalkRequest{int(device), codec}.Encode());
    // Set as soon as the talk is asked for, not when the device has answered.
    Context()->m_nTalkDevice = int(device);
}

void CRealPlayHandle::StopTalk(long device)
{
    Post(StopTalkRequest{int(device)}.Encode());
    Context()->m_nTalkDevice = 0;
}

// --- recording and pictures ------------------------------------------------------------------

void CRealPlayHandle::StartRecord(CPlayWndInfo *window)
{
    if (!window)
        return;
    StartRecordRequest start;
    // The record is read under the hold and the request posted after it. Whether the window plays
    // anything is not checked here; callers have to know.
    CPlayWindows::Hold([&] {
        start.deviceId = window->m_nDeviceId;
        start.channel = window->m_nChannel;
        start.windowNumber = window->m_nWndNo;
    });
    // The record format is not part of the storage settings' copy; it is one int the settings
    // page writes as a whole.
    start.recordFormat = Store()->GetSystemSettings().storage.recordFormat;
    Post(start.Encode());
}

void CRealPlayHandle::StopRecord(CPlayWndInfo *window)
{
    if (!window)
        return;
    StopRecordRequest stop;
    CPlayWindows::Hold([&] {
        stop.deviceId = window->m_nDeviceId;
        stop.channel = window->m_nChannel;
        stop.windowNumber = window->m_nWndNo;
    });
    Post(stop.Encode());
}

void CRealPlayHandle::StopRecordByChannel(long device, int channel)
{
    StopRecordRequest stop;
    stop.deviceId = int(device);
    stop.channel = channel;
    Post(stop.Encode());
}

// window must not be null. A device that is no longer in the store counts as fitting, since there
// is no device name to build the path from.
bool CRealPlayHandle::RecordPathFits(CPlayWndInfo *window, const QString &folder)
{
    int device = 0, channel = 0;
    CPlayWindows::Hold([&] {
        device = window->m_nDeviceId;
        channel = window->m_nChannel;
    });
    DEVICE_INFO dev;
    if (!Store()->CopyDeviceInfo(device, &dev))
        return true;
    // Named as the live-view model will name it (the start time has a fixed length).
    return FitsIndexedPathWhenTaken(
        CRealPlaySession::PlannedRecordPath(folder, dev.DevFac, dev, channel, Now(),
                                            Store()->GetSystemSettings().storage.recordFormat));
}

// window must not be null. 0 means that the recording was asked for, not that it is running. The
// clean-up may take time, so this is not to be called with the window records held.
int CRealPlayHandle::CheckedStartRecord(CPlayWndInfo *window, const QString &path, bool overwrite)
{
    if (path.isEmpty())
        return RECORD_NO_PATH;
    // A recording whose path the record index would cut would never be listed.
    if (!RecordPathFits(window, path))
        return RECORD_PATH_TOO_LONG;
    // -1 ends the attempt whatever the overwrite setting. -2 ends it only when nothing may be
    // overwritten; otherwise a clean-up is requested and the space measured again, and then
    // nothing but 0 will do.
    const int space = CheckFreeSpace(path, 1);
    if (space == -1)
        return RECORD_NO_SPACE;
    if (space == -2) {
        // Without overwriting the window is skipped; the operator is told why nothing records.
        if (!overwrite)
            return RECORD_NO_SPACE;
        CRecordFileManager::GetInstance()->RequestCleanup(1, true);
        if (CheckFreeSpace(path, 1) != 0)
            return RECORD_NO_SPACE;
    }
    StartRecord(window);
    return 0;
}

int CRealPlayHandle::StartRecordAll(QStringList *notStarted)
{
    STORAGE_SETTINGS settings;
    Store()->GetStorageSettings(&settings);
    // The pointers are used after the hold has ended, when a window may show something else. The
    // checks, the start and the naming therefore each read the record again under a hold of their
    // own.
    std::vector<CPlayWndInfo *> windows;
    CPlayWindows::Hold([&] {
        for (int i = 0; i < CGlobalContext::kLiveWindows; ++i) {
            CPlayWndInfo *info = LiveRecord(i);
            if (IsLive(info) &&
                Store()->GetChannelRecordFlag(ChannelKey(info->m_nDeviceId, info->m_nChannel)) == 0)
                windows.push_back(info);
        }
    });
    // The checks may wait for the record clean-up: no window lock is held meanwhile. A window
    // skipped for lack of space, or for a path too long for its device's name, does not keep the
    // others from starting, but is reported.
    // The operator learns which channels do not record, while others may: each once, also when
    // it is shown in more than one window (its main and sub stream, a tour's window).
    std::set<std::string> named;
    const auto name = [&](CPlayWndInfo *window) {
        if (!notStarted)
            return;
        int device = 0, channel = 0;
        CPlayWindows::Hold([&] {
            device = window->m_nDeviceId;
            channel = window->m_nChannel;
        });
        if (named.insert(ChannelKey(device, channel)).second)
            *notStarted << IsolatedChannelTitle(device, channel);
    };
    int skipped = 0;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        CPlayWndInfo *info = windows[i];
        const int result =
            CheckedStartRecord(info, settings.manualRecordPath, settings.overwriteManual);
        if (result == 0)
            continue;
        name(info);
        // Example with windows A, B and C. If A's path is too long, A is named and passed over, B
        // and C are still tried, and the path error is returned. If overwriting is on and B finds
        // no space even after the clean-up, B and C are named and the call ends there, while A's
        // recording stays asked for.
        if ((result == RECORD_NO_SPACE && !settings.overwriteManual) ||
            result == RECORD_PATH_TOO_LONG) {
            skipped = result;
            continue;
        }
        // Nothing more is tried: the windows after this one do not record either.
        for (std::size_t j = i + 1; j < windows.size(); ++j)
            name(windows[j]);
        return result;
    }
    // 0 when every window was started or there was none to start; otherwise the reason of the last
    // window passed over.
    return skipped;
}

QString CRealPlayHandle::WindowChannelTitle(CPlayWndInfo *window)
{
    int device = 0, channel = 0;
    CPlayWindows::Hold([&] {
        device = window->m_nDeviceId;
        channel = window->m_nChannel;
    });
    return IsolatedChannelTitle(device, channel);
}

int CRealPlayHandle::StopRecordAll()
{
    std::vector<CPlayWndInfo *> windows;
    CPlayWindows::Hold([&] {
        for (int i = 0; i < CGlobalContext::kLiveWindows; ++i) {
            CPlayWndInfo *info = LiveRecord(i);
            if (IsLive(info) &&
                Store()->GetChannelRecordFlag(ChannelKey(info->m_nDeviceId, info->m_nChannel)) != 0)
                windows.push_back(info);
        }
    });
    // Posted after the hold, as StopRecord takes it again for each window. The result is 0 also
    // when nothing was recording.
    for (CPlayWndInfo *info : windows)
        StopRecord(info);
    return 0;
}

int CRealPlayHandle::ToggleRecord(int window, QStringList *notStarted)
{
    CPlayWndInfo *info = LiveRecord(window);
    bool recording = false;
    const bool live = CPlayWindows::Hold([&] {
        if (!IsLive(info))
            return false;
        // The flag belongs to the channel, not to the window: a channel whose recording was
        // started from another window is stopped here rather than started a second time.
        recording =
            Store()->GetChannelRecordFlag(ChannelKey(info->m_nDeviceId, info->m_nChannel)) != 0;
        return true;
    });
    // A window without live video is not a failure: the result is 0 and notStarted stays
    // untouched.
    if (!live)
        return 0;
    if (recording) {
        StopRecord(info);
        return 0;
    }
    STORAGE_SETTINGS settings;
    Store()->GetStorageSettings(&settings);
    const int result =
        CheckedStartRecord(info, settings.manualRecordPath, settings.overwriteManual);
    if (result != 0 && notStarted)
        *notStarted << WindowChannelTitle(info);
    return result;
}

int CRealPlayHandle::CapturePicture(int window, const QString &path, int pictureFormat)
{
    int device = 0, channel = 0;
    // First look, only to learn the channel for the planned path; the records are not held while
    // the path is worked out.
    const bool live = CPlayWindows::Hold([&] {
        const CPlayWndInfo *info = LiveRecord(window);
        if (!info || info->m_nPlayStatus != 1)
            return false;
        device = info->m_nDeviceId;
        channel = info->m_nChannel;
        return true;
    });
    if (!live)
        return PICTURE_NOT_LIVE;
    // Named as the live-view model will name it (the time has a fixed length): a picture whose
    // path the record index would cut would never be listed, and is not asked for.
    const QString planned =
        CRealPlayMdl::SnapshotPath(device, channel, CRealPlayMdl::CAPTURE_KIND_MANUAL, nullptr);
    // An empty planned path is not judged, and the request still goes out.
    if (!planned.isEmpty() && !FitsIndexedPathWhenTaken(planned)) {
        qCWarning(lcGui).noquote() << "no picture of channel" << channel + 1 << "of device"
                                   << device << "asked for: its path would be too long:" << planned;
        return PICTURE_PATH_TOO_LONG;
    }
    // Second look, since the window may have been closed during the path check. The request is
    // filled from the record as it is now. Both results are cast to int so that the function given
    // to Hold has one return type.
    return CPlayWindows::Hold([&] {
        CPlayWndInfo *info = LiveRecord(window);
        if (!info || info->m_nPlayStatus != 1)
            return int(PICTURE_NOT_LIVE);
        CapturePictureRequest capture;
        capture.deviceId = info->m_nDeviceId;
        capture.channel = info->m_nChannel;
        capture.captureKind = 14; // a manual picture
        capture.openKind = info->m_nPlayKind;
        capture.pictureFormat = pictureFormat;
        capture.path = path;
        Post(capture.Encode());
        return int(PICTURE_ASKED);
    });
}

// --- sound, volume, colour, PTZ, decode password ---------------------------------------------

bool CRealPlayHandle::OpenSound(CPlayWndInfo *window)
{
    // True says only that the window was live and the sound was asked for, not that it can be
    // heard. CloseSound answers in the same way.
    return CPlayWindows::Hold([&] {
        if (!IsLive(window))
            return false;
        Post(OpenSoundRequest{window->m_nDeviceId, window->m_nChannel, window->m_bySoundButton}
                 .Encode());
        return true;
    });
}

bool CRealPlayHandle::CloseSound(CPlayWndInfo *window)
{
    return CPlayWindows::Hold([&] {
        if (!IsLive(window))
            return false;
        Post(CloseSoundRequest{window->m_nDeviceId, window->m_nChannel, 1}.Encode());
        return true;
    });
}

void CRealPlayHandle::SetVolume(CPlayWndInfo *window, int level)
{
    CPlayWindows::Hold([&] {
        if (IsLive(window))
            Post(SetVolumeRequest{window->m_nDeviceId, window->m_nChannel, level}.Encode());
    });
}

// Only asks for the level; nothing is returned here, and a window that is not live asks nothing.
void CRealPlayHandle::GetVolume(CPlayWndInfo *window)
{
    CPlayWindows::Hold([&] {
        if (IsLive(window))
            Post(GetVolumeRequest{window->m_nDeviceId, window->m_nChannel}.Encode());
    });
}

bool CRealPlayHandle::SetVideoColor(int brightness, int contrast, int saturation, int hue)
{
    return CPlayWindows::Hold([&] {
        // The colour always goes to the active live window, and the values are passed on without a
        // range check. The test is on the play status here, not on the play mode as for sound and
        // volume.
        CPlayWndInfo *info = LiveRecord(Context()->m_nActiveLiveWnd);
        if (!info || info->m_nPlayStatus == 0)
            return false;
        SetVideoColorRequest color;
        color.deviceId = info->m_nDeviceId;
        color.channel = info->m_nChannel;
        color.brightness = brightness;
        color.contrast = contrast;
        color.saturation = saturation;
        color.hue = hue;
        Post(color.Encode());
        return true;
    });
}

bool CRealPlayHandle::GetVideoColor(CPlayWndInfo *window)
{
    return CPlayWindows::Hold([&] {
        if (!window || window->m_nPlayStatus == 0)
            return false;
        Post(GetVideoColorRequest{window->m_nDeviceId, window->m_nChannel}.Encode());
        return true;
    });
}

void CRealPlayHandle::SendPtzCommand(int ptzCode, int stop, int value)
{
    // Hiding the PTZ panel and the menu entry is not enough: every PTZ command of the live view
    // passes here, so the right is checked here.
    if (!Store()->HasRight(RightPTZControl))
        return;
    CGlobalContext *ctx = Context();
    const int active = ctx->m_nActiveLiveWnd;
    if (active < 0)
        return;
    int device = 0;
    int channel = 0;
    const bool live = CPlayWindows::Hold([&] {
        CPlayWndInfo *info = LiveRecord(active);
        if (!IsLive(info))
            return false;
        device = info->m_nDeviceId;
        channel = info->m_nChannel;
        return true;
    });
    if (!live)
        return;
    // A value of 0 means that the caller names no speed, and the speed set in the global context
    // is used.
    const int speed = value != 0 ? value : int(ctx->m_nPtzSpeed);
    // A running camera function (scan, pattern, cruise, the pad's centre function) is stopped
    // by a second press of its button: the stored function mode turns the start into a stop.
    auto mode = [&]() {
        CHANNEL_PTZ_STATE ptz;
        // -1 when the state cannot be read. It matches none of the modes compared below, so the
        // press then starts the function.
        return Store()->GetChannelPtzState(ChannelKey(device, channel), &ptz) == 0
                   ? ptz.FunctionMode
                   : -1;
    };

    // What goes out unless a case changes it: the code as given, word24 at 1 and word48 at 0.
    int command = CMD_PTZ_CONTROL;
    int code = ptzCode;
    int word24 = 1;
    int word48 = 0;
    switch (ptzCode) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 32:
    case 33:
    case 34:
    case 35:
        // For directions, and for codes 4 to 9 below, word24 carries the speed and word48 whether
        // the movement stops.
        command = CMD_PTZ_DIRECTION;
        word24 = speed;
        word48 = stop;
        break;
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
        command = CMD_PTZ_COMMAND;
        word24 = speed;
        word48 = stop;
        break;
    case 11:
        if (stop != 0)
            return; // a preset is called on the press only
        word24 = ctx->m_nPtzPreset;
        break;
    case 14:
        word24 = ctx->m_nPtzCruise;
        word48 = stop;
        break;
    case 15:
    case 16:
        // Press and release become two different codes, and word24 tells the two functions apart:
        // 15 goes out as 53 with 1 when pressed and as 54 with 1 when released, 16 likewise with
        // 2.
        code = stop == 0 ? 53 : 54;
        word24 = ptzCode == 15 ? 1 : 2;
        break;
    case 40:
        // In function mode 4 code 40 goes out as 41, in any other mode as 40. Codes 44 and 48 work
        // the same way with modes 1 and 2, becoming 45 and 49.
        code = mode() == 4 ? 41 : 40;
        word24 = 0;
        break;
    case 44:
        code = mode() == 1 ? 45 : 44;
        break;
    case 48:
        code = mode() == 2 ? 49 : 48;
        break;
    // These go out unchanged with the values set before the switch.
    case 42:
    case 43:
    case 45:
    case 46:
    case 47:
    case 49:
    case 53:
    case 54:
        break;
    // A code not listed above is not sent, so a new PTZ function needs a case of its own.
    default:
        return;
    }
    MODEL_MESSAGE_HEAD m = PtzControlRequest{device, channel, code, word24, word48}.Encode();
    // Has to follow Encode, since it replaces the command in the finished message.
    m.command = command;
    DebugPrintf("send------ptz\n");
    Post(m);
    DebugPrintf("after send------ptz\n");
}

void CRealPlayHandle::SetDecodePassword(long device, int channel, int window, int pairMode)
{
    CPlayWindows::Hold([&] {
        CPlayWndInfo *info = LiveRecord(window);
        // Only an ordinary live window on stream type 1 qualifies, and below only a channel whose
        // stored decode information says SupportSvac. In all other cases the call ends without a
        // request or a signal.
        if (!IsLive(info) || info->m_nPlayKind != OPEN_KIND_LIVE || info->m_nStreamType != 1)
            return;
        CHANNEL_DECODE_INFO decode;
        if (Store()->GetChannelDecodeInfo(device, channel, &decode) != 0 || !decode.SupportSvac)
            return;

        SetDecodePasswordRequest request;
        request.deviceId = int(device);
        request.channel = channel;
        request.pairMode = pairMode;
        // The length stops at the first zero byte or at the end of the array, so a password that
        // fills the whole array is copied without reading past it.
        request.password =
            QByteArray(decode.DecodePassword,
                       int(qstrnlen(decode.DecodePassword, sizeof decode.DecodePassword)));
        request.secondFlag = decode.RoiFlag ? 1 : 0;

        // Mode 3 shows the channel in a pair of windows. Leaving it with a partner dissolves the
        // pair, entering it without one forms a pair, and in the remaining cases (still paired, or
        // still single) only the mode is noted.
        if (info->m_pPartner && pairMode != 3) {
            // The pair is dissolved: the partner goes back to idle.
            CPlayWndInfo *partner = info->m_pPartner;
            // The key is that of the pair's primary window, while the number is that of the window
            // going idle. Called for the secondary window 3 of a pair with primary 2, the request
            // carries window 2's key and also its number, because window 2 is then the partner
            // that is reset.
            CPlayWndInfo *first = info->m_byPrimary ? info : partner;
            request.windowKey = quintptr(first->m_pWnd);
            request.windowNumber = partner->m_nWndNo;
            partner->Reset();
            info->m_pPartner = nullptr;
            info->m_byPrimary = 0;
            info->m_nDecodeMode = pairMode;
        } else if (!info->m_pPartner && pairMode == 3) {
            // The partner is the next window of the live grid; the last window takes window 0.
            const int next = window + 1 < CGlobalContext::kLiveWindows ? window + 1 : 0;
            CPlayWndInfo *partner = LiveRecord(next);
            // The partner's own video is closed before its record is overwritten, because the
            // close reads device, channel and window key from that record.
            if (IsLive(partner))
                CloseVideoInWindow(next, OPEN_KIND_LIVE);
            for (CPlayWndInfo *w : {info, partner}) {
                w->m_nDeviceId = int(device);
                w->m_nChannel = channel;
                w->m_nStreamType = 1;
                w->m_nPlayStatus = 1;
                w->m_nPlayMode = CPlayWndInfo::PLAY_LIVE;
                w->m_nPlayKind = OPEN_KIND_LIVE;
                w->m_nDecodeMode = pairMode;
            }
            // The links go both ways and exactly one of the two is primary. Dissolving the pair
            // relies on both, from whichever window it is asked.
            info->m_pPartner = partner;
            partner->m_pPartner = info;
            info->m_byPrimary = 1;
            partner->m_byPrimary = 0;
            partner->m_byRecording = info->m_byRecording;
            partner->m_bySound = info->m_bySound;
            request.windowKey = quintptr(info->m_pWnd);
            request.partnerKey = quintptr(partner->m_pWnd);
            request.windowNumber = window;
            request.partnerWindowNumber = next;
        } else {
            info->m_nDecodeMode = pairMode;
        }
        Post(request.Encode());
        emit sig_setWndMessage(window, 0, QString());
    });
}

// --- the live grid's own requests ------------------------------------------------------------

namespace {

// A copy of a live window's state when it plays live.
bool LiveSnapshot(int window, PlayWndState *out)
{
    // Works on a copy, so nothing is held afterwards; the window may have changed by the time a
    // request built from the copy is carried out.
    return Context()->PlayWindows()->Snapshot(CPlayWindows::LIVE, window, out) &&
           out->m_nPlayMode == CPlayWndInfo::PLAY_LIVE;
}

// Factories whose decoders draw into the window themselves: no exchange.
bool DrawsItself(int factory)
{
    return factory == 4 || factory == 9;
}

} // namespace

bool CRealPlayHandle::AskDecodePassword(CPlayWindows::Set set, int window,
                                        DecodePasswordAsk *ask) const
{
    CORVANE_ASSERT_GUI_THREAD();
    PlayWndState info;
    if (!Context()->PlayWindows()->Snapshot(set, window, &info) ||
        info.m_nPlayMode != CPlayWndInfo::PLAY_LIVE)
        return false;
    // The channel is noted beside the window, so that GiveDecodePassword can tell whether the
    // window has moved on while the operator was typing.
    ask->set = set;
    ask->window = window;
    ask->deviceId = info.m_nDeviceId;
    ask->channel = info.m_nChannel;
    return true;
}

// Gives the typed password to a window that waits for it, as a rule the one it was asked in. If
// live window 2 asked for a channel and has since moved to another, while window 5 shows that
// channel and waits, window 5 gets it. An empty password is not sent.
CRealPlayHandle::DecodePasswordResult
CRealPlayHandle::GiveDecodePassword(const DecodePasswordAsk &ask, const QByteArray &password)
{
    CORVANE_ASSERT_GUI_THREAD();
    const auto showsChannel = [&ask](const PlayWndState &w) {
        return w.m_nPlayMode == CPlayWndInfo::PLAY_LIVE && w.IsChannel(ask.deviceId, ask.channel);
    };
    PlayWndState asked;
    const bool stillShown =
        Context()->PlayWindows()->Snapshot(ask.set, ask.window, &asked) && showsChannel(asked);
    if (password.isEmpty())
        return stillShown ? PASSWORD_NOT_WAITING : PASSWORD_WINDOW_CLOSED;
    // The window asked in comes first; once it no longer shows the channel, any window that
    // still waits for the channel's stream takes the password in its place.
    CPlayWindows::Set set = ask.set;
    int window = ask.window;
    PlayWndState target = asked;
    // Showing the channel is not enough: the window's stream must still be waiting, or the search
    // below goes on to the other windows.
    bool found = stillShown && m_passwordWaits.Waits(asked);
    // Live windows are tried before alarm windows, and the lowest number first. When the asking
    // window already matched, found skips the search.
    for (const CPlayWindows::Set each : {CPlayWindows::LIVE, CPlayWindows::ALARM}) {
        const std::vector<PlayWndState> windows = Context()->PlayWindows()->SnapshotAll(each);
        for (int i = 0; !found && i < int(windows.size()); ++i) {
            const PlayWndState &w = windows[size_t(i)];
            if (showsChannel(w) && m_passwordWaits.Waits(w)) {
                set = each;
                window = i;
                target = w;
                found = true;
            }
        }
    }
    // Tells the operator's two situations apart: the channel is still on show but nothing waits
    // for a password, or the window asked in no longer shows it.
    if (!found)
        return stillShown ? PASSWORD_NOT_WAITING : PASSWORD_WINDOW_CLOSED;
    SetDecodePasswordRequest request;
    request.deviceId = target.m_nDeviceId;
    request.channel = target.m_nChannel;
    request.pairMode = target.m_nDecodeMode;
    // Read back only with a window key (a pair formed or dissolved), which this request has not.
    request.windowNumber = set == CPlayWindows::LIVE ? window : 0;
    request.password = password;
    Post(request.Encode());
    request.password.fill('\0');
    // Noted under the serial of the stream that took the password, not under the window number.
    m_passwordWaits.Given(target.m_nStreamSerial);
    return PASSWORD_GIVEN;
}

void CRealPlayHandle::SetZoomRegion(int window, QPoint first, QPoint second)
{
    PlayWndState info;
    if (!LiveSnapshot(window, &info))
        return;
    SetZoomRegionRequest request;
    request.deviceId = info.m_nDeviceId;
    request.channel = info.m_nChannel;
    request.windowKey = reinterpret_cast<quintptr>(info.m_pWnd);
    request.first = first;
    request.second = second;
    Post(request.Encode());
}

void CRealPlayHandle::SetDisplayRange(int window, QPoint first, QPoint second)
{
    PlayWndState info;
    if (!LiveSnapshot(window, &info))
        return;
    SetDisplayRangeRequest request;
    request.deviceId = info.m_nDeviceId;
    request.channel = info.m_nChannel;
    request.windowKey = reinterpret_cast<quintptr>(info.m_pWnd);
    request.first = first;
    request.second = second;
    // A range dragged to the left, or two points at (0,0), switches the display range off. From x
    // 50 to x 20 gives 20 < 50, so on is 0; from 20 to 50 it is 1. A negative second x counts as
    // 0. The points are sent in either case.
    const bool cleared = qMax(second.x(), 0) < first.x() || (first.isNull() && second.isNull());
    request.on = cleared ? 0 : 1;
    Post(request.Encode());
}

void CRealPlayHandle::ExchangeDisplay(int source, int target)
{
    const int count = CPlayWindows::Count(CPlayWindows::LIVE);
    // Both numbers are used as indexes into the copied windows below, so anything out of range
    // ends here, as does a window exchanged with itself.
    if (source < 0 || source >= count || target < 0 || target >= count || source == target)
        return;
    // Both windows as they are at one moment.
    const std::vector<PlayWndState> windows =
        Context()->PlayWindows()->SnapshotAll(CPlayWindows::LIVE);
    const PlayWndState &a = windows[size_t(source)];
    const PlayWndState &b = windows[size_t(target)];
    // One live window is enough: a video can also be moved to an empty window. The next check
    // keeps out windows whose play kind lies above the ordinary one.
    if (a.m_nPlayMode != CPlayWndInfo::PLAY_LIVE && b.m_nPlayMode != CPlayWndInfo::PLAY_LIVE)
        return;
    if (a.m_nPlayKind > CPlayWndInfo::KIND_ORDINARY || b.m_nPlayKind > CPlayWndInfo::KIND_ORDINARY)
        return;
    ExchangeDisplayRequest request;
    request.deviceA = a.m_nDeviceId;
    request.deviceB = b.m_nDeviceId;
    request.channelA = a.m_nChannel;
    request.channelB = b.m_nChannel;
    request.windowA = reinterpret_cast<quintptr>(a.m_pWnd);
    request.windowB = reinterpret_cast<quintptr>(b.m_pWnd);
    request.windowNumberA = a.m_nWndNo;
    request.windowNumberB = b.m_nWndNo;
    // One device of such a factory on either side is enough to drop the exchange. Device 0, an
    // empty window, is passed over.
    for (int device : {request.deviceA, request.deviceB}) {
        DEVICE_INFO record;
        if (device && Store()->CopyDeviceInfo(device, &record) && DrawsItself(record.DevFac))
            return;
    }
    // Only the request goes out; the two window records are not swapped here.
    Post(request.Encode());
}

// True as long as any live window is marked as lost, whether or not its open could be posted this
// time, so the caller knows that another try is needed.
bool CRealPlayHandle::ReopenLostVideos()
{
    CPlayWindows *windows = Context()->PlayWindows();
    CDataCenter *store = Store();
    bool pending = false;
    for (int i = 0; i < CGlobalContext::kLiveWindows; ++i) {
        PlayWndState info;
        if (!windows->Snapshot(CPlayWindows::LIVE, i, &info) || !info.m_byLost)
            continue;
        OpenVideoRequest open;
        open.deviceId = info.m_nDeviceId;
        open.channel = info.m_nChannel;
        open.streamType = info.m_nStreamType;
        open.openKind = info.m_nPlayKind;
        open.windowKey = reinterpret_cast<quintptr>(info.m_pWnd);
        open.windowHandle = static_cast<quintptr>(info.m_hWnd);
        open.windowNumber = info.m_nWndNo;
        const bool recording = info.m_byRecording != 0;
        // Set before the checks below, so a window whose device is not back yet still counts as
        // pending.
        pending = true;
        if (store->GetDeviceState(open.deviceId) != 2)
            continue;
        const std::string key = ChannelKey(open.deviceId, open.channel);
        CHANNEL_STATE state;
        store->GetChannelState(key, &state);
        // Closed, and no open of it under way: ask for it again, once.
        if (state.OpenReturned != 1 || state.PlayState != 0)
            continue;
        Post(open.Encode());
        // Also keeps a second lost window on the same channel from posting another open in this
        // pass.
        state.OpenReturned = 0;
        store->SetChannelState(key, state);
        // The recording that ran before the loss is asked for again after the open. It goes
        // straight to StartRecord, without the space and path checks of CheckedStartRecord, and
        // reads the channel from the record rather than from the copy.
        if (recording)
            StartRecord(LiveRecord(i));
    }
    return pending;
}

// --- parked requests -------------------------------------------------------------------------

int CRealPlayHandle::ParkRequest(MODEL_MESSAGE_HEAD message)
{
    QMutexLocker lock(&m_parkMutex);
    // Each key is one higher than the last, so a key whose request has been taken is not given to
    // the next one.
    const int key = ++m_nParkKey;
    m_parked[key] = message;
    return key;
}

// Hands a parked request out once: it is removed, and a second call with the same key returns -1
// and leaves out untouched. With out null the request is thrown away, for a login that failed for
// example.
int CRealPlayHandle::TakeParkedRequest(int key, MODEL_MESSAGE_HEAD *out)
{
    QMutexLocker lock(&m_parkMutex);
    auto it = m_parked.find(key);
    if (it == m_parked.end())
        return -1;
    if (out)
        *out = it->second;
    m_parked.erase(it);
    return 0;
}

// Requests whose key was never brought back still count, since nothing but TakeParkedRequest
// removes them here.
int CRealPlayHandle::ParkedCount()
{
    QMutexLocker lock(&m_parkMutex);
    return int(m_parked.size());
}
