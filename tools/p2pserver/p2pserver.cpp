/*
 * Answers the tunnel client's UDP requests from one background thread and records what it
 * received, so that tests can look at both sides. Start binds the sockets and launches the thread,
 * whose loop polls them, sends answers that have fallen due and hands datagrams to Handle or, for
 * the relay socket, to HandleRelay. The builders lay out the answers, while the public setters
 * change the tables and fault switches that the handlers read under one mutex. The socket list is
 * changed only while the thread is not running, which is why the loop reads it without the lock.
 */
#include "p2pserver.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "P2POs.h"
#include "P2PText.h"

namespace p2pserver {

namespace {

// Opens the datagrams in both directions; Handle ignores whatever does not start with it.
constexpr uint16_t kMagic = 0x2012;
// These negative numbers share the endpoint parameter with the real indices, which start at 0. In
// the drop and delay tables -1 is also the entry for all endpoints, so the registration endpoint
// is looked up under that entry and has none of its own.
constexpr int kRegistration = -1;
constexpr int kOutsider = -2;
constexpr int kRelay = -3;

using Clock = std::chrono::steady_clock;

// The result is zero-filled and never shorter than the 16-byte header, even when a smaller size is
// asked for; a caller needing a shorter datagram cuts it afterwards, as ForwardRequest does. The
// encrypted answers use these 16 bytes as their key, so they must be final before Tea_Encrypt is
// called.
std::vector<uint8_t> Header(uint16_t command, uint32_t w1, uint32_t w2, uint32_t w3, size_t size)
{
    std::vector<uint8_t> d(size < 16 ? 16 : size, 0);
    Os_WriteLe16(d.data(), kMagic);
    Os_WriteLe16(d.data() + 2, command);
    Os_WriteLe32(d.data() + 4, w1);
    Os_WriteLe32(d.data() + 8, w2);
    Os_WriteLe32(d.data() + 12, w3);
    return d;
}

// Reads a text field that may lack its terminating zero or be cut off by the end of the datagram.
// With n = 60, a field of 100 bytes at offset 48 is searched over 12 bytes only; an offset at or
// past the end gives an empty string.
std::string Field(const uint8_t *d, size_t n, size_t offset, size_t size)
{
    if (offset >= n)
        return std::string();
    const size_t avail = std::min(size, n - offset);
    return std::string(reinterpret_cast<const char *>(d + offset),
                       strnlen(reinterpret_cast<const char *>(d + offset), avail));
}

// The generator is shared by the servers of the process, so it has a mutex of its own. The mask
// keeps the result in 31 bits.
uint32_t Random32()
{
    static std::mt19937 gen{std::random_device{}()};
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    return gen() & 0x7fffffff;
}

// The port is left at 0, so the system picks a free one; LocalPort finds out which. Returns -1 on
// failure with nothing left open.
int BindUdp(const std::string &address)
{
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return -1;
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    inet_pton(AF_INET, address.c_str(), &at.sin_addr);
    if (bind(s, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// The address is zeroed first, so a failed getsockname, for instance on descriptor -1, yields port
// 0.
uint16_t LocalPort(int s)
{
    sockaddr_in at = {};
    socklen_t len = sizeof at;
    getsockname(s, reinterpret_cast<sockaddr *>(&at), &len);
    return ntohs(at.sin_port);
}

} // namespace

std::vector<uint8_t> BuildList(const std::string &text, uint32_t now)
{
    const int n = static_cast<int>(text.size());
    // The text begins at 20, behind its own length. The space for it is rounded up for the cipher,
    // and the length field tells the reader where the real text ends.
    auto d = Header(5002, now, Random32(), Random32(), 20 + Tea_PaddedLength(n));
    Os_WriteLe32(d.data() + 16, static_cast<uint32_t>(n));
    std::memcpy(d.data() + 20, text.data(), text.size());
    Tea_Encrypt(d.data() + 20, n, d.data());
    return d;
}

std::vector<uint8_t> BuildProbeAnswer(const std::string &address, uint16_t port, uint32_t sec,
                                      uint32_t usec)
{
    std::vector<uint8_t> d(32, 0);
    Os_WriteLe16(d.data(), kMagic);
    Os_WriteLe16(d.data() + 2, 1001);
    // At most 15 characters go into the 16 bytes before the port, so the field keeps its
    // terminating zero.
    std::memcpy(d.data() + 4, address.data(), std::min<size_t>(address.size(), 15));
    Os_WriteLe16(d.data() + 20, port);
    Os_WriteLe32(d.data() + 24, sec);
    Os_WriteLe32(d.data() + 28, usec);
    return d;
}

// The result, interval and server time travel in clear in the header and only the account is
// encrypted. As the header is the key, a receiver that reads a changed header cannot recover the
// account.
std::vector<uint8_t> BuildAccountAnswer(uint32_t result, uint32_t interval, uint32_t serverTime,
                                        const std::string &account)
{
    auto d = Header(1013, result, interval, serverTime, 48);
    std::memcpy(d.data() + 16, account.data(), std::min<size_t>(account.size(), 31));
    Tea_Encrypt(d.data() + 16, 32, d.data());
    return d;
}

// For an unknown device the answer keeps its full 148 bytes, with the identifier filled in but the
// online flag, address and data length all 0.
std::vector<uint8_t> BuildDeviceInfo(const std::string &id, const Device &device, bool known)
{
    const size_t dataLength = known ? std::min<size_t>(device.data.size(), 65535) : 0;
    std::vector<uint8_t> d(148 + dataLength, 0);
    Os_WriteLe16(d.data(), kMagic);
    Os_WriteLe16(d.data() + 2, 1011);
    std::memcpy(d.data() + 4, id.data(), std::min<size_t>(id.size(), 99));
    Os_WriteLe32(d.data() + 104, known && device.online ? 1 : 0);
    if (known)
        std::memcpy(d.data() + 108, device.addressText.data(),
                    std::min<size_t>(device.addressText.size(), 35));
    Os_WriteLe32(d.data() + 144, static_cast<uint32_t>(dataLength));
    std::memcpy(d.data() + 148, device.data.data(), dataLength);
    return d;
}

// The same number goes out twice: in clear at 12 and as encrypted decimal text at 16, so the
// receiver can compare them. Passing a different `written` makes the comparison fail: number 500
// with written 501 is how SetBadCheck spoils an answer. Ten digits and the zero are the longest
// text, which fits the 20 bytes encrypted.
std::vector<uint8_t> BuildCheckedAnswer(uint16_t command, uint32_t w1, uint32_t w2, uint32_t number,
                                        uint32_t written)
{
    auto d = Header(command, w1, w2, number, 40);
    const std::string text = std::to_string(written);
    std::memcpy(d.data() + 16, text.c_str(), text.size() + 1);
    Tea_Encrypt(d.data() + 16, 20, d.data());
    return d;
}

// State shared by the public calls and the server thread. The mutex covers the settings, tables,
// message log and queued answers; the descriptors are instead set up before the thread starts and
// closed after it has been joined.
struct Server::Impl
{
    mutable std::mutex mutex;
    // Signalled for each recorded message, which lets WaitFor test its condition again.
    mutable std::condition_variable changed;
    std::string address = "127.0.0.1";
    // The order matters: the registration endpoint is found as the last element, and the number of
    // servers is the size less one.
    std::vector<int> sockets; // endpoints, then the registration endpoint
    // Bound like the endpoints but not polled, so replies to it are not read; SendRaw uses it to
    // send from a port that the client was not told about.
    int outsider = -1;
    // A pipe whose only use is to get the thread out of poll when Stop is called.
    int wakeRead = -1, wakeWrite = -1;
    std::thread thread;
    std::atomic<bool> running{false};

    // Empty until SetClock is called, in which case the system time is used. It runs with the
    // mutex held, so it must not call back into the Server.
    std::function<int64_t()> clock;
    // Keyed by the request's command and the endpoint, with -1 for all endpoints.
    std::map<std::pair<uint16_t, int>, bool> drops;
    std::map<std::pair<uint16_t, int>, int> delays;
    std::map<std::string, int> loseForwarded; // sender id -> forwarded requests still to lose
    int timeSkew = 0;
    bool refuseAccount = false;
    uint32_t interval = 30;
    uint32_t registerState = 1, registerPeriod = 3600;
    uint32_t reportAccept = 1, reportPeriod = 3600;
    bool badCheck = false;
    std::string listText;
    // Kept apart from the text so that an empty replacement list counts as a replacement.
    bool listOverride = false;
    std::map<std::string, Device> devices;
    std::vector<Message> messages;
    // Where each identifier keeps in touch from (its main socket), for forwarded requests.
    std::map<std::string, sockaddr_in> peers;
    unsigned natAnswers = 7;
    std::map<int, uint16_t> portShift;
    bool offerRelay = true;
    bool relayOnly = false;
    std::string relayAddress;
    int relay = -1;
    uint64_t relayForwarded = 0;
    // Relay registrations: (own id, session id) -> where it sends from, and whom it wants.
    struct RelayEntry
    {
        sockaddr_in from;
        std::pair<std::string, uint32_t> partner;
    };
    // Filled by 3001 datagrams. The partner is stored as a key of this same map, so finding the
    // other side is a plain lookup.
    std::map<std::pair<std::string, uint32_t>, RelayEntry> relayEntries;

    struct Pending
    {
        // On the steady clock, so neither SetClock nor a change of the system time moves a delayed
        // answer.
        Clock::time_point due;
        int sock;
        sockaddr_in to;
        std::vector<uint8_t> data;
    };
    std::vector<Pending> pending;

    int64_t Now() const { return clock ? clock() : Os_Time(); }

    // With the mutex held.
    bool Dropped(uint16_t command, int endpoint) const
    {
        // Either entry is enough to drop: a false for one endpoint does not lift a true set for
        // all of them.
        for (int e : {endpoint, -1}) {
            auto it = drops.find({command, e});
            if (it != drops.end() && it->second)
                return true;
        }
        return false;
    }
    int Delay(uint16_t command, int endpoint) const
    {
        // Unlike with drops, the endpoint's own entry wins here, even when it is 0. With 200 ms
        // for all and 0 for endpoint 1, endpoint 1 answers at once.
        auto it = delays.find({command, endpoint});
        if (it != delays.end())
            return it->second;
        it = delays.find({command, -1});
        return it != delays.end() ? it->second : 0;
    }
    std::string DefaultList() const
    {
        std::string text;
        // The registration endpoint, last in the list, is left out. With no sockets open the count
        // is -1 and the text stays empty.
        const int count = static_cast<int>(sockets.size()) - 1;
        for (int i = 0; i < count; ++i)
            text += address + ":" + std::to_string(LocalPort(sockets[i])) + "\n";
        return text;
    }

    // With the mutex held: queue or send an answer.
    void Answer(uint16_t request, int endpoint, int sock, const sockaddr_in &to,
                std::vector<uint8_t> data)
    {
        // The delay is looked up by the request's command, not the answer's: a delay on 1012 holds
        // back the 1013. The thread is not blocked meanwhile, so other requests overtake the
        // delayed answer.
        const int delay = Delay(request, endpoint);
        if (delay > 0) {
            pending.push_back(
                {Clock::now() + std::chrono::milliseconds(delay), sock, to, std::move(data)});
            return;
        }
        sendto(sock, data.data(), data.size(), MSG_NOSIGNAL,
               reinterpret_cast<const sockaddr *>(&to), sizeof to);
    }

    // Decodes one datagram, updates the tables, builds the answer and records the message.
    // Dropping suppresses only the answer: the sender still becomes a known peer, its data is
    // still stored and the message still appears in the log. Requests too short for their command
    // are recorded without an answer.
    void Handle(int endpoint, int sock, const uint8_t *d, size_t n, const sockaddr_in &from)
    {
        if (n < 4 || Os_ReadLe16(d) != kMagic)
            return;
        Message msg;
        msg.command = Os_ReadLe16(d + 2);
        msg.endpoint = endpoint;
        char text[16];
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        msg.sender = text;
        msg.senderPort = ntohs(from.sin_port);
        msg.headerTime = n >= 8 ? Os_ReadLe32(d + 4) : 0;
        msg.raw.assign(d, d + n);

        // Held until the answer has been sent or queued, so a test woken by WaitFor finds that
        // step already done.
        std::lock_guard<std::mutex> lock(mutex);
        const uint16_t cmd = msg.command;
        std::vector<uint8_t> answer;
        const uint32_t now = static_cast<uint32_t>(Now());
        switch (cmd) {
        case 5001:
            answer = BuildList(listOverride ? listText : DefaultList(), now);
            break;
        case 1000:
            // The client's two time words are sent back unchanged. The port shift wraps at 16
            // bits: a sender on port 65530 with a shift of 10 is told port 4.
            if (n >= 12)
                answer = BuildProbeAnswer(
                    msg.sender, static_cast<uint16_t>(msg.senderPort + portShift[endpoint]),
                    Os_ReadLe32(d + 4), Os_ReadLe32(d + 8));
            break;
        case 1021:
            if (n >= 20) {
                const uint32_t len = Os_ReadLe32(d + 16);
                // n is at least 20 here, so the subtraction cannot wrap. The cipher works on
                // blocks of 8 bytes, so another length is not decrypted and leaves the peer table
                // as it was, though the keep-alive is still answered.
                if (len <= n - 20 && len % 8 == 0) {
                    std::vector<uint8_t> id(d + 20, d + 20 + len);
                    Tea_Decrypt(id.data(), static_cast<int>(len), d);
                    msg.ownId = Field(id.data(), id.size(), 0, id.size());
                    // The newest address replaces the former one, so forwarded requests follow a
                    // client that has changed its port.
                    peers[msg.ownId] = from;
                }
                answer = Header(1022, interval, 0, 0, 16);
            }
            break;
        case 1012:
            if (n >= 48) {
                uint8_t field[32];
                // Decrypted in a copy, because the header in front of the field is the key and
                // msg.raw is to keep the bytes as they arrived. The identifier at 48 is sent in
                // clear.
                std::memcpy(field, d + 16, 32);
                Tea_Decrypt(field, 32, d);
                msg.account = Field(field, 32, 0, 32);
                msg.ownId = Field(d, n, 48, 100);
                peers[msg.ownId] = from;
                // The skew is subtracted from the clock, so a skew of 600 stamps the answer ten
                // minutes in the past. A refusal differs only in the result word, 0 instead of 1.
                answer = BuildAccountAnswer(refuseAccount ? 0 : 1, interval,
                                            static_cast<uint32_t>(Now() - timeSkew), msg.account);
            }
            break;
        case 1014:
            if (n >= 36) {
                uint8_t field[16];
                std::memcpy(field, d + 16, 16);
                Tea_Decrypt(field, 16, d);
                // The client's number arrives as encrypted decimal text and is returned by the
                // checked answer, which shows that the server could decrypt it.
                const uint32_t nonce = static_cast<uint32_t>(
                    std::strtoul(Field(field, 16, 0, 16).c_str(), nullptr, 10));
                msg.ownId = Field(d, n, 36, 100);
                peers[msg.ownId] = from;
                Device &dev = devices[msg.ownId];
                dev.online = true;
                // An address given through SetDevice is kept; the sender's own is used only where
                // none is known, which includes an entry created by the line above.
                if (dev.addressText.empty())
                    dev.addressText = msg.sender + ":" + std::to_string(msg.senderPort);
                answer = BuildCheckedAnswer(1015, registerState, registerPeriod, nonce,
                                            badCheck ? nonce + 1 : nonce);
            }
            break;
        case 1016:
            if (n > 16) {
                std::vector<uint8_t> body(d + 16, d + n);
                Tea_DecryptWhole(body.data(), static_cast<int>(body.size()), d);
                msg.text = Field(body.data(), body.size(), 0, body.size());
                // Here the server picks the number itself, as the report brings none that is used;
                // the remainder keeps it to eight digits.
                const uint32_t nonce = Random32() % 100000000;
                answer = BuildCheckedAnswer(1017, reportAccept, reportPeriod, nonce,
                                            badCheck ? nonce + 1 : nonce);
            }
            break;
        case 1008:
            if (n >= 108) {
                msg.ownId = Field(d, n, 4, 100);
                const uint32_t len = Os_ReadLe32(d + 104);
                if (len <= n - 108) {
                    msg.text.assign(reinterpret_cast<const char *>(d + 108), len);
                    // Creates the entry when the device is new, and it then counts as online
                    // because that is the default. An existing entry keeps its address and state.
                    devices[msg.ownId].data = msg.text;
                    answer = Header(1009, 0, 0, 0, 4);
                }
            }
            break;
        case 1010:
            if (n >= 104) {
                msg.text = Field(d, n, 4, 100);
                auto it = devices.find(msg.text);
                // The default Device is only a placeholder; the last argument makes the answer say
                // that the device is unknown.
                answer = BuildDeviceInfo(msg.text, it != devices.end() ? it->second : Device(),
                                         it != devices.end());
            }
            break;
        case 1018:
            // The u16 at 22 is the index of the client's socket and selects a bit of the mask. A
            // mask of 5 answers sockets 0 and 2 and leaves socket 1 waiting; an index of 3 or more
            // gets no answer.
            if (n >= 24 && Os_ReadLe16(d + 22) < 3 && (natAnswers >> Os_ReadLe16(d + 22) & 1))
                answer = Header(1018, now, 0, 0, 16);
            break;
        case 1004:
            // The length check covers the fixed offsets that ForwardRequest reads and writes, the
            // last of them being the relay port at 348. It sends its datagrams itself and leaves
            // `answer` empty, so a delay set for 1004 has no effect.
            if (n >= 464)
                ForwardRequest(endpoint, sock, d, n, from, msg);
            break;
        default:
            break;
        }
        const bool drop = Dropped(cmd, endpoint);
        // The message is moved away here, which is why the code below uses the copied command.
        messages.push_back(std::move(msg));
        changed.notify_all();
        if (!answer.empty() && !drop)
            Answer(cmd, endpoint, sock, from, std::move(answer));
    }

    // With the mutex held: a session request goes to the peer it names, and its sender learns
    // the result (and the public address of the socket it used).
    void ForwardRequest(int endpoint, int sock, const uint8_t *d, size_t n, const sockaddr_in &from,
                        Message &msg)
    {
        // Filled in before the drop check, so that a dropped request is still logged with both
        // identifiers.
        msg.ownId = Field(d, n, 8, 100);
        msg.text = Field(d, n, 108, 100);
        if (Dropped(1004, endpoint))
            return;
        auto it = peers.find(msg.text);
        // The u32 at 4 is returned so the sender can match the result to its request; the next
        // word is 1 when the named peer is known and 0xFFFFFFFF when it is not.
        std::vector<uint8_t> result =
            Header(1005, Os_ReadLe32(d + 4), it != peers.end() ? 1 : 0xFFFFFFFFu, 0, 12);
        // Header made at least 16 bytes, while this answer is 12 bytes long.
        result.resize(12);
        sendto(sock, result.data(), result.size(), MSG_NOSIGNAL,
               reinterpret_cast<const sockaddr *>(&from), sizeof from);
        if (it == peers.end())
            return;
        auto lose = loseForwarded.find(msg.ownId);
        // Checked only after the result has gone out, so the sender believes that its request was
        // passed on. An unknown peer returns earlier and does not use up the count.
        if (lose != loseForwarded.end() && lose->second > 0) {
            --lose->second;
            return;
        }
        // The changes below go into a copy, since the caller's buffer is read-only.
        std::vector<uint8_t> fwd(d, d + n);
        // Clears the address at 208, its port at 224 and the 100 bytes at 228, which leaves the
        // peer without a direct address to try. This branch comes first so that the one below
        // cannot fill the address in again.
        if (relayOnly) {
            std::memset(fwd.data() + 208, 0, 16);
            Os_WriteLe16(fwd.data() + 224, 0);
            std::memset(fwd.data() + 228, 0, 100);
        } else if (Os_ReadLe16(d + 224) == 0) {
            // A request with port 0 does not name a public address, so the one that the server
            // sees is filled in. A port the sender has set itself is left alone.
            char text[16];
            inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
            std::memset(fwd.data() + 208, 0, 16);
            std::memcpy(fwd.data() + 208, text, strnlen(text, 15));
            Os_WriteLe16(fwd.data() + 224, ntohs(from.sin_port));
        }
        // Without a relay socket, or with the offer switched off, these fields reach the peer just
        // as the sender wrote them.
        if (offerRelay && relay >= 0) {
            std::memset(fwd.data() + 332, 0, 16);
            std::memcpy(fwd.data() + 332, relayAddress.data(),
                        std::min<size_t>(relayAddress.size(), 15));
            Os_WriteLe16(fwd.data() + 348, LocalPort(relay));
        }
        // Leaves through the endpoint that received the request, whichever endpoint the peer
        // itself keeps in touch with, as the peer table is shared by all of them.
        sendto(sock, fwd.data(), fwd.size(), MSG_NOSIGNAL,
               reinterpret_cast<const sockaddr *>(&it->second), sizeof it->second);
        char text[16];
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        // Has the form of a probe answer but with zero times, as there is no probe to refer to.
        // The port shift is not applied to it.
        const auto seen = BuildProbeAnswer(text, ntohs(from.sin_port), 0, 0);
        sendto(sock, seen.data(), seen.size(), MSG_NOSIGNAL,
               reinterpret_cast<const sockaddr *>(&from), sizeof from);
    }

    // The relay: a 3001 registers its sender for a session and is confirmed with 3002; anything
    // else from a registered sender goes to its partner once the partner has registered too.
    void HandleRelay(const uint8_t *d, size_t n, const sockaddr_in &from)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A registration holds the own identifier at 4 and session at 104, then the partner's at
        // 108 and 208, which makes 212 bytes. Drops and delays are not looked up for the relay.
        if (n >= 212 && Os_ReadLe16(d) == kMagic && Os_ReadLe16(d + 2) == 3001) {
            Message msg;
            msg.command = 3001;
            msg.endpoint = kRelay;
            msg.ownId = Field(d, n, 4, 100);
            msg.text = Field(d, n, 108, 100);
            msg.raw.assign(d, d + n);
            // Registering again under the same key replaces the address. If "cam" with session 7
            // names "pc" with session 9, its datagrams go to whatever address is stored under "pc"
            // and 9.
            relayEntries[{msg.ownId, Os_ReadLe32(d + 104)}] = {from,
                                                               {msg.text, Os_ReadLe32(d + 208)}};
            messages.push_back(std::move(msg));
            changed.notify_all();
            const auto ready = Header(3002, 0, 0, 0, 16);
            sendto(relay, ready.data(), ready.size(), MSG_NOSIGNAL,
                   reinterpret_cast<const sockaddr *>(&from), sizeof from);
            return;
        }
        // Relayed datagrams do not name their session here, so the sender is recognised by address
        // and port alone; one from an unregistered address falls out of the loop and is discarded.
        for (const auto &e : relayEntries) {
            if (e.second.from.sin_addr.s_addr != from.sin_addr.s_addr ||
                e.second.from.sin_port != from.sin_port)
                continue;
            auto partner = relayEntries.find(e.second.partner);
            // The partner has not registered yet, so the datagram is discarded rather than kept
            // for later.
            if (partner == relayEntries.end())
                return;
            // Sent unchanged from the relay's own socket, so the receiver sees the relay as its
            // source.
            sendto(relay, d, n, MSG_NOSIGNAL,
                   reinterpret_cast<const sockaddr *>(&partner->second.from),
                   sizeof partner->second.from);
            ++relayForwarded;
            return;
        }
    }

    void Run()
    {
        while (running.load()) {
            std::vector<pollfd> fds;
            // The order is relied on below: entry 0 is the wake-up pipe, then come the sockets in
            // list order, and the relay is last.
            fds.push_back({wakeRead, POLLIN, 0});
            for (int s : sockets)
                fds.push_back({s, POLLIN, 0});
            if (relay >= 0)
                fds.push_back({relay, POLLIN, 0});
            // Upper limit in milliseconds, shortened below when a delayed answer falls due
            // earlier.
            int timeout = 100;
            {
                std::lock_guard<std::mutex> lock(mutex);
                const auto now = Clock::now();
                for (size_t i = 0; i < pending.size();) {
                    if (pending[i].due <= now) {
                        const Pending &p = pending[i];
                        sendto(p.sock, p.data.data(), p.data.size(), MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr *>(&p.to), sizeof p.to);
                        // The index stays where it is because the next element moves into this
                        // place.
                        pending.erase(pending.begin() + static_cast<long>(i));
                    } else {
                        // The cast rounds down, so an answer due in 0.4 ms would give a timeout of
                        // 0 and make the loop spin; the added millisecond lets poll sleep past the
                        // due time.
                        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                            pending[i].due - now)
                                            .count() +
                                        1;
                        timeout = std::min<int>(timeout, static_cast<int>(ms));
                        ++i;
                    }
                }
            }
            if (poll(fds.data(), fds.size(), timeout) <= 0)
                continue;
            // Entry 0 is skipped: its byte need not be read, as it arrives only when the loop is
            // about to end.
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & POLLIN))
                    continue;
                uint8_t buf[4096];
                sockaddr_in from = {};
                socklen_t len = sizeof from;
                // Does not block even if the datagram that poll announced is gone by now.
                // Datagrams longer than the buffer are cut to 4096 bytes.
                const ssize_t n = recvfrom(fds[i].fd, buf, sizeof buf, MSG_DONTWAIT,
                                           reinterpret_cast<sockaddr *>(&from), &len);
                if (n <= 0)
                    continue;
                if (fds[i].fd == relay) {
                    HandleRelay(buf, static_cast<size_t>(n), from);
                    continue;
                }
                // Entry i belongs to socket i - 1. With three servers there are four sockets:
                // entries 1 to 3 are endpoints 0 to 2 and entry 4 is the registration endpoint.
                // The relay, entry 5, has been handled above.
                const int endpoint = i == sockets.size() ? kRegistration : static_cast<int>(i - 1);
                Handle(endpoint, fds[i].fd, buf, static_cast<size_t>(n), from);
            }
        }
    }
};

