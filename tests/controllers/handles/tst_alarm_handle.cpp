// The alarm handle: device alarms arrive in the GUI inbox, the recorded main window's message
// thread hands them to the handle, whose thread looks up the alarm linkage and hands linkage
// runs and alarm-list notices straight to their receivers, never back into the inbox; the
// live-view handle runs the linkage on the registered alarm video dialog and e-map.
#include "MainWindowRecorder.h"
#include "TestDeviceStore.h"
#include "app/GlobalContext.h"
#include "app/InboxWake.h"
#include "controllers/AlarmHandle.h"
#include "controllers/RealPlayHandle.h"
#include "app/messages/AlarmMessages.h"
#include "store/AlarmLinkConfig.h"

#include <QtTest>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The alarm video dialog and the e-map, recording what the live-view handle asks of them.
class LinkTargets
{
public:
    void OpenAlarmLinkVideo(ALARM_LINK_TASK task)
    {
        Add(QStringLiteral("OpenAlarmLinkVideo %1 %2 %3 %4")
                .arg(task.device)
                .arg(task.channel)
                .arg(task.alarmType)
                .arg(task.policy ? task.policy->ActionCount() : -1));
    }
    void PlayLinkVideo(long device, int channel, int, int window, bool, const QString &, qint64)
    {
        Add(QStringLiteral("PlayLinkVideo %1 %2 %3").arg(device).arg(channel).arg(window));
    }
    void EmapAlarm(long device, int channel, int channelType, int state)
    {
        Add(QStringLiteral("EmapAlarm %1 %2 %3 %4")
                .arg(device)
                .arg(channel)
                .arg(channelType)
                .arg(state));
    }
    void AllAlarmMiss(long device, int alarmInputs)
    {
        Add(QStringLiteral("AllAlarmMiss %1 %2").arg(device).arg(alarmInputs));
    }
    QStringList Calls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.clear();
    }

private:
    void Add(const QString &line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls << line;
    }
    std::mutex m_mutex;
    QStringList m_calls;
};

void PostAlarm(long device, int channel, int type, int state)
{
    DeviceAlarmEvent alarm;
    alarm.deviceId = int(device);
    alarm.channel = channel;
    alarm.alarmType = type;
    alarm.state = state;
    alarm.time = 1700000000;
    const MODEL_MESSAGE_HEAD m = alarm.Encode();
    CGlobalContext::GetInstance()->PostMessage(&m);
}

// A linked source: one action on the source's own channel, with the e-map flag.
void Link(long device, int channel, int channelType, int alarmType)
{
    CDataCenter *store = CDataCenter::GetInstance();
    store->LockAlarmLinkConfig();
    CAlarmLinkEntry *entry = store->GetAlarmLinkConfig()->AddEntry(
        uint32_t(device), int16_t(channel), int16_t(channelType));
    CAlarmLinkPolicy *policy = entry->AddPolicy(int16_t(alarmType));
    ALARM_LINK_ACTION action;
    action.DevID = uint32_t(device);
    action.Channel = int16_t(channel);
    policy->AddAction(action);
    policy->Emap = 1;
    store->UnlockAlarmLinkConfig();
}

} // namespace

class TestAlarmHandle : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void alarms_data();
    void alarms();
    void stoppingDropsQueuedAlarms();
    void singletonsAreCreatedOnce();
    void releasedWhileAnotherThreadPushes();

private:
    // What reached the GUI: linkage runs handled and alarm-list notices, in order.
    QStringList GuiOutcome()
    {
        QStringList out;
        for (const QString &line : m_gui.Calls())
            if (line.startsWith(QLatin1String("Linkage")) ||
                line.startsWith(QLatin1String("InsertAlarmInfo")))
                out << line;
        return out;
    }

    TestDeviceStore m_store;
    MainWindowRecorder m_gui;
    LinkTargets m_targets;
    QObject m_linkContext; // receiver of the alarm-video signals
    long m_dev = 0;
};

