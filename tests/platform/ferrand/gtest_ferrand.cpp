// The DDNS client library against the test service: answers, refusals, time-outs, wrong peers
// and serial numbers that must never reach the wire.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ddnsd.h"
#include "ferrand.h"

namespace {

// How long a query waits for an answer the service gives at once: only a hang guard, generous for
// a loaded machine under a sanitizer.
constexpr int kAnswerMs = 30000;

// A port on 127.0.0.1 that nobody listens on: bound, then closed.
int ClosedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &length);
    ::close(fd);
    return ntohs(a.sin_port);
}

class FerrandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Start());
        ddnsd::Entry e;
        e.address = "127.0.0.5";
        e.devicePort = 8101;
        e.defaultPort = 8000;
        e.webPort = 80;
        e.mediaPort = 9000;
        m_server.SetEntry("SN0001", e);
    }
    int Connect() { return Ferrand_ConnectDDNSServer("127.0.0.1", m_server.Port()); }

    ddnsd::Server m_server;
};

TEST_F(FerrandTest, FoundDeviceFillsTheAnswerAndTheSessionServesSeveralQueries)
{
    const int session = Connect();
    ASSERT_GE(session, 0);
    DDNS_QUERY_RESULT r;
    std::memset(&r, 0x5a, sizeof r);
    ASSERT_EQ(Ferrand_QueryDevByID(session, "SN0001", &r, kAnswerMs), FERRAND_OK);
    EXPECT_STREQ(r.address, "127.0.0.5");
    EXPECT_STREQ(r.deviceId, "SN0001");
    EXPECT_EQ(r.devicePort, 8101);
    EXPECT_EQ(r.defaultPort, 8000);
    EXPECT_EQ(r.webPort, 80);
    EXPECT_EQ(r.mediaPort, 9000);
    EXPECT_EQ(r.reserved136, 0);
    for (char c : r.reserved)
        ASSERT_EQ(c, 0);

    EXPECT_EQ(Ferrand_QueryDevByID(session, "SN9999", &r, kAnswerMs), FERRAND_ERR_NOT_FOUND);
    EXPECT_EQ(r.address[0], 0) << "a failed query leaves a zeroed answer";
    EXPECT_EQ(Ferrand_QueryDevByID(session, "SN0001", &r, kAnswerMs), FERRAND_OK);
    Ferrand_Close(session);
    EXPECT_EQ(Ferrand_QueryDevByID(session, "SN0001", &r, kAnswerMs), FERRAND_ERR_INVALID)
        << "closed handle";
    EXPECT_EQ(m_server.Connections(), 1);
    EXPECT_EQ(m_server.Queries(), (std::vector<std::string>{"SN0001", "SN9999", "SN0001"}));
}

// Serial numbers are single words of the protocol: anything that would end the request line or
// add words to it is refused before it is sent.
TEST_F(FerrandTest, MalformedSerialNumbersNeverReachTheService)
{
    const int session = Connect();
    ASSERT_GE(session, 0);
    DDNS_QUERY_RESULT r;
    const std::string tooLong(64, 'A');
    for (const char *id : {"", "SN0001\nQUERY SN0002", "SN 0001", "SN\t1", "SN\x7f",
                           "\xc3\xa9t\xc3\xa9", tooLong.c_str()})
        EXPECT_EQ(Ferrand_QueryDevByID(session, id, &r, kAnswerMs), FERRAND_ERR_INVALID) << id;
    EXPECT_EQ(Ferrand_QueryDevByID(session, nullptr, &r, kAnswerMs), FERRAND_ERR_INVALID);
    EXPECT_EQ(Ferrand_QueryDevByID(session, "SN0001", nullptr, 2000), FERRAND_ERR_INVALID);
    EXPECT_EQ(Ferrand_QueryDevByID(session + 1000, "SN0001", &r, kAnswerMs), FERRAND_ERR_INVALID);
    // 63 characters are still one valid word.
    EXPECT_EQ(Ferrand_QueryDevByID(session, std::string(63, 'A').c_str(), &r, kAnswerMs),
              FERRAND_ERR_NOT_FOUND);
    EXPECT_EQ(m_server.Queries(), std::vector<std::string>{std::string(63, 'A')});
    Ferrand_Close(session);
}

