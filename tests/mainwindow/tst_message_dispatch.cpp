// The main window's message dispatch: every reply reaches exactly its receiver together with the
// request it answers, every notification its receiver by event code, and nothing is dispatched
// after the message thread stopped.
#include "app/GlobalContext.h"
#include "app/messages/AlarmMessages.h"
#include "app/messages/DeviceConfigMessages.h"
#include "app/messages/DeviceMessages.h"
#include "app/messages/LiveViewMessages.h"
#include "app/messages/PlaybackMessages.h"
#include "mainwindow/MessageDispatcher.h"

#include <QMutex>
#include <QTest>
#include <QThread>

#include <map>
#include <vector>

namespace {

using D = CMessageDispatcher;

// One delivery as a recorder saw it. The receiver number is a ReplyReceiver or an EventReceiver
// cast to int, so a test has to compare it with the enumeration that fits the kind of message it
// dispatched.
struct Received
{
    int receiver;
    // Stays zeroed for notifications, which answer no request.
    MODEL_MESSAGE_HEAD request;
    MODEL_MESSAGE_HEAD message;
};

// Fills every receiver of the table with a recorder.
class Recorder
{
public:
    // The installed lambdas keep a pointer to this recorder, so nothing may be dispatched once it
    // is gone.
    explicit Recorder(D &dispatcher)
    {
        // The loop runs from just after REPLY_NONE to just before the count, so a receiver added
        // to the enumeration between them is recorded without a change here.
        for (int r = D::REPLY_NONE + 1; r < D::REPLY_RECEIVER_COUNT; ++r)
            dispatcher.SetReplyReceiver(
                D::ReplyReceiver(r),
                [this, r](const MODEL_MESSAGE_HEAD &req, const MODEL_MESSAGE_HEAD &rep) {
                    // In the tests that start the dispatcher's loop the delivery runs on its
                    // thread while the test thread polls Count, hence the lock around the shared
                    // vector.
                    QMutexLocker lock(&m_mutex);
                    m_got.push_back({r, req, rep});
                });
        for (int e = D::EVENT_NONE + 1; e < D::EVENT_RECEIVER_COUNT; ++e)
            dispatcher.SetEventReceiver(D::EventReceiver(e),
                                        [this, e](const MODEL_MESSAGE_HEAD &m) {
                                            QMutexLocker lock(&m_mutex);
                                            // An empty head fills the request field so that
                                            // replies and notifications can share one record type.
                                            m_got.push_back({e, MODEL_MESSAGE_HEAD{}, m});
                                        });
    }
    // Empties the recorder by swapping under the lock, so each call returns just what arrived
    // since the previous one. The command loop below depends on this to see a single command's
    // deliveries.
    std::vector<Received> Take()
    {
        QMutexLocker lock(&m_mutex);
        std::vector<Received> got;
        got.swap(m_got);
        return got;
    }
    // Leaves the records in place, which lets QTRY_COMPARE call it again and again while it waits.
    int Count()
    {
        QMutexLocker lock(&m_mutex);
        return static_cast<int>(m_got.size());
    }

private:
    QMutex m_mutex;
    std::vector<Received> m_got;
};

// Builds a request for any command number and registers it as pending, which is what lets a later
// reply find it. The head is returned after the registration, so the caller's copy holds the
// sequence number that the reply must repeat.
MODEL_MESSAGE_HEAD Request(int command)
{
    // The command is a template argument here and must be a compile-time constant; 0 fills the
    // place until the next line writes the runtime value.
    MODEL_MESSAGE_HEAD m = DeviceMessage<0, MSG_REQUEST>{7}.Encode();
    m.command = command;
    CGlobalContext::GetInstance()->AddPendingRequest(&m);
    return m;
}

// Answers a request by copying its head, so that command and sequence number match, and changing
// just the kind and the result. It does not touch the pending list, so a test can build several
// replies to one request.
MODEL_MESSAGE_HEAD ReplyTo(const MODEL_MESSAGE_HEAD &request, int result = 0)
{
    MODEL_MESSAGE_HEAD m = request;
    m.kind = MSG_REPLY;
    m.result = result;
    return m;
}

// A notification of any code; a notice of the given kind.
MODEL_MESSAGE_HEAD Event(int code, int noticeKind = 0)
{
    // The notice kind matters for EVT_NOTICE alone, because that one code is split between two
    // receivers by its content. Other codes get an empty head, and command and kind are written
    // last, so codes without a receiver such as 0 and 17 can be built too.
    NoticeEvent notice;
    notice.noticeKind = noticeKind;
    MODEL_MESSAGE_HEAD m = code == EVT_NOTICE ? notice.Encode() : MODEL_MESSAGE_HEAD{};
    m.command = code;
    m.kind = MSG_NOTIFY;
    return m;
}

// The receiver table as the protocol gives it.
D::ReplyReceiver ExpectedReply(int c)
{
    // Written out as plain numbers, apart from the dispatcher's own mapping, so a change there
    // fails the test until this table follows. A command that is absent, such as 155, is expected
    // to reach nobody.
    const std::map<int, D::ReplyReceiver> table = {
        {152, D::REPLY_REALPLAY},   {153, D::REPLY_REALPLAY},
        {154, D::REPLY_REALPLAY},   {156, D::REPLY_REALPLAY},
        {157, D::REPLY_REALPLAY},   {158, D::REPLY_REALPLAY},
        {159, D::REPLY_REALPLAY},   {202, D::REPLY_REALPLAY},
        {271, D::REPLY_REALPLAY},   {352, D::REPLY_REALPLAY},
        {353, D::REPLY_REALPLAY},   {252, D::REPLY_PTZ},
        {253, D::REPLY_PTZ},        {254, D::REPLY_PTZ},
        {255, D::REPLY_PTZ},        {256, D::REPLY_PTZ},
        {257, D::REPLY_PTZ},        {259, D::REPLY_PTZ},
        {260, D::REPLY_PTZ},        {261, D::REPLY_PTZ},
        {262, D::REPLY_GET_CONFIG}, {263, D::REPLY_SET_CONFIG},
        {264, D::REPLY_CONFIGURE},  {265, D::REPLY_CONFIGURE},
        {266, D::REPLY_CONFIGURE},  {267, D::REPLY_CONFIGURE},
        {268, D::REPLY_CONFIGURE},  {269, D::REPLY_CONFIGURE},
        {270, D::REPLY_CONFIGURE},  {272, D::REPLY_CONFIGURE},
        {273, D::REPLY_CHANGE_NET}, {274, D::REPLY_CHANGE_NET_LAN},
        {275, D::REPLY_CONFIGURE}, // the operator's time sync
        {402, D::REPLY_PLAYBACK},   {403, D::REPLY_PLAYBACK},
        {404, D::REPLY_PLAYBACK},   {405, D::REPLY_PLAYBACK},
        {406, D::REPLY_PLAYBACK},   {408, D::REPLY_PLAYBACK}};
    auto it = table.find(c);
    return it == table.end() ? D::REPLY_NONE : it->second;
}

} // namespace

