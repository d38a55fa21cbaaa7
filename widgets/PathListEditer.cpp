/*
 * Edits a semicolon-separated list of directories as a table with one path per row. SetPaths
 * splits the text into rows, the buttons and typing change them, and Paths joins them again; the
 * table itself is the only store. Because the semicolon separates paths, one that contains it
 * would come back as two, so both adding a directory and pressing OK refuse it.
 */
#include "widgets/PathListEditer.h"

#include "app/ThreadCheck.h"

#include "app/FileDialogHook.h"
#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "widgets/TipsDlg.h"

#include "ui_PathListEditer.h"

#include <QDir>
#include <QIcon>

namespace {
const QChar kSeparator(QLatin1Char(';'));
}

CPathListEditer::CPathListEditer(QWidget *parent) : QDialog(parent), ui(new Ui::CPathListEditer)
{
    CORVANE_ASSERT_GUI_THREAD();
    ui->setupUi(this);
    CGlobalContext *context = CGlobalContext::GetInstance();
    ui->m_btnPlus->setIcon(
        QIcon(context->GetIconPath(QStringLiteral("MainWnd"), QStringLiteral("zoomin"))));
    ui->m_btnDiv->setIcon(
        QIcon(context->GetIconPath(QStringLiteral("MainWnd"), QStringLiteral("zoomout"))));
    CInitLanguage *language = CInitLanguage::GetInstance();
    setWindowTitle(language->Translate(QStringLiteral("CPathListEditer")));
    ui->m_pathList->setHorizontalHeaderLabels({language->Translate(QStringLiteral("Paths"))});
    ui->m_btnOK->setText(language->Translate(QStringLiteral("确定")));
    ui->m_btnCancle->setText(language->Translate(QStringLiteral("取消")));
}

CPathListEditer::~CPathListEditer()
{
    CORVANE_ASSERT_GUI_THREAD();
    // Frees only the struct of pointers; the widgets are children of the dialog and go with it.
    delete ui;
}

void CPathListEditer::SetPaths(const QString &paths)
{
    CORVANE_ASSERT_GUI_THREAD();
    // Empty parts become blank rows: "a;b;" gives three rows, the last one free for typing.
    const QStringList parts = paths.split(kSeparator, Qt::KeepEmptyParts);
    ui->m_pathList->clearContents();
    ui->m_pathList->setColumnCount(1);
    ui->m_pathList->setRowCount(int(parts.size()));
    for (int row = 0; row < parts.size(); ++row)
        ui->m_pathList->setItem(row, 0, new QTableWidgetItem(parts.at(row)));
}

QString CPathListEditer::Paths() const
{
    CORVANE_ASSERT_GUI_THREAD();
    QString paths;
    for (int row = 0; row < ui->m_pathList->rowCount(); ++row) {
        // A row can lack an item, so the pointer is checked. Blank rows are dropped and each path
        // ends with the separator: rows "a", "" and "b" give "a;b;".
        const QTableWidgetItem *item = ui->m_pathList->item(row, 0);
        if (item && !item->text().isEmpty())
            paths += item->text() + kSeparator;
    }
    return paths;
}

// True means the path was refused and the user has been told, so callers simply stop.
bool CPathListEditer::RefuseSeparator(const QString &path)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!path.contains(kSeparator))
        return false;
    CInitLanguage *language = CInitLanguage::GetInstance();
    TipsDlg tips(this);
    tips.ShowMessage(
        language->Translate(QStringLiteral("Tip.A path must not contain a semicolon!")) +
            QLatin1Char('\n') + path,
        language->Translate(QStringLiteral("System.Prompt")), true, 0);
    return true;
}

// setupUi connects the on_..._clicked slots by name; renaming a slot or its button breaks the
// connection without a compile error.
void CPathListEditer::on_m_btnPlus_clicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    const QString dir = AskExistingDirectory(
        this, CInitLanguage::GetInstance()->Translate(QStringLiteral("Preview Directory")),
        QDir::currentPath());
    if (dir.isEmpty() || RefuseSeparator(dir))
        return;
    // The new row goes above the current one: with row 2 current it becomes row 2 and the old one
    // moves to 3. With no current row (-1) it goes to the top.
    const int row = qMax(ui->m_pathList->currentRow(), 0);
    ui->m_pathList->insertRow(row);
    ui->m_pathList->setItem(row, 0, new QTableWidgetItem(dir));
}

void CPathListEditer::on_m_btnDiv_clicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    const int row = ui->m_pathList->currentRow();
    if (row >= 0)
        ui->m_pathList->removeRow(row);
}

void CPathListEditer::on_m_btnOK_clicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    // A row typed by hand may hold the separator too.
    for (int row = 0; row < ui->m_pathList->rowCount(); ++row) {
        const QTableWidgetItem *item = ui->m_pathList->item(row, 0);
        if (item && RefuseSeparator(item->text())) {
            // Stops at the first refused row and makes it current, with the dialog left open;
            // later rows are checked at the next OK.
            ui->m_pathList->setCurrentCell(row, 0);
            return;
        }
    }
    accept();
}

void CPathListEditer::on_m_btnCancle_clicked()
{
    // The edited rows stay in the table, so Paths would still return them; the caller has to go by
    // the dialog's result.
    CORVANE_ASSERT_GUI_THREAD();
    reject();
}