TEST_F(FerrandTest, ConnectionFailures)
{
    EXPECT_EQ(Ferrand_ConnectDDNSServer("127.0.0.1", ClosedPort()), FERRAND_CONNECT_FAILED);
    EXPECT_EQ(Ferrand_ConnectDDNSServer("", m_server.Port()), FERRAND_CONNECT_INVALID);
    EXPECT_EQ(Ferrand_ConnectDDNSServer(nullptr, m_server.Port()), FERRAND_CONNECT_INVALID);
    EXPECT_EQ(Ferrand_ConnectDDNSServer("localhost", m_server.Port()), FERRAND_CONNECT_INVALID)
        << "no name lookups";
    EXPECT_EQ(Ferrand_ConnectDDNSServer("127.0.0.1", 0), FERRAND_CONNECT_INVALID);
    EXPECT_EQ(Ferrand_ConnectDDNSServer("127.0.0.1", 70000), FERRAND_CONNECT_INVALID);
    m_server.SetGreeting("SSH-2.0-something");
    EXPECT_EQ(Connect(), FERRAND_CONNECT_NOT_DDNS);
    Ferrand_Close(-5); // unknown handles are ignored
}

TEST_F(FerrandTest, SilentServiceTimesOutAndTheSessionIsNotReused)
{
    const int session = Connect();
    ASSERT_GE(session, 0);
    // The answer comes long after the query's own limit, so that a late look (a loaded machine)
    // cannot find it there yet; the query gives up at its limit, long before the answer.
    m_server.SetAnswerDelay(10000);
    DDNS_QUERY_RESULT r;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Ferrand_QueryDevByID(session, "SN0001", &r, 150), FERRAND_ERR_TIMEOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5000));
    m_server.SetAnswerDelay(0);
    // The late answer to the first query must not be read as the answer to this one.
    EXPECT_EQ(Ferrand_QueryDevByID(session, "SN0001", &r, kAnswerMs), FERRAND_ERR_SEND);
    Ferrand_Close(session);
}

struct BadAnswer
{
    std::string line; // may hold a NUL
};

class FerrandBadAnswer : public FerrandTest, public ::testing::WithParamInterface<BadAnswer>
{};

TEST_P(FerrandBadAnswer, IsAProtocolError)
{
    m_server.SetRawAnswer(GetParam().line);
    const int session = Connect();
    ASSERT_GE(session, 0);
    DDNS_QUERY_RESULT r;
    EXPECT_EQ(Ferrand_QueryDevByID(session, "SN0001", &r, kAnswerMs), FERRAND_ERR_PROTOCOL);
    EXPECT_EQ(r.address[0], 0);
    Ferrand_Close(session);
}

const std::string kLongAddress = "FOUND " + std::string(68, '1') + " 0 0 8000 0";
const std::string kLongLine = "FOUND 127.0.0.1 0 0 8000 0" + std::string(300, ' ');
// Looks like a short address up to its NUL; the whole word is longer than the answer record.
const std::string kAddressWithNul =
    std::string("FOUND 1.2.3.4\0", 14) + std::string(226, 'A') + " 0 0 8000 0";

INSTANTIATE_TEST_SUITE_P(Answers, FerrandBadAnswer,
                         ::testing::Values(BadAnswer{"FOUND 127.0.0.1 0 0 8000"},
                                           BadAnswer{"FOUND 127.0.0.1 0 0 80000 0"},
                                           BadAnswer{"FOUND 127.0.0.1 0 0 -1 0"},
                                           BadAnswer{"FOUND 127.0.0.1 0 0 8x 0"},
                                           BadAnswer{"FOUND  127.0.0.1 0 0 8000 0"},
                                           BadAnswer{"ERROR"}, BadAnswer{"HELLO"},
                                           BadAnswer{kLongAddress}, BadAnswer{kLongLine},
                                           BadAnswer{kAddressWithNul}));

