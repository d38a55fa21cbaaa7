#pragma once
// The user menu behind the main window's key button: log out, change password (administrator
// only) and lock the screen. The main window calls ShowUserMenu from its key button's click.
// GUI thread only.
#include <functional>

class QMenu;
class QToolButton;
class QWidget;

// The actions' data.
enum UserMenuAction {
    UserMenuLogOut = 410,
    UserMenuChangePassword = 411,
    UserMenuLockScreen = 412
};

// A new menu (parent `parent`) with the entries for the logged-in user, in order: log out,
// change password (administrator only), lock screen.
QMenu *CreateUserMenu(QWidget *parent);

// Runs one entry. Log out: switches automatic login off (that key alone is written), then asks;
// on OK calls logOutAndRestart (the window's shutdown with restart, no further question).
// Change password and lock run their dialogs modally (the lock without a parent).
// Other codes do nothing.
void RunUserMenuAction(int code, QWidget *parent, const std::function<void()> &logOutAndRestart);

// Builds the menu anew, makes it the menu of `keyButton`, runs it at the cursor and runs the
// chosen entry; the menu is destroyed afterwards.
void ShowUserMenu(QWidget *window, QToolButton *keyButton,
                  const std::function<void()> &logOutAndRestart);
