#include "mainwindow/Startup.h"

#include "app/CrashDump.h"
#include "app/IniReader.h"
#include "app/InitLanguage.h"
#include "app/LogCategories.h"
#include "app/MyApplication.h"
#include "app/ProgramDir.h"
#include "app/SafeFile.h"
#include "device/DDNSClient.h"
#include "mainwindow/LoginDialog.h"
#include "mainwindow/MainWidget.h"
#include "widgets/TipsDlg.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTextStream>

#include <memory>

const char *const kRestartArgument = "-Auto";

int RunCorvane(int argc, char **argv, const StartupHooks &hooks)
{
    // Every "../X" path resolves from the program's own folder.
    EnterProgramDirectory();
    const QString programDir = ProgramDirectory();
    // From the first line on, the program's records go to its log (and to the terminal only
    // when asked): also what the language set-up and the application object say.
    InstallLogForwarding(LogEchoFromEnvironment());

    CInitLanguage::GetInstance()->ScanLanguages(programDir);
    const QString configPath = QStringLiteral("%1%2").arg(programDir, QStringLiteral("/../User/Config.ini"));
    // Read before anything else reads or writes it; a damaged one is kept aside (told at the
    // login). Without a good copy the shipped language stands in, so that the login speaks it
    // rather than showing bare text keys.
    const bool configGood = safefile::CheckSettingsFile(configPath);
    CInitLanguage::GetInstance()->SetLanguageOrShipped(configPath, !configGood);

    int result = 0;
    QString programFile;
    {
        CMyApplication app(argc, argv, hooks.serverName);
        if (app.HandedOver())
            return CMyApplication::HandOverExitCode;  // the running instance shows itself
        programFile = QCoreApplication::applicationFilePath();

        qCInfo(lcApp) << "program directory" << programDir;
        {
            CIniReader title(configPath);
            QCoreApplication::setApplicationName(title.Value(QStringLiteral("Basic/Title")));
        }
        CDDNSClient::GetInstance()->LoadSettings();
        InstallCrashHandler("Test.dmp");
        TipsDlg::InstallPromptPresenter();

        QString style;
        QFile styleFile(QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources/Style.conf"));
        if (styleFile.open(QIODevice::ReadOnly)) {
            QTextStream stream(&styleFile);
            style = stream.readAll();
        }
        const QString loginStyle =
            QStringLiteral("QDialog#LoginDialog{background-image:url(%1/../Resources/loginDlg_back.png);}")
                .arg(QCoreApplication::applicationDirPath());
        app.setStyleSheet(style);
        CLanguageManage *language = CLanguageManage::GetInstance();

        int login = 0;
        if (hooks.login) {
            login = hooks.login();
        } else {
            LoginDialog dialog(nullptr);
            dialog.setStyleSheet(loginStyle);
            login = dialog.ExecOrAutoLogin();
        }
        if (login != 1)
            return 0;

        std::unique_ptr<QWidget> window(hooks.createMainWindow ? hooks.createMainWindow(language)
                                                               : new CMainWidget(language));
        if (auto *main = qobject_cast<CMainWidget *>(window.get())) {
            QObject::connect(&app, &CMyApplication::resetApp, main, &QWidget::showNormal);
            main->show();
            main->LoadPreview();
        } else if (window) {
            QObject::connect(&app, &CMyApplication::resetApp, window.get(), &QWidget::showNormal);
            window->show();
        }
        result = app.exec();
        // The main window, then the application object, go before the restart starts.
    }
    if (result == kRestartExitCode) {
        const QStringList arguments{QString::fromLatin1(kRestartArgument)};
        if (hooks.launchDetached)
            hooks.launchDetached(programFile, arguments);
        else
            QProcess::startDetached(programFile, arguments);
    }
    return result;
}
