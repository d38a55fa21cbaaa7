/*
 * Sends each request for a path either to the installed hook or to the matching QFileDialog
 * function, with the kind telling the hook which chooser was asked for.
 */
#include "app/FileDialogHook.h"

#include <QFileDialog>

namespace {
FileDialogHookFn g_fileDialogHook;
}

void SetFileDialogHook(FileDialogHookFn hook)
{
    g_fileDialogHook = std::move(hook);
}

QString AskOpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                        const QString &filter)
{
    // An installed hook has the final word: its empty string is returned as a cancel, with no
    // fallback to the real chooser.
    if (g_fileDialogHook)
        return g_fileDialogHook(FileDialogOpen, caption, dir, filter);
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString AskSaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                        const QString &filter)
{
    if (g_fileDialogHook)
        return g_fileDialogHook(FileDialogSave, caption, dir, filter);
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString AskExistingDirectory(QWidget *parent, const QString &caption, const QString &dir)
{
    if (g_fileDialogHook)
        return g_fileDialogHook(FileDialogDirectory, caption, dir, QString());
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}
