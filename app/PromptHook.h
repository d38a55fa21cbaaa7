#pragma once
// Questions and notices to the operator go through one seam. Code below the pages (loading a
// user's data, loading the device libraries, ...) calls ShowPrompt and never opens a modal box
// itself; the prompt dialog (TipsDlg::ShowMessage) asks AnswerPrompt first.
//
// Two levels, so that the dialog can serve ShowPrompt without calling itself:
// - the hook (tests): answers every prompt, from ShowPrompt and from the prompt dialog alike;
// - the presenter (the GUI, TipsDlg::InstallPromptPresenter): shows ShowPrompt's prompts in the
//   prompt dialog when no hook is installed.
// Without either, a prompt is written to the debug stream and answered 0.
#include <QString>
#include <functional>

enum PromptKind {
    PromptInfo = 0,    // a notice with an OK button
    PromptQuestion = 1 // a yes/no question
};

// The picture a prompt asks for (TipsDlg's icon kind): 0, 1 and 2 show the warning picture,
// any other value none.
enum PromptIcon { PromptIconNone = -1, PromptIconWarning = 0 };

// Returns 1 for OK/yes, 0 for no/cancel. Title and text are already translated.
using PromptHookFn =
    std::function<int(PromptKind kind, const QString &title, const QString &text, int iconKind)>;

// Installs the hook (thread-safe); an empty function removes it.
void SetPromptHook(PromptHookFn hook);
// The same for a hook that does not look at the picture.
using PromptTextHookFn =
    std::function<int(PromptKind kind, const QString &title, const QString &text)>;
void SetPromptHook(PromptTextHookFn hook);
// Installs the presenter (thread-safe); an empty function removes it.
void SetPromptPresenter(PromptHookFn presenter);

// True when a hook is installed; then *answer holds its answer. Any thread.
bool AnswerPrompt(PromptKind kind, const QString &title, const QString &text, int iconKind,
                  int *answer);

// Shows a prompt through the hook, else the presenter, else the debug stream (answer 0).
// Any thread.
int ShowPrompt(PromptKind kind, const QString &title, const QString &text,
               int iconKind = PromptIconWarning);

// ---- notices that stay open without holding up their caller -----------------------------------
// A notice with an OK button that does not wait for its answer: it stays on screen until the
// operator's OK or until its caller withdraws it (news that makes it untrue, or a fuller one in
// its place). GUI thread only.
//
// With a hook installed, the hook is shown it as a PromptInfo prompt (its answer is not used)
// and it counts as open until withdrawn, when the withdraw hook hears of it; otherwise the open
// presenter shows it (TipsDlg, not modal; while a modal dialog holds the input it waits off the
// screen, open all the same); without either it goes to the debug stream and is not open.
// Returns its id, never 0 and never given twice.
int OpenPrompt(const QString &title, const QString &text, int iconKind = PromptIconWarning);
// Whether the notice is still on screen (false for 0, and for one closed or withdrawn).
bool IsPromptOpen(int id);
// Closes the notice if it is still open.
void WithdrawPrompt(int id);

class QObject;
// The presenter of open notices (the GUI): shows one, not modally, and returns its window, which
// goes away (is deleted) when the operator closes it; WithdrawPrompt closes and deletes it. GUI
// thread only.
using OpenPromptPresenterFn =
    std::function<QObject *(const QString &title, const QString &text, int iconKind)>;
void SetOpenPromptPresenter(OpenPromptPresenterFn presenter);
// Tests: hears of each notice withdrawn while the hook held it open (its title and text).
// Installed from any thread (thread-safe); an empty function removes it.
using PromptWithdrawHookFn = std::function<void(const QString &title, const QString &text)>;
void SetPromptWithdrawHook(PromptWithdrawHookFn hook);
