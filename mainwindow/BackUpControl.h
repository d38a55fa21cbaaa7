#pragma once
// The main window's operations over the backup program link. The main window (CMainWidget)
// holds one of these by value, which holds the link (CClient); its StartBackUp, PauseBackUp,
// ResumeBackUp, NotifyBackUpStatus, QuitBackUp, slot_SendBackUpProgress and
// slot_BackUpFinished forward here, and it forwards sig_BackStatusChange as its own signal and
// shows sig_showTipMessage's texts in its corner notice.
// The tool tab, the settings pages and the alarm-linkage page reach the backup program only
// through these operations. GUI thread only.
#include "mainwindow/Client.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QWidget>

#include <functional>

class CBackUpControl : public QObject
{
    Q_OBJECT
public:
    // The main window's shut-down, on_closeBtn_clicked(restart, ask).
    using ShutdownFunction = std::function<void(bool restart, bool ask)>;

    // mainWindow parents the link's wait notice.
    explicit CBackUpControl(QWidget *mainWindow = nullptr);
    ~CBackUpControl() override;

    CClient &Client() { return m_client; }
    QWidget *MainWindow() const { return m_pMainWindow; }
    void SetShutdownFunction(ShutdownFunction shutdown) { m_shutdown = std::move(shutdown); }

    // With the backup state 0: starts the program. Then emits sig_BackStatusChange.
    void StartBackUp(bool timeRecord);
    // With the state 2: asks the program to pause. Then emits sig_BackStatusChange.
    void PauseBackUp();
    // With the state neither 0 nor 2: asks the program to start. Then emits sig_BackStatusChange.
    void ResumeBackUp();
    void NotifyBackUpStatus();
    // Asks the program to quit and waits for it; the state is 0 afterwards.
    void QuitBackUp();
    // The program has ended during the client's shut-down: the shut-down goes on without asking.
    void ContinueShutdown(bool restart);
    // What the operator is to learn without being stopped: emits sig_showTipMessage.
    void ShowTip(const QString &text);

public slots:
    // 0 or 2 start, 1 pause, 3 quit, 4 restart; other codes nothing.
    void slot_SendBackUpProgress(int code);
    void slot_BackUpFinished(int exitCode, QProcess::ExitStatus exitStatus);

signals:
    void sig_BackStatusChange();
    // A text for the main window's corner notice (translated, GUI thread).
    void sig_showTipMessage(const QString &text);

private:
    QPointer<QWidget> m_pMainWindow;
    ShutdownFunction m_shutdown;
    CClient m_client;
};