// Tests the dispatcher on two paths: most slots hand a message straight to DispatchModelMessage
// and check the result at once, while the threaded ones post to the context's inbox and wait for
// the running loop to deliver. Pending requests and the inbox live in the global context, so that
// singleton is shared by the helpers, the dispatcher and the tests. A request must be registered
// there before its reply is dispatched, or the reply is dropped.
class TestMessageDispatch : public QObject
{
    Q_OBJECT

private slots:
    void init() { CGlobalContext::GetInstance(); }
    // Qt Test calls init and cleanup around each test function and each data row. Releasing the
    // context here keeps pending requests and queued messages of one test out of the counts of the
    // next; the stop test, for one, ends with a message still in the inbox.
    void cleanup() { CGlobalContext::ReleaseInstance(); }

    // Every command from 0 to 450: a reply reaches at most one receiver, the one of the table,
    // with the request it answers, and always removes its pending request (258 and 407 too).
    void everyReplyReachesExactlyItsReceiver()
    {
        D dispatcher;
        Recorder recorder(dispatcher);
        CGlobalContext *context = CGlobalContext::GetInstance();
        // The range reaches beyond both ends of the table, whose lowest command is 152 and highest
        // 408, and so also covers the gaps between its entries.
        for (int command = 0; command <= 450; ++command) {
            const MODEL_MESSAGE_HEAD request = Request(command);
            QCOMPARE(context->PendingRequestCount(), 1);
            // The result -3 differs from the default 0, so finding it in the delivered message
            // shows that the reply was passed on and not the stored request.
            dispatcher.DispatchModelMessage(ReplyTo(request, -3));
            // Checked before the receiver is looked at, because the entry must go even when nobody
            // takes the reply. A leftover would also make the count 2 in the next round.
            QCOMPARE(context->PendingRequestCount(), 0);
            const std::vector<Received> got = recorder.Take();
            const D::ReplyReceiver expected = ExpectedReply(command);
            // Checks the static lookup by itself; the lines after it check that the actual
            // delivery agrees.
            QCOMPARE(D::ReplyReceiverFor(command), expected);
            if (expected == D::REPLY_NONE) {
                QVERIFY2(got.empty(), qPrintable(QString::number(command)));
                continue;
            }
            // QCOMPARE leaves the function on failure, so got[0] is read only when there is
            // exactly one record.
            QCOMPARE(int(got.size()), 1);
            QCOMPARE(got[0].receiver, int(expected));
            // Request and reply share their sequence number, so it is the kind that proves the
            // first argument is the original request.
            QCOMPARE(got[0].request.kind, int(MSG_REQUEST));
            QCOMPARE(got[0].request.seq, request.seq);
            QCOMPARE(got[0].message.result, -3);
        }
    }

