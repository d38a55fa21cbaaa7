// The backup program Orbek as the client meets it: started with a user name, a token and a test
// port, it answers the command lines on 127.0.0.1, obeys only lines that carry its token, logs
// the user's plan and its sections as they come, and ends on the quit command.
#include "TempProgramTree.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

// The one secret of the test: Start hands it to the program through the environment and Command
// puts it in front of each line. Its 32 characters matter to the row that sends only the first 16
// of them.
const QByteArray kToken = "5f2c9a0e4b7d1c3a8e6f0b2d4c6a8e10";

// A non-empty CORVANE_DIST_DIR at run time wins over the directory compiled into the test; an
// empty one counts as unset.
QString OrbekPath()
{
    QString dist = QString::fromLocal8Bit(qgetenv("CORVANE_DIST_DIR"));
    if (dist.isEmpty())
        dist = QStringLiteral(CORVANE_TEST_DIST_DIR);
    return dist + QStringLiteral("/bin/Orbek");
}

// Listening on port 0 lets the system pick an unused port. The probe closes on return, which frees
// the number for the program. If listening fails, serverPort gives 0, and init stops the test on
// that.
quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Connects and hangs up without sending anything, so the program must put up with such connections
// while a test polls for its port. The short limit keeps each round of polling brief.
bool CanConnect(quint16 port)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    return s.waitForConnected(200);
}

// Sends the bytes on a fresh connection and returns the answer line, or "<closed>" when the
// program closes the connection without answering. The limits only guard against a hang:
// generous for a loaded machine under a sanitizer.
QByteArray Exchange(quint16 port, const QByteArray &bytes)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(30000))
        return "<no connection>";
    s.write(bytes);
    s.flush();
    QElapsedTimer timer;
    timer.start();
    // Waits in slices of 100 ms until a whole line is there, the other side has closed or the time
    // is up. The buffer is looked at once more afterwards, so an answer followed at once by a
    // close still counts; anything short of a whole line comes back as "<closed>".
    while (!s.canReadLine() && s.state() == QAbstractSocket::ConnectedState &&
           timer.elapsed() < 30000)
        s.waitForReadyRead(100);
    return s.canReadLine() ? s.readLine() : QByteArray("<closed>");
}

QByteArray Command(const char *command)
{
    return kToken + ' ' + command + '\n';
}

// Each day runs from second 0 to 86400, so a section is in force at whatever moment the test
// happens to run.
const QByteArray kPeriodsAllWeek =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<BackupManager><Weeks>"
    "<Week WeekNo=\"0\"><Period Status=\"2\" StartTime=\"0\" EndTime=\"86400\" /></Week>"
    "<Week WeekNo=\"1\"><Period Status=\"2\" StartTime=\"0\" EndTime=\"86400\" /></Week>"
    "<Week WeekNo=\"2\"><Period Status=\"2\" StartTime=\"0\" EndTime=\"86400\" /></Week>"
    "<Week WeekNo=\"3\"><Period Status=\"2\" StartTime=\"0\" EndTime=\"86400\" /></Week>"
    "<Week WeekNo=\"4\"><Period Status=\"2\" StartTime=\"0\" EndTime=\"86400\" /></Week>"
    "<Week WeekNo=\"5\"><Period Status=\"2\" StartTime=\"0\" EndTime=\"86400\" /></Week>"
    "<Week WeekNo=\"6\"><Period Status=\"2\" StartTime=\"0\" EndTime=\"86400\" /></Week>"
    "</Weeks></BackupManager>\n";

// The packet time of 45 differs from the 20 the test puts in Config.ini, so the logged number
// tells which file it came from.
QByteArray Plan(const QByteArray &channels)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<BackupManager>"
           "<Maininfo Name=\"\" PacketTime=\"45\" Cover=\"0\" Reservetime=\"5\" "
           "Linkpackettime=\"10\" />"
           "<ChannelS>" +
           channels + "</ChannelS></BackupManager>\n";
}

} // namespace

