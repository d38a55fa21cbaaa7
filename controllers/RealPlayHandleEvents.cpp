// The receiving half of the live-view handle: replies to its requests and the live-view and
// device events, on the main window's message thread.
#include "controllers/RealPlayHandle.h"
#include "controllers/RealPlayHandleCommon.h"

#include "device/TalkMdl.h"
#include "app/messages/TalkMessages.h"

#include "app/Clock.h"
#include "app/GlobalContext.h"
#include "app/PlayWindows.h"
#include "app/GlobalFunc.h"
#include "app/IndexedPath.h"
#include "app/IsolatedName.h"
#include "app/InitLanguage.h"
#include "app/LogCategories.h"
#include "app/NewFileName.h"
#include "app/messages/AlarmMessages.h"
#include "app/messages/DeviceMessages.h"
#include "app/messages/LiveViewMessages.h"
#include "store/AlarmLinkConfig.h"
#include "store/ChannelTitle.h"
#include "store/DataCenter.h"
#include "store/RecordFileMgr.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace {

using namespace RealPlayHandleCommon;

QString Translated(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

// Why a recording of a stream that waits for its decode password did not start, or stopped.
QString LockedRecordingText(bool started)
{
    return started
               ? Translated("Tip.The AVI recording was stopped: the stream waits for its decode "
                            "password. Enter it (right-click the window) or record h264 files.")
               : Translated("Tip.Recording was not started: the stream waits for its decode "
                            "password. Enter it (right-click the window) or record h264 files.");
}

} // namespace

int CRealPlayHandle::OnReply(const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply)
{
    switch (request.command) {
    case CMD_CLOSE_VIDEO:
    case CMD_CLOSE_CAMERA_VIDEO:
    case CMD_CLOSE_DEVICE_VIDEOS:
        OnCloseReply(request, reply);
        break;
    case CMD_EXCHANGE_DISPLAY:
        OnExchangeDisplayReply(reply);
        break;
    case CMD_START_RECORD:
    case CMD_STOP_RECORD:
        OnRecordReply(request, reply);
        break;
    case CMD_SET_DECODE_PASSWORD:
        OnDecodePasswordReply(request, reply);
        break;
    case CMD_LOGIN_DEVICE:
        OnLoginReply(request, reply);
        break;
    case CMD_GET_CHANNEL_DECODE_INFO:
        ResumeOpenVideo(request);
        break;
    case CMD_START_TALK:
        if (reply.result != 0) {
            Context()->m_nTalkDevice = 0;
            // The operator learns why the talk did not start (no microphone, device busy ...).
            const QString why =
                CDevTalkMdl::StartFailureText(StartTalkReply::Decode(reply).failure);
            emit sig_showTipMessage(why, !why.isEmpty());
        }
        break;
    default:
        break;
    }
    return 0;
}

int CRealPlayHandle::OnTalkEnded(const TalkEndedEvent &event)
{
    // Only the talk the GUI still counts as running: a stop the operator asked for meanwhile has
    // cleared it already, and a new talk may have begun.
    int talking = event.deviceId;
    if (!Context()->m_nTalkDevice.compare_exchange_strong(talking, 0))
        return 0;
    const QString why = CDevTalkMdl::StartFailureText(event.failure);
    emit sig_showTipMessage(why, !why.isEmpty());
    return 0;
}

// --- replies ---------------------------------------------------------------------------------

