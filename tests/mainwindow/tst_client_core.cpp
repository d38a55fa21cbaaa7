// The client core as the program wires it: a device alarm that the hub drops into the inbox
// crosses it once; the alarm handle hands the linkage run with its task to the live-view handle
// and then the notice to the core's notice receiver on its own thread, and the shut-down ends it
// all, also while login answers keep the message thread posting.
#include "TestDeviceStore.h"

#include "app/GlobalContext.h"
#include "app/InboxWake.h"
#include "controllers/AlarmHandle.h"
#include "controllers/RealPlayHandle.h"
#include "app/messages/AlarmMessages.h"
#include "app/messages/DeviceMessages.h"
#include "device/LogicMdl.h"
#include "mainwindow/ClientCore.h"
#include "store/AlarmLinkConfig.h"

#include <QMutex>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>

namespace {

// A login model whose device answers at once and never stays logged in: the live-view handle
// takes each answer for a login (result 1, "already logged in") and opens the parked channel
// again, which parks it behind a new login. Each round crosses the message thread, which posts
// the next login through the core's request entry.
class AnsweringLoginMdl : public CProcessBase
{
public:
    static std::atomic<int> s_answers;
    explicit AnsweringLoginMdl(CProcessBase *hub) : CProcessBase(hub, false) {}
    ~AnsweringLoginMdl() override { StopProcess(-1); }
    int DealWithOneRequest(MODEL_MESSAGE *message) override
    {
        if (message->command != CMD_LOGIN_DEVICE)
            return -1;
        ++s_answers;
        return 1;
    }
};
std::atomic<int> AnsweringLoginMdl::s_answers{0};

} // namespace

class TestClientCore : public QObject
{
    Q_OBJECT

private slots:
    void alarmCrossesTheInboxOnce()
    {
        TestDeviceStore store;
        QVERIFY(store.Open());
        const long device = store.AddOnline("Gate", 3, 7);
        // The motion of channel 2 is linked (one action on the channel itself).
        CDataCenter *data = CDataCenter::GetInstance();
        data->LockAlarmLinkConfig();
        CAlarmLinkPolicy *policy =
            data->GetAlarmLinkConfig()->AddEntry(uint32_t(device), 2, 0)->AddPolicy(1);
        ALARM_LINK_ACTION action;
        action.DevID = uint32_t(device);
        action.Channel = 2;
        policy->AddAction(action);
        data->UnlockAlarmLinkConfig();

        QMutex mutex;
        QList<NoticeEvent> notices;
        QList<QThread *> noticeThreads;
        QStringList order;
        CClientCore core([] { return nullptr; });
        core.SetAlarmNoticeReceiver([&](const NoticeEvent &notice) {
            QMutexLocker lock(&mutex);
            notices << notice;
            noticeThreads << QThread::currentThread();
            order << QStringLiteral("notice");
        });
        // Standing in for the alarm video dialog: the live-view handle runs the linkage on it
        // with the task the alarm handle made.
        QObject dialog;
        QThread *linkageThread = nullptr;
        QObject::connect(
            CRealPlayHandle::GetInstance(), &CRealPlayHandle::sig_openAlarmLinkVideo, &dialog,
            [&](ALARM_LINK_TASK task) {
                QMutexLocker lock(&mutex);
                linkageThread = QThread::currentThread();
                order << QStringLiteral("linkage %1 %2 %3 %4")
                             .arg(task.device)
                             .arg(task.channel)
                             .arg(task.alarmType)
                             .arg(task.policy ? task.policy->ActionCount() : -1);
            },
            Qt::DirectConnection);
        core.Start();
        QVERIFY(core.Dispatcher().IsRunning());

        CGlobalContext *context = CGlobalContext::GetInstance();
        const uint64_t posted = InboxWakeCount();
        DeviceAlarmEvent alarm;
        alarm.deviceId = int(device);
        alarm.channel = 2;
        alarm.alarmType = 1;
        alarm.state = 1;
        alarm.time = 1700000000;
        const MODEL_MESSAGE_HEAD message = alarm.Encode();
        context->PostMessage(&message); // as the hub's GUI callback does
        QTRY_COMPARE(
            [&] {
                QMutexLocker lock(&mutex);
                return notices.size();
            }(),
            1);
        {
            QMutexLocker lock(&mutex);
            QCOMPARE(notices[0].noticeKind, 1);
            QCOMPARE(notices[0].deviceId, int(device));
            QCOMPARE(notices[0].channel, 2);
            QCOMPARE(notices[0].time, qint64(1700000000));
            // The alarm handle's thread keeps the notice, not the message thread.
            QCOMPARE(noticeThreads[0], static_cast<QThread *>(CAlarmHandle::GetInstance()));
        }
        {
            // The live-view handle got the task itself, before the notice, on the same thread.
            QMutexLocker lock(&mutex);
            QCOMPARE(order, (QStringList{QStringLiteral("linkage %1 2 1 1").arg(device),
                                         QStringLiteral("notice")}));
            QCOMPARE(linkageThread, noticeThreads[0]);
        }
        QCOMPARE(InboxWakeCount() - posted, uint64_t(1));
        QCOMPARE(context->InboxCount(), 0);

        core.Shutdown();
        QVERIFY(!core.Dispatcher().IsRunning());
        core.Shutdown(); // a second shut-down does nothing
        context->PostMessage(&message);
        QCOMPARE(context->InboxCount(), 1); // nobody takes it any more
        MODEL_MESSAGE_HEAD left{};
        context->TakeFirstMessage(&left);
        store.Close();
        CGlobalContext::ReleaseInstance();
    }

