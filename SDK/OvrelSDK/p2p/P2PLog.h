// The tunnel client's log lines. They go to the hook its host installs (the adapter passes on
// the one its own host gave it); without a hook they are dropped, so the layer never writes to
// the terminal of the program it runs in. Any thread.
#pragma once

// level: P2P_LOG_ERROR, P2P_LOG_WARNING or P2P_LOG_DEBUG; line without a line end, valid during
// the call. The hook may be called from any thread of the layer and must not block.
using P2PLogHook = void (*)(int level, const char *line, void *user);

constexpr int P2P_LOG_ERROR = 1;
constexpr int P2P_LOG_WARNING = 2;
constexpr int P2P_LOG_DEBUG = 4;

// Installs the hook (null: silence again).
void P2P_SetLogHook(P2PLogHook hook, void *user);
// printf-style line to the hook, cut to 511 bytes; nothing when no hook is installed.
void P2P_Log(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
