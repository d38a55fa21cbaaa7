// The tunnel client's conversation with its rendezvous server, against the test server on
// 127.0.0.1: list and probes, own identifier, keep-alive of both forms and its pacing, account
// refusal, registration of a device, published data and device queries, and the answers that must
// be ignored (from elsewhere, stale, out of range, too short).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "P2PNet.h"
#include "P2PSession.h"
#include "P2PSessionState.h"
#include "P2PText.h"
#include "p2pserver.h"

namespace {

// How long a wait for the next step of the layer or its peer may take: only a hang guard,
// generous for a loaded machine under a sanitizer.
constexpr int kWaitMs = 30000;

using p2pserver::Message;

constexpr int kOutsider = -2;
constexpr int kRegistration = -1;

P2PServerState Snapshot()
{
    P2PServerState s;
    P2PServer_Snapshot(&s);
    return s;
}

bool WaitState(const std::function<bool(const P2PServerState &)> &pred, int timeoutMs = kWaitMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
        if (pred(Snapshot()))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred(Snapshot());
}

// Waits until the server thread has completed n more passes.
void WaitPasses(unsigned long n)
{
    const unsigned long start = Snapshot().passes;
    ASSERT_TRUE(WaitState([&](const P2PServerState &s) { return s.passes >= start + n; }));
}

std::vector<Message> Of(const std::vector<Message> &all, uint16_t command)
{
    std::vector<Message> out;
    for (const Message &m : all) {
        if (m.command == command)
            out.push_back(m);
    }
    return out;
}

struct DeviceInfoSeen
{
    std::mutex mutex;
    std::vector<std::string> lines;
};
DeviceInfoSeen g_deviceInfo;

void OnDeviceInfo(const char *id, int online, const char *address, const char *data, int length)
{
    std::lock_guard<std::mutex> lock(g_deviceInfo.mutex);
    g_deviceInfo.lines.push_back(std::string(id) + "|" + std::to_string(online) + "|" + address +
                                 "|" + std::string(data, static_cast<size_t>(length)));
}

class ServerTalk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Start(3));
        P2PServer_SetPassWait(10);
        std::lock_guard<std::mutex> lock(g_deviceInfo.mutex);
        g_deviceInfo.lines.clear();
    }
    void TearDown() override
    {
        P2PSession_Stop();
        Os_SetTestClock(nullptr);
        m_server.Stop();
        P2PSession_SetRegistrationServer("", 8000);
    }
    // Starts the session layer as the tunnel does: the account is set right after the start
    // (the server holds the list back until then, so that no keep-alive goes out without it).
    void StartClient(const char *ownId = nullptr, const char *account = nullptr)
    {
        P2PSessionCallbacks callbacks = {};
        callbacks.deviceInfo = OnDeviceInfo;
        if (account)
            m_server.SetDrop(5001, true);
        ASSERT_EQ(P2PSession_Start("127.0.0.1", m_server.Port(0), ownId, 0, &callbacks), 1);
        P2PSession_SetAccount(account);
        if (account)
            m_server.SetDrop(5001, false);
    }
    void FreezeClock(int32_t seconds = 1800000000)
    {
        m_now = {seconds, 0};
        Os_SetTestClock(&m_now);
    }
    // Moves the frozen clock on and lets the server thread run with the new time.
    void Advance(int seconds)
    {
        m_now.seconds += seconds;
        Os_SetTestClock(&m_now);
        WaitPasses(2);
    }
    uint16_t ClientPort() { return Snapshot().mainPort; }
    void Inject(int endpoint, const std::vector<uint8_t> &d)
    {
        m_server.SendRaw(endpoint, "127.0.0.1", ClientPort(), d);
    }
    void WaitInContact()
    {
        ASSERT_TRUE(WaitState([](const P2PServerState &s) { return s.lastReply != 0; }));
        EXPECT_EQ(P2PSession_GetServerState(), P2P_SERVER_IN_CONTACT);
    }

    p2pserver::Server m_server;
    OsTimeValue m_now = {0, 0};
};

