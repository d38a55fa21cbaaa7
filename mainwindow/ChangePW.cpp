/*
 * Checks the old password, compares the two new entries and stores the hash of the new one through
 * CDataCenter. The checks run from cheap to lasting: nothing in the shared user record changes
 * until the hash exists, and a failed save puts the old value back. Each failure shows a warning
 * and returns with the dialog still open, so the user can correct the input; only a completed
 * change reaches accept().
 */
#include "mainwindow/ChangePW.h"

#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"
#include "app/UserPassword.h"
#include "store/DataCenter.h"
#include "widgets/TipsDlg.h"

#include "ui_ChangePW.h"

#include <QVBoxLayout>

ChangePW::ChangePW(QWidget *parent) : CTitleDialog(parent), m_pUi(new Ui::ChangePW)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->setupUi(this);
    CInitLanguage *language = CInitLanguage::GetInstance();
    setWindowTitle(language->Translate(QStringLiteral("ChangePassWord")));
    m_pUi->lab_originPW->setText(language->Translate(QStringLiteral("Chang.originPW:")));
    m_pUi->lab_newPW->setText(language->Translate(QStringLiteral("Chang.Password:")));
    m_pUi->lab_newPW2->setText(language->Translate(QStringLiteral("User.Password Check")));
    m_pUi->m_CancelBtn->setText(language->Translate(QStringLiteral("Cancel")));
    m_pUi->m_OKBtn->setText(language->Translate(QStringLiteral("OK")));
    // One length for every password box: a new password that fits the first box fits the
    // second, and the lock and the login take it too.
    m_pUi->m_originPW->setMaxLength(kMaxUserPasswordLength);
    m_pUi->m_newPW->setMaxLength(kMaxUserPasswordLength);
    m_pUi->m_newPW2->setMaxLength(kMaxUserPasswordLength);
    // The layout takes the form's container over from where setupUi put it, so it appears in the
    // title dialog's body.
    BodyLayout()->addWidget(m_pUi->widget);
    connect(m_pUi->m_OKBtn, &QToolButton::clicked, this, &ChangePW::onOkClicked);
    connect(m_pUi->m_CancelBtn, &QToolButton::clicked, this, &ChangePW::onCancelClicked);
}

ChangePW::~ChangePW()
{
    CORVANE_ASSERT_GUI_THREAD();
    // Frees only the struct of pointers; the widgets themselves are children of the dialog and go
    // with it.
    delete m_pUi;
}

void ChangePW::ShowWarning(const QString &key)
{
    CInitLanguage *language = CInitLanguage::GetInstance();
    TipsDlg tips;
    tips.ShowMessage(language->Translate(key), language->Translate(QStringLiteral("System.Prompt")),
                     true, 0);
}

void ChangePW::onOkClicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    CDataCenter *store = CDataCenter::GetInstance();
    XMLUserInfo *user = store->GetUserInfo();
    if (CheckUserPassword(user->UserPassword, m_pUi->m_originPW->text()) == UserPasswordWrong) {
        ShowWarning(QStringLiteral("Tip.The password error!"));
        return;
    }
    const QString newPassword = m_pUi->m_newPW->text();
    if (newPassword != m_pUi->m_newPW2->text()) {
        ShowWarning(QStringLiteral("Tip.Please make sure the input password is right!"));
        return;
    }
    // Two empty boxes are equal and pass the comparison above, so they need this check. One empty
    // and one filled box has already ended in the mismatch warning.
    if (newPassword.isEmpty()) {
        ShowWarning(QStringLiteral("Tip.The new password must not be empty!"));
        return;
    }
    const QByteArray hash = HashUserPassword(newPassword);
    if (hash.isEmpty()) {
        ShowWarning(QStringLiteral("Tip.The password could not be saved!"));
        return;
    }
    // Copied before SetUserPassword replaces the value, as the roll-back after a failed save needs
    // it.
    const QByteArray old(user->UserPassword);
    user->SetUserPassword(hash.constData());
    if (store->SaveUserInfo(false) == -102) {
        // The file still holds the old password, and so does the store.
        user->SetUserPassword(old.constData());
        ShowWarning(QStringLiteral("Tip.The password could not be saved!"));
        return;
    }
    accept();
}

void ChangePW::onCancelClicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    // The qualified name calls QDialog's version directly and passes by an override in a class
    // between.
    QDialog::reject();
}
