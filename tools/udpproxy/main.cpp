// udpproxy: a lossy UDP proxy for manual tests of the tunnel client.
//   udpproxy --target HOST:PORT [--seed N] [--drop P] [--duplicate P] [--reorder P] [--delay MS]
//            [--max-size BYTES]
// Prints its front and back ports, then forwards until interrupted.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "udpproxy.h"

namespace {

// Written by the handler and read by main's loop; volatile sig_atomic_t is the type that a signal
// handler may portably write.
volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int)
{
    g_stop = 1;
}

int Usage()
{
    std::fprintf(stderr, "usage: udpproxy --target HOST:PORT [--seed N] [--drop P] [--duplicate P] "
                         "[--reorder P] [--delay MS] [--max-size BYTES]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    std::string host;
    unsigned port = 0;
    unsigned seed = 1;
    udpproxy::Faults faults;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Each option takes a value, so an option in last place is a usage error.
        if (i + 1 >= argc)
            return Usage();
        const std::string value = argv[++i];
        if (arg == "--target") {
            const size_t colon = value.rfind(':');
            if (colon == std::string::npos)
                return Usage();
            host = value.substr(0, colon);
            port = static_cast<unsigned>(std::strtoul(value.c_str() + colon + 1, nullptr, 10));
        } else if (arg == "--seed") {
            seed = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
        } else if (arg == "--drop") {
            faults.drop = std::atof(value.c_str());
        } else if (arg == "--duplicate") {
            faults.duplicate = std::atof(value.c_str());
        } else if (arg == "--reorder") {
            faults.reorder = std::atof(value.c_str());
        } else if (arg == "--delay") {
            faults.delayMs = std::atoi(value.c_str());
        } else if (arg == "--max-size") {
            faults.maxSize = std::atoi(value.c_str());
        } else {
            return Usage();
        }
    }
    // strtoul gives 0 for text that is no number, so such a port is refused here together with a
    // missing --target and values beyond 16 bits.
    if (host.empty() || port == 0 || port > 65535)
        return Usage();
    udpproxy::Proxy proxy;
    if (!proxy.Start(host, static_cast<uint16_t>(port), seed)) {
        std::fprintf(stderr, "udpproxy: cannot start\n");
        return 1;
    }
    proxy.SetFaults(faults);
    std::printf("front: 127.0.0.1:%u\nback: 127.0.0.1:%u\n", proxy.FrontPort(), proxy.BackPort());
    // Into a pipe, stdout is fully buffered, and a script waiting for the ports would not see them
    // while the loop below runs.
    std::fflush(stdout);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // Forwarding goes on in the proxy's own thread; this one sleeps until a handler has run.
    while (!g_stop)
        pause();
    proxy.Stop();
    return 0;
}
