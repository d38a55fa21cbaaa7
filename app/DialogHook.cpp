/*
 * Puts a replaceable function in front of modal dialogs, which may answer one before exec() runs;
 * the hook is shared state without a lock.
 */
#include "app/DialogHook.h"

#include <QDialog>

namespace {
DialogHookFn g_dialogHook;
}

void SetDialogHook(DialogHookFn hook)
{
    g_dialogHook = std::move(hook);
}

bool AnswerDialog(QDialog *dialog, int *answer)
{
    if (!g_dialogHook)
        return false;
    // A copy: the hook may replace itself while it runs.
    const DialogHookFn hook = g_dialogHook;
    // A hook that claims the dialog without setting a result answers 0.
    int result = 0;
    if (!hook(dialog, &result))
        return false;
    if (answer)
        *answer = result;
    return true;
}

int ExecDialog(QDialog *dialog)
{
    int answer = 0;
    if (AnswerDialog(dialog, &answer))
        return answer;
    return dialog->exec();
}