// Defined here, like the destructor, because the header only declares Impl and unique_ptr needs
// the complete type to delete it.
Server::Server() : m(new Impl)
{}

Server::~Server()
{
    Stop();
}

bool Server::Start(int servers, const std::string &address, const std::string &relayAddress)
{
    // Allows Start to be called again on a running server; the old sockets are closed, while
    // settings, devices, peers and recorded messages carry over.
    Stop();
    m->address = address;
    m->relayAddress = relayAddress;
    // Without the relay address the server still works, only without a relay.
    m->relay = relayAddress.empty() ? -1 : BindUdp(relayAddress);
    // One more than the servers asked for: the last is the registration endpoint. If any of them
    // fails, Stop closes those already opened.
    for (int i = 0; i < servers + 1; ++i) {
        const int s = BindUdp(address);
        if (s < 0) {
            Stop();
            return false;
        }
        m->sockets.push_back(s);
    }
    m->outsider = BindUdp(address);
    int pipefd[2];
    if (pipe2(pipefd, O_CLOEXEC) != 0 || m->outsider < 0) {
        Stop();
        return false;
    }
    m->wakeRead = pipefd[0];
    m->wakeWrite = pipefd[1];
    // Must be set before the thread starts, or its loop could see false and end at once.
    m->running = true;
    m->thread = std::thread([this] { m->Run(); });
    return true;
}

