// The monitor-task runner against a simulated set of live windows: tour timelines on a
// hand-moved clock, the windows it closes at start and stop, a clock set back, a task replaced
// while the thread steps, and a runner destroyed while it runs.
#include "ManualClock.h"
#include "plans/MonitorProjectHandler.h"
#include "plans/ProcessMonitorProject.h"
#include "store/XMLMonitorScheme.h"

#include <QMutex>
#include <QStringList>
#include <QtTest>

namespace {

// Live windows as the runner sees them: what each shows and whether it is someone else's
// video; every call the runner makes, as a line of text.
class FakeWindows : public IMonitorProjectHandler
{
public:
    struct Window
    {
        int device = 0;
        int channel = 0;
        bool shown = false;   // the window has a slot that shows device:channel
        bool foreign = false; // a video the operator or an alarm opened
    };

    bool IsWndOccupied(int window) override
    {
        QMutexLocker lock(&m_lock);
        return m_windows[window].foreign;
    }
    int CloseWnds(int count) override
    {
        QMutexLocker lock(&m_lock);
        m_calls << QStringLiteral("close %1").arg(count);
        for (int i = 0; i < count; ++i)
            m_windows[i] = Window();
        return 0;
    }
    std::string GetWndChannel(int window) override
    {
        QMutexLocker lock(&m_lock);
        const Window &w = m_windows[window];
        return std::to_string(w.device) + ':' + std::to_string(w.channel);
    }
    int OpenChannel(XMLChannel *channel, int window) override
    {
        QMutexLocker lock(&m_lock);
        m_calls << QStringLiteral("open %1 %2:%3").arg(window).arg(channel->id).arg(channel->no);
        m_windows[window].device = channel->id;
        m_windows[window].channel = channel->no;
        m_windows[window].shown = true;
        return 0;
    }
    int ReservedCommand(int, int, int, int) override { return 0; }
    int StopWndChannel(int device, int channel, int window) override
    {
        QMutexLocker lock(&m_lock);
        m_calls << QStringLiteral("stop %1 %2:%3").arg(window).arg(device).arg(channel);
        return 0;
    }

    void Set(int window, const Window &w)
    {
        QMutexLocker lock(&m_lock);
        m_windows[window] = w;
    }
    // Copies of the list's array, never shares of it: the runner's thread appends to it.
    QStringList Take()
    {
        QMutexLocker lock(&m_lock);
        const QStringList calls(m_calls.cbegin(), m_calls.cend());
        m_calls = QStringList();
        return calls;
    }
    QStringList Calls()
    {
        QMutexLocker lock(&m_lock);
        return QStringList(m_calls.cbegin(), m_calls.cend());
    }

private:
    QMutex m_lock;
    Window m_windows[64];
    QStringList m_calls;
};

// A task of one window per list; each channel is {device, channel, stay}.
XMLTask *MakeTask(const QList<QList<QList<int>>> &windows)
{
    auto *task = new XMLTask(1, "Hall", int32_t(windows.size()));
    task->SetWindowCount(int32_t(windows.size()));
    for (int i = 0; i < windows.size(); ++i) {
        for (const QList<int> &c : windows.at(i))
            task->GetWindow(i)->AddChannel(c.at(0), c.at(1), 1, c.at(2), 0);
    }
    return task;
}

} // namespace

