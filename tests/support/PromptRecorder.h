#pragma once
// Records the prompts that code shows through ShowPrompt (PromptHook.h) or the prompt dialog
// (TipsDlg::ShowMessage) and answers each with a chosen value, in place of the prompt dialog.
//
//   PromptRecorder prompts(1);            // answer yes/OK
//   ... code under test ...
//   QCOMPARE(prompts.count(), 1);
//   QCOMPARE(prompts.at(0).text, QString("..."));
//
// A notice that stays open (OpenPrompt) is recorded as shown and counts as open until its caller
// withdraws it; withdrawn() lists those withdrawn (their title and text).
//
// Installs its hook on construction and restores the default hook on destruction. Prompts may
// come from any thread; open notices come and go on the GUI thread.
#include "app/PromptHook.h"

#include <QList>
#include <QMutex>
#include <QString>

class PromptRecorder
{
public:
    struct Prompt
    {
        PromptKind kind;
        QString title;
        QString text;
        int iconKind; // the picture asked for (PromptIcon)
    };

    explicit PromptRecorder(int answer = 0);
    ~PromptRecorder();
    PromptRecorder(const PromptRecorder &) = delete;
    PromptRecorder &operator=(const PromptRecorder &) = delete;

    void setAnswer(int answer);
    int count() const;
    Prompt at(int index) const;
    QList<Prompt> prompts() const;
    QList<Prompt> withdrawn() const;
    void clear();

private:
    mutable QMutex m_lock;
    QList<Prompt> m_prompts;
    QList<Prompt> m_withdrawn;
    int m_answer;
};
