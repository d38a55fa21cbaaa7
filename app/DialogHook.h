#pragma once
// The driver of modal dialogs. Every modal dialog of the client runs through it: the title
// dialogs' exec() asks AnswerDialog first, and pages run any other QDialog with ExecDialog
// instead of exec(). Tests install a hook that answers a dialog without showing it, or lets it
// run for real after arranging what to click in it (tests/support/DialogDriver.h).
// GUI thread only.
#include <functional>

class QDialog;

// Returns true with *answer set to answer the dialog without running it; false to run it.
using DialogHookFn = std::function<bool(QDialog *dialog, int *answer)>;

// Installs the hook; an empty function removes it (dialogs then always run).
void SetDialogHook(DialogHookFn hook);

// True when the hook answered the dialog (its answer in *answer).
bool AnswerDialog(QDialog *dialog, int *answer);

// The hook's answer, or dialog->exec().
int ExecDialog(QDialog *dialog);
