// Orbek, the backup program. Started by the client after a login as
//   Orbek <user name> TimeRecord|NoTimeRecord
// with ORBEK_COMMAND_TOKEN (required: the secret every command line must carry) and
// ORBEK_COMMAND_PORT (optional, default 9800) in its environment. It reads the user's storage
// plan from ../User/<user>/backup.xml and backupPeriod.xml, records the plan's cameras in each
// time section, and records the channels whose alarm linkage (alarmlink.xml) asks for recording
// when their devices report the alarm, paused or not. It logs to log/Orbek.log beside itself,
// and ends on the quit command, or on SIGTERM (also sent when the client that started it has
// gone) after finishing and indexing its files. When recording stops by itself (no room, a file
// that cannot be written), a stop for room cuts a recording short, recording goes on after a
// stop for room it told of, or a camera is left out because its stream waits for its decode
// password, it writes a notice line (app/BackupNotice.h) on its standard output for the client.
#include "OrbekLog.h"
#include "OrbekServer.h"
#include "app/ProgramDir.h"
#include "store/UserNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const quint16 kDefaultPort = 9800;

// SIGTERM reaches the event loop through this pair: the handler only writes a byte.
int g_termPair[2] = {-1, -1};

void OnTerm(int)
{
    const char byte = 1;
    const ssize_t ignored = ::write(g_termPair[1], &byte, 1);
    (void)ignored;
}

// Qt's log records (those of the client layers Orbek is built on, and the adapter's and play
// library's lines they pass on) go to Orbek's log, not to the terminal of whoever started it.
// Any thread: a log of its own (the file opened for appending a second time), under a lock.
QMutex g_recordLock;
COrbekLog *g_recordLog = nullptr;

void LogRecord(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    QMutexLocker lock(&g_recordLock);
    if (g_recordLog) {
        const char *category = context.category ? context.category : "default";
        g_recordLog->Write(QStringLiteral("%1: %2").arg(QLatin1String(category), message));
    }
}

int Fail(const QString &text, int code)
{
    QTextStream(stderr) << "Orbek: " << text << "\n";
    return code;
}

} // namespace

int main(int argc, char *argv[])
{
    // The program belongs to the client that started it: a client that ends without the quit
    // command (a crash) takes it along instead of leaving it holding the port.
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        return 0;
    // Recording that stops by itself is told to the client on the standard output, which it
    // reads; a client that is gone makes the write fail instead of ending the program. A file
    // size limit (ulimit -f) makes a write past it fail (EFBIG), which ends that camera's file
    // (indexed) and is told, instead of killing the program with its files unindexed; the log
    // past the limit is only cut short.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);

    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2)
        return Fail(QStringLiteral("usage: Orbek <user name> TimeRecord|NoTimeRecord"), 2);

    const QByteArray token = qgetenv("ORBEK_COMMAND_TOKEN");
    if (token.isEmpty() || token.contains(' ') || token.contains('\n'))
        return Fail(
            QStringLiteral(
                "ORBEK_COMMAND_TOKEN is not set; commands could not be told from strangers'"),
            2);

    quint16 port = kDefaultPort;
    const QByteArray portText = qgetenv("ORBEK_COMMAND_PORT");
    if (!portText.isEmpty()) {
        bool ok = false;
        const uint value = portText.toUInt(&ok);
        if (!ok || value == 0 || value > 65535)
            return Fail(QStringLiteral("ORBEK_COMMAND_PORT is not a port number"), 2);
        port = static_cast<quint16>(value);
    }

    const QString userName = args.at(1);
    if (!IsSafeUserName(userName))
        return Fail(QStringLiteral("the user name cannot name a user folder"), 2);
    const bool timeRecord = args.size() > 2 && args.at(2) == QLatin1String("TimeRecord");

    QDir::setCurrent(ProgramDirectory());
    COrbekLog log(ProgramDirectory() + QStringLiteral("/log/Orbek.log"));
    COrbekLog recordLog(log.Path());
    {
        QMutexLocker lock(&g_recordLock);
        g_recordLog = &recordLog;
    }
    qInstallMessageHandler(&LogRecord);
    struct RecordLogEnd
    {
        ~RecordLogEnd()
        {
            QMutexLocker lock(&g_recordLock);
            g_recordLog = nullptr;
        }
    } recordLogEnd;
    const QString folder = UserFolderOf(StoredUserName(userName));
    log.Write(QStringLiteral("Orbek started for user %1 (pid %2)")
                  .arg(userName)
                  .arg(QCoreApplication::applicationPid()));
    if (!QFileInfo(folder).isDir())
        log.Write(QStringLiteral("the user has no folder below ../User; the plan is empty"));

    // A termination ends the event loop like the quit command, so the open files are finished
    // and entered in the record index instead of being left unlisted.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_termPair) == 0) {
        auto *notifier = new QSocketNotifier(g_termPair[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [&log] {
            log.Write(QStringLiteral("terminated"));
            QCoreApplication::quit();
        });
        struct sigaction action = {};
        action.sa_handler = OnTerm;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
    }

    COrbekServer server(token, folder, timeRecord, &log);
    server.Recorder().SetNoticeSink([](const BackupNoticeInfo &notice) {
        const QByteArray line = BackupNoticeLine(notice);
        if (line.isEmpty())
            return;
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
    });
    if (!server.Start(port))
        return Fail(QStringLiteral("cannot listen on 127.0.0.1:%1").arg(port), 3);
    const int code = app.exec();
    server.Recorder().Run(false);
    log.Write(QStringLiteral("Orbek ended"));
    return code;
}