// May be called repeatedly and on a server that is only partly started: the exchange lets a single
// call join the thread, and descriptors still at -1 are skipped.
void Server::Stop()
{
    if (m->running.exchange(false)) {
        const char c = 0;
        // Wakes the thread at once. Should the write fail, poll still returns within 100 ms and
        // the loop sees the flag, so the result needs no handling.
        if (write(m->wakeWrite, &c, 1) < 0) {
        }
        m->thread.join();
    }
    // Only after the join, as the thread polls these descriptors without the lock.
    for (int s : m->sockets)
        close(s);
    m->sockets.clear();
    for (int *fd : {&m->outsider, &m->wakeRead, &m->wakeWrite, &m->relay}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
    std::lock_guard<std::mutex> lock(m->mutex);
    // Queued answers hold descriptor numbers that are now closed and could be given to other
    // sockets after a restart.
    m->pending.clear();
}

int Server::Count() const
{
    return m->sockets.empty() ? 0 : static_cast<int>(m->sockets.size()) - 1;
}

// Gives 0 for an index out of range or a stopped server; the registration endpoint has its own
// call.
uint16_t Server::Port(int endpoint) const
{
    return endpoint >= 0 && endpoint < Count() ? LocalPort(m->sockets[endpoint]) : 0;
}

uint16_t Server::RegistrationPort() const
{
    return m->sockets.empty() ? 0 : LocalPort(m->sockets.back());
}

std::string Server::Address() const
{
    return m->address;
}

void Server::SetClock(std::function<int64_t()> clock)
{
    std::lock_guard<std::mutex> lock(m->mutex);
    m->clock = std::move(clock);
}

void Server::SetDrop(uint16_t command, bool drop, int endpoint)
{
    std::lock_guard<std::mutex> lock(m->mutex);
    m->drops[{command, endpoint}] = drop;
}

void Server::SetDelay(uint16_t command, int milliseconds, int endpoint)
{
    std::lock_guard<std::mutex> lock(m->mutex);
    m->delays[{command, endpoint}] = milliseconds;
}

// Replaces whatever is left of an earlier count rather than adding to it; 0 ends the loss.
void Server::SetLoseForwarded(const std::string &senderId, int count)
{
    std::lock_guard<std::mutex> lock(m->mutex);
    m->loseForwarded[senderId] = count;
}

void Server::SetTimeSkew(int seconds)
{
    std::lock_guard<std::mutex> lock(m->mutex);
    m->timeSkew = seconds;
}

void Server::SetRefuseAccount(bool refuse)
{
    std::lock_guard<std::mutex> lock(m->mutex);
    m->refuseAccount = refuse;
}

// Used by both keep-alive answers, 1013 and 1022, from the next request on; answers already queued
// keep the old value.
void Server::SetInterval(uint32_t seconds)
{
    std::lock_guard<std::mutex> lock(m->mutex);
    m->interval = seconds;
}

void Server::SetRegisterAnswer(uint32_t state, uint32_t period)
{
    std::lock_guard<std::mutex> lock(m->mutex);
    m->registerState = state;
    m->registerPeriod = period;
}

void Server::SetReportSettings(uint32_t acceptIncoming, uint32_t period)
{
    std::lock_guard<std::mutex> lock(m->mutex);
    m->reportAccept = acceptIncoming;
    m->reportPeriod = period;
}

void Server::SetBadCheck(bool bad)
{
    std::lock_guard<std::mutex> lock(m->mutex);
    m->badCheck = bad;
}

// Stays in force afterwards: an empty text gives an empty list and does not bring back the list of
// endpoints.
void Server::SetListText(const std::string &text)
{
    std::lock_guard<std::mutex> lock(m->mutex);
    m->listText = text;
    m->listOverride = true;
}

std::string Server::ListText() const
{
    std::lock_guard<std::mutex> lock(m->mutex);
    return m->listOverride ? m->listText : m->DefaultList();
}

// Replaces the whole entry, so data published earlier by the device is lost unless `device`
// contains it.
void Server::SetDevice(const std::string &id, const Device &device)
{
    std::lock_guard<std::mutex> lock(m->mutex);
    m->devices[id] = device;
}

// Affects queries only: the peer table is separate, so session requests are still forwarded to the
// device. Its next registration or upload creates the entry again.
void Server::RemoveDevice(const std::string &id)
{
    std::lock_guard<std::mutex> lock(m->mutex);
    m->devices.erase(id);
}

// Bypasses drops, delays and the message log. Here -1 means the registration endpoint and not all
// endpoints; an unknown number sends nothing.
void Server::SendRaw(int endpoint, const std::string &host, uint16_t port,
                     const std::vector<uint8_t> &data)
{
    int sock = -1;
    if (endpoint == kOutsider)
        sock = m->outsider;
    else if (endpoint == kRegistration)
        sock = m->sockets.empty() ? -1 : m->sockets.back();
    else if (endpoint >= 0 && endpoint < Count())
        sock = m->sockets[endpoint];
    if (sock < 0)
        return;
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, host.c_str(), &to.sin_addr);
    sendto(sock, data.data(), data.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&to),
           sizeof to);
}

