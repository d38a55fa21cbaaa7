#pragma once
// The screen lock of the user menu: a modal dialog with the password box only, which ends
// when the logged-in user's password is typed. Escape, the window's close request and the
// (hidden) Cancel and close buttons leave it open. GUI thread only.
#include "widgets/TitleDialog.h"

namespace Ui {
class LockDlg;
}

class LockDlg : public CTitleDialog
{
    Q_OBJECT

public:
    explicit LockDlg(QWidget *parent = nullptr);
    ~LockDlg() override;

    // Does nothing: the lock has no way out but the password.
    void reject() override;

public slots:
    void onOkClicked();
    void onCancelClicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    Ui::LockDlg *m_pUi;
};
