// The screen lock, the password change and the user menu that opens them, driven with real
// key and mouse events against the logged-in user's file.
#include "DialogDriver.h"
#include "LoginTreeFixture.h"
#include "PromptRecorder.h"

#include "mainwindow/ChangePW.h"
#include "mainwindow/LockDlg.h"
#include "mainwindow/UserMenu.h"

#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

// Each test logs a user in through LogIn, which writes the user file and loads CDataCenter from
// it. It then drives a dialog or the user menu and compares three things: what the screen shows,
// what the store holds and what is in the files. Qt Test calls init and cleanup around every data
// row, so rows share no settings tree. The store is a singleton, so LogIn has to run before a
// dialog or menu that relies on the current user. ClickUserMenuEntry carries the menu tests, since
// the menu blocks its caller and must be clicked from a timer.
class TestGuiLockChange : public QObject
{
    Q_OBJECT

    LoginTreeFixture f;

    // The user's file and the store as after a login.
    bool LogIn(const QString &name, const QByteArray &stored, int type = 1)
    {
        // The file is written first because the store is then pointed at this user and loads from
        // it. The two loads at the end report nothing here, so a true result means only that the
        // file was written and the user accepted.
        if (!f.writeUser(name, stored, type))
            return false;
        CDataCenter *store = CDataCenter::GetInstance();
        if (!store->SetCurrentUser(name))
            return false;
        store->LoadUserInfo();
        store->LoadSettings();
        return true;
    }

    // Returns a copy of the bytes, so a value taken before a password change can still be compared
    // after it.
    static QByteArray StorePassword()
    {
        return QByteArray(CDataCenter::GetInstance()->GetUserInfo()->UserPassword);
    }

    // Typed keys depend on focus, which a window has only once it is active. The result is false
    // if activation does not come within Qt Test's default timeout, and callers stop there instead
    // of typing into nothing.
    static bool ShowAndActivate(QWidget *window)
    {
        window->show();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window);
    }

    // Opens the user menu from a key button and clicks the entry with the mouse once the menu is
    // up (it runs its own event loop); the number of restarts asked for. *keyOut: the key
    // button, which lives until the next call.
    int ClickUserMenuEntry(int code, QToolButton **keyOut = nullptr)
    {
        // Assigning a new window destroys the one from the previous call together with its button,
        // which is why a key pointer handed out earlier ends here.
        m_window = std::make_unique<QWidget>();
        auto *key = new QToolButton(m_window.get());
        if (keyOut)
            *keyOut = key;
        // -1 can never equal an expected number of restarts, which is 0 or 1, so a window that
        // stays inactive fails the caller's comparison.
        if (!ShowAndActivate(m_window.get()))
            return -1;
        // ShowUserMenu does not return while the menu is open, so the click has to come from
        // inside the menu's own event loop. The timer is started beforehand and looks every 20 ms
        // until a visible popup is there.
        QTimer picker;
        picker.setInterval(20);
        QObject::connect(&picker, &QTimer::timeout, [&picker, code] {
            QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible())
                return;
            // Stopped before the click, so that no further tick can click a second time while the
            // chosen entry is running.
            picker.stop();
            for (QAction *action : menu->actions())
                if (action->data().toInt() == code)
                    QTest::mouseClick(menu, Qt::LeftButton, {},
                                      menu->actionGeometry(action).center());
        });
        picker.start();
        // The callback counts by reference, and the count is read after ShowUserMenu has returned,
        // so a restart asked for twice would show up as 2.
        int restarted = 0;
        ShowUserMenu(m_window.get(), key, [&] { ++restarted; });
        return restarted;
    }

    // Every key of the global Config.ini with its value.
    QMap<QString, QString> GlobalKeys() const
    {
        // Values are taken as text so that two snapshots, or a snapshot and a hand-made entry,
        // compare directly: a port is "15009" and a switched-off flag is "false".
        QSettings ini(f.configPath(), QSettings::IniFormat);
        QMap<QString, QString> keys;
        for (const QString &key : ini.allKeys())
            keys.insert(key, ini.value(key).toString());
        return keys;
    }

    // Kept as a member so that the window and its key button outlive ClickUserMenuEntry and a test
    // can still inspect the button afterwards.
    std::unique_ptr<QWidget> m_window;

    // The click moves the focus into the box. Nothing is cleared first, so the text equals what
    // was typed only if the box was empty.
    static void TypeInto(QLineEdit *edit, const QString &text)
    {
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClicks(edit, text);
    }

