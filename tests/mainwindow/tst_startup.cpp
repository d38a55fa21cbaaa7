// The program's start-up, each scenario in a child process of its own (one application object
// per process): a refused login ends with 0 and no window; a logout restarts the program once,
// with "-Auto", after this instance has torn down; a second start hands over to the running one
// (whose window comes to the front) and ends with 123 before touching a file, or, while the
// running one is still ending, waits for its end; a crash leaves "Test.dmp"; a write past a file
// size limit or into a closed pipe fails without ending the program; the live view's layout
// comes back after a close through the close button and a new start.
#include "PromptRecorder.h"
#include "RequestSink.h"
#include "TempProgramTree.h"

#include "app/GlobalContext.h"
#include "app/PlayWindows.h"
#include "app/messages/LiveViewMessages.h"
#include "controllers/RealPlayHandle.h"
#include "mainwindow/DeviceDirectory.h"
#include "mainwindow/MainWidget.h"
#include "mainwindow/RTMonitorOption.h"
#include "mainwindow/Startup.h"
#include "store/DataCenter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char *const kScenarioVariable = "CORVANE_STARTUP_SCENARIO";

// Appends a line to the scenario's journal (a file named by the test).
void Journal(const QString &line)
{
    QFile file(qEnvironmentVariable("CORVANE_STARTUP_JOURNAL"));
    if (file.open(QIODevice::Append))
        file.write(line.toUtf8() + '\n');
}

class JournalWindow : public QWidget
{
public:
    // lingerMs: how long its destruction takes; activations: whether it notes when it becomes
    // the active window.
    explicit JournalWindow(int lingerMs, bool activations)
        : m_lingerMs(lingerMs), m_activations(activations)
    {}
    ~JournalWindow() override
    {
        if (m_lingerMs > 0) {
            // A tear-down that takes its time, as one waiting for the device logic would.
            Journal(QStringLiteral("window lingering"));
            QThread::msleep(static_cast<unsigned long>(m_lingerMs));
        }
        Journal(QStringLiteral("window destroyed"));
    }

protected:
    void changeEvent(QEvent *event) override
    {
        if (m_activations && event->type() == QEvent::ActivationChange && isActiveWindow())
            Journal(QStringLiteral("window active"));
        QWidget::changeEvent(event);
    }

private:
    int m_lingerMs;
    bool m_activations;
};

// The real main window with devices whose address takes the connection and never answers (the
// test's listener): it closes while their logins wait, and the journal stamps the moment.
int RunSilentDevices(int argc, char **argv, StartupHooks hooks)
{
    hooks.login = [] {
        CDataCenter *store = CDataCenter::GetInstance();
        if (!store->SetCurrentUser(QStringLiteral("admin")))
            return 0;
        store->LoadAll();
        return 1;
    };
    hooks.createMainWindow = [](CLanguageManage *language) -> QWidget * {
        MainWidgetOptions options;
        options.startBackup = false;
        auto *window = new CMainWidget(language, options);
        const int port = qEnvironmentVariableIntValue("CORVANE_SILENT_PORT");
        for (int i = 0; i < 4; ++i) {
            DEVICE_INFO device;
            qstrncpy(device.DevName, qPrintable(QStringLiteral("Silent %1").arg(i)),
                     sizeof device.DevName);
            qstrncpy(device.Adress, "127.0.0.1", sizeof device.Adress);
            qstrncpy(device.UserName, "admin", sizeof device.UserName);
            device.Port = port;
            window->Devices().AddDevice(device);
        }
        // The operator asks for every device at once (as a double-click on each does): while the
        // retry loop waits for one, the login model waits for another.
        CDataCenter *store = CDataCenter::GetInstance();
        std::vector<long> ids;
        for (CDeviceRef added = store->GetFirstDevice(); added; added = store->GetNextDevice())
            ids.push_back(added->ID);
        for (const long id : ids)
            CRealPlayHandle::GetInstance()->LoginDevice(id);
        // Long enough for the logins to be under way, and the retries to have begun.
        QTimer::singleShot(2500, window, [window] {
            Journal(QStringLiteral("closing at %1").arg(QDateTime::currentMSecsSinceEpoch()));
            window->close();
        });
        return window;
    };
    const int code = RunCorvane(argc, argv, hooks);
    Journal(QStringLiteral("exit %1").arg(code));
    return code;
}

