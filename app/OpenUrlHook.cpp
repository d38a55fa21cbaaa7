#include "app/OpenUrlHook.h"

#include <QDesktopServices>
#include <QUrl>

namespace {
OpenUrlHookFn g_openUrlHook;
}

void SetOpenUrlHook(OpenUrlHookFn hook)
{
    g_openUrlHook = std::move(hook);
}

bool OpenUrl(const QUrl &url)
{
    if (g_openUrlHook)
        return g_openUrlHook(url);
    return QDesktopServices::openUrl(url);
}
