/*
 * Holds one replaceable callback and copies it under the lock but calls it outside, so a hook may
 * replace itself or post again while running.
 */
#include "app/RequestHook.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex g_requestHookLock;
RequestHookFn g_requestHook;
}

void SetRequestHook(RequestHookFn hook)
{
    QMutexLocker lock(&g_requestHookLock);
    g_requestHook = std::move(hook);
}

bool InterceptRequest(const MODEL_MESSAGE_HEAD *message)
{
    RequestHookFn hook;
    {
        QMutexLocker lock(&g_requestHookLock);
        hook = g_requestHook;
    }
    if (!hook || !message)
        return false;
    hook(*message);
    return true;
}