// The preview scenarios' login: the administrator, with the live view restored at start.
int PreviewLogin()
{
    CDataCenter *store = CDataCenter::GetInstance();
    if (!store->SetCurrentUser(QStringLiteral("admin")))
        return 0;
    store->LoadAll();
    SYSTEM_SETTINGS settings = store->GetSystemSettings();
    settings.basic.recoverPreview = true;
    store->SetSystemSettings(settings);
    // Device 1 online, as its answered login leaves it (there is no device logic here): the
    // restore asks for the videos themselves, not for a login first.
    DEVICE_INFO device;
    if (!store->CopyDeviceInfo(1, &device))
        return 0;
    device.LoginHandle = 7;
    if (store->UpdateDevice(1, &device) != 0)
        return 0;
    store->SetDeviceState(1, DEVICE_STATE_ONLINE);
    Journal(QStringLiteral("login"));
    return 1;
}

// A live window as an answered open leaves it.
void MakeLive(int window, int device, int channel, int streamType)
{
    CGlobalContext::GetInstance()->PlayWindows()->Update(
        CPlayWindows::LIVE, window, [&](CPlayWndInfo &info) {
            info.m_nDeviceId = device;
            info.m_nChannel = channel;
            info.m_nStreamType = streamType;
            info.m_nPlayStatus = 1;
            info.m_nPlayMode = CPlayWndInfo::PLAY_LIVE;
            info.m_nPlayKind = CPlayWndInfo::KIND_ORDINARY;
        });
}

// "preview-save": the real main window (no hub) splits into 9 windows with videos in 0 and 4 and
// is closed with its close button, the question answered yes. "preview-load": the next start;
// the opens the restore posts go to the journal, then the program ends.
int RunPreviewScenario(int argc, char **argv, const QString &scenario)
{
    RequestSink posted;
    posted.CaptureGuiRequests();
    PromptRecorder prompts(1);
    StartupHooks hooks;
    hooks.serverName = qEnvironmentVariable("CORVANE_STARTUP_SERVER");
    hooks.login = PreviewLogin;
    hooks.createMainWindow = [&](CLanguageManage *language) -> QWidget * {
        MainWidgetOptions options;
        options.createHub = [] { return nullptr; };
        options.startBackup = false;
        options.cpuWidget = false;
        auto *window = new CMainWidget(language, options);
        if (scenario == QLatin1String("preview-save")) {
            QTimer::singleShot(0, window, [window] {
                window->SidePanel()->ChangeWndNum(9);
                MakeLive(0, 1, 0, 0);
                MakeLive(4, 1, 3, 1);
                auto *close = window->findChild<QAbstractButton *>(QStringLiteral("closeBtn"));
                Journal(close ? QStringLiteral("close") : QStringLiteral("no close button"));
                if (close)
                    QTest::mouseClick(close, Qt::LeftButton);
                else
                    QCoreApplication::exit(1);
            });
        } else {
            // The restore ran before the event loop (the start-up calls it once the window shows).
            QTimer::singleShot(0, [&posted] {
                for (const MODEL_MESSAGE &m : posted.Matching(CMD_OPEN_VIDEO)) {
                    const OpenVideoRequest open = OpenVideoRequest::Decode(m);
                    Journal(QStringLiteral("open window %1 device %2 channel %3 stream %4")
                                .arg(open.windowNumber)
                                .arg(open.deviceId)
                                .arg(open.channel)
                                .arg(open.streamType));
                }
                Journal(QStringLiteral("windows %1")
                            .arg(int(CGlobalContext::GetInstance()->m_nLiveWndCount)));
                QCoreApplication::exit(0);
            });
        }
        return window;
    };
    const int code = RunCorvane(argc, argv, hooks);
    Journal(QStringLiteral("exit %1 prompts %2").arg(code).arg(prompts.count()));
    return code;
}

QString ErrorName(int error)
{
    switch (error) {
    case 0:
        return QStringLiteral("no error");
    case EFBIG:
        return QStringLiteral("EFBIG");
    case EPIPE:
        return QStringLiteral("EPIPE");
    default:
        return QString::number(error);
    }
}

