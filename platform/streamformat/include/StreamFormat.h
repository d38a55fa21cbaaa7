/*
 * StreamFormat.h - the media stream format shared by the vendor network layer, the simulated
 * device and the play library.
 *
 * A stream is a sequence of blocks:
 *   - first a system header (SystemHeader, kSystemHeaderSize bytes): picture size, frame rate,
 *     codecs, flags and, for streams that need a decode password, a salted verifier of it;
 *   - then one frame block per video or audio frame: a fixed FrameHeader (kFrameHeaderSize
 *     bytes) followed by payloadLength bytes of payload (H.264/H.265 Annex B, or G.711).
 *
 * Every integer is little-endian on the wire. The structs below are the in-memory values; the
 * Encode/Decode functions convert them byte by byte, so the wire layout does not depend on the
 * host. Readers never trust a length: ParseBlock checks magic, header size, the payload limit
 * and the payload CRC before it hands a block out, and a reader that meets a damaged block
 * skips to the next magic (FindNextMagic).
 *
 * ".h264" recordings and downloads are exactly this block sequence.
 *
 * Header-only, C++17, no dependencies beyond the standard library.
 */
#ifndef CORVANE_STREAM_FORMAT_H
#define CORVANE_STREAM_FORMAT_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace streamformat {

// ---------------------------------------------------------------------------------------------
// Constants

constexpr uint32_t kSystemHeaderMagic = 0x48535643u; // "CVSH" read as little-endian bytes
constexpr uint32_t kFrameMagic = 0x42465643u;        // "CVFB"
constexpr uint16_t kVersion = 1;

constexpr size_t kSystemHeaderSize = 48;
constexpr size_t kFrameHeaderSize = 32;

// The largest payload a reader accepts. A length above it marks the block as damaged.
constexpr uint32_t kMaxPayloadLength = 4u * 1024u * 1024u;
// The largest picture side a reader accepts.
constexpr uint16_t kMaxPictureSide = 8192;

constexpr size_t kSaltSize = 8;
constexpr size_t kVerifierSize = 16;
// Decode passwords are at most this many bytes (the client's password record holds 256).
constexpr size_t kMaxPasswordLength = 255;

// Codecs of SystemHeader::videoCodec / audioCodec and FrameHeader::codec.
enum Codec : uint8_t {
    kCodecNone = 0,
    kCodecH264 = 1,
    kCodecH265 = 2,
    kCodecG711A = 3, // 8 kHz mono A-law
    kCodecG711U = 4, // 8 kHz mono mu-law
};

inline bool IsVideoCodec(uint8_t c)
{
    return c == kCodecH264 || c == kCodecH265;
}
inline bool IsAudioCodec(uint8_t c)
{
    return c == kCodecG711A || c == kCodecG711U;
}

// SystemHeader::flags.
enum SystemFlags : uint32_t {
    kFlagPasswordRequired = 1u << 0, // salt and verifier are set; decode needs the password
    kFlagHasAudio = 1u << 1,
};

// The dataType argument of PlayApi_InputData: which block the data is.
// Types 0-3 carry bytes of the block format; a reader treats them all as a byte stream and
// finds the block boundaries itself, so a slice that holds several blocks, or part of one,
// is accepted too (kDataStream says exactly that). Types 4 and 5 carry bare G.711 audio
// without any block header (talk audio).
enum DataType : int {
    kDataStream = 0,       // any slice of the block sequence
    kDataSystemHeader = 1, // one system header
    kDataVideoFrame = 2,   // one video frame block
    kDataAudioFrame = 3,   // one audio frame block
    kDataTalkG711A = 4,    // bare A-law bytes
    kDataTalkG711U = 5,    // bare mu-law bytes
};

// ---------------------------------------------------------------------------------------------
// Records

