// LAN search of the tunnel client. Most cases point the search at a scripted device on 127.0.0.1;
// one runs the real multicast and subnet broadcast in a private network namespace that holds only
// loopback, so nothing is ever sent outside 127.0.0.0/8 (or the namespace).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "P2PLanSearch.h"
#include "P2PNet.h"
#include "P2POs.h"

namespace {

std::vector<unsigned char> Answer(const std::string &id, bool terminated = true)
{
    std::vector<unsigned char> d(2);
    Os_WriteBe16(d.data(), 0x2000);
    d.insert(d.end(), id.begin(), id.end());
    if (terminated)
        d.push_back(0);
    return d;
}

// A device on a loopback address and port: for every request it receives it sends its scripted
// datagrams back to the sender.
class ScriptedDevice
{
public:
    explicit ScriptedDevice(std::vector<std::vector<unsigned char>> replies,
                            const char *address = "127.0.0.1", uint16_t port = 0)
        : m_replies(std::move(replies))
    {
        m_sock = Net_BindUdp(port, address);
        m_thread = std::thread([this] { Run(); });
    }
    ~ScriptedDevice()
    {
        m_stop = true;
        m_thread.join();
        Net_Close(&m_sock);
    }
    uint16_t Port() const { return Net_LocalPort(m_sock); }
    int Requests() const { return m_requests.load(); }
    int Socket() const { return m_sock; }

private:
    void Run()
    {
        while (!m_stop) {
            unsigned char buf[256];
            sockaddr_in from;
            const int n = Net_RecvFrom(m_sock, buf, sizeof buf, &from, 20000);
            if (n != P2P_LAN_REQUEST_SIZE || Os_ReadBe16(buf) != 0x1000)
                continue;
            ++m_requests;
            for (const auto &reply : m_replies)
                Net_SendTo(m_sock, reply.data(), static_cast<int>(reply.size()), &from);
        }
    }
    std::vector<std::vector<unsigned char>> m_replies;
    int m_sock = NET_NO_SOCKET;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    std::thread m_thread;
};

P2PLanTargets LoopbackTargets(uint16_t port)
{
    P2PLanTargets t;
    t.group =
        "127.0.0.1"; // not a group: joining fails and is ignored, the request still goes there
    t.port = port;
    t.subnetAddresses = "";
    t.rounds = 20;
    return t;
}

TEST(LanSearch, ListsEachDeviceOnceAndIgnoresRequests)
{
    std::vector<unsigned char> echoedRequest(P2P_LAN_REQUEST_SIZE, 0);
    Os_WriteBe16(echoedRequest.data(), 0x1000);
    ScriptedDevice device({Answer("DEV-A"),
                           echoedRequest,
                           Answer("DEV-A"),
                           {0x20},
                           Answer("DEV-B"),
                           Answer("DEV-A")});
    char text[512];
    std::memset(text, 'x', sizeof text);
    const int count = P2PLan_Search(text, sizeof text, LoopbackTargets(device.Port()));
    EXPECT_EQ(count, 2);
    EXPECT_STREQ(text, "uuid=DEV-A,ip=127.0.0.1\nuuid=DEV-B,ip=127.0.0.1\n");
    EXPECT_EQ(device.Requests(), 1);
}

TEST(LanSearch, AnIdentifierThatEndsAnotherIsNotADuplicate)
{
    ScriptedDevice device({Answer("XAB"), Answer("AB")});
    char text[256];
    EXPECT_EQ(P2PLan_Search(text, sizeof text, LoopbackTargets(device.Port())), 2);
    EXPECT_STREQ(text, "uuid=XAB,ip=127.0.0.1\nuuid=AB,ip=127.0.0.1\n");
}

TEST(LanSearch, UnterminatedIdentifierEndsWithTheDatagram)
{
    ScriptedDevice device({Answer("CUT", false)});
    char text[256];
    EXPECT_EQ(P2PLan_Search(text, sizeof text, LoopbackTargets(device.Port())), 1);
    EXPECT_STREQ(text, "uuid=CUT,ip=127.0.0.1\n");
}

TEST(LanSearch, FullBufferEndsTheSearchEarly)
{
    // The second line does not fit: the search stops there instead of listening out its rounds
    // (a minute of them: the search ends long before).
    ScriptedDevice device({Answer("ONE"), Answer("TWO")});
    P2PLanTargets t = LoopbackTargets(device.Port());
    t.rounds = 600;
    t.roundMicroseconds = 100000;
    char text[30];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(P2PLan_Search(text, sizeof text, t), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_STREQ(text, "uuid=ONE,ip=127.0.0.1\n");
}

struct CapacityCase
{
    int capacity;
    int result;
    int count;
    const char *text;
};

class LanCapacityTest : public ::testing::TestWithParam<CapacityCase>
{};

// "uuid=ABCD,ip=10.1.2.3\n" is 22 characters.
TEST_P(LanCapacityTest, LineFitsOnlyBelowTheCapacity)
{
    const CapacityCase c = GetParam();
    std::vector<char> text(static_cast<size_t>(c.capacity) + 8, 'x');
    text[0] = '\0';
    int count = 0;
    const auto answer = Answer("ABCD");
    EXPECT_EQ(P2PLan_TakeAnswer(answer.data(), static_cast<int>(answer.size()), "10.1.2.3",
                                text.data(), c.capacity, &count),
              c.result);
    EXPECT_EQ(count, c.count);
    EXPECT_STREQ(text.data(), c.text);
    EXPECT_EQ(text[static_cast<size_t>(c.capacity)], 'x'); // nothing past the capacity
}

INSTANTIATE_TEST_SUITE_P(Edges, LanCapacityTest,
                         ::testing::Values(CapacityCase{23, 1, 1, "uuid=ABCD,ip=10.1.2.3\n"},
                                           CapacityCase{22, -1, 0, ""},
                                           CapacityCase{1, -1, 0, ""}));

TEST(LanSearch, RequestShortAndForeignDatagramsAreNotAnswers)
{
    char text[64] = "";
    int count = 0;
    std::vector<unsigned char> request(P2P_LAN_REQUEST_SIZE, 0);
    Os_WriteBe16(request.data(), 0x1000);
    EXPECT_EQ(P2PLan_TakeAnswer(request.data(), static_cast<int>(request.size()), "127.0.0.1", text,
                                64, &count),
              0);
    const unsigned char shortOne[2] = {0x20, 0x00};
    EXPECT_EQ(P2PLan_TakeAnswer(shortOne, 2, "127.0.0.1", text, 64, &count), 0);
    const unsigned char littleEndian[4] = {0x00, 0x20, 'A', 0};
    EXPECT_EQ(P2PLan_TakeAnswer(littleEndian, 4, "127.0.0.1", text, 64, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_STREQ(text, "");
}

// An identifier from the network cannot end its line or add fields of its own: such an answer is
// no device's and lists nothing.
class LanHostileIdTest : public ::testing::TestWithParam<const char *>
{};

TEST_P(LanHostileIdTest, IsNotListed)
{
    char text[256] = "uuid=REAL,ip=10.0.0.9\n";
    int count = 1;
    const auto answer = Answer(GetParam());
    EXPECT_EQ(P2PLan_TakeAnswer(answer.data(), static_cast<int>(answer.size()), "10.1.2.3", text,
                                sizeof text, &count),
              0);
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(text, "uuid=REAL,ip=10.0.0.9\n");
}

INSTANTIATE_TEST_SUITE_P(Injections, LanHostileIdTest,
                         ::testing::Values("CAM\nuuid=EVIL,ip=203.0.113.7", "CAM,ip=203.0.113.7",
                                           "CAM\r", "ip=1", "TAB\tX", ""));

// --- The real search in a private network namespace ---

constexpr const char *kChildEnv = "P2P_LAN_NETNS_CHILD";

TEST(LanSearchNamespace, MulticastAndSubnetBroadcastGiveOneLine)
{
    if (!std::getenv(kChildEnv)) {
        // Re-run this test inside a new user and network namespace with loopback up and the
        // multicast range routed to it.
        const std::string self = "/proc/" + std::to_string(getpid()) + "/exe";
        const std::string script = "ip link set lo up && ip link set lo multicast on && "
                                   "ip route add 224.0.0.0/4 dev lo src 127.0.0.1 && "
                                   "exec \"$0\" --gtest_filter=LanSearchNamespace.*";
        char exe[4096];
        const ssize_t n = readlink(self.c_str(), exe, sizeof exe - 1);
        ASSERT_GT(n, 0);
        exe[n] = '\0';
        if (system("unshare -rn true >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "network namespaces are not available here";
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            setenv(kChildEnv, "1", 1);
            execlp("unshare", "unshare", "-rn", "sh", "-c", script.c_str(), exe,
                   static_cast<char *>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the search inside the namespace failed";
        return;
    }
    // Inside: a device on the real port, member of the group, answers every request it gets.
    ScriptedDevice device({Answer("NS-DEV")}, nullptr, P2P_LAN_PORT);
    ASSERT_GE(device.Socket(), 0);
    ASSERT_EQ(Net_JoinGroup(device.Socket(), "239.255.255.255"), 1);
    P2PLanTargets t;
    t.subnetAddresses = "127.0.0.5"; // its /24 broadcast, 127.0.0.255, stays on loopback
    t.rounds = 50;
    char text[256];
    EXPECT_EQ(P2PLan_Search(text, sizeof text, t), 1);
    EXPECT_STREQ(text, "uuid=NS-DEV,ip=127.0.0.1\n");
    EXPECT_EQ(device.Requests(), 2); // through the group and through the broadcast
}

} // namespace
