/*
 * Routes a notice or question to the installed hook first, then to a presenter, and last to the
 * log. The three callbacks behind g_promptLock are copied out and called with the lock released,
 * so they may come back into these functions without deadlock. Open notices live in g_open, which
 * has no lock and belongs to the GUI thread; an entry lasts until it is withdrawn or a later
 * OpenPrompt finds its window gone.
 */
#include "app/PromptHook.h"
#include "app/LogCategories.h"
#include "app/ThreadCheck.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QPointer>

#include <map>

namespace {
QMutex g_promptLock;
PromptHookFn g_prompt;
PromptHookFn g_presenter;

// The open notices and their presenter: GUI thread only, as they are.
struct OpenNotice
{
    QString title;
    QString text;
    bool held = false;        // by the hook, until withdrawn
    // QPointer turns null once the window is deleted, which is how the operator's close is
    // noticed.
    QPointer<QObject> window; // the presenter's, until closed
};
std::map<int, OpenNotice> g_open;
int g_lastOpenId = 0;
OpenPromptPresenterFn g_openPresenter;
PromptWithdrawHookFn g_withdrawHook; // under g_promptLock
}

void SetPromptHook(PromptHookFn hook)
{
    QMutexLocker lock(&g_promptLock);
    g_prompt = std::move(hook);
}

void SetPromptHook(PromptTextHookFn hook)
{
    // An empty function wrapped in the lambda below would look like an installed hook and throw
    // std::bad_function_call when called, so it is passed on as an empty PromptHookFn.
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

int OpenPrompt(const QString &title, const QString &text, int iconKind)
{
    CORVANE_ASSERT_GUI_THREAD();
    // Counted up before the outcome is known, so a notice that is never recorded still uses up its
    // number; the first id is 1.
    const int id = ++g_lastOpenId;
    // Notices closed by the operator meanwhile are forgotten.
    for (auto it = g_open.begin(); it != g_open.end();)
        it = !it->second.held && it->second.window.isNull() ? g_open.erase(it) : std::next(it);
    OpenNotice notice;
    notice.title = title;
    notice.text = text;
    if (AnswerPrompt(PromptInfo, title, text, iconKind, nullptr)) {
        notice.held = true;
    } else if (g_openPresenter) {
        notice.window = g_openPresenter(title, text, iconKind);
        // A presenter that returns no window leaves no entry, so IsPromptOpen says false for this
        // id.
        if (notice.window.isNull())
            return id;
    } else {
        qCWarning(lcApp).noquote() << "prompt:" << title << "-" << text;
        return id;
    }
    g_open.emplace(id, notice);
    return id;
}

bool IsPromptOpen(int id)
{
    CORVANE_ASSERT_GUI_THREAD();
    const auto it = g_open.find(id);
    return it != g_open.end() && (it->second.held || !it->second.window.isNull());
}

void WithdrawPrompt(int id)
{
    CORVANE_ASSERT_GUI_THREAD();
    const auto it = g_open.find(id);
    if (it == g_open.end())
        return;
    // Copied and erased before the hook or window hears of it, so a hook that withdraws the same
    // id again finds nothing and returns.
    const OpenNotice notice = it->second;
    g_open.erase(it);
    if (notice.held) {
        PromptWithdrawHookFn hook;
        {
            QMutexLocker lock(&g_promptLock);
            hook = g_withdrawHook;
        }
        if (hook)
            hook(notice.title, notice.text);
    } else if (QObject *window = notice.window.data()) {
        // Hidden now, deleted when the event loop comes back to it.
        QMetaObject::invokeMethod(window, "hide");
        window->deleteLater();
    }
}

void SetOpenPromptPresenter(OpenPromptPresenterFn presenter)
{
    CORVANE_ASSERT_GUI_THREAD();
    g_openPresenter = std::move(presenter);
}

void SetPromptWithdrawHook(PromptWithdrawHookFn hook)
{
    QMutexLocker lock(&g_promptLock);
    g_withdrawHook = std::move(hook);
}
