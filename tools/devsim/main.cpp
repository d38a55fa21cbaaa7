// devsim: serves the simulated devices of a config file until it is interrupted.
//   devsim [-v] <config file>
#include "devsim.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    bool verbose = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-v") == 0)
            verbose = true;
        else
            path = argv[i];
    }
    if (!path) {
        std::fprintf(stderr, "usage: devsim [-v] <config file>\n");
        return 2;
    }
    devsim::Options options;
    std::vector<devsim::DeviceSpec> specs;
    std::string error;
    if (!devsim::LoadConfig(path, &options, &specs, &error)) {
        std::fprintf(stderr, "devsim: %s\n", error.c_str());
        return 2;
    }
    options.verbose = verbose;

    // Block the stop signals before any thread starts, then wait for one of them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    devsim::Simulator sim(options);
    if (!sim.Start()) {
        std::fprintf(stderr, "devsim: cannot open the LAN or directory port on %s\n", options.lanAddress.c_str());
        return 1;
    }
    std::printf("devsim: LAN search on %s, directory on port %u\n", sim.LanTarget().c_str(), sim.DirectoryPort());
    for (const auto& s : specs) {
        int id = sim.AddDevice(s);
        if (id < 0) {
            std::fprintf(stderr, "devsim: cannot listen on %s:%u for \"%s\"\n", s.address.c_str(), s.port,
                         s.name.c_str());
            return 1;
        }
        std::printf("devsim: \"%s\" on %s:%u (%d channels, serial %s)\n", s.name.c_str(), s.address.c_str(),
                    sim.Port(id), s.analogChannels + s.digitalChannels, sim.Description(id).serial);
    }
    std::fflush(stdout);
    int sig = 0;
    sigwait(&stop, &sig);
    std::printf("devsim: stopping\n");
    sim.Stop();
    return 0;
}