void TestAlarmHandle::init()
{
    QVERIFY(m_store.Open());
    m_dev = m_store.AddOnline("Gate", 3, 7);
    CDataCenter::GetInstance()->EditSystemSettings(
        [](SYSTEM_SETTINGS &s) { s.alarm = ALARM_SETTINGS(); });
    // Connected directly: the handle's alarm-video and e-map signals as it emits them.
    CRealPlayHandle *live = CRealPlayHandle::GetInstance();
    QObject::connect(
        live, &CRealPlayHandle::sig_openAlarmLinkVideo, &m_linkContext,
        [this](ALARM_LINK_TASK task) { m_targets.OpenAlarmLinkVideo(std::move(task)); },
        Qt::DirectConnection);
    QObject::connect(
        live, &CRealPlayHandle::sig_playLinkVideo, &m_linkContext,
        [this](long device, int channel, int stayTime, int window, bool capture,
               const QString &caption, qint64 captureKind) {
            m_targets.PlayLinkVideo(device, channel, stayTime, window, capture, caption,
                                    captureKind);
        },
        Qt::DirectConnection);
    QObject::connect(
        live, &CRealPlayHandle::sig_emapAlarm, live,
        [this](long device, int channel, int channelType, int state) {
            m_targets.EmapAlarm(device, channel, channelType, state);
        },
        Qt::DirectConnection);
    QObject::connect(
        live, &CRealPlayHandle::sig_emapAllAlarmMiss, live,
        [this](long device, int alarmInputs) { m_targets.AllAlarmMiss(device, alarmInputs); },
        Qt::DirectConnection);
    m_gui.Start(nullptr);
}

void TestAlarmHandle::cleanup()
{
    m_gui.Stop();
    CAlarmHandle::ReleaseInstance();
    CRealPlayHandle::ReleaseInstance();
    CRealPlayHandle::DetachAlarmVideo(&m_linkContext);
    m_gui.Clear();
    m_targets.Clear();
    MODEL_MESSAGE_HEAD m;
    while (CGlobalContext::GetInstance()->TakeFirstMessage(&m) == 0) {
    }
    m_store.Close();
}

void TestAlarmHandle::alarms_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("linkedChannelType"); // -1: no linkage configured
    QTest::addColumn<bool>("acceptAll");
    QTest::addColumn<bool>("knownDevice");
    QTest::addColumn<QStringList>("gui");     // %1 = device
    QTest::addColumn<QStringList>("targets"); // %1 = device

    const QStringList none;
    QTest::newRow("disk full begins")
        << 4 << 1 << -1 << false << true << QStringList{"InsertAlarmInfo 4 %1 2"} << none;
    QTest::newRow("disk full ends")
        << 4 << 0 << -1 << false << true << QStringList{"InsertAlarmInfo 4 %1 2"} << none;
    QTest::newRow("disk error, unknown device")
        << 5 << 1 << -1 << false << false << QStringList{"InsertAlarmInfo 5 %1 2"} << none;
    QTest::newRow("linked motion begins")
        << 1 << 1 << 0 << false << true << QStringList{"Linkage 0", "InsertAlarmInfo 1 %1 2"}
        << QStringList{"OpenAlarmLinkVideo %1 2 1 1", "EmapAlarm %1 2 1 1"};
    QTest::newRow("linked motion ends") << 1 << 0 << 0 << false << true << QStringList{"Linkage 0"}
                                        << QStringList{"EmapAlarm %1 2 1 0"};
    QTest::newRow("alarm input, linked as input")
        << 0 << 1 << 1 << false << true << QStringList{"Linkage 0", "InsertAlarmInfo 0 %1 2"}
        << QStringList{"OpenAlarmLinkVideo %1 2 0 1", "EmapAlarm %1 2 0 1"};
    QTest::newRow("motion, only the input is linked")
        << 1 << 1 << 1 << false << true << none << none;
    QTest::newRow("not linked") << 1 << 1 << -1 << false << true << none << none;
    QTest::newRow("not linked, all accepted")
        << 1 << 1 << -1 << true << true << QStringList{"InsertAlarmInfo 1 %1 2"} << none;
    QTest::newRow("not linked, all accepted, end") << 1 << 0 << -1 << true << true << none << none;
    QTest::newRow("unknown device") << 1 << 1 << 0 << true << false << none << none;
}