// System header, wire layout (48 bytes):
//   0 u32 magic | 4 u16 version | 6 u16 headerLength (48) | 8 u16 width | 10 u16 height
//  12 u16 frameRate | 14 u8 videoCodec | 15 u8 audioCodec | 16 u32 flags | 20 u8 salt[8]
//  28 u8 verifier[16] | 44 u32 crc (CRC-32 of bytes 0..43)
struct SystemHeader
{
    uint32_t magic = kSystemHeaderMagic;
    uint16_t version = kVersion;
    uint16_t headerLength = static_cast<uint16_t>(kSystemHeaderSize);
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t frameRate = 25;
    uint8_t videoCodec = kCodecH264;
    uint8_t audioCodec = kCodecNone;
    uint32_t flags = 0;
    uint8_t salt[kSaltSize] = {};
    uint8_t verifier[kVerifierSize] = {};
    uint32_t crc = 0;
};
static_assert(sizeof(SystemHeader) == kSystemHeaderSize, "system header is 48 bytes");
static_assert(offsetof(SystemHeader, width) == 8, "layout");
static_assert(offsetof(SystemHeader, flags) == 16, "layout");
static_assert(offsetof(SystemHeader, salt) == 20, "layout");
static_assert(offsetof(SystemHeader, verifier) == 28, "layout");
static_assert(offsetof(SystemHeader, crc) == 44, "layout");

// Frame block header, wire layout (32 bytes):
//   0 u32 magic | 4 u32 sequence | 8 u8 keyFrame | 9 u8 codec | 10 u16 width | 12 u16 height
//  14 u16 milliseconds | 16 i64 seconds (wall clock, UTC, since 1970) | 24 u32 payloadLength
//  28 u32 payloadCrc (CRC-32 of the payload)
// sequence counts the frame blocks of a stream, video and audio together: +1 per block
// (wrapping). A reader that sees a gap knows that frames were lost and waits for a key frame.
struct FrameHeader
{
    uint32_t magic = kFrameMagic;
    uint32_t sequence = 0;
    uint8_t keyFrame = 0;
    uint8_t codec = kCodecH264;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t milliseconds = 0;
    int64_t seconds = 0;
    uint32_t payloadLength = 0;
    uint32_t payloadCrc = 0;
};
static_assert(sizeof(FrameHeader) == kFrameHeaderSize, "frame header is 32 bytes");
static_assert(offsetof(FrameHeader, milliseconds) == 14, "layout");
static_assert(offsetof(FrameHeader, seconds) == 16, "layout");
static_assert(offsetof(FrameHeader, payloadLength) == 24, "layout");
static_assert(offsetof(FrameHeader, payloadCrc) == 28, "layout");

// ---------------------------------------------------------------------------------------------
// CRC-32 (IEEE 802.3, reflected, as zlib's crc32)

namespace detail {
// Eight tables for the slicing-by-8 form: eight bytes per step.
struct CrcTable
{
    uint32_t v[8][256];
    constexpr CrcTable() : v()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1u) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
            v[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i)
            for (int t = 1; t < 8; ++t)
                v[t][i] = (v[t - 1][i] >> 8) ^ v[0][v[t - 1][i] & 0xFFu];
    }
};
inline constexpr CrcTable kCrcTable{};
} // namespace detail

