#include "P2PLanSearch.h"

#include <cstring>
#include <sys/socket.h>

#include "P2PNet.h"
#include "P2POs.h"

int P2PLan_TakeAnswer(const unsigned char *datagram, int length, const char *senderText, char *text,
                      int capacity, int *count)
{
    if (length < 3 || Os_ReadBe16(datagram) != 0x2000)
        return 0;
    // The identifier ends at its terminator or at the end of what arrived.
    char id[P2P_LAN_ANSWER_MAX];
    const int idLength = static_cast<int>(
        strnlen(reinterpret_cast<const char *>(datagram + 2), static_cast<size_t>(length - 2)));
    std::memcpy(id, datagram + 2, static_cast<size_t>(idLength));
    id[idLength] = '\0';
    // The identifier comes from anyone on the network and becomes part of a result line: one
    // that could end the line or add a field of its own is not a device's.
    if (idLength == 0)
        return 0;
    for (int i = 0; i < idLength; ++i) {
        const unsigned char c = static_cast<unsigned char>(id[i]);
        if (c < 0x20 || c == 0x7f || c == ',' || c == '=')
            return 0;
    }

    char key[P2P_LAN_ANSWER_MAX + 8];
    Os_Format(key, sizeof key, "uuid=%s,", id);
    // Match whole lines only, so that an identifier that ends another one is not taken for it.
    for (const char *line = text; *line;) {
        if (std::strncmp(line, key, std::strlen(key)) == 0)
            return 0;
        const char *next = std::strchr(line, '\n');
        if (!next)
            break;
        line = next + 1;
    }
    char row[P2P_LAN_ANSWER_MAX + 32];
    const int rowLength = Os_Format(row, sizeof row, "uuid=%s,ip=%s\n", id, senderText);
    const int used = static_cast<int>(std::strlen(text));
    if (used + rowLength >= capacity)
        return -1;
    std::memcpy(text + used, row, static_cast<size_t>(rowLength) + 1);
    ++*count;
    return 1;
}

int P2PLan_Search(char *text, int capacity, const P2PLanTargets &targets)
{
    if (!text || capacity <= 0)
        return -1;
    int sock = Net_Socket(SOCK_DGRAM);
    if (sock < 0)
        return -1;
    text[0] = '\0';
    Net_SetBroadcast(sock);
    Net_SetMulticastTtl(sock);
    Net_JoinGroup(sock, targets.group);

    unsigned char request[P2P_LAN_REQUEST_SIZE] = {};
    Os_WriteBe16(request, 0x1000);
    Net_SendToHost(sock, request, sizeof request, targets.group, targets.port);
    Net_SendToSubnets(sock, request, sizeof request, targets.port, targets.subnetAddresses);

    int count = 0;
    for (int round = 0; round < targets.rounds; ++round) {
        if (Net_WaitReadable(sock, targets.roundMicroseconds) <= 0)
            continue;
        unsigned char answer[P2P_LAN_ANSWER_MAX];
        sockaddr_in from;
        const int n = Net_RecvFrom(sock, answer, sizeof answer, &from, 0);
        if (n <= 0)
            continue;
        char sender[16];
        Net_AddressText(&from, sender);
        if (P2PLan_TakeAnswer(answer, n, sender, text, capacity, &count) < 0)
            break;
    }
    Net_Close(&sock);
    return count;
}

extern "C" int P2PTunnel_SearchLan(char *text, int capacity)
{
    return P2PLan_Search(text, capacity, P2PLanTargets());
}
