// Framing, socket helpers and the login digest of the vendor protocol.
#include "kestrin_wire.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrin {

// Writer stores integers lowest byte first whatever the host's byte order, and each call returns
// the writer so that calls chain as in EncodeFrame. The value 0x1234 goes out through U16 as 34
// 12.
Writer &Writer::U8(uint8_t v)
{
    m_data.push_back(v);
    return *this;
}

Writer &Writer::U16(uint16_t v)
{
    m_data.push_back(static_cast<uint8_t>(v));
    m_data.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
}

// The shift walks up from the low byte, so 0x01020304 is stored as 04 03 02 01.
Writer &Writer::U32(uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        m_data.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
}

Writer &Writer::Bytes(const void *data, size_t n)
{
    const uint8_t *p = static_cast<const uint8_t *>(data);
    // An empty vector may hand over a null pointer, so with n of 0 the pointer is left alone.
    if (n)
        m_data.insert(m_data.end(), p, p + n);
    return *this;
}

// Writes a four-byte length and then the characters without a terminator: "abc" becomes 03 00 00
// 00 61 62 63. Reader::Str expects this layout.
Writer &Writer::Str(const std::string &s)
{
    U32(static_cast<uint32_t>(s.size()));
    return Bytes(s.data(), s.size());
}

// Gatekeeper of every read. A failure is sticky: once m_ok is false all later reads fail too, even
// ones that would fit. The position moves only after a successful check, so m_pos never passes
// m_size and the subtraction cannot wrap, while m_pos + n could for a huge n.
bool Reader::Take(size_t n)
{
    if (!m_ok || m_size - m_pos < n) {
        m_ok = false;
        return false;
    }
    return true;
}

// Past the end the result is 0, which is also a valid value; only m_ok tells the two apart.
uint8_t Reader::U8()
{
    if (!Take(1))
        return 0;
    return m_data[m_pos++];
}

uint16_t Reader::U16()
{
    if (!Take(2))
        return 0;
    uint16_t v = static_cast<uint16_t>(m_data[m_pos] | (m_data[m_pos + 1] << 8));
    m_pos += 2;
    return v;
}

uint32_t Reader::U32()
{
    if (!Take(4))
        return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(m_data[m_pos + i]) << (8 * i);
    m_pos += 4;
    return v;
}

bool Reader::Bytes(void *out, size_t n)
{
    if (!Take(n)) {
        // The whole output is zeroed on failure, so the caller never sees uninitialised or
        // half-copied bytes.
        std::memset(out, 0, n);
        return false;
    }
    if (n)
        std::memcpy(out, m_data + m_pos, n);
    m_pos += n;
    return true;
}

std::string Reader::Str(size_t maxLength)
{
    uint32_t n = U32();
    // The length comes from the sender, so it is held against both the caller's limit and the
    // bytes left before anything is allocated. If U32 itself failed, n is 0 and Take still refuses
    // because m_ok is already false.
    if (n > maxLength || !Take(n)) {
        m_ok = false;
        return std::string();
    }
    std::string s(reinterpret_cast<const char *>(m_data + m_pos), n);
    m_pos += n;
    return s;
}

// The header is 4 + 2 + 2 + 4 + 4 = 16 bytes: magic, type, flags (written as 0), sequence and
// payload length. DecodeHeader reads the fields in the same order, so the two must change
// together.
std::vector<uint8_t> EncodeFrame(Msg type, uint32_t seq, const std::vector<uint8_t> &payload)
{
    Writer w;
    w.U32(kMagic)
        .U16(static_cast<uint16_t>(type))
        .U16(0)
        .U32(seq)
        .U32(static_cast<uint32_t>(payload.size()));
    w.Bytes(payload.data(), payload.size());
    return std::move(w.Data());
}

// Needs kHeaderSize readable bytes. With a wrong magic, out is left untouched; the length is
// passed on unchecked, and RecvFrame holds it against the limit.
bool DecodeHeader(const uint8_t *bytes, FrameHeader *out)
{
    Reader r(bytes, kHeaderSize);
    if (r.U32() != kMagic)
        return false;
    out->type = r.U16();
    out->flags = r.U16();
    out->seq = r.U32();
    out->length = r.U32();
    return true;
}

// Runs on the steady clock, so setting the system time does not move a deadline. Only differences
// between two values mean anything.
int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

namespace {

// Waits for an event on fd until the deadline (-1 = none). Returns false on time-out or error.
bool WaitFd(int fd, short events, int64_t deadline)
{
    // An interrupted poll comes round again with the time left worked out anew from the fixed
    // deadline, so signals cannot stretch the wait.
    for (;;) {
        int timeout = -1;
        if (deadline >= 0) {
            int64_t left = deadline - NowMs();
            if (left <= 0)
                return false;
            timeout = static_cast<int>(left);
        }
        pollfd p{fd, events, 0};
        int r = ::poll(&p, 1, timeout);
        // Errors and hang-ups also count as an event here; the caller's next call on the socket
        // brings out which it was.
        if (r > 0)
            return true;
        if (r == 0)
            return false;
        if (errno != EINTR)
            return false;
    }
}

} // namespace

