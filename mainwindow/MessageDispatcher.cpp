/*
 * Runs a message loop on its own thread and routes what it finds in the application context's
 * inbox to registered functions. Two tables hold these functions, one for replies and one for
 * notifications; a message is first mapped to a table entry, which is then called if it is set. A
 * reply goes further only when its sequence number still matches a pending request. The setters
 * and the dispatch share the tables under one mutex, while Start and Stop steer the loop through
 * an atomic flag and the inbox wake-up.
 */
#include "mainwindow/MessageDispatcher.h"

#include "app/GlobalContext.h"
#include "app/InboxWake.h"
#include "app/MyThread.h"
#include "app/messages/AlarmMessages.h"
#include "app/messages/DeviceConfigMessages.h"
#include "app/messages/DeviceMessages.h"
#include "app/messages/LiveViewMessages.h"
#include "app/messages/PlaybackMessages.h"
#include "app/messages/TalkMessages.h"

namespace {
// The longest sleep of an idle message thread: a post or a stop wakes it at once; this only
// bounds what a missed wake-up could cost.
constexpr int kIdleWaitMs = 1000;

// The receiver of a typed event: the message decoded into its record.
template <class Event> CMessageDispatcher::EventFn Decoding(std::function<void(const Event &)> fn)
{
    // An empty function must give an empty entry: wrapped in the lambda it would look set, and
    // calling it would throw std::bad_function_call.
    if (!fn)
        return nullptr;
    return [fn = std::move(fn)](const MODEL_MESSAGE_HEAD &message) { fn(Event::Decode(message)); };
}
} // namespace

// The ranges do not overlap, so the order of the tests does not matter. Codes in the gaps, such as
// 155, 258 and 407, give REPLY_NONE, and 271 belongs to the live view although its neighbours 270
// and 272 go to the configuration handle.
CMessageDispatcher::ReplyReceiver CMessageDispatcher::ReplyReceiverFor(int command)
{
    if ((command >= 152 && command <= 154) || (command >= 156 && command <= 159) ||
        command == 202 || command == 271 || command == 352 || command == 353)
        return REPLY_REALPLAY;
    if ((command >= 252 && command <= 257) || (command >= 259 && command <= 261))
        return REPLY_PTZ;
    if (command == 262)
        return REPLY_GET_CONFIG;
    if (command == 263)
        return REPLY_SET_CONFIG;
    if ((command >= 264 && command <= 270) || command == 272 || command == 275)
        return REPLY_CONFIGURE;
    if (command == 273)
        return REPLY_CHANGE_NET;
    if (command == 274)
        return REPLY_CHANGE_NET_LAN;
    if ((command >= 402 && command <= 406) || command == 408)
        return REPLY_PLAYBACK;
    return REPLY_NONE;
}

// Takes the whole message, not just its code, because a notice has to be decoded to tell its two
// receivers apart. A code not listed gives EVENT_NONE and is dropped by the dispatch.
CMessageDispatcher::EventReceiver
CMessageDispatcher::EventReceiverFor(const MODEL_MESSAGE_HEAD &message)
{
    switch (message.command) {
    case EVT_DEVICE_STATE:
        return EVENT_DEVICE_STATE;
    case EVT_DEVICE_ALARM:
        return EVENT_ALARM;
    case EVT_VIDEO_STATE:
        return EVENT_VIDEO_STATE;
    case EVT_NOTICE:
        return NoticeEvent::Decode(message).IsSystemInfo() ? EVENT_OPERATE_NOTICE
                                                           : EVENT_ALARM_NOTICE;
    case EVT_VIDEO_LOST:
        return EVENT_VIDEO_LOST;
    case EVT_PLAYBACK_EVENT:
        return EVENT_PLAYBACK;
    case EVT_DEVICE_INFO_CHANGED:
        return EVENT_DEVICE_INFO;
    case EVT_SEARCH_RESULT:
        return EVENT_SEARCH_RESULT;
    case EVT_RECORD_STOPPED:
        return EVENT_RECORD_STOPPED;
    case EVT_DISK_RECYCLE:
        return EVENT_DISK_RECYCLE;
    case EVT_VOLUME:
        return EVENT_VOLUME;
    case EVT_DECODE_ERROR:
        return EVENT_DECODE_ERROR;
    case EVT_CAPTURE_DONE:
        return EVENT_CAPTURE_DONE;
    case EVT_VIDEO_COLOR:
        return EVENT_VIDEO_COLOR;
    case EVT_TALK_ENDED:
        return EVENT_TALK_ENDED;
    default:
        return EVENT_NONE;
    }
}

