// ICMP echo on loopback: an answer from 127.0.0.1, refusals for text that is not an address.
// No other address is ever pinged here.
#include "Ping.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Whether this machine lets the process open an ICMP socket of either kind.
bool IcmpAllowed()
{
    for (int type : {SOCK_DGRAM, SOCK_RAW}) {
        const int fd = ::socket(AF_INET, type, IPPROTO_ICMP);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
    }
    return false;
}

} // namespace

TEST(Ping, LoopbackAnswers)
{
    if (!IcmpAllowed()) {
        EXPECT_EQ(Ping("127.0.0.1"), PING_NO_SOCKET);
        GTEST_SKIP() << "neither a datagram nor a raw ICMP socket may be opened on this machine";
    }
    EXPECT_EQ(PingWait("127.0.0.1", 2000), 1);
    EXPECT_EQ(Ping("127.0.0.1"), 1);
}

class PingMalformed : public ::testing::TestWithParam<const char *>
{};

TEST_P(PingMalformed, IsRefusedWithoutSending)
{
    EXPECT_EQ(Ping(GetParam()), PING_BAD_ADDRESS);
}

INSTANTIATE_TEST_SUITE_P(Texts, PingMalformed,
                         ::testing::Values(nullptr, "", "127.0.0", "127.0.0.256", "localhost",
                                           "127.0.0.1 ", "::1", "a.b.c.d"));
