// kestrin_wire.h - the protocol between the vendor network module and the devices it talks to.
//
// TCP, one connection per login. Every message is a frame: a 16-byte little-endian header
// (magic, type, flags, sequence number, payload length) and the payload. A peer that announces a
// payload longer than kMaxPayload is cut off: the connection is closed without reading further.
// Requests carry a sequence number that the answer repeats; pushes (alarms, heartbeats) use 0.
//
// Login: the device speaks first with a Challenge (16 random bytes). The client answers with
// LoginRequest {user, digest}, digest = SHA-256(nonce | user | 0 | password), so the password
// never crosses the wire. The device answers LoginReply {result, NET_DEVICE_INFO}.
//
// A successful LoginReply ends with a session token (kTokenSize random bytes). Media (live
// streams, talk) runs on connections of its own, one per media session: the device greets with a
// Challenge, the client answers MediaOpen with SHA-256(nonce | token) in place of a login, so a
// media connection is tied to a live login and no secret crosses the wire again. The device ends
// a media connection when the login it belongs to ends.
//
// LAN search and settings over the LAN are UDP datagrams with the same header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrin {

constexpr uint32_t kMagic = 0x5254534B; // "KSTR"
constexpr size_t kHeaderSize = 16;
constexpr uint32_t kMaxPayload = 2u * 1024 * 1024;
constexpr size_t kNonceSize = 16;
constexpr size_t kDigestSize = 32;
constexpr size_t kMaxDatagram = 1400;
constexpr size_t kTokenSize = 16;

// Media connection kinds of MediaOpen.
enum MediaKind : int32_t { kMediaLive = 1, kMediaTalk = 2, kMediaPlayback = 3, kMediaDownload = 4 };

enum class Msg : uint16_t {
    Challenge = 1,      // device: nonce[16]
    LoginRequest = 2,   // client: str user, digest[32], i32 mode, i32 flag
    LoginReply = 3,     // device: i32 result, NET_DEVICE_INFO (396), on success token[kTokenSize]
    Logout = 4,         // client, no answer
    Heartbeat = 5,      // client
    HeartbeatAck = 6,   // device
    Subscribe = 7,      // client: alarm subscription on; Status
    Unsubscribe = 8,    // client: alarm subscription off; Status
    Status = 9,         // device: i32 result (0 ok, else a KESTRIN_ERR_ code)
    AlarmPush = 10,     // device: i32 channel, i32 type, i32 status
    GetConfig = 11,     // client: i32 command, i32 channel, i32 size; ConfigData
    ConfigData = 12,    // device: i32 result, bytes
    SetConfig = 13,     // client: i32 command, i32 channel, bytes; Status
    QueryList = 14,     // client: i32 size, bytes input; ConfigData
    DeviceControl = 15, // client: i32 value; Status
    KeyFrame = 16,      // client: i32 channel, i32 stream; Status
    Ptz = 17,           // client: i32 channel, code, a1, a2, a3, u8 stop; Status
    BlockRead = 18,     // client: i32 kind, i32 size; ConfigData
    FindFile = 19, // client: i32 channel, i32 record type, 6 x i32 start, 6 x i32 end (NET_TIME),
                   // i32 most entries; ConfigData with NET_RECORD_FILE entries
    // Media connections.
    MediaOpen = 30, // client: digest[32], i32 kind (MediaKind), i32 channel, i32 stream, then for a
    // playback NET_PLAYBACK_REQ (88), for a download NET_RECORD_FILE (180); MediaReply
    MediaReply =
        31, // device: i32 result; for a playback or download also i32 total (seconds, bytes)
    MediaStart = 32, // client: the live data may start flowing
    MediaAudio = 33, // client: u8 1 = send the audio blocks of a live stream, 0 = leave them out
    MediaData = 34,  // device: i32 data type, one stream block
    TalkData = 35,   // client: one talk packet; device: u8 flag (stream data type), audio bytes
    MediaPos = 36,   // device: i32 total, i32 current (playback seconds, download bytes)
    MediaEnd = 37,   // device: the playback or download is complete
    MediaControl =
        38, // client: i32 code (0 pause, 1 resume, 2 seek to seconds, 3 faster, 4 slower), i32 value
    DownloadData = 39, // device: the next bytes of the file
    // Datagrams.
    SearchRequest = 100,   // client: empty
    SearchAnswer = 101,    // device: NET_SEARCH_ENTRY (312)
    NetConfigSet = 102,    // client: i32 command, i32 channel, bytes (NET_DEV_NETCFG)
    NetConfigAnswer = 103, // device: i32 result
    // Directory (cloud identifiers), TCP, one request per connection.
    CloudQuery = 200,  // client: str identifier
    CloudAnswer = 201, // directory: i32 status, str address, u16 port
    CloudReset = 202,  // client: str identifier; CloudAnswer
    // Port mapping at the same directory: MapHello, Challenge, MapQuery, MapAnswer.
    MapHello = 203,  // client: empty; the directory answers with a Challenge
    MapQuery = 204,  // client: str user, digest[32], str device ID (serial number)
    MapAnswer = 205, // directory: i32 status (0 found), str address, u16 port
};

