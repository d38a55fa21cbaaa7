#pragma once
// The client's application object. A newly started instance talks to one that already runs
// over a local socket: a start without arguments brings the running instance's main window
// back (resetApp) and ends at once; a start with "-Auto" (automatic start, or the restart after
// a logout) passes through without effect. An instance that found none running listens on the
// name; one that found one leaves the name to it, whatever its arguments.
//
// An instance also holds a lock beside the name for as long as its process lives. At shut-down it
// stops listening first (StopListening) and keeps the lock until the process has ended, so a start
// that comes while an instance is still ending finds no one to hand over to, waits for the lock and
// only then goes on: two programs never run on one user folder.
// GUI thread only.
#include <QApplication>
#include <QString>
#include <QStringList>

class QLocalServer;

class CMyApplication : public QApplication
{
    Q_OBJECT
public:
    // The hand-over happens here. serverName empty: SingleInstanceServerName().
    CMyApplication(int &argc, char **argv, const QString &serverName = QString());
    ~CMyApplication() override;

    // True when another instance ran and this start without arguments handed over to it: the
    // caller ends at once with HandOverExitCode (Qt ignores exit() before exec()).
    bool HandedOver() const { return m_bHandedOver; }
    static constexpr int HandOverExitCode = 123;

    // True when the start found an instance that was still ending and waited for it.
    bool WaitedForEndingInstance() const { return m_bWaited; }
    // A start that waits longer than this for an ending instance gives up (HandOverExitCode).
    static constexpr int kEndingInstanceWaitMs = 30000;

    QString ServerName() const { return m_strServerName; }
    bool IsListening() const;
    // The shut-down has begun: later starts no longer hand over to this instance; they wait until
    // its process has ended.
    void StopListening();

    // The name every instance of one installation and one user shares, known before any
    // application object exists: a socket in the user's runtime folder (or an owner-only folder
    // of /tmp), keyed on the program directory.
    static QString SingleInstanceServerName(const QString &programDir);

    // What a new instance with these arguments writes to the running one, and whether it then
    // ends (no argument besides the program path).
    static QByteArray HandOverText(const QStringList &arguments, bool *endsHere);

signals:
    void resetApp(QString word);

public slots:
    void newLocalSocketConnection();

private:
    // Connects to a running instance and hands over; true when one answered within waitMs.
    bool HandOver(int waitMs);
    // Takes the instance lock without waiting; true when this process holds it now.
    bool TakeInstanceLock();
    void Listen();

    QLocalServer *m_pServer = nullptr;
    QString m_strServerName;
    bool m_bHandedOver = false;
    bool m_bWaited = false;
};
