/*
 * Asks for a group name and hands it back unchecked. The OK button and the Enter key share
 * slot_btnOk, which stores the text and closes the dialog as accepted; Cancel closes it with the
 * stored name still empty.
 */
#include "devicemgmt/GroupAddDialog.h"
#include "ui_GroupAddDialog.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"
#include "widgets/PictureButtonSkin.h"

#include <QVBoxLayout>

namespace {
QString Translate(const QString &key)
{
    return CInitLanguage::GetInstance()->Translate(key);
}
} // namespace

CGroupAddDialog::CGroupAddDialog(QWidget *parent)
    : CTitleDialog(parent), m_pUi(new Ui::CGroupAddDialog), m_pBody(new QWidget(this))
{
    CORVANE_ASSERT_GUI_THREAD();
    // The form is set up on a body widget rather than on the dialog, because the body has to go
    // into the layout that CTitleDialog provides.
    m_pUi->setupUi(m_pBody);
    BodyLayout()->addWidget(m_pBody);
    m_pUi->m_lbGroupName->setText(Translate(QStringLiteral("Dev.Group Name")));
    SetTitle(Translate(QStringLiteral("Dev.Add Group")));
    setWindowTitle(Translate(QStringLiteral("Dev.Add Group")));
    m_pUi->m_btnOK->setText(Translate(QStringLiteral("OK")));
    m_pUi->m_btnCancel->setText(Translate(QStringLiteral("Cancel")));
    ApplyButtonSkin(m_pUi->m_btnOK, QStringLiteral("UIInside_Operate_Chk"),
                    QStringLiteral("PicSetting.Conf"));
    ApplyButtonSkin(m_pUi->m_btnCancel, QStringLiteral("UIInside_Operate_Chk"),
                    QStringLiteral("PicSetting.Conf"));
    connect(m_pUi->m_btnOK, &QToolButton::clicked, this, &CGroupAddDialog::slot_btnOk);
    connect(m_pUi->m_btnCancel, &QToolButton::clicked, this, &CGroupAddDialog::slot_btnCancel);
    connect(m_pUi->m_edGroupName, &QLineEdit::returnPressed, this, &CGroupAddDialog::slot_btnOk);
}

CGroupAddDialog::~CGroupAddDialog()
{
    CORVANE_ASSERT_GUI_THREAD();
    // Frees the struct of pointers; the widgets under m_pBody go with the dialog.
    delete m_pUi;
}

void CGroupAddDialog::slot_btnOk()
{
    CORVANE_ASSERT_GUI_THREAD();
    // Copied before accept(), so the name is ready when exec returns. An empty name is accepted
    // too; slot_AddGroup refuses it.
    m_strGroupName = m_pUi->m_edGroupName->text();
    accept();
}

void CGroupAddDialog::slot_btnCancel()
{
    CORVANE_ASSERT_GUI_THREAD();
    reject();
}
