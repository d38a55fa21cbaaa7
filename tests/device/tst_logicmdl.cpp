// The hub and the model thread base: routing of GUI messages, automatic and own replies,
// parking behind a login, pending matching by seq, stopping and destroying threads.
#include "device/LogicMdl.h"
#include "RecordingModel.h"
#include "RequestSink.h"

#include <QSemaphore>
#include <QtTest>

#include <memory>
#include <thread>

namespace {

constexpr int kSentinelMark = 999;
// One command in each model's range, used to flush the hub's queue behind a message.
const int kSentinels[] = {CMD_CLOSE_VIDEO, CMD_LOGIN_DEVICE, CMD_PTZ_GET_PRESETS, CMD_START_TALK,
                          CMD_QUERY_RECORD_FILES};
const int kModules[] = {MODULE_REALPLAY, MODULE_TALK, MODULE_PLAYBACK, MODULE_CONFIGURE,
                        MODULE_LOGIN};

MODEL_MESSAGE_HEAD GuiMessage(int command, int kind, int seq = 0)
{
    MODEL_MESSAGE_HEAD head{};
    head.command = command;
    head.kind = kind;
    head.seq = seq;
    return head;
}

// Waits, on a thread of the test's own, until the model's stop has begun: a handler held until
// then shows what the stop leaves unhandled, however long the stop takes to begin.
void WaitUntilStopping(const CRecordingMdl *model)
{
    while (!model->IsStopping())
        QThread::msleep(1);
}

bool IsSentinel(const CRecordingMdl::Seen &s)
{
    return s.message.w16 == kSentinelMark;
}

// Sends a sentinel notification to every model and waits until each has seen it: everything
// the hub had queued before has been routed by then.
void FlushHub(CLogicMdl &hub, RecordingModels &models)
{
    for (int command : kSentinels) {
        MODEL_MESSAGE_HEAD s = GuiMessage(command, MSG_NOTIFY);
        s.w16 = kSentinelMark;
        hub.PostGuiRequest(&s);
    }
    for (int module : kModules)
        QVERIFY(models[module]->WaitForSeen(IsSentinel));
}

} // namespace