class TestMonitorRunner : public QObject
{
    Q_OBJECT

private slots:
    // Steps once a second for the given seconds; records the opens of each second as
    // "t=<second> <open...>".
    void timeline_data()
    {
        QTest::addColumn<QList<QList<QList<int>>>>("windows");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QStringList>("expected");

        // Two channels of 5 s and 20 s: A at 0, B at 5, A at 25, B at 30.
        QTest::newRow("two stays") << QList<QList<QList<int>>>{{{7, 0, 5}, {7, 1, 20}}} << 31
                                   << QStringList{"t=0 open 0 7:0", "t=5 open 0 7:1",
                                                  "t=25 open 0 7:0", "t=30 open 0 7:1"};
        // A stay of 0 changes the channel at every step.
        QTest::newRow("zero stay")
            << QList<QList<QList<int>>>{{{7, 0, 0}, {7, 1, 0}}} << 4
            << QStringList{"t=0 open 0 7:0", "t=1 open 0 7:1", "t=2 open 0 7:0", "t=3 open 0 7:1"};
        // One channel opens once; later steps only renew its timer.
        QTest::newRow("one channel")
            << QList<QList<QList<int>>>{{{7, 2, 5}}} << 12 << QStringList{"t=0 open 0 7:2"};
        // Windows keep their own timers and places; an empty list is never given a channel.
        QTest::newRow("independent windows")
            << QList<QList<QList<int>>>{{{7, 0, 3}, {7, 1, 3}}, {}, {{8, 0, 2}, {8, 1, 2}}} << 5
            << QStringList{"t=0 open 0 7:0", "t=0 open 2 8:0", "t=2 open 2 8:1", "t=3 open 0 7:1",
                           "t=4 open 2 8:0"};
    }
    void timeline()
    {
        QFETCH(QList<QList<QList<int>>>, windows);
        QFETCH(int, seconds);
        QFETCH(QStringList, expected);
        ManualClock clock;
        FakeWindows fake;
        std::unique_ptr<XMLTask> task(MakeTask(windows));
        CProcessMonitorProject runner(&fake);
        runner.SetTask(task.get(), true);
        QStringList opens;
        for (int t = 0; t < seconds; ++t) {
            runner.Step();
            for (const QString &call : fake.Take()) {
                if (call.startsWith(QLatin1String("open")))
                    opens << QStringLiteral("t=%1 %2").arg(t).arg(call);
            }
            clock.advanceSecs(1);
        }
        QCOMPARE(opens, expected);
    }

    // A one-channel window that now shows something else, or was closed (device 0, channel 0),
    // is not reopened.
    void oneChannelNotReopened()
    {
        ManualClock clock;
        FakeWindows fake;
        std::unique_ptr<XMLTask> task(MakeTask({{{7, 2, 5}}}));
        CProcessMonitorProject runner(&fake);
        runner.SetTask(task.get(), true);
        runner.Step();
        QCOMPARE(fake.Take(), (QStringList{"close 1", "open 0 7:2"}));
        fake.Set(0, FakeWindows::Window()); // closed: slot reset to 0:0
        for (int t = 0; t < 30; ++t) {
            clock.advanceSecs(1);
            runner.Step();
        }
        QCOMPARE(fake.Take(), QStringList());
    }

    // Someone else's video in a toured window: skipped while it plays, and left open at stop.
    void occupiedWindowSkipped()
    {
        ManualClock clock;
        FakeWindows fake;
        std::unique_ptr<XMLTask> task(MakeTask({{{7, 0, 1}, {7, 1, 1}}, {{8, 0, 1}, {8, 1, 1}}}));
        CProcessMonitorProject runner(&fake);
        runner.SetTask(task.get(), false);
        fake.Set(1, {9, 3, true, true});
        for (int t = 0; t < 3; ++t) {
            runner.Step();
            clock.advanceSecs(1);
        }
        QCOMPARE(fake.Take(), (QStringList{"open 0 7:0", "open 0 7:1", "open 0 7:0"}));
        runner.StopTask();
        // Only the free window is released, once per channel of its list.
        QCOMPARE(fake.Take(), (QStringList{"stop 0 7:0", "stop 0 7:1"}));
        QVERIFY(!runner.HasTask());
    }

