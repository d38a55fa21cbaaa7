/*
 * Turns the replies and events of queries, playbacks and downloads into window state, result rows,
 * the day bar and prompts, and starts or seeks playback by time. Replies and events may come in on
 * the message thread, so widgets are reached from there by signals or queued lambdas and window
 * records through Windows(). A query reply runs in OnQueryReply, which remembers the query, shows
 * or notes its result and then starts the next channel's query. RememberQuery has to come before
 * ShowQueryResult, which paints for the remembered channel and day. Events are matched to a
 * registered session first, so late ones fall away.
 */
#include "playback/PlayBackDlg.h"

#include "Lumsel.h"
#include "app/IsolatedName.h"
#include "app/ThreadCheck.h"
#include "app/messages/PlaybackMessages.h"
#include "playback/DevRecordSearchWidget.h"
#include "playback/DownloadList.h"
#include "playback/PlayBackDlgDetail.h"
#include "playback/SearchResultFrame.h"
#include "store/DataCenter.h"
#include "widgets/MyToolBox.h"
#include "widgets/TipsDlg.h"

#include <QDir>

#include <algorithm>
#include <memory>

using namespace PlayBackDlgDetail;

// ---- replies -----------------------------------------------------------------------------

int CPlayBackDlg::HandleModelReply(const MODEL_MESSAGE_HEAD &request,
                                   const MODEL_MESSAGE_HEAD &reply)
{
    switch (request.command) {
    case CMD_QUERY_RECORD_FILES: {
        // The search page's query chain and the day bar live on the GUI thread: the reply goes
        // there whole.
        const MODEL_MESSAGE_HEAD q = request;
        // The lambda runs after this call has returned, so it holds its own heads instead of the
        // caller's references.
        const MODEL_MESSAGE_HEAD r = reply;
        QMetaObject::invokeMethod(
            this, [this, q, r] { OnQueryReply(q, r); }, Qt::QueuedConnection);
        break;
    }
    case CMD_START_PLAYBACK:
    case CMD_STOP_PLAYBACK: {
        Handle()->OnReply(request, reply);
        // A picture fetched to be shown is over once its transfer has stopped, or could not
        // start: the GUI thread shows it, or says why not.
        int mode = 0, id = 0;
        // A stop reply leaves this true whatever its result. A start reply sets it only for a
        // nonzero result, so a download that did start queues nothing here.
        bool over = true;
        // Why a fetch could not start (DOWNLOAD_FAILURE_); -1 for one that ran.
        int refused = -1;
        if (request.command == CMD_START_PLAYBACK) {
            const StartPlaybackRequest start = StartPlaybackRequest::Decode(request);
            mode = start.mode;
            id = start.sessionId;
            over = reply.result != 0;
            if (over)
                refused = StartPlaybackReply::Decode(reply).failure;
        } else {
            const StopPlaybackRequest stop = StopPlaybackRequest::Decode(request);
            mode = stop.mode;
            id = stop.sessionId;
        }
        if (mode == PLAYBACK_MODE_DOWNLOAD_FILE && over)
            QMetaObject::invokeMethod(
                this,
                [this, id, refused] {
                    // The reason has to be noted before PictureFetchStopped, the step that tells
                    // the user about a fetch that did not arrive whole.
                    if (refused >= 0)
                        PictureFetchFailed(id, refused);
                    PictureFetchStopped(id);
                },
                Qt::QueuedConnection);
        break;
    }
    case CMD_SEEK_PLAYBACK:
        OnSeekReply(request);
        break;
    default:
        break;
    }
    return 0;
}

