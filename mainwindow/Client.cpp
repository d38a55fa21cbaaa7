#include "mainwindow/Client.h"
#include "app/LogCategories.h"

#include "app/Clock.h"
#include "app/GlobalContext.h"
#include "app/GlobalFunc.h"
#include "app/InitLanguage.h"
#include "app/ProgramDir.h"
#include "app/PromptHook.h"
#include "app/ThreadCheck.h"
#include "mainwindow/BackUpControl.h"
#include "mainwindow/ModalNotice.h"
#include "store/ChannelTitle.h"
#include "store/DataCenter.h"

#include <QDebug>
#include <QDialog>
#include <QDir>
#include <QHostAddress>
#include <QMutexLocker>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTcpSocket>

#include <algorithm>
#include <chrono>

namespace {

enum { CMD_START = 0, CMD_PAUSE = 1, CMD_RESUME = 2, CMD_QUIT = 3, CMD_RESTART = 4 };

// An answer is one short line; more bytes without a line feed are not an answer.
const int kMaxReplyLine = 256;
// The channels a box names; more are counted.
const int kNamedChannels = 8;

QString Translate(const QString &key)
{
    return CInitLanguage::GetInstance()->Translate(key);
}

QByteArray NewToken()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char *>(words), sizeof(words)).toHex();
}

} // namespace

CClient::CClient()
{
    qRegisterMetaType<QProcess::ExitStatus>("QProcess::ExitStatus");
    m_watchdog.SetThreadFunction(&CClient::WatchdogThread, this);
    // The watchdog emits from its own thread; the program is ended here, on the GUI thread.
    connect(this, &CClient::sig_closebackupProcess, this, &CClient::slot_closebackupProcess,
            Qt::QueuedConnection);
}

CClient::~CClient()
{
    StopWatchdog();
    if (m_pProcess) {
        // Leaving with the program still running: end it without reporting anything.
        m_pProcess->disconnect(this);
        m_pProcess->kill();
        m_pProcess->waitForFinished(5000);
    }
}

qint64 CClient::ProcessId() const
{
    return m_pProcess ? m_pProcess->processId() : 0;
}

bool CClient::StartBackupProcess(bool timeRecord)
{
    CGlobalContext *context = CGlobalContext::GetInstance();
    QMutexLocker lock(&m_lock);
    m_bQuitRequested = false;
    if (m_pProcess)
        return true;

    const QStringList arguments{CDataCenter::GetInstance()->GetUserName(),
                                timeRecord ? QStringLiteral("TimeRecord")
                                           : QStringLiteral("NoTimeRecord")};
    // By its absolute path: a bare name would be looked up along PATH.
    const QString program = QDir(ProgramDirectory()).absoluteFilePath(QStringLiteral("Orbek"));

    m_token = NewToken();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORBEK_COMMAND_TOKEN"), QString::fromLatin1(m_token));
    environment.insert(QStringLiteral("ORBEK_COMMAND_PORT"), QString::number(m_nPort));

    auto *process = new QProcess(this);
    process->setProcessEnvironment(environment);
    // The program's notices come on its standard output, which is read as it comes (nothing
    // fills an unread pipe); its error output goes where the client's goes.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(process, &QProcess::readyReadStandardOutput, this,
            [this, process] { ReadProgramOutput(process); });
    connect(process, &QProcess::finished, this, &CClient::slot_Finished);
    m_outputBuffer.clear();
    m_bSpaceStopShown = false;
    m_pProcess = process;
    process->start(program, arguments, QIODevice::ReadWrite);
    if (!process->waitForStarted(kStartTimeoutMs)) {
        qCWarning(lcGui).noquote()
            << "backup program" << program << "did not start:" << process->errorString();
        // Released, so that a later start tries again.
        ReleaseProcess();
        lock.unlock();
        ShowPrompt(PromptInfo, Translate(QStringLiteral("System.Prompt")),
                   Translate(QStringLiteral("Tip.Start backup error!")));
        return true;
    }
    context->m_nBackupState = timeRecord ? 2 : 3;
    lock.unlock();
    CreateSocket();
    return true;
}

