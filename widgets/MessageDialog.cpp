#include "widgets/MessageDialog.h"

#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"

#include "ui_MessageDialog.h"

CMessageDialog::CMessageDialog(QWidget *parent)
    : CTitleDialog(parent), m_pUi(new Ui::CMessageDialog)
{
    CORVANE_ASSERT_GUI_THREAD();
    // The label sits on the dialog itself, not in the body layout.
    m_pUi->setupUi(this);
    // The notice's strip stays empty (its label lies over it); the desktop names it a prompt.
    setWindowTitle(CInitLanguage::GetInstance()->Translate(QStringLiteral("System.Prompt")));
}

CMessageDialog::~CMessageDialog()
{
    CORVANE_ASSERT_GUI_THREAD();
    delete m_pUi;
}

void CMessageDialog::SetText(const QString &text)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->m_labelText->setText(text);
}
