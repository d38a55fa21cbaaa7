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
#include "media/RendererChoice.h"
#include "store/DataCenter.h"
#include "store/SettingsFile.h"
#include "widgets/TipsDlg.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTimer>
#include <QTextStream>

#include <memory>

const char *const kRestartArgument = "-Auto";

namespace {

// The driver check waits until the window is up and its devices are logging in.
constexpr int kRendererCheckDelayMs = 10000;

// The video windows' renderer is chosen once per installation and display: the choice lives in
// the global Config.ini, group "Renderer", beside the display and the OpenGL driver it was made
// for (costs in microseconds of CPU per picture, as measured).
void KeepRendererChoiceIn(const QString &configPath)
{
    RendererChoiceStore store;
    store.load = [configPath](StoredRendererChoice *choice) {
        QSettings ini(configPath, QSettings::IniFormat);
        const QString kind = ini.value(QStringLiteral("Renderer/Kind")).toString();
        if (kind != QLatin1String("OpenGL") && kind != QLatin1String("QImage"))
            return false;
        choice->kind =
            kind == QLatin1String("OpenGL") ? RendererKind::OpenGL : RendererKind::QImage;
        choice->display = ini.value(QStringLiteral("Renderer/Display")).toString();
        choice->driver = ini.value(QStringLiteral("Renderer/Driver")).toString();
        choice->costs.openGL = ini.value(QStringLiteral("Renderer/OpenGLCost")).toDouble() * 1e-6;
        choice->costs.qimage = ini.value(QStringLiteral("Renderer/QImageCost")).toDouble() * 1e-6;
        return true;
    };
    store.save = [configPath](const StoredRendererChoice &choice) {
        UpdateSettingsFile(configPath, [&](QSettings &ini) {
            ini.setValue(QStringLiteral("Renderer/Kind"), choice.kind == RendererKind::OpenGL
                                                              ? QStringLiteral("OpenGL")
                                                              : QStringLiteral("QImage"));
            ini.setValue(QStringLiteral("Renderer/Display"), choice.display);
            ini.setValue(QStringLiteral("Renderer/Driver"), choice.driver);
            ini.setValue(QStringLiteral("Renderer/OpenGLCost"), qRound(choice.costs.openGL * 1e6));
            ini.setValue(QStringLiteral("Renderer/QImageCost"), qRound(choice.costs.qimage * 1e6));
        });
    };
    SetRendererChoiceStore(std::move(store));
}

} // namespace

int RunCorvane(int argc, char **argv, const StartupHooks &hooks)
{
    // A write past the file size limit or into a closed pipe fails with its error, which the
    // writer reports (a download's row, the log), rather than killing the program unseen; before
    // anything writes, and every start comes through here.
    IgnoreWriteSignals();
    // Every "../X" path resolves from the program's own folder.
    EnterProgramDirectory();
    const QString programDir = ProgramDirectory();
    // From the first line on, the program's records go to its log (and to the terminal only
    // when asked): also what the language set-up and the application object say.
    InstallLogForwarding(LogEchoFromEnvironment());

    CInitLanguage::GetInstance()->ScanLanguages(programDir);
    const QString configPath =
        QStringLiteral("%1%2").arg(programDir, QStringLiteral("/../User/Config.ini"));
    // Read before anything else reads or writes it; a damaged one is kept aside (told at the
    // login). Without a good copy the file as the program ships it takes its place, and should
    // that fail the shipped language stands in, so that the login speaks it rather than showing
    // bare text keys.
    const bool configGood = safefile::CheckSettingsFile(configPath, ShippedGlobalSettings());
    CInitLanguage::GetInstance()->SetLanguageOrShipped(configPath, !configGood);

    int result = 0;
    QString programFile;
    {
        CMyApplication app(argc, argv, hooks.serverName);
        if (app.HandedOver())
            return CMyApplication::HandOverExitCode; // the running instance shows itself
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
        QFile styleFile(QCoreApplication::applicationDirPath() +
                        QStringLiteral("/../Resources/Style.conf"));
        if (styleFile.open(QIODevice::ReadOnly)) {
            QTextStream stream(&styleFile);
            style = stream.readAll();
        }
        const QString loginStyle =
            QStringLiteral(
                "QDialog#LoginDialog{background-image:url(%1/../Resources/loginDlg_back.png);}")
                .arg(QCoreApplication::applicationDirPath());
        app.setStyleSheet(style);
        KeepRendererChoiceIn(configPath);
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
        // A second start brings the running window back, in front of the others and with the focus.
        if (QWidget *shown = window.get()) {
            QObject::connect(&app, &CMyApplication::resetApp, shown, [shown](const QString &) {
                shown->showNormal();
                shown->raise();
                shown->activateWindow();
            });
        }
        if (auto *main = qobject_cast<CMainWidget *>(window.get())) {
            main->show();
            main->LoadPreview();
            // Whether the OpenGL driver is still the one the kept renderer choice was made for:
            // loading the driver to ask takes a while, so not on the way to the main window.
            QTimer::singleShot(kRendererCheckDelayMs, main, [] { VerifyRendererChoice(); });
        } else if (window) {
            window->show();
        }
        result = app.exec();
        // From here on a new start waits until this process has ended instead of handing over to
        // a window that is going.
        app.StopListening();
        // The log database's purge thread ends with the run, not among the statics' destruction
        // at exit, where the SQL connections and the clock it uses are already going.
        CDataCenter::GetInstance()->GetProcessInfoDB()->StopPurgeThread();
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