bool CClient::QuitBackupProcess()
{
    CGlobalContext *context = CGlobalContext::GetInstance();
    {
        QMutexLocker lock(&m_lock);
        m_bQuitRequested = true;
        if (!m_pProcess) {
            lock.unlock();
            context->m_nBackupState = 0;
            return false;
        }
        m_bShutdownQuit = context->m_bCloseAfterBackupQuit.load();
        if (!SendCode(CMD_QUIT)) {
            // Nobody listens: end the program at once (its end runs slot_Finished right here).
            if (m_pProcess)
                m_pProcess->close();
            if (m_pProcess)
                ReleaseProcess();
            lock.unlock();
            context->m_nBackupState = 0;
            return true;
        }
    }

    m_nQuitTime = Clock().NowSecsSinceEpoch();
    if (m_pProcess) {
        QWidget *parent = m_pOwner ? m_pOwner->MainWindow() : nullptr;
        m_pWaitNotice = CreateWaitNotice(
            parent, Translate(QStringLiteral("Tip.Waite for backup process to quit!")));
        StartWatchdog();
        ExecModalNotice(m_pWaitNotice);
        delete m_pWaitNotice;
        m_pWaitNotice = nullptr;
        StopWatchdog();
    }
    context->m_nBackupState = 0;
    return true;
}

bool CClient::SendStart()
{
    return SendCode(CMD_START);
}

bool CClient::SendPause()
{
    return SendCode(CMD_PAUSE);
}

bool CClient::SendRestart()
{
    return SendCode(CMD_RESTART);
}

bool CClient::SendCode(int code)
{
    QString text;
    QprocessCommandText(code, text);
    if (!m_pSocket || text.isEmpty())
        return false;
    if (!IsConnected() && !ConnectCommandChannel())
        return false;
    return SendCommand(text.toLatin1());
}

bool CClient::SendCommand(const QByteArray &line)
{
    qCDebug(lcGui).noquote() << "backup command:" << line.trimmed();
    return SendCommand(line.constData(), line.size());
}

bool CClient::SendCommand(const char *bytes, qint64 length)
{
    if (!m_pSocket || m_pSocket->state() != QAbstractSocket::ConnectedState || m_token.isEmpty())
        return false;
    const QByteArray payload = m_token + ' ' + QByteArray(bytes, static_cast<int>(length));
    if (m_pSocket->write(payload) != payload.size())
        return false;
    m_pSocket->flush();
    return true;
}

bool CClient::ConnectCommandChannel()
{
    if (!m_pSocket)
        return false;
    if (m_pSocket->state() != QAbstractSocket::UnconnectedState)
        m_pSocket->abort();
    m_replyBuffer.clear();
    m_pSocket->connectToHost(QHostAddress(QHostAddress::LocalHost), m_nPort, QIODevice::ReadWrite);
    m_bConnected = m_pSocket->waitForConnected(kConnectTimeoutMs);
    if (!m_bConnected) {
        qCWarning(lcGui).noquote() << "backup program: no command channel on port" << m_nPort << "-"
                                   << m_pSocket->errorString();
        m_pSocket->abort();
    }
    return m_bConnected;
}

bool CClient::IsConnected() const
{
    return m_pSocket && m_pSocket->state() == QAbstractSocket::ConnectedState && m_bConnected;
}

void CClient::CreateSocket()
{
    if (m_pSocket)
        return;
    m_pSocket = new QTcpSocket(this);
    m_pSocket->setSocketOption(QAbstractSocket::LowDelayOption, 0);
    m_pSocket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    connect(m_pSocket, &QTcpSocket::readyRead, this, &CClient::slot_OnDataReceive);
    connect(m_pSocket, &QTcpSocket::disconnected, this, &CClient::slot_OnDisconnect);
}

void CClient::StartWatchdog()
{
    if (m_watchdog.isRunning())
        return;
    m_bStopWatchdog = false;
    m_watchdog.start();
}

void CClient::StopWatchdog()
{
    {
        std::lock_guard<std::mutex> lock(m_watchdogLock);
        m_bStopWatchdog = true;
        m_watchdogWake.notify_all();
    }
    m_watchdog.wait();
    // The watchdog's last step was to let go of the lock: taking it once more orders what it did
    // before the client's end where a race checker sees it (the thread's end inside Qt it does
    // not).
    std::lock_guard<std::mutex> lock(m_watchdogLock);
}

