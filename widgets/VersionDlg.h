#pragma once
// The version information box of the user menu: a text the main window builds and OK.
// GUI thread only.
#include "widgets/TitleDialog.h"

namespace Ui {
class VersionDlg;
}

class VersionDlg : public CTitleDialog
{
    Q_OBJECT

public:
    explicit VersionDlg(QWidget *parent = nullptr);
    ~VersionDlg() override;

    // 1 after OK, 0 after the close button.
    int ShowVersion(const QString &text);

private slots:
    void onOkClicked();

private:
    Ui::VersionDlg *m_pUi;
};
