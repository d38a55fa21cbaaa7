// The login dialog driven as a user drives it: names and passwords typed, OK clicked, keys
// pressed. The password is checked before anything of the user is loaded; a remembered
// password is never shown and opens the automatic login only when it is right.
#include "DialogDriver.h"
#include "LoginTreeFixture.h"
#include "PromptRecorder.h"

#include "app/RememberedLogin.h"
#include "app/SafeFile.h"
#include "mainwindow/LoginDialog.h"
#include "mainwindow/RememberedPassword.h"
#include "widgets/PictureButton.h"

#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

// A desktop keyring of the test's own: a session bus at a private address with a Secret Service
// (gnome-keyring) on it, whose login collection is made and unlocked with a known password, all
// below a temporary folder. It runs until the test program ends: the client library of the
// Secret Service ends a process whose session bus goes away, so the bus is left in place and the
// test process turns its back on it instead (ShutOut).
class PrivateKeyring
{
public:
    ~PrivateKeyring()
    {
        for (QProcess *process : {&m_keyring, &m_bus}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    // Empty when the keyring answers on the bus; else what went wrong.
    QString Start()
    {
        const QString bus = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        const QString keyring =
            QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (bus.isEmpty() || keyring.isEmpty())
            return QStringLiteral(
                "dbus-daemon or gnome-keyring-daemon is missing (scripts/setup installs them)");
        if (!m_dir.isValid() || !QDir(m_dir.path()).mkpath(QStringLiteral("run")) ||
            !QFile::setPermissions(m_dir.filePath(QStringLiteral("run")),
                                   QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return QStringLiteral("no temporary folder");
        QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write the bus configuration");
        // No service files: nothing is started on demand, only what the test starts itself.
        config.write(
            QStringLiteral(
                "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                "1.0//EN\"\n"
                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig><type>session</type><listen>unix:path=%1</listen><auth>EXTERNAL</"
                "auth>\n"
                "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                .arg(m_dir.filePath(QStringLiteral("bus")))
                .toUtf8());
        config.close();
        m_bus.start(bus, {QStringLiteral("--config-file=") + config.fileName(),
                          QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_bus.waitForReadyRead(10000))
            return QStringLiteral("the bus did not start: ") +
                   QString::fromLocal8Bit(m_bus.readAllStandardError());
        const QByteArray address = m_bus.readLine().trimmed();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(address));
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("run")));
        env.remove(QStringLiteral("DISPLAY")); // never a prompt on the test's screen
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        m_keyring.setProcessEnvironment(env);
        m_keyring.start(keyring, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                  QStringLiteral("--components=secrets")});
        if (!m_keyring.waitForStarted(10000))
            return QStringLiteral("the keyring did not start");
        // --unlock reads the login collection's password from standard input.
        m_keyring.write("keyring pw");
        m_keyring.closeWriteChannel();

        m_previousAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        const auto gone = [&] { return m_keyring.state() == QProcess::NotRunning; };
        if (!QTest::qWaitFor([&] { return gone() || LoginKeyringRuns(); }, 10000) || gone())
            return QStringLiteral("the keyring is not on the bus: ") +
                   QString::fromLocal8Bit(m_keyring.readAllStandardError());
        return QString();
    }

    // From now on this process finds no keyring, as on a machine without one.
    void ShutOut()
    {
        if (m_bus.state() != QProcess::NotRunning)
            qputenv("DBUS_SESSION_BUS_ADDRESS",
                    m_previousAddress.isEmpty() ? QByteArray("disabled:") : m_previousAddress);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_keyring;
    QByteArray m_previousAddress;
};

class TestGuiLogin : public QObject
{
    Q_OBJECT

    LoginTreeFixture f;
    PrivateKeyring m_keyring;

    struct Form
    {
        QComboBox *user;
        QLineEdit *password;
        CPictureButton *ok, *cancel, *save, *autoLogin;
    };
    static Form FormOf(LoginDialog &dialog)
    {
        return {dialog.findChild<QComboBox *>("m_usrCombo"),
                dialog.findChild<QLineEdit *>("m_PswEdit"),
                dialog.findChild<CPictureButton *>("m_OKBtn"),
                dialog.findChild<CPictureButton *>("m_CancelBtn"),
                dialog.findChild<CPictureButton *>("m_SaveBtn"),
                dialog.findChild<CPictureButton *>("m_Autobtn")};
    }

    static bool ShowAndWait(LoginDialog &dialog)
    {
        dialog.show();
        dialog.activateWindow();
        return QTest::qWaitForWindowActive(&dialog);
    }

    // Clicks into the name box, replaces its text by typing, then types the password.
    static void Type(const Form &form, const QString &name, const QString &password)
    {
        QLineEdit *nameEdit = form.user->lineEdit();
        QTest::mouseClick(nameEdit, Qt::LeftButton);
        nameEdit->selectAll();
        QTest::keyClick(nameEdit, Qt::Key_Delete);
        QTest::keyClicks(nameEdit, name);
        QTest::mouseClick(form.password, Qt::LeftButton);
        QTest::keyClicks(form.password, password);
    }

    QStringList PromptTexts(const PromptRecorder &prompts) const
    {
        QStringList texts;
        for (const PromptRecorder::Prompt &p : prompts.prompts())
            texts << p.text;
        return texts;
    }

private slots:
    void init() { QVERIFY(f.setUp()); }
    void cleanup()
    {
        m_keyring.ShutOut();
        f.tearDown();
    }

    void typedLogin_data()
    {
        QTest::addColumn<QString>("configUser"); // Login/User of Config.ini; null: none
        QTest::addColumn<QString>("typedName");  // null: keep the name from Config.ini
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message"); // null: the login succeeds
        QTest::addColumn<QString>("folder");  // the store's user folder after a success
        QTest::addColumn<QString>("storeName");

        QTest::newRow("name as stored") << QString() << "Operator"
                                        << "pw 1" << QString() << "Operator"
                                        << "operator";
        QTest::newRow("name in other case") << QString() << "OPERATOR"
                                            << "pw 1" << QString() << "Operator"
                                            << "operator";
        QTest::newRow("wrong password") << QString() << "Operator"
                                        << "pw 2"
                                        << "Tip.The password error!" << QString() << QString();
        QTest::newRow("password of other case")
            << QString() << "Operator"
            << "PW 1"
            << "Tip.The password error!" << QString() << QString();
        QTest::newRow("unknown user") << QString() << "ghost"
                                      << "pw 1"
                                      << "Tip.Can't find the user!" << QString() << QString();
        QTest::newRow("empty name") << QString() << ""
                                    << ""
                                    << "Tip.Can't find the user!" << QString() << QString();
        QTest::newRow("last user from Config.ini")
            << "operator" << QString() << "pw 1" << QString() << "Operator"
            << "operator";
        QTest::newRow("Config.ini name leaving the folder")
            << "../Operator" << QString() << "pw 1"
            << "Tip.Can't find the user!" << QString() << QString();
        QTest::newRow("Config.ini name with a dot")
            << "Operator/." << QString() << "pw 1"
            << "Tip.Can't find the user!" << QString() << QString();
    }

    void typedLogin()
    {
        QFETCH(QString, configUser);
        QFETCH(QString, typedName);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QFETCH(QString, folder);
        QFETCH(QString, storeName);
        QVERIFY(f.writeUser("Operator", HashUserPassword(QStringLiteral("pw 1")), 0));
        // A folder outside ../User holding a user file: never reached.
        // A user file outside ../User with the same password: never reached.
        QFile inside(f.userFile("Operator"));
        QVERIFY(inside.open(QIODevice::ReadOnly));
        QVERIFY(f.tree->writeFile("Operator/userinfo.xml", inside.readAll()));
        if (!configUser.isNull())
            f.setConfig({{"Login/User", configUser}});

        PromptRecorder prompts(1);
        LoginDialog dialog;
        const Form form = FormOf(dialog);
        QVERIFY(ShowAndWait(dialog));
        if (typedName.isNull()) {
            QCOMPARE(form.user->currentText(), configUser);
            QTest::mouseClick(form.password, Qt::LeftButton);
            QTest::keyClicks(form.password, password);
        } else {
            Type(form, typedName, password);
        }
        QTest::mouseClick(form.ok, Qt::LeftButton);

        CDataCenter *store = CDataCenter::GetInstance();
        if (message.isNull()) {
            QCOMPARE(PromptTexts(prompts), QStringList());
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QVERIFY(!dialog.isVisible());
            QCOMPARE(store->GetUserName(), storeName);
            QCOMPARE(store->GetUserFolder(), f.tree->path("User/" + folder));
            QCOMPARE(QByteArray(store->GetUserInfo()->UserName), QByteArray("Operator"));
            QCOMPARE(f.config("Login/User").toString(), form.user->currentText());
        } else {
            QCOMPARE(PromptTexts(prompts),
                     QStringList{LoginTreeFixture::tr(message.toUtf8().constData())});
            QCOMPARE(prompts.at(0).title, LoginTreeFixture::tr("System.Prompt"));
            QCOMPARE(prompts.at(0).kind, PromptInfo);
            QVERIFY(dialog.isVisible());
            QCOMPARE(form.password->text(), password);
            // Nothing of anybody was loaded: the password is checked first.
            QCOMPARE(store->GetUserName(), QString());
            QCOMPARE(store->GetUserFolder(), QString());
            QCOMPARE(store->GetUserInfo()->UserName[0], '\0');
        }
    }

    void nameBoxTakesLettersAndDigitsOnly()
    {
        LoginDialog dialog;
        const Form form = FormOf(dialog);
        QVERIFY(ShowAndWait(dialog));
        Type(form, QStringLiteral("ad min.1/../x"), QString());
        QCOMPARE(form.user->currentText(), QStringLiteral("admin1x"));
    }

    void rememberAndAutoCoupling_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<bool>("autoLogin");
        QTest::addColumn<QString>("click");
        QTest::addColumn<bool>("saveAfter");
        QTest::addColumn<bool>("autoAfter");
        QTest::newRow("auto on checks save") << false << false << "auto" << true << true;
        QTest::newRow("save off clears auto") << true << true << "save" << false << false;
        QTest::newRow("auto off keeps save") << true << true << "auto" << true << false;
        QTest::newRow("save on leaves auto") << false << false << "save" << true << false;
    }

    void rememberAndAutoCoupling()
    {
        QFETCH(bool, save);
        QFETCH(bool, autoLogin);
        QFETCH(QString, click);
        QFETCH(bool, saveAfter);
        QFETCH(bool, autoAfter);
        f.setConfig({{"Login/RemeberPW", save}, {"Login/AutoLogin", autoLogin}});
        LoginDialog dialog;
        const Form form = FormOf(dialog);
        QCOMPARE(form.save->isChecked(), save);
        QCOMPARE(form.autoLogin->isChecked(), autoLogin);
        QVERIFY(ShowAndWait(dialog));
        QTest::mouseClick(click == "save" ? form.save : form.autoLogin, Qt::LeftButton);
        QCOMPARE(form.save->isChecked(), saveAfter);
        QCOMPARE(form.autoLogin->isChecked(), autoAfter);
    }

    void keys_data()
    {
        QTest::addColumn<QList<int>>("keys"); // pressed after the password was typed
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<bool>("visible");
        QTest::newRow("Return in the password box") << QList<int>{Qt::Key_Return} << false << true;
        QTest::newRow("Enter in the password box") << QList<int>{Qt::Key_Enter} << false << true;
        QTest::newRow("Escape") << QList<int>{Qt::Key_Escape} << false << true;
        QTest::newRow("Tab to OK, Return")
            << QList<int>{Qt::Key_Tab, Qt::Key_Return} << true << false;
        QTest::newRow("Tab twice to Cancel, Return")
            << QList<int>{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return} << false << false;
    }

    void keys()
    {
        QFETCH(QList<int>, keys);
        QFETCH(bool, loggedIn);
        QFETCH(bool, visible);
        QVERIFY(f.writeUser("admin", HashUserPassword(QStringLiteral("pw"))));
        PromptRecorder prompts(1);
        LoginDialog dialog;
        const Form form = FormOf(dialog);
        QVERIFY(ShowAndWait(dialog));
        Type(form, QStringLiteral("admin"), QStringLiteral("pw"));
        for (int key : keys)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QCOMPARE(prompts.count(), 0);
        QCOMPARE(dialog.isVisible(), visible);
        QCOMPARE(dialog.result() == QDialog::Accepted, loggedIn);
        QCOMPARE(CDataCenter::GetInstance()->GetUserName(),
                 loggedIn ? QStringLiteral("admin") : QString());
    }

    // Remember unchecked: Login/PW stays as it was; the keys are written as the boxes stand.
    void loginKeysWithoutRemember()
    {
        QVERIFY(f.writeUser("admin", HashUserPassword(QString())));
        f.setConfig({{"Login/PW", "OLD"}, {"Login/RemeberPW", true}});
        QFile before(f.configPath());
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray previous = before.readAll();
        LoginDialog dialog;
        const Form form = FormOf(dialog);
        QVERIFY(ShowAndWait(dialog));
        QCOMPARE(form.password->text(), QString());
        QTest::mouseClick(form.save, Qt::LeftButton); // off
        Type(form, QStringLiteral("admin"), QString());
        QTest::mouseClick(form.ok, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(f.config("Login/PW").toString(), QStringLiteral("OLD"));
        QCOMPARE(f.config("Login/RemeberPW").toBool(), false);
        QCOMPARE(f.config("Login/AutoLogin").toBool(), false);
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(f.configPath()).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
        // The file the login rewrote is kept as its last good copy.
        QFile backup(f.configPath() + ".bak");
        QVERIFY(backup.open(QIODevice::ReadOnly));
        QCOMPARE(backup.readAll(), previous);
    }

    // A remembered password is enciphered under this installation's key, never shown in the
    // box, and opens the automatic login only while it is right.
    void rememberedPasswordAndAutoLogin()
    {
        QVERIFY(f.writeUser("admin", HashUserPassword(QStringLiteral("s3cret"))));
        {
            PromptRecorder prompts(1);
            LoginDialog dialog;
            const Form form = FormOf(dialog);
            QVERIFY(ShowAndWait(dialog));
            QTest::mouseClick(form.autoLogin, Qt::LeftButton);
            Type(form, QStringLiteral("admin"), QStringLiteral("s3cret"));
            QTest::mouseClick(form.ok, Qt::LeftButton);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            // The settings record (what the System page shows and saves) has the choice too.
            QVERIFY(CDataCenter::GetInstance()->GetSystemSettings().basic.autoLogin);
        }
        CDataCenter::ReleaseInstance();
        const QString stored = f.config("Login/PW").toString();
        QVERIFY(!stored.isEmpty());
        QVERIFY(!stored.contains("s3cret"));
        QVERIFY(!QByteArray(f.storedPassword("admin")).contains(stored.toLatin1()));
        QCOMPARE(f.config("Login/RemeberPW").toBool(), true);
        QCOMPARE(f.config("Login/AutoLogin").toBool(), true);

        {
            // Not shown, and the automatic login goes through without the dialog.
            DialogDriver dialogs;
            PromptRecorder prompts(1);
            LoginDialog dialog;
            QCOMPARE(FormOf(dialog).password->text(), QString());
            QVERIFY(dialog.HasRememberedPassword());
            QCOMPARE(dialog.ExecOrAutoLogin(), 1);
            QCOMPARE(dialogs.Ran(), QStringList());
            QCOMPARE(prompts.count(), 0);
            QCOMPARE(CDataCenter::GetInstance()->GetUserName(), QStringLiteral("admin"));
        }
        CDataCenter::ReleaseInstance();

        // The password changed meanwhile: the attempt says so, then the dialog shows.
        QVERIFY(f.writeUser("admin", HashUserPassword(QStringLiteral("other"))));
        {
            DialogDriver dialogs;
            PromptRecorder prompts(1);
            LoginDialog dialog;
            QCOMPARE(dialog.ExecOrAutoLogin(), 0);
            QCOMPARE(dialogs.Ran(), QStringList{"LoginDialog"});
            QCOMPARE(PromptTexts(prompts),
                     QStringList{LoginTreeFixture::tr("Tip.The password error!")});
            QVERIFY(!dialog.HasRememberedPassword());
            QCOMPARE(CDataCenter::GetInstance()->GetUserName(), QString());
        }
    }

    // Values of Login/PW that must never log anybody in: the dialog shows, its box empty.
    void unusableRememberedPassword_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("from another installation") << QString(); // filled in below
        QTest::newRow("100000 digits") << QString(100000, QLatin1Char('A'));
        QTest::newRow("old cipher form") << QString::fromLatin1(LoginTreeFixture::OldForm(""));
        QTest::newRow("not hex") << QStringLiteral("zz%00");
    }

    void unusableRememberedPassword()
    {
        QFETCH(QString, stored);
        QVERIFY(f.writeUser("admin", HashUserPassword(QString())));
        if (stored.isEmpty()) {
            stored = QString::fromLatin1(EncipherRememberedPassword(QString()));
            QVERIFY(QFile::remove(RememberedLoginKeyPath()));
            EncipherRememberedPassword(QStringLiteral("x")); // this machine's own key
        }
        f.setConfig({{"Login/User", "admin"},
                     {"Login/PW", stored},
                     {"Login/RemeberPW", true},
                     {"Login/AutoLogin", true}});
        DialogDriver dialogs;
        PromptRecorder prompts(1);
        LoginDialog dialog;
        QVERIFY(!dialog.HasRememberedPassword());
        QCOMPARE(FormOf(dialog).password->text(), QString());
        QCOMPARE(dialog.ExecOrAutoLogin(), 0);
        QCOMPARE(dialogs.Ran(), QStringList{"LoginDialog"});
        QCOMPARE(prompts.count(), 0);
        QCOMPARE(CDataCenter::GetInstance()->GetUserName(), QString());
    }

    // A user file from before hashing still logs in and holds a hash afterwards.
    void oldCipherFormIsRewrittenAsHash()
    {
        QVERIFY(f.writeUser("admin", LoginTreeFixture::OldForm("alt pw")));
        PromptRecorder prompts(1);
        LoginDialog dialog;
        const Form form = FormOf(dialog);
        QVERIFY(ShowAndWait(dialog));
        Type(form, QStringLiteral("admin"), QStringLiteral("alt pw"));
        QTest::mouseClick(form.ok, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const QByteArray stored = f.storedPassword("admin");
        QVERIFY(IsUserPasswordHash(stored.constData()));
        QCOMPARE(CheckUserPassword(stored.constData(), QStringLiteral("alt pw")),
                 UserPasswordRight);
        QCOMPARE(QByteArray(CDataCenter::GetInstance()->GetUserInfo()->UserPassword), stored);
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(f.userFile("admin")).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
    }

    void damagedUserRecord_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("state"); // "damaged", "damaged with backup", "missing"
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("refusal"); // null: the login succeeds
        QTest::newRow("administrator, last good copy") << "admin"
                                                       << "damaged with backup"
                                                       << "secret" << QString();
        QTest::newRow("administrator, nothing left") << "admin"
                                                     << "damaged"
                                                     << "" << QString();
        QTest::newRow("administrator, nothing left, old password") << "admin"
                                                                   << "damaged"
                                                                   << "secret"
                                                                   << "Tip.The password error!";
        QTest::newRow("administrator, file missing") << "admin"
                                                     << "missing"
                                                     << "" << QString();
        QTest::newRow("user, last good copy") << "Operator"
                                              << "damaged with backup"
                                              << "secret" << QString();
        QTest::newRow("user, nothing left") << "Operator"
                                            << "damaged"
                                            << "secret"
                                            << "Tip.Can't find the user!";
    }

    // A user record that cannot be used is named, with where its bytes were kept, before any
    // word about the password; the administrator is never locked out: with nothing good left
    // the initial (empty) password lets the administrator in and the record is written again.
    void damagedUserRecord()
    {
        QFETCH(QString, folder);
        QFETCH(QString, state);
        QFETCH(QString, password);
        QFETCH(QString, refusal);
        QVERIFY(f.writeUser(folder, HashUserPassword(QStringLiteral("secret"))));
        const QString file = f.userFile(folder);
        if (state == "damaged with backup")
            QVERIFY(QFile::copy(file, file + ".bak"));
        if (state == "missing") {
            QVERIFY(QFile::remove(file));
        } else {
            QFile cut(file);
            QVERIFY(cut.open(QIODevice::ReadWrite));
            QVERIFY(cut.resize(cut.size() / 2));
        }

        PromptRecorder prompts(1);
        LoginDialog dialog;
        const Form form = FormOf(dialog);
        QVERIFY(ShowAndWait(dialog));
        Type(form, folder, password);
        QTest::mouseClick(form.ok, Qt::LeftButton);

        const QStringList texts = PromptTexts(prompts);
        QVERIFY2(!texts.isEmpty() && texts[0].contains(file), qPrintable(texts.join('|')));
        if (state == "missing") {
            QVERIFY(texts[0].contains(LoginTreeFixture::tr("Login.User file missing")));
        } else {
            QVERIFY(texts[0].contains(LoginTreeFixture::tr("System.Damaged file kept aside")));
            const QStringList aside = QFileInfo(file).dir().entryList({"userinfo.xml.damaged-*"});
            QCOMPARE(aside.size(), 1);
            QVERIFY(texts[0].contains(aside[0]));
            // Nothing good left of the administrator's record: the same prompt says that the
            // password is now the initial one.
            QCOMPARE(
                texts[0].contains(LoginTreeFixture::tr("Login.Administrator password initial")),
                folder == "admin" && state == "damaged");
        }
        if (refusal.isNull()) {
            QCOMPARE(texts.size(), 1);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(QString::fromUtf8(CDataCenter::GetInstance()->GetUserInfo()->UserName),
                     folder);
            // The record is there again for the next start.
            QCOMPARE(CheckUserPassword(f.storedPassword(folder).constData(), password) !=
                         UserPasswordWrong,
                     true);
        } else {
            QCOMPARE(texts,
                     (QStringList{texts[0], LoginTreeFixture::tr(refusal.toUtf8().constData())}));
            QVERIFY(dialog.isVisible());
            QCOMPARE(CDataCenter::GetInstance()->GetUserFolder(), QString());
        }
    }

    // The installation's settings damaged with no good copy: the dialog still offers the users,
    // from their folders, the administrator first.
    void damagedSettingsStillListUsers()
    {
        QVERIFY(f.writeUser("admin", HashUserPassword(QString())));
        QVERIFY(f.writeUser("Operator", HashUserPassword(QStringLiteral("pw 1")), 0));
        QVERIFY(f.tree->writeFile("User/Config.ini", QByteArray("[Login]\nUser=\0\xff", 14)));
        QVERIFY(!safefile::CheckSettingsFile(f.configPath())); // as the start-up does
        LoginDialog dialog;
        const Form form = FormOf(dialog);
        QCOMPARE(form.user->count(), 2);
        QCOMPARE(form.user->itemText(0), QStringLiteral("admin"));
        QCOMPARE(form.user->itemText(1), QStringLiteral("Operator"));
        // (The shipped language standing in for the lost setting: tst_language.)
        QLabel *label = dialog.findChild<QLabel *>("m_lbUserName");
        QVERIFY(label);
        QCOMPARE(label->text(), LoginTreeFixture::tr("Login.Username:"));
    }

    // Where the desktop's keyring runs, the remembered password lives there alone: a copy in
    // Config.ini (and in its last good copy) from before moves into it, a new one is kept there,
    // and nothing in the users' folder gives it back. (Every other test here runs without a
    // session bus: the password is kept in Config.ini under the installation's key.)
    void rememberedPasswordInTheDesktopKeyring()
    {
        const QString trouble = m_keyring.Start();
        QVERIFY2(trouble.isEmpty(), qPrintable(trouble));
        safefile::TakeDamageNotices(); // an earlier test's damaged settings, told at no login

        auto nothingOnDisk = [this](const QByteArray &plain) {
            QDirIterator it(f.tree->userDir(), QDir::Files | QDir::Hidden | QDir::System,
                            QDirIterator::Subdirectories);
            QStringList found;
            while (it.hasNext()) {
                const QString path = it.next();
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly))
                    found << path + " (unreadable)";
                const QByteArray bytes = file.readAll();
                if (bytes.contains(plain) || bytes.startsWith("PW=") || bytes.contains("\nPW="))
                    found << path;
            }
            return found;
        };
        auto autoLogin = [] {
            DialogDriver dialogs;
            PromptRecorder prompts(1);
            LoginDialog dialog;
            const bool remembered = dialog.HasRememberedPassword();
            const bool loggedIn =
                dialog.ExecOrAutoLogin() == 1 && dialogs.Ran().isEmpty() && prompts.count() == 0;
            CDataCenter::ReleaseInstance();
            return remembered && loggedIn;
        };

        // An installation from before: the password enciphered in Config.ini and its last good copy.
        QVERIFY(f.writeUser("admin", HashUserPassword(QStringLiteral("s3cret"))));
        f.setConfig({{"Login/User", "admin"},
                     {"Login/RemeberPW", true},
                     {"Login/AutoLogin", true},
                     {"Login/PW",
                      QString::fromLatin1(EncipherRememberedPassword(QStringLiteral("s3cret")))}});
        QVERIFY(QFile::copy(f.configPath(), f.configPath() + ".bak"));
        QVERIFY(autoLogin());
        QCOMPARE(nothingOnDisk("s3cret"), QStringList());
        QVERIFY(autoLogin()); // now from the keyring alone

        // A new password remembered at a login goes to the keyring.
        QVERIFY(f.writeUser("admin", HashUserPassword(QStringLiteral("n3w pw"))));
        {
            PromptRecorder prompts(1);
            LoginDialog dialog;
            const Form form = FormOf(dialog);
            QVERIFY(ShowAndWait(dialog));
            QVERIFY(form.save->isChecked());
            Type(form, QStringLiteral("admin"), QStringLiteral("n3w pw"));
            QTest::mouseClick(form.ok, Qt::LeftButton);
            QCOMPARE(PromptTexts(prompts), QStringList());
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        CDataCenter::ReleaseInstance();
        QCOMPARE(nothingOnDisk("n3w pw"), QStringList());
        QVERIFY(autoLogin());

        // Forgotten in the keyring (a changed password of the account), nothing stands in for it.
        CRememberedPassword(f.tree->userDir()).ForgetInKeyring();
        QVERIFY(!autoLogin());

        // Kept again, then the keyring is gone: the password is nowhere else to be found.
        QVERIFY(CRememberedPassword(f.tree->userDir()).Keep(QStringLiteral("n3w pw")));
        QVERIFY(autoLogin());
        m_keyring.ShutOut();
        QVERIFY(!LoginKeyringRuns());
        QVERIFY(!autoLogin());
    }

    void missingUserFolder()
    {
        f.tearDown();
        QVERIFY(f.setUp(false));
        LoginDialog dialog;
        QVERIFY(!FormOf(dialog).ok->isEnabled());
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(f.tree->userDir()).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0700);
        QCOMPARE(FormOf(dialog).password->maxLength(), kMaxUserPasswordLength);
    }
};

QTEST_MAIN(TestGuiLogin)
#include "tst_gui_login.moc"
