#pragma once
// The link to the backup program Orbek, which carries out the user's storage plan. The link
// starts the program (once) after a login, with the user's name and whether timed recording
// runs, and commands it with text lines on a loopback TCP connection: a fresh connection per
// exchange, the program answers on it, and its answer sets the backup state of the
// application context (2 timed recording, 3 paused or without it, 0 not running). Quitting
// waits in a modal notice until the program has ended; a watchdog ends a program that is still
// there 45 seconds after the quit command. A program that ends unasked is reported, and so is
// what the program says on its standard output without being asked (channels named as the live
// view titles their windows):
// - a stop for want of room: the disk-space box, one for one stop, which does not hold up the
//   client; when recording goes on again the box, if still open, is closed and a corner notice
//   of the main window says so;
// - recordings cut short by a stop for room before it was told, recordings ended by a write
//   that failed (with the folder), and recordings held off because the folder's disk is gone
//   (with the folder): a box for each, which gathers those that come while it is open (it is
//   replaced by a fuller one); once recording goes on after a stop for room the box of
//   recordings cut short says so, a camera that writes again leaves the box of failed writes
//   (the box closes, with a corner notice, when none is left), and the box of the disk gone
//   closes when the disk is back, which a corner notice says;
// - a camera it does not record because its stream waits for its decode password (a prompt).
// Lines of the program's output that are not notices go to the client's log, never to its own
// standard output, which may be a closed or full pipe that would kill or block the GUI thread.
//
// Every command line carries a token made at random for each start and handed to that program
// in its environment, so the program obeys this client only. The program is started by its
// absolute path beside the client.
//
// GUI thread only, except the watchdog loop, which runs on its own thread and reaches the link
// through the queued signal sig_closebackupProcess.
#include "app/BackupNotice.h"
#include "app/MyThread.h"

#include <QByteArray>
#include <QMutex>
#include <QList>
#include <QObject>
#include <QPair>
#include <QProcess>
#include <QRecursiveMutex>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <mutex>

class CBackUpControl;
class QDialog;
class QTcpSocket;

class CClient : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 kDefaultCommandPort = 9800;
    // Seconds after the quit command at which the watchdog ends the program.
    static constexpr int kQuitTimeoutSeconds = 45;
    static constexpr int kStartTimeoutMs = 30000;
    static constexpr int kConnectTimeoutMs = 5000;

    CClient();
    ~CClient() override;

    // The main window's backup operations, through which the link reports state changes, parents
    // its wait notice and continues the client's shut-down. Set once by its owner.
    void SetMainWindow(CBackUpControl *owner) { m_pOwner = owner; }
    // The loopback port of the command channel (9800); tests use another. A program started
    // afterwards listens on it.
    void SetCommandPort(quint16 port) { m_nPort = port; }
    quint16 CommandPort() const { return m_nPort; }
    // The running program's process id; 0 when no program was started.
    qint64 ProcessId() const;

    // Starts the program unless one was started and has not ended; always true.
    bool StartBackupProcess(bool timeRecord);
    // Sends the quit command and waits in a modal notice until the program has ended; false
    // when no program was started.
    bool QuitBackupProcess();
    // Send start (resume), pause or restart; true when a connection existed or could be made.
    bool SendStart();
    bool SendPause();
    bool SendRestart();
    // Writes a command line (with this start's token) to the socket, and the line to the debug
    // stream; false when the write fails. The second form writes without the debug output.
    bool SendCommand(const QByteArray &line);
    bool SendCommand(const char *bytes, qint64 length);
    // Connects the socket to 127.0.0.1 at the command port, waiting up to 5000 ms.
    bool ConnectCommandChannel();
    bool IsConnected() const;
    // Once: creates the socket (LowDelay 0, KeepAlive 1) and connects its signals.
    void CreateSocket();
    void StartWatchdog();
    void StopWatchdog();

signals:
    // Emitted by the watchdog thread when the program is to be ended.
    void sig_closebackupProcess();

public slots:
    void slot_sessionOpened();
    void slot_OnDataReceive();
    void slot_OnDisconnect();
    void slot_Finished(int exitCode, QProcess::ExitStatus exitStatus);
    void slot_closebackupProcess();

private:
    // The program's standard output: notice lines (app/BackupNotice.h) become prompts and corner
    // notices, other lines go to the client's standard output.
    void ReadProgramOutput(QProcess *process);
    // See the header: the boxes of the program's notices, and the corner notice.
    void ShowNotice(const BackupNoticeInfo &notice);
    // A box that names channels and gathers those that come while it is open.
    struct ChannelBox
    {
        int prompt = 0; // OpenPrompt's id
        // The cameras (device id, channel) in the order they came: two channels of one title on
        // two devices are two.
        QList<QPair<long, int>> channels;
        QString folder; // of the write failures and of the disk gone
    };
    enum class BoxKind { CutShort, WriteFailed, DiskGone };
    // Adds the channel to the box (a fresh list when the box was closed, or for another folder)
    // and shows it again in full.
    void ShowChannelBox(ChannelBox &box, BoxKind kind, const BackupNoticeInfo &notice);
    // Shows the box again as its list now stands (closed when the list is empty).
    void ReopenChannelBox(ChannelBox &box, BoxKind kind);
    QString ChannelBoxText(const ChannelBox &box, BoxKind kind) const;
    void ShowTip(const QString &text);
    static int WatchdogThread(void *user);
    bool SendCode(int code);
    void NotifyStatus();
    void ReleaseProcess();

    QTcpSocket *m_pSocket = nullptr;
    QProcess *m_pProcess = nullptr;
    QRecursiveMutex m_lock;
    bool m_bQuitRequested = false;
    bool m_bConnected = false;
    QDialog *m_pWaitNotice = nullptr;
    CMyThread m_watchdog;
    std::atomic<bool> m_bStopWatchdog{false};
    std::atomic<qint64> m_nQuitTime{0}; // seconds since 1970 (Clock())

    // Lets StopWatchdog wake the watchdog from its one-second sleep (standard ones, whose
    // unlock during the wait a race checker sees).
    std::mutex m_watchdogLock;
    std::condition_variable m_watchdogWake;

    CBackUpControl *m_pOwner = nullptr;
    quint16 m_nPort = kDefaultCommandPort;
    QByteArray m_token;        // the running program's; never logged
    QByteArray m_replyBuffer;  // answer bytes up to the next line feed
    QByteArray m_outputBuffer; // the program's output up to the next line feed
    // The quit under way is part of the client's shut-down (the planned-quit flag was set).
    std::atomic<bool> m_bShutdownQuit{false};
    // The program ended while the quit command was being sent (before the notice ran).
    bool m_bEndedDuringQuit = false;
    // The disk-space prompt was shown for this program's stop, and the program has not said
    // since that recording goes on.
    bool m_bSpaceStopShown = false;
    // The disk-space box (OpenPrompt); it may outlive the program that asked for it, and is
    // closed by the news of room of the next one.
    int m_nSpacePrompt = 0;
    ChannelBox m_cutShort;
    ChannelBox m_writeFailed;
    ChannelBox m_diskGone;
    // Recording goes on after the stop for room that cut the recordings short.
    bool m_bRoomAgain = false;
};