// Continue a CRC: Crc32(Crc32(0, a, n), b, m) == Crc32 of a followed by b.
inline uint32_t Crc32(uint32_t crc, const void *data, size_t length)
{
    const auto *p = static_cast<const uint8_t *>(data);
    const auto &t = detail::kCrcTable.v;
    crc = ~crc;
    while (length >= 8) {
        const uint32_t lo = crc ^ (uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                                   (uint32_t(p[3]) << 24));
        crc = t[7][lo & 0xFFu] ^ t[6][(lo >> 8) & 0xFFu] ^ t[5][(lo >> 16) & 0xFFu] ^
              t[4][lo >> 24] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
        p += 8;
        length -= 8;
    }
    while (length--)
        crc = t[0][(crc ^ *p++) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}
inline uint32_t Crc32(const void *data, size_t length)
{
    return Crc32(0, data, length);
}

// ---------------------------------------------------------------------------------------------
// Little-endian helpers

namespace detail {
inline void Put16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void Put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
inline void Put64(uint8_t *p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
inline uint16_t Get16(const uint8_t *p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t Get32(const uint8_t *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t Get64(const uint8_t *p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}
} // namespace detail

// ---------------------------------------------------------------------------------------------
// Password verifier: the first 16 bytes of SHA-256(salt || password).

namespace detail {
// Zeroes n bytes through a volatile pointer, so that the compiler keeps the stores even to memory
// that is about to go out of scope or be released (secrets: a password, what was hashed of it).
inline void WipeBytes(void *data, size_t n)
{
    volatile uint8_t *bytes = static_cast<volatile uint8_t *>(data);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = 0;
}

// SHA-256 of data that may hold a secret (a decode password). Nothing of the data outlives the
// hash: Final wipes the running state once the digest is out (the destructor does when Final
// never came), and each block's message schedule and working words are wiped when the block is
// done. A finished hash starts again with Reset.
class Sha256
{
public:
    // The running state: the chaining words, the block being filled and the counts.
    struct State
    {
        uint32_t h[8];
        uint8_t buf[64];
        uint64_t used;
        uint64_t total;
    };

    Sha256() { Reset(); }
    ~Sha256() { Wipe(); }
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void Reset()
    {
        static const uint32_t init[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
        std::memcpy(s_.h, init, sizeof(s_.h));
        std::memset(s_.buf, 0, sizeof(s_.buf));
        s_.used = 0;
        s_.total = 0;
    }
    void Update(const void *data, size_t n)
    {
        const auto *p = static_cast<const uint8_t *>(data);
        s_.total += n;
        while (n > 0) {
            size_t take = 64 - size_t(s_.used);
            if (take > n)
                take = n;
            std::memcpy(s_.buf + s_.used, p, take);
            s_.used += take;
            p += take;
            n -= take;
            if (s_.used == 64) {
                Block(s_.buf);
                s_.used = 0;
            }
        }
    }
    // The digest; the state is wiped.
    std::array<uint8_t, 32> Final()
    {
        uint64_t bits = s_.total * 8;
        uint8_t pad = 0x80;
        Update(&pad, 1);
        uint8_t zero = 0;
        while (s_.used != 56)
            Update(&zero, 1);
        uint8_t len[8];
        for (int i = 0; i < 8; ++i)
            len[i] = uint8_t(bits >> (56 - 8 * i));
        Update(len, 8);
        std::array<uint8_t, 32> out{};
        for (int i = 0; i < 8; ++i)
            for (int k = 0; k < 4; ++k)
                out[size_t(i * 4 + k)] = uint8_t(s_.h[i] >> (24 - 8 * k));
        Wipe();
        return out;
    }
    // Zeroes the running state (Reset before hashing again).
    void Wipe() { WipeBytes(&s_, sizeof(s_)); }
    // What the hash holds now, for a check that it was wiped.
    const State &CurrentState() const { return s_; }

private:
    static uint32_t Ror(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
    void Block(const uint8_t *b)
    {
        static const uint32_t k[64] = {
            0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
            0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
            0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
            0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
            0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
            0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
            0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
            0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
            0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
            0xc67178f2};
        // The message schedule and the working words a..h: both are wiped at the end.
        uint32_t w[64];
        uint32_t v[8];
        for (int i = 0; i < 16; ++i)
            w[i] = (uint32_t(b[4 * i]) << 24) | (uint32_t(b[4 * i + 1]) << 16) |
                   (uint32_t(b[4 * i + 2]) << 8) | uint32_t(b[4 * i + 3]);
        for (int i = 16; i < 64; ++i) {
            uint32_t s0 = Ror(w[i - 15], 7) ^ Ror(w[i - 15], 18) ^ (w[i - 15] >> 3);
            uint32_t s1 = Ror(w[i - 2], 17) ^ Ror(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        for (int i = 0; i < 8; ++i)
            v[i] = s_.h[i];
        for (int i = 0; i < 64; ++i) {
            const uint32_t t1 = v[7] + (Ror(v[4], 6) ^ Ror(v[4], 11) ^ Ror(v[4], 25)) +
                                ((v[4] & v[5]) ^ (~v[4] & v[6])) + k[i] + w[i];
            const uint32_t t2 = (Ror(v[0], 2) ^ Ror(v[0], 13) ^ Ror(v[0], 22)) +
                                ((v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]));
            v[7] = v[6];
            v[6] = v[5];
            v[5] = v[4];
            v[4] = v[3] + t1;
            v[3] = v[2];
            v[2] = v[1];
            v[1] = v[0];
            v[0] = t1 + t2;
        }
        for (int i = 0; i < 8; ++i)
            s_.h[i] += v[i];
        WipeBytes(w, sizeof(w));
        WipeBytes(v, sizeof(v));
    }
    State s_;
};
} // namespace detail

// Length of a password held in a fixed buffer of at most maxLength bytes (stops at NUL).
inline size_t BoundedLength(const char *text, size_t maxLength)
{
    if (!text)
        return 0;
    size_t n = 0;
    while (n < maxLength && text[n] != '\0')
        ++n;
    return n;
}

inline void ComputeVerifier(const uint8_t salt[kSaltSize], const char *password, size_t length,
                            uint8_t out[kVerifierSize])
{
    detail::Sha256 sha;
    sha.Update(salt, kSaltSize);
    if (length > kMaxPasswordLength)
        length = kMaxPasswordLength;
    if (password && length)
        sha.Update(password, length);
    auto digest = sha.Final();
    std::memcpy(out, digest.data(), kVerifierSize);
    detail::WipeBytes(digest.data(), digest.size());
}

// Marks the header as needing a password and stores its salted verifier.
inline void SetPassword(SystemHeader &h, const uint8_t salt[kSaltSize], const char *password)
{
    h.flags |= kFlagPasswordRequired;
    std::memcpy(h.salt, salt, kSaltSize);
    ComputeVerifier(salt, password, BoundedLength(password, kMaxPasswordLength), h.verifier);
}

// True when the stream needs no password, or when password (NUL-terminated, read at most
// kMaxPasswordLength bytes) matches its verifier. Comparison takes constant time.
inline bool CheckPassword(const SystemHeader &h, const char *password)
{
    if (!(h.flags & kFlagPasswordRequired))
        return true;
    uint8_t v[kVerifierSize];
    ComputeVerifier(h.salt, password, BoundedLength(password, kMaxPasswordLength), v);
    uint8_t diff = 0;
    for (size_t i = 0; i < kVerifierSize; ++i)
        diff |= uint8_t(v[i] ^ h.verifier[i]);
    // What was derived from the password goes with it.
    detail::WipeBytes(v, sizeof(v));
    return diff == 0;
}

// ---------------------------------------------------------------------------------------------
// Encoding

// Writes the header (its crc is computed here) into out[kSystemHeaderSize].
inline void EncodeSystemHeader(const SystemHeader &h, uint8_t *out)
{
    using namespace detail;
    Put32(out + 0, kSystemHeaderMagic);
    Put16(out + 4, h.version);
    Put16(out + 6, uint16_t(kSystemHeaderSize));
    Put16(out + 8, h.width);
    Put16(out + 10, h.height);
    Put16(out + 12, h.frameRate);
    out[14] = h.videoCodec;
    out[15] = h.audioCodec;
    Put32(out + 16, h.flags);
    std::memcpy(out + 20, h.salt, kSaltSize);
    std::memcpy(out + 28, h.verifier, kVerifierSize);
    Put32(out + 44, Crc32(out, 44));
}

inline std::vector<uint8_t> MakeSystemHeaderBlock(const SystemHeader &h)
{
    std::vector<uint8_t> out(kSystemHeaderSize);
    EncodeSystemHeader(h, out.data());
    return out;
}

// Writes the frame header as given (payloadLength and payloadCrc included).
inline void EncodeFrameHeader(const FrameHeader &h, uint8_t *out)
{
    using namespace detail;
    Put32(out + 0, kFrameMagic);
    Put32(out + 4, h.sequence);
    out[8] = h.keyFrame;
    out[9] = h.codec;
    Put16(out + 10, h.width);
    Put16(out + 12, h.height);
    Put16(out + 14, h.milliseconds);
    Put64(out + 16, uint64_t(h.seconds));
    Put32(out + 24, h.payloadLength);
    Put32(out + 28, h.payloadCrc);
}

// One complete frame block: header (payloadLength and payloadCrc filled in here) and payload.
// Returns an empty vector when the payload is longer than kMaxPayloadLength.
inline std::vector<uint8_t> MakeFrameBlock(FrameHeader h, const void *payload, size_t length)
{
    std::vector<uint8_t> out;
    if (length > kMaxPayloadLength || (length && !payload))
        return out;
    h.payloadLength = uint32_t(length);
    h.payloadCrc = Crc32(payload, length);
    out.resize(kFrameHeaderSize + length);
    EncodeFrameHeader(h, out.data());
    if (length)
        std::memcpy(out.data() + kFrameHeaderSize, payload, length);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Decoding

// Reads a system header from data[0..length). False (out untouched) when it is short, has the
// wrong magic, version or length field, a bad CRC, or impossible picture values.
inline bool DecodeSystemHeader(const void *data, size_t length, SystemHeader *out)
{
    using namespace detail;
    if (!data || length < kSystemHeaderSize)
        return false;
    const auto *p = static_cast<const uint8_t *>(data);
    if (Get32(p) != kSystemHeaderMagic)
        return false;
    if (Get16(p + 6) != kSystemHeaderSize)
        return false;
    if (Get32(p + 44) != Crc32(p, 44))
        return false;
    SystemHeader h;
    h.version = Get16(p + 4);
    if (h.version == 0 || h.version > kVersion)
        return false;
    h.width = Get16(p + 8);
    h.height = Get16(p + 10);
    h.frameRate = Get16(p + 12);
    h.videoCodec = p[14];
    h.audioCodec = p[15];
    h.flags = Get32(p + 16);
    std::memcpy(h.salt, p + 20, kSaltSize);
    std::memcpy(h.verifier, p + 28, kVerifierSize);
    h.crc = Get32(p + 44);
    if (h.width > kMaxPictureSide || h.height > kMaxPictureSide || h.frameRate > 240)
        return false;
    if (out)
        *out = h;
    return true;
}

// Reads the fixed frame header without looking at the payload. False when short or the magic
// is wrong.
inline bool DecodeFrameHeader(const void *data, size_t length, FrameHeader *out)
{
    using namespace detail;
    if (!data || length < kFrameHeaderSize)
        return false;
    const auto *p = static_cast<const uint8_t *>(data);
    if (Get32(p) != kFrameMagic)
        return false;
    FrameHeader h;
    h.sequence = Get32(p + 4);
    h.keyFrame = p[8];
    h.codec = p[9];
    h.width = Get16(p + 10);
    h.height = Get16(p + 12);
    h.milliseconds = Get16(p + 14);
    h.seconds = int64_t(Get64(p + 16));
    h.payloadLength = Get32(p + 24);
    h.payloadCrc = Get32(p + 28);
    if (out)
        *out = h;
    return true;
}

// Wall-clock milliseconds of a frame. The seconds come from outside, so they are held to
// +-kMaxFrameSeconds (about 34,000 years): milliseconds, their differences and their products
// with a frame rate then stay far inside 64 bits.
constexpr int64_t kMaxFrameSeconds = int64_t(1) << 40;
inline int64_t FrameTimeMs(const FrameHeader &h)
{
    const int64_t s = h.seconds < -kMaxFrameSeconds  ? -kMaxFrameSeconds
                      : h.seconds > kMaxFrameSeconds ? kMaxFrameSeconds
                                                     : h.seconds;
    return s * 1000 + h.milliseconds;
}

enum class ParseStatus {
    kSystemHeader, // a valid system header; consumed = kSystemHeaderSize
    kFrame,        // a valid frame block; consumed = header + payload
    kNeedMore,     // the bytes so far may start a valid block: wait for more (consumed = 0)
    kDamaged,      // no valid block starts here: skip `consumed` bytes (to the next magic)
};

struct ParsedBlock
{
    ParseStatus status = ParseStatus::kNeedMore;
    size_t consumed = 0;
    SystemHeader system;              // for kSystemHeader
    FrameHeader frame;                // for kFrame
    const uint8_t *payload = nullptr; // for kFrame: points into the input
};

// Offset of the first byte at or after `from` where a block magic (of either kind) could
// start, or `length` when there is none. A trailing partial magic counts as a possible start.
inline size_t FindNextMagic(const uint8_t *data, size_t length, size_t from)
{
    for (size_t i = from; i < length; ++i) {
        if (data[i] != 0x43)
            continue; // 'C', the first byte of both magics
        size_t n = length - i < 4 ? length - i : 4;
        uint8_t m[4];
        std::memcpy(m, data + i, n);
        uint8_t a[4], b[4];
        detail::Put32(a, kSystemHeaderMagic);
        detail::Put32(b, kFrameMagic);
        if (std::memcmp(m, a, n) == 0 || std::memcmp(m, b, n) == 0)
            return i;
    }
    return length;
}

// Looks at data[0..length) and says what starts there. Never reads past length.
// maxPayload lets a reader use a smaller limit than kMaxPayloadLength.
inline ParsedBlock ParseBlock(const uint8_t *data, size_t length,
                              uint32_t maxPayload = kMaxPayloadLength)
{
    ParsedBlock r;
    if (!data || length == 0)
        return r;
    if (length < 4) {
        // Not enough to see the magic: only wait when it could still be one.
        if (FindNextMagic(data, length, 0) == 0)
            return r;
        r.status = ParseStatus::kDamaged;
        r.consumed = FindNextMagic(data, length, 1);
        return r;
    }
    const uint32_t magic = detail::Get32(data);
    auto damaged = [&]() {
        r.status = ParseStatus::kDamaged;
        r.consumed = FindNextMagic(data, length, 1);
        return r;
    };
    if (magic == kSystemHeaderMagic) {
        if (length < kSystemHeaderSize)
            return r;
        if (!DecodeSystemHeader(data, length, &r.system))
            return damaged();
        r.status = ParseStatus::kSystemHeader;
        r.consumed = kSystemHeaderSize;
        return r;
    }
    if (magic == kFrameMagic) {
        if (length < kFrameHeaderSize)
            return r;
        FrameHeader h;
        DecodeFrameHeader(data, length, &h);
        if (h.payloadLength > maxPayload || h.payloadLength > kMaxPayloadLength)
            return damaged();
        if (h.width > kMaxPictureSide || h.height > kMaxPictureSide)
            return damaged();
        const size_t total = kFrameHeaderSize + size_t(h.payloadLength);
        if (length < total)
            return r;
        if (Crc32(data + kFrameHeaderSize, h.payloadLength) != h.payloadCrc)
            return damaged();
        r.status = ParseStatus::kFrame;
        r.consumed = total;
        r.frame = h;
        r.payload = data + kFrameHeaderSize;
        return r;
    }
    return damaged();
}

} // namespace streamformat

#endif // CORVANE_STREAM_FORMAT_H