CMessageDispatcher::CMessageDispatcher() : m_pThread(new CMyThread)
{}

// The loop works on this object's tables and mutex, so the thread has to end before the members
// are destroyed.
CMessageDispatcher::~CMessageDispatcher()
{
    Stop();
}

void CMessageDispatcher::SetReplyReceiver(ReplyReceiver receiver, ReplyFn fn)
{
    // Keeps the index inside the array and entry 0 empty: of the nine entries only 1 to 8 can be
    // set.
    if (receiver <= REPLY_NONE || receiver >= REPLY_RECEIVER_COUNT)
        return;
    QMutexLocker lock(&m_tableMutex);
    // A dispatch that copied the old function out before this may still be running it after the
    // setter returns, so whatever it refers to must live until then.
    m_replies[receiver] = std::move(fn);
}

void CMessageDispatcher::SetEventReceiver(EventReceiver receiver, EventFn fn)
{
    if (receiver <= EVENT_NONE || receiver >= EVENT_RECEIVER_COUNT)
        return;
    QMutexLocker lock(&m_tableMutex);
    m_events[receiver] = std::move(fn);
}

void CMessageDispatcher::SetAlarmReceiver(std::function<void(const DeviceAlarmEvent &)> fn)
{
    // Decoding deduces the record type from the function's parameter, so the signature alone
    // decides how the message is decoded; the other typed setters work alike.
    SetEventReceiver(EVENT_ALARM, Decoding(std::move(fn)));
}

void CMessageDispatcher::SetAlarmNoticeReceiver(std::function<void(const NoticeEvent &)> fn)
{
    SetEventReceiver(EVENT_ALARM_NOTICE, Decoding(std::move(fn)));
}

void CMessageDispatcher::SetOperateNoticeReceiver(std::function<void(const NoticeEvent &)> fn)
{
    SetEventReceiver(EVENT_OPERATE_NOTICE, Decoding(std::move(fn)));
}

void CMessageDispatcher::SetDeviceInfoReceiver(std::function<void(const DeviceInfoChanged &)> fn)
{
    SetEventReceiver(EVENT_DEVICE_INFO, Decoding(std::move(fn)));
}

void CMessageDispatcher::SetSearchResultReceiver(std::function<void(const SearchResultEvent &)> fn)
{
    SetEventReceiver(EVENT_SEARCH_RESULT, Decoding(std::move(fn)));
}

void CMessageDispatcher::SetVolumeReceiver(std::function<void(const VolumeEvent &)> fn)
{
    SetEventReceiver(EVENT_VOLUME, Decoding(std::move(fn)));
}

void CMessageDispatcher::SetDecodeErrorReceiver(std::function<void(const DecodeErrorEvent &)> fn)
{
    SetEventReceiver(EVENT_DECODE_ERROR, Decoding(std::move(fn)));
}

void CMessageDispatcher::SetDeviceStateReceiver(std::function<void(const DeviceStateEvent &)> fn)
{
    SetEventReceiver(EVENT_DEVICE_STATE, Decoding(std::move(fn)));
}

void CMessageDispatcher::SetVideoStateReceiver(std::function<void(const VideoStateEvent &)> fn)
{
    SetEventReceiver(EVENT_VIDEO_STATE, Decoding(std::move(fn)));
}

void CMessageDispatcher::SetVideoLostReceiver(std::function<void(const VideoLostEvent &)> fn)
{
    SetEventReceiver(EVENT_VIDEO_LOST, Decoding(std::move(fn)));
}

void CMessageDispatcher::SetRecordStoppedReceiver(
    std::function<void(const RecordStoppedEvent &)> fn)
{
    SetEventReceiver(EVENT_RECORD_STOPPED, Decoding(std::move(fn)));
}

