// The program's clock at the very end of a process: threads still running while the statics are
// torn down (the log database's purge thread is one) may still ask for the time.
#include "app/Clock.h"

#include <QProcess>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {
constexpr char kChildVariable[] = "CORVANE_CLOCK_TEST_CHILD";
std::atomic<bool> g_asked{false};

// The child's side: a thread asks for the time until the process is gone, and main returns
// under it, so the statics are destroyed while it asks.
int RunAskingUntilTheEnd()
{
    std::thread([] {
        for (;;) {
            (void)Clock().NowMSecsSinceEpoch();
            g_asked.store(true);
        }
    }).detach();
    while (!g_asked.load())
        std::this_thread::yield();
    return 0;
}
} // namespace

class TestClock : public QObject
{
    Q_OBJECT

private slots:
    void theSystemClockOutlivesTheStatics()
    {
        for (int run = 0; run < 10; ++run) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(kChildVariable, QStringLiteral("1"));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(child.waitForFinished(60000));
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QCOMPARE(child.exitCode(), 0);
        }
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        return RunAskingUntilTheEnd();
    QCoreApplication app(argc, argv);
    TestClock test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_clock.moc"
