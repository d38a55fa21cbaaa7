#pragma once
// Loopback sockets for the fuzz targets that play the peer of a network client: a listener on
// 127.0.0.1 and the frames of the vendor protocol cut out of an input.
// Threads: a listener is used by one thread at a time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kestrin_wire.h"

class CFuzzListener
{
public:
    CFuzzListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            ::listen(m_fd, 16) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &n) != 0) {
            std::perror("fuzz: loopback listener");
            std::abort();
        }
        m_port = ntohs(a.sin_port);
    }
    ~CFuzzListener() { ::close(m_fd); }
    CFuzzListener(const CFuzzListener &) = delete;
    CFuzzListener &operator=(const CFuzzListener &) = delete;

    uint16_t Port() const { return m_port; }
    int Fd() const { return m_fd; }
    // The next connection within the time, or -1.
    int Accept(int timeoutMs) const
    {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return -1;
        return NoDelay(::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC));
    }
    // Small frames go out at once, as a device sends them.
    static int NoDelay(int fd)
    {
        const int one = 1;
        if (fd >= 0)
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return fd;
    }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

// Cuts bytes into the frames of the vendor protocol as their headers announce them; where no
// header can be read, or a frame runs past the end, the rest is one piece.
inline std::vector<std::string> FuzzCutFrames(const uint8_t *data, size_t size)
{
    std::vector<std::string> pieces;
    size_t at = 0;
    while (at < size) {
        kestrin::FrameHeader h;
        size_t n = size - at;
        if (n >= kestrin::kHeaderSize && kestrin::DecodeHeader(data + at, &h) &&
            h.length <= n - kestrin::kHeaderSize)
            n = kestrin::kHeaderSize + h.length;
        pieces.emplace_back(reinterpret_cast<const char *>(data + at), n);
        at += n;
    }
    return pieces;
}

inline std::string FuzzFrame(kestrin::Msg type, uint32_t seq, const std::vector<uint8_t> &payload)
{
    const std::vector<uint8_t> f = kestrin::EncodeFrame(type, seq, payload);
    return std::string(f.begin(), f.end());
}

inline bool FuzzSendAll(int fd, const std::string &bytes)
{
    return kestrin::SendAll(fd, bytes.data(), bytes.size(), 2000);
}