void CPlayBackDlg::OnSeekReply(const MODEL_MESSAGE_HEAD &request)
{
    const SeekPlaybackRequest seek = SeekPlaybackRequest::Decode(request);
    const int window = seek.windowNumber;
    const int pair = seek.linkedWindow;
    // Both windows in one hold of the lock, so no reader sees the pair at two speeds.
    Windows()->UpdateEach(CPlayWindows::PLAYBACK, [&](CPlayWndInfo &info) {
        // Only the window that was sought gets its status set and its pending start cleared; the
        // linked window just returns to normal speed.
        if (info.m_nWndNo == window) {
            info.m_nSpeed = CPlayWndInfo::kNormalSpeed;
            info.m_nPlayStatus = 1;
            info.m_byStartPending = 0;
        }
        if (info.m_nWndNo == pair)
            info.m_nSpeed = CPlayWndInfo::kNormalSpeed;
    });
    // The signals go out after the records are updated, and a window number outside 0 to 3 gets
    // none.
    if (window >= 0 && window < kWindows) {
        emit sig_SetSpeedInfo(window, CPlayWndInfo::kNormalSpeed);
        emit sig_SetWndBtnStatus(window, BTN_PAUSE, 0);
    }
    if (pair >= 0 && pair < kWindows)
        emit sig_SetSpeedInfo(pair, CPlayWndInfo::kNormalSpeed);
}

void CPlayBackDlg::OnQueryReply(const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply)
{
    CORVANE_ASSERT_GUI_THREAD();
    CPlaybackRegistry *registry = CPlaybackRegistry::GetInstance();
    const int id = QueryRecordFilesRequest::Decode(request).queryId;
    RECORD_QUERY query{};
    // A reply whose query is no longer known belongs to no search: nothing moves on.
    if (registry->GetQuery(id, &query) != 0)
        return;
    RememberQuery(query);
    const bool deviceQuery = query.localFlag == 0;

    // Drops the query together with its result, for replies that are outdated, failed or have no
    // stored result. Other results, empty ones included, stay registered, so slot_chanelListChange
    // can fetch them by id later.
    auto forget = [registry, id] {
        registry->RemoveQuery(id);
        registry->RemoveQueryResult(id);
    };
    if (deviceQuery && id != m_pDevSearch->CurrentQueryId()) {
        // A reply of an earlier search.
        forget();
        m_pDevSearch->EnableSearch(true);
        return;
    }
    // The result shown is the first channel's (or the single query's); a later channel of a
    // multi-channel search never wipes it.
    const bool shownQuery = !deviceQuery || id == m_pDevSearch->GetQueryId(0, false);
    const bool multiSearch = deviceQuery && m_pDevSearch->QueryCount() > 1;
    // The first channel's reply opens a new search, so names left by a search that was broken off
    // do not reach this one's prompt.
    if (deviceQuery && id == m_pDevSearch->GetQueryId(0, false))
        m_emptyChannels.clear();
    if (reply.result != 0) {
        emit sig_Messagebox(Tr("System.Prompt"), Tr("Tip.Query Failed"));
        // There is no return here: in a multi-channel search one failed channel does not keep the
        // next from being asked.
        forget();
    } else {
        RecordQueryResult result;
        if (registry->GetQueryResult(id, &result) < 0) {
            forget();
        } else if (result.total > 0) {
            if (deviceQuery && shownQuery)
                ShowQueryResult(result);
        } else {
            if (shownQuery) {
                emit sig_ClearSearchResult();
                // Clearing changes only this window's copy of the day, so the grid has to be given
                // the empty bar as well.
                ClearDayBar();
                ShowDayBar();
            }
            // With three channels of which the second and third are empty, both labels are
            // collected here and appear in one prompt after the third reply. A single query
            // prompts at once.
            if (multiSearch)
                m_emptyChannels.append(ChannelLabel(query.deviceId, query.channel));
            else
                emit sig_Messagebox(Tr("System.Prompt"),
                                    query.pictureFlag ? Tr("Tip.No Picture") : Tr("Tip.No record"));
        }
    }
    // A local query has no chain of channels to continue.
    if (!deviceQuery)
        return;
    // One prompt for the whole search, after its last reply, naming the channels without
    // an entry.
    if (multiSearch && m_pDevSearch->IsLastQuery() && !m_emptyChannels.isEmpty()) {
        const QString head = query.pictureFlag ? Tr("Tip.No picture in these channels:")
                                               : Tr("Tip.No record in these channels:");
        emit sig_Messagebox(Tr("System.Prompt"),
                            head + QLatin1Char('\n') + m_emptyChannels.join(QLatin1Char('\n')));
        m_emptyChannels.clear();
    }
    m_pDevSearch->StartNextQuery();
}