private slots:
    void init() { QVERIFY(f.setUp()); }
    void cleanup()
    {
        // The window goes before the settings tree it was used with is torn down.
        m_window.reset();
        f.tearDown();
    }

    void lock_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("unlocked");
        const QString longest(kMaxUserPasswordLength, QLatin1Char('k'));
        QTest::newRow("right") << HashUserPassword("pw") << "pw" << true;
        QTest::newRow("wrong") << HashUserPassword("pw") << "pW" << false;
        // An empty password is a password like any other: it opens the lock with nothing typed,
        // while the next row shows that nothing typed does not pass for "pw".
        QTest::newRow("empty password") << HashUserPassword(QString()) << "" << true;
        QTest::newRow("empty typed, password set") << HashUserPassword("pw") << "" << false;
        QTest::newRow("longest password") << HashUserPassword(longest) << longest << true;
        QTest::newRow("31 characters")
            << HashUserPassword(longest.left(31)) << longest.left(31) << true;
        QTest::newRow("old cipher form") << LoginTreeFixture::OldForm("pw") << "pw" << true;
    }

    // Return in the box tries to unlock; a wrong password says so and the lock stays.
    void lock()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, typed);
        QFETCH(bool, unlocked);
        QVERIFY(LogIn("admin", stored));
        PromptRecorder prompts(1);
        LockDlg dialog(nullptr);
        QVERIFY(ShowAndActivate(&dialog));
        QLineEdit *edit = dialog.findChild<QLineEdit *>("Edit_Input");
        QCOMPARE(edit->maxLength(), kMaxUserPasswordLength);
        QCOMPARE(edit->text(), QString());
        TypeInto(edit, typed);
        // Shows that the box took the whole text, also at the maximum length, so a refusal further
        // down comes from the password check and not from cut input.
        QCOMPARE(edit->text(), typed);
        QTest::keyClick(edit, Qt::Key_Return);
        // The two results must move together: unlocked means hidden and Accepted, refused means
        // still visible and not Accepted.
        QCOMPARE(dialog.isVisible(), !unlocked);
        QCOMPARE(dialog.result() == QDialog::Accepted, unlocked);
        if (unlocked) {
            QCOMPARE(prompts.count(), 0);
        } else {
            QCOMPARE(prompts.count(), 1);
            QCOMPARE(prompts.at(0).text, LoginTreeFixture::tr("Tip.The password error!"));
            QCOMPARE(edit->text(), typed);
        }
    }

    // No way out but the password: Escape, a close request, no visible Cancel or close button.
    void lockHasNoOtherWayOut()
    {
        QVERIFY(LogIn("admin", HashUserPassword("pw")));
        PromptRecorder prompts(1);
        LockDlg dialog(nullptr);
        QVERIFY(ShowAndActivate(&dialog));
        // Checked only after the dialog is up, because a child of a hidden window reports itself
        // as not visible and the test would then pass for the wrong reason.
        QVERIFY(!dialog.findChild<QToolButton *>("m_CancelBtn")->isVisible());
        QVERIFY(!dialog.CloseButton()->isVisible());
        QTest::keyClick(dialog.findChild<QLineEdit *>("Edit_Input"), Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
        dialog.close();
        QVERIFY(dialog.isVisible());
        // The single prompt counted below belongs to this click, which also shows that Escape and
        // the close request were ignored without a message.
        QTest::mouseClick(dialog.findChild<QToolButton *>("m_OKBtn"),
                          Qt::LeftButton); // empty: wrong
        QVERIFY(dialog.isVisible());
        QCOMPARE(prompts.count(), 1);
    }

    void change_data()
    {
        QTest::addColumn<QString>("old");
        QTest::addColumn<QString>("new1");
        QTest::addColumn<QString>("new2");
        QTest::addColumn<QString>("message"); // null: changed
        const QString longest(kMaxUserPasswordLength, QLatin1Char('n'));
        QTest::newRow("changed") << "pw"
                                 << "new pw"
                                 << "new pw" << QString();
        QTest::newRow("longest new password") << "pw" << longest << longest << QString();
        QTest::newRow("31 characters") << "pw" << longest.left(31) << longest.left(31) << QString();
        QTest::newRow("wrong old password") << "px"
                                            << "new pw"
                                            << "new pw"
                                            << "Tip.The password error!";
        QTest::newRow("repeat differs") << "pw"
                                        << "new pw"
                                        << "new pW"
                                        << "Tip.Please make sure the input password is right!";
        QTest::newRow("empty new password") << "pw"
                                            << ""
                                            << ""
                                            << "Tip.The new password must not be empty!";
    }

    void change()
    {
        QFETCH(QString, old);
        QFETCH(QString, new1);
        QFETCH(QString, new2);
        QFETCH(QString, message);
        QVERIFY(LogIn("admin", HashUserPassword("pw")));
        // Written after LogIn has loaded the settings. A successful change has to clear the
        // remember flag in the file and leave the other two keys alone; a refused one leaves the
        // flag set.
        f.setConfig({{"Login/RemeberPW", true}, {"Login/AutoLogin", true}, {"Login/PW", "KEPT"}});
        const QByteArray before = f.storedPassword("admin");

        PromptRecorder prompts(1);
        ChangePW dialog(nullptr);
        QVERIFY(ShowAndActivate(&dialog));
        const QList<QLineEdit *> boxes{dialog.findChild<QLineEdit *>("m_originPW"),
                                       dialog.findChild<QLineEdit *>("m_newPW"),
                                       dialog.findChild<QLineEdit *>("m_newPW2")};
        for (QLineEdit *box : boxes) {
            QCOMPARE(box->maxLength(), kMaxUserPasswordLength);
            QCOMPARE(box->text(), QString());
        }
        TypeInto(boxes[0], old);
        TypeInto(boxes[1], new1);
        TypeInto(boxes[2], new2);
        QTest::mouseClick(dialog.findChild<QToolButton *>("m_OKBtn"), Qt::LeftButton);

        const QByteArray after = f.storedPassword("admin");
        // Null, not empty, marks success: the successful rows pass QString(), while a refused row
        // passes a literal that is never null.
        if (message.isNull()) {
            QCOMPARE(prompts.count(), 0);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QVERIFY(IsUserPasswordHash(after.constData()));
            QCOMPARE(CheckUserPassword(after.constData(), new1), UserPasswordRight);
            // The store and the user file must hold the same bytes, or a check against one would
            // disagree with a check against the other until the next load.
            QCOMPARE(StorePassword(), after);
            QCOMPARE(f.config("Login/RemeberPW").toBool(), false);
            QCOMPARE(f.config("Login/AutoLogin").toBool(), true);
            QCOMPARE(f.config("Login/PW").toString(), QStringLiteral("KEPT"));
        } else {
            QCOMPARE(prompts.count(), 1);
            QCOMPARE(prompts.at(0).text, LoginTreeFixture::tr(message.toUtf8().constData()));
            QVERIFY(dialog.isVisible());
            QCOMPARE(boxes[1]->text(), new1);
            // The earlier value came from the file, and both the file and the store are compared
            // with it, so a change made in memory alone is caught too.
            QCOMPARE(after, before);
            QCOMPARE(StorePassword(), before);
            QCOMPARE(f.config("Login/RemeberPW").toBool(), true);
        }
    }

    // The user file cannot be written: said so, and the old password stays in force.
    void failedSaveKeepsOldPassword()
    {
        QVERIFY(LogIn("admin", HashUserPassword("pw")));
        const QByteArray before = StorePassword();
        // The user's folder now leads where no file can be made, not even by root (a folder in
        // the file's place would only be kept aside and replaced).
        const QString folder = f.tree->path("User/admin");
        // The real folder is moved aside rather than deleted, so it can be put back. The link then
        // takes its name, and the path the program uses resolves into the proc file system.
        QVERIFY(QDir().rename(folder, folder + ".real"));
        QVERIFY(QFile::link(QStringLiteral("/proc/self"), folder));
        // Runs on every way out, including the early return of a failed check, and before cleanup.
        // Removing takes away the link and not its target, and it comes first because the rename
        // needs the name to be free.
        const auto restore = qScopeGuard([&] {
            QFile::remove(folder);
            QDir().rename(folder + ".real", folder);
        });

        PromptRecorder prompts(1);
        ChangePW dialog(nullptr);
        QVERIFY(ShowAndActivate(&dialog));
        TypeInto(dialog.findChild<QLineEdit *>("m_originPW"), "pw");
        TypeInto(dialog.findChild<QLineEdit *>("m_newPW"), "new");
        TypeInto(dialog.findChild<QLineEdit *>("m_newPW2"), "new");
        QTest::mouseClick(dialog.findChild<QToolButton *>("m_OKBtn"), Qt::LeftButton);
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.at(0).text, LoginTreeFixture::tr("Tip.The password could not be saved!"));
        QVERIFY(dialog.isVisible());
        QCOMPARE(StorePassword(), before);
        // Equal bytes alone would not show that the password still works, so the old one is also
        // checked against the record.
        QCOMPARE(CheckUserPassword(StorePassword().constData(), "pw"), UserPasswordRight);
    }

    void menuEntries_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<QStringList>("texts");
        // The administrator gets three entries; the other user gets the same list without 411, the
        // password change.
        QTest::newRow("administrator") << "admin" << QList<int>{410, 411, 412}
                                       << QStringList{"LoginOut", "ChangePassWord", "LockScreen"};
        QTest::newRow("other user")
            << "Operator" << QList<int>{410, 412} << QStringList{"LoginOut", "LockScreen"};
    }

    void menuEntries()
    {
        QFETCH(QString, user);
        QFETCH(QList<int>, codes);
        QFETCH(QStringList, texts);
        QVERIFY(LogIn(user, HashUserPassword("pw"), user == "admin" ? 1 : 0));
        QWidget window;
        // Declared after the window and so destroyed before it, which keeps a parent from deleting
        // the menu a second time.
        std::unique_ptr<QMenu> menu(CreateUserMenu(&window));
        // A wrong number of entries ends the test here, so the indexing in the loop stays within
        // the list.
        QCOMPARE(menu->actions().size(), codes.size());
        for (int i = 0; i < codes.size(); ++i) {
            QCOMPARE(menu->actions().at(i)->data().toInt(), codes.at(i));
            QCOMPARE(menu->actions().at(i)->text(),
                     LoginTreeFixture::tr(texts.at(i).toUtf8().constData()));
        }
    }

    // The key button's menu, clicked with the mouse: each entry runs what it names.
    void menuRunsTheChosenEntry_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("answer"); // to the log-out question
        QTest::addColumn<QStringList>("dialogs");
        QTest::addColumn<int>("restarts");
        // The answer matters only for 410: 1 leads to one restart, 0 to none. The other two
        // entries open one dialog each and never restart.
        QTest::newRow("log out, OK") << 410 << 1 << QStringList() << 1;
        QTest::newRow("log out, Cancel") << 410 << 0 << QStringList() << 0;
        QTest::newRow("change password") << 411 << 1 << QStringList{"ChangePW"} << 0;
        QTest::newRow("lock") << 412 << 1 << QStringList{"LockDlg"} << 0;
    }

    void menuRunsTheChosenEntry()
    {
        QFETCH(int, code);
        QFETCH(int, answer);
        QFETCH(QStringList, dialogs);
        QFETCH(int, restarts);
        QVERIFY(LogIn("admin", HashUserPassword("pw")));
        // Automatic login is switched on and saved first, so that the check after the menu can
        // tell a log-out, which clears it, from the other entries, which must leave it on.
        CDataCenter::GetInstance()->EditSystemSettings(
            [](SYSTEM_SETTINGS &s) { s.basic.autoLogin = true; });
        QVERIFY(CDataCenter::GetInstance()->SaveSettings());
        QCOMPARE(f.config("Login/AutoLogin").toBool(), true);

        PromptRecorder prompts(answer);
        DialogDriver driver;
        QToolButton *key = nullptr;
        const int restarted = ClickUserMenuEntry(code, &key);
        QCOMPARE(restarted, restarts);
        QCOMPARE(driver.Ran(), dialogs);
        // The button is still alive because m_window holds it. It must not keep a menu once
        // ShowUserMenu has returned.
        QVERIFY(key == nullptr || key->menu() == nullptr);
        if (code == 410) {
            QCOMPARE(prompts.count(), 1);
            QCOMPARE(prompts.at(0).kind, PromptQuestion);
            QCOMPARE(prompts.at(0).text, LoginTreeFixture::tr("Tip.Are you sure to Logout?"));
            // Off whatever the answer.
            QCOMPARE(f.config("Login/AutoLogin").toBool(), false);
        } else {
            QCOMPARE(f.config("Login/AutoLogin").toBool(), true);
        }
    }

    // Log out switches automatic login off in the shared settings file and changes nothing else
    // there, whoever logs out: a system manager's change that another running program wrote
    // into the file after this one read it stays, also when the user may not change it.
    void logOutWritesOnlyAutomaticLogin_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("rights");
        QTest::addColumn<int>("answer"); // to the log-out question
        // The rights are a bit mask: the operator has the playback bit alone, while 0xFF sets the
        // lowest eight bits.
        QTest::newRow("playback-only operator, OK") << "viewer" << 0 << (1 << RightPlayback) << 1;
        QTest::newRow("playback-only operator, Cancel")
            << "viewer" << 0 << (1 << RightPlayback) << 0;
        QTest::newRow("system manager") << "keeper" << 1 << 0xFF << 1;
        QTest::newRow("administrator") << "admin" << 1 << 0xFF << 0;
    }

    void logOutWritesOnlyAutomaticLogin()
    {
        QFETCH(QString, user);
        QFETCH(int, type);
        QFETCH(int, rights);
        QFETCH(int, answer);
        // Set before LogIn, so these are the values the store reads and would bring back if it
        // wrote its whole record later.
        f.setConfig({{"Login/User", user},
                     {"Login/AutoLogin", true},
                     {"Basic/Title", "Gatehouse"},
                     {"DDNS/ServerIP", "127.0.0.7"},
                     {"DDNS/ServerPort", 15007},
                     {"DDNS/LoginName", "gate"},
                     {"Telvesh/ServerIP", "127.0.0.8"},
                     {"Storyage/RecordType", 1}});
        QVERIFY(LogIn(user, HashUserPassword("pw"), type));
        // The rights are set in the loaded record, not in the user's file, so this has to follow
        // LogIn.
        CDataCenter::GetInstance()->GetUserInfo()->UserPower = rights;
        const QString ownFile = CDataCenter::GetInstance()->GetUserFolder() + "/Config.ini";
        QVERIFY(!QFile::exists(ownFile));

        // Meanwhile a system manager's program writes a new DDNS server and record type.
        f.setConfig({{"DDNS/ServerIP", "127.0.0.9"},
                     {"DDNS/ServerPort", 15009},
                     {"Storyage/RecordType", 0}});
        // Taken after the second write, then altered in one key. If log-out saved the values read
        // at login, DDNS/ServerPort would be 15007 again instead of 15009 and the comparison would
        // fail.
        QMap<QString, QString> expected = GlobalKeys();
        expected.insert(QStringLiteral("Login/AutoLogin"), QStringLiteral("false"));

        PromptRecorder prompts(answer);
        // Cancel must give no restart, yet the comparisons that follow are the same for both
        // answers.
        QCOMPARE(ClickUserMenuEntry(UserMenuLogOut), answer == 1 ? 1 : 0);
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(GlobalKeys(), expected);
        QCOMPARE(CDataCenter::GetInstance()->GetSystemSettings().basic.autoLogin, false);
        // Nothing of the user's own settings changed, so their file is not written either.
        QVERIFY(!QFile::exists(ownFile));
    }
};

// Supplies a main with a QApplication, which the widgets need, and runs the private slots, pairing
// each test with the slot of the same name ending in _data.
QTEST_MAIN(TestGuiLockChange)
#include "tst_gui_lockchange.moc"
