#pragma once
// File and folder choosers go through one seam: pages call AskOpenFileName, AskSaveFileName
// and AskExistingDirectory instead of the QFileDialog functions. Tests install a hook that
// answers with a chosen path (tests/support/FileDialogScript.h). GUI thread only.
#include <QString>
#include <functional>

class QWidget;

enum FileDialogKind {
    FileDialogOpen = 0,     // an existing file to read
    FileDialogSave = 1,     // a file to write
    FileDialogDirectory = 2 // an existing folder
};

// Returns the chosen path, or an empty string for Cancel. filter is empty for folders.
using FileDialogHookFn = std::function<QString(FileDialogKind kind, const QString &caption,
                                               const QString &dir, const QString &filter)>;

// Installs the hook; an empty function restores the QFileDialog choosers.
void SetFileDialogHook(FileDialogHookFn hook);

QString AskOpenFileName(QWidget *parent, const QString &caption, const QString &dir = QString(),
                        const QString &filter = QString());
QString AskSaveFileName(QWidget *parent, const QString &caption, const QString &dir = QString(),
                        const QString &filter = QString());
QString AskExistingDirectory(QWidget *parent, const QString &caption,
                             const QString &dir = QString());
