#include "P2PLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {
std::mutex g_hookLock;
P2PLogHook g_hook = nullptr;
void *g_user = nullptr;
} // namespace

void P2P_SetLogHook(P2PLogHook hook, void *user)
{
    std::lock_guard<std::mutex> lock(g_hookLock);
    g_hook = hook;
    g_user = user;
}

void P2P_Log(int level, const char *format, ...)
{
    if (!format)
        return;
    // Held across the call, so that a host that takes its hook away is never called after.
    std::lock_guard<std::mutex> lock(g_hookLock);
    if (!g_hook)
        return;
    char line[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0)
        return;
    std::size_t length = std::strlen(line);
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
        line[--length] = '\0';
    g_hook(level, line, g_user);
}
