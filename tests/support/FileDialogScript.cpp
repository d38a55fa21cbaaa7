/*
 * Each chooser is logged before its answer is taken, so one cancelled for lack of answers still
 * shows in Asked().
 */
#include "FileDialogScript.h"

FileDialogScript::FileDialogScript()
{
    SetFileDialogHook([this](FileDialogKind kind, const QString &caption, const QString &dir,
                             const QString &filter) {
        m_asked.append(Ask{kind, caption, dir, filter});
        return m_answers.isEmpty() ? QString() : m_answers.takeFirst();
    });
}

FileDialogScript::~FileDialogScript()
{
    SetFileDialogHook(FileDialogHookFn());
}
