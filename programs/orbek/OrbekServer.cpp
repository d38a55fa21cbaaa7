/*
 * Lets a local client switch timed recording by text commands and runs or stops the recorder as
 * the plan's sections come and go. A received line passes the token check and becomes a code that
 * HandleCommand carries out; beside that, a one-second timer calls slot_CheckSchedule. Both paths
 * share m_bRecording, which says whether timed recording is wanted, and m_active, the section last
 * logged as begun. The plan has to be loaded before the first check, as Start does.
 */
#include "OrbekServer.h"

#include "OrbekLog.h"
#include "app/Clock.h"
#include "app/GlobalFunc.h"
#include "app/UserPassword.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHostAddress>
#include <QTcpSocket>

namespace {

// A command line is short; a peer that sends more without a line feed is not the client.
const qint64 kMaxLine = 256;

// The numbers have to agree with those of the two Qprocess helpers; slot_ReadCommands takes a
// negative code as unknown.
enum { CMD_START = 0, CMD_PAUSE = 1, CMD_RESUME = 2, CMD_QUIT = 3, CMD_RESTART = 4 };

// Compares in time independent of where the texts differ; an empty token matches nothing.
bool SameToken(const QByteArray &a, const QByteArray &b)
{
    return !a.isEmpty() && SameBytes(a, b);
}

QString PeerText(const QTcpSocket *socket)
{
    return QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
}

} // namespace

COrbekServer::COrbekServer(const QByteArray &token, const QString &userFolder, bool timeRecord,
                           COrbekLog *log, QObject *parent)
    : QObject(parent), m_token(token), m_strUserFolder(userFolder), m_bRecording(timeRecord),
      m_pLog(log), m_recorder(log)
{
    connect(&m_server, &QTcpServer::newConnection, this, &COrbekServer::slot_NewConnection);
    connect(&m_timer, &QTimer::timeout, this, &COrbekServer::slot_CheckSchedule);
}

bool COrbekServer::Start(quint16 port)
{
    // The plan is told before the port opens, so whoever reaches the program finds it read.
    LoadPlan();
    if (!m_server.listen(QHostAddress::LocalHost, port)) {
        m_pLog->Write(QStringLiteral("cannot listen on 127.0.0.1:%1: %2")
                          .arg(port)
                          .arg(m_server.errorString()));
        return false;
    }
    m_pLog->Write(QStringLiteral("listening on 127.0.0.1:%1; timed recording %2")
                      .arg(m_server.serverPort())
                      .arg(m_bRecording ? QStringLiteral("on") : QStringLiteral("off")));
    m_timer.start(1000);
    // Without this call a section already running would wait a second for the first tick.
    slot_CheckSchedule();
    return true;
}

void COrbekServer::slot_NewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, &COrbekServer::slot_ReadCommands);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void COrbekServer::slot_ReadCommands()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (!socket)
        return;
    while (socket->state() == QAbstractSocket::ConnectedState && socket->canReadLine()) {
        // The extra byte is for the line feed: 256 bytes and a line feed pass, while a longer line
        // comes back cut, without its line feed.
        const QByteArray line = socket->readLine(kMaxLine + 1);
        if (!line.endsWith('\n')) {
            m_pLog->Write(
                QStringLiteral("refused an over-long line from %1").arg(PeerText(socket)));
            socket->abort();
            return;
        }
        const int space = line.indexOf(' ');
        // No space gives -1 and a leading space 0; both are refused. The line is cut at its first
        // space, so the token itself cannot hold one.
        if (space <= 0 || !SameToken(line.left(space), m_token)) {
            m_pLog->Write(QStringLiteral("refused a command line without this run's token from %1")
                              .arg(PeerText(socket)));
            socket->abort();
            return;
        }
        int code = -1;
        QprocessCommandFromText(QString::fromLatin1(line.mid(space + 1)), code);
        if (code < 0) {
            m_pLog->Write(QStringLiteral("unknown command from the client; connection closed"));
            socket->disconnectFromHost();
            return;
        }
        HandleCommand(socket, code);
        if (code == CMD_QUIT)
            return;
    }
    // What is left is an unfinished line. Up to 256 bytes it waits for the next readyRead; beyond
    // that it is refused, so the buffer does not go on growing.
    if (!socket->canReadLine() && socket->bytesAvailable() > kMaxLine) {
        m_pLog->Write(QStringLiteral("refused an over-long line from %1").arg(PeerText(socket)));
        socket->abort();
    }
}

