#pragma once
// The GUI end of the message protocol: the message thread takes the application context's inbox
// one message at a time, in posting order, and hands each to its receiver - a reply together
// with the request it answers (taken out of the pending requests first, so even a reply that
// nobody receives removes its request), a notification by its event code.
//
// Receivers are filled in by the client core (the GUI handles, the store), the main window (its
// notice and window entries) and by pages when they are created; a receiver that is not set
// drops its messages. An event's receiver is set through its typed setter and gets the decoded
// record, so that no receiver reads message words itself; SetEventReceiver, which hands the
// message as it came, is left for the routing table's tests.
// Set* may be called from any thread (under the table's mutex; a receiver is copied out and run
// without the lock). The receivers run on the message thread.
#include "app/ModelMessage.h"

#include <QMutex>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

class CMyThread;
struct CaptureDoneEvent;
struct DecodeErrorEvent;
struct DeviceAlarmEvent;
struct DeviceStateEvent;
struct DiskRecycleEvent;
struct NoticeEvent;
struct PlaybackEvent;
struct RecordStoppedEvent;
struct SearchResultEvent;
struct TalkEndedEvent;
struct VideoLostEvent;
struct VideoColorEvent;
struct VideoStateEvent;
struct VolumeEvent;
template <int Command, int Kind> struct DeviceMessage;

class CMessageDispatcher
{
public:
    // Who receives a reply.
    enum ReplyReceiver {
        REPLY_NONE = 0,
        REPLY_REALPLAY,       // live-view handle: 152-154, 156-159, 202, 271, 352, 353
        REPLY_PTZ,            // live-view side panel: 252-257, 259-261
        REPLY_GET_CONFIG,     // remote-configuration host: 262
        REPLY_SET_CONFIG,     // remote-configuration host: 263
        REPLY_CONFIGURE,      // configuration handle: 264-270, 272, 275
        REPLY_CHANGE_NET,     // device management page: 273
        REPLY_CHANGE_NET_LAN, // device management page: 274
        REPLY_PLAYBACK,       // playback window: 402-406, 408
        REPLY_RECEIVER_COUNT
    };
    // Who receives a notification.
    enum EventReceiver {
        EVENT_NONE = 0,
        EVENT_DEVICE_STATE,   // 1: live-view handle
        EVENT_ALARM,          // 2: the alarm handle's queue
        EVENT_VIDEO_STATE,    // 3: live-view handle
        EVENT_OPERATE_NOTICE, // 5 with word 20 = 10
        EVENT_ALARM_NOTICE,   // 5 otherwise
        EVENT_VIDEO_LOST,     // 6: live-view handle
        EVENT_PLAYBACK,       // 7
        EVENT_DEVICE_INFO,    // 8
        EVENT_SEARCH_RESULT,  // 9
        EVENT_RECORD_STOPPED, // 10: live-view handle
        EVENT_DISK_RECYCLE,   // 11: live-view handle
        EVENT_VOLUME,         // 12
        EVENT_DECODE_ERROR,   // 13
        EVENT_CAPTURE_DONE,   // 14: live-view handle
        EVENT_VIDEO_COLOR,    // 15
        EVENT_TALK_ENDED,     // 16: live-view handle
        EVENT_RECEIVER_COUNT
    };
    using ReplyFn =
        std::function<void(const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply)>;
    using EventFn = std::function<void(const MODEL_MESSAGE_HEAD &message)>;

    static ReplyReceiver ReplyReceiverFor(int command);
    static EventReceiver EventReceiverFor(const MODEL_MESSAGE_HEAD &message);

    CMessageDispatcher();
    ~CMessageDispatcher(); // stops the thread
    CMessageDispatcher(const CMessageDispatcher &) = delete;
    CMessageDispatcher &operator=(const CMessageDispatcher &) = delete;

    void SetReplyReceiver(ReplyReceiver receiver, ReplyFn fn);
    void SetEventReceiver(EventReceiver receiver, EventFn fn);

    // Typed receivers (an empty function clears the receiver).
    using DeviceInfoChanged = DeviceMessage<EVT_DEVICE_INFO_CHANGED, MSG_NOTIFY>;
    void SetAlarmReceiver(std::function<void(const DeviceAlarmEvent &)> fn);
    void SetAlarmNoticeReceiver(std::function<void(const NoticeEvent &)> fn);
    void SetOperateNoticeReceiver(std::function<void(const NoticeEvent &)> fn);
    void SetDeviceInfoReceiver(std::function<void(const DeviceInfoChanged &)> fn);
    void SetSearchResultReceiver(std::function<void(const SearchResultEvent &)> fn);
    void SetVolumeReceiver(std::function<void(const VolumeEvent &)> fn);
    void SetDecodeErrorReceiver(std::function<void(const DecodeErrorEvent &)> fn);
    void SetDeviceStateReceiver(std::function<void(const DeviceStateEvent &)> fn);
    void SetVideoStateReceiver(std::function<void(const VideoStateEvent &)> fn);
    void SetVideoLostReceiver(std::function<void(const VideoLostEvent &)> fn);
    void SetRecordStoppedReceiver(std::function<void(const RecordStoppedEvent &)> fn);
    void SetDiskRecycleReceiver(std::function<void(const DiskRecycleEvent &)> fn);
    void SetCaptureDoneReceiver(std::function<void(const CaptureDoneEvent &)> fn);
    void SetPlaybackEventReceiver(std::function<void(const PlaybackEvent &)> fn);
    void SetVideoColorReceiver(std::function<void(const VideoColorEvent &)> fn);
    void SetTalkEndedReceiver(std::function<void(const TalkEndedEvent &)> fn);

    // The message thread: Start clears the stop flag and starts it; Stop sets the flag and waits
    // until the message being dispatched is finished. Nothing is dispatched after Stop returned;
    // messages still in the inbox stay there.
    void Start();
    void Stop();
    bool IsRunning() const;

    // Runs on the message thread: takes the oldest inbox message and dispatches it; with the
    // inbox empty it waits for the inbox's wake-up (a post or Stop), at most a second.
    void MessageLoop();
    // One message; returns 0. Any thread (tests call it directly).
    int DispatchModelMessage(const MODEL_MESSAGE_HEAD &message);

private:
    static int MessageThreadProc(void *user);
    ReplyFn Reply(ReplyReceiver receiver) const;
    EventFn Event(EventReceiver receiver) const;

    mutable QMutex m_tableMutex;
    std::array<ReplyFn, REPLY_RECEIVER_COUNT> m_replies;
    std::array<EventFn, EVENT_RECEIVER_COUNT> m_events;
    std::atomic<bool> m_bStop{true};
    std::unique_ptr<CMyThread> m_pThread;
};
