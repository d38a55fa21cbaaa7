// A device played by a plain UDP socket, for tests that need to say each datagram of the session
// set-up themselves: message builders and a socket that skips what it does not wait for.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <vector>

#include "P2PNet.h"
#include "P2POs.h"
#include "P2PSessionSlots.h"
#include "P2PSessionState.h"
#include "P2PText.h"

namespace p2ptest {

using Bytes = std::vector<uint8_t>;

inline Bytes Message(uint16_t command, size_t size)
{
    Bytes d(size, 0);
    Os_WriteLe16(d.data(), P2P_MAGIC);
    Os_WriteLe16(d.data() + 2, command);
    return d;
}

inline void PutText(Bytes &d, size_t offset, const std::string &text)
{
    std::memcpy(d.data() + offset, text.c_str(), text.size() + 1);
}

// A peer probe naming `ownId` with the session `sessionId` (version 30: datagram mode).
inline Bytes Probe(uint32_t sessionId, const std::string &ownId)
{
    Bytes d = Message(P2P_PEER_PROBE, 120);
    Os_WriteLe32(d.data() + 4, sessionId);
    PutText(d, 8, ownId);
    Os_WriteLe32(d.data() + 112, 30);
    Os_WriteLe32(d.data() + 116, 1);
    return d;
}

inline Bytes ProbeAnswer(uint32_t sessionId, const std::string &ownId)
{
    Bytes d = Probe(sessionId, ownId);
    Os_WriteLe16(d.data() + 2, P2P_PEER_PROBE_ANSWER);
    Os_WriteLe32(d.data() + 116, 0);
    return d;
}

inline Bytes KeepAlive()
{
    Bytes d = Message(P2P_PEER_KEEPALIVE, 24);
    Os_WriteLe32(d.data() + 8, 30);
    Os_WriteLe32(d.data() + 12, 1);
    return d;
}

// The device's own session request, answering the client's forwarded `request`: it names the
// client's session (328) and gives the device's socket as its local address.
inline Bytes RequestAnswering(const Bytes &request, uint32_t sessionId, const std::string &ownId,
                              uint16_t port)
{
    Bytes d = Message(P2P_SESSION_REQUEST, 464);
    Os_WriteLe32(d.data() + 4, sessionId);
    PutText(d, 8, ownId);
    std::memcpy(d.data() + 108, request.data() + 8, 100); // the client's identifier
    Os_WriteLe16(d.data() + 226, port);
    PutText(d, 228, "127.0.0.1");
    Os_WriteLe32(d.data() + 328, Os_ReadLe32(request.data() + 4));
    Os_WriteLe32(d.data() + 356, 30);
    return d;
}

// A UDP socket that plays the device (or a stranger) on a loopback address.
struct Raw
{
    explicit Raw(const char *address = "127.0.0.1") : sock(Net_BindUdp(0, address)) {}
    ~Raw() { Net_Close(&sock); }
    Raw(const Raw &) = delete;
    Raw &operator=(const Raw &) = delete;

    int sock;
    sockaddr_in client = {};

    uint16_t Port() const { return Net_LocalPort(sock); }
    void Send(const Bytes &d, const sockaddr_in &to) const
    {
        Net_SendTo(sock, d.data(), static_cast<int>(d.size()), &to);
    }
    void Send(const Bytes &d) const { Send(d, client); }
    // The next datagram with the command (others are skipped); empty on time-out. The default
    // limit is only a hang guard for a datagram that is to come, generous for a loaded machine.
    Bytes Next(uint16_t command, int timeoutMs = 30000)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < until) {
            uint8_t buf[2048];
            sockaddr_in from;
            const int n = Net_RecvFrom(sock, buf, sizeof buf, &from, 20000);
            if (n >= 4 && Os_ReadLe16(buf) == P2P_MAGIC && Os_ReadLe16(buf + 2) == command)
                return Bytes(buf, buf + n);
        }
        return Bytes();
    }
    // How many datagrams are waiting, read without waiting.
    int Drain()
    {
        int count = 0;
        uint8_t buf[2048];
        while (recv(sock, buf, sizeof buf, MSG_DONTWAIT) >= 0)
            ++count;
        return count;
    }
};

// The device keeps in touch with the server under `ownId`, so that requests for it are forwarded
// to raw's socket; true once the server answered. *server: where the server listens.
inline bool KeepInTouch(Raw &raw, uint16_t serverPort, const std::string &ownId,
                        sockaddr_in *server)
{
    Net_Resolve("127.0.0.1", serverPort, server);
    const int plain = static_cast<int>(ownId.size() + 1);
    Bytes keepAlive = Message(P2P_KEEPALIVE_PLAIN, 20 + static_cast<size_t>((plain + 7) / 8 * 8));
    PutText(keepAlive, 20, ownId);
    Os_WriteLe32(keepAlive.data() + 16, static_cast<uint32_t>(Tea_Encrypt(
                                            keepAlive.data() + 20, plain, keepAlive.data())));
    raw.Send(keepAlive, *server);
    return !raw.Next(P2P_KEEPALIVE_PLAIN_ANSWER).empty();
}

} // namespace p2ptest