void COrbekServer::HandleCommand(QTcpSocket *socket, int code)
{
    switch (code) {
    case CMD_START:
    case CMD_RESUME:
        if (m_bRecording) {
            m_pLog->Write(QStringLiteral("start: timed recording is already on"));
            Reply(socket, CMD_START);
        } else {
            m_bRecording = true;
            m_pLog->Write(QStringLiteral("resume: timed recording on"));
            Reply(socket, CMD_RESUME);
            slot_CheckSchedule();
        }
        break;
    case CMD_PAUSE:
        if (m_bRecording) {
            EndActiveSection(QStringLiteral("paused"));
            m_bRecording = false;
        }
        m_recorder.Run(false);
        m_pLog->Write(QStringLiteral("pause: timed recording off"));
        Reply(socket, CMD_PAUSE);
        break;
    case CMD_RESTART:
        // The old section has to be closed before LoadPlan, since its end line names the channels
        // still loaded. Clearing it also lets the check below log the section as begun again when
        // the new plan has the same one. The recording flag is untouched, so a paused program
        // stays paused.
        EndActiveSection(QStringLiteral("restart"));
        m_pLog->Write(QStringLiteral("restart: reading the plan again"));
        LoadPlan();
        Reply(socket, CMD_RESTART);
        slot_CheckSchedule();
        break;
    case CMD_QUIT:
        EndActiveSection(QStringLiteral("quit"));
        m_recorder.Run(false);
        m_pLog->Write(QStringLiteral("quit"));
        Reply(socket, CMD_QUIT);
        // The event loop is about to end, so the answer is pushed out here, waiting at most a
        // second.
        socket->waitForBytesWritten(1000);
        m_server.close();
        m_timer.stop();
        QCoreApplication::exit(0);
        break;
    default:
        break;
    }
}

void COrbekServer::Reply(QTcpSocket *socket, int code)
{
    QString text;
    QprocessCommandText(code, text);
    socket->write(text.toLatin1());
    socket->flush();
}

void COrbekServer::LoadPlan()
{
    const QStringList lines = m_schedule.Load(m_strUserFolder);
    for (const QString &line : lines)
        m_pLog->Write(line);
    // Ends what the old plan recorded (its files are indexed) and takes up the new one.
    m_recorder.SetPlan(m_schedule, m_strUserFolder);
}

// Only writes the end line and forgets the section; stopping the recorder is left to the callers.
void COrbekServer::EndActiveSection(const QString &why)
{
    if (!m_active)
        return;
    m_pLog->Write(QStringLiteral("%1: %2").arg(why, m_schedule.EndText(*m_active)));
    m_active.reset();
}

void COrbekServer::slot_CheckSchedule()
{
    if (!m_bRecording) {
        m_recorder.Run(false);
        return;
    }
    const int index =
        m_schedule.SectionAt(QDateTime::fromMSecsSinceEpoch(Clock().NowMSecsSinceEpoch()));
    std::optional<ORBEK_SECTION> now;
    if (index >= 0)
        now = m_schedule.Sections().at(index);
    // When one section follows another directly, say 28800-43200 and 43200-61200, both lines are
    // written at 43200 while the recorder is still told to run.
    if (now != m_active) {
        if (m_active)
            m_pLog->Write(m_schedule.EndText(*m_active));
        if (now)
            m_pLog->Write(m_schedule.StartText(*now));
        m_active = now;
    }
    // Told on every check, changed or not, so Run has to bear repeated calls with the same value.
    m_recorder.Run(m_active.has_value());
}
