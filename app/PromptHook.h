#pragma once
// Questions and notices to the operator from code below the pages (loading a user's data,
// loading the device libraries, ...) go through one hook. Such code never opens a modal box
// itself: the GUI installs a hook that shows the prompt dialog, tests install one that records
// the prompt and answers.
#include <QString>
#include <functional>

enum PromptKind {
    PromptInfo = 0,     // a notice with an OK button
    PromptQuestion = 1  // a yes/no question
};

// Returns 1 for OK/yes, 0 for no/cancel.
using PromptHookFn = std::function<int(PromptKind kind, const QString &title, const QString &text)>;

// Installs the hook (thread-safe); an empty function restores the default, which writes the
// prompt to the debug stream and answers 0.
void SetPromptHook(PromptHookFn hook);

// Shows a prompt through the installed hook. Title and text are already translated.
int ShowPrompt(PromptKind kind, const QString &title, const QString &text);
