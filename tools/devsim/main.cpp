// devsim: serves the simulated devices of a config file until it is interrupted.
//   devsim [-v] <config file>
// Every configuration write a device receives is printed as a line (command, channel, length,
// answer); -v adds the record's fields, and the devices' own progress lines on standard error.
// Alarms can be raised by hand on standard input, one line each:
//   alarm <device> <channel> <motion|input|videoloss|tamper|other|code> <on|off>
// (device and channel counted from 0, as the devsim lines at start-up list them), and a device
// renames its channels (channel 1 first; the client sees them when it asks for the names again):
//   names <device> <name>[,<name>...]
#include "devsim.h"
#include "kestrin_config.h"

#include <algorithm>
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
bool AlarmCommand(devsim::Simulator &sim, const std::string &line, std::string *answer)
{
    static const std::map<std::string, int> types = {
        {"input", 1}, {"other", 3}, {"motion", 4}, {"videoloss", 5}, {"tamper", 6}};
    std::istringstream in(line);
    std::string word, type, state;
    int device = -1, channel = -1;
    if (!(in >> word) || word != "alarm" || !(in >> device >> channel >> type >> state) ||
        (state != "on" && state != "off")) {
        *answer =
            "usage: alarm <device> <channel> <motion|input|videoloss|tamper|other|code> <on|off>";
        return false;
    }
    int code = 0;
    auto named = types.find(type);
    if (named != types.end()) {
        code = named->second;
    } else {
        char *end = nullptr;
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

// A "names" line: the device's channel-name record (32 names of 64 bytes) takes the names.
void NamesCommand(devsim::Simulator &sim, const std::string &line, std::string *answer)
{
    std::istringstream in(line);
    std::string word, list;
    int device = -1;
    if (!(in >> word >> device) || !std::getline(in, list)) {
        *answer = "usage: names <device> <name>[,<name>...]";
        return;
    }
    constexpr size_t kNames = 32, kNameSize = 64;
    std::vector<uint8_t> record(kNames * kNameSize, 0);
    std::istringstream names(list);
    std::string name;
    size_t count = 0;
    while (count < kNames && std::getline(names, name, ',')) {
        const size_t first = name.find_first_not_of(" \t\r");
        const size_t last = name.find_last_not_of(" \t\r");
        name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
        std::memcpy(record.data() + count * kNameSize, name.data(),
                    std::min(name.size(), kNameSize - 1));
        ++count;
    }
    std::lock_guard<std::mutex> lock(g_pushLock);
    if (g_stopping)
        return;
    if (device < 0 || device >= sim.DeviceCount()) {
        *answer = "no such device";
        return;
    }
    sim.StoreConfig(device, KESTRIN_CFG_CHANNEL_NAMES, -1, record);
    *answer =
        "device " + std::to_string(device) + " renames " + std::to_string(count) + " channel(s)";
}

} // namespace

int main(int argc, char **argv)
{
    bool verbose = false;
    const char *path = nullptr;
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
    options.talkReport = [](const std::string &line) {
        std::printf("devsim: %s\n", line.c_str());
        std::fflush(stdout);
    };
    // And that the device tree's output switch reaches the device.
    options.outputReport = options.talkReport;
    // What every configuration write brought (with -v its fields as well).
    options.configReport = options.talkReport;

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
        std::fprintf(stderr, "devsim: cannot open the LAN or directory port on %s\n",
                     options.lanAddress.c_str());
        return 1;
    }
    std::printf("devsim: LAN search on %s, directory on port %u\n", sim.LanTarget().c_str(),
                sim.DirectoryPort());
    for (const auto &s : specs) {
        int id = sim.AddDevice(s);
        if (id < 0) {
            std::fprintf(stderr, "devsim: cannot listen on %s:%u for \"%s\"\n", s.address.c_str(),
                         s.port, s.name.c_str());
            return 1;
        }
        std::printf("devsim: \"%s\" on %s:%u (%d channels, serial %s)\n", s.name.c_str(),
                    s.address.c_str(), sim.Port(id), s.analogChannels + s.digitalChannels,
                    sim.Description(id).serial);
    }
    std::fflush(stdout);
    // Lines on standard input raise alarms or rename channels; the thread ends with the input or
    // the program.
    std::thread([&sim] {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos)
                continue;
            std::string answer;
            if (line.compare(line.find_first_not_of(" \t"), 5, "names") == 0)
                NamesCommand(sim, line, &answer);
            else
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