    // Started from the GUI the first step closes the task's windows; a restored task closes none.
    void startFlag_data()
    {
        QTest::addColumn<bool>("start");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("from the GUI") << true << QStringList{"close 3", "open 0 7:0"};
        QTest::newRow("restored") << false << QStringList{"open 0 7:0"};
    }
    void startFlag()
    {
        QFETCH(bool, start);
        QFETCH(QStringList, expected);
        ManualClock clock;
        FakeWindows fake;
        std::unique_ptr<XMLTask> task(MakeTask({{{7, 0, 5}}, {}, {}}));
        CProcessMonitorProject runner(&fake);
        runner.SetTask(task.get(), start);
        runner.Step();
        QCOMPARE(fake.Take(), expected);
        // The empty windows are not touched at stop.
        runner.StopTask();
        QCOMPARE(fake.Take(), QStringList{"stop 0 7:0"});
    }

    // A clock set back makes the elapsed time wrap round: every window moves on at once.
    void clockSetBack()
    {
        ManualClock clock;
        FakeWindows fake;
        std::unique_ptr<XMLTask> task(MakeTask({{{7, 0, 60}, {7, 1, 60}}}));
        CProcessMonitorProject runner(&fake);
        runner.SetTask(task.get(), false);
        runner.Step();
        clock.advanceSecs(10);
        runner.Step();
        QCOMPARE(fake.Take(), QStringList{"open 0 7:0"});
        clock.setNow(QDateTime::fromMSecsSinceEpoch(clock.NowMSecsSinceEpoch() - 3600 * 1000));
        runner.Step();
        QCOMPARE(fake.Take(), QStringList{"open 0 7:1"});
    }

    // The thread: starts touring, a task set while it steps takes over at a step boundary (the
    // copy never changes under a step), and stop releases the windows of the copy.
    void threadStartSetStop()
    {
        FakeWindows fake;
        std::unique_ptr<XMLTask> first(MakeTask({{{7, 0, 0}, {7, 1, 0}}}));
        std::unique_ptr<XMLTask> second(MakeTask({{{8, 4, 0}}, {{8, 5, 0}}}));
        CProcessMonitorProject runner(&fake);
        runner.SetTask(first.get(), true);
        QVERIFY(runner.StartTask());
        QTRY_VERIFY(fake.Calls().contains(QStringLiteral("open 0 7:0")));
        for (int i = 0; i < 50; ++i)
            runner.SetTask(i % 2 ? first.get() : second.get(), true);
        runner.SetTask(second.get(), true);
        QTRY_VERIFY_WITH_TIMEOUT(fake.Calls().contains(QStringLiteral("open 1 8:5")), 30000);
        QVERIFY(runner.isRunning());
        fake.Take();
        QVERIFY(runner.StopTask());
        QVERIFY(runner.isFinished());
        QCOMPARE(fake.Take(), (QStringList{"stop 0 8:4", "stop 1 8:5"}));
        // A stop of an ended runner returns at once and releases nothing more.
        QVERIFY(runner.StopTask());
        QCOMPARE(fake.Take(), QStringList());
        // The copy was dropped: the next task is cloned afresh and starts from its first channel.
        runner.SetTask(first.get(), false);
        runner.Step();
        QCOMPARE(fake.Take(), QStringList{"open 0 7:0"});
    }

    // A runner destroyed while its thread runs ends the thread first.
    void destroyWhileRunning()
    {
        FakeWindows fake;
        std::unique_ptr<XMLTask> task(MakeTask({{{7, 0, 0}, {7, 1, 0}}}));
        auto *runner = new CProcessMonitorProject(&fake);
        runner->SetTask(task.get(), true);
        runner->StartTask();
        QTRY_VERIFY(!fake.Calls().isEmpty());
        delete runner;
        const int calls = int(fake.Calls().size());
        QTest::qWait(1200); // more than one of the runner's rounds: a deleted runner calls nothing
        QCOMPARE(int(fake.Calls().size()), calls);
    }
};

QTEST_GUILESS_MAIN(TestMonitorRunner)
#include "tst_monitor_runner.moc"