void CRealPlayHandle::OnLoginReply(const MODEL_MESSAGE_HEAD &request,
                                   const MODEL_MESSAGE_HEAD &reply)
{
    const LoginDeviceRequest login = LoginDeviceRequest::Decode(request);
    const long device = login.deviceId;

    DEVICE_INFO dev;
    if (Store()->CopyDeviceInfo(device, &dev)) {
        CInitLanguage *language = CInitLanguage::GetInstance();
        const QString text = language->Translate(QStringLiteral("Oper.Device")) +
                             QStringLiteral("[%1]").arg(IsolatedName(DeviceDisplayName(dev)));
        // Logged in (0), or already online with its login (1). Any other result is a failure
        // and is logged as one, whatever login handle the record still holds.
        const bool success = reply.result == 0 || (reply.result == 1 && dev.LoginHandle != 0);
        const QString entry =
            text + (success ? language->Translate(QStringLiteral("Tip.Login success"))
                            : language->Translate(QStringLiteral("Tip.Login error")));
        // A login for a monitor-plan window writes no error entry.
        const bool write = success || login.forMonitorPlan != 1;
        if (reply.result == 0) {
            const bool camera = IsCameraType(dev.DevType);
            const int alarmOutputs = dev.DevFac == 3 ? dev.AlarmOutChannel : 0;
            emit sig_createDevChannelItem(device, dev.TotalChannel, alarmOutputs, camera);
            emit sig_setDevImage(dev.ID, 0, camera);
            emit sig_insertDeviceToPlaybackDlg(device, 0);
            // The configuration handle hears of the login from the device's online event that
            // follows this reply, as it does for automatic logins and reconnects.
        }
        if (write) {
            NoticeEvent notice;
            notice.noticeKind = NOTICE_SYSTEM_INFO;
            notice.time = Now();
            notice.text = entry;
            emit sig_insertOperateInfo(notice.Encode());
        }
    }

    MODEL_MESSAGE_HEAD parked{};
    if (TakeParkedRequest(login.parkedKey, &parked) != 0)
        return;
    // The parked open is used up whatever the login gave.
    if (reply.result != 0 && reply.result != 1)
        return;
    if (parked.command != CMD_OPEN_VIDEO)
        return;
    const OpenVideoRequest open = OpenVideoRequest::Decode(parked);
    if (open.openKind == OPEN_KIND_LIVE || open.openKind == OPEN_KIND_PLAN) {
        OpenVideo(open.deviceId, open.channel, open.streamType, open.windowNumber, open.openKind);
    } else if (open.openKind == OPEN_KIND_ALARM) {
        // An alarm window's open was parked with its own values: the stay time, the snapshot
        // flag and kind, and the caption; the alarm video dialog opens it again with them.
        WithAlarmVideo([&] {
            emit sig_playLinkVideo(open.deviceId, open.channel, open.stayTime, open.windowNumber,
                                   open.captureFlag != 0, open.caption, open.captureKind);
        });
    }
}

void CRealPlayHandle::ResumeOpenVideo(const MODEL_MESSAGE_HEAD &request)
{
    MODEL_MESSAGE_HEAD parked{};
    if (TakeParkedRequest(request.parkedKey, &parked) != 0)
        return;
    const OpenVideoRequest open = OpenVideoRequest::Decode(parked);
    OpenVideo(open.deviceId, open.channel, open.streamType, open.windowNumber, open.openKind);
}

void CRealPlayHandle::SetIdleChannelIcon(long device, int channel)
{
    DEVICE_INFO dev;
    if (!Store()->CopyDeviceInfo(device, &dev))
        return;
    CHANNEL_STATE cs;
    if (Store()->GetChannelState(MakeChannelKey(device, channel), &cs) && cs.PlayState != 0)
        return; // another window still shows the channel
    const bool camera = IsCameraType(dev.DevType);
    emit sig_setChannelImage(dev.ID, channel, camera ? 0 : 1, camera, false);
}

void CRealPlayHandle::ResetIdleLiveWindows()
{
    CPlayWindows::Hold([&] {
        for (int i = 0; i < CGlobalContext::kLiveWindows; ++i) {
            CPlayWndInfo *info = LiveRecord(i);
            if (info && info->m_nPlayMode == CPlayWndInfo::PLAY_IDLE)
                emit sig_resetWnd(i, 0);
        }
    });
}

