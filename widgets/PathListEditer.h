#pragma once
// A small dialog that edits a list of folders held as one text with ";" after each entry.
// GUI thread only.
#include <QDialog>
#include <QString>

namespace Ui {
class CPathListEditer;
}

class CPathListEditer : public QDialog
{
    Q_OBJECT
public:
    explicit CPathListEditer(QWidget *parent = nullptr);
    ~CPathListEditer() override;

    // One row per ";"-separated part (empty parts kept).
    void SetPaths(const QString &paths);
    // Every non-empty row followed by ";".
    QString Paths() const;

public slots:
    void on_m_btnPlus_clicked();
    void on_m_btnDiv_clicked();
    void on_m_btnOK_clicked();
    void on_m_btnCancle_clicked();

private:
    // ";" ends an entry in the stored text, so a folder holding one would come back as two.
    bool RefuseSeparator(const QString &path);

    Ui::CPathListEditer *ui;
};
