// udpproxy.h - a lossy UDP proxy between one near side and one target, for tests and benchmarks.
// The near side sends to FrontPort(); the proxy forwards from its back socket to the target and
// sends the target's answers back from the front socket to the near side's last address. Faults
// are drawn from a generator with a fixed seed, so a run can be repeated. Thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace udpproxy {

struct Faults
{
    double drop = 0;        // probability a datagram is lost
    double duplicate = 0;   // probability it is sent twice
    double reorder = 0;     // probability it is held back and sent after the next one
    int delayMs = 0;        // every datagram is delayed this long
    int maxSize = 0;        // datagrams above this size are lost (0: no limit)
    bool blackhole = false; // everything is lost
};

struct Counters
{
    uint64_t forwarded = 0;
    uint64_t dropped = 0;
    uint64_t duplicated = 0;
    uint64_t reordered = 0;
    uint64_t bytes = 0;
};

class Proxy
{
public:
    Proxy();
    ~Proxy();
    Proxy(const Proxy &) = delete;
    Proxy &operator=(const Proxy &) = delete;

    // Opens both sockets on address (loopback) and forwards to target:targetPort.
    bool Start(const std::string &targetHost, uint16_t targetPort, uint32_t seed,
               const std::string &address = "127.0.0.1");
    void Stop();
    uint16_t FrontPort() const;
    uint16_t BackPort() const;
    // Faults for both directions.
    void SetFaults(const Faults &faults);
    Counters GetCounters() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m;
};

} // namespace udpproxy