void CRealPlayHandle::OnCloseReply(const MODEL_MESSAGE_HEAD &request,
                                   const MODEL_MESSAGE_HEAD &reply)
{
    switch (request.command) {
    case CMD_CLOSE_VIDEO: {
        const CloseVideoRequest close = CloseVideoRequest::Decode(request);
        SetIdleChannelIcon(close.deviceId, close.channel);
        // The grid may have given the window to another video before this answer came (opening
        // all of a device's channels closes each channel and fills the windows at once); such a
        // window is left alone, or the new video would lose its picture.
        CPlayWindows::Hold([&] {
            if (close.openKind == OPEN_KIND_ALARM) {
                const CPlayWndInfo *info = AlarmRecord(close.windowNumber);
                if (info && info->m_nPlayMode == CPlayWndInfo::PLAY_IDLE)
                    emit sig_resetWnd(close.windowNumber, 1);
            } else {
                const CPlayWndInfo *info = LiveRecord(close.windowNumber);
                if (!info || info->m_nPlayMode == CPlayWndInfo::PLAY_IDLE)
                    emit sig_resetWnd(close.windowNumber, 0);
            }
        });
        break;
    }
    case CMD_CLOSE_CAMERA_VIDEO: {
        const CloseCameraVideoRequest close = CloseCameraVideoRequest::Decode(request);
        SetIdleChannelIcon(close.deviceId, close.channel);
        ResetIdleLiveWindows();
        break;
    }
    case CMD_CLOSE_DEVICE_VIDEOS: {
        if (reply.result != 0)
            break;
        ResetIdleLiveWindows();
        const CloseDeviceVideosRequest close = CloseDeviceVideosRequest::Decode(request);
        if (close.logoutAfterwards != 0)
            Post(LogoutDeviceNotice{close.deviceId, close.factoryCode, close.loginHandle}.Encode());
        break;
    }
    default:
        break;
    }
}

void CRealPlayHandle::SetRecordIcon(long device, int channel, int iconState)
{
    DEVICE_INFO dev;
    if (!Store()->CopyDeviceInfo(device, &dev))
        return;
    if (IsCameraType(dev.DevType))
        emit sig_setDevImage(dev.ID, iconState, true);
    else
        emit sig_setChannelImage(dev.ID, channel, iconState, false, false);
}

void CRealPlayHandle::OnRecordReply(const MODEL_MESSAGE_HEAD &request,
                                    const MODEL_MESSAGE_HEAD &reply)
{
    // A start and a stop carry the channel, the device and the window in the same words.
    const StopRecordRequest record = StopRecordRequest::Decode(request);
    const long device = record.deviceId;
    const int channel = record.channel;
    const int window = record.windowNumber;
    // The live-view model has left the channel's flag as the recording now is.
    const bool recording = Store()->GetChannelRecordFlag(MakeChannelKey(device, channel)) != 0;
    // A recording runs again: the next stop for want of room is news.
    if (request.command == CMD_START_RECORD && recording)
        m_diskFullTold = false;
    int iconState = 0;
    int iconChannel = channel;
    CPlayWindows::Hold([&] {
        if (CPlayWndInfo *info = LiveRecord(window)) {
            info->m_byRecording = recording ? 1 : 0;
            iconState = IsLive(info) ? (recording ? 3 : 2) : 0;
            iconChannel = info->m_nChannel;
        }
    });
    SetRecordIcon(device, iconChannel, iconState);
    // The window's record button shows the recording as it now is: the grid turns the next
    // click on it into a stop only while it shows one, and the side panel's refresh does not
    // reach the grid's buttons.
    emit sig_setWndBtnState(window, 1, recording ? 1 : 0);
    emit sig_freshRtMonitor(window);
    // A start that was tried and refused: the operator learns which channel does not record
    // and why, rather than taking the channel for recorded.
    if (request.command == CMD_START_RECORD && reply.result != 0 && !recording) {
        const int refusal = StartRecordReply::Decode(reply).refusal;
        if (refusal == StartRecordReply::kNotRefused)
            return;
        const QString text = (refusal == StartRecordReply::kRefusedLocked
                                  ? LockedRecordingText(false)
                                  : Translated("Tip.Recording could not be started!")) +
                             QLatin1Char('\n') + IsolatedChannelTitle(device, channel);
        qCWarning(lcGui) << "recording of channel" << channel + 1 << "of device" << device
                         << "was not started (refusal" << refusal << ")";
        emit sig_showTipMessage(text, true);
    }
}