TEST_F(ServerTalk, ThreeListedServersAreProbedAndTheFirstAnswerWins)
{
    m_server.SetDelay(1000, 400, 0);
    m_server.SetDelay(1000, 400, 1);
    StartClient();
    ASSERT_TRUE(WaitState([](const P2PServerState &s) { return s.probeAnswers >= 1; }));
    P2PServerState s = Snapshot();
    EXPECT_EQ(s.serverCount, 3);
    EXPECT_EQ(ntohs(s.serverAddress.sin_port), m_server.Port(2)); // not the configured server
    const auto probes = Of(m_server.Messages(), 1000);
    ASSERT_EQ(probes.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(probes[static_cast<size_t>(i)].endpoint, i);

    // The slower answers still count; then the keep-alive cycle runs with the winner.
    ASSERT_TRUE(WaitState([](const P2PServerState &s) { return s.probeAnswers == 3; }));
    WaitInContact();
    const auto keepAlives = Of(m_server.Messages(), 1021);
    ASSERT_FALSE(keepAlives.empty());
    EXPECT_EQ(keepAlives[0].endpoint, 2);
    EXPECT_EQ(keepAlives[0].ownId, Snapshot().ownId);
    char address[32];
    ASSERT_EQ(P2PSession_GetServerAddress(address, sizeof address), 0);
    EXPECT_EQ(address, "127.0.0.1:" + std::to_string(m_server.Port(2)));
    EXPECT_EQ(std::string(Snapshot().publicAddresses), "127.0.0.1,");
}

TEST_F(ServerTalk, OwnIdIsTheMd5OfPublicAddressPortDelayAndTime)
{
    FreezeClock();
    m_server.SetDrop(1000, true); // the probes stay unanswered; the test answers one itself
    StartClient();
    ASSERT_TRUE(WaitState([](const P2PServerState &s) { return s.serverCount == 3; }));
    // Sent 1 s minus 12000 µs before the frozen now: a delay of 12000 µs.
    Inject(1, p2pserver::BuildProbeAnswer("203.0.113.7", 40000,
                                          static_cast<uint32_t>(m_now.seconds - 1), 988000));
    ASSERT_TRUE(WaitState([](const P2PServerState &s) { return s.ownId[0] != 0; }));
    const std::string text = "203.0.113.7:40000:12000:" + std::to_string(m_now.seconds);
    char expected[33];
    Md5_Hex(text.data(), static_cast<int>(text.size()), expected);
    const P2PServerState s = Snapshot();
    EXPECT_STREQ(s.ownId, expected);
    EXPECT_EQ(std::strlen(s.ownId), 32u);
    EXPECT_EQ(s.serverList[1].delay, 12000);
    EXPECT_EQ(s.serverList[1].publicPort, 40000);
    EXPECT_EQ(ntohs(s.serverAddress.sin_port), m_server.Port(1));
    EXPECT_EQ(s.probeAnswers, 1);
}

TEST_F(ServerTalk, ProbeAnswersCountOnlyFromListedServers)
{
    m_server.SetDrop(1000, true);
    StartClient();
    ASSERT_TRUE(WaitState([](const P2PServerState &s) { return s.serverCount == 3; }));
    const auto answer = p2pserver::BuildProbeAnswer("198.51.100.1", 1234, 0, 0);
    Inject(kOutsider, answer);
    Inject(kRegistration, answer);
    auto shortAnswer = answer;
    shortAnswer.resize(31);
    Inject(0, shortAnswer);
    WaitPasses(3);
    EXPECT_EQ(Snapshot().probeAnswers, 0);
    EXPECT_EQ(Snapshot().ownId[0], 0);
    Inject(2, answer);
    ASSERT_TRUE(WaitState([](const P2PServerState &s) { return s.probeAnswers == 1; }));
    EXPECT_EQ(ntohs(Snapshot().serverAddress.sin_port), m_server.Port(2));
}

TEST_F(ServerTalk, ListsAreTakenFromTheServerAndChecked)
{
    // 60 entries, lines that do not parse, an address that is no dotted quad and a port out of
    // range: 50 valid entries are kept.
    std::string list = "not a server\n127.0.0.1:70000\n:5\n1,2:5\n";
    for (int i = 0; i < 60; ++i)
        list += "127.0.0." + std::to_string(i + 1) + ":" + std::to_string(30000 + i) + "\n";
    m_server.SetDrop(5001, true);
    m_server.SetDrop(1000, true);
    StartClient();
    ASSERT_TRUE(m_server.WaitFor([](const std::vector<Message> &m) { return !Of(m, 5001).empty(); },
                                 kWaitMs));
    Inject(kOutsider, p2pserver::BuildList(list, 1)); // from elsewhere: ignored
    auto overlong = p2pserver::BuildList(list, 1);
    Os_WriteLe32(overlong.data() + 16,
                 static_cast<uint32_t>(overlong.size())); // beyond the datagram
    Inject(0, overlong);
    WaitPasses(3);
    EXPECT_EQ(Snapshot().serverCount, 0);
    Inject(0, p2pserver::BuildList(list, 1));
    ASSERT_TRUE(WaitState([](const P2PServerState &s) { return s.serverCount > 0; }));
    const P2PServerState s = Snapshot();
    EXPECT_EQ(s.serverCount, P2P_MAX_SERVERS);
    EXPECT_STREQ(s.serverList[0].address, "127.0.0.1");
    EXPECT_EQ(s.serverList[0].port, 30000);
    EXPECT_EQ(s.serverList[49].port, 30049);
}

struct IntervalCase
{
    uint32_t sent;
    int kept;
};

class KeepAliveInterval : public ServerTalk, public ::testing::WithParamInterface<IntervalCase>
{};

TEST_P(KeepAliveInterval, OnlyOneTo120SecondsAreTaken)
{
    m_server.SetInterval(GetParam().sent);
    StartClient();
    WaitInContact();
    EXPECT_EQ(Snapshot().keepAliveInterval, GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(Values, KeepAliveInterval,
                         ::testing::Values(IntervalCase{0, 30}, IntervalCase{121, 30},
                                           IntervalCase{1, 1}, IntervalCase{120, 120},
                                           IntervalCase{0xFFFFFFFFu, 30}));

TEST_F(ServerTalk, KeepAliveAnswersFromElsewhereAreIgnored)
{
    m_server.SetDrop(1021, true);
    StartClient();
    ASSERT_TRUE(m_server.WaitFor([](const std::vector<Message> &m) { return !Of(m, 1021).empty(); },
                                 kWaitMs));
    const int server = Of(m_server.Messages(), 1021)[0].endpoint;
    std::vector<uint8_t> answer(16, 0);
    Os_WriteLe16(answer.data(), P2P_MAGIC);
    Os_WriteLe16(answer.data() + 2, 1022);
    Os_WriteLe32(answer.data() + 4, 60);
    Inject(kOutsider, answer);
    Inject(server == 0 ? 1 : 0, answer); // a listed server, but not the one in use
    auto shortAnswer = answer;
    shortAnswer.resize(7);
    Inject(server, shortAnswer);
    WaitPasses(3);
    EXPECT_EQ(Snapshot().lastReply, 0);
    Inject(server, answer);
    WaitInContact();
    EXPECT_EQ(Snapshot().keepAliveInterval, 60);
}

// Unanswered keep-alives are spaced 5 s plus one per miss; the state falls after the fourth and
// the server is looked up again after the tenth (once a minute at most).
TEST_F(ServerTalk, MissedKeepAlivesPaceAndDropTheState)
{
    FreezeClock();
    const int64_t start = m_now.seconds;
    StartClient();
    WaitInContact();
    m_server.SetDrop(1021, true);
    m_server.ClearMessages();
    std::vector<int> states;
    size_t seen = 0;
    for (int step = 0; step < 120 && Of(m_server.Messages(), 1021).size() < 10; ++step) {
        Advance(1);
        const auto sent = Of(m_server.Messages(), 1021);
        if (sent.size() > seen) {
            seen = sent.size();
            states.push_back(P2PSession_GetServerState());
        }
    }
    const auto sent = Of(m_server.Messages(), 1021);
    ASSERT_EQ(sent.size(), 10u);
    // The first goes out when the 30 s interval is over, then 6, 7, 8, ... seconds apart.
    EXPECT_EQ(static_cast<int64_t>(sent[0].headerTime), start + 30);
    for (size_t i = 1; i < sent.size(); ++i)
        EXPECT_EQ(static_cast<int>(sent[i].headerTime - sent[i - 1].headerTime),
                  5 + static_cast<int>(i))
            << i;
    EXPECT_EQ(states, (std::vector<int>{1, 1, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Snapshot().missedReplies, 10);
    // Ten misses: the server name is resolved again (the last lookup is over a minute old), so
    // the list and the probes start over.
    Advance(1);
    const auto all = m_server.Messages();
    size_t keepAlives = 0, firstListRequest = 0, tenthKeepAlive = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].command == 1021 && ++keepAlives == 10)
            tenthKeepAlive = i;
        if (all[i].command == 5001 && firstListRequest == 0)
            firstListRequest = i;
    }
    EXPECT_GT(firstListRequest, tenthKeepAlive);
    // Answered again: back in contact.
    m_server.SetDrop(1021, false);
    for (int i = 0; i < 30 && P2PSession_GetServerState() != P2P_SERVER_IN_CONTACT; ++i)
        Advance(1);
    EXPECT_EQ(P2PSession_GetServerState(), P2P_SERVER_IN_CONTACT);
    EXPECT_EQ(Snapshot().missedReplies, 0);
}

TEST_F(ServerTalk, AccountKeepAliveAndStaleServerTime)
{
    FreezeClock();
    m_server.SetTimeSkew(11); // answers 11 s old are ignored
    StartClient(nullptr, "a-very-long-account-text-that-is-cut-here");
    ASSERT_TRUE(m_server.WaitFor([](const std::vector<Message> &m) { return !Of(m, 1012).empty(); },
                                 kWaitMs));
    WaitPasses(3);
    const auto first = Of(m_server.Messages(), 1012);
    EXPECT_EQ(first[0].account, "a-very-long-account-text-that-i"); // 31 characters
    EXPECT_EQ(first[0].ownId, Snapshot().ownId);
    EXPECT_TRUE(Of(m_server.Messages(), 1021).empty());
    EXPECT_EQ(Snapshot().lastReply, 0);
    EXPECT_EQ(P2PSession_GetServerState(), P2P_SERVER_NOT_IN_CONTACT);

    m_server.SetTimeSkew(10); // the oldest answer still taken
    for (int i = 0; i < 10 && Snapshot().lastReply == 0; ++i)
        Advance(1);
    EXPECT_EQ(Snapshot().lastReply, m_now.seconds);
    EXPECT_EQ(P2PSession_GetServerState(), P2P_SERVER_IN_CONTACT);
}

TEST_F(ServerTalk, AccountRefusalGivesMinusTwoUntilANewAccount)
{
    FreezeClock();
    m_server.SetRefuseAccount(true);
    StartClient(nullptr, "guest");
    ASSERT_TRUE(WaitState([](const P2PServerState &s) { return s.accountRefused != 0; }));
    EXPECT_EQ(P2PSession_GetServerState(), P2P_SERVER_ACCOUNT_REFUSED);
    const int sentBefore = m_server.CountOf(1012);
    for (int i = 0; i < 20; ++i)
        Advance(1);
    EXPECT_EQ(m_server.CountOf(1012), sentBefore); // no more account keep-alives
    EXPECT_EQ(m_server.CountOf(1021), 0);

    m_server.SetRefuseAccount(false);
    P2PSession_SetAccount("member");
    for (int i = 0; i < 10 && P2PSession_GetServerState() != P2P_SERVER_IN_CONTACT; ++i)
        Advance(1);
    EXPECT_EQ(P2PSession_GetServerState(), P2P_SERVER_IN_CONTACT);
    EXPECT_EQ(Of(m_server.Messages(), 1012).back().account, "member");
}

TEST_F(ServerTalk, ForgedAccountRefusalIsIgnored)
{
    FreezeClock();
    StartClient(nullptr, "guest");
    WaitInContact();
    const int server = Of(m_server.Messages(), 1012)[0].endpoint;
    const uint32_t now = static_cast<uint32_t>(m_now.seconds);
    Inject(kOutsider, p2pserver::BuildAccountAnswer(0, 30, now, "guest"));   // not from the server
    Inject(server, p2pserver::BuildAccountAnswer(0, 30, now, "other"));      // another account
    Inject(server, p2pserver::BuildAccountAnswer(0, 30, now - 11, "guest")); // stale
    WaitPasses(3);
    EXPECT_EQ(Snapshot().accountRefused, 0);
    EXPECT_EQ(P2PSession_GetServerState(), P2P_SERVER_IN_CONTACT);
}

TEST_F(ServerTalk, DeviceQueries)
{
    p2pserver::Device dev;
    dev.addressText = "192.0.2.5,10.0.0.5:8000";
    dev.data = "hello";
    m_server.SetDevice("DEV1", dev);
    dev.online = false;
    m_server.SetDevice("DEV2", dev);
    m_server.SetDrop(5001, true); // held back until the first checks are done
    StartClient();
    EXPECT_EQ(P2PSession_PostDeviceQuery("DEV1"), 0); // not in contact yet
    EXPECT_EQ(P2PSession_PostDeviceQuery(nullptr), -2);
    m_server.SetDrop(5001, false);
    WaitInContact();

    char data[64] = {}, address[64] = {};
    EXPECT_EQ(
        P2PSession_QueryDevice("DEV1", 2, nullptr, data, sizeof data, address, sizeof address), 1);
    EXPECT_STREQ(data, "hello");
    EXPECT_STREQ(address, "192.0.2.5,10.0.0.5");
    EXPECT_EQ(P2PSession_QueryDevice("DEV2", 2, nullptr, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(P2PSession_QueryDevice("NOBODY", 2, nullptr, nullptr, 0, nullptr, 0), 0);
    char small[4] = "xyz";
    EXPECT_EQ(P2PSession_QueryDevice("DEV1", 2, nullptr, small, sizeof small, nullptr, 0), 1);
    EXPECT_STREQ(small, "xyz"); // did not fit: not copied

    const uint16_t port = m_server.Port(0);
    char at[36];
    EXPECT_EQ(P2PSession_QueryDeviceAt("127.0.0.1", port, 2, "DEV1", data, sizeof data, at), 5);
    EXPECT_STREQ(at, "192.0.2.5,10.0.0.5:8000");
    EXPECT_EQ(P2PSession_QueryDeviceAt("127.0.0.1", port, 2, "DEV1", data, 3, nullptr), 3);
    EXPECT_EQ(P2PSession_QueryDeviceAt("127.0.0.1", port, 2, "DEV2", data, sizeof data, nullptr),
              -1);
    EXPECT_EQ(P2PSession_QueryDeviceAt("127.0.0.1", port, 2, "DEV1", nullptr, 10, nullptr), -3);
    EXPECT_EQ(P2PSession_QueryDeviceAt("127.0.0.1", port, 2, "", data, 10, nullptr), -3);
    EXPECT_EQ(P2PSession_QueryDeviceViaServer("DEV1", data, sizeof data, at), 5);

    m_server.SetDrop(1010, true);
    EXPECT_EQ(P2PSession_QueryDevice("DEV1", 1, nullptr, nullptr, 0, nullptr, 0), -1);
    EXPECT_EQ(P2PSession_QueryDeviceAt("127.0.0.1", port, 1, "DEV1", data, sizeof data, nullptr),
              -2);
    // The stop flag ends the wait for an answer at once, long before its minute is out.
    const int stop = 0;
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(P2PSession_QueryDevice("DEV1", 60, &stop, nullptr, 0, nullptr, 0), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
    m_server.SetDrop(1010, false);

    EXPECT_EQ(P2PSession_PostDeviceQuery("DEV1"), 1);
    ASSERT_TRUE(WaitState([](const P2PServerState &) {
        std::lock_guard<std::mutex> lock(g_deviceInfo.mutex);
        return !g_deviceInfo.lines.empty();
    }));
    std::lock_guard<std::mutex> lock(g_deviceInfo.mutex);
    EXPECT_EQ(g_deviceInfo.lines[0], "DEV1|1|192.0.2.5,10.0.0.5:8000|hello");
}

// A query's answer counts only from the server it was sent to and only when its data length fits
// in what arrived.
TEST_F(ServerTalk, QueryAnswersAreCheckedForSenderAndLength)
{
    int fake = Net_BindUdp(0, "127.0.0.1");
    int other = Net_BindUdp(0, "127.0.0.1");
    std::atomic<int> result{99};
    char data[64] = {};
    std::thread query([&] {
        result = P2PSession_QueryDeviceAt("127.0.0.1", Net_LocalPort(fake), 3, "DEV9", data,
                                          sizeof data, nullptr);
    });
    unsigned char buf[256];
    sockaddr_in from;
    ASSERT_EQ(Net_RecvFrom(fake, buf, sizeof buf, &from, 2000000), 104);
    p2pserver::Device dev;
    dev.addressText = "10.9.9.9:1";
    dev.data = "payload";
    const auto good = p2pserver::BuildDeviceInfo("DEV9", dev, true);
    Net_SendTo(other, good.data(), static_cast<int>(good.size()), &from); // from elsewhere
    auto overlong = good;
    Os_WriteLe16(overlong.data() + 144, 500); // claims more than arrived
    Net_SendTo(fake, overlong.data(), static_cast<int>(overlong.size()), &from);
    const auto otherId = p2pserver::BuildDeviceInfo("DEV8", dev, true);
    Net_SendTo(fake, otherId.data(), static_cast<int>(otherId.size()), &from);
    Os_SleepMicroseconds(100000);
    EXPECT_EQ(result.load(), 99);
    Net_SendTo(fake, good.data(), static_cast<int>(good.size()), &from);
    query.join();
    EXPECT_EQ(result.load(), 7);
    EXPECT_STREQ(data, "payload");
    Net_Close(&fake);
    Net_Close(&other);
}

TEST_F(ServerTalk, DeviceRegistersReportsAndPublishesData)
{
    FreezeClock();
    P2PSession_SetRegistrationServer("127.0.0.1", m_server.RegistrationPort());
    m_server.SetRegisterAnswer(1, 600);
    m_server.SetReportSettings(0, 100); // a period below an hour is raised to one
    m_server.SetDrop(5001, true);       // held back until the first check is done
    StartClient("DEVICE-0001");
    EXPECT_EQ(P2PSession_GetServerState(), P2P_SERVER_NOT_IN_CONTACT);
    m_server.SetDrop(5001, false);
    ASSERT_TRUE(WaitState([](const P2PServerState &s) { return s.registerState == 1; }));
    EXPECT_EQ(Snapshot().registerPeriod, 600);
    const auto reg = Of(m_server.Messages(), 1014);
    ASSERT_FALSE(reg.empty());
    EXPECT_EQ(reg[0].ownId, "DEVICE-0001");
    WaitInContact();
    EXPECT_EQ(Of(m_server.Messages(), 1021).back().ownId, "DEVICE-0001");

    ASSERT_EQ(P2PSession_SetUserData("published!", 10), 1);
    Advance(1);
    ASSERT_TRUE(WaitState([](const P2PServerState &s) { return s.lastUserDataAck != 0; }));
    char data[32] = {};
    EXPECT_EQ(P2PSession_QueryDeviceAt("127.0.0.1", m_server.Port(0), 2, "DEVICE-0001", data,
                                       sizeof data, nullptr),
              10);
    EXPECT_STREQ(data, "published!");

    // The report falls due within two hours; the registration server's answer sets its period.
    EXPECT_EQ(Snapshot().acceptIncoming, 1);
    for (int i = 0; i < 80 && m_server.CountOf(1016) == 0; ++i)
        Advance(100);
    const auto reports = Of(m_server.Messages(), 1016);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].endpoint, kRegistration);
    const std::string server = "127.0.0.1:" + std::to_string(m_server.Port(0));
    EXPECT_EQ(reports[0].text,
              "DEVICE-0001|127.0.0.1|127.0.0.1|" + std::to_string(m_server.Port(0)));
    ASSERT_TRUE(WaitState([](const P2PServerState &s) { return s.acceptIncoming == 0; }));
    EXPECT_EQ(Snapshot().reportPeriod, 3600);
    // Registration is repeated after its period.
    const size_t registrations = Of(m_server.Messages(), 1014).size();
    EXPECT_GE(registrations, 2u);
}

TEST_F(ServerTalk, RegistrationAnswerWithAFailedCheckIsIgnored)
{
    m_server.SetBadCheck(true);
    StartClient("DEVICE-0002");
    ASSERT_TRUE(m_server.WaitFor([](const std::vector<Message> &m) { return !Of(m, 1014).empty(); },
                                 kWaitMs));
    WaitPasses(2);
    EXPECT_EQ(Snapshot().registerState, -1);
    EXPECT_EQ(m_server.CountOf(1021), 0); // no keep-alive before registration
}

TEST_F(ServerTalk, ClientTakesNoIncomingSessionsAndNoReportSettings)
{
    StartClient();
    WaitInContact();
    EXPECT_EQ(Snapshot().acceptIncoming, 0);
    EXPECT_EQ(Snapshot().deviceSide, 0);
    const auto settings = p2pserver::BuildCheckedAnswer(1017, 1, 3600, 4242, 4242);
    Inject(kRegistration, settings);
    Inject(Of(m_server.Messages(), 1021)[0].endpoint, settings);
    WaitPasses(3);
    EXPECT_EQ(Snapshot().acceptIncoming, 0);
    EXPECT_EQ(m_server.CountOf(1014), 0);
    EXPECT_EQ(m_server.CountOf(1016), 0);
}

TEST_F(ServerTalk, OwnIdFromTheServer)
{
    StartClient();
    WaitInContact();
    const int server = Of(m_server.Messages(), 1021)[0].endpoint;
    std::vector<uint8_t> d(4 + 120, 'Z'); // longer than the field, unterminated
    Os_WriteLe16(d.data(), P2P_MAGIC);
    Os_WriteLe16(d.data() + 2, 1007);
    Inject(kOutsider, d);
    WaitPasses(2);
    EXPECT_NE(std::string(Snapshot().ownId), std::string(99, 'Z'));
    Inject(server, d);
    ASSERT_TRUE(WaitState(
        [](const P2PServerState &s) { return std::string(s.ownId) == std::string(99, 'Z'); }));
}

TEST(ServerTalkStart, NoSocketAndUserDataBounds)
{
    int taken = Net_BindUdp(0);
    ASSERT_GE(taken, 0);
    EXPECT_EQ(P2PSession_Start("127.0.0.1", 9, nullptr, Net_LocalPort(taken), nullptr), 0);
    EXPECT_EQ(P2PSession_GetServerState(), P2P_SERVER_NO_SOCKET);
    char address[32];
    EXPECT_EQ(P2PSession_GetServerAddress(address, sizeof address), -1);
    EXPECT_EQ(P2PSession_PostDeviceQuery("X"), -1);
    Net_Close(&taken);

    std::vector<char> block(1025, 'd');
    EXPECT_EQ(P2PSession_SetUserData(block.data(), 1025), 0);
    EXPECT_EQ(P2PSession_SetUserData(block.data(), 0), 0);
    EXPECT_EQ(P2PSession_SetUserData(block.data(), 1024), 1);
    EXPECT_EQ(P2PSession_Stop(), 1);
}

TEST(ServerTalkStart, StopEndsTheServerThreadPromptly)
{
    // The stop ends the thread's wait between its passes, long before that minute is out.
    P2PServer_SetPassWait(60000);
    ASSERT_EQ(P2PSession_Start("127.0.0.1", 9, nullptr, 0, nullptr), 1);
    Os_SleepMicroseconds(100000);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(P2PSession_Stop(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(P2PSession_GetServerState(), P2P_SERVER_NO_SOCKET);
    P2PServer_SetPassWait(0); // the default again
}

struct NatCase
{
    unsigned answers;     // which of the client's three test sockets hear back
    uint16_t secondShift; // the second server sees another public port
    int natType;
};

class NatTypeTest : public ServerTalk, public ::testing::WithParamInterface<NatCase>
{};

TEST_P(NatTypeTest, ClassifiedByWhichTestSocketsHearBack)
{
    const NatCase c = GetParam();
    m_server.SetNatAnswers(c.answers);
    m_server.SetSeenPortShift(1, c.secondShift);
    StartClient();
    ASSERT_TRUE(WaitState([](const P2PServerState &s) { return s.natType != 0; }));
    EXPECT_EQ(Snapshot().natType, c.natType);
    if (c.secondShift)
        return; // decided from the probe answers alone
    const auto tests = Of(m_server.Messages(), 1018);
    ASSERT_EQ(tests.size(), 3u);
    for (size_t i = 0; i < tests.size(); ++i) {
        ASSERT_EQ(tests[i].raw.size(), 24u);
        EXPECT_EQ(Os_ReadLe16(tests[i].raw.data() + 22), i);
        EXPECT_STREQ(reinterpret_cast<const char *>(tests[i].raw.data() + 4), "127.0.0.1");
    }
}

INSTANTIATE_TEST_SUITE_P(Types, NatTypeTest,
                         ::testing::Values(NatCase{7, 0, 2}, NatCase{6, 0, 3}, NatCase{4, 0, 4},
                                           NatCase{0, 0, -1}, NatCase{7, 5, 5}));

} // namespace
