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