void CRealPlayHandle::OnExchangeDisplayReply(const MODEL_MESSAGE_HEAD &reply)
{
    const ExchangeDisplayRequest exchange = ExchangeDisplayRequest::Decode(reply);
    CPlayWindows::Hold([&] {
        // The window dropped on comes first: it shows the dragged video afterwards and becomes the
        // active window.
        CPlayWndInfo *first = LiveRecord(exchange.windowNumberB);
        CPlayWndInfo *second = LiveRecord(exchange.windowNumberA);
        if (!first || !second)
            return;
        if (first->m_nPlayStatus == 0)
            emit sig_resetWnd(second->m_nWndNo, 0);
        if (second->m_nPlayStatus == 0)
            emit sig_resetWnd(first->m_nWndNo, 0);
        CPlayWndInfo temp(-1);
        temp.CopyState(*first);
        first->CopyState(*second);
        second->CopyState(temp);
        emit sig_setActiveWnd(first->m_nWndNo);
        emit sig_setWndTitle(first->m_nWndNo, 0, first->m_strCaption);
        emit sig_setWndTitle(second->m_nWndNo, 0, second->m_strCaption);
    });
}

void CRealPlayHandle::OnDecodePasswordReply(const MODEL_MESSAGE_HEAD &request,
                                            const MODEL_MESSAGE_HEAD &reply)
{
    if (reply.result != 0)
        return;
    const int active = Context()->m_nActiveLiveWnd;
    auto restoreButtons = [&](int window) {
        CPlayWindows::Hold([&] {
            if (CPlayWndInfo *info = LiveRecord(window)) {
                emit sig_setWndBtnState(window, 1, info->m_byRecording); // local record
                emit sig_setWndBtnState(window, 4, info->m_bySound);     // audio
            }
        });
    };
    const SetDecodePasswordRequest set = SetDecodePasswordRequest::Decode(request);
    if (set.windowKey != 0 && set.partnerKey == 0) {
        restoreButtons(set.windowNumber);
        if (set.windowNumber == active)
            emit sig_freshRtMonitor(set.windowNumber);
    } else if (set.windowKey != 0 && set.partnerKey != 0) {
        restoreButtons(set.windowNumber);
        restoreButtons(set.partnerWindowNumber);
        emit sig_freshRtMonitor(active);
    }
}

// --- events ----------------------------------------------------------------------------------

int CRealPlayHandle::OnDeviceState(const DeviceStateEvent &event)
{
    const long device = event.deviceId;
    DEVICE_INFO dev;
    if (Store()->GetDeviceState(device) == DEVICE_STATE_ONLINE) {
        emit sig_insertDeviceToPlaybackDlg(device, 0);
        emit sig_deviceUpdated(device);
        // Every login, the user's, an automatic one or a reconnect, ends here: a decoder's
        // screen division is asked for again and the pages hear that the device is back.
        emit sig_deviceLoginDone(device);
    } else if (Store()->CopyDeviceInfo(device, &dev)) {
        if (event.lostLoginHandle != 0) {
            // The connection broke: log the old login out, with a new login afterwards.
            Post(LogoutDeviceNotice{int(device), LogoutDeviceNotice::kForNewLogin,
                                    event.lostLoginHandle}
                     .Encode());
            NotifyDeviceDisconnected(device);
            CPlayWindows::Hold([&] {
                for (int i = 0; i < CGlobalContext::kLiveWindows; ++i) {
                    CPlayWndInfo *info = LiveRecord(i);
                    if (info && info->m_nPlayKind == OPEN_KIND_LIVE &&
                        info->m_nDeviceId == device) {
                        info->m_byLost = 1;
                        emit sig_startReconnectTimer();
                    }
                }
            });
            NoticeEvent alarm;
            alarm.noticeKind = 7; // alarm type: disconnect
            alarm.channel = 0;
            alarm.deviceId = int(device);
            alarm.time = Now();
            emit sig_insertAlarmInfo(alarm.Encode());
        }
        emit sig_emapAllAlarmMiss(device, dev.AlarmChannel);
        emit sig_delGroupDevFromPlaybackDlg(device, dev.OrgID, 1);
    }
    emit sig_deviceStateChanged(device);
    return 0;
}