QString CPlayBackDlg::ChannelLabel(long deviceId, int channel)
{
    // The name is tried first, then the address, then the device id, so the label is never without
    // a device part. Channels count from 0: channel 3 of a device named Gate reads Gate:4.
    DEVICE_INFO device;
    QString name;
    if (CDataCenter::GetInstance()->CopyDeviceInfo(deviceId, &device)) {
        // The length is bounded by the field's size, since a name that fills the field may have no
        // terminating null.
        name =
            QString::fromUtf8(device.DevName, int(qstrnlen(device.DevName, sizeof device.DevName)));
        if (name.isEmpty())
            name = QString::fromUtf8(device.Adress,
                                     int(qstrnlen(device.Adress, sizeof device.Adress)));
    }
    if (name.isEmpty())
        name = QString::number(deviceId);
    // Named in a prompt's sentence: the device's name cannot turn or break it.
    return IsolatedName(IsolatedName(name) + QLatin1Char(':') + QString::number(channel + 1));
}

void CPlayBackDlg::ShowQueryResult(const RecordQueryResult &result)
{
    CORVANE_ASSERT_GUI_THREAD();
    // The rows go out in any case; the checks below decide only about the day bar.
    emit sig_ShowDevRecords(result);
    const int active = Context()->m_nActivePlaybackWnd.load();
    const WndState s = ReadWnd(active);
    const bool playsByTime = s.mode == CPlayWndInfo::PLAY_REMOTE && s.byTime;
    // If the active window plays channel 0 by time and the result is for channel 2 of that device,
    // the table changes and the bar stays.
    const bool sameChannel = s.deviceId == m_nLastQueryDevice && s.channel == m_nLastQueryChannel;
    // The bar keeps showing the channel that the active window plays.
    if (playsByTime && !sameChannel)
        return;
    // Painting starts from an empty day, so seconds of the previous result cannot remain where
    // this one has no recording.
    ClearDayBar();
    CPlaybackHandle::PaintTimeBar(result, reinterpret_cast<QRgb *>(m_dayBar.data()),
                                  m_lastQueryDay);
    // The playing window's record takes the new day too, so its stored bar agrees with the one
    // shown.
    if (playsByTime && sameChannel)
        Windows()->Update(CPlayWindows::PLAYBACK, active, [this](CPlayWndInfo &info) {
            info.SetTimeBarData(reinterpret_cast<const QRgb *>(m_dayBar.data()));
        });
    ShowDayBar();
}

void CPlayBackDlg::RememberQuery(const RECORD_QUERY &query)
{
    m_nLastQueryDevice = query.deviceId;
    m_nLastQueryChannel = query.channel;
    // The day is that of the start in local time: a search from 22:00 on 3 May to 02:00 on 4 May
    // gives 3 May.
    m_lastQueryDay = QDateTime::fromSecsSinceEpoch(query.startTime).date();
}

void CPlayBackDlg::ClearDayBar()
{
    // Keeps the bar's length and overwrites its seconds; the grid changes only with the next
    // ShowDayBar.
    std::fill(m_dayBar.begin(), m_dayBar.end(), kEmptySecond);
}

void CPlayBackDlg::ShowDayBar()
{
    CORVANE_ASSERT_GUI_THREAD();
    // The grid keeps what it is given: it gets its own copy of the day.
    m_pLumsel->SetTimerPeriod(std::make_shared<const LumselDayBar>(m_dayBar));
}

void CPlayBackDlg::slot_chanelListChange(long, int, QDateTime, QDateTime, int queryId)
{
    CORVANE_ASSERT_GUI_THREAD();
    RecordQueryResult result;
    // A missing result counts as an empty one, so the previous channel's rows and day are not
    // taken for this channel's.
    if (CPlaybackRegistry::GetInstance()->GetQueryResult(queryId, &result) < 0)
        result = RecordQueryResult();
    RECORD_QUERY query{};
    if (CPlaybackRegistry::GetInstance()->GetQuery(queryId, &query) == 0) {
        RememberQuery(query);
    }
    ShowQueryResult(result);
}

// ---- playback events ---------------------------------------------------------------------