int CClient::WatchdogThread(void *user)
{
    auto *self = static_cast<CClient *>(user);
    while (!self->m_bStopWatchdog.load()) {
        if (Clock().NowSecsSinceEpoch() - self->m_nQuitTime.load() >= kQuitTimeoutSeconds) {
            CGlobalContext *context = CGlobalContext::GetInstance();
            if (context->m_nBackupState.load() != 0) {
                // Ending the program completes the shut-down that waits for it; a quit asked
                // for outside a shut-down must not close the client.
                if (self->m_bShutdownQuit.load())
                    context->m_bCloseAfterBackupQuit = true;
                emit self->sig_closebackupProcess();
            }
            break;
        }
        std::unique_lock<std::mutex> lock(self->m_watchdogLock);
        self->m_watchdogWake.wait_for(lock, std::chrono::seconds(1),
                                      [self] { return self->m_bStopWatchdog.load(); });
    }
    return 0;
}

void CClient::slot_sessionOpened()
{
    CORVANE_ASSERT_GUI_THREAD();
    ConnectCommandChannel();
}

void CClient::slot_OnDataReceive()
{
    CORVANE_ASSERT_GUI_THREAD();
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (!socket)
        socket = m_pSocket;
    if (!socket)
        return;
    // Answers are lines; a line may arrive in pieces and several may arrive together. Only
    // the known lines move the state and end the exchange; other lines are passed over.
    m_replyBuffer += socket->readAll();
    CGlobalContext *context = CGlobalContext::GetInstance();
    bool changed = false;
    bool answered = false;
    int end;
    while ((end = m_replyBuffer.indexOf('\n')) >= 0) {
        const QString line = QString::fromLatin1(m_replyBuffer.left(end + 1));
        m_replyBuffer.remove(0, end + 1);
        int code = -1;
        QprocessCommandFromText(line, code);
        if (code == CMD_START || code == CMD_RESUME) {
            context->m_nBackupState = 2;
            changed = true;
        } else if (code == CMD_PAUSE) {
            context->m_nBackupState = 3;
            changed = true;
        }
        if (code >= 0)
            answered = true;
        else
            qCWarning(lcGui).noquote()
                << "backup program: unknown answer ignored:" << line.trimmed().left(64);
    }
    if (m_replyBuffer.size() > kMaxReplyLine)
        answered = true;
    if (answered) {
        m_replyBuffer.clear();
        socket->close();
    }
    if (changed)
        NotifyStatus();
}

