#pragma once
// The dialog that adds one picture to the e-map picture library: the operator chooses an image
// file, names it and may describe it; on OK the file is stored in the user's maps folder and
// the caller reads the stored file name, the name and the description.
//
// Threads: the GUI thread only.
#include <QDialog>
#include <QString>

namespace Ui {
class CEditMapSources;
}

class CEditMapSources : public QDialog
{
    Q_OBJECT
public:
    explicit CEditMapSources(QWidget *parent = nullptr);
    ~CEditMapSources() override;

    // After acceptance: the bare name of the stored picture file in the maps folder.
    QString PicturePath() const { return m_strPicturePath; }
    // The name as typed (not trimmed) and the plain description.
    QString PictureName() const { return m_strPictureName; }
    QString Description() const { return m_strDescription; }

private slots:
    void on_ok_clicked();
    void on_cancel_clicked();
    void on_browse_clicked();

private:
    Ui::CEditMapSources *m_pUi;
    QString m_strPicturePath;
    QString m_strPictureName;
    QString m_strDescription;
};
