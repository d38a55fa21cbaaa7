// ddnsd: serves a DDNS table on 127.0.0.1 until it is interrupted.
//   ddnsd [--port N] [--table FILE] [--entry ID=ADDRESS:PORT]...
#include "ddnsd.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// volatile sig_atomic_t is the type a signal handler may portably write while the main code reads
// it.
volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int)
{
    g_stop = 1;
}

int Usage()
{
    std::fprintf(stderr, "usage: ddnsd [--port N] [--table FILE] [--entry ID=ADDRESS:PORT]...\n");
    return 2;
}

} // namespace

// Options apply in order, so a later --entry replaces an entry with the same id from an earlier
// --table. The exit code is 2 for bad usage, 1 when a table or the port fails, and 0 after a stop
// signal.
int main(int argc, char **argv)
{
    int port = 0;
    std::map<std::string, ddnsd::Entry> table;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return Usage();
        const std::string value = argv[++i];
        if (arg == "--port") {
            char *end = nullptr;
            const long p = std::strtol(value.c_str(), &end, 10);
            // Text after the number is refused: for "80x" the end pointer stops at the 'x'.
            if (!end || *end || p < 0 || p > 65535)
                return Usage();
            port = static_cast<int>(p);
        } else if (arg == "--table") {
            std::string error;
            if (!ddnsd::LoadTable(value, &table, &error)) {
                std::fprintf(stderr, "ddnsd: %s\n", error.c_str());
                return 1;
            }
        } else if (arg == "--entry") {
            const size_t eq = value.find('=');
            // The last colon separates the port, so an IPv6 address keeps its own colons:
            // "a=::1:80" gives "::1" and 80.
            const size_t colon = value.rfind(':');
            if (eq == std::string::npos || colon == std::string::npos || colon < eq)
                return Usage();
            ddnsd::Entry e;
            e.address = value.substr(eq + 1, colon - eq - 1);
            e.devicePort = std::atoi(value.c_str() + colon + 1);
            table[value.substr(0, eq)] = e;
        } else {
            return Usage();
        }
    }

    // The stop signals stay blocked except while waiting, so none can slip in between the
    // test of the flag and the wait.
    sigset_t stopSignals, previous;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads inherit the signal mask, so this must come before Start: the server's threads then
    // keep these signals blocked and they reach the main thread.
    sigprocmask(SIG_BLOCK, &stopSignals, &previous);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    ddnsd::Server server;
    for (const auto &entry : table)
        server.SetEntry(entry.first, entry.second);
    if (!server.Start(static_cast<uint16_t>(port))) {
        std::fprintf(stderr, "ddnsd: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("ddnsd: listening on 127.0.0.1:%u with %zu devices\n", server.Port(), table.size());
    // Output to a pipe or file is buffered, so without the flush a program waiting for the port
    // number would not see it yet.
    std::fflush(stdout);
    // sigsuspend puts the old mask back and sleeps in one step, and blocks the signals again when
    // it returns after the handler.
    while (!g_stop)
        ::sigsuspend(&previous);
    server.Stop();
    return 0;
}
