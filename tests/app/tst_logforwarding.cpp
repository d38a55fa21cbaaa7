// Qt log records of the program's categories reach the file logger's registry and, after it,
// the handler that was installed before (the standard error stream in the program).
#include "TempProgramTree.h"
#include "app/FileLogger.h"
#include "app/LogCategories.h"

#include <QtTest>

#include <mutex>
#include <vector>

namespace {

// Sends records through Qt's logging macros and checks both ends of the forwarding: a capturing
// handler in the logger's registry, and a plain message handler standing where the terminal output
// would be. Each test adds the capture, installs the plain handler, then the forwarding on top of
// it, logs, and undoes all this before it checks. The registry, Qt's message handler and the list
// of earlier messages are shared by the whole process, so what one test leaves behind would reach
// the next.
struct Seen
{
    int level;
    std::string message;
};

class CapturingHandler : public CLogHandler
{
public:
    CapturingHandler() : CLogHandler(LOG_ALL, false) {}
    bool Publish(LOG_RECORD &record) override
    {
        // The tests take the same lock to read the list, so Publish may be called from another
        // thread.
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back({record.level, record.message});
        return true;
    }
    std::mutex mutex;
    std::vector<Seen> seen;
};

QStringList g_earlier; // what reached the handler installed before the forwarding

// Qt takes a bare function pointer with no context argument, hence the global list it fills.
void Earlier(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_earlier << message;
}

} // namespace

class TestLogForwarding : public QObject
{
    Q_OBJECT

private slots:
    void recordsReachTheFileLoggerAndStderr();
    void fileOnlyKeepsTheTerminalQuiet();
};

void TestLogForwarding::recordsReachTheFileLoggerAndStderr()
{
    TempProgramTree tree(TempProgramTree::Empty); // the registry's own files go below it
    QVERIFY(tree.isValid());
    CapturingHandler capture;
    QCOMPARE(CLogRegistry::GetInstance()->AddHandler(&capture), 1);
    // Has to come before InstallLogForwarding, which passes records on to the handler it finds in
    // place.
    const QtMessageHandler before = qInstallMessageHandler(&Earlier);
    InstallLogForwarding();
    QLoggingCategory::setFilterRules(QStringLiteral("corvane.media.debug=false"));

    qCWarning(lcStore) << "data.xml not written";
    qCDebug(lcLogin) << "device 3 logged out";
    qCDebug(lcMedia) << "switched off";

    // Undone before the checks, because a failing QCOMPARE returns from the function at once and
    // would skip it.
    qInstallMessageHandler(before);
    QLoggingCategory::setFilterRules(QString());
    // The capture is a local object, so it is taken out of the registry before the registry is
    // released.
    for (int slot = 0; slot < CLogRegistry::kMaxHandlers; ++slot)
        if (CLogRegistry::GetInstance()->GetHandler(slot) == &capture)
            CLogRegistry::GetInstance()->TakeHandler(slot);
    CLogRegistry::ReleaseInstance();

    std::lock_guard<std::mutex> lock(capture.mutex);
    QCOMPARE(int(capture.seen.size()), 2);
    QCOMPARE(capture.seen[0].level, int(LOG_WARNING));
    QCOMPARE(QString::fromStdString(capture.seen[0].message),
             QStringLiteral("corvane.store: data.xml not written"));
    QCOMPARE(capture.seen[1].level, int(LOG_FINE));
    QCOMPARE(QString::fromStdString(capture.seen[1].message),
             QStringLiteral("corvane.device.login: device 3 logged out"));
    // The earlier handler gets the bare text, while the logger's copy has the category in front,
    // as in "corvane.store: data.xml not written".
    QCOMPARE(g_earlier, QStringList({QStringLiteral("data.xml not written"),
                                     QStringLiteral("device 3 logged out")}));
}

// The program's default: records reach the log file, nothing reaches the terminal; the
// environment can ask for the terminal again.
void TestLogForwarding::fileOnlyKeepsTheTerminalQuiet()
{
    // The variable may be set in the shell that runs the test, so it is cleared first.
    qunsetenv("CORVANE_LOG_CONSOLE");
    QVERIFY(LogEchoFromEnvironment() == LogEcho::FileOnly);
    qputenv("CORVANE_LOG_CONSOLE", "0");
    QVERIFY(LogEchoFromEnvironment() == LogEcho::FileOnly);
    qputenv("CORVANE_LOG_CONSOLE", "1");
    QVERIFY(LogEchoFromEnvironment() == LogEcho::Terminal);
    qunsetenv("CORVANE_LOG_CONSOLE");

    TempProgramTree tree(TempProgramTree::Empty);
    QVERIFY(tree.isValid());
    CapturingHandler capture;
    QCOMPARE(CLogRegistry::GetInstance()->AddHandler(&capture), 1);
    // Still holds the messages of the previous test.
    g_earlier.clear();
    const QtMessageHandler before = qInstallMessageHandler(&Earlier);
    InstallLogForwarding(LogEcho::FileOnly);

    qCDebug(lcTrace) << "send------ptz";
    qCWarning(lcPlayLib) << "error while decoding";

    // Goes back to echoing, so that the quiet mode does not outlast this test.
    InstallLogForwarding(LogEcho::Terminal);
    qInstallMessageHandler(before);
    for (int slot = 0; slot < CLogRegistry::kMaxHandlers; ++slot)
        if (CLogRegistry::GetInstance()->GetHandler(slot) == &capture)
            CLogRegistry::GetInstance()->TakeHandler(slot);
    CLogRegistry::ReleaseInstance();

    std::lock_guard<std::mutex> lock(capture.mutex);
    QCOMPARE(int(capture.seen.size()), 2);
    QCOMPARE(QString::fromStdString(capture.seen[0].message),
             QStringLiteral("corvane.trace: send------ptz"));
    QCOMPARE(QString::fromStdString(capture.seen[1].message),
             QStringLiteral("corvane.media.playlib: error while decoding"));
    QCOMPARE(g_earlier, QStringList());
}

QTEST_GUILESS_MAIN(TestLogForwarding)
#include "tst_logforwarding.moc"