void CClient::ReadProgramOutput(QProcess *process)
{
    m_outputBuffer += process->readAllStandardOutput();
    // Not a notice: into the client's log. Nothing is written to the client's own standard
    // output here: a closed pipe there would end the client, a full one block the GUI thread.
    const auto logOutput = [](const QByteArray &text) {
        qCInfo(lcGui).noquote() << "backup program output:"
                                << QString::fromUtf8(text).trimmed().left(
                                       kMaxBackupNoticeLineBytes);
    };
    int end;
    while ((end = m_outputBuffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_outputBuffer.left(end + 1);
        m_outputBuffer.remove(0, end + 1);
        const BackupNoticeInfo notice = BackupNoticeFromLine(line);
        if (notice.notice == BACKUP_NOTICE_NONE) {
            logOutput(line);
            continue;
        }
        qCWarning(lcGui).noquote() << "backup program:" << line.trimmed();
        // Shown after this slot has returned: the prompt runs its own event loop.
        QMetaObject::invokeMethod(
            this, [this, notice] { ShowNotice(notice); }, Qt::QueuedConnection);
    }
    if (m_outputBuffer.size() > kMaxBackupNoticeLineBytes) {
        logOutput(m_outputBuffer);
        m_outputBuffer.clear();
    }
}

void CClient::ShowNotice(const BackupNoticeInfo &notice)
{
    CORVANE_ASSERT_GUI_THREAD();
    const QString title = Translate(QStringLiteral("System.Prompt"));
    switch (notice.notice) {
    case BACKUP_NOTICE_NO_SPACE:
        // One box for one stop: another word of the same stop (the plan read again while the
        // disk is still full), or of a program started again while the box of the one before
        // is still open, would stack a second box on the first. It does not hold up the client,
        // so that news of room can close it.
        if (m_bSpaceStopShown || IsPromptOpen(m_nSpacePrompt))
            return;
        m_bSpaceStopShown = true;
        m_nSpacePrompt =
            OpenPrompt(title, Translate(QStringLiteral("Tip.There is no enough disk space!")));
        break;
    case BACKUP_NOTICE_WRITE_FAILED:
        ShowChannelBox(m_writeFailed, BoxKind::WriteFailed, notice);
        break;
    case BACKUP_NOTICE_WRITES_AGAIN: {
        // The camera writes again: it leaves the box; the box goes when none is left.
        const QPair<long, int> camera(notice.deviceId, notice.channel);
        if (!IsPromptOpen(m_writeFailed.prompt) || m_writeFailed.folder != notice.folder ||
            !m_writeFailed.channels.removeOne(camera))
            break;
        ReopenChannelBox(m_writeFailed, BoxKind::WriteFailed);
        if (m_writeFailed.channels.isEmpty())
            ShowTip(Translate(QStringLiteral(
                "Tip.Backup recording goes on: writing into the backup folder works again.")));
        break;
    }
    case BACKUP_NOTICE_DISK_GONE:
        // The disk is gone: its box says more than the disk-space box, which it replaces.
        m_bSpaceStopShown = false;
        WithdrawPrompt(m_nSpacePrompt);
        m_nSpacePrompt = 0;
        ShowChannelBox(m_diskGone, BoxKind::DiskGone, notice);
        break;
    case BACKUP_NOTICE_DISK_BACK:
        WithdrawPrompt(m_diskGone.prompt);
        m_diskGone = ChannelBox();
        ShowTip(Translate(QStringLiteral(
            "Tip.Backup recording goes on: the disk of the backup folder is back.")));
        break;
    case BACKUP_NOTICE_CUT_SHORT:
        m_bRoomAgain = false;
        ShowChannelBox(m_cutShort, BoxKind::CutShort, notice);
        break;
    case BACKUP_NOTICE_ROOM_AGAIN:
        // The disk-space box, if still open, is untrue now: it goes, and the corner notice says
        // that recording goes on. A box of recordings cut short stays (they are), saying it too.
        m_bSpaceStopShown = false;
        WithdrawPrompt(m_nSpacePrompt);
        m_nSpacePrompt = 0;
        if (IsPromptOpen(m_cutShort.prompt)) {
            m_bRoomAgain = true;
            ReopenChannelBox(m_cutShort, BoxKind::CutShort);
        }
        ShowTip(Translate(
            QStringLiteral("Tip.Backup recording goes on: there is room on the disk again.")));
        break;
    case BACKUP_NOTICE_STREAM_LOCKED:
        // A recording that is not made is told as a stop for want of room is: in a box that
        // stays until the operator has read it (the program says it once per camera).
        ShowPrompt(PromptInfo, title,
                   Translate(QStringLiteral("Tip.The backup program did not record: AVI files "
                                            "cannot keep the decode password this stream waits "
                                            "for. Record h264 files (System page).")) +
                       QLatin1Char('\n') + IsolatedChannelTitle(notice.deviceId, notice.channel));
        break;
    default:
        break;
    }
}

void CClient::ShowChannelBox(ChannelBox &box, BoxKind kind, const BackupNoticeInfo &notice)
{
    const bool byFolder = kind != BoxKind::CutShort;
    if (!IsPromptOpen(box.prompt) || (byFolder && box.folder != notice.folder)) {
        // Closed by the operator (or another folder's): a fresh box, the other one left open.
        box.channels.clear();
        box.prompt = 0;
        box.folder = notice.folder;
    }
    const QPair<long, int> camera(notice.deviceId, notice.channel);
    if (box.channels.contains(camera))
        return; // named in the open box already
    box.channels << camera;
    ReopenChannelBox(box, kind);
}

void CClient::ReopenChannelBox(ChannelBox &box, BoxKind kind)
{
    WithdrawPrompt(box.prompt);
    box.prompt = 0;
    if (!box.channels.isEmpty())
        box.prompt =
            OpenPrompt(Translate(QStringLiteral("System.Prompt")), ChannelBoxText(box, kind));
}

QString CClient::ChannelBoxText(const ChannelBox &box, BoxKind kind) const
{
    // The sentence comes first, so that nothing after it (a folder's name) is taken for markup.
    QString text;
    switch (kind) {
    case BoxKind::WriteFailed:
        text = Translate(QStringLiteral("Tip.The backup program could not write into this folder "
                                        "(a disk error, a disk gone or a file size limit):")) +
               QLatin1Char('\n') + box.folder + QLatin1String("\n\n") +
               Translate(QStringLiteral("Tip.These recordings ended. Each is tried again at its "
                                        "next alarm, and within a minute while it is to record:"));
        break;
    case BoxKind::DiskGone:
        text = Translate(QStringLiteral("Tip.The disk of the backup folder is gone, so backup "
                                        "recording into it stopped:")) +
               QLatin1Char('\n') + box.folder + QLatin1String("\n\n") +
               Translate(QStringLiteral("Tip.These recordings are held off. Recording goes on by "
                                        "itself once the disk is back:"));
        break;
    case BoxKind::CutShort:
        text = Translate(QStringLiteral("Tip.Backup recording stopped for want of disk space, so "
                                        "these recordings were cut short:"));
        break;
    }
    const int shown = int(std::min<qsizetype>(box.channels.size(), kNamedChannels));
    for (int i = 0; i < shown; ++i)
        text += QLatin1Char('\n') +
                IsolatedChannelTitle(box.channels.at(i).first, box.channels.at(i).second);
    if (box.channels.size() > shown)
        text += QLatin1Char('\n') +
                Translate(QStringLiteral("Tip.and %1 more")).arg(box.channels.size() - shown);
    if (kind == BoxKind::CutShort)
        text +=
            QLatin1String("\n\n") +
            (m_bRoomAgain ? Translate(QStringLiteral(
                                "Tip.Backup recording goes on: there is room on the disk again."))
                          : Translate(QStringLiteral(
                                "Tip.Recording goes on by itself when there is room again.")));
    return text;
}

void CClient::ShowTip(const QString &text)
{
    if (m_pOwner)
        m_pOwner->ShowTip(text);
}

void CClient::slot_OnDisconnect()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_pSocket)
        m_pSocket->close();
    m_replyBuffer.clear();
    m_bConnected = false;
}

