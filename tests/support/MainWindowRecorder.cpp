/*
 * Plays the main window's part between the GUI handles and the hub, and turns the traffic into
 * text lines and message lists that a test can wait on. A request enters at PostModelRequest,
 * which files, records and, unless held, forwards it. The hub's messages come back through
 * GuiCallback into the application context's inbox, from which Loop's thread passes them to
 * Dispatch and on to the handles. The handles' signals end in small methods that each add a line
 * through Record. One mutex guards the lists and the hold flag, and is free again before a message
 * goes to the hub.
 */
#include "MainWindowRecorder.h"

#include "app/GlobalContext.h"
#include "app/PlayWndInfo.h"
#include "controllers/AlarmHandle.h"
#include "controllers/ConfigureHandle.h"
#include "device/LogicMdl.h"
#include "controllers/PlaybackHandle.h"
#include "controllers/RealPlayHandle.h"
#include "app/messages/AlarmMessages.h"
#include "app/messages/DeviceMessages.h"
#include "app/messages/LiveViewMessages.h"

#include <chrono>

namespace {

QString Bool(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// Reply codes the main window hands to the live-view handle.
bool IsLiveViewReply(int command)
{
    // The list has gaps: a reply to 155 does not go to the live-view handle, while 271 does,
    // although its neighbours 270 and 272 belong to the configuration handle.
    switch (command) {
    case 152:
    case 153:
    case 154:
    case 156:
    case 157:
    case 158:
    case 159:
    case 202:
    case 271:
    case 352:
    case 353:
        return true;
    default:
        return 0;
    }
}

// Reply codes the main window hands to the configuration handle.
bool IsConfigureReply(int command)
{
    // 271 is cut out of the range because the live-view list claims it: 270 and 272 match here,
    // 271 does not.
    return (command >= 264 && command <= 270) || command == 272;
}

// A live-view event, decoded as the dispatcher does, handed to the handle's entry for it; the
// entry's result (0 for any other event).
int HandleLiveViewEvent(const MODEL_MESSAGE_HEAD &message)
{
    CRealPlayHandle *live = CRealPlayHandle::GetInstance();
    switch (message.command) {
    case EVT_DEVICE_STATE:
        return live->OnDeviceState(DeviceStateEvent::Decode(message));
    case EVT_VIDEO_STATE:
        return live->OnVideoState(VideoStateEvent::Decode(message));
    case EVT_VIDEO_LOST:
        return live->OnVideoLost(VideoLostEvent::Decode(message));
    case EVT_RECORD_STOPPED:
        return live->OnRecordStopped(RecordStoppedEvent::Decode(message));
    case EVT_DISK_RECYCLE:
        return live->OnDiskRecycle(DiskRecycleEvent::Decode(message));
    case EVT_CAPTURE_DONE:
        return live->OnCaptureDone(CaptureDoneEvent::Decode(message));
    default:
        return 0;
    }
}

} // namespace

MainWindowRecorder::~MainWindowRecorder()
{
    // A std::thread that is still joinable when destroyed terminates the program, so the loop is
    // joined here even if a test returned early without calling Stop.
    Stop();
}

void MainWindowRecorder::Start(CLogicMdl *hub)
{
    // A running recorder is stopped first. After that the order matters: the hub pointer is set
    // before the handles can post, and the handles exist before the callback and the loop start,
    // since Dispatch uses their instances without a null check.
    Stop();
    m_hub = hub;
    CreateHandles();
    if (m_hub)
        m_hub->SetGuiCallback(&MainWindowRecorder::GuiCallback, this);
    // Stop leaves the flag true; without this reset the loop of a second run would end at once.
    m_stop = false;
    m_thread = std::thread([this] { Loop(); });
}

void MainWindowRecorder::Stop()
{
    // A joinable thread marks a started recorder, so Stop before any Start, or a second Stop, does
    // nothing.
    if (!m_thread.joinable())
        return;
    if (m_hub)
        m_hub->SetGuiCallback(nullptr, nullptr);
    // Loop reads the flag between messages, so join waits for the message in hand, and whatever is
    // still in the inbox stays there. The handles may go only after the join, because Dispatch
    // calls into them.
    m_stop = true;
    m_thread.join();
    // The handles go as at the main window's close-all: nothing posts to the recorder any more.
    CRealPlayHandle::ReleaseInstance();
    CConfigureHandle::ReleaseInstance();
    CPlaybackHandle::ReleaseInstance();
    m_hub = nullptr;
}

ModelRequestSink MainWindowRecorder::Sink()
{
    // The lambda holds a bare pointer to the recorder, which must outlive everything that posts
    // through this sink.
    return [this](MODEL_MESSAGE_HEAD *message) { return PostModelRequest(message); };
}

void MainWindowRecorder::CreateHandles()
{
    // The lambdas below run on whichever thread emits: the loop thread for a signal raised during
    // Dispatch, the caller's thread when a test calls the handle itself. The methods they call
    // must therefore take m_mutex before touching the lists.
    CRealPlayHandle *live = CRealPlayHandle::Create(Sink());
    CConfigureHandle *configure = CConfigureHandle::Create(Sink());
    CPlaybackHandle::Create(Sink());
    // Without a context object: the connections go with the handles, which Stop releases.
    QObject::connect(live, &CRealPlayHandle::sig_insertAlarmInfo,
                     [this](MODEL_MESSAGE_HEAD m) { InsertAlarmInfo(m); });
    QObject::connect(live, &CRealPlayHandle::sig_insertOperateInfo,
                     [this](MODEL_MESSAGE_HEAD m) { InsertOperateInfo(m); });
    QObject::connect(live, &CRealPlayHandle::sig_startReconnectTimer,
                     [this] { StartReconnectTimer(); });
    QObject::connect(live, &CRealPlayHandle::sig_setWndBtnState,
                     [this](int w, int b, int s) { SetWndBtnState(w, b, s); });
    QObject::connect(live, &CRealPlayHandle::sig_resetWnd,
                     [this](int w, int kind) { ResetWnd(w, kind); });
    QObject::connect(live, &CRealPlayHandle::sig_setActiveWnd, [this](int w) { SetActiveWnd(w); });
    QObject::connect(live, &CRealPlayHandle::sig_setWndTitle,
                     [this](int w, int kind, const QString &t) { SetWndTitle(w, kind, t); });
    QObject::connect(live, &CRealPlayHandle::sig_setWndMessage,
                     [this](int w, int kind, const QString &t) { SetWndMessage(w, kind, t); });
    QObject::connect(live, &CRealPlayHandle::sig_freshRtMonitor,
                     [this](int w) { FreshRtMonitor(w); });
    QObject::connect(live, &CRealPlayHandle::sig_refreshWndBtnStatus,
                     [this](CPlayWndInfo *w) { RefreshWndBtnStatus(w); });
    QObject::connect(live, &CRealPlayHandle::sig_showAlarmVideoDlg,
                     [this] { ShowAlarmVideoDlg(); });
    QObject::connect(live, &CRealPlayHandle::sig_showEmap, [this] { ShowEmap(); });
    QObject::connect(live, &CRealPlayHandle::sig_createDevChannelItem,
                     [this](long d, int c, int a, bool l) { CreateDevChannelItem(d, c, a, l); });
    QObject::connect(live, &CRealPlayHandle::sig_setDevImage,
                     [this](long d, int s, bool r) { SetDevImage(d, s, r); });
    QObject::connect(
        live, &CRealPlayHandle::sig_setChannelImage,
        [this](long d, int i, int s, bool c, bool f) { SetChannelImage(d, i, s, c, f); });
    QObject::connect(live, &CRealPlayHandle::sig_insertDeviceToPlaybackDlg,
                     [this](long d, int f) { InsertDeviceToPlaybackDlg(d, f); });
    QObject::connect(live, &CRealPlayHandle::sig_delGroupDevFromPlaybackDlg,
                     [this](long d, long g, int f) { DelGroupDevFromPlaybackDlg(d, g, f); });
    QObject::connect(live, &CRealPlayHandle::sig_deviceUpdated,
                     [this](long d) { NotifyDeviceUpdated(d); });
    QObject::connect(live, &CRealPlayHandle::sig_deviceLoginDone,
                     [this](long d) { NotifyDeviceLogined(d); });
    QObject::connect(live, &CRealPlayHandle::sig_showTipMessage,
                     [this](const QString &t, bool show) { ShowTipMessage(t, show); });
    QObject::connect(live, &CRealPlayHandle::sig_setFunctionParam,
                     [this](int w, int p) { SetFunctionParam(w, p); });
    QObject::connect(live, &CRealPlayHandle::sig_deviceStateChanged,
                     [this](long device) { HandleDeviceState(device); });
    // Both handles feed the same method, so a SetChannelImage line does not tell which of them
    // emitted it.
    QObject::connect(
        configure, &CConfigureHandle::sig_setChannelImage,
        [this](long d, int i, int s, bool c, bool f) { SetChannelImage(d, i, s, c, f); });
}

int MainWindowRecorder::GuiCallback(MODEL_MESSAGE *message, void *user)
{
    // The user pointer is only tested for null. The message goes to the process-wide inbox, so it
    // is handled on the loop thread and not on the thread the hub calls from.
    if (user && message)
        CGlobalContext::GetInstance()->PostMessage(message);
    return 0;
}

void MainWindowRecorder::Loop()
{
    CGlobalContext *ctx = CGlobalContext::GetInstance();
    while (!m_stop) {
        MODEL_MESSAGE_HEAD message{};
        // A non-zero result means nothing was taken. The short sleep keeps the poll from spinning,
        // at the price of a delay of about 2 ms before a new message is seen.
        if (ctx->TakeFirstMessage(&message) != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        Dispatch(message);
    }
}

void MainWindowRecorder::Dispatch(const MODEL_MESSAGE_HEAD &message)
{
    if (message.kind == MSG_REPLY) {
        MODEL_MESSAGE_HEAD request{};
        // The sequence number finds the request, whose command then decides the route. A reply
        // without a pending request is dropped and leaves no line.
        if (CGlobalContext::GetInstance()->TakePendingRequest(message.seq, &request) != 0)
            return;
        if (IsLiveViewReply(request.command))
            CRealPlayHandle::GetInstance()->OnReply(request, message);
        else if (IsConfigureReply(request.command))
            CConfigureHandle::GetInstance()->OnReply(request, message);
        else if (request.command == CMD_START_PLAYBACK || request.command == CMD_STOP_PLAYBACK)
            CPlaybackHandle::GetInstance()->OnReply(request,
                                                    message); // as the playback window does
        // Written for every matched reply, even one that no handle took, and only after OnReply
        // has returned. A test that waits for "Reply 152 0" therefore finds the lines of signals
        // emitted directly inside OnReply already in the list.
        Record(QStringLiteral("Reply %1 %2").arg(request.command).arg(message.result));
        return;
    }
    if (message.kind != MSG_NOTIFY)
        return;
    int result = 0;
    if (message.command == EVT_DEVICE_ALARM)
        PushAlarm(message);
    else if (message.command == EVT_NOTICE && NoticeEvent::Decode(message).IsSystemInfo())
        InsertOperateInfo(message);
    else if (message.command == EVT_NOTICE)
        InsertAlarmInfo(message);
    else
        result = HandleLiveViewEvent(message);
    // The result stays 0 for alarms, notices and events unknown to HandleLiveViewEvent, so a 0
    // alone does not show that a live-view entry ran.
    Record(QStringLiteral("Handled %1 %2").arg(message.command).arg(result));
}

void MainWindowRecorder::PushAlarm(const MODEL_MESSAGE_HEAD &message)
{
    // As the client core does: the handle hands the linkage run to the live-view handle and the
    // notice to the window itself, on its own thread, without the inbox.
    CAlarmHandle *alarms = CAlarmHandle::GetInstance();
    // The receivers are set before each push, so they point to this recorder when the alarm is
    // processed. The linkage may still be running when PushMessage returns; wait for the "Linkage"
    // line, not for "Handled".
    alarms->SetReceivers({[this](const ALARM_LINK_TASK &task, int alarmState) {
                              const int result =
                                  CRealPlayHandle::GetInstance()->OnAlarmLinkage(task, alarmState);
                              Record(QStringLiteral("Linkage %1").arg(result));
                          },
                          [this](const NoticeEvent &notice) { InsertAlarmInfo(notice.Encode()); }});
    alarms->PushMessage(message);
}

void MainWindowRecorder::Hold()
{
    // PostModelRequest tests the flag under the same mutex, so each message is either kept or
    // forwarded, never both.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hold = true;
}

void MainWindowRecorder::Release()
{
    QList<MODEL_MESSAGE_HEAD> held;
    {
        // Taking the list and lifting the hold are one locked step. Sending happens outside it
        // because m_mutex is not recursive: a hub call that led to a Record on this thread would
        // deadlock. Without a hub the kept messages are dropped.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hold = false;
        held.swap(m_held);
    }
    if (m_hub)
        for (const MODEL_MESSAGE_HEAD &m : held)
            m_hub->PostGuiRequest(&m);
}

QList<MODEL_MESSAGE_HEAD> MainWindowRecorder::Posted(int command)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QList<MODEL_MESSAGE_HEAD> out;
    for (const MODEL_MESSAGE_HEAD &m : m_posted)
        if (command < 0 || m.command == command)
            out << m;
    return out;
}

QStringList MainWindowRecorder::Calls(const QString &prefix)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QStringList out;
    // A plain text match, so "SetWndTitle 2" also finds the lines of window 20; end the number
    // with a space to pin it down.
    for (const QString &line : m_calls)
        if (line.startsWith(prefix))
            out << line;
    return out;
}