class TestLogicMdl : public QObject
{
    Q_OBJECT

private slots:
    void routing_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("module");
        const struct
        {
            int command;
            int module;
        } rows[] = {
            {100, MODULE_HUB},       {0, MODULE_HUB},         {-5, MODULE_HUB},
            {150, MODULE_HUB},       {151, MODULE_HUB},       {152, MODULE_REALPLAY},
            {171, MODULE_REALPLAY},  {199, MODULE_REALPLAY},  {200, MODULE_HUB},
            {201, MODULE_HUB},       {202, MODULE_LOGIN},     {249, MODULE_LOGIN},
            {250, MODULE_HUB},       {251, MODULE_HUB},       {252, MODULE_CONFIGURE},
            {265, MODULE_CONFIGURE}, {349, MODULE_CONFIGURE}, {350, MODULE_HUB},
            {351, MODULE_HUB},       {352, MODULE_TALK},      {399, MODULE_TALK},
            {400, MODULE_HUB},       {401, MODULE_HUB},       {402, MODULE_PLAYBACK},
            {499, MODULE_PLAYBACK},  {500, MODULE_HUB},       {100000, MODULE_HUB},
        };
        for (const auto &r : rows)
            QTest::addRow("%d", r.command) << r.command << r.module;
    }

    // Each command reaches exactly the model of its range (or none: the hub keeps it), with
    // source GUI, its destination, and every word intact. seq and parkedKey of a notification
    // carry values of their own (the video-colour request puts hue and saturation there).
    void routing()
    {
        QFETCH(int, command);
        QFETCH(int, module);
        QCOMPARE(ModuleForCommand(command), module);

        RecordingModels models;
        CLogicMdl hub(models.Factory());
        MODEL_MESSAGE_HEAD msg = GuiMessage(command, MSG_NOTIFY, 33);
        msg.parkedKey = 77;
        msg.w16 = 5;
        msg.w40 = 4711;
        msg.p32 = static_cast<quintptr>(0x1122334455667788ULL);
        SetMessageText(msg.a312, "second area");
        hub.PostGuiRequest(&msg);
        FlushHub(hub, models);

        for (int m : kModules) {
            int delivered = 0;
            for (const CRecordingMdl::Seen &s : models[m]->SeenList()) {
                if (IsSentinel(s))
                    continue;
                ++delivered;
                QCOMPARE(s.handler, CRecordingMdl::NOTIFY);
                QCOMPARE(s.message.command, command);
                QCOMPARE(s.message.source, int(MODULE_GUI));
                QCOMPARE(s.message.destination, module);
                QCOMPARE(s.message.seq, 33);
                QCOMPARE(s.message.parkedKey, 77);
                QCOMPARE(s.message.w40, 4711);
                QCOMPARE(s.message.p32, static_cast<quintptr>(0x1122334455667788ULL));
                QCOMPARE(QByteArray(s.message.a312), QByteArray("second area"));
            }
            QCOMPARE(delivered, m == module ? 1 : 0);
        }
    }

    void automaticReply_data()
    {
        QTest::addColumn<int>("result");
        QTest::newRow("-1") << -1;
        QTest::newRow("-2") << -2;
        QTest::newRow("-3") << -3;
        QTest::newRow("positive") << 1;
    }

    // A handler's non-zero result comes back once, as the reply: same command, seq and payload,
    // kind reply, source and destination swapped.
    void automaticReply()
    {
        QFETCH(int, result);
        RecordingModels models;
        models.configure = [result](CRecordingMdl *m) {
            m->onRequest = [result](CRecordingMdl *, MODEL_MESSAGE *) { return result; };
        };
        CLogicMdl hub(models.Factory());
        RequestSink sink;
        sink.Attach(&hub);

        MODEL_MESSAGE_HEAD req = GuiMessage(CMD_START_TALK, MSG_REQUEST, 41);
        req.w16 = 2;
        req.w40 = 12;
        hub.PostGuiRequest(&req);
        MODEL_MESSAGE reply{};
        QVERIFY(sink.WaitFor(CMD_START_TALK, MSG_REPLY, &reply));
        QCOMPARE(reply.seq, 41);
        QCOMPARE(reply.result, result);
        QCOMPARE(reply.source, int(MODULE_TALK));
        QCOMPARE(reply.destination, int(MODULE_GUI));
        QCOMPARE(reply.w16, 2);
        QCOMPARE(reply.w40, 12);

        // A second request flushes anything that might still follow the first reply.
        MODEL_MESSAGE_HEAD next = GuiMessage(CMD_STOP_TALK, MSG_REQUEST, 42);
        hub.PostGuiRequest(&next);
        QVERIFY(sink.WaitFor(CMD_STOP_TALK, MSG_REPLY));
        QCOMPARE(sink.Matching(CMD_START_TALK).size(), 1);
    }

    // A handler that replies itself and returns 0 produces exactly one reply; a handler that
    // returns 0 without replying produces none.
    void ownReplyOnce()
    {
        RecordingModels models;
        models.configure = [](CRecordingMdl *m) {
            m->onRequest = [](CRecordingMdl *self, MODEL_MESSAGE *msg) {
                if (msg->command == CMD_PTZ_GET_PRESETS)
                    self->ReplyTo(msg, 0);
                return 0;
            };
        };
        CLogicMdl hub(models.Factory());
        RequestSink sink;
        sink.Attach(&hub);

        MODEL_MESSAGE_HEAD silent = GuiMessage(CMD_PTZ_GET_CRUISE, MSG_REQUEST, 1);
        MODEL_MESSAGE_HEAD answered = GuiMessage(CMD_PTZ_GET_PRESETS, MSG_REQUEST, 2);
        MODEL_MESSAGE_HEAD again = GuiMessage(CMD_PTZ_GET_PRESETS, MSG_REQUEST, 3);
        hub.PostGuiRequest(&silent);
        hub.PostGuiRequest(&answered);
        hub.PostGuiRequest(&again);
        QVERIFY(sink.WaitFor([](const MODEL_MESSAGE &m) { return m.seq == 3; }));
        const QList<MODEL_MESSAGE> all = sink.Messages();
        QCOMPARE(all.size(), 2);
        QCOMPARE(all[0].seq, 2);
        QCOMPARE(all[0].result, 0);
        QCOMPARE(all[0].source, int(MODULE_CONFIGURE));
    }

    // The program's own factory: every model answers a request it does not serve with -1 (265
    // is in the configuration range but has no handler); a request addressed to the hub gets
    // no reply at all; GUI messages before the callback exists are dropped.
    void defaultModelsAndHubRequests()
    {
        CLogicMdl hub;
        for (int m : kModules)
            QVERIFY(hub.GetModel(m));
        QVERIFY(!hub.GetModel(MODULE_HUB));
        QVERIFY(!hub.GetModel(MODULE_GUI));

        MODEL_MESSAGE_HEAD early = GuiMessage(265, MSG_REQUEST, 10);
        hub.PostGuiRequest(&early);
        QTest::qWait(50); // the hub takes the early request while no GUI listens
        RequestSink sink;
        sink.Attach(&hub);

        MODEL_MESSAGE_HEAD toHub = GuiMessage(151, MSG_REQUEST, 11);
        MODEL_MESSAGE_HEAD unknown = GuiMessage(265, MSG_REQUEST, 12);
        hub.PostGuiRequest(&toHub);
        hub.PostGuiRequest(&unknown);
        MODEL_MESSAGE reply{};
        QVERIFY(sink.WaitFor([](const MODEL_MESSAGE &m) { return m.seq == 12; }, &reply));
        QCOMPARE(reply.result, -1);
        QCOMPARE(reply.kind, int(MSG_REPLY));
        QCOMPARE(reply.source, int(MODULE_CONFIGURE));
        QCOMPARE(sink.Count(), 1);
    }

    void parkingBehindLogin_data()
    {
        QTest::addColumn<int>("loginResult");
        QTest::addColumn<int>("guiResult");
        QTest::newRow("logged in") << 0 << 0;
        QTest::newRow("was online") << 1 << 0;
        QTest::newRow("login failed") << -2 << -2;
    }

    // The configuration model parks a PTZ request for an offline device, asks the login model
    // with the parked key, and answers the GUI when the login reply comes back to it.
    void parkingBehindLogin()
    {
        QFETCH(int, loginResult);
        QFETCH(int, guiResult);
        std::atomic<int> parkedKey{0};
        RecordingModels models;
        models.configure = [&](CRecordingMdl *m) {
            if (m->ModuleId() == MODULE_CONFIGURE) {
                m->onRequest = [&parkedKey](CRecordingMdl *self, MODEL_MESSAGE *msg) {
                    const int key = self->ParkRequest(msg);
                    parkedKey = key;
                    MODEL_MESSAGE login{};
                    login.command = CMD_LOGIN_DEVICE;
                    login.kind = MSG_REQUEST;
                    login.w40 = msg->w40;
                    login.parkedKey = key;
                    login.source = MODULE_CONFIGURE;
                    login.destination = MODULE_LOGIN;
                    self->PostMessage(&login, nullptr);
                    return 0;
                };
                m->onReply = [](CRecordingMdl *self, MODEL_MESSAGE *reply, MODEL_MESSAGE *) {
                    MODEL_MESSAGE parked{};
                    if (self->TakeParked(reply->parkedKey, &parked) != 0)
                        return;
                    self->ReplyTo(&parked, reply->result < 0 ? reply->result : 0);
                };
            } else if (m->ModuleId() == MODULE_LOGIN) {
                m->onRequest = [loginResult](CRecordingMdl *self, MODEL_MESSAGE *msg) {
                    if (loginResult < 0)
                        return loginResult; // automatic reply
                    self->ReplyTo(msg, loginResult);
                    return 0;
                };
            }
        };
        CLogicMdl hub(models.Factory());
        RequestSink sink;
        sink.Attach(&hub);

        MODEL_MESSAGE_HEAD ptz = GuiMessage(CMD_PTZ_CONTROL, MSG_REQUEST, 7);
        ptz.w40 = 3;
        ptz.w20 = 9;
        hub.PostGuiRequest(&ptz);
        MODEL_MESSAGE reply{};
        QVERIFY(sink.WaitFor(CMD_PTZ_CONTROL, MSG_REPLY, &reply));
        QCOMPARE(reply.seq, 7);
        QCOMPARE(reply.result, guiResult);
        QCOMPARE(reply.w20, 9);
        QCOMPARE(reply.source, int(MODULE_CONFIGURE));

        CRecordingMdl *configure = models[MODULE_CONFIGURE];
        CRecordingMdl::Seen seen;
        QVERIFY(configure->WaitForSeen(
            [](const CRecordingMdl::Seen &s) { return s.handler == CRecordingMdl::REPLY; }, &seen));
        // The model's own first request carries seq 1 of its own counter.
        QCOMPARE(seen.message.seq, 1);
        QCOMPARE(seen.message.parkedKey, parkedKey.load());
        QCOMPARE(seen.pending.command, int(CMD_LOGIN_DEVICE));
        QCOMPARE(seen.pending.w40, 3);
        QCOMPARE(configure->PendingCount(), 0);
        QCOMPARE(configure->ParkedCount(), 0);
        QCOMPARE(sink.Count(), 1);
    }

    // A reply whose seq has no pending copy runs no handler.
    void unknownSeqDropped()
    {
        RecordingModels models;
        CLogicMdl hub(models.Factory());
        CRecordingMdl *configure = models[MODULE_CONFIGURE];
        MODEL_MESSAGE stray{};
        stray.command = CMD_LOGIN_DEVICE;
        stray.kind = MSG_REPLY;
        stray.seq = 4242;
        stray.source = MODULE_LOGIN;
        stray.destination = MODULE_CONFIGURE;
        hub.Enqueue(&stray);
        FlushHub(hub, models);
        for (const CRecordingMdl::Seen &s : configure->SeenList())
            QVERIFY(IsSentinel(s));
    }

    // A disconnection closes the device's videos, stops its talk and fails its downloads.
    void deviceDisconnected()
    {
        RecordingModels models;
        CLogicMdl hub(models.Factory());
        MODEL_MESSAGE_HEAD msg = GuiMessage(CMD_DEVICE_DISCONNECTED, MSG_NOTIFY);
        msg.w40 = 9;
        hub.PostGuiRequest(&msg);
        CRecordingMdl::Seen close, talk, downloads;
        QVERIFY(models[MODULE_REALPLAY]->WaitForSeen(
            [](const CRecordingMdl::Seen &s) { return !IsSentinel(s); }, &close));
        QVERIFY(models[MODULE_TALK]->WaitForSeen(
            [](const CRecordingMdl::Seen &s) { return !IsSentinel(s); }, &talk));
        QVERIFY(models[MODULE_PLAYBACK]->WaitForSeen(
            [](const CRecordingMdl::Seen &s) { return !IsSentinel(s); }, &downloads));
        QCOMPARE(close.message.command, int(CMD_CLOSE_LOST_DEVICE_VIDEOS));
        QCOMPARE(talk.message.command, int(CMD_DEVICE_LOST_STOP_TALK));
        QCOMPARE(downloads.message.command, int(CMD_DEVICE_LOST_FAIL_DOWNLOADS));
        for (const CRecordingMdl::Seen *s : {&close, &talk, &downloads}) {
            QCOMPARE(s->handler, CRecordingMdl::NOTIFY);
            QCOMPARE(s->message.source, int(MODULE_HUB));
            QCOMPARE(s->message.w40, 9);
        }
        QCOMPARE(close.message.destination, int(MODULE_REALPLAY));
        QCOMPARE(talk.message.destination, int(MODULE_TALK));
        QCOMPARE(downloads.message.destination, int(MODULE_PLAYBACK));
        FlushHub(hub, models);
        for (int m : {MODULE_LOGIN, MODULE_CONFIGURE})
            QCOMPARE(models[m]->SeenCount(), 1); // the sentinel only
    }

    // Without a target and without a hub nothing is sent and nothing is kept pending.
    void postWithoutHub()
    {
        CRecordingMdl lone(nullptr, MODULE_TALK);
        MODEL_MESSAGE req{};
        req.kind = MSG_REQUEST;
        req.seq = 55;
        QCOMPARE(lone.PostMessage(&req, nullptr), -1);
        QCOMPARE(req.seq, 55);
        QCOMPARE(lone.PendingCount(), 0);

        // With an explicit target a request gets seq 1, then 2.
        CRecordingMdl target(nullptr, MODULE_LOGIN);
        QCOMPARE(lone.PostMessage(&req, &target), 0);
        QCOMPARE(req.seq, 1);
        QCOMPARE(lone.PostMessage(&req, &target), 0);
        QCOMPARE(req.seq, 2);
        QCOMPARE(lone.PendingCount(), 2);
        QCOMPARE(target.QueueLength(), 2);
    }

    // Stopping a model while its handler runs and messages wait: the running handler finishes,
    // no other handler runs afterwards, and deleting the model is clean.
    void stopDiscardsQueued()
    {
        QSemaphore entered, gate;
        std::atomic<int> handled{0};
        auto *model = new CRecordingMdl(nullptr, MODULE_REALPLAY);
        model->onNotify = [&](CRecordingMdl *, MODEL_MESSAGE *) {
            ++handled;
            entered.release();
            gate.acquire();
        };
        for (int i = 0; i < 20; ++i) {
            MODEL_MESSAGE m{};
            m.kind = MSG_NOTIFY;
            m.w16 = i;
            model->Enqueue(&m);
        }
        model->StartProcess(static_cast<int>(QThread::InheritPriority));
        QVERIFY(entered.tryAcquire(1, 30000));

        // The handler is held until the stop has begun.
        std::thread releaser([&gate, model] {
            WaitUntilStopping(model);
            gate.release(20);
        });
        model->StopProcess(-1);
        releaser.join();
        QVERIFY(model->isFinished());
        QCOMPARE(handled.load(), 1);
        QCOMPARE(model->QueueLength(), 19);
        QTest::qWait(30); // the queued messages stay unhandled after the stop
        QCOMPARE(handled.load(), 1);
        delete model;
    }

    // Deleting the hub with messages queued in a model: the hub and every model stop, the
    // queued messages are dropped, and all five models are deleted.
    void destroyHubWithQueuedMessages()
    {
        QSemaphore entered, gate;
        std::atomic<int> handled{0};
        RecordingModels models;
        CRecordingMdl *playback = nullptr;
        models.configure = [&](CRecordingMdl *m) {
            if (m->ModuleId() == MODULE_PLAYBACK) {
                playback = m;
                m->onNotify = [&](CRecordingMdl *, MODEL_MESSAGE *) {
                    ++handled;
                    entered.release();
                    gate.acquire();
                };
            }
        };
        const int destroyedBefore = CRecordingMdl::s_destroyed.load();
        auto *hub = new CLogicMdl(models.Factory());
        for (int i = 0; i < 10; ++i) {
            MODEL_MESSAGE_HEAD m = GuiMessage(CMD_STOP_PLAYBACK, MSG_NOTIFY);
            hub->PostGuiRequest(&m);
        }
        QVERIFY(entered.tryAcquire(1, 30000));
        QVERIFY(playback);
        // The handler is held until the hub's deletion has stopped the model.
        std::thread releaser([&gate, playback] {
            WaitUntilStopping(playback);
            gate.release(10);
        });
        delete hub;
        releaser.join();
        QCOMPARE(handled.load(), 1);
        QCOMPARE(CRecordingMdl::s_destroyed.load() - destroyedBefore, 5);
    }

    // Threads that were never started, or deleted right after their start, go without abort.
    void destroyNeverAborts()
    {
        delete new CRecordingMdl(nullptr, MODULE_TALK);
        auto *started = new CRecordingMdl(nullptr, MODULE_TALK);
        started->StartProcess(static_cast<int>(QThread::InheritPriority));
        delete started;
        delete new CLogicMdl;
        RecordingModels models;
        delete new CLogicMdl(models.Factory());
        CLogicMdl::ModelFactory none = [](int, CProcessBase *) -> CProcessBase * {
            return nullptr;
        };
        CLogicMdl empty(none);
        // Without models, their messages are the hub's own: a request is not answered.
        RequestSink sink;
        sink.Attach(&empty);
        MODEL_MESSAGE_HEAD req = GuiMessage(CMD_START_TALK, MSG_REQUEST, 1);
        empty.PostGuiRequest(&req);
        QVERIFY(!sink.WaitForCount(1, 100));
    }

    // Two threads posting to one model: every message arrives, each thread's in its order.
    void concurrentPosters()
    {
        constexpr int kPerThread = 2000;
        CRecordingMdl model(nullptr, MODULE_CONFIGURE);
        model.StartProcess(static_cast<int>(QThread::InheritPriority));
        auto post = [&model](int thread) {
            for (int i = 0; i < kPerThread; ++i) {
                MODEL_MESSAGE m{};
                m.kind = MSG_NOTIFY;
                m.w16 = thread;
                m.w20 = i;
                model.Enqueue(&m);
            }
        };
        std::thread a(post, 1), b(post, 2);
        a.join();
        b.join();
        QTRY_COMPARE_WITH_TIMEOUT(model.SeenCount(), 2 * kPerThread, 10000);
        int next[3] = {0, 0, 0};
        for (const CRecordingMdl::Seen &s : model.SeenList()) {
            QCOMPARE(s.message.w20, next[s.message.w16]);
            ++next[s.message.w16];
        }
        QCOMPARE(next[1], kPerThread);
        QCOMPARE(next[2], kPerThread);
    }
};

QTEST_GUILESS_MAIN(TestLogicMdl)
#include "tst_logicmdl.moc"
