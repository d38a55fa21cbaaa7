// The block format: encoding, bounded parsing, CRC and the password verifier.
#include "StreamFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace streamformat;

TEST(StreamFormat, KnownVectors)
{
    EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(Crc32(Crc32("1234", 4), "56789", 5), 0xCBF43926u);
    // The eight-bytes-per-step form against the bit-by-bit definition, every length and split.
    std::vector<uint8_t> data(100);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 37 + 11);
    auto reference = [&](size_t n) {
        uint32_t c = 0xFFFFFFFFu;
        for (size_t i = 0; i < n; ++i) {
            c ^= data[i];
            for (int k = 0; k < 8; ++k)
                c = (c & 1u) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        }
        return ~c;
    };
    for (size_t n = 0; n <= data.size(); ++n) {
        EXPECT_EQ(Crc32(data.data(), n), reference(n)) << n;
        EXPECT_EQ(Crc32(Crc32(data.data(), n / 3), data.data() + n / 3, n - n / 3), reference(n))
            << n;
    }
    detail::Sha256 sha;
    sha.Update("abc", 3);
    const auto d = sha.Final();
    EXPECT_EQ(d[0], 0xBA);
    EXPECT_EQ(d[31], 0xAD);
}

TEST(StreamFormat, SystemHeaderRoundTripAndPassword)
{
    SystemHeader h;
    h.width = 704;
    h.height = 576;
    h.frameRate = 30;
    h.audioCodec = kCodecG711A;
    const uint8_t salt[kSaltSize] = {1, 2, 3, 4, 5, 6, 7, 8};
    SetPassword(h, salt, "pa55");
    auto bytes = MakeSystemHeaderBlock(h);
    ASSERT_EQ(bytes.size(), kSystemHeaderSize);
    // Little-endian on the wire whatever the host.
    EXPECT_EQ(bytes[8], 704 & 0xFF);
    EXPECT_EQ(bytes[9], 704 >> 8);

    SystemHeader g;
    ASSERT_TRUE(DecodeSystemHeader(bytes.data(), bytes.size(), &g));
    EXPECT_EQ(g.width, 704);
    EXPECT_EQ(g.frameRate, 30);
    EXPECT_EQ(g.audioCodec, kCodecG711A);
    EXPECT_TRUE(CheckPassword(g, "pa55"));
    EXPECT_FALSE(CheckPassword(g, "pa56"));
    EXPECT_FALSE(CheckPassword(g, ""));
    EXPECT_FALSE(CheckPassword(g, nullptr));
    SystemHeader open;
    EXPECT_TRUE(CheckPassword(open, nullptr)) << "no password needed";

    EXPECT_FALSE(DecodeSystemHeader(bytes.data(), bytes.size() - 1, &g)) << "short";
    bytes[10] ^= 1;
    EXPECT_FALSE(DecodeSystemHeader(bytes.data(), bytes.size(), &g)) << "bad CRC";
}

namespace {

std::string Hex(const uint8_t *bytes, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0xF];
    }
    return out;
}

bool IsWiped(const detail::Sha256::State &state)
{
    for (uint32_t word : state.h)
        if (word != 0)
            return false;
    for (uint8_t byte : state.buf)
        if (byte != 0)
            return false;
    return state.used == 0 && state.total == 0;
}

// A password of 255 bytes (the most a stream takes), none of them NUL: the salted hash spans
// five blocks.
std::string LongestPassword()
{
    std::string password;
    for (int i = 0; i < int(kMaxPasswordLength); ++i)
        password += char((i * 7 + 3) % 255 + 1);
    return password;
}

struct VerifierCase
{
    std::string password;
    std::string verifier; // the first 16 bytes of SHA-256(salt || password), in hex
};

const uint8_t kSalt[kSaltSize] = {1, 2, 3, 4, 5, 6, 7, 8};

} // namespace

class PasswordVerifier : public ::testing::TestWithParam<VerifierCase>
{};

// The verifier a stream's header carries, and the check of a password against it.
TEST_P(PasswordVerifier, IsTheSaltedHashsPrefix)
{
    const VerifierCase &c = GetParam();
    uint8_t verifier[kVerifierSize];
    ComputeVerifier(kSalt, c.password.data(), c.password.size(), verifier);
    EXPECT_EQ(Hex(verifier, kVerifierSize), c.verifier);

    SystemHeader h;
    SetPassword(h, kSalt, c.password.c_str());
    EXPECT_EQ(Hex(h.verifier, kVerifierSize), c.verifier);
    EXPECT_TRUE(CheckPassword(h, c.password.c_str()));
    // A password one byte longer (the longest one's is not read past its 255 bytes).
    const std::string other = c.password + "x";
    if (c.password.size() < kMaxPasswordLength) {
        EXPECT_FALSE(CheckPassword(h, other.c_str()));
    }
}

