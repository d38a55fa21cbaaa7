// p2pserver: a rendezvous server for demos and manual tests of the tunnel client.
//   p2pserver [--address A] [--servers N] [--relay-address R] [--relay-only 1]
//             [--device ID=ADDRESS:PORT[/DATA]]...
// Prints the ports of its endpoints and its relay, then serves until interrupted.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "p2pserver.h"

namespace {

// Set by the signal handler and polled by main, hence the type that the language allows a handler
// to write.
volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int)
{
    g_stop = 1;
}

// Returns 2, so a bad command line can be told apart from the 1 that main returns when the
// endpoints cannot be opened.
int Usage()
{
    std::fprintf(
        stderr, "usage: p2pserver [--address A] [--servers N] [--relay-address R] [--relay-only 1] "
                "[--device ID=ADDRESS:PORT[/DATA]]...\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    std::string address = "127.0.0.1";
    std::string relayAddress = "127.0.0.2";
    bool relayOnly = false;
    int servers = 3;
    p2pserver::Server server;
    std::vector<std::pair<std::string, p2pserver::Device>> devices;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Each option takes a value, so one standing last without it ends in the usage text.
        if (i + 1 >= argc)
            return Usage();
        const std::string value = argv[++i];
        if (arg == "--address") {
            address = value;
        } else if (arg == "--servers") {
            // Text that is not a number becomes 0 here and is turned down by the range check
            // before Start.
            servers = std::atoi(value.c_str());
        } else if (arg == "--relay-address") {
            relayAddress = value;
        } else if (arg == "--relay-only") {
            relayOnly = value == "1";
        } else if (arg == "--device") {
            // The first '=' ends the identifier and the first '/' after it starts the published
            // data, so "cam1=HOST:7000/a/b" gives the identifier "cam1", the address text
            // "HOST:7000" and the data "a/b". Without a slash the data stays empty.
            const size_t eq = value.find('=');
            if (eq == std::string::npos)
                return Usage();
            p2pserver::Device device;
            std::string rest = value.substr(eq + 1);
            const size_t slash = rest.find('/');
            if (slash != std::string::npos) {
                device.data = rest.substr(slash + 1);
                rest.resize(slash);
            }
            device.addressText = rest;
            devices.emplace_back(value.substr(0, eq), device);
        } else {
            return Usage();
        }
    }
    if (servers < 1 || !server.Start(servers, address, relayAddress)) {
        std::fprintf(stderr, "p2pserver: cannot open %d endpoints on %s\n", servers,
                     address.c_str());
        return 1;
    }
    // The devices were only collected while parsing, so a bad option further along still ends the
    // program before anything is opened.
    for (const auto &d : devices)
        server.SetDevice(d.first, d.second);
    server.SetRelayOnly(relayOnly);
    for (int i = 0; i < server.Count(); ++i)
        std::printf("server %d: %s:%u\n", i, address.c_str(), server.Port(i));
    std::printf("registration: %s:%u\n", address.c_str(), server.RegistrationPort());
    // Port 0 means that the relay socket could not be bound; the server runs on without it.
    if (server.RelayPort() != 0)
        std::printf("relay: %s:%u\n", relayAddress.c_str(), server.RelayPort());
    // Standard output is buffered when it goes to a pipe, and a script reading the ports would
    // otherwise wait for them.
    std::fflush(stdout);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    while (!g_stop)
        pause();
    server.Stop();
    return 0;
}