void CClient::slot_Finished(int exitCode, QProcess::ExitStatus exitStatus)
{
    CORVANE_ASSERT_GUI_THREAD();
    qCDebug(lcGui) << "backup program ended, code" << exitCode << "status" << exitStatus;
    CGlobalContext *context = CGlobalContext::GetInstance();
    bool quitRequested;
    {
        QMutexLocker lock(&m_lock);
        if (m_pProcess) {
            context->m_nBackupState = 0;
            // Always released, so that a later start really starts a program.
            ReleaseProcess();
        }
        quitRequested = m_bQuitRequested;
    }
    NotifyStatus();
    StopWatchdog();
    // The wait is over whoever asked for the quit.
    if (m_pWaitNotice)
        CloseWaitNotice(m_pWaitNotice);
    if (context->m_bCloseAfterBackupQuit.load()) {
        if (m_pOwner)
            m_pOwner->ContinueShutdown(context->m_bRestartAfterBackupQuit.load());
    } else if (!quitRequested) {
        ShowPrompt(PromptInfo, Translate(QStringLiteral("System.Prompt")),
                   Translate(QStringLiteral("Tip.The backup progress brake down!")) +
                       QLatin1Char('\n') +
                       Translate(QStringLiteral(
                           "Tip.Timed and alarm recording of the backup program are off until "
                           "it runs again: it starts again when you switch Timed recording on "
                           "(Live View, Tools, More) or log in again. What it recorded is kept.")));
    }
}

void CClient::slot_closebackupProcess()
{
    CORVANE_ASSERT_GUI_THREAD();
    QMutexLocker lock(&m_lock);
    if (m_pProcess)
        m_pProcess->close();
}

void CClient::ReleaseProcess()
{
    QProcess *process = m_pProcess;
    m_pProcess = nullptr;
    m_token.clear();
    if (m_pSocket) {
        m_pSocket->abort();
        m_replyBuffer.clear();
    }
    m_bConnected = false;
    if (process) {
        process->disconnect(this);
        process->deleteLater();
    }
}

void CClient::NotifyStatus()
{
    if (m_pOwner)
        m_pOwner->NotifyBackUpStatus();
}