// Nothing of what was hashed stays in the hash once its digest is out: before Final the block
// being filled still holds the password's last bytes, after it the whole state is zero. A hash
// started again gives the same digest.
TEST_P(PasswordVerifier, HashStateIsWipedWhenFinished)
{
    const VerifierCase &c = GetParam();
    detail::Sha256 sha;
    sha.Update(kSalt, kSaltSize);
    sha.Update(c.password.data(), c.password.size());
    const detail::Sha256::State &state = sha.CurrentState();
    const size_t held = (kSaltSize + c.password.size()) % 64;
    const size_t fromPassword = std::min(held, c.password.size());
    ASSERT_EQ(state.used, held);
    EXPECT_EQ(std::memcmp(state.buf + held - fromPassword,
                          c.password.data() + c.password.size() - fromPassword, fromPassword),
              0);

    const auto digest = sha.Final();
    EXPECT_EQ(Hex(digest.data(), kVerifierSize), c.verifier);
    EXPECT_TRUE(IsWiped(state));

    sha.Reset();
    sha.Update(kSalt, kSaltSize);
    sha.Update(c.password.data(), c.password.size());
    EXPECT_EQ(sha.Final(), digest);
    EXPECT_TRUE(IsWiped(state));
}

INSTANTIATE_TEST_SUITE_P(StreamFormat, PasswordVerifier,
                         ::testing::Values(VerifierCase{"pa55", "7826db70c82fc40b6afd466f0c3ad264"},
                                           VerifierCase{"", "66840dda154e8a113c31dd0ad32f7f3a"},
                                           VerifierCase{LongestPassword(),
                                                        "2ac3196af524c10d305b2a8337b0b85b"}));

TEST(StreamFormat, ParseBlockNeverReadsPastTheEnd)
{
    FrameHeader f;
    f.sequence = 7;
    f.keyFrame = 1;
    f.seconds = 1700000000;
    f.milliseconds = 120;
    const std::string payload = "0123456789abcdef";
    const auto block = MakeFrameBlock(f, payload.data(), payload.size());
    ASSERT_EQ(block.size(), kFrameHeaderSize + payload.size());

    auto whole = ParseBlock(block.data(), block.size());
    ASSERT_EQ(whole.status, ParseStatus::kFrame);
    EXPECT_EQ(whole.consumed, block.size());
    EXPECT_EQ(whole.frame.sequence, 7u);
    EXPECT_EQ(whole.frame.seconds, 1700000000);
    EXPECT_EQ(whole.frame.milliseconds, 120);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(whole.payload), payload.size()), payload);

    // Every proper prefix asks for more (copied so that a read past it would be caught by ASan).
    for (size_t n = 1; n < block.size(); ++n) {
        std::vector<uint8_t> prefix(block.begin(), block.begin() + ptrdiff_t(n));
        EXPECT_EQ(ParseBlock(prefix.data(), n).status, ParseStatus::kNeedMore) << n;
    }

    struct Case
    {
        const char *name;
        size_t offset;
        uint32_t value; // written as a 32-bit field at offset
        bool flipByte;  // instead flip the byte at offset
    };
    const Case cases[] = {
        {"bad magic", 0, 0x12345678u, false},
        {"length above the limit", 24, kMaxPayloadLength + 1, false},
        {"payload CRC", kFrameHeaderSize + 3, 0, true},
        {"picture too large", 10, 0xFFFFFFFFu, false},
    };
    for (const Case &c : cases) {
        auto bad = block;
        if (c.flipByte) {
            bad[c.offset] ^= 0x20;
        } else {
            for (int i = 0; i < 4; ++i)
                bad[c.offset + size_t(i)] = uint8_t(c.value >> (8 * i));
        }
        auto r = ParseBlock(bad.data(), bad.size());
        EXPECT_EQ(r.status, ParseStatus::kDamaged) << c.name;
        EXPECT_GT(r.consumed, 0u) << c.name;
        EXPECT_LE(r.consumed, bad.size()) << c.name;
    }

    // A damaged block followed by a good one: the skip lands on the good one.
    auto bad = block;
    bad[kFrameHeaderSize] ^= 1;
    std::vector<uint8_t> two = bad;
    two.insert(two.end(), block.begin(), block.end());
    auto r = ParseBlock(two.data(), two.size());
    ASSERT_EQ(r.status, ParseStatus::kDamaged);
    EXPECT_EQ(r.consumed, bad.size());
    EXPECT_EQ(ParseBlock(two.data() + r.consumed, two.size() - r.consumed).status,
              ParseStatus::kFrame);

    EXPECT_TRUE(MakeFrameBlock(f, nullptr, kMaxPayloadLength + 1).empty());
}