int CRealPlayHandle::OnVideoState(const VideoStateEvent &event)
{
    const int grid = event.openKind == OPEN_KIND_ALARM ? 1 : 0;
    CGlobalContext *ctx = Context();

    // The open has come back: the next open of the channel may go out.
    const std::string key = MakeChannelKey(event.deviceId, event.channel);
    CHANNEL_STATE cs;
    if (Store()->GetChannelState(key, &cs)) {
        cs.OpenReturned = 1;
        Store()->SetChannelState(key, cs);
    }

    return CPlayWindows::Hold([&] {
        CPlayWndInfo *info =
            grid == 1 ? AlarmRecord(event.windowNumber) : LiveRecord(event.windowNumber);
        if (info && !info->IsChannel(event.deviceId, event.channel)) {
            DebugPrintf("some thing error this should not be happen!\n");
            if (event.result == 0) {
                // The stream was opened for a window that meanwhile shows something else.
                CloseVideoRequest close;
                close.deviceId = event.deviceId;
                close.channel = event.channel;
                close.windowNumber = info->m_nWndNo;
                close.windowKey = quintptr(info->m_pWnd);
                Post(close.Encode());
            }
            return 0;
        }

        if (event.result != 0) {
            // The event's state code is its result.
            const QString text = GetMessageErrorText(VideoStateEvent::kCommand, 0, event.result);
            if (info) {
                if (event.result == -14) {
                    // This kind of window already shows the channel: a window of the same group that
                    // shows the same stream keeps it, this one goes back to idle.
                    bool shownElsewhere = false;
                    const int count =
                        grid == 1 ? CGlobalContext::kAlarmWindows : CGlobalContext::kLiveWindows;
                    for (int i = 0; i < count && !shownElsewhere; ++i) {
                        CPlayWndInfo *other = grid == 1 ? AlarmRecord(i) : LiveRecord(i);
                        shownElsewhere =
                            other && other != info && IsLive(other) && other->IsSameStream(*info);
                    }
                    if (shownElsewhere)
                        info->Reset();
                } else if (!info->m_byLost) {
                    info->Reset(); // a window waiting for its device keeps its contents
                }
            }
            emit sig_setWndMessage(event.windowNumber, grid, text);
            // A live window that went back to idle is no channel the side panel acts on.
            if (grid == 0)
                emit sig_freshRtMonitor(event.windowNumber);
            return 0;
        }
        if (!info)
            return 0;

        DEVICE_INFO dev;
        const bool known = Store()->CopyDeviceInfo(event.deviceId, &dev);
        if (known) {
            const bool camera = IsCameraType(dev.DevType);
            emit sig_setChannelImage(dev.ID, info->m_nChannel, camera ? 2 : 0, camera, false);
        }
        info->m_byLost = 0;
        // The stream the window plays from now on, also one it joined: the window waits for
        // that stream's decode password while the stream does (the title below has it looked at).
        info->m_nStreamSerial = event.streamSerial;
        if (grid == 0 && event.windowNumber == ctx->m_nActiveLiveWnd) {
            emit sig_refreshWndBtnStatus(info);
            // The side panel (PTZ, tools) acts on the active window's channel: it learns that
            // the window plays now, also when the window was active before the open (the open
            // from the tree into the one window shown leaves the active window where it was).
            emit sig_freshRtMonitor(event.windowNumber);
        }
        if (grid == 1)
            info->m_nAlarmOpenTime = Now();
        if (known) {
            const QString title = QStringLiteral("%1:%2").arg(
                DeviceDisplayName(dev), Store()->GetChannelName(event.deviceId, event.channel));
            info->m_strCaption = title;
            emit sig_setWndTitle(event.windowNumber, grid, title);
        }
        return 0;
    });
}

