// The login dialog, the screen lock and the password change; the prompt of a login whose
// administrator record was damaged with no good copy left.
#include "GalleryDemo.h"
#include "GalleryRegistry.h"

#include "app/PromptHook.h"
#include "store/DataCenter.h"
#include "widgets/TipsDlg.h"

#include "mainwindow/ChangePW.h"
#include "mainwindow/LockDlg.h"
#include "mainwindow/LoginDialog.h"
#include "widgets/PictureButton.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QToolButton>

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

// The administrator's userinfo.xml cut short, no last good copy: the login names the file, where
// its bytes were kept, and that the administrator's password is now the initial one.
void DamagedAdministratorPage(GalleryCamera &)
{
    GalleryDemoFolder folder;
    CDataCenter::ReleaseInstance();
    {
        QFile user(folder.FilePath(QStringLiteral("User/admin/userinfo.xml")));
        if (user.open(QIODevice::ReadWrite))
            user.resize(user.size() / 2);
    }
    TipsDlg::InstallPromptPresenter();
    {
        LoginDialog dialog;
        dialog.findChild<QComboBox *>("m_usrCombo")->setEditText(QStringLiteral("admin"));
        dialog.findChild<QLineEdit *>("m_PswEdit")->setText(QStringLiteral("old password"));
        dialog.show();
        // The prompt (photographed as it opens), then the refusal of the old password.
        dialog.findChild<QToolButton *>("m_OKBtn")->click();
    }
    SetPromptPresenter(PromptHookFn());
    CDataCenter::ReleaseInstance();
}

GalleryRegistration g_login("login-dialog", LoginPage);
GalleryRegistration g_damagedAdmin("login-admin-record-damaged", DamagedAdministratorPage);
GalleryRegistration g_lock("lock-dialog", LockPage);
GalleryRegistration g_change("change-password", ChangePasswordPage);
} // namespace
