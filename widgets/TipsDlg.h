#pragma once
// The prompt and confirmation box of the client: a text, a title, OK, an optional Cancel and
// an optional warning picture. ShowMessage asks the prompt hook first (app/PromptHook.h), so
// tests script the answer; otherwise the dialog runs modally. ShowOpen shows a notice that does
// not wait for its answer (OpenPrompt). A text taller than the screen scrolls inside the box, so
// that the box and its buttons stay on the screen. GUI thread only.
#include "widgets/TitleDialog.h"

namespace Ui {
class TipsDlg;
}

class TipsDlg : public CTitleDialog
{
    Q_OBJECT

public:
    explicit TipsDlg(QWidget *parent = nullptr);
    ~TipsDlg() override;

    // 1 for OK, 0 for Cancel or the close button. iconKind 0, 1 or 2 shows the warning
    // picture; an empty title leaves the title bar empty.
    int ShowMessage(const QString &text, const QString &title, bool okOnly, int iconKind);

    // A notice with OK only, shown without waiting for it (not modal): it deletes itself when
    // the operator closes it (OK or the close button) or when it is hidden (WithdrawPrompt).
    // The open presenter of OpenPrompt (app/PromptHook.h). While an application-modal dialog is
    // up, which holds the input, open notices are off the screen (one that comes then waits):
    // the operator sees the dialog that answers, and no OK that would not. They come back when
    // no such dialog is left.
    static TipsDlg *ShowOpen(const QString &text, const QString &title, int iconKind);

    // Makes ShowPrompt and OpenPrompt (app/PromptHook.h) show their prompts in this dialog;
    // called by the program at start-up. Prompts from other threads wait for the GUI thread's
    // answer.
    static void InstallPromptPresenter();

    // Hiding an open notice (other than while a modal dialog is up) ends it.
    void setVisible(bool visible) override;

private slots:
    void onOkClicked();
    void onCancelClicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class OpenNoticeGate;

    void Fill(const QString &text, const QString &title, bool okOnly, int iconKind);
    // Keeps the box inside its screen: the text grows the box as far as the screen lets it, and
    // scrolls beyond that.
    void FitText();

    Ui::TipsDlg *m_pUi;
    bool m_bOpenNotice = false; // shown by ShowOpen
    bool m_bHeldBack = false;   // being hidden while a modal dialog is up
    bool m_bEnded = false;      // an open notice closed or withdrawn: never shown again
};
