#pragma once
// The program's start-up, in its fixed order: language table, application object with its
// single-instance hand-over, title, dynamic-DNS settings, crash dump, style sheet, login, main
// window, event loop, and the restart after a logout. main() calls RunCorvane with empty hooks;
// tests replace the login, the main window and the process launcher. GUI thread.
#include <QString>
#include <QStringList>

#include <functional>

class CLanguageManage;

class QObject;
class QWidget;

struct StartupHooks
{
    // 1 lets start-up go on (a user logged in); anything else ends it with 0.
    // Empty: the login dialog (LoginDialog::ExecOrAutoLogin).
    std::function<int()> login;
    // Builds and returns the main window (shown by the caller). Empty: CMainWidget.
    std::function<QWidget *(CLanguageManage *languageSource)> createMainWindow;
    // Starts the program again, detached. Empty: QProcess::startDetached.
    std::function<bool(const QString &program, const QStringList &arguments)> launchDetached;
    // The local socket name of the hand-over. Empty: the installation's own.
    QString serverName;
};

// The exit code of the event loop that asks for a restart, and the restart's argument.
constexpr int kRestartExitCode = 773;
extern const char *const kRestartArgument; // "-Auto"

// Runs the whole program; returns the process's exit code: 123 when this start handed over to
// a running instance, 0 when nobody logged in, else the event loop's result. A restart is
// launched only after this instance has torn everything down.
int RunCorvane(int argc, char **argv, const StartupHooks &hooks = StartupHooks());
