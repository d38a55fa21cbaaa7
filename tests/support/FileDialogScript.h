#pragma once
// Answers the client's file and folder choosers (app/FileDialogHook.h) in tests.
//
//   FileDialogScript files;
//   files.Answer(tree.path("User/map.png"));   // the next chooser returns this path
//   page.clickImport();
//   QCOMPARE(files.Asked().size(), 1);
//
// Answers are used in order; with none left a chooser returns "" (Cancel). Installs its hook on
// construction and removes it on destruction. GUI thread only.
#include "app/FileDialogHook.h"

#include <QList>
#include <QStringList>

class FileDialogScript
{
public:
    struct Ask
    {
        FileDialogKind kind;
        QString caption;
        QString dir;
        QString filter;
    };

    FileDialogScript();
    ~FileDialogScript();
    FileDialogScript(const FileDialogScript &) = delete;
    FileDialogScript &operator=(const FileDialogScript &) = delete;

    void Answer(const QString &path) { m_answers.append(path); }
    QList<Ask> Asked() const { return m_asked; }

private:
    QStringList m_answers;
    QList<Ask> m_asked;
};
