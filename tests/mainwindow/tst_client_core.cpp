// The client core as the program wires it: a device alarm that the hub drops into the inbox
// crosses it once; the alarm handle hands the linkage run with its task to the live-view handle
// and then the notice to the core's notice receiver on its own thread, and the shut-down ends it
// all.
#include "TestDeviceStore.h"

#include "app/GlobalContext.h"
#include "app/InboxWake.h"
#include "controllers/AlarmHandle.h"
#include "controllers/RealPlayHandle.h"
#include "app/messages/AlarmMessages.h"
#include "mainwindow/ClientCore.h"
#include "store/AlarmLinkConfig.h"

#include <QMutex>
#include <QTest>
#include <QThread>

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
};

QTEST_GUILESS_MAIN(TestClientCore)
#include "tst_client_core.moc"