// Each test function gets a fresh tree, port and process: init prepares the first two, the test
// itself calls Start, and cleanup ends the process before the tree goes. Once Start returns, the
// port may not be open yet, so tests that talk to the program first poll CanConnect.
class TestOrbekProgram : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempProgramTree> m_tree;
    std::unique_ptr<QProcess> m_orbek;
    quint16 m_port = 0;

    // Reads the file anew on each call, so polling sees new lines. A log that does not exist yet
    // reads as empty. Lines from earlier steps stay in it, so a later check needs a text that no
    // earlier step has written.
    QString Log() const
    {
        QFile f(m_tree->binDir() + QStringLiteral("/log/Orbek.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    bool Start(const QStringList &arguments, const QByteArray &token = kToken)
    {
        m_orbek.reset(new QProcess);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A token inherited from the environment of the test run would otherwise reach the
        // program, and the case without a token would not be tested.
        env.remove(QStringLiteral("ORBEK_COMMAND_TOKEN"));
        if (!token.isEmpty())
            env.insert(QStringLiteral("ORBEK_COMMAND_TOKEN"), QString::fromLatin1(token));
        env.insert(QStringLiteral("ORBEK_COMMAND_PORT"), QString::number(m_port));
        m_orbek->setProcessEnvironment(env);
        m_orbek->setProcessChannelMode(QProcess::ForwardedChannels);
        m_orbek->start(OrbekPath(), arguments);
        return m_orbek->waitForStarted(10000);
    }

    bool Running() const { return m_orbek && m_orbek->state() == QProcess::Running; }

private slots:
    void init()
    {
        m_tree.reset(new TempProgramTree(TempProgramTree::Empty));
        QVERIFY(m_tree->isValid());
        QVERIFY(QFile::exists(OrbekPath()));
        m_port = FreePort();
        QVERIFY(m_port != 0);
    }

    void cleanup()
    {
        // Qt Test calls this after a failed test as well, when the program may still be running
        // and holding its port and log.
        if (m_orbek) {
            m_orbek->kill();
            m_orbek->waitForFinished(30000);
            m_orbek.reset();
        }
        m_tree.reset();
    }

    void answersEveryCommandAndEndsOnQuit()
    {
        QVERIFY(Start({"admin", "TimeRecord"}));
        QTRY_VERIFY_WITH_TIMEOUT(CanConnect(m_port), 10000);

        QCOMPARE(Exchange(m_port, Command("qprocess::pause")), QByteArray("qprocess::pause\n"));
        // The answer to start depends on the state: after the pause above it is "resum", and once
        // running, start and resum are both answered with "start".
        QCOMPARE(Exchange(m_port, Command("qprocess::start")), QByteArray("qprocess::resum\n"));
        QCOMPARE(Exchange(m_port, Command("qprocess::start")), QByteArray("qprocess::start\n"));
        QCOMPARE(Exchange(m_port, Command("qprocess::resum")), QByteArray("qprocess::start\n"));
        QCOMPARE(Exchange(m_port, Command("qprocess::restart")), QByteArray("qprocess::restart\n"));
        QVERIFY(Running());
        QCOMPARE(Exchange(m_port, Command("qprocess::quite")), QByteArray("qprocess::quite\n"));
        QVERIFY(m_orbek->waitForFinished(30000));
        QCOMPARE(m_orbek->exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_orbek->exitCode(), 0);
        QVERIFY(Log().contains("quit"));
    }

    void onlyLinesWithTheTokenAreObeyed_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("no token") << QByteArray("qprocess::quite\n");
        QTest::newRow("other token")
            << QByteArray("0123456789abcdef0123456789abcdef qprocess::quite\n");
        QTest::newRow("part of the token") << kToken.left(16) + " qprocess::quite\n";
        // The right token with no command after it, so this line can fail on the command instead
        // of the token.
        QTest::newRow("token alone") << kToken + "\n";
        // There is no newline in these 4000 bytes, so the program has to give up on the line
        // before its end arrives.
        QTest::newRow("endless line") << QByteArray(4000, 'q');
    }

    void onlyLinesWithTheTokenAreObeyed()
    {
        QFETCH(QByteArray, line);
        QVERIFY(Start({"admin", "TimeRecord"}));
        QTRY_VERIFY_WITH_TIMEOUT(CanConnect(m_port), 10000);

        QCOMPARE(Exchange(m_port, line), QByteArray("<closed>"));
        QVERIFY(Running());
        // Either text will do, because the rows can be turned away for the token or for the
        // command.
        QVERIFY2(Log().contains("refused") || Log().contains("unknown command"), qPrintable(Log()));
        // The client's own lines still work.
        QCOMPARE(Exchange(m_port, Command("qprocess::pause")), QByteArray("qprocess::pause\n"));
    }

    // A termination (also what the program gets when its client has gone) ends it cleanly.
    void endsCleanlyOnTerminate()
    {
        QVERIFY(Start({"admin", "TimeRecord"}));
        QTRY_VERIFY_WITH_TIMEOUT(CanConnect(m_port), 10000);
        m_orbek->terminate();
        QVERIFY(m_orbek->waitForFinished(30000));
        // On Unix terminate sends SIGTERM, which would count as a crash exit if the program left
        // it unhandled.
        QCOMPARE(m_orbek->exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_orbek->exitCode(), 0);
        QVERIFY2(Log().contains("terminated") && Log().contains("Orbek ended"), qPrintable(Log()));
    }

    void refusesToRunWithoutAToken()
    {
        QVERIFY(Start({"admin", "TimeRecord"}, QByteArray()));
        QVERIFY(m_orbek->waitForFinished(30000));
        QCOMPARE(m_orbek->exitCode(), 2);
        QVERIFY(!CanConnect(m_port));
    }

    void endsWhenThePortIsTaken()
    {
        QTcpServer holder;
        // Takes the port that init found free and keeps it until the test returns, so the program
        // cannot listen there. Its exit code 3 differs from the 2 for a missing token.
        QVERIFY(holder.listen(QHostAddress::LocalHost, m_port));
        QVERIFY(Start({"admin", "TimeRecord"}));
        QVERIFY(m_orbek->waitForFinished(30000));
        QCOMPARE(m_orbek->exitCode(), 3);
    }

    // The user's folder is found whatever the case of the name the client passes; sections
    // are logged as they begin and end, by the start, pause and restart commands; cameras that
    // cannot be recorded are named.
    void logsThePlanAndItsSections()
    {
        QVERIFY(m_tree->writeFile(
            "User/Operator/backup.xml",
            Plan("<Channel DevID=\"7\" ChannelNo=\"3\" Name=\"Channel3\" channeltype=\"2\" />")));
        QVERIFY(m_tree->writeFile("User/Operator/backupPeriod.xml", kPeriodsAllWeek));
        // The System page's file length holds over the plan's packet time.
        QVERIFY(m_tree->writeFile("User/Operator/Config.ini", "[Storage]\nTimePackInterval=20\n"));
        // The folder was written as "Operator" and the name is passed as "operator". With
        // "NoTimeRecord" nothing begins by itself, although a section is in force all week.
        QVERIFY(Start({"operator", "NoTimeRecord"}));
        QTRY_VERIFY_WITH_TIMEOUT(CanConnect(m_port), 10000);

        QVERIFY2(Log().contains(
                     "plan: 1 channel(s) (device 7 Channel3); packing every 20, overwrite off"),
                 qPrintable(Log()));
        QVERIFY(!Log().contains("begins"));
        QVERIFY2(
            Log().contains(
                "device 7 Channel3: the device is not in the user's device list; not recorded"),
            qPrintable(Log()));

        // The very first start is already answered with "resum": the program began in the paused
        // state.
        QCOMPARE(Exchange(m_port, Command("qprocess::start")), QByteArray("qprocess::resum\n"));
        QTRY_VERIFY2(Log().contains("begins: recording 1 channel(s) (device 7 Channel3), a file "
                                    "every 20 minutes, overwrite off"),
                     qPrintable(Log()));

        QCOMPARE(Exchange(m_port, Command("qprocess::pause")), QByteArray("qprocess::pause\n"));
        // Looked at once, without polling: the pause must be in the log by the time its answer
        // arrives.
        QVERIFY2(Log().contains("paused: section") &&
                     Log().contains("ends: recording of 1 channel(s) (device 7 Channel3) stops"),
                 qPrintable(Log()));

        // A changed plan is read on restart; while paused nothing begins.
        QVERIFY(m_tree->writeFile(
            "User/Operator/backup.xml",
            Plan("<Channel DevID=\"7\" ChannelNo=\"3\" Name=\"Channel3\" channeltype=\"2\" />"
                 "<Channel DevID=\"8\" ChannelNo=\"1\" Name=\"Port1\" channeltype=\"3\" />")));
        QCOMPARE(Exchange(m_port, Command("qprocess::restart")), QByteArray("qprocess::restart\n"));
        QVERIFY2(Log().contains("plan: 2 channel(s) (device 7 Channel3, device 8 Port1)"),
                 qPrintable(Log()));
        QVERIFY2(Log().contains("device 8 Port1: not a video channel; not recorded"),
                 qPrintable(Log()));
        // The line about recording 1 channel is still in the log from before, so only the count of
        // 2 would show a section begun during the pause.
        QVERIFY(!Log().contains("begins: recording 2"));

        QCOMPARE(Exchange(m_port, Command("qprocess::start")), QByteArray("qprocess::resum\n"));
        QTRY_VERIFY2(
            Log().contains("begins: recording 2 channel(s) (device 7 Channel3, device 8 Port1)"),
            qPrintable(Log()));

        QCOMPARE(Exchange(m_port, Command("qprocess::quite")), QByteArray("qprocess::quite\n"));
        QVERIFY(m_orbek->waitForFinished(30000));
        // The section was still recording when the quit command came, so its end has to be logged
        // under "quit".
        QVERIFY2(Log().contains("quit: section"), qPrintable(Log()));
    }
};

QTEST_GUILESS_MAIN(TestOrbekProgram)
#include "tst_orbek_program.moc"
