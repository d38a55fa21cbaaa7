/*
 * Stands in for the prompt dialog through two hooks, one logging prompts and returning the preset
 * answer, the other logging withdrawals. One mutex guards both lists and the answer. The hooks
 * capture this object's address, so the destructor must clear them.
 */
#include "PromptRecorder.h"

#include <QMutexLocker>

PromptRecorder::PromptRecorder(int answer) : m_answer(answer)
{
    SetPromptHook([this](PromptKind kind, const QString &title, const QString &text, int iconKind) {
        QMutexLocker lock(&m_lock);
        m_prompts.append(Prompt{kind, title, text, iconKind});
        return m_answer;
    });
    SetPromptWithdrawHook([this](const QString &title, const QString &text) {
        QMutexLocker lock(&m_lock);
        // The hook gets no kind or icon, so these two values are only fillers.
        m_withdrawn.append(Prompt{PromptInfo, title, text, PromptIconNone});
    });
}

PromptRecorder::~PromptRecorder()
{
    SetPromptWithdrawHook(PromptWithdrawHookFn());
    SetPromptHook(PromptHookFn());
}

QList<PromptRecorder::Prompt> PromptRecorder::withdrawn() const
{
    QMutexLocker lock(&m_lock);
    return m_withdrawn;
}

void PromptRecorder::setAnswer(int answer)
{
    QMutexLocker lock(&m_lock);
    m_answer = answer;
}

int PromptRecorder::count() const
{
    QMutexLocker lock(&m_lock);
    return int(m_prompts.size());
}

PromptRecorder::Prompt PromptRecorder::at(int index) const
{
    QMutexLocker lock(&m_lock);
    // An index out of range, such as at(0) before any prompt, gives this blank entry.
    return m_prompts.value(index, Prompt{PromptInfo, QString(), QString(), PromptIconNone});
}

QList<PromptRecorder::Prompt> PromptRecorder::prompts() const
{
    QMutexLocker lock(&m_lock);
    return m_prompts;
}

void PromptRecorder::clear()
{
    QMutexLocker lock(&m_lock);
    m_prompts.clear();
    m_withdrawn.clear();
}
