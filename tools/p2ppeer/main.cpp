// p2ppeer: the device side of tunnel sessions, running the client's own session layer under its
// own identifier.
//   p2ppeer --server HOST:PORT --id ID [--version N] [--local-addresses LIST] [--hold 1]
// Prints "ready ID" once registered, then one line per session event ("connected I",
// "closed I CODE"). Every message and datagram a client sends comes back on the same channel and
// sub-code; the text "close" on channel 0 closes the session instead; a query is answered with
// twice the number in its argument. A tunnel CONNECT on the control channel opens a TCP
// connection to the named service on this computer (127.0.0.0/8 only; any other destination is
// answered with a close notice) and relays its channel both ways; either side's close is passed
// on. With --hold 1 the peer is a device that never takes data: every message outside the control
// channel is refused, so the client's stream fills up. Ends on SIGTERM or SIGINT.
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "P2POs.h"
#include "P2PSession.h"
#include "P2PSessionSlots.h"
#include "P2PSessionState.h"
#include "P2PNet.h"
#include "P2PTunnel.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
bool g_hold = false;

void OnSignal(int)
{
    g_stop = 1;
}

// Work for the echo thread: the session layer's callbacks run on slot threads, which must not
// wait for their own acknowledgements.
struct Job
{
    int index;
    int channel;
    int subCode;
    bool datagram;
    bool release;
    std::vector<char> data;
};

std::mutex g_mutex;
std::condition_variable g_changed;
std::deque<Job> g_jobs;
bool g_done = false;

void Push(Job job)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_jobs.push_back(std::move(job));
    g_changed.notify_one();
}

void Say(const char *format, int a, int b = 0)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::printf(format, a, b);
    std::fflush(stdout);
}

void OnConnected(int index)
{
    Say("connected %d\n", index);
}

void OnClosed(int index, int code)
{
    Say("closed %d %d\n", index, code);
}

void OnData(int index, const char *data, int length)
{
    if (length == 5 && std::memcmp(data, "close", 5) == 0) {
        Push({index, 0, 0, false, true, {}});
        return;
    }
    Push({index, 0, 0, false, false, std::vector<char>(data, data + length)});
}

void OnDatagram(int index, int channel, const char *data, int length)
{
    Push({index, channel, 0, true, false, std::vector<char>(data, data + length)});
}

int OnChannelData(int index, int channel, int subCode, const char *data, int length)
{
    if (g_hold && channel != P2P_TUNNEL_CONTROL_CHANNEL)
        return -1;
    Push({index, channel, subCode, false, false, std::vector<char>(data, data + length)});
    return 0;
}

int OnQuery(int, const char *, char *argument)
{
    return std::atoi(argument) * 2;
}

// One relayed tunnel connection: the socket to the local service and the thread that reads it.
struct Relay
{
    int index;
    int channel;
    int socket;
    std::thread reader;
};

std::map<std::pair<int, int>, std::shared_ptr<Relay>> g_relays; // echo thread only
std::vector<std::shared_ptr<Relay>> g_allRelays;                // echo thread only; joined at exit
std::map<std::pair<int, int>, bool> g_closedChannels;           // echo thread only

void SendCloseNotice(int index, int channel)
{
    unsigned char m[P2P_TUNNEL_CONTROL_SIZE] = {};
    Os_WriteBe16(m, static_cast<uint16_t>(channel));
    P2PSession_Send(index, P2P_TUNNEL_CONTROL_CHANNEL, P2P_TUNNEL_CLOSE, m, sizeof m, 1, 0);
}