QList<MODEL_MESSAGE_HEAD> MainWindowRecorder::Notices(bool alarm)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returned by value: later notices or a Clear do not change the list the caller holds.
    return alarm ? m_alarmNotices : m_operateNotices;
}

void MainWindowRecorder::Clear()
{
    // The hold flag and the held messages are left alone, so Release still sends messages that
    // Posted no longer shows.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
    m_posted.clear();
    m_alarmNotices.clear();
    m_operateNotices.clear();
}

bool MainWindowRecorder::WaitUntil(const std::function<bool()> &done, int ms)
{
    // The condition is tested at once, after each wake-up and a last time at the timeout, with
    // m_mutex held each time. It must read the lists directly, since calling Posted or Calls from
    // it would lock the mutex twice.
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::milliseconds(ms), done);
}

bool MainWindowRecorder::WaitCalls(const QString &prefix, int count, int ms)
{
    return WaitUntil(
        [&] {
            // The whole list is counted, including lines from before the call; Clear first when
            // only a new line should satisfy the wait.
            int n = 0;
            for (const QString &line : m_calls)
                n += line.startsWith(prefix) ? 1 : 0;
            return n >= count;
        },
        ms);
}

bool MainWindowRecorder::WaitPosted(int command, int count, int ms)
{
    return WaitUntil(
        [&] {
            // A held message counts as well, although the hub has not seen it yet. Unlike in
            // Posted, -1 is no wildcard here.
            int n = 0;
            for (const MODEL_MESSAGE_HEAD &m : m_posted)
                n += m.command == command ? 1 : 0;
            return n >= count;
        },
        ms);
}

