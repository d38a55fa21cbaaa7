/*
 * Builds the user menu, shows it and carries out the choice. Each action carries its code as data;
 * ShowUserMenu reads the code, destroys the menu and only then lets RunUserMenuAction act on it,
 * so no menu is open while a dialog or the restart runs.
 */
#include "mainwindow/UserMenu.h"

#include "app/InitLanguage.h"
#include "app/LogCategories.h"
#include "app/ThreadCheck.h"
#include "mainwindow/ChangePW.h"
#include "mainwindow/LockDlg.h"
#include "store/DataCenter.h"
#include "widgets/TipsDlg.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

QMenu *CreateUserMenu(QWidget *parent)
{
    CORVANE_ASSERT_GUI_THREAD();
    CInitLanguage *language = CInitLanguage::GetInstance();
    QMenu *menu = new QMenu(parent);
    menu->addAction(language->Translate(QStringLiteral("LoginOut")))->setData(int(UserMenuLogOut));
    // The right is read when the menu is built. ShowUserMenu builds a menu per call, so a change
    // of user shows at the next click.
    if (CDataCenter::GetInstance()->IsAdmin())
        menu->addAction(language->Translate(QStringLiteral("ChangePassWord")))
            ->setData(int(UserMenuChangePassword));
    menu->addAction(language->Translate(QStringLiteral("LockScreen")))
        ->setData(int(UserMenuLockScreen));
    return menu;
}

void RunUserMenuAction(int code, QWidget *parent, const std::function<void()> &logOutAndRestart)
{
    CORVANE_ASSERT_GUI_THREAD();
    switch (code) {
    case UserMenuLogOut: {
        // Off before the question: the next start shows the login even when this one is
        // cancelled.
        // Only that key is written: the rest of the shared settings may have been changed by a
        // system manager since this program read them, and this user may not change them.
        if (!CDataCenter::GetInstance()->SaveAutoLogin(false))
            qCWarning(lcGui, "automatic login could not be switched off in the settings file");
        CInitLanguage *language = CInitLanguage::GetInstance();
        TipsDlg tips;
        // Only an answer of 1 goes on. An empty logOutAndRestart is skipped, as calling an empty
        // std::function throws.
        if (tips.ShowMessage(language->Translate(QStringLiteral("Tip.Are you sure to Logout?")),
                             language->Translate(QStringLiteral("System.Prompt")), false, 0) == 1 &&
            logOutAndRestart)
            logOutAndRestart();
        break;
    }
    case UserMenuChangePassword: {
        ChangePW dialog(parent);
        dialog.exec();
        break;
    }
    case UserMenuLockScreen: {
        LockDlg dialog(nullptr);
        dialog.exec();
        break;
    }
    default:
        break;
    }
}

void ShowUserMenu(QWidget *window, QToolButton *keyButton,
                  const std::function<void()> &logOutAndRestart)
{
    CORVANE_ASSERT_GUI_THREAD();
    QMenu *menu = CreateUserMenu(window);
    if (keyButton)
        keyButton->setMenu(menu);
    // exec runs an event loop in which the button may be destroyed; the guarded pointer is then
    // null and the button is not touched.
    QPointer<QToolButton> button(keyButton);
    QAction *chosen = menu->exec(QCursor::pos());
    // exec returns null when the menu is closed without a choice. Code 0 belongs to no entry, so
    // RunUserMenuAction then does nothing.
    const int code = chosen ? chosen->data().toInt() : 0;
    if (button)
        button->setMenu(nullptr);
    // The chosen action belongs to the menu, so its code had to be copied out before this. The
    // button never owned the menu.
    delete menu;
    RunUserMenuAction(code, window, logOutAndRestart);
}