// Once the start-up has run: a file written past a file size limit, and a pipe whose reader has
// gone written to; the journal notes what each write met. The limit goes again after the write.
int WriteFailures()
{
    const QByteArray path =
        QFile::encodeName(qEnvironmentVariable("CORVANE_STARTUP_JOURNAL") + QStringLiteral(".big"));
    constexpr rlim_t kLimit = 64 * 1024;
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    limit.rlim_cur = kLimit;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    int error = 0;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::vector<char> block(kLimit / 4, 'x');
    for (size_t written = 0; fd >= 0 && error == 0 && written <= kLimit;) {
        const ssize_t n = ::write(fd, block.data(), block.size());
        if (n < 0)
            error = errno;
        else
            written += size_t(n);
    }
    if (fd >= 0)
        ::close(fd);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::unlink(path.constData());
    Journal(QStringLiteral("past the size limit: %1").arg(ErrorName(error)));

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return 0;
    ::close(fds[0]);
    error = ::write(fds[1], "x", 1) < 0 ? errno : 0;
    ::close(fds[1]);
    Journal(QStringLiteral("into a closed pipe: %1").arg(ErrorName(error)));
    return 0;
}

// The child's side: runs the start-up with the scenario's hooks.
int RunScenario(int argc, char **argv, const QString &scenario)
{
    if (scenario.startsWith(QLatin1String("preview-")))
        return RunPreviewScenario(argc, argv, scenario);
    if (scenario == QLatin1String("write errors")) {
        // The program as a shell starts it: both signals at their default action, which ends the
        // process (the test's own process may have set them otherwise, and that passes on).
        std::signal(SIGXFSZ, SIG_DFL);
        std::signal(SIGPIPE, SIG_DFL);
        StartupHooks hooks;
        hooks.serverName = qEnvironmentVariable("CORVANE_STARTUP_SERVER");
        hooks.login = [] {
            Journal(QStringLiteral("login"));
            return WriteFailures();
        };
        const int code = RunCorvane(argc, argv, hooks);
        Journal(QStringLiteral("exit %1").arg(code));
        return code;
    }
    StartupHooks hooks;
    hooks.serverName = qEnvironmentVariable("CORVANE_STARTUP_SERVER");
    hooks.launchDetached = [](const QString &program, const QStringList &arguments) {
        Journal(
            QStringLiteral("launch %1 %2").arg(QFileInfo(program).fileName(), arguments.join(' ')));
        return true;
    };
    if (scenario == QLatin1String("silent devices"))
        return RunSilentDevices(argc, argv, hooks);
    hooks.createMainWindow = [scenario](QObject *) -> QWidget * {
        Journal(QStringLiteral("window created"));
        auto *window = new JournalWindow(scenario == QLatin1String("linger") ? 3000 : 0,
                                         scenario == QLatin1String("serve"));
        if (scenario == QLatin1String("logout")) {
            QTimer::singleShot(0, [] { QCoreApplication::exit(kRestartExitCode); });
        } else if (scenario == QLatin1String("close")) {
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        } else if (scenario == QLatin1String("linger")) {
            QTimer::singleShot(0, [] {
                Journal(QStringLiteral("closing"));
                QCoreApplication::exit(0);
            });
        } else if (scenario == QLatin1String("serve")) {
            // Another window of the desktop in front, with the focus.
            QTimer::singleShot(0, [window] {
                auto *cover = new QWidget;
                cover->setAttribute(Qt::WA_DeleteOnClose);
                QObject::connect(window, &QObject::destroyed, cover, &QWidget::close);
                cover->show();
                cover->activateWindow();
                QTimer::singleShot(200, [] { Journal(QStringLiteral("serving")); });
            });
        }
        return window;
    };
    hooks.login = [scenario]() {
        Journal(QStringLiteral("login"));
        if (scenario == QLatin1String("crash"))
            std::raise(SIGSEGV);
        return scenario == QLatin1String("refuse") ? 0 : 1;
    };
    const int code = RunCorvane(argc, argv, hooks);
    Journal(QStringLiteral("exit %1").arg(code));
    return code;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT
    QString m_journal;
    QString m_server;

    QStringList JournalLines() const
    {
        QFile file(m_journal);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    QProcess *Start(const QString &scenario, const QStringList &arguments = {})
    {
        auto *process = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kScenarioVariable, scenario);
        env.insert("CORVANE_STARTUP_JOURNAL", m_journal);
        env.insert("CORVANE_STARTUP_SERVER", m_server);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(QCoreApplication::applicationFilePath(), arguments);
        return process;
    }

    int Run(const QString &scenario, const QStringList &arguments = {})
    {
        QProcess *process = Start(scenario, arguments);
        if (!process->waitForFinished(60000))
            return -1000;
        if (process->exitStatus() == QProcess::NormalExit)
            return process->exitCode();
        // A crash the scenario did not ask for: its dump says where, in the test's output.
        QFile dump(m_tree.path("bin/Test.dmp"));
        if (scenario != QLatin1String("crash") && dump.open(QIODevice::ReadOnly))
            qWarning("%s crashed:\n%s", qPrintable(scenario), dump.readAll().constData());
        return -process->exitCode();
    }

private slots:
    void init()
    {
        QVERIFY(m_tree.isValid());
        m_journal = m_tree.path("journal.txt");
        QFile::remove(m_journal);
        m_server = m_tree.path("instance.sock");
    }

    void refusedLoginEndsWithoutWindow()
    {
        QCOMPARE(Run("refuse"), 0);
        QCOMPARE(JournalLines(), QStringList({"login", "exit 0"}));
    }

    void closeEndsWithZeroAndNoRestart()
    {
        QCOMPARE(Run("close"), 0);
        QCOMPARE(JournalLines(),
                 QStringList({"login", "window created", "window destroyed", "exit 0"}));
    }

    // Exactly one detached start with "-Auto", after the window is gone.
    void logoutRestartsOnceAfterTearDown()
    {
        // A process ends with 8 bits of its code: 773 leaves as 5; the journal shows the loop's own.
        QCOMPARE(Run("logout"), kRestartExitCode & 0xFF);
        const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        QCOMPARE(JournalLines(), QStringList({"login", "window created", "window destroyed",
                                              "launch " + program + " -Auto", "exit 773"}));
    }

    // A second start without arguments hands over and ends with 123 before it touches any
    // file; the running instance's window comes back in front of the window that covered it and
    // takes the focus.
    void secondStartHandsOver()
    {
        QProcess *first = Start("serve");
        QTRY_VERIFY_WITH_TIMEOUT(JournalLines().contains("serving"), 30000);
        const QStringList before =
            QDir(m_tree.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const QDateTime configTime = QFileInfo(m_tree.path("User/Config.ini")).lastModified();

        QCOMPARE(Run("refuse", {}), CMyApplicationHandOverCode());
        QStringList lines = JournalLines();
        QCOMPARE(lines.count("login"), 1); // only the first instance logged in
        QCOMPARE(QDir(m_tree.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QCOMPARE(QFileInfo(m_tree.path("User/Config.ini")).lastModified(), configTime);
        QTRY_VERIFY_WITH_TIMEOUT(
            JournalLines().mid(JournalLines().indexOf("serving")).contains("window active"), 5000);

        first->kill();
        first->waitForFinished();
    }

    // A start with arguments passes through the running instance and starts on its own, and
    // leaves the instance's name to it: a later plain start still reaches the first instance.
    void startWithArgumentsLeavesTheRunningInstanceReachable_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("-Auto") << QStringList{"-Auto"};
        QTest::newRow("-Auto and a word") << QStringList{"-Auto", "x"};
        QTest::newRow("two arguments") << QStringList{"x", "y"};
    }
    void startWithArgumentsLeavesTheRunningInstanceReachable()
    {
        QFETCH(QStringList, arguments);
        QProcess *first = Start("serve");
        QTRY_VERIFY_WITH_TIMEOUT(JournalLines().contains("serving"), 30000);
        QCOMPARE(Run("close", arguments), 0);
        QCOMPARE(JournalLines().count("login"), 2);
        QVERIFY(QFileInfo::exists(m_server));
        QCOMPARE(Run("refuse", {}), CMyApplicationHandOverCode());
        QCOMPARE(JournalLines().count("login"), 2);
        first->kill();
        first->waitForFinished();
    }

    // A start while the running instance is still tearing down (its window gone) neither hands
    // over to it nor runs beside it: it waits until that process has ended, then starts.
    void startWhileAnInstanceEndsWaitsForItsEnd()
    {
        QProcess *first = Start("linger");
        QTRY_VERIFY_WITH_TIMEOUT(JournalLines().contains("window lingering"), 30000);
        QCOMPARE(Run("refuse", {}), 0);
        QVERIFY(first->waitForFinished(30000));
        QCOMPARE(JournalLines(),
                 QStringList({"login", "window created", "closing", "window lingering",
                              "window destroyed", "exit 0", "login", "exit 0"}));
    }

    // Devices whose address takes the connection and never says a word (a loopback listener that
    // never accepts: the system completes the connections) hold their logins until the wait for
    // the device's greeting runs out. Closing the window abandons those logins: the process has
    // ended within 5 s of the close.
    void closeWithUnansweringDevicesEndsSoon()
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(listener >= 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        QCOMPARE(::bind(listener, reinterpret_cast<sockaddr *>(&address), length), 0);
        QCOMPARE(::listen(listener, 64), 0);
        QCOMPARE(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
        qputenv("CORVANE_SILENT_PORT", QByteArray::number(ntohs(address.sin_port)));

        QProcess *program = Start("silent devices");
        const bool finished = program->waitForFinished(120000);
        const qint64 ended = QDateTime::currentMSecsSinceEpoch();
        ::close(listener);
        QVERIFY(finished);
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 0);
        const QStringList lines = JournalLines();
        const QStringList closing = lines.filter(QRegularExpression("^closing at \\d+$"));
        QCOMPARE(closing.size(), 1);
        const qint64 closedAt = closing.first().mid(11).toLongLong();
        QVERIFY2(ended - closedAt < 5000,
                 qPrintable(QStringLiteral("the process ended %1 ms after the window closed")
                                .arg(ended - closedAt)));
        QCOMPARE(lines.last(), QStringLiteral("exit 0"));
    }

    // The layout saved when the program ends through its close button comes back at the next
    // start: the split and exactly the two live windows, each asked for again as it was.
    void previewComesBackAfterACloseAndAStart()
    {
        QVERIFY(m_tree.writeFile(
            "User/admin/data.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<GlobalID ID=\"2\" />\n"
            "<OrgInfo>\n    <Org ID=\"0\" OrgID=\"0\" OrgName=\"Root\" />\n</OrgInfo>\n"
            "<DeviceInfo>\n    <Device ID=\"1\" bIp=\"0\" MAC=\"\" DevName=\"Dock\" "
            "Adress=\"127.0.0.1\" Port=\"34567\" UserName=\"admin\" PassWord=\"\" "
            "TotalChannel=\"4\" DigitChannel=\"0\" AlarmChannel=\"4\" DevFac=\"0\" "
            "DevType=\"1\" OrgID=\"0\" />\n</DeviceInfo>\n"));
        QFile::remove(m_tree.path("User/admin/preview.xml"));
        QCOMPARE(Run("preview-save"), 0);
        QCOMPARE(JournalLines(), QStringList({"login", "close", "exit 0 prompts 1"}));
        QVERIFY(QFile::exists(m_tree.path("User/admin/preview.xml")));

        QFile::remove(m_journal);
        QCOMPARE(Run("preview-load"), 0);
        QCOMPARE(JournalLines(), QStringList({"login", "open window 0 device 1 channel 0 stream 0",
                                              "open window 4 device 1 channel 3 stream 1",
                                              "windows 9", "exit 0 prompts 0"}));
    }

    // Under a file size limit (`ulimit -f`), or writing to a terminal pipe that has closed
    // (`Corvane3 | head`), a write fails with its error for the program to handle: neither ends
    // it, although both signals end a process by default.
    void failedWritesDoNotEndTheProgram()
    {
        QCOMPARE(Run("write errors"), 0);
        QCOMPARE(JournalLines(), QStringList({"login", "past the size limit: EFBIG",
                                              "into a closed pipe: EPIPE", "exit 0"}));
    }

    // A crash after start-up leaves the dump in the program directory (the current one).
    void crashLeavesTheDump()
    {
        const QString dump = m_tree.path("bin/Test.dmp");
        QFile::remove(dump);
        QVERIFY(m_tree.writeFile("bin/Test.dmp", "old"));
        QCOMPARE(Run("crash"), -SIGSEGV);
        QFile file(dump);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.startsWith("Corvane3 crash dump\nsignal: 11\n"));
        QVERIFY(text.contains("backtrace:"));
    }

private:
    static int CMyApplicationHandOverCode() { return 123; }
    TempProgramTree m_tree;
};

int main(int argc, char **argv)
{
    const QString scenario = qEnvironmentVariable(kScenarioVariable);
    if (!scenario.isEmpty())
        return RunScenario(argc, argv, scenario);
    QCoreApplication app(argc, argv);
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_startup.moc"