void MainWindowRecorder::Record(const QString &line)
{
    {
        // The lock ends before the notification, so a woken waiter can take the mutex straight
        // away.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls << line;
    }
    m_cond.notify_all();
}

int MainWindowRecorder::PostModelRequest(MODEL_MESSAGE_HEAD *message)
{
    if (!message)
        return 0;
    // Filed before forwarding, because the reply may arrive before PostGuiRequest returns and
    // Dispatch drops a reply it cannot match. It also comes before the recording, so that the copy
    // in m_posted carries the sequence number.
    if (message->kind == MSG_REQUEST)
        CGlobalContext::GetInstance()->AddPendingRequest(message);
    bool forward = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_posted << *message;
        if (m_hold)
            m_held << *message;
        else
            forward = m_hub != nullptr;
    }
    m_cond.notify_all();
    if (forward)
        m_hub->PostGuiRequest(message);
    return 0;
}

void MainWindowRecorder::InsertAlarmInfo(MODEL_MESSAGE_HEAD message)
{
    {
        // Stored before the line is recorded: a test woken by the "InsertAlarmInfo" line finds the
        // head in Notices. InsertOperateInfo keeps the same order.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_alarmNotices << message;
    }
    const NoticeEvent notice = NoticeEvent::Decode(message);
    Record(QStringLiteral("InsertAlarmInfo %1 %2 %3")
               .arg(notice.noticeKind)
               .arg(notice.deviceId)
               .arg(notice.channel));
}