void ReadService(Relay *relay)
{
    std::vector<char> buffer(P2P_MESSAGE_MAX);
    for (;;) {
        const ssize_t n = recv(relay->socket, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            break;
        if (P2PSession_Send(relay->index, relay->channel, 0, buffer.data(), static_cast<int>(n), 1,
                            0) <= 0)
            break;
    }
    SendCloseNotice(relay->index, relay->channel);
}

void TakeControl(const Job &job)
{
    if (job.data.size() < P2P_TUNNEL_CONTROL_SIZE)
        return;
    const auto *m = reinterpret_cast<const unsigned char *>(job.data.data());
    const int channel = Os_ReadBe16(m);
    const auto key = std::make_pair(job.index, channel);
    if (job.subCode == P2P_TUNNEL_CLOSE) {
        auto it = g_relays.find(key);
        if (it != g_relays.end()) {
            shutdown(it->second->socket, SHUT_RDWR);
            g_relays.erase(it);
        }
        g_closedChannels[key] = true;
        return;
    }
    if (job.subCode != P2P_TUNNEL_CONNECT)
        return;
    char host[21] = {};
    std::memcpy(host, m + 2, 20);
    const uint16_t port = Os_ReadBe16(m + 22);
    in_addr address;
    int sock = NET_NO_SOCKET;
    // Only services on this computer are dialled.
    if (inet_pton(AF_INET, host, &address) == 1 && (ntohl(address.s_addr) >> 24) == 127) {
        sock = Net_Socket(SOCK_STREAM);
        if (sock != NET_NO_SOCKET &&
            (!Net_ConnectTimeout(sock, host, port, 2) || Net_SetBlocking(sock) != 0))
            Net_Close(&sock);
    }
    if (sock == NET_NO_SOCKET) {
        g_closedChannels[key] = true;
        SendCloseNotice(job.index, channel);
        return;
    }
    auto relay = std::make_shared<Relay>();
    relay->index = job.index;
    relay->channel = channel;
    relay->socket = sock;
    relay->reader = std::thread(ReadService, relay.get());
    g_relays[key] = relay;
    g_allRelays.push_back(relay);
    g_closedChannels.erase(key);
}

// Data for a relayed connection goes to its service; true when the job was one.
bool TakeRelayData(const Job &job)
{
    const auto key = std::make_pair(job.index, job.channel);
    auto it = g_relays.find(key);
    if (it != g_relays.end()) {
        const int length = static_cast<int>(job.data.size());
        if (Net_SendAll(it->second->socket, job.data.data(), length) != length) {
            shutdown(it->second->socket, SHUT_RDWR);
            g_relays.erase(it);
        }
        return true;
    }
    return g_closedChannels.count(key) != 0;
}

void EchoThread()
{
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(g_mutex);
            g_changed.wait(lock, [] { return g_done || !g_jobs.empty(); });
            if (g_jobs.empty())
                return;
            job = std::move(g_jobs.front());
            g_jobs.pop_front();
        }
        const int length = static_cast<int>(job.data.size());
        if (!job.datagram && !job.release && job.channel == P2P_TUNNEL_CONTROL_CHANNEL) {
            TakeControl(job);
            continue;
        }
        if (!job.datagram && !job.release && TakeRelayData(job))
            continue;
        if (job.release)
            P2PSession_Release(job.index);
        else if (job.datagram)
            P2PSession_SendDatagram(job.index, job.channel, job.data.data(), length);
        else
            P2PSession_Send(job.index, job.channel, job.subCode, job.data.data(), length, 1, 0);
    }
}

int Usage()
{
    std::fprintf(stderr, "usage: p2ppeer --server HOST:PORT --id ID [--version N] "
                         "[--local-addresses LIST] [--hold 1]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    std::string host, id, local;
    unsigned port = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return Usage();
        const std::string value = argv[++i];
        if (arg == "--server") {
            const size_t colon = value.rfind(':');
            if (colon == std::string::npos)
                return Usage();
            host = value.substr(0, colon);
            port = static_cast<unsigned>(std::strtoul(value.c_str() + colon + 1, nullptr, 10));
        } else if (arg == "--id") {
            id = value;
        } else if (arg == "--version") {
            P2PSlot_SetOwnVersion(static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10)));
        } else if (arg == "--hold") {
            g_hold = value == "1";
        } else if (arg == "--local-addresses") {
            local = value;
        } else {
            return Usage();
        }
    }
    if (host.empty() || id.empty() || port == 0 || port > 65535)
        return Usage();
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    if (!local.empty())
        P2PSlot_SetLocalAddresses(local.c_str());
    P2PServer_SetPassWait(50);
    P2PSessionCallbacks callbacks = {};
    callbacks.connected = OnConnected;
    callbacks.closed = OnClosed;
    callbacks.data = OnData;
    callbacks.datagram = OnDatagram;
    callbacks.channelData = OnChannelData;
    callbacks.query = OnQuery;
    if (P2PSession_Start(host.c_str(), static_cast<uint16_t>(port), id.c_str(), 0, &callbacks) !=
        1) {
        std::fprintf(stderr, "p2ppeer: no UDP socket\n");
        return 1;
    }
    std::thread echo(EchoThread);
    bool ready = false;
    while (!g_stop) {
        if (!ready && P2PSession_GetServerState() == P2P_SERVER_IN_CONTACT) {
            ready = true;
            std::lock_guard<std::mutex> lock(g_mutex);
            std::printf("ready %s\n", id.c_str());
            std::fflush(stdout);
        }
        Os_SleepMicroseconds(20000);
    }
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_done = true;
        g_jobs.clear();
        g_changed.notify_one();
    }
    echo.join();
    for (auto &relay : g_allRelays)
        shutdown(relay->socket, SHUT_RDWR);
    P2PSession_Stop();
    for (auto &relay : g_allRelays) {
        relay->reader.join();
        Net_Close(&relay->socket);
    }
    return 0;
}
