#pragma once
// The client's application object. A newly started instance talks to one that already runs
// over a local socket: a start without arguments brings the running instance's main window
// back (resetApp) and ends at once; a start with "-Auto" (automatic start, or the restart after
// a logout) passes through without effect. An instance that found none running listens on the
// name; one that found one leaves the name to it, whatever its arguments.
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

    QString ServerName() const { return m_strServerName; }
    bool IsListening() const;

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
    void Listen();

    QLocalServer *m_pServer = nullptr;
    QString m_strServerName;
    bool m_bHandedOver = false;
};