void MainWindowRecorder::InsertOperateInfo(MODEL_MESSAGE_HEAD message)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_operateNotices << message;
    }
    Record(QStringLiteral("InsertOperateInfo ") + NoticeEvent::Decode(message).text);
}

void MainWindowRecorder::StartReconnectTimer()
{
    Record(QStringLiteral("StartReconnectTimer"));
}

void MainWindowRecorder::SetWndBtnState(int window, int button, int state)
{
    Record(QStringLiteral("SetWndBtnState %1 %2 %3").arg(window).arg(button).arg(state));
}

void MainWindowRecorder::ResetWnd(int window, int kind)
{
    Record(QStringLiteral("ResetWnd %1 %2").arg(window).arg(kind));
}

void MainWindowRecorder::SetActiveWnd(int window)
{
    Record(QStringLiteral("SetActiveWnd %1").arg(window));
}

void MainWindowRecorder::SetWndTitle(int window, int kind, const QString &text)
{
    // The text goes in last, since each arg call replaces the lowest marker left in the string; a
    // title containing "%1" would otherwise be altered by a later number.
    Record(QStringLiteral("SetWndTitle %1 %2 %3").arg(window).arg(kind).arg(text));
}

void MainWindowRecorder::SetWndMessage(int window, int kind, const QString &text)
{
    Record(QStringLiteral("SetWndMessage %1 %2 %3").arg(window).arg(kind).arg(text));
}

