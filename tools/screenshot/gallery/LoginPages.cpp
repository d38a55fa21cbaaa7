// The login dialog, the screen lock and the password change.
#include "GalleryRegistry.h"

#include "mainwindow/ChangePW.h"
#include "mainwindow/LockDlg.h"
#include "mainwindow/LoginDialog.h"
#include "widgets/PictureButton.h"

#include <QComboBox>
#include <QLineEdit>

namespace {
void LoginPage(GalleryCamera &camera)
{
    LoginDialog dialog;
    camera.Shoot(&dialog);
    // As a user leaves it: a name, a typed password, both boxes ticked.
    dialog.findChild<QComboBox *>("m_usrCombo")->setEditText(QStringLiteral("admin"));
    dialog.findChild<QLineEdit *>("m_PswEdit")->setText(QStringLiteral("secret"));
    dialog.findChild<CPictureButton *>("m_SaveBtn")->setChecked(true);
    dialog.findChild<CPictureButton *>("m_Autobtn")->setChecked(true);
    camera.Shoot(&dialog, "filled");
}

void LockPage(GalleryCamera &camera)
{
    LockDlg dialog(nullptr);
    dialog.findChild<QLineEdit *>("Edit_Input")->setText(QStringLiteral("secret"));
    camera.Shoot(&dialog);
}

void ChangePasswordPage(GalleryCamera &camera)
{
    ChangePW dialog(nullptr);
    dialog.findChild<QLineEdit *>("m_originPW")->setText(QStringLiteral("old"));
    camera.Shoot(&dialog);
}

GalleryRegistration g_login("login-dialog", LoginPage);
GalleryRegistration g_lock("lock-dialog", LockPage);
GalleryRegistration g_change("change-password", ChangePasswordPage);
} // namespace