TEST_F(FerrandTest, ClosingWhileAnotherThreadWaitsEndsTheWait)
{
    const int session = Connect();
    ASSERT_GE(session, 0);
    // Neither the answer nor the query's limit comes before the close, however slowly the
    // threads run; the close ends the wait long before either.
    m_server.SetAnswerDelay(60000);
    std::atomic<int> result{-100};
    std::thread waiter([&] {
        DDNS_QUERY_RESULT r;
        result = Ferrand_QueryDevByID(session, "SN0001", &r, 60000);
    });
    // Closes only once the query is at the service (and so the waiter inside it): closed any
    // earlier, the handle would be unknown and the waiter would never wait at all.
    const auto sentBy = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (m_server.Queries().empty() && std::chrono::steady_clock::now() < sentBy)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(m_server.Queries().size(), 1u);
    const auto start = std::chrono::steady_clock::now();
    Ferrand_Close(session);
    waiter.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(result.load(), FERRAND_ERR_SEND);
}

TEST_F(FerrandTest, ParallelSessions)
{
    std::vector<std::thread> threads;
    std::atomic<int> found{0};
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                const int s = Connect();
                if (s < 0)
                    continue;
                DDNS_QUERY_RESULT r;
                if (Ferrand_QueryDevByID(s, "SN0001", &r, kAnswerMs) == FERRAND_OK &&
                    r.devicePort == 8101)
                    ++found;
                Ferrand_Close(s);
            }
        });
    }
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(found.load(), 60);
}

// A client that sends queries and never reads an answer: the service stops all the same.
TEST_F(FerrandTest, StopEndsASessionWhoseClientStoppedReading)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(m_server.Port());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    std::string burst;
    for (int i = 0; i < 1000; ++i)
        burst += "QUERY SN0001\n";
    // Until neither side takes more: the service's answers fill both buffers.
    auto idleSince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - idleSince < std::chrono::milliseconds(300)) {
        if (::send(fd, burst.data(), burst.size(), MSG_NOSIGNAL | MSG_DONTWAIT) > 0)
            idleSince = std::chrono::steady_clock::now();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A stop held up by the blocked session would wait for the close below, which comes only
    // after this wait: the limit is generous for a loaded machine and still tells the two apart.
    auto stopped = std::async(std::launch::async, [&] { m_server.Stop(); });
    const bool ended = stopped.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    ::close(fd); // lets a session still blocked on this client go
    stopped.wait();
    EXPECT_TRUE(ended);
}

TEST(DdnsdTable, ReadsEntriesAndNamesTheBadLine)
{
    char path[] = "/tmp/ddnsd-tableXXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string good = "# devices\n\nSN1 127.0.0.2 8000\nSN2 127.0.0.3 8001 1 2 3\r\n";
    ASSERT_EQ(::write(fd, good.data(), good.size()), static_cast<ssize_t>(good.size()));
    std::map<std::string, ddnsd::Entry> table;
    std::string error;
    ASSERT_TRUE(ddnsd::LoadTable(path, &table, &error)) << error;
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table["SN1"].address, "127.0.0.2");
    EXPECT_EQ(table["SN1"].devicePort, 8000);
    EXPECT_EQ(table["SN2"].mediaPort, 3);

    const std::string bad = "SN3 not-an-address 8000\n";
    ASSERT_EQ(::write(fd, bad.data(), bad.size()), static_cast<ssize_t>(bad.size()));
    EXPECT_FALSE(ddnsd::LoadTable(path, &table, &error));
    EXPECT_NE(error.find(":5: bad address"), std::string::npos) << error;
    ::close(fd);
    ::unlink(path);
}

} // namespace
