#pragma once
// The password change of the user menu: old password, new password twice. The new password is
// stored as a hash in the user's userinfo.xml; the login's "remember password" is switched off
// for the next start. A save that fails is reported and the old password stays in force.
// GUI thread only.
#include "widgets/TitleDialog.h"

namespace Ui {
class ChangePW;
}

class ChangePW : public CTitleDialog
{
    Q_OBJECT

public:
    explicit ChangePW(QWidget *parent = nullptr);
    ~ChangePW() override;

public slots:
    void onOkClicked();
    void onCancelClicked();

private:
    void ShowWarning(const QString &key);

    Ui::ChangePW *m_pUi;
};
