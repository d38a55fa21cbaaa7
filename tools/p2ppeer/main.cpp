// p2ppeer: the device side of tunnel sessions, running the client's own session layer under its
// own identifier.
//   p2ppeer --server HOST:PORT --id ID [--version N] [--local-addresses LIST]
// Prints "ready ID" once registered, then one line per session event ("connected I",
// "closed I CODE"). Every message and datagram a client sends comes back on the same channel and
// sub-code; the text "close" on channel 0 closes the session instead; a query is answered with
// twice the number in its argument. Ends on SIGTERM or SIGINT.
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "P2POs.h"
#include "P2PSession.h"
#include "P2PSessionSlots.h"
#include "P2PSessionState.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int)
{
    g_stop = 1;
}

// Work for the echo thread: the session layer's callbacks run on slot threads, which must not
// wait for their own acknowledgements.
struct Job {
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

void Say(const char* format, int a, int b = 0)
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

void OnData(int index, const char* data, int length)
{
    if (length == 5 && std::memcmp(data, "close", 5) == 0) {
        Push({index, 0, 0, false, true, {}});
        return;
    }
    Push({index, 0, 0, false, false, std::vector<char>(data, data + length)});
}

void OnDatagram(int index, int channel, const char* data, int length)
{
    Push({index, channel, 0, true, false, std::vector<char>(data, data + length)});
}

int OnChannelData(int index, int channel, int subCode, const char* data, int length)
{
    Push({index, channel, subCode, false, false, std::vector<char>(data, data + length)});
    return 0;
}

int OnQuery(int, const char*, char* argument)
{
    return std::atoi(argument) * 2;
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
    std::fprintf(stderr, "usage: p2ppeer --server HOST:PORT --id ID [--version N] [--local-addresses LIST]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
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
    if (P2PSession_Start(host.c_str(), static_cast<uint16_t>(port), id.c_str(), 0, &callbacks) != 1) {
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
    P2PSession_Stop();
    return 0;
}