    // The hub goes while the message thread still posts: login answers re-post their parked
    // opens in several rounds at once, and one answer is held on the message thread until the
    // shut-down has begun, so its re-post comes while the hub is deleted or after. The shut-down
    // ends, that post goes nowhere, and no post reaches a hub being deleted (a thread-checking
    // build sees the hub pointer's every access).
    void shutDownWhileLoginAnswersArrive()
    {
        TestDeviceStore store;
        QVERIFY(store.Open(true));
        const long device = store.AddAt("Gate", 37001, 3);
        AnsweringLoginMdl::s_answers = 0;
        CClientCore core([] {
            return new CLogicMdl([](int module, CProcessBase *hub) -> CProcessBase * {
                return module == MODULE_LOGIN ? new AnsweringLoginMdl(hub) : nullptr;
            });
        });
        CRealPlayHandle *live = CRealPlayHandle::Create(
            [&core](MODEL_MESSAGE_HEAD *message) { return core.PostModelRequest(message); });
        // Each answer is logged (sig_insertOperateInfo) before its open goes again
        // (sig_setFunctionParam), both on the message thread.
        std::atomic<bool> hold{false};
        std::atomic<bool> held{false};
        std::atomic<int> reopenedAfterHold{0};
        QSemaphore holding;
        QObject receiver;
        QObject::connect(
            live, &CRealPlayHandle::sig_insertOperateInfo, &receiver,
            [&](MODEL_MESSAGE_HEAD) {
                if (!hold.exchange(false))
                    return;
                held = true;
                holding.release();
                QThread::msleep(50);
            },
            Qt::DirectConnection);
        QObject::connect(
            live, &CRealPlayHandle::sig_setFunctionParam, &receiver,
            [&](int, int) {
                if (held)
                    ++reopenedAfterHold;
            },
            Qt::DirectConnection);
        core.Start();
        for (int window = 0; window < 8; ++window)
            live->OpenVideo(device, window, 0, window, CRealPlayHandle::OPEN_KIND_LIVE);
        QTRY_VERIFY(AnsweringLoginMdl::s_answers >= 500);
        const int before = AnsweringLoginMdl::s_answers;
        QTRY_VERIFY(AnsweringLoginMdl::s_answers > before); // still answering

        hold = true;
        QVERIFY(holding.tryAcquire(1, 30000));
        core.Shutdown();
        // The held answer's open went again while the shut-down ran (the message thread's stop
        // waits for it).
        QVERIFY(reopenedAfterHold >= 1);
        QVERIFY(!core.Dispatcher().IsRunning());
        QVERIFY(!core.LogicMdl());
        // A request posted after the shut-down goes nowhere.
        LoginDeviceRequest login;
        login.deviceId = int(device);
        MODEL_MESSAGE_HEAD message = login.Encode();
        QCOMPARE(core.PostModelRequest(&message), 0);
        const int after = AnsweringLoginMdl::s_answers;
        QTest::qWait(50);
        QCOMPARE(AnsweringLoginMdl::s_answers.load(), after);
        store.Close();
        CGlobalContext::ReleaseInstance();
    }
};

QTEST_GUILESS_MAIN(TestClientCore)
#include "tst_client_core.moc"