void CPlayBackDlg::HandlePlaybackEvent(const PlaybackEvent &event)
{
    // The value is a position for progress and a DOWNLOAD_FAILURE_ reason for a failed download;
    // other events are passed over.
    if (event.event == PLAYBACK_EVENT_PROGRESS)
        HandlePlaybackProgress(event.mode, event.sessionId, event.value);
    else if (event.event == PLAYBACK_EVENT_FAILED)
        HandlePlaybackFailure(event.mode, event.sessionId, event.value);
}

void CPlayBackDlg::HandlePlaybackProgress(int mode, int sessionId, int value)
{
    CPlaybackRegistry *registry = CPlaybackRegistry::GetInstance();
    switch (mode) {
    case PLAYBACK_MODE_FILE: {
        Series_Play_Info_t session;
        if (!registry->FindFileSession(sessionId, &session))
            return;
        // The window may have gone on to another session; a late event of the old one must not
        // move its slider.
        if (ReadWnd(session.wndIndex).sessionId != sessionId)
            return;
        emit sig_wndPose(session.wndIndex, ulong(value), false);
        if (value == kPlaybackEndValue) {
            // The index counts from 0: with three files, index 1 gives 2 >= 3, false, and index 2
            // gives 3 >= 3, true.
            const bool last = size_t(session.fileIndex) + 1 >= session.files.size();
            Handle()->StopFilePlayback(sessionId, last, 0, false);
        }
        break;
    }
    case PLAYBACK_MODE_DOWNLOAD_FILE: {
        Series_Play_Info_t session;
        if (!registry->FindFileSession(sessionId, &session))
            return;
        // noQueue marks a picture fetched to be shown. It has no row in the download list, so only
        // its end matters here.
        if (!session.noQueue) {
            NotifyDownloadProgress(sessionId, value);
        } else if (value == kPlaybackEndValue) {
            // Marked before the stop is asked for: its reply comes after, queued behind this.
            QMetaObject::invokeMethod(
                this, [this, sessionId] { PictureFetchComplete(sessionId); }, Qt::QueuedConnection);
            Handle()->StopFileDownload(sessionId);
        }
        break;
    }
    case PLAYBACK_MODE_TIME: {
        TIME_PLAY_INFO session;
        if (!registry->FindTimeSession(sessionId, &session))
            return;
        const WndState s = ReadWnd(session.wndIndex);
        if (s.sessionId != sessionId)
            return;
        // Only the active window moves the time bar, and not while a start is pending; OnSeekReply
        // clears that flag, after which positions are followed again.
        if (session.wndIndex == Context()->m_nActivePlaybackWnd.load() && !s.startPending)
            emit sig_wndPose(session.wndIndex, ulong(uint32_t(value)), true);
        // The int carries unsigned seconds: from 2147483648 on it arrives negative, and without
        // the cast through uint32_t it could not equal spanEnd.
        if (qint64(uint32_t(value)) == session.spanEnd)
            Handle()->StopTimePlayback(sessionId, 0, false);
        break;
    }
    case PLAYBACK_MODE_DOWNLOAD_TIME: {
        TIME_PLAY_INFO session;
        if (registry->FindTimeSession(sessionId, &session))
            NotifyDownloadProgress(sessionId, value);
        break;
    }
    default:
        break;
    }
}

void CPlayBackDlg::HandlePlaybackFailure(int mode, int sessionId, int reason)
{
    CPlaybackRegistry *registry = CPlaybackRegistry::GetInstance();
    Series_Play_Info_t file;
    TIME_PLAY_INFO time;
    switch (mode) {
    case PLAYBACK_MODE_FILE:
        if (registry->FindFileSession(sessionId, &file))
            Handle()->StopFilePlayback(sessionId, true, 0, false);
        break;
    case PLAYBACK_MODE_DOWNLOAD_FILE:
        if (registry->FindFileSession(sessionId, &file)) {
            // A picture fetched to be shown says why, once its transfer has stopped (the stop's
            // reply comes after this).
            if (file.noQueue)
                QMetaObject::invokeMethod(
                    this, [this, sessionId, reason] { PictureFetchFailed(sessionId, reason); },
                    Qt::QueuedConnection);
            FailDownload(sessionId, reason);
            Handle()->StopFileDownload(sessionId);
        }
        break;
    case PLAYBACK_MODE_TIME:
        if (registry->FindTimeSession(sessionId, &time))
            Handle()->StopTimePlayback(sessionId, 0, false);
        break;
    case PLAYBACK_MODE_DOWNLOAD_TIME:
        if (registry->FindTimeSession(sessionId, &time)) {
            // The reason is announced before the stop is requested, in the same order as for a
            // file download.
            FailDownload(sessionId, reason);
            Handle()->StopTimeDownload(sessionId);
        }
        break;
    default:
        break;
    }
}