void TestAlarmHandle::alarms()
{
    QFETCH(int, type);
    QFETCH(int, state);
    QFETCH(int, linkedChannelType);
    QFETCH(bool, acceptAll);
    QFETCH(bool, knownDevice);
    QFETCH(QStringList, gui);
    QFETCH(QStringList, targets);
    CDataCenter::GetInstance()->EditSystemSettings(
        [&](SYSTEM_SETTINGS &s) { s.alarm.acceptAll = acceptAll; });
    if (linkedChannelType >= 0)
        Link(m_dev, 2, linkedChannelType, type);
    const long device = knownDevice ? m_dev : m_dev + 100;

    const uint64_t posted = InboxWakeCount();
    PostAlarm(device, 2, type, state);
    // A disk error of the known device always ends in the alarm list: once it is there, the
    // alarm before it has been handled.
    PostAlarm(m_dev, 9, 5, 1);
    QVERIFY(m_gui.WaitCalls(QStringLiteral("InsertAlarmInfo 5 %1 9").arg(m_dev), 1));
    QStringList expected;
    for (const QString &line : gui)
        expected << line.arg(device);
    expected << QStringLiteral("InsertAlarmInfo 5 %1 9").arg(m_dev);
    QCOMPARE(GuiOutcome(), expected);
    expected.clear();
    for (const QString &line : targets)
        expected << line.arg(device);
    QCOMPARE(m_targets.Calls(), expected);
    // The inbox saw the two device alarms and nothing else: linkage runs and notices went
    // straight to their receivers.
    QCOMPARE(InboxWakeCount() - posted, uint64_t(2));
}

// Stopping empties the queue first: the alarm in hand is finished, the queued ones are dropped.
void TestAlarmHandle::stoppingDropsQueuedAlarms()
{
    Link(m_dev, 1, 0, 1);
    CAlarmHandle *handle = CAlarmHandle::GetInstance();
    CDataCenter *store = CDataCenter::GetInstance();
    store->LockAlarmLinkConfig(); // the handle's lookup of the first alarm waits here
    PostAlarm(m_dev, 1, 1, 1);
    QVERIFY(QTest::qWaitFor(
        [&] {
            return m_gui.Calls(QStringLiteral("Handled 2")).size() == 1 &&
                   handle->QueuedCount() == 0;
        },
        5000));
    PostAlarm(m_dev, 3, 4, 1);
    PostAlarm(m_dev, 3, 5, 1);
    QVERIFY(m_gui.WaitCalls(QStringLiteral("Handled 2"), 3));
    QCOMPARE(handle->QueuedCount(), 2);
    QVERIFY(!handle->Stop(0));
    QCOMPARE(handle->QueuedCount(), 0);
    store->UnlockAlarmLinkConfig();
    QVERIFY(handle->wait(QDeadlineTimer(5000)));
    QVERIFY(m_gui.WaitCalls(QStringLiteral("InsertAlarmInfo 1"), 1));
    QTest::qWait(50); // nothing more reaches the GUI after the last call
    QCOMPARE(GuiOutcome(), (QStringList{QStringLiteral("Linkage 0"),
                                        QStringLiteral("InsertAlarmInfo 1 %1 1").arg(m_dev)}));
}

// Both handles may first be asked for on several threads at once.
void TestAlarmHandle::singletonsAreCreatedOnce()
{
    std::atomic<bool> go{false};
    std::vector<CRealPlayHandle *> live(8, nullptr);
    std::vector<CAlarmHandle *> alarm(8, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            while (!go)
                std::this_thread::yield();
            live[size_t(i)] = CRealPlayHandle::GetInstance();
            alarm[size_t(i)] = CAlarmHandle::GetInstance();
        });
    go = true;
    for (std::thread &t : threads)
        t.join();
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(live[size_t(i)], CRealPlayHandle::GetInstance());
        QCOMPARE(alarm[size_t(i)], CAlarmHandle::GetInstance());
    }
    QVERIFY(CAlarmHandle::GetInstance()->isRunning());
}

// The message thread keeps pushing while the shut-down releases the handle: each push reaches the
// handle before it goes or none at all (a push into the handle being deleted is what the
// sanitizer builds catch here).
void TestAlarmHandle::releasedWhileAnotherThreadPushes()
{
    QVERIFY(CAlarmHandle::GetInstance()->isRunning());
    std::atomic<bool> done{false};
    std::atomic<int> pushes{0};
    std::thread pusher([&] {
        DeviceAlarmEvent alarm;
        alarm.deviceId = int(m_dev);
        alarm.alarmType = 4; // disk full: no linkage lookup, and no receiver is set
        alarm.state = 1;
        while (!done) {
            CAlarmHandle::PushToInstance(alarm);
            ++pushes;
        }
    });
    QTRY_VERIFY(pushes.load() > 100);
    CAlarmHandle::ReleaseInstance();
    const int released = pushes.load();
    QTRY_VERIFY(pushes.load() > released + 100);
    done = true;
    pusher.join();
}

QTEST_GUILESS_MAIN(TestAlarmHandle)
#include "tst_alarm_handle.moc"
