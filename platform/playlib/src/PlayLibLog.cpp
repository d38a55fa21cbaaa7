// The library's log: what libavcodec, libavformat and libswscale say (a damaged block, an
// unknown stream) goes to the hook the host installs, errors and warnings only; without a hook
// it is dropped. libav's default would write it to the host's terminal.
#include "PlayApiLog.h"
#include "LibLog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_hookLock;
PLAYAPI_LOG_CALLBACK g_hook = nullptr;
void *g_user = nullptr;

// Any thread of libav (decode threads among them).
void LibavLog(void *, int level, const char *format, va_list args)
{
    if (level > AV_LOG_WARNING || !format)
        return;
    // Held across the call, so that a host that takes its hook away is never called after.
    std::lock_guard<std::mutex> g(g_hookLock);
    if (!g_hook)
        return;
    char line[512];
    if (std::vsnprintf(line, sizeof line, format, args) < 0)
        return;
    std::size_t length = std::strlen(line);
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
        line[--length] = '\0';
    if (length == 0)
        return;
    g_hook(level <= AV_LOG_ERROR ? PLAYAPI_LOG_ERROR : PLAYAPI_LOG_WARNING, line, g_user);
}

// Installed when the library is loaded; libav's default is back when it is unloaded.
struct LibavLogInstaller
{
    LibavLogInstaller() { av_log_set_callback(&LibavLog); }
    ~LibavLogInstaller() { av_log_set_callback(av_log_default_callback); }
} g_installer;

} // namespace

namespace playlib {

void LogLine(int level, const char *line)
{
    std::lock_guard<std::mutex> g(g_hookLock);
    if (g_hook && line && *line)
        g_hook(level, line, g_user);
}

} // namespace playlib

extern "C" PLAYAPI_API void PlayApi_SetLogCallBack(PLAYAPI_LOG_CALLBACK callback, void *user)
{
    std::lock_guard<std::mutex> g(g_hookLock);
    g_hook = callback;
    g_user = user;
}