int CRealPlayHandle::OnAlarmLinkage(const ALARM_LINK_TASK &task, int alarmState)
{
    const ALARM_SETTINGS settings = Store()->GetSystemSettings().alarm;
    const bool popDialog = settings.popDialog;
    const bool popEmap = settings.popEmap;

    // Without the alarm video dialog the linkage ends here.
    const bool dialog = WithAlarmVideo([&] {
        if (alarmState != 1)
            return;
        if (popDialog)
            emit sig_showAlarmVideoDlg();
        emit sig_openAlarmLinkVideo(task);
    });
    if (dialog && task.policy && task.policy->Emap) {
        if (popEmap && alarmState == 1)
            emit sig_showEmap();
        // Marker convention: 1 a video channel, 0 an alarm input.
        const int channelType = task.alarmType != 0 ? 1 : 0;
        emit sig_emapAlarm(task.device, task.channel, channelType, alarmState);
    }
    return 0;
}

int CRealPlayHandle::OnVideoLost(const VideoLostEvent &event)
{
    // The event's state code is its result.
    const QString text = GetMessageErrorText(VideoLostEvent::kCommand, 0, event.result);
    CPlayWindows::Hold([&] {
        ForEachWindowShowing(event.deviceId, event.channel,
                             [&](int window, int grid, CPlayWndInfo *info) {
                                 emit sig_resetWnd(window, grid);
                                 if (grid == 0)
                                     emit sig_freshRtMonitor(window);
                                 info->Reset();
                                 emit sig_setWndMessage(window, grid, text);
                             });
    });
    DEVICE_INFO dev;
    if (Store()->CopyDeviceInfo(event.deviceId, &dev)) {
        const bool camera = IsCameraType(dev.DevType);
        emit sig_setChannelImage(dev.ID, event.channel, camera ? 0 : 1, camera, false);
    }
    return 0;
}

void CRealPlayHandle::AddLocalRecord(long device, int channel, int recordType, bool picture,
                                     qint64 start, qint64 stop, const QString &path, qint64 size)
{
    DEVICE_INFO dev;
    if (!Store()->CopyDeviceInfo(device, &dev))
        return;
    // A row with its path cut short would name no file.
    if (!FitsIndexedPath(path)) {
        qCWarning(lcGui).noquote() << path << "is longer than the record index holds; not indexed";
        return;
    }
    RECORD_FILE_INFO record;
    std::memset(&record, 0, sizeof record);
    record.deviceId = int32_t(device);
    record.localFlag = 1;
    record.pictureFlag = picture ? 1 : 0;
    record.recordType = uint8_t(recordType);
    record.channel = uint8_t(channel);
    record.startTime = uint32_t(start);
    record.endTime = uint32_t(stop);
    Utf8ToAnsi(path.toUtf8().constData(), record.fileName);
    qstrncpy(record.address, dev.Adress,
             64 + 1); // its first 64 bytes; the rest of the field stays 0
    record.fileSize = int32_t(size / 1024);
    CRecordFileManager::GetInstance()->AddRecord(record);
}

