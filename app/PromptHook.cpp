#include "PromptHook.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex g_promptLock;
PromptHookFn g_prompt;
}

void SetPromptHook(PromptHookFn hook)
{
    QMutexLocker lock(&g_promptLock);
    g_prompt = std::move(hook);
}

int ShowPrompt(PromptKind kind, const QString &title, const QString &text)
{
    PromptHookFn hook;
    {
        QMutexLocker lock(&g_promptLock);
        hook = g_prompt;
    }
    if (hook)
        return hook(kind, title, text);
    qWarning().noquote() << "prompt:" << title << "-" << text;
    return 0;
}
