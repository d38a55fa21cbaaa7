#include "widgets/MessageDialog.h"

#include "ui_MessageDialog.h"

CMessageDialog::CMessageDialog(QWidget *parent)
    : CTitleDialog(parent)
    , m_pUi(new Ui::CMessageDialog)
{
    // The label sits on the dialog itself, not in the body layout.
    m_pUi->setupUi(this);
}

CMessageDialog::~CMessageDialog()
{
    delete m_pUi;
}

void CMessageDialog::SetText(const QString &text)
{
    m_pUi->m_labelText->setText(text);
}