void CMessageDispatcher::SetDiskRecycleReceiver(std::function<void(const DiskRecycleEvent &)> fn)
{
    SetEventReceiver(EVENT_DISK_RECYCLE, Decoding(std::move(fn)));
}

void CMessageDispatcher::SetCaptureDoneReceiver(std::function<void(const CaptureDoneEvent &)> fn)
{
    SetEventReceiver(EVENT_CAPTURE_DONE, Decoding(std::move(fn)));
}

void CMessageDispatcher::SetPlaybackEventReceiver(std::function<void(const PlaybackEvent &)> fn)
{
    SetEventReceiver(EVENT_PLAYBACK, Decoding(std::move(fn)));
}

void CMessageDispatcher::SetVideoColorReceiver(std::function<void(const VideoColorEvent &)> fn)
{
    SetEventReceiver(EVENT_VIDEO_COLOR, Decoding(std::move(fn)));
}

void CMessageDispatcher::SetTalkEndedReceiver(std::function<void(const TalkEndedEvent &)> fn)
{
    SetEventReceiver(EVENT_TALK_ENDED, Decoding(std::move(fn)));
}

// The copy is made before the lock is released, and the call comes after; a receiver run under the
// lock would deadlock as soon as it set another receiver.
CMessageDispatcher::ReplyFn CMessageDispatcher::Reply(ReplyReceiver receiver) const
{
    QMutexLocker lock(&m_tableMutex);
    return m_replies[receiver];
}

CMessageDispatcher::EventFn CMessageDispatcher::Event(EventReceiver receiver) const
{
    QMutexLocker lock(&m_tableMutex);
    return m_events[receiver];
}

void CMessageDispatcher::Start()
{
    if (m_pThread->isRunning())
        return;
    // Has to come before the thread starts, or the loop would find the flag still set and end at
    // once.
    m_bStop = false;
    m_pThread->SetThreadFunction(&CMessageDispatcher::MessageThreadProc, this);
    m_pThread->start(QThread::InheritPriority);
}

// Can be repeated or called without a Start, as waiting for a thread that does not run returns at
// once. A receiver on the message thread cannot use it to wait for the loop's end, since that is
// the very thread being waited for.
void CMessageDispatcher::Stop()
{
    m_bStop = true;
    // Comes after the flag: woken first, the loop could find the flag still clear and sleep again
    // for up to kIdleWaitMs.
    InboxWakeReader();
    if (m_pThread)
        m_pThread->wait();
}

bool CMessageDispatcher::IsRunning() const
{
    return m_pThread->isRunning();
}

int CMessageDispatcher::MessageThreadProc(void *user)
{
    static_cast<CMessageDispatcher *>(user)->MessageLoop();
    return 0;
}

void CMessageDispatcher::MessageLoop()
{
    CGlobalContext *context = CGlobalContext::GetInstance();
    while (!m_bStop) {
        // Noted before the look, so that a message posted after it ends the sleep below.
        const uint64_t seen = InboxWakeCount();
        MODEL_MESSAGE_HEAD message{};
        // Sleeps only when nothing was taken: three waiting messages are dispatched in a row, and
        // the fourth look finds the inbox empty.
        if (context->TakeFirstMessage(&message) == 0)
            DispatchModelMessage(message);
        else
            InboxWaitForWake(seen, kIdleWaitMs);
    }
}

// Returns 0 whether the message was handled or dropped, so a caller cannot tell the two apart. A
// kind other than reply or notification is ignored.
int CMessageDispatcher::DispatchModelMessage(const MODEL_MESSAGE_HEAD &message)
{
    if (message.kind == MSG_REPLY) {
        MODEL_MESSAGE_HEAD request{};
        CGlobalContext *context = CGlobalContext::GetInstance();
        if (!context || context->TakePendingRequest(message.seq, &request) != 0)
            return 0; // never asked for, or already answered
        const ReplyReceiver receiver = ReplyReceiverFor(message.command);
        if (receiver == REPLY_NONE)
            return 0;
        if (ReplyFn fn = Reply(receiver))
            fn(request, message);
    } else if (message.kind == MSG_NOTIFY) {
        const EventReceiver receiver = EventReceiverFor(message);
        if (receiver == EVENT_NONE)
            return 0;
        if (EventFn fn = Event(receiver))
            fn(message);
    }
    return 0;
}