void MainWindowRecorder::FreshRtMonitor(int window)
{
    Record(QStringLiteral("FreshRtMonitor %1").arg(window));
}

void MainWindowRecorder::RefreshWndBtnStatus(CPlayWndInfo *window)
{
    // Only the window number: the record's fields belong under the window lock.
    Record(QStringLiteral("RefreshWndBtnStatus %1").arg(window ? window->m_nWndNo : -1));
}

void MainWindowRecorder::ShowAlarmVideoDlg()
{
    Record(QStringLiteral("ShowAlarmVideoDlg"));
}

void MainWindowRecorder::ShowEmap()
{
    Record(QStringLiteral("ShowEmap"));
}

void MainWindowRecorder::CreateDevChannelItem(long device, int channels, int alarmOutputs,
                                              bool logged)
{
    Record(QStringLiteral("CreateDevChannelItem %1 %2 %3 %4")
               .arg(device)
               .arg(channels)
               .arg(alarmOutputs)
               .arg(Bool(logged)));
}

void MainWindowRecorder::SetDevImage(long, int state, bool refresh)
{
    // The device id is not part of the line, so two devices set to state 1 with refresh both give
    // "SetDevImage 1 true".
    Record(QStringLiteral("SetDevImage %1 %2").arg(state).arg(Bool(refresh)));
}

void MainWindowRecorder::SetChannelImage(long, int index, int state, bool camera, bool flag)
{
    Record(QStringLiteral("SetChannelImage %1 %2 %3 %4")
               .arg(index)
               .arg(state)
               .arg(Bool(camera), Bool(flag)));
}

void MainWindowRecorder::InsertDeviceToPlaybackDlg(long device, int flag)
{
    Record(QStringLiteral("InsertDeviceToPlaybackDlg %1 %2").arg(device).arg(flag));
}

void MainWindowRecorder::DelGroupDevFromPlaybackDlg(long device, long group, int flag)
{
    Record(QStringLiteral("DelGroupDevFromPlaybackDlg %1 %2 %3").arg(device).arg(group).arg(flag));
}

void MainWindowRecorder::NotifyDeviceUpdated(long device)
{
    Record(QStringLiteral("NotifyDeviceUpdated %1").arg(device));
}

void MainWindowRecorder::NotifyDeviceLogined(long device)
{
    // The line bears this method's name and not that of the signal behind it, sig_deviceLoginDone;
    // search for "NotifyDeviceLogined".
    Record(QStringLiteral("NotifyDeviceLogined %1").arg(device));
}

void MainWindowRecorder::ShowTipMessage(const QString &text, bool show)
{
    // The two-string form of arg fills both markers in one pass, so a "%1" inside the tip text
    // stays as it is.
    Record(QStringLiteral("ShowTipMessage %1 %2").arg(Bool(show), text));
}

void MainWindowRecorder::SetFunctionParam(int window, int param)
{
    Record(QStringLiteral("SetFunctionParam %1 %2").arg(window).arg(param));
}

void MainWindowRecorder::HandleDeviceState(long device)
{
    // Recorded under "RtMonitor" with the event code before the device id; a search for the
    // method's name finds nothing.
    Record(QStringLiteral("RtMonitor %1 %2").arg(int(EVT_DEVICE_STATE)).arg(device));
}