int CRealPlayHandle::OnRecordStopped(const RecordStoppedEvent &event)
{
    DEVICE_INFO dev;
    const bool known = Store()->CopyDeviceInfo(event.deviceId, &dev);
    // 0 asked for, 2 disk full, 3 device lost, 4 the file could not be written, 5 the stream of
    // an AVI recording waits for its decode password end the recording; a file split goes on.
    const bool recording = event.reason != 0 && event.reason != 2 && event.reason != 3 &&
                           event.reason != 4 && event.reason != 5;
    int iconState = 0;
    if (known) {
        Store()->SetChannelRecordFlag(MakeChannelKey(event.deviceId, event.channel),
                                      recording ? 1 : 0);
        CPlayWindows::Hold([&] {
            if (CPlayWndInfo *info =
                    LiveRecord(Context()->PlayWindows()->FindLive(event.deviceId, event.channel))) {
                const int window = info->m_nWndNo;
                emit sig_setWndBtnState(window, 1, recording ? 1 : 0);
                emit sig_freshRtMonitor(window);
                info->m_byRecording = recording ? 1 : 0;
                iconState = recording ? 3 : 2;
            }
        });
    }
    // Every manual recording stopped for lack of space: the operator has to be told. The corner
    // notice closes by itself, so an operator who was away would not learn that nothing is
    // recorded: the stop also stays in the ticker, the alarm list and the operation log, as a
    // system-information line (once for all the recordings one stop ends).
    if (event.reason == 2 && !recording) {
        const QString text = CInitLanguage::GetInstance()->Translate(
            QStringLiteral("Tip.The disk is full,so all the handle record is "
                           "stoped,please remove the files in the disk!"));
        emit sig_showTipMessage(text, true);
        if (!m_diskFullTold.exchange(true)) {
            qCWarning(lcGui) << "manual recordings stopped: the record folder's disk is full "
                                "(first: channel"
                             << event.channel + 1 << "of device" << event.deviceId << ")";
            NoticeEvent notice;
            notice.noticeKind = NOTICE_SYSTEM_INFO;
            notice.time = Now();
            notice.text = text;
            emit sig_insertOperateInfo(notice.Encode());
        }
    }
    // A file the disk refused to take further although it had room: which one, and that what
    // came before is kept.
    if (event.reason == 4) {
        QString text = CInitLanguage::GetInstance()->Translate(QStringLiteral(
            "Tip.The record file could not be written, so the recording is stopped!"));
        if (!event.fileName.isEmpty())
            text += QLatin1Char('\n') + event.fileName;
        emit sig_showTipMessage(text, true);
    }
    if (event.reason == 5) {
        qCWarning(lcGui) << "AVI recording of channel" << event.channel + 1 << "of device"
                         << event.deviceId << "stopped: the stream waits for its decode password";
        emit sig_showTipMessage(LockedRecordingText(true) + QLatin1Char('\n') +
                                    IsolatedChannelTitle(event.deviceId, event.channel),
                                true);
    }

    const QString path = event.directory + QLatin1Char('/') + event.fileName;
    const QFileInfo file(path);
    const FileIdentity written{quint64(event.fileDevice), quint64(event.fileInode)};
    if (!event.fileName.isEmpty() && file.isFile()) {
        if (!written.IsValid() || FileIdentityOf(path) != written) {
            // The recording's file went (moved or deleted) and another file took its name
            // since: that one is not this recording's to index or to remove.
            qCWarning(lcGui).noquote()
                << path << "is no longer the file that recording wrote; it is left as it is";
        } else if (file.size() > 1024) {
            if (known)
                AddLocalRecord(event.deviceId, event.channel, 4, false, event.startTime,
                               event.stopTime, path, file.size());
        } else {
            // A file that holds no more than its header is no recording. The operator, who may
            // take the channel for recorded, is told (unless the stop said why already).
            RemoveFileIfSame(path, written);
            qCWarning(lcGui).noquote()
                << "recording of channel" << event.channel + 1 << "of device" << event.deviceId
                << "ended with no data:" << path << "removed";
            if (event.reason != 2 && event.reason != 4 && event.reason != 5)
                emit sig_showTipMessage(Translated("Tip.Nothing was recorded:") +
                                            QLatin1Char('\n') +
                                            IsolatedChannelTitle(event.deviceId, event.channel),
                                        true);
        }
    }
    if (event.reason != 3 && known)
        SetRecordIcon(event.deviceId, event.channel, iconState);
    return 0;
}

int CRealPlayHandle::OnDiskRecycle(const DiskRecycleEvent &event)
{
    Q_UNUSED(event)
    CRecordFileManager::GetInstance()->RequestCleanup(1, false);
    return 0;
}

int CRealPlayHandle::OnCaptureDone(const CaptureDoneEvent &event)
{
    // A snapshot that was not taken leaves no picture to index; the log tells of it (the live
    // view's own line says why).
    if (event.result != 0) {
        qCWarning(lcGui) << "snapshot of channel" << event.channel + 1 << "of device"
                         << event.deviceId << "(kind" << event.captureKind << ") was not taken";
        return 0;
    }
    const QFileInfo file(event.path);
    if (event.path.isEmpty() || !file.isFile()) {
        qCWarning(lcGui) << "snapshot of channel" << event.channel + 1 << "of device"
                         << event.deviceId << "reported taken, but" << event.path << "is no file";
        return 0;
    }
    const int type = (event.captureKind == 15 || event.captureKind == 16) ? 11 : event.captureKind;
    AddLocalRecord(event.deviceId, event.channel, type, true, event.time, event.time, event.path,
                   file.size());
    return 0;
}
