#pragma once
// Asks for the decode password of a live stream or a local recording that needs one: one password
// box, OK and Cancel. The box starts empty every time (no password is ever shown again), OK is
// enabled only with something typed, and the typed password is handed out once and wiped from the
// box.
// GUI thread only.
#include "widgets/TitleDialog.h"

#include <QByteArray>

class QLineEdit;
class QToolButton;

class CDecodePasswordDlg : public CTitleDialog
{
    Q_OBJECT

public:
    explicit CDecodePasswordDlg(QWidget *parent = nullptr);
    ~CDecodePasswordDlg() override;

    // The password typed, as UTF-8; the box is emptied.
    QByteArray TakePassword();

    QLineEdit *PasswordEdit() const { return m_pEdit; }
    QToolButton *OkButton() const { return m_pOk; }
    QToolButton *CancelButton() const { return m_pCancel; }

private:
    QLineEdit *m_pEdit = nullptr;
    QToolButton *m_pOk = nullptr;
    QToolButton *m_pCancel = nullptr;
};