struct FrameHeader
{
    uint16_t type = 0;
    uint16_t flags = 0;
    uint32_t seq = 0;
    uint32_t length = 0;
};

// Little-endian payload writer.
class Writer
{
public:
    Writer &U8(uint8_t v);
    Writer &U16(uint16_t v);
    Writer &U32(uint32_t v);
    Writer &I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
    Writer &Bytes(const void *data, size_t n);
    Writer &Str(const std::string &s); // u32 length + bytes
    const std::vector<uint8_t> &Data() const { return m_data; }
    std::vector<uint8_t> &Data() { return m_data; }

private:
    std::vector<uint8_t> m_data;
};

// Bounds-checked little-endian payload reader; after a short read ok() is false and every
// further read yields zeros.
class Reader
{
public:
    Reader(const uint8_t *data, size_t n) : m_data(data), m_size(n) {}
    explicit Reader(const std::vector<uint8_t> &v) : Reader(v.data(), v.size()) {}
    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    int32_t I32() { return static_cast<int32_t>(U32()); }
    bool Bytes(void *out, size_t n);
    std::string Str(size_t maxLength = 4096);
    size_t Remaining() const { return m_ok ? m_size - m_pos : 0; }
    const uint8_t *Here() const { return m_data + m_pos; }
    bool ok() const { return m_ok; }

private:
    bool Take(size_t n);
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_ok = true;
};

// Encodes a header and a payload into one buffer.
std::vector<uint8_t> EncodeFrame(Msg type, uint32_t seq, const std::vector<uint8_t> &payload);
// Decodes a header from 16 bytes; false for a wrong magic.
bool DecodeHeader(const uint8_t *bytes, FrameHeader *out);

// Blocking helpers on a connected stream socket (MSG_NOSIGNAL, EINTR retried, poll() for the
// deadline). timeoutMs < 0 waits without limit.
bool SendAll(int fd, const void *data, size_t n, int timeoutMs);
bool RecvAll(int fd, void *data, size_t n, int timeoutMs);
// Sends one frame.
bool SendFrame(int fd, Msg type, uint32_t seq, const std::vector<uint8_t> &payload, int timeoutMs);
// Reads one frame. Returns false on a closed or broken connection, a timeout, a wrong magic or a
// length beyond kMaxPayload (the caller then closes the connection).
bool RecvFrame(int fd, FrameHeader *header, std::vector<uint8_t> *payload, int timeoutMs);

// Connects to IPv4 address:port with a time-out; returns the socket or -1.
int ConnectTcp(const std::string &address, uint16_t port, int timeoutMs);
// The same in two steps, for a caller that must be able to break off the wait from another thread
// (shutting the descriptor down ends it): a non-blocking socket whose connection has begun (-1
// when it cannot), then the wait for the connection (false: failed or timed out; the caller
// closes the descriptor in every case).
int StartConnectTcp(const std::string &address, uint16_t port);
bool FinishConnectTcp(int fd, int timeoutMs);
// Resolves a dotted address or host name to IPv4 in network order; false when it fails.
bool ResolveIPv4(const std::string &address, uint32_t *out);

// Login digest.
std::array<uint8_t, kDigestSize> LoginDigest(const uint8_t *nonce, const std::string &user,
                                             const std::string &password);
// Media connection proof: SHA-256(nonce | token).
std::array<uint8_t, kDigestSize> MediaDigest(const uint8_t *nonce, const uint8_t *token);
// SHA-256 of a buffer.
std::array<uint8_t, 32> Sha256(const void *data, size_t n);
// Constant-time comparison.
bool SameDigest(const uint8_t *a, const uint8_t *b, size_t n);

// Milliseconds of a monotonic clock.
int64_t NowMs();

} // namespace kestrin
