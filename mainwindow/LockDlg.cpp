/*
 * Holds the screen until the current user's password is entered. The constructor fills the form
 * with translated texts, moves it into the title dialog's body and wires the OK button and Return
 * to one check, onOkClicked, which accepts on a match. The empty reject() and the swallowed Escape
 * block the usual ways to dismiss a dialog.
 */
#include "mainwindow/LockDlg.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"
#include "app/UserPassword.h"
#include "store/DataCenter.h"
#include "widgets/TipsDlg.h"

#include "ui_LockDlg.h"

#include <QKeyEvent>
#include <QVBoxLayout>

LockDlg::LockDlg(QWidget *parent) : CTitleDialog(parent), m_pUi(new Ui::LockDlg)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->setupUi(this);
    CInitLanguage *language = CInitLanguage::GetInstance();
    m_pUi->Text_Tips->setText(language->Translate(QStringLiteral("LockScreen")));
    setWindowTitle(language->Translate(QStringLiteral("LockScreen")));
    m_pUi->m_CancelBtn->setText(language->Translate(QStringLiteral("Cancel")));
    m_pUi->m_OKBtn->setText(language->Translate(QStringLiteral("OK")));
    // Every password box of the client takes the same length, so no password that can be
    // set is too long to unlock.
    m_pUi->Edit_Input->setMaxLength(kMaxUserPasswordLength);
    SetCloseButtonVisible(false);
    m_pUi->m_CancelBtn->hide();
    BodyLayout()->addWidget(m_pUi->widget);
    m_pUi->widget->setStyleSheet(
        QStringLiteral("QWidget#widget{border:1px;\tborder-top:1px solid rgb(176, 176, 176);%1}")
            .arg(CGlobalContext::GetInstance()->GetStyleValue(
                QStringLiteral("/MultiView/POP_BKGround"))));
    connect(m_pUi->m_OKBtn, &QToolButton::clicked, this, &LockDlg::onOkClicked);
    // OK is a tool button, which QDialog does not press on Return, so the box's own signal is
    // needed.
    connect(m_pUi->Edit_Input, &QLineEdit::returnPressed, this, &LockDlg::onOkClicked);
    connect(m_pUi->m_CancelBtn, &QToolButton::clicked, this, &LockDlg::onCancelClicked);
}

LockDlg::~LockDlg()
{
    CORVANE_ASSERT_GUI_THREAD();
    // Frees only the form's pointer holder; the widgets belong to their Qt parents.
    delete m_pUi;
}

// QDialog's close handling calls reject() and ignores the close event while the dialog is still
// visible.
void LockDlg::reject()
{}

void LockDlg::onOkClicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    const XMLUserInfo *user = CDataCenter::GetInstance()->GetUserInfo();
    // Tested against the wrong result because a match may also be UserPasswordRightOld, for a
    // record not yet hashed; that unlocks too.
    if (CheckUserPassword(user->UserPassword, m_pUi->Edit_Input->text()) == UserPasswordWrong) {
        CInitLanguage *language = CInitLanguage::GetInstance();
        TipsDlg tips;
        tips.ShowMessage(language->Translate(QStringLiteral("Tip.The password error!")),
                         language->Translate(QStringLiteral("System.Prompt")), true, 0);
        return;
    }
    accept();
}

void LockDlg::onCancelClicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    QDialog::reject();
}

void LockDlg::keyPressEvent(QKeyEvent *event)
{
    // Escape would reject through QDialog; it is swallowed instead.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    CTitleDialog::keyPressEvent(event);
}
