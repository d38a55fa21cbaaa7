#include "app/PromptHook.h"
#include "app/LogCategories.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex g_promptLock;
PromptHookFn g_prompt;
PromptHookFn g_presenter;
}

void SetPromptHook(PromptHookFn hook)
{
    QMutexLocker lock(&g_promptLock);
    g_prompt = std::move(hook);
}

void SetPromptHook(PromptTextHookFn hook)
{
    if (!hook) {
        SetPromptHook(PromptHookFn());
        return;
    }
    SetPromptHook(PromptHookFn([hook](PromptKind kind, const QString &title, const QString &text,
                                      int) { return hook(kind, title, text); }));
}

void SetPromptPresenter(PromptHookFn presenter)
{
    QMutexLocker lock(&g_promptLock);
    g_presenter = std::move(presenter);
}

bool AnswerPrompt(PromptKind kind, const QString &title, const QString &text, int iconKind,
                  int *answer)
{
    PromptHookFn hook;
    {
        QMutexLocker lock(&g_promptLock);
        hook = g_prompt;
    }
    if (!hook)
        return false;
    const int result = hook(kind, title, text, iconKind);
    if (answer)
        *answer = result;
    return true;
}

int ShowPrompt(PromptKind kind, const QString &title, const QString &text, int iconKind)
{
    int answer = 0;
    if (AnswerPrompt(kind, title, text, iconKind, &answer))
        return answer;
    PromptHookFn presenter;
    {
        QMutexLocker lock(&g_promptLock);
        presenter = g_presenter;
    }
    if (presenter)
        return presenter(kind, title, text, iconKind);
    qCWarning(lcApp).noquote() << "prompt:" << title << "-" << text;
    return 0;
}
