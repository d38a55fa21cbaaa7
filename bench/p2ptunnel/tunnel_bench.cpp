// Live streams of the simulated device through one tunnel of the tunnel client (device-side peer
// program on loopback) beside the same streams logged in directly. For each way: pictures per
// second of every stream, blocks damaged or missing, and the CPU time of this process (adapter,
// vendor layer, simulated device and, for the tunnel, the tunnel client) and of the peer program.
//
//   tunnel_bench [--streams N] [--seconds S]
//
// Exit code 1 when a login or a stream fails or a block arrives damaged or out of sequence.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <unistd.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include "DeviceSession.h"
#include "OvrelSDK.h"
#include "P2PPeerProgram.h"
#include "P2PSessionSlots.h"
#include "P2PSessionState.h"
#include "P2PTunnel.h"
#include "StreamFormat.h"
#include "devsim.h"
#include "p2pserver.h"

namespace {

namespace sf = streamformat;

// One per stream, filled by OnData and read by Run, both under the lock.
struct StreamCount
{
    std::mutex lock;
    int pictures = 0;
    int faults = 0;
    // Wider than the 32-bit sequence of a block, so that -1 can mean that no block has come yet
    // without clashing with a real number.
    int64_t lastSequence = -1;
};

// Each call must carry exactly one whole block. If parsing consumes less than the given length the
// data counts as a fault, and the sequence is left as it was.
int OnData(int, int, const char *data, int length, void *user)
{
    auto *c = static_cast<StreamCount *>(user);
    const sf::ParsedBlock b =
        sf::ParseBlock(reinterpret_cast<const uint8_t *>(data), static_cast<size_t>(length));
    std::lock_guard<std::mutex> g(c->lock);
    if (b.consumed != static_cast<size_t>(length)) {
        ++c->faults;
        return 0;
    }
    if (b.status != sf::ParseStatus::kFrame)
        return 0;
    // The cast makes the sequence wrap: after 4294967295 the next expected number is 0. The first
    // block is accepted with whatever number it has.
    if (c->lastSequence >= 0 && b.frame.sequence != static_cast<uint32_t>(c->lastSequence + 1))
        ++c->faults;
    // Taken over even after a gap, so one gap is one fault however many blocks it lacks: 10 after
    // 7 adds one, and 11 is then in order. Blocks that are not video advance the sequence too but
    // are not pictures.
    c->lastSequence = b.frame.sequence;
    if (sf::IsVideoCodec(b.frame.codec))
        ++c->pictures;
    return 0;
}

// User and system time of all threads of this process. RUSAGE_SELF leaves out child processes,
// which is why the peer program is measured separately.
double ProcessCpuSeconds()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double ChildCpuSeconds(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f)
        return 0;
    char buffer[1024] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    buffer[n] = 0;
    // The program name stands in parentheses and may itself hold spaces or a closing parenthesis,
    // so fields are counted from the last one.
    const char *p = std::strrchr(buffer, ')');
    unsigned long utime = 0, stime = 0;
    // Starts at the state letter, two characters on, and skips it and ten numbers to reach user
    // and system time, fields 14 and 15 of the line.
    if (p)
        std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime);
    // Both are in clock ticks: at 100 ticks a second, 250 ticks are 2.5 seconds.
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Runs `streams` live streams for `seconds` on a login; false on a failure.
bool Run(const char *label, int login, int streams, int seconds, pid_t peer)
{
    // Held by pointer because each address is handed to OnData as its user value and must stay the
    // same while the vector grows.
    std::vector<std::unique_ptr<StreamCount>> counts;
    std::vector<int> handles;
    // Taken before the streams start, so the CPU time includes starting and stopping them,
    // although it is divided by the nominal seconds.
    const double cpu0 = ProcessCpuSeconds();
    const double peer0 = peer > 0 ? ChildCpuSeconds(peer) : 0;
    for (int i = 0; i < streams; ++i) {
        counts.push_back(std::make_unique<StreamCount>());
        int error = 0;
        const int h = Ovrel_StartRealPlay(login, i, 0, 0, &OnData, counts.back().get(), &error);
        if (h == 0) {
            std::fprintf(stderr, "%s: stream %d did not start (%d)\n", label, i, error);
            return false;
        }
        handles.push_back(h);
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    for (int h : handles)
        Ovrel_StopRealPlay(h, login, 0);
    const double cpu = ProcessCpuSeconds() - cpu0;
    const double peerCpu = peer > 0 ? ChildCpuSeconds(peer) - peer0 : 0;
    bool ok = true;
    double low = 1e9, sum = 0;
    for (auto &c : counts) {
        std::lock_guard<std::mutex> g(c->lock);
        const double fps = static_cast<double>(c->pictures) / seconds;
        low = std::min(low, fps);
        sum += fps;
        ok = ok && c->faults == 0;
    }
    // CPU is a share of one processor: 5 CPU seconds over 10 seconds print as 50%, and several
    // busy threads can exceed 100%.
    std::printf("%-7s %2d streams: %.1f pictures/s per stream (lowest %.1f), process CPU %.0f%%",
                label, streams, sum / streams, low, 100.0 * cpu / seconds);
    if (peer > 0)
        std::printf(", peer CPU %.0f%%", 100.0 * peerCpu / seconds);
    std::printf("%s\n", ok ? "" : ", DAMAGED OR MISSING BLOCKS");
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    int streams = 16, seconds = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        // Clamped to 1 to 64; text that is no number gives 0 from atoi and so becomes 1.
        if (a == "--streams")
            streams = std::max(1, std::min(64, std::atoi(argv[i + 1])));
        else if (a == "--seconds")
            seconds = std::max(2, std::atoi(argv[i + 1]));
    }
    devsim::Simulator sim;
    if (!sim.Start())
        return 1;
    devsim::DeviceSpec spec;
    // Run opens channels 0 to streams - 1, so the device needs one channel for each stream.
    spec.analogChannels = streams;
    const int dev = sim.AddDevice(spec);
    p2pserver::Server server;
    p2ptest::PeerProgram peer;
    // The order matters: the peer program is started with the server's port, and it must report
    // ready before anything logs in through it.
    if (dev < 0 || !server.Start(2) || !peer.Start(server.Port(0), "BENCH-CAM", nullptr) ||
        !peer.WaitLine("ready BENCH-CAM", 15000)) {
        std::fprintf(stderr, "set-up failed\n");
        return 1;
    }
    if (!Ovrel_InitSDK(3))
        return 1;
    P2PServer_SetPassWait(10);
    P2PSlot_SetLocalAddresses("127.0.0.1");
    OVREL_InitP2PServerAddress("127.0.0.1", server.Port(0), "", "", 2);
    // The tunnel login further down depends on the server connection, so the client gets up to 15
    // seconds to reach state 1.
    if (!p2ptest::WaitUntil([] { return P2PTunnel_GetServerState() == 1; }, 15000))
        return 1;

    DEVICE_LOGIN_RESULT r{};
    bool ok = true;
    const int direct =
        Ovrel_LoginDevice("127.0.0.1", sim.Port(dev), "admin", "", &r, SDK_LOGIN_BY_ADDRESS);
    // A peer of 0 tells Run to leave out the peer's CPU time, as this way does not use that
    // program.
    ok = direct != 0 && Run("direct", direct, streams, seconds, 0) && ok;
    Ovrel_Logout(direct);
    const int tunnel =
        Ovrel_LoginDevice("BENCH-CAM", sim.Port(dev), "admin", "", &r, SDK_LOGIN_BY_TUNNEL);
    // The earlier result comes last in the condition, so the tunnel is still measured when the
    // direct way failed, while the exit code keeps that failure.
    ok = tunnel != 0 && Run("tunnel", tunnel, streams, seconds, peer.Pid()) && ok;
    Ovrel_Logout(tunnel);

    Ovrel_UnInitSDK();
    P2PTunnel_Stop();
    peer.Stop(SIGTERM);
    server.Stop();
    sim.Stop();
    return ok ? 0 : 1;
}
