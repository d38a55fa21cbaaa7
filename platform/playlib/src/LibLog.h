#pragma once
// The library's own log lines (besides libav's): to the host's hook, dropped without one.
// Any thread; never blocks longer than the host's hook.
namespace playlib {
void LogLine(int level, const char *line);
}
