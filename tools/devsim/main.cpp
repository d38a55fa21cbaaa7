// devsim: serves the simulated devices of a config file until it is interrupted.
//   devsim [-v] <config file>
// Alarms can be raised by hand on standard input, one line each:
//   alarm <device> <channel> <motion|input|videoloss|tamper|other|code> <on|off>
// (device and channel counted from 0, as the devsim lines at start-up list them).
#include "devsim.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Guards the simulator against the input thread while the program stops.
std::mutex g_pushLock;
bool g_stopping = false;

// One input line; false with a message when it is not an alarm command.
bool AlarmCommand(devsim::Simulator& sim, const std::string& line, std::string* answer)
{
    static const std::map<std::string, int> types = {
        {"input", 1}, {"other", 3}, {"motion", 4}, {"videoloss", 5}, {"tamper", 6}};
    std::istringstream in(line);
    std::string word, type, state;
    int device = -1, channel = -1;
    if (!(in >> word) || word != "alarm" || !(in >> device >> channel >> type >> state) ||
        (state != "on" && state != "off")) {
        *answer = "usage: alarm <device> <channel> <motion|input|videoloss|tamper|other|code> <on|off>";
        return false;
    }
    int code = 0;
    auto named = types.find(type);
    if (named != types.end()) {
        code = named->second;
    } else {
        char* end = nullptr;
        code = int(std::strtol(type.c_str(), &end, 10));
        if (!end || *end) {
            *answer = "unknown alarm type \"" + type + "\"";
            return false;
        }
    }
    std::lock_guard<std::mutex> lock(g_pushLock);
    if (g_stopping)
        return false;
    if (device < 0 || device >= sim.DeviceCount() || channel < 0) {
        *answer = "no such device or channel";
        return false;
    }
    const int sent = sim.PushAlarm(device, channel, code, state == "on" ? 0 : 1);
    *answer = "alarm sent to " + std::to_string(sent) + " connection(s)";
    return true;
}

}  // namespace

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
    // The demo's proof that a talk carries the operator's voice.
    options.talkReport = [](const std::string& line) {
        std::printf("devsim: %s\n", line.c_str());
        std::fflush(stdout);
    };
    // And that the device tree's output switch reaches the device.
    options.outputReport = options.talkReport;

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
    // Lines on standard input raise alarms; the thread ends with the input or the program.
    std::thread([&sim] {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos)
                continue;
            std::string answer;
            AlarmCommand(sim, line, &answer);
            if (!answer.empty()) {
                std::printf("devsim: %s\n", answer.c_str());
                std::fflush(stdout);
            }
        }
    }).detach();
    int sig = 0;
    sigwait(&stop, &sig);
    std::printf("devsim: stopping\n");
    {
        std::lock_guard<std::mutex> lock(g_pushLock);
        g_stopping = true;
    }
    sim.Stop();
    return 0;
}
