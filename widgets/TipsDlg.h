#pragma once
// The prompt and confirmation box of the client: a text, a title, OK, an optional Cancel and
// an optional warning picture. ShowMessage asks the prompt hook first (app/PromptHook.h), so
// tests script the answer; otherwise the dialog runs modally. ShowOpen shows a notice that does
// not wait for its answer (OpenPrompt). GUI thread only.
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
    // the operator closes it. The open presenter of OpenPrompt (app/PromptHook.h).
    static TipsDlg *ShowOpen(const QString &text, const QString &title, int iconKind);

    // Makes ShowPrompt and OpenPrompt (app/PromptHook.h) show their prompts in this dialog;
    // called by the program at start-up. Prompts from other threads wait for the GUI thread's
    // answer.
    static void InstallPromptPresenter();

private slots:
    void onOkClicked();
    void onCancelClicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Fill(const QString &text, const QString &title, bool okOnly, int iconKind);

    Ui::TipsDlg *m_pUi;
};
