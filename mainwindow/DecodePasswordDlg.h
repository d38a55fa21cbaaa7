#pragma once
// Asks for the decode password of a live stream or a local recording that needs one: one password
// box, OK and Cancel. The box starts empty every time (no password is ever shown again), OK is
// enabled only with something typed, and the typed password is handed out once and wiped from the
// box.
// GUI thread only.
#include "app/PlayWindows.h"
#include "widgets/TitleDialog.h"

#include <QByteArray>

class CRealPlayHandle;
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

    // Asks for the decode password of the stream a live or alarm window plays (the live grid's
    // and the alarm pop-up's "Enter Decode Password...") and hands it to the live-view handle,
    // which gives it to the stream of the channel the window showed when the box opened, while
    // a window of that channel (this one, or another once this one has closed) waits for it;
    // every window of the stream stops asking. When the window has closed and no other waits,
    // the operator is told that the password was not used. The box runs its own event loop, in
    // which the device logic may end: nothing is sent once the handle is gone. True when the
    // password went to the stream.
    static bool AskForStream(QWidget *parent, CRealPlayHandle *liveView, CPlayWindows::Set set,
                             int window);

    QLineEdit *PasswordEdit() const { return m_pEdit; }
    QToolButton *OkButton() const { return m_pOk; }
    QToolButton *CancelButton() const { return m_pCancel; }

private:
    QLineEdit *m_pEdit = nullptr;
    QToolButton *m_pOk = nullptr;
    QToolButton *m_pCancel = nullptr;
};
