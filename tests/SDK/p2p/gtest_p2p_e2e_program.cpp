// The p2pserver program: it prints its endpoints, answers a client's whole conversation up to the
// keep-alive cycle and device queries from its command line's table, and ends on SIGTERM.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "P2PSession.h"
#include "P2PSessionState.h"

namespace {

// Starts the server program as a child with two servers and one device on its command line, then
// runs the client library against it. The ports are read from the child's output through a pipe
// and must be known before the session layer starts. The device query follows only after the
// client is in contact. The client stops before the child is signalled, and the child's exit
// status is the last check.
TEST(P2PServerProgram, ServesAClientAndItsDeviceTable)
{
    const char *dist = std::getenv("CORVANE_DIST_DIR");
    ASSERT_NE(dist, nullptr);
    const std::string program = std::string(dist) + "/bin/p2pserver";
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        execl(program.c_str(), "p2pserver", "--servers", "2", "--device",
              "CAM-7=192.0.2.9:8000/hello", static_cast<char *>(nullptr));
        _exit(127);
    }
    // With the parent's write end closed, fgets returns at end of file if the child dies early,
    // instead of blocking.
    close(out[1]);
    FILE *lines = fdopen(out[0], "r");
    ASSERT_NE(lines, nullptr);
    unsigned ports[2] = {0, 0};
    char line[128];
    for (int i = 0; i < 3 && std::fgets(line, sizeof line, lines); ++i) {
        int index;
        unsigned port;
        if (std::sscanf(line, "server %d: 127.0.0.1:%u", &index, &port) == 2 && index >= 0 &&
            index < 2)
            ports[index] = port;
    }
    ASSERT_NE(ports[0], 0u);
    ASSERT_NE(ports[1], 0u);

    P2PServer_SetPassWait(20);
    ASSERT_EQ(P2PSession_Start("127.0.0.1", static_cast<uint16_t>(ports[0]), nullptr, 0, nullptr),
              1);
    int state = 0;
    // At most 500 looks 10 ms apart, about five seconds.
    for (int i = 0; i < 500 && state != P2P_SERVER_IN_CONTACT; ++i) {
        state = P2PSession_GetServerState();
        Os_SleepMicroseconds(10000);
    }
    EXPECT_EQ(state, P2P_SERVER_IN_CONTACT);
    P2PServerState s;
    P2PServer_Snapshot(&s);
    EXPECT_EQ(s.serverCount, 2);
    EXPECT_EQ(std::strlen(s.ownId), 32u);

    char data[32] = {}, address[32] = {};
    EXPECT_EQ(
        P2PSession_QueryDevice("CAM-7", 2, nullptr, data, sizeof data, address, sizeof address), 1);
    EXPECT_STREQ(data, "hello");
    EXPECT_STREQ(address, "192.0.2.9");
    EXPECT_EQ(P2PSession_Stop(), 1);

    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // True only if the program handles SIGTERM and exits by itself; death by the signal fails
    // here.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    fclose(lines);
}

} // namespace
