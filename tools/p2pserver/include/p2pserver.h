// p2pserver.h - a rendezvous server for tests and demos of the tunnel client: answers the server
// list, probes, keep-alives of both forms, registration, registration reports, published data,
// device queries and NAT tests on UDP, forwards session requests between the peers that keep in
// touch with it, and runs a relay; with scriptable faults (drop, delay, stale server time, account
// refusal, bad intervals, failed checks, a replaced list, datagrams from elsewhere, unanswered NAT
// tests, hidden direct addresses, lost forwarded requests).
//
// It serves several endpoints at once (the servers of its list) and one registration endpoint, all
// on one address (127.0.0.1 by default), and the relay on its own address (127.0.0.2 by default,
// as clients use no relay on 127.0.0.1). Every public call is thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace p2pserver {

// A device the server knows; queries are answered from this table, and from devices that
// registered or published data.
struct Device
{
    bool online = true;
    std::string addressText; // "a.b.c.d[,e.f.g.h]:port"
    std::string data;        // published data
};

// One datagram the server received, with the fields it decoded.
struct Message
{
    uint16_t command = 0;
    int endpoint = 0;   // index of the server endpoint; -1 the registration endpoint, -3 the relay
    std::string sender; // dotted address
    uint16_t senderPort = 0;
    uint32_t headerTime = 0; // the u32 at 4 (the sender's clock for most requests)
    std::string ownId;       // 1012, 1014, 1021: the sender's identifier; 1008: the uploader's
    std::string account;     // 1012: the decrypted account
    std::string text;        // 1016: the decrypted report; 1010: the device asked for; 1008: data
    std::vector<uint8_t> raw;
};

class Server
{
public:
    Server();
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Opens `servers` endpoints and the registration endpoint on free ports of address.
    bool Start(int servers = 3, const std::string &address = "127.0.0.1",
               const std::string &relayAddress = "127.0.0.2");
    void Stop();
    int Count() const;
    uint16_t Port(int endpoint) const;
    uint16_t RegistrationPort() const;
    std::string Address() const;

    // The clock the server stamps its answers with (default: the system clock).
    void SetClock(std::function<int64_t()> clock);

    // Faults. endpoint -1 applies to every endpoint.
    void SetDrop(uint16_t command, bool drop, int endpoint = -1);
    void SetDelay(uint16_t command, int milliseconds, int endpoint = -1);
    // The next `count` session requests of `senderId` are not forwarded to the peer they name,
    // while their sender still gets its result: a forwarded request lost on the way.
    void SetLoseForwarded(const std::string &senderId, int count);
    // 1013 answers carry a server time this many seconds old.
    void SetTimeSkew(int seconds);
    void SetRefuseAccount(bool refuse);
    // Interval sent in keep-alive answers (default 30; out-of-range values are sent as they are).
    void SetInterval(uint32_t seconds);
    // 1015 answers: registration state and period (default 1 and 3600).
    void SetRegisterAnswer(uint32_t state, uint32_t period);
    // 1017 answers: accept-incoming flag and report period (default 1 and 3600).
    void SetReportSettings(uint32_t acceptIncoming, uint32_t period);
    // 1015 and 1017 answers carry a checked number that does not match.
    void SetBadCheck(bool bad);
    // The text of the 5002 list instead of the endpoints (lines "address:port").
    void SetListText(const std::string &text);
    std::string ListText() const;

    void SetDevice(const std::string &id, const Device &device);
    void RemoveDevice(const std::string &id);

    // Sends a datagram from an endpoint (or, with endpoint -2, from a socket that is none of the
    // server's) to host:port.
    void SendRaw(int endpoint, const std::string &host, uint16_t port,
                 const std::vector<uint8_t> &data);

    // Probe answers of an endpoint report the public port shifted by this much (a symmetric NAT).
    void SetSeenPortShift(int endpoint, uint16_t shift);
    // NAT tests: bit i set answers the request of the client's socket i (default 7: all).
    void SetNatAnswers(unsigned mask);
    // Forwarded session requests offer the relay (default on).
    void SetOfferRelay(bool offer);
    // Forwarded session requests hide the peer's direct addresses, so only the relay can join them.
    void SetRelayOnly(bool relayOnly);
    uint16_t RelayPort() const;
    std::string RelayAddress() const;
    // Datagrams the relay passed on between paired peers.
    uint64_t RelayForwarded() const;

    std::vector<Message> Messages() const;
    int CountOf(uint16_t command) const;
    void ClearMessages();
    // Waits until pred(messages) holds or the time is up.
    bool WaitFor(const std::function<bool(const std::vector<Message> &)> &pred,
                 int timeoutMs) const;

    struct Impl;

private:
    std::unique_ptr<Impl> m;
};

// Message builders shared with tests that send their own datagrams.
std::vector<uint8_t> BuildList(const std::string &text, uint32_t now);
std::vector<uint8_t> BuildProbeAnswer(const std::string &address, uint16_t port, uint32_t sec,
                                      uint32_t usec);
std::vector<uint8_t> BuildAccountAnswer(uint32_t result, uint32_t interval, uint32_t serverTime,
                                        const std::string &account);
std::vector<uint8_t> BuildDeviceInfo(const std::string &id, const Device &device, bool known);
std::vector<uint8_t> BuildCheckedAnswer(uint16_t command, uint32_t w1, uint32_t w2, uint32_t number,
                                        uint32_t written);

} // namespace p2pserver
