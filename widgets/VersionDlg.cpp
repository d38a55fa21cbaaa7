/*
 * Shows a modal text with an OK button inside the title dialog's body frame. ShowVersion fills in
 * the text and strip title, then blocks in exec() until OK accepts or the dialog is hidden.
 */
#include "widgets/VersionDlg.h"

#include "app/ThreadCheck.h"

#include "app/InitLanguage.h"

#include "ui_VersionDlg.h"

#include <QVBoxLayout>

VersionDlg::VersionDlg(QWidget *parent) : CTitleDialog(parent), m_pUi(new Ui::VersionDlg)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->setupUi(this);
    m_pUi->m_OKBtn->setText(CInitLanguage::GetInstance()->Translate(QStringLiteral("OK")));
    // Set after setupUi, which may apply a title of the form's own.
    setWindowTitle(
        CInitLanguage::GetInstance()->Translate(QStringLiteral("Corvane3 Version Information")));
    // The form's content starts as part of this dialog; the layout takes it over into the body
    // frame.
    BodyLayout()->addWidget(m_pUi->widget);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    connect(m_pUi->m_OKBtn, &QToolButton::clicked, this, &VersionDlg::onOkClicked);
}

VersionDlg::~VersionDlg()
{
    CORVANE_ASSERT_GUI_THREAD();
    delete m_pUi;
}

int VersionDlg::ShowVersion(const QString &text)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->m_versionInfo->setText(text);
    m_pUi->m_versionInfo->setWordWrap(true);
    SetTitle(
        CInitLanguage::GetInstance()->Translate(QStringLiteral("Corvane3 Version Information")));
    return exec();
}

void VersionDlg::onOkClicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    accept();
}