// ---- playback by time from the time bar --------------------------------------------------

void CPlayBackDlg::slot_StartTimePlayback()
{
    CORVANE_ASSERT_GUI_THREAD();
    const int active = Context()->m_nActivePlaybackWnd.load();
    const WndState s = ReadWnd(active);
    if (!s.exists) {
        ShowPrompt("Tip.Please select one Window!");
        return;
    }
    // A window that already plays remotely is moved to the chosen time instead of being started
    // again.
    if (s.mode == CPlayWndInfo::PLAY_REMOTE || s.byTime) {
        slot_SeekTimePlayback(active);
        return;
    }
    // While several windows play together this call only stops them; it takes another call to
    // start at the chosen time.
    if (Handle()->IsMultiPlay()) {
        Handle()->StopAllWindows();
        return;
    }
    // The channels to play come from the device search page, so nothing starts while another page
    // is open.
    if (m_pToolBox->CurrentIndex() != PAGE_DEVICE_SEARCH)
        return;
    short hour = 0, minute = 0, second = 0, r1 = 0, r2 = 0, r3 = 0;
    m_pLumsel->GetSelectedTime(hour, minute, second, r1, r2, r3);
    TIME_PLAY_INFO items[CDevRecordSearchWidget::kMaxChannels];
    bool multi = false;
    const int count = m_pDevSearch->GetTimePlayItems(items, hour, minute, second, multi);
    if (count < 1)
        return;
    // Ties an item to its grid window. winId() creates the native window if the widget has none
    // yet, which is work for the GUI thread.
    auto fillWindow = [this](TIME_PLAY_INFO &item, int window) {
        QWidget *widget = m_pLumsel->Window(window);
        item.wndIndex = window;
        item.wndKey = quintptr(widget);
        item.wndHandle = widget ? quintptr(widget->winId()) : 0;
    };
    // Several channels fill the windows from 0 upwards whichever window is active, three channels
    // taking windows 0, 1 and 2. A single channel goes to the active window.
    if (multi) {
        QList<TIME_PLAY_INFO> list;
        for (int i = 0; i < count; ++i) {
            fillWindow(items[i], i);
            list.append(items[i]);
        }
        Handle()->StartMultiTimePlayback(list);
    } else {
        fillWindow(items[0], active);
        Handle()->PlayByTime(items[0]);
    }
    RefreshViewType();
}

void CPlayBackDlg::slot_SeekTimePlayback(int window)
{
    CORVANE_ASSERT_GUI_THREAD();
    const WndState s = ReadWnd(window);
    // A window whose start came here only because of byTime, without remote playback, has nothing
    // to seek.
    if (s.mode != CPlayWndInfo::PLAY_REMOTE)
        return;
    TIME_PLAY_INFO session;
    CPlaybackRegistry *registry = CPlaybackRegistry::GetInstance();
    if (!registry->FindTimeSession(s.sessionId, &session))
        return;
    short hour = 0, minute = 0, second = 0, r1 = 0, r2 = 0, r3 = 0;
    m_pLumsel->GetSelectedTime(hour, minute, second, r1, r2, r3);
    // The time bar gives only a time of day, so the date comes from the session's end: an end on 3
    // May and a choice of 14:30:00 give 14:30:00 on 3 May.
    const QDate day = QDateTime::fromSecsSinceEpoch(session.spanEnd).date();
    const qint64 target = QDateTime(day, QTime(hour, minute, second)).toSecsSinceEpoch();
    // The registry's session and the local copy both take the new start, because the copy handed
    // to the playback handle was read before this update.
    registry->UpdateTimeSession(s.sessionId, [target](TIME_PLAY_INFO &r) { r.playStart = target; });
    session.playStart = target;
    Handle()->SeekTimePlayback(session);
}
