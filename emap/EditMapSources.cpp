#include "emap/EditMapSources.h"

#include "app/FileDialogHook.h"
#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"
#include "emap/EMapFile.h"
#include "widgets/TipsDlg.h"

#include "ui_EditMapSources.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString Tr(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

} // namespace

CEditMapSources::CEditMapSources(QWidget *parent) : QDialog(parent), m_pUi(new Ui::CEditMapSources)
{
    CORVANE_ASSERT_GUI_THREAD();
    // Qt 6 reads and writes 8-bit text as UTF-8 already: nothing to set for the codecs.
    m_pUi->setupUi(this);
    setWindowTitle(Tr("Emap.Add picture"));
    m_pUi->filepath->setEnabled(false);
    m_pUi->label->setText(Tr("Emap.Picture Path:"));
    m_pUi->label_2->setText(Tr("Emap.Picture Name:"));
    m_pUi->label_3->setText(Tr("Emap.Picture Discribe:"));
    m_pUi->browse->setText(Tr("Emap.Browse"));
    m_pUi->ok->setText(Tr("Emap.OK"));
    m_pUi->cancel->setText(Tr("Emap.Cancel"));
}

CEditMapSources::~CEditMapSources()
{
    delete m_pUi;
}

void CEditMapSources::on_browse_clicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    // Cancelling the chooser empties the field, as any other answer fills it.
    m_pUi->filepath->setText(AskOpenFileName(this, Tr("Emap.Browse"), QDir::currentPath(),
                                             tr("Images (*.png *.xpm *.jpg *.bmp)")));
}

void CEditMapSources::on_ok_clicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    const QString path = m_pUi->filepath->text();
    const QString name = m_pUi->mapName->text();
    if (path.isEmpty()) {
        TipsDlg(this).ShowMessage(Tr("Tip.The path of picture is empty!"), Tr("System.Prompt"),
                                  true, 0);
        return;
    }
    if (name.isEmpty()) {
        TipsDlg(this).ShowMessage(Tr("Tip.The name of picture is empty!"), Tr("System.Prompt"),
                                  true, 0);
        return;
    }
    const QString folder = CEMapFile::MapsFolder();
    QDir().mkpath(folder);
    // A different picture already stored under the same name is kept and the new one gets a
    // free name, so a record never shows another picture than the one chosen. When the copy
    // fails the chosen file's own name is handed on and the editor lists no entry for it.
    QString stored = CEMapFile::StorePicture(path, folder);
    if (stored.isEmpty())
        stored = QFileInfo(path).fileName();
    m_strPicturePath = stored;
    m_strPictureName = name;
    m_strDescription = m_pUi->description->toPlainText();
    accept();
}

void CEditMapSources::on_cancel_clicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    reject();
}
