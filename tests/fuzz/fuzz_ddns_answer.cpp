// The DDNS client library as a service's peer: whatever a service sends (greeting, answers, long
// or broken lines, early close) reaches the library over a loopback connection while it
// connects and asks twice. An answer taken must fit the caller's record: a terminated address
// text and ports within 0..65535.
#include "FuzzCheck.h"
#include "FuzzLoopback.h"
#include "FuzzTarget.h"

#include "ferrand.h"
#include "ferrand_protocol.h"

#include <cstring>
#include <thread>

namespace {

CFuzzListener *g_listener = nullptr;

void Serve(std::string bytes)
{
    const int fd = g_listener->Accept(2000);
    if (fd < 0)
        return;
    FuzzSendAll(fd, bytes);
    ::shutdown(fd, SHUT_WR); // no more answers: the library sees the end at once
    char buf[512];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0 || ::recv(fd, buf, sizeof buf, 0) <= 0)
            break;
    }
    ::close(fd);
}

void CheckAnswer(const DDNS_QUERY_RESULT &a)
{
    FUZZ_CHECK(std::memchr(a.address, 0, sizeof a.address) != nullptr);
    FUZZ_CHECK(std::memchr(a.deviceId, 0, sizeof a.deviceId) != nullptr);
    for (int port : {a.defaultPort, a.webPort, a.devicePort, a.mediaPort})
        FUZZ_CHECK(port >= 0 && port <= 65535);
}

} // namespace

void FuzzSetUp()
{
    g_listener = new CFuzzListener; // kept to the end of the process
}

std::vector<std::string> FuzzSeeds()
{
    const std::string greeting = std::string(ferrand::kGreeting) + "\n";
    ferrand::FoundAnswer a;
    a.address = "127.0.0.5";
    a.defaultPort = 8000;
    a.webPort = 80;
    a.devicePort = 8101;
    a.mediaPort = 9000;
    const std::string found = ferrand::FormatFound(a) + "\n";
    a.address = std::string(ferrand::kMaxAddressLength, '1');
    return {greeting + found + "NOTFOUND\n", greeting + "ERROR\n" + found,
            greeting + ferrand::FormatFound(a) + "\n", greeting, "FERRAND 2\n"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::thread service(Serve, std::string(reinterpret_cast<const char *>(data), size));
    const int session = Ferrand_ConnectDDNSServer("127.0.0.1", g_listener->Port());
    if (session >= 0) {
        for (const char *id : {"SERIAL-1", "SERIAL-2"}) {
            DDNS_QUERY_RESULT answer;
            if (Ferrand_QueryDevByID(session, id, &answer, 200) == FERRAND_OK)
                CheckAnswer(answer);
        }
        Ferrand_Close(session);
    }
    service.join();
    return 0;
}
