// Own NAT classification: three sockets ask the server to have a test server answer them; which
// of them hear back tells how open the NAT is.
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

#include "P2PNet.h"
#include "P2PSessionState.h"

void P2PServer_RunNatTest()
{
    P2PServerState &s = g_p2pServer;
    if (s.serverCount < 2) {
        s.natType = -1;
        return;
    }
    for (int i = 0; i < s.serverCount; ++i) {
        for (int j = i + 1; j < s.serverCount; ++j) {
            if (s.serverList[i].publicPort != 0 && s.serverList[j].publicPort != 0 &&
                s.serverList[i].publicPort != s.serverList[j].publicPort) {
                s.natType = 5; // each server sees another port: symmetric
                return;
            }
        }
    }
    char serverText[16];
    Net_AddressText(&s.serverAddress, serverText);
    const P2PServerEntry *test = nullptr;
    for (int i = 0; i < s.serverCount; ++i) {
        const P2PServerEntry &e = s.serverList[i];
        if (e.delay > 0 && std::strcmp(e.address, serverText) != 0 &&
            (!test || e.delay < test->delay))
            test = &e;
    }
    if (!test)
        test = &s.serverList[0];
    const P2PServerEntry tester = *test;
    const sockaddr_in server = s.serverAddress;

    // The waits run without the state lock, which the server thread holds once here.
    Os_Unlock(&g_p2pServerLock);
    int sockets[3];
    for (int &sock : sockets)
        sock = Net_BindUdp(0);
    static const char kHello[] = "HELLO";
    for (int i = 0; i < 3; ++i) {
        if (sockets[i] < 0)
            continue;
        if (i == 1)
            Net_SendToHost(sockets[1], kHello, sizeof kHello, tester.address,
                           static_cast<uint16_t>(tester.port + 1));
        if (i == 2)
            Net_SendToHost(sockets[2], kHello, sizeof kHello, tester.address, tester.port);
        unsigned char request[24] = {};
        Os_WriteLe16(request, P2P_MAGIC);
        Os_WriteLe16(request + 2, P2P_NAT_TEST);
        std::memcpy(request + 4, tester.address, strnlen(tester.address, 15));
        Os_WriteLe16(request + 20, tester.port);
        Os_WriteLe16(request + 22, static_cast<uint16_t>(i));
        Net_SendTo(sockets[i], request, sizeof request, &server);
    }
    int natType = 0;
    for (int round = 0; round < 5; ++round) {
        pollfd fds[3];
        for (int i = 0; i < 3; ++i)
            fds[i] = {sockets[i], POLLIN, 0};
        if (poll(fds, 3, 100) <= 0) {
            Os_SleepMicroseconds(10000);
            continue;
        }
        for (int i = 0; i < 3 && natType != 2; ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            unsigned char d[100];
            const int n = Net_RecvFrom(sockets[i], d, sizeof d, nullptr, 0);
            if (n >= 2 && Os_ReadLe16(d) == P2P_MAGIC) {
                const int candidate = i + 2;
                if (natType <= 0 || candidate < natType)
                    natType = candidate;
            }
        }
    }
    for (int &sock : sockets)
        Net_Close(&sock);
    Os_Lock(&g_p2pServerLock);
    // A restart of the conversation during the test leaves its classification to the next one.
    if (s.natType == 0)
        s.natType = natType != 0 ? natType : -1;
}