void Server::SetSeenPortShift(int endpoint, uint16_t shift)
{
    std::lock_guard<std::mutex> lock(m->mutex);
    m->portShift[endpoint] = shift;
}

void Server::SetNatAnswers(unsigned mask)
{
    std::lock_guard<std::mutex> lock(m->mutex);
    m->natAnswers = mask;
}

void Server::SetOfferRelay(bool offer)
{
    std::lock_guard<std::mutex> lock(m->mutex);
    m->offerRelay = offer;
}

void Server::SetRelayOnly(bool relayOnly)
{
    std::lock_guard<std::mutex> lock(m->mutex);
    m->relayOnly = relayOnly;
}

// Without a relay the descriptor is -1 and LocalPort gives 0, which callers can use as the test
// for it.
uint16_t Server::RelayPort() const
{
    return LocalPort(m->relay);
}

std::string Server::RelayAddress() const
{
    return m->relayAddress;
}

uint64_t Server::RelayForwarded() const
{
    std::lock_guard<std::mutex> lock(m->mutex);
    return m->relayForwarded;
}

// Returns a copy, which stays valid while the thread goes on recording.
std::vector<Message> Server::Messages() const
{
    std::lock_guard<std::mutex> lock(m->mutex);
    return m->messages;
}

int Server::CountOf(uint16_t command) const
{
    std::lock_guard<std::mutex> lock(m->mutex);
    int n = 0;
    for (const Message &msg : m->messages)
        n += msg.command == command ? 1 : 0;
    return n;
}

void Server::ClearMessages()
{
    std::lock_guard<std::mutex> lock(m->mutex);
    m->messages.clear();
}

// Messages already recorded count too, so a condition that holds at the start returns at once;
// when the time is up the result is that of a last check. The condition runs with the mutex held
// and must use the list it is given, since calling Messages or CountOf from it would lock the same
// mutex twice.
bool Server::WaitFor(const std::function<bool(const std::vector<Message> &)> &pred,
                     int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m->mutex);
    return m->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return pred(m->messages); });
}

} // namespace p2pserver