// Sends first and waits only when the socket buffer is full, so the deadline matters only then. On
// false, part of the data may already be out, and the peer is left with an incomplete frame.
bool SendAll(int fd, const void *data, size_t n, int timeoutMs)
{
    const char *p = static_cast<const char *>(data);
    int64_t deadline = timeoutMs < 0 ? -1 : NowMs() + timeoutMs;
    while (n > 0) {
        // Without MSG_NOSIGNAL a closed peer would raise SIGPIPE, which ends the process by
        // default. MSG_DONTWAIT keeps the call from blocking past the deadline even on a blocking
        // socket.
        ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (k > 0) {
            p += k;
            n -= static_cast<size_t>(k);
            continue;
        }
        if (k < 0 && errno == EINTR)
            continue;
        if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFd(fd, POLLOUT, deadline))
                return false;
            continue;
        }
        return false;
    }
    return true;
}

// One deadline covers all n bytes, however many pieces they arrive in. Bytes read before a failure
// are consumed and cannot be read again.
bool RecvAll(int fd, void *data, size_t n, int timeoutMs)
{
    char *p = static_cast<char *>(data);
    int64_t deadline = timeoutMs < 0 ? -1 : NowMs() + timeoutMs;
    while (n > 0) {
        if (!WaitFd(fd, POLLIN, deadline))
            return false;
        ssize_t k = ::recv(fd, p, n, MSG_DONTWAIT);
        if (k > 0) {
            p += k;
            n -= static_cast<size_t>(k);
            continue;
        }
        // Poll may report data that is gone by the time of the read; that leads back to the wait
        // and is not an error.
        if (k < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        return false; // closed or broken
    }
    return true;
}

bool SendFrame(int fd, Msg type, uint32_t seq, const std::vector<uint8_t> &payload, int timeoutMs)
{
    // The same limit as in RecvFrame, so a frame the other side would refuse is not sent.
    if (payload.size() > kMaxPayload)
        return false;
    std::vector<uint8_t> frame = EncodeFrame(type, seq, payload);
    return SendAll(fd, frame.data(), frame.size(), timeoutMs);
}

// After a false return the stream may stand in the middle of a frame, so a further read would not
// start at a header.
bool RecvFrame(int fd, FrameHeader *header, std::vector<uint8_t> *payload, int timeoutMs)
{
    uint8_t head[kHeaderSize];
    if (!RecvAll(fd, head, sizeof head, timeoutMs))
        return false;
    if (!DecodeHeader(head, header))
        return false;
    // Checked before the resize, so that a bad length cannot cause a huge allocation.
    if (header->length > kMaxPayload)
        return false;
    payload->resize(header->length);
    // The body of a frame whose header arrived is expected promptly; allow at least 5 s for it.
    int bodyTimeout = timeoutMs < 0 ? -1 : (timeoutMs < 5000 ? 5000 : timeoutMs);
    return header->length == 0 || RecvAll(fd, payload->data(), header->length, bodyTimeout);
}

// The result is in network byte order, ready for sin_addr. For a host name the first IPv4 result
// is taken, and the lookup may block.
bool ResolveIPv4(const std::string &address, uint32_t *out)
{
    in_addr a{};
    if (::inet_pton(AF_INET, address.c_str(), &a) == 1) {
        *out = a.s_addr;
        return true;
    }
    if (address.empty())
        return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *res = nullptr;
    if (::getaddrinfo(address.c_str(), nullptr, &hints, &res) != 0 || !res)
        return false;
    *out = reinterpret_cast<sockaddr_in *>(res->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(res);
    return true;
}

// Only the connect is non-blocking; resolving a name still happens within this call. The caller
// owns the returned socket and completes it with FinishConnectTcp.
int StartConnectTcp(const std::string &address, uint16_t port)
{
    uint32_t ip = 0;
    if (!ResolveIPv4(address, &ip))
        return -1;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = ip;
    int r = ::connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
    // EINPROGRESS is the normal answer of a non-blocking connect that is still under way.
    if (r < 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Does not close the socket on failure; that stays with the caller, as ConnectTcp shows. A
// negative timeout means 5000 ms here, not an endless wait as in SendAll and RecvAll.
bool FinishConnectTcp(int fd, int timeoutMs)
{
    int64_t deadline = NowMs() + (timeoutMs < 0 ? 5000 : timeoutMs);
    if (!WaitFd(fd, POLLOUT, deadline))
        return false;
    int err = 0;
    socklen_t len = sizeof err;
    // A failed connect makes the socket writable too, so the outcome has to be fetched from
    // SO_ERROR.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0 || err != 0)
        return false;
    // A socket shut down while it was connecting reports no error but has no peer.
    sockaddr_in peer{};
    socklen_t peerLen = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerLen) < 0)
        return false;
    // Small frames go out at once instead of waiting to be merged with later data. The result is
    // ignored because the connection works without the option.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
}

int ConnectTcp(const std::string &address, uint16_t port, int timeoutMs)
{
    int fd = StartConnectTcp(address, port);
    if (fd < 0)
        return -1;
    if (!FinishConnectTcp(fd, timeoutMs)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// ---- SHA-256 ----

namespace {

// The round constants of the SHA-256 standard, one per round of Block; a single changed digit
// gives digests no other implementation agrees with.
constexpr uint32_t kK[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must lie between 1 and 31, since a shift by 32 is undefined.
inline uint32_t Rotr(uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}

// Mixes one 64-byte block into the state h. The input words are big-endian, unlike the integers of
// Writer and Reader.
void Block(uint32_t h[8], const uint8_t *p)
{
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = (uint32_t(p[4 * i]) << 24) | (uint32_t(p[4 * i + 1]) << 16) |
               (uint32_t(p[4 * i + 2]) << 8) | uint32_t(p[4 * i + 3]);
    // Each word builds on earlier ones (w[16] on w[0], w[1], w[9] and w[14]), so the loop must run
    // upwards.
    for (int i = 16; i < 64; ++i) {
        uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; ++i) {
        uint32_t S1 = Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25);
        uint32_t ch = (e & f) ^ (~e & g);
        uint32_t t1 = hh + S1 + ch + kK[i] + w[i];
        uint32_t S0 = Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22);
        uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
        uint32_t t2 = S0 + maj;
        // The registers move from last to first, so that each takes its neighbour's value from
        // before this round.
        hh = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Adding to the old state instead of replacing it chains each block to those before it.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += hh;
}

} // namespace

std::array<uint8_t, 32> Sha256(const void *data, size_t n)
{
    uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                     0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    const uint8_t *p = static_cast<const uint8_t *>(data);
    size_t left = n;
    while (left >= 64) {
        Block(h, p);
        p += 64;
        left -= 64;
    }
    uint8_t tail[128] = {};
    std::memcpy(tail, p, left);
    tail[left] = 0x80;
    // The tail needs the 0x80 mark and eight length bytes besides the data. With 55 bytes left
    // that makes 64 and one block is enough; with 56 it makes 65 and a second block is needed.
    size_t tailLen = left + 1 + 8 <= 64 ? 64 : 128;
    uint64_t bits = static_cast<uint64_t>(n) * 8;
    // The length in bits goes big-endian into the last eight bytes: for 3 input bytes it is 24, so
    // tail[63] becomes 0x18.
    for (int i = 0; i < 8; ++i)
        tail[tailLen - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
    Block(h, tail);
    if (tailLen == 128)
        Block(h, tail + 64);
    std::array<uint8_t, 32> out{};
    for (int i = 0; i < 8; ++i) {
        out[4 * i] = static_cast<uint8_t>(h[i] >> 24);
        out[4 * i + 1] = static_cast<uint8_t>(h[i] >> 16);
        out[4 * i + 2] = static_cast<uint8_t>(h[i] >> 8);
        out[4 * i + 3] = static_cast<uint8_t>(h[i]);
    }
    return out;
}

// Hashes nonce, user, a zero byte and password in that order; both ends must build the same bytes
// to get the same digest.
std::array<uint8_t, kDigestSize> LoginDigest(const uint8_t *nonce, const std::string &user,
                                             const std::string &password)
{
    std::vector<uint8_t> buf(nonce, nonce + kNonceSize);
    buf.insert(buf.end(), user.begin(), user.end());
    // The zero keeps the two texts apart: without it, user "ab" with password "c" would hash like
    // "a" with "bc".
    buf.push_back(0);
    buf.insert(buf.end(), password.begin(), password.end());
    auto d = Sha256(buf.data(), buf.size());
    std::fill(buf.begin(), buf.end(), 0);
    return d;
}

// Both parts have a fixed size, so no separator is needed between them.
std::array<uint8_t, kDigestSize> MediaDigest(const uint8_t *nonce, const uint8_t *token)
{
    uint8_t buf[kNonceSize + kTokenSize];
    std::memcpy(buf, nonce, kNonceSize);
    std::memcpy(buf + kNonceSize, token, kTokenSize);
    auto d = Sha256(buf, sizeof buf);
    std::memset(buf, 0, sizeof buf);
    return d;
}

bool SameDigest(const uint8_t *a, const uint8_t *b, size_t n)
{
    // Differences are gathered over all n bytes without an early exit, so the running time does
    // not tell where the first mismatch lies.
    uint8_t diff = 0;
    for (size_t i = 0; i < n; ++i)
        diff |= static_cast<uint8_t>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace kestrin