    // Three replies go in and one comes out: the first uses up the pending entry, the second
    // repeats a number that is no longer pending, and the third carries a number other than the
    // request's.
    void replyWithoutPendingRequestIsDropped()
    {
        D dispatcher;
        Recorder recorder(dispatcher);
        const MODEL_MESSAGE_HEAD request = Request(152);
        dispatcher.DispatchModelMessage(ReplyTo(request));
        dispatcher.DispatchModelMessage(ReplyTo(request)); // already answered
        MODEL_MESSAGE_HEAD stray = ReplyTo(request);
        stray.seq = 999999;
        dispatcher.DispatchModelMessage(stray);
        QCOMPARE(recorder.Count(), 1);
    }

    // Each row gives an event code, a notice kind and the expected receiver. The kind has an
    // effect for code 5 only; codes 0 and 17 lie just outside the range of known events, and 4 is
    // a gap within it.
    void everyNotificationReachesItsReceiver_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("noticeKind");
        QTest::addColumn<int>("receiver");
        QTest::newRow("0 none") << 0 << 0 << int(D::EVENT_NONE);
        QTest::newRow("1 device state") << 1 << 0 << int(D::EVENT_DEVICE_STATE);
        QTest::newRow("2 alarm") << 2 << 0 << int(D::EVENT_ALARM);
        QTest::newRow("3 video state") << 3 << 0 << int(D::EVENT_VIDEO_STATE);
        // The alarm handle hands its linkage runs to the live-view handle without the inbox.
        QTest::newRow("4 linkage") << 4 << 0 << int(D::EVENT_NONE);
        // Code 5 appears twice because the receiver depends on the decoded notice: kind 10 goes to
        // the operate notice receiver, kind 3 to the alarm notice receiver.
        QTest::newRow("5 system info") << 5 << 10 << int(D::EVENT_OPERATE_NOTICE);
        QTest::newRow("5 alarm notice") << 5 << 3 << int(D::EVENT_ALARM_NOTICE);
        QTest::newRow("6 video lost") << 6 << 0 << int(D::EVENT_VIDEO_LOST);
        QTest::newRow("7 playback") << 7 << 0 << int(D::EVENT_PLAYBACK);
        QTest::newRow("8 device info") << 8 << 0 << int(D::EVENT_DEVICE_INFO);
        QTest::newRow("9 search") << 9 << 0 << int(D::EVENT_SEARCH_RESULT);
        QTest::newRow("10 record stopped") << 10 << 0 << int(D::EVENT_RECORD_STOPPED);
        QTest::newRow("11 disk recycle") << 11 << 0 << int(D::EVENT_DISK_RECYCLE);
        QTest::newRow("12 volume") << 12 << 0 << int(D::EVENT_VOLUME);
        QTest::newRow("13 decode error") << 13 << 0 << int(D::EVENT_DECODE_ERROR);
        QTest::newRow("14 capture") << 14 << 0 << int(D::EVENT_CAPTURE_DONE);
        QTest::newRow("15 colour") << 15 << 0 << int(D::EVENT_VIDEO_COLOR);
        QTest::newRow("16 talk ended") << 16 << 0 << int(D::EVENT_TALK_ENDED);
        QTest::newRow("17 none") << 17 << 0 << int(D::EVENT_NONE);
    }
    void everyNotificationReachesItsReceiver()
    {
        QFETCH(int, code);
        QFETCH(int, noticeKind);
        QFETCH(int, receiver);
        D dispatcher;
        Recorder recorder(dispatcher);
        dispatcher.DispatchModelMessage(Event(code, noticeKind));
        const std::vector<Received> got = recorder.Take();
        // The recorder fills the reply table as well, so an empty result means that no receiver of
        // either sort was called.
        if (receiver == D::EVENT_NONE) {
            QVERIFY(got.empty());
            return;
        }
        QCOMPARE(int(got.size()), 1);
        QCOMPARE(got[0].receiver, receiver);
        QCOMPARE(got[0].message.command, code);
    }

    // Typed receivers get the event decoded into its record, each only its own event; an empty
    // function clears a receiver.
    void typedReceiversGetDecodedRecords()
    {
        // Each receiver appends a line with its own prefix, so a record sent to the wrong one
        // shows up in the text. Dispatch runs directly on this thread, so the list captured by
        // reference needs no lock.
        D dispatcher;
        QStringList got;
        dispatcher.SetAlarmReceiver([&](const DeviceAlarmEvent &a) {
            got << QStringLiteral("alarm %1 %2 %3 %4 %5")
                       .arg(a.deviceId)
                       .arg(a.channel)
                       .arg(a.alarmType)
                       .arg(a.state)
                       .arg(a.time);
        });
        dispatcher.SetAlarmNoticeReceiver([&](const NoticeEvent &n) {
            got << QStringLiteral("alarm notice %1 %2 %3")
                       .arg(n.noticeKind)
                       .arg(n.deviceId)
                       .arg(n.channel);
        });
        dispatcher.SetOperateNoticeReceiver(
            [&](const NoticeEvent &n) { got << QStringLiteral("system info ") + n.text; });
        dispatcher.SetDeviceInfoReceiver([&](const D::DeviceInfoChanged &d) {
            got << QStringLiteral("device info %1").arg(d.deviceId);
        });
        dispatcher.SetSearchResultReceiver([&](const SearchResultEvent &e) {
            got << QStringLiteral("search %1 %2 %3")
                       .arg(e.result)
                       .arg(e.librariesSearched)
                       .arg(e.factory);
        });
        dispatcher.SetVolumeReceiver([&](const VolumeEvent &v) {
            got << QStringLiteral("volume %1 %2 %3").arg(v.deviceId).arg(v.channel).arg(v.level);
        });
        dispatcher.SetDecodeErrorReceiver([&](const DecodeErrorEvent &e) {
            got << QStringLiteral("decode error %1 %2").arg(e.decodeChannel).arg(e.errorCode);
        });
        dispatcher.SetDeviceStateReceiver([&](const DeviceStateEvent &e) {
            got << QStringLiteral("device state %1 %2").arg(e.deviceId).arg(e.lostLoginHandle);
        });
        dispatcher.SetVideoStateReceiver([&](const VideoStateEvent &e) {
            got << QStringLiteral("video state %1 %2 %3 %4 %5")
                       .arg(e.deviceId)
                       .arg(e.channel)
                       .arg(e.result)
                       .arg(e.windowNumber)
                       .arg(e.openKind);
        });
        dispatcher.SetVideoLostReceiver([&](const VideoLostEvent &e) {
            got << QStringLiteral("video lost %1 %2 %3")
                       .arg(e.deviceId)
                       .arg(e.channel)
                       .arg(e.result);
        });
        // Directory and file name go in through one arg call, which replaces both in a single
        // pass; with separate calls a percent sequence inside the directory could be taken for a
        // placeholder.
        dispatcher.SetRecordStoppedReceiver([&](const RecordStoppedEvent &e) {
            got << QStringLiteral("record stopped %1 %2 %3 %4 %5 %6/%7")
                       .arg(e.deviceId)
                       .arg(e.channel)
                       .arg(e.reason)
                       .arg(e.startTime)
                       .arg(e.stopTime)
                       .arg(e.directory, e.fileName);
        });
        dispatcher.SetDiskRecycleReceiver(
            [&](const DiskRecycleEvent &) { got << QStringLiteral("disk recycle"); });
        dispatcher.SetCaptureDoneReceiver([&](const CaptureDoneEvent &e) {
            got << QStringLiteral("capture %1 %2 %3 %4 %5 %6")
                       .arg(e.deviceId)
                       .arg(e.channel)
                       .arg(e.result)
                       .arg(e.captureKind)
                       .arg(e.time)
                       .arg(e.path);
        });
        dispatcher.SetPlaybackEventReceiver([&](const PlaybackEvent &e) {
            got << QStringLiteral("playback %1 %2 %3 %4")
                       .arg(e.event)
                       .arg(e.mode)
                       .arg(e.sessionId)
                       .arg(e.value);
        });
        dispatcher.SetVideoColorReceiver([&](const VideoColorEvent &e) {
            got << QStringLiteral("colour %1 %2 %3 %4 %5 %6")
                       .arg(e.deviceId)
                       .arg(e.channel)
                       .arg(e.brightness)
                       .arg(e.contrast)
                       .arg(e.saturation)
                       .arg(e.hue);
        });

        DeviceAlarmEvent alarm;
        alarm.deviceId = 7;
        alarm.channel = 3;
        alarm.alarmType = 1;
        alarm.state = 1;
        alarm.time = 1700000000;
        NoticeEvent alarmNotice;
        alarmNotice.noticeKind = 2;
        alarmNotice.deviceId = 8;
        alarmNotice.channel = 4;
        // The notice kind keeps its default, which leads to the operate notice receiver, whereas
        // kind 2 above leads to the alarm notice receiver.
        NoticeEvent info;
        info.text = QStringLiteral("Gate added");
        SearchResultEvent search;
        search.result = 1;
        search.librariesSearched = 2;
        search.factory = 5;
        VolumeEvent volume;
        volume.deviceId = 9;
        volume.channel = 1;
        volume.level = 60;
        DecodeErrorEvent error;
        error.decodeChannel = 66;
        // Negative codes here and in the capture and video records check that the sign survives
        // encoding and decoding.
        error.errorCode = -4;
        RecordStoppedEvent stopped;
        stopped.deviceId = 5;
        stopped.channel = 2;
        stopped.reason = 4;
        stopped.startTime = 1700000100;
        stopped.stopTime = 1700000200;
        stopped.directory = QStringLiteral("/rec");
        stopped.fileName = QStringLiteral("a.mp4");
        CaptureDoneEvent capture;
        capture.deviceId = 6;
        capture.channel = 1;
        capture.result = -2;
        capture.captureKind = 15;
        capture.time = 1700000300;
        capture.path = QStringLiteral("/snap/b.jpg");
        // The expected text shows this event as 7 and its mode as 3, so the test also fixes the
        // numeric values of the two constants.
        PlaybackEvent failed;
        failed.event = PLAYBACK_EVENT_FAILED;
        failed.mode = PLAYBACK_MODE_DOWNLOAD_TIME;
        failed.sessionId = 41;
        failed.value = 500;
        VideoColorEvent colour;
        colour.deviceId = 7;
        colour.channel = 3;
        colour.brightness = 10;
        colour.contrast = 20;
        colour.saturation = 30;
        colour.hue = 40;
        // The order here is the order of the expected list. The brace-initialised records depend
        // on the order of their members: VideoStateEvent{4, 2, -14, 9, 3} is device 4, channel 2,
        // result -14, window 9, open kind 3.
        for (const MODEL_MESSAGE_HEAD &m :
             {alarm.Encode(), alarmNotice.Encode(), info.Encode(),
              D::DeviceInfoChanged{12}.Encode(), search.Encode(), volume.Encode(), error.Encode(),
              DeviceStateEvent{3, 77}.Encode(), VideoStateEvent{4, 2, -14, 9, 3}.Encode(),
              VideoLostEvent{4, 1, -1}.Encode(), stopped.Encode(), DiskRecycleEvent{}.Encode(),
              capture.Encode(), failed.Encode(), colour.Encode()})
            dispatcher.DispatchModelMessage(m);
        // Comparing the whole list at once also catches a record delivered twice, lost or handed
        // to a second receiver.
        QCOMPARE(got, (QStringList{"alarm 7 3 1 1 1700000000", "alarm notice 2 8 4",
                                   "system info Gate added", "device info 12", "search 1 2 5",
                                   "volume 9 1 60", "decode error 66 -4", "device state 3 77",
                                   "video state 4 2 -14 9 3", "video lost 4 1 -1",
                                   "record stopped 5 2 4 1700000100 1700000200 /rec/a.mp4",
                                   "disk recycle", "capture 6 1 -2 15 1700000300 /snap/b.jpg",
                                   "playback 7 3 41 500", "colour 7 3 10 20 30 40"}));

        got.clear();
        // With the receiver cleared, the same volume message that was delivered above must be
        // dropped quietly rather than call an empty function.
        dispatcher.SetVolumeReceiver(nullptr);
        dispatcher.DispatchModelMessage(volume.Encode());
        QVERIFY(got.isEmpty());
    }

    // Requests get consecutive sequence numbers; the thread delivers replies in posting order
    // with the matching request; after Stop nothing more is delivered and the rest stays queued.
    void threadDeliversInOrderAndNothingAfterStop()
    {
        D dispatcher;
        Recorder recorder(dispatcher);
        CGlobalContext *context = CGlobalContext::GetInstance();
        const MODEL_MESSAGE_HEAD first = Request(157);
        const MODEL_MESSAGE_HEAD second = Request(158);
        QCOMPARE(second.seq, first.seq + 1);
        dispatcher.Start();
        // The replies are posted in the reverse order of their requests. Matching by age instead
        // of by sequence number would pair the first reply with command 157 and fail the check for
        // 158 below.
        const MODEL_MESSAGE_HEAD replies[2] = {ReplyTo(second), ReplyTo(first)};
        context->PostMessage(&replies[0]);
        context->PostMessage(&replies[1]);
        // Delivery happens on the dispatcher's thread, so the test polls until both replies have
        // arrived before it takes them.
        QTRY_COMPARE(recorder.Count(), 2);
        const std::vector<Received> got = recorder.Take();
        QCOMPARE(got[0].request.command, 158);
        QCOMPARE(got[1].request.command, 157);

        // Stop must come before the late message is posted; otherwise the loop might still deliver
        // it.
        dispatcher.Stop();
        QVERIFY(!dispatcher.IsRunning());
        MODEL_MESSAGE_HEAD late = Event(EVT_DEVICE_STATE);
        context->PostMessage(&late);
        QTest::qWait(50); // a stopped loop delivers nothing in this time
        QCOMPARE(recorder.Count(), 0);
        // A count of 1 shows that the late message was kept and also that the two replies had left
        // the inbox.
        QCOMPARE(context->InboxCount(), 1);
    }

    // A burst posted from several threads while the loop runs is delivered whole.
    void burstFromSeveralThreads()
    {
        D dispatcher;
        Recorder recorder(dispatcher);
        dispatcher.Start();
        std::vector<QThread *> threads;
        for (int t = 0; t < 4; ++t) {
            // The workers touch only the context, which init has already created, so none of them
            // has to create it while the others run.
            threads.push_back(QThread::create([] {
                for (int i = 0; i < 250; ++i) {
                    MODEL_MESSAGE_HEAD m = Event(EVT_VIDEO_STATE);
                    CGlobalContext::GetInstance()->PostMessage(&m);
                }
            }));
            threads.back()->start();
        }
        for (QThread *t : threads) {
            // A QThread must have finished before it is deleted, and QThread::create leaves the
            // deletion to the caller.
            t->wait();
            delete t;
        }
        // The workers are done by now, but messages may still be queued, so the count is polled up
        // to 4 times 250. The order between threads is not checked, since it can differ from run
        // to run.
        QTRY_COMPARE(recorder.Count(), 1000);
        dispatcher.Stop();
    }

    // Requests whose replies never come are not kept for ever.
    void pendingRequestsAreBounded()
    {
        CGlobalContext *context = CGlobalContext::GetInstance();
        MODEL_MESSAGE_HEAD first = Request(152);
        // Together with the first request this registers the limit plus 11, so the 11 oldest
        // entries have to give way.
        for (int i = 0; i < CGlobalContext::kMaxPendingRequests + 10; ++i)
            Request(152);
        QCOMPARE(context->PendingRequestCount(), CGlobalContext::kMaxPendingRequests);
        MODEL_MESSAGE_HEAD out{};
        // The sequence number comes from the test's own copy of the request, which stays usable
        // after the context has dropped its entry. A result of -1 means that no pending request
        // has that number.
        QCOMPARE(context->TakePendingRequest(first.seq, &out), -1); // the oldest went first
    }
};

// Runs with a QCoreApplication, so the test needs no display but still has the event loop that the
// waiting macros use.
QTEST_GUILESS_MAIN(TestMessageDispatch)
#include "tst_message_dispatch.moc"
