#pragma once
// The client's first window: user name, password, "remember password" and "log in
// automatically". A login is checked against the user's userinfo.xml before anything of the
// user is loaded; then the data store is told who logged in and loads that user's data, and
// the login keys of the global Config.ini are written.
//
// A remembered password is never put into the password box: the dialog holds it and uses it
// while the box is left untouched (the box then shows a hint that a password is saved).
//
// GUI thread only.
#include <QDialog>
#include <QPoint>
#include <QString>

namespace Ui {
class LoginDialog;
}

class LoginDialog : public QDialog
{
    Q_OBJECT

public:
    explicit LoginDialog(QWidget *parent = nullptr);
    ~LoginDialog() override;

    // With automatic login on and a remembered password: one login attempt without showing
    // the dialog; 1 when it succeeded. Otherwise, and after a failed attempt, the dialog runs
    // modally: 1 after a successful login, 0 after Cancel.
    int ExecOrAutoLogin();

    // True while a remembered password stands in for the empty password box.
    bool HasRememberedPassword() const { return m_bHasRemembered; }

public slots:
    void onOkClicked();
    void onCancelClicked();
    void onSaveClicked(bool checked);
    void onAutologinClicked(bool checked);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void ShowWarning(const char *key);
    void ForgetRememberedPassword();
    void WriteLoginKeys(const QString &userDir, const QString &name, const QString &password);

    Ui::LoginDialog *m_pUi;
    bool m_bDragging = false;
    QPoint m_pressWindowPos;
    QPoint m_pressMousePos;
    bool m_bHasRemembered = false;
    // The missing administrator's record has been named once in this dialog.
    bool m_bToldAdminFileMissing = false;
    QString m_strRemembered;
};
