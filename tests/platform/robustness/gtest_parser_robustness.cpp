// Randomized robustness of the parsers that read bytes from peers and files. Valid inputs are
// truncated, bit-flipped, overwritten with boundary values, spliced, or replaced by noise, from a
// fixed seed and a bounded number of rounds, and every parser must keep its own contract on each:
// no read outside the input (inputs live in buffers of exactly their size, so the address
// sanitizer sees the first byte beyond), no overflow (the undefined-behaviour sanitizer), and
// results that stay inside the limits the callers rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ConfigRecords.h"
#include "Conversions.h"
#include "DeviceSession.h"
#include "OvrelSDK.h"
#include "StreamFormat.h"
#include "VendorTable.h"
#include "ferrand_protocol.h"
#include "kestrin_config.h"
#include "kestrin_wire.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Every test seeds its own Mutator with this value plus an offset of its own, so a test draws the
// same inputs whether it runs alone or with the others. The draws also depend on the standard
// library, because the algorithm of uniform_int_distribution is not fixed by the standard.
constexpr uint32_t kSeed = 20261212;

// Makes damaged variants of valid inputs.
class Mutator
{
public:
    explicit Mutator(uint32_t seed) : m_rnd(seed) {}

    // Uniform in 0 to n - 1. For n = 0 it returns 0, because n - 1 would wrap to the largest
    // size_t; a caller must still check for an empty container before indexing with the result.
    size_t Below(size_t n)
    {
        return n ? std::uniform_int_distribution<size_t>(0, n - 1)(m_rnd) : 0;
    }
    uint8_t Byte() { return static_cast<uint8_t>(m_rnd()); }
    uint32_t U32() { return static_cast<uint32_t>(m_rnd()); }
    bool OneIn(size_t n) { return Below(n) == 0; }

    // The length is drawn from 0 to maxLength inclusive, so empty input is among the results.
    Bytes Noise(size_t maxLength)
    {
        Bytes b(Below(maxLength + 1));
        for (auto &c : b)
            c = Byte();
        return b;
    }

    // Takes a random corpus entry and applies one to four damages one after the other, each
    // working on the result of the one before. The corpus must not be empty, as Below(0) would
    // select an entry that does not exist.
    Bytes Mutate(const std::vector<Bytes> &corpus)
    {
        Bytes b = corpus[Below(corpus.size())];
        const int steps = 1 + static_cast<int>(Below(4));
        for (int s = 0; s < steps; ++s) {
            switch (Below(7)) {
            case 0: // truncated
                // The + 1 lets the new length equal the old one, so this step can cut nothing as
                // well as everything.
                b.resize(Below(b.size() + 1));
                break;
            case 1: // bits flipped
                // One to eight flips. The same bit can be drawn twice, which restores it, and an
                // empty input ends the loop at once.
                for (size_t k = Below(8) + 1; k > 0 && !b.empty(); --k)
                    b[Below(b.size())] ^= static_cast<uint8_t>(1u << Below(8));
                break;
            case 2: { // a boundary value over four bytes (a length, a count, a time)
                static const uint32_t kValues[] = {0,
                                                   1,
                                                   0x7F,
                                                   0x80,
                                                   0xFF,
                                                   0xFFFF,
                                                   0x7FFFFFFF,
                                                   0x80000000u,
                                                   0xFFFFFFFFu,
                                                   0xFFFFFFFEu,
                                                   2u * 1024 * 1024 + 1,
                                                   4u * 1024 * 1024 + 1};
                // Without this check b.size() - 3 would wrap for shorter inputs. With exactly four
                // bytes the only offset is 0; with ten bytes the offsets are 0 to 6, and the last
                // one covers bytes 6 to 9.
                if (b.size() >= 4) {
                    const uint32_t v = kValues[Below(sizeof kValues / sizeof kValues[0])];
                    const size_t at = Below(b.size() - 3);
                    // Written low byte first, the byte order of the stream blocks, so that a hit
                    // on a length field there yields the intended number.
                    for (int i = 0; i < 4; ++i)
                        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
                }
                break;
            }
            case 3: { // spliced with another input
                const Bytes &o = corpus[Below(corpus.size())];
                // Both ends are included: cut = 0 drops the whole head, and from = o.size()
                // appends nothing. The entry o may be the one b came from, which does no harm
                // because b is a copy.
                const size_t cut = Below(b.size() + 1), from = Below(o.size() + 1);
                b.resize(cut);
                b.insert(b.end(), o.begin() + static_cast<ptrdiff_t>(from), o.end());
                break;
            }
            case 4: { // noise inserted
                const Bytes n = Noise(16);
                b.insert(b.begin() + static_cast<ptrdiff_t>(Below(b.size() + 1)), n.begin(),
                         n.end());
                break;
            }
            case 5: // a special byte: NUL, blank, newline, high bit
                if (!b.empty()) {
                    static const uint8_t kSpecial[] = {0, ' ', '\n', 0x80, 0xC3, 0xFF, '.', '9'};
                    // The elements are single bytes, so sizeof is also their number.
                    b[Below(b.size())] = kSpecial[Below(sizeof kSpecial)];
                }
                break;
            default: // noise only
                // Discards what the earlier steps did; later steps still work on the noise.
                b = Noise(300);
                break;
            }
        }
        // After the resizes and inserts b may own more memory than it uses, and a read into that
        // spare room could go unnoticed. The fresh vector is allocated for its contents alone.
        return Bytes(b.begin(), b.end()); // exactly its size
    }

private:
    std::mt19937 m_rnd;
};

// ---- stream blocks ----

// What a reader makes of a byte stream: the blocks it takes, at their offsets. Bytes arrive in
// pieces (Feed) like the input buffer of a live port; Finish treats the end like a file reader
// at the end of its file (a block that cannot complete is skipped to the next possible start).
class BlockWalk
{
public:
    explicit BlockWalk(uint32_t maxPayload) : m_maxPayload(maxPayload) {}

    // Bytes are appended and never removed, so the recorded offsets count from the start of the
    // stream and can be compared between two walks that were fed differently.
    void Feed(const Bytes &piece)
    {
        m_data.insert(m_data.end(), piece.begin(), piece.end());
        Walk(false);
    }
    void Finish() { Walk(true); }
    // Each pair is the offset of an accepted block and its whole length, header included.
    const std::vector<std::pair<size_t, size_t>> &Blocks() const { return m_blocks; }

private:
    // Parses from m_pos until the data is used up or, before the end, a block is incomplete. A
    // failed ASSERT leaves only this function, so the test that drives the walk has to ask for
    // fatal failures itself.
    void Walk(bool atEnd)
    {
        using namespace streamformat;
        // Every turn that stays in the loop must move m_pos by at least one byte, so there can be
        // no more turns than bytes. The guard turns a parser that consumes nothing into a failure
        // instead of an endless loop.
        size_t guard = 0;
        while (m_pos < m_data.size()) {
            ASSERT_LE(++guard, m_data.size() + 1) << "no progress";
            // A copy of exactly the unread bytes: a read past them is a read past the buffer.
            const Bytes rest(m_data.begin() + static_cast<ptrdiff_t>(m_pos), m_data.end());
            const ParsedBlock p = ParseBlock(rest.data(), rest.size(), m_maxPayload);
            switch (p.status) {
            case ParseStatus::kNeedMore:
                // An incomplete block must consume nothing: m_pos stays at its start, and the next
                // Feed parses it again with more bytes behind it.
                ASSERT_EQ(p.consumed, 0u);
                if (!atEnd)
                    return;
                {
                    // The search starts at 1 because the block at 0 is the one that cannot
                    // complete; finding it again would make no progress. A single leftover byte
                    // has nothing after it to search, so it is skipped directly.
                    const size_t next =
                        rest.size() > 1 ? FindNextMagic(rest.data(), rest.size(), 1) : rest.size();
                    ASSERT_GE(next, 1u);
                    ASSERT_LE(next, rest.size());
                    m_pos += next;
                }
                break;
            case ParseStatus::kDamaged:
                // At least one byte must go, or the walk would meet the same damage for ever; at
                // most the unread ones, or m_pos would pass the end of the data.
                ASSERT_GE(p.consumed, 1u);
                ASSERT_LE(p.consumed, rest.size());
                m_pos += p.consumed;
                break;
            case ParseStatus::kSystemHeader: {
                ASSERT_EQ(p.consumed, kSystemHeaderSize);
                ASSERT_LE(p.consumed, rest.size());
                EXPECT_LE(p.system.width, kMaxPictureSide);
                EXPECT_LE(p.system.height, kMaxPictureSide);
                // The stand-alone decoder must accept what ParseBlock accepted; a null output asks
                // for the verdict only.
                EXPECT_TRUE(DecodeSystemHeader(rest.data(), rest.size(), nullptr));
                m_blocks.emplace_back(m_pos, p.consumed);
                m_pos += p.consumed;
                break;
            }
            case ParseStatus::kFrame: {
                ASSERT_EQ(p.consumed, kFrameHeaderSize + p.frame.payloadLength);
                ASSERT_LE(p.consumed, rest.size());
                // The payload is a pointer into the parsed buffer, not a copy, so it is valid only
                // as long as rest is.
                ASSERT_EQ(p.payload, rest.data() + kFrameHeaderSize);
                EXPECT_LE(p.frame.payloadLength, m_maxPayload);
                EXPECT_EQ(Crc32(p.payload, p.frame.payloadLength), p.frame.payloadCrc);
                const int64_t ms = FrameTimeMs(p.frame);
                // The seconds are limited on both sides, while the milliseconds are only added, up
                // to 65535. That is why the upper limit has an allowance and the lower one has
                // none.
                EXPECT_LE(ms, kMaxFrameSeconds * 1000 + 65535);
                EXPECT_GE(ms, -kMaxFrameSeconds * 1000);
                m_blocks.emplace_back(m_pos, p.consumed);
                m_pos += p.consumed;
                break;
            }
            }
        }
    }

    uint32_t m_maxPayload;
    Bytes m_data;
    // Offset of the first byte not yet taken; everything before it was either recorded as a block
    // or skipped.
    size_t m_pos = 0;
    std::vector<std::pair<size_t, size_t>> m_blocks;
};

// Builds the valid inputs: an open and a password-protected system header, six frames, and one
// stream of the open header followed by all the frames. The payloads are drawn from the caller's
// Mutator, so a change here shifts all the damage drawn afterwards.
std::vector<Bytes> StreamCorpus(Mutator &m)
{
    using namespace streamformat;
    std::vector<Bytes> corpus;
    SystemHeader sh;
    sh.width = 352;
    sh.height = 288;
    Bytes stream = MakeSystemHeaderBlock(sh);
    corpus.push_back(stream);
    const uint8_t salt[kSaltSize] = {1, 2, 3, 4, 5, 6, 7, 8};
    SystemHeader locked = sh;
    SetPassword(locked, salt, "pw");
    corpus.push_back(MakeSystemHeaderBlock(locked));
    for (int i = 0; i < 6; ++i) {
        FrameHeader fh;
        fh.sequence = static_cast<uint32_t>(i);
        fh.keyFrame = i % 3 == 0;
        fh.codec = i == 4 ? kCodecG711A : kCodecH264;
        fh.width = 352;
        fh.height = 288;
        // The last frame carries the largest 64-bit time, whose plain conversion to milliseconds
        // would overflow.
        fh.seconds = i == 5 ? INT64_MAX : 1700000000 + i;
        // The third frame can be up to 3000 bytes long, so it can exceed the limit of 1000 that
        // some rounds parse with.
        const Bytes payload = m.Noise(i == 2 ? 3000 : 200);
        const Bytes block = MakeFrameBlock(fh, payload.data(), payload.size());
        corpus.push_back(block);
        stream.insert(stream.end(), block.begin(), block.end());
    }
    corpus.push_back(stream);
    return corpus;
}

// Where the input is cut must not change the outcome. One walk gets it at once, the other in small
// pieces, and both must record the same offsets and lengths.
TEST(ParserRobustness, StreamBlocksWholeOrInPiecesGiveTheSameBlocks)
{
    Mutator m(kSeed);
    const std::vector<Bytes> corpus = StreamCorpus(m);
    for (int round = 0; round < 15000; ++round) {
        const Bytes input = m.Mutate(corpus);
        // About a quarter of the rounds use a limit well below the format's own, so the caller's
        // limit is exercised too.
        const uint32_t maxPayload = m.OneIn(4) ? 1000 : streamformat::kMaxPayloadLength;
        BlockWalk whole(maxPayload), pieces(maxPayload);
        whole.Feed(input);
        whole.Finish();
        for (size_t at = 0; at < input.size();) {
            // A piece has 1 to 64 bytes, or what is left if that is less. It is never empty, so
            // the loop ends; an empty input skips the loop and leaves both walks without blocks.
            const size_t n = std::min(input.size() - at, 1 + m.Below(64));
            pieces.Feed(Bytes(input.begin() + static_cast<ptrdiff_t>(at),
                              input.begin() + static_cast<ptrdiff_t>(at + n)));
            at += n;
        }
        pieces.Finish();
        // The assertions inside Walk return only from Walk, so without this check the rounds would
        // go on after a failure.
        if (::testing::Test::HasFatalFailure())
            FAIL() << "round " << round;
        ASSERT_EQ(whole.Blocks(), pieces.Blocks()) << "round " << round;
    }
}

// Pure noise goes straight to the decoders. Nearly all of it is rejected, so the test is mainly
// about what they read; an accepted header must at least have had its full size.
TEST(ParserRobustness, FrameAndSystemHeaderDecoders)
{
    using namespace streamformat;
    Mutator m(kSeed + 1);
    for (int round = 0; round < 20000; ++round) {
        const Bytes b = m.Noise(64);
        FrameHeader f;
        if (DecodeFrameHeader(b.data(), b.size(), &f)) {
            ASSERT_GE(b.size(), kFrameHeaderSize);
        }
        SystemHeader s;
        if (DecodeSystemHeader(b.data(), b.size(), &s)) {
            ASSERT_GE(b.size(), kSystemHeaderSize);
        }
        // The start offset runs from 0 to one past the size, so starts at and beyond the end are
        // tried as well. The result does not matter here.
        FindNextMagic(b.data(), b.size(), m.Below(b.size() + 2));
        const std::string password(reinterpret_cast<const char *>(b.data()), b.size());
        // As a C string the password ends at the first NUL of the noise, or at the terminator that
        // std::string adds.
        CheckPassword(s, password.c_str());
    }
}

// ---- the vendor protocol ----

TEST(ParserRobustness, WireReaderNeverReadsPastItsInput)
{
    using namespace kestrin;
    Mutator m(kSeed + 2);
    for (int round = 0; round < 20000; ++round) {
        const Bytes b = m.Noise(80);
        // DecodeHeader is given no length, so the caller must make sure a whole header is there.
        if (b.size() >= kHeaderSize) {
            FrameHeader h;
            const bool ok = DecodeHeader(b.data(), &h);
            // Checked in both directions: a header with these four leading bytes is accepted
            // whatever its other fields hold, and one without them is refused.
            ASSERT_EQ(ok, b[0] == 0x4B && b[1] == 0x53 && b[2] == 0x54 && b[3] == 0x52);
        }
        Reader rd(b.data(), b.size());
        // These two variables model the reader: it has consumed taken bytes until its first short
        // read, and from then on has nothing left. Each operation starts by comparing Remaining
        // with the model.
        size_t taken = 0;
        bool failed = false;
        for (int op = 0; op < 12; ++op) {
            const size_t before = rd.Remaining();
            ASSERT_LE(before, b.size());
            ASSERT_EQ(before, failed ? 0 : b.size() - taken);
            size_t want = 0;
            bool ok = true;
            switch (m.Below(5)) {
            case 0:
                want = 1;
                rd.U8();
                break;
            case 1:
                want = 2;
                rd.U16();
                break;
            case 2:
                want = 4;
                rd.U32();
                break;
            case 3: {
                want = m.Below(40);
                // The extra byte keeps the buffer from being empty when want is 0.
                Bytes out(want + 1);
                ok = rd.Bytes(out.data(), want);
                break;
            }
            default: {
                const size_t max = m.Below(64);
                const std::string s = rd.Str(max);
                ASSERT_LE(s.size(), max);
                // A string is a four-byte length and its text, so a text of 5 consumes 9 bytes. If
                // the reader cut a longer text to max and still reported success, Remaining would
                // disagree with the model at the next operation. After a failure the value is not
                // used.
                want = rd.ok() ? 4 + s.size() : SIZE_MAX;
                break;
            }
            }
            // A failure lasts. The remaining operations still run after it, to show that the
            // reader stays empty and yields zeros.
            if (!rd.ok()) {
                failed = true;
                ASSERT_EQ(rd.Remaining(), 0u);
                ASSERT_EQ(rd.U32(), 0u) << "reads after a short read yield zeros";
            } else {
                ASSERT_TRUE(ok);
                ASSERT_LE(want, before);
                taken += want;
            }
        }
    }
}

// Encoding then decoding must return the same fields. The type is any 16-bit number, not only one
// that Msg names, so it has to pass through unchanged.
TEST(ParserRobustness, WireFramesRoundTrip)
{
    using namespace kestrin;
    Mutator m(kSeed + 3);
    for (int round = 0; round < 5000; ++round) {
        const Bytes payload = m.Noise(100);
        const uint16_t type = static_cast<uint16_t>(m.U32());
        const uint32_t seq = m.U32();
        const Bytes frame = EncodeFrame(static_cast<Msg>(type), seq, payload);
        ASSERT_EQ(frame.size(), kHeaderSize + payload.size());
        FrameHeader h;
        ASSERT_TRUE(DecodeHeader(frame.data(), &h));
        EXPECT_EQ(h.type, type);
        EXPECT_EQ(h.seq, seq);
        EXPECT_EQ(h.length, payload.size());
    }
}

// ---- DDNS answers ----

TEST(ParserRobustness, DdnsAnswersThatParseFitTheAnswerRecord)
{
    Mutator m(kSeed + 4);
    const std::vector<std::string> lines = {"FOUND 127.0.0.5 8000 80 8101 9000",
                                            "FOUND ::1 0 0 65535 0",
                                            "NOTFOUND",
                                            "ERROR",
                                            "FERRAND 1",
                                            "FOUND " + std::string(67, '1') + " 1 2 3 4"};
    std::vector<Bytes> corpus;
    for (const std::string &l : lines)
        corpus.emplace_back(l.begin(), l.end());
    for (int round = 0; round < 20000; ++round) {
        const Bytes b = m.Mutate(corpus);
        // Built from a range, so NUL bytes inside the input reach the parser instead of ending the
        // line.
        const std::string line(b.begin(), b.end());
        ferrand::FoundAnswer a;
        // Refusing a damaged line is a proper outcome; only accepted ones have limits to keep.
        if (!ferrand::ParseFound(line, &a))
            continue;
        ASSERT_GE(a.address.size(), 1u);
        ASSERT_LE(a.address.size(), ferrand::kMaxAddressLength) << "round " << round;
        // Where char is signed, bytes from 0x80 up are negative and fail the first comparison;
        // where it is unsigned, they fail the second. Blanks are excluded too, and they are what
        // separates the fields of an answer.
        for (char c : a.address)
            ASSERT_TRUE(c > 0x20 && c < 0x7f) << "round " << round;
        for (int port : {a.defaultPort, a.webPort, a.devicePort, a.mediaPort}) {
            ASSERT_GE(port, 0);
            ASSERT_LE(port, 65535);
        }
        ferrand::FoundAnswer again;
        // What was parsed must survive being formatted and parsed again, or an address accepted
        // here could not be passed on in an answer.
        ASSERT_TRUE(ferrand::ParseFound(ferrand::FormatFound(a), &again));
        EXPECT_EQ(again.address, a.address);
    }
}

// ---- the adapter's conversions of vendor texts and times ----

TEST(ParserRobustness, VendorTextsAndTimes)
{
    Mutator m(kSeed + 5);
    for (int round = 0; round < 20000; ++round) {
        // A fixed field of the vendor's: not necessarily terminated.
        const Bytes field = m.Noise(70);
        // At least one byte, since there must be room for the terminator that is checked through
        // out.back().
        const size_t outSize = 1 + m.Below(80);
        std::vector<char> out(outSize);
        AnsiToUtf8Field(reinterpret_cast<const char *>(field.data()), field.size(), out.data(),
                        out.size());
        // This has to hold before the next line, which reads the output as a C string.
        ASSERT_EQ(out.back(), 0) << "round " << round;
        const std::string text(out.data());
        EXPECT_NO_THROW(Utf82Unicode(text)) << "round " << round;

        // Terminated texts, with the documented room for the output.
        std::string s(field.begin(), field.end());
        // Cuts the text at its first NUL, so that the terminator added below is the only one: the
        // bytes a, NUL, b become the text a.
        s = s.substr(0, std::strlen(s.c_str()));
        std::vector<char> term(s.begin(), s.end());
        term.push_back(0);
        std::vector<char> wide(2 * s.size() + 2);
        AnsiToUtf8(term.data(), wide.data());
        Utf8ToAnsi(term.data(), wide.data());
        IpTextToInt(term.data());
        unsigned short unit = 0;
        // Starts at every byte, not at every character, so the decoder also begins in the middle
        // of multi-byte sequences.
        for (size_t i = 0; i + 1 < term.size(); ++i) {
            const int n = Utf8CharToUnicode(&unit, term.data() + i);
            // A length from 1 up to the text bytes left, without the terminator, or the value 8,
            // which is accepted at any position. At the last byte of a text only 1 and 8 pass.
            ASSERT_TRUE(n == 8 || (n >= 1 && static_cast<size_t>(n) <= term.size() - 1 - i))
                << "round " << round;
        }

        NET_TIME_EX t;
        // Seven fields of four bytes leave no padding, so the loop below fills the whole record.
        static_assert(sizeof t == 28, "seven fields");
        // INT32_MIN + 1899 is the largest year from which the 1900 of struct tm cannot be
        // subtracted in 32 bits.
        static const int32_t kEdges[] = {INT32_MIN, INT32_MIN + 1899, INT32_MAX, -1, 0};
        // Each field is an edge value, any 32-bit number or a number from 0 to 69, with a chance
        // of one third each. The small range gives plausible times as well as ones just outside,
        // such as minute 60.
        for (int32_t *f : {&t.year, &t.month, &t.day, &t.weekday, &t.hour, &t.minute, &t.second})
            *f = m.OneIn(3)   ? kEdges[m.Below(5)]
                 : m.OneIn(2) ? static_cast<int32_t>(m.U32())
                              : static_cast<int32_t>(m.Below(70));
        NetTimeExToTime(&t);
    }
}

// ---- the adapter's conversions of vendor records, through a scripted vendor ----

Mutator *g_vendorBytes = nullptr;

// Fills the buffer four bytes per draw, cutting the last group at size. The fakes below are plain
// functions without a context argument, so they reach the generator through g_vendorBytes, which
// must be set before any of them runs.
void FillRandom(void *buffer, size_t size)
{
    auto *p = static_cast<uint8_t *>(buffer);
    const bool text = g_vendorBytes->OneIn(2); // mostly printable bytes, so that texts run long
    for (size_t i = 0; i < size; i += 4) {
        uint32_t v = g_vendorBytes->U32();
        // In text mode a byte whose low six bits are not zero becomes 0x22 to 0x60. The others
        // stay as drawn, that is 0x00, 0x40, 0x80 or 0xC0, so about one byte in 256 is a NUL.
        for (size_t k = i; k < size && k < i + 4; ++k, v >>= 8)
            p[k] = text && (v & 0x3F) != 0 ? static_cast<uint8_t>(0x21 + (v & 0x3F))
                                           : static_cast<uint8_t>(v);
    }
}

// The reported length runs from 0 to size + 1, so it can claim one byte more than the buffer
// holds. One call in eight fails, with the buffer and the length already written.
int FakeGetConfig(int, int, int, void *buffer, int size, int *returned, int)
{
    if (size > 0)
        FillRandom(buffer, static_cast<size_t>(size));
    *returned = static_cast<int>(g_vendorBytes->Below(static_cast<size_t>(std::max(size, 0)) + 2));
    return g_vendorBytes->OneIn(8) ? 0 : 1;
}

bool FakeQueryList(int, const void *, void *buffer, int size, int)
{
    FillRandom(buffer, static_cast<size_t>(size));
    return true;
}

// No size is passed, so the buffer must have room for a full KESTRIN_BLOCK_SIZE.
bool FakeReadBlock(int, int, void *buffer, int)
{
    FillRandom(buffer, KESTRIN_BLOCK_SIZE);
    return true;
}

// The byte count is anything from 0 to size, so it need not be a whole number of records.
bool FakeSearch(void *buffer, int size, int *bytes, int)
{
    FillRandom(buffer, static_cast<size_t>(size));
    *bytes = static_cast<int>(g_vendorBytes->Below(static_cast<size_t>(size) + 1));
    return true;
}

struct ReadCase
{
    int command;
    int channel;
    int subIndex;
    // The output buffer gets exactly this many bytes, so a conversion that writes more is seen by
    // the address sanitizer.
    size_t size; // the caller's record
};

// The session runs its real conversions while the vendor functions behind it return random bytes.
// Whatever they deliver, the records handed to the caller must be terminated and their counts
// within range.
TEST(ParserRobustness, VendorRecordsOfAnyContentConvertIntoTheirRecords)
{
    Mutator m(kSeed + 6);
    g_vendorBytes = &m;
    KESTRIN_ORDINAL_TABLE table;
    std::memset(&table, 0, sizeof table);
    // The slots hold one generic function type. A call is defined only through a function's own
    // type, so each fake must have the signature the adapter casts its slot to.
    table.slot[10] = reinterpret_cast<void (*)(void)>(&FakeGetConfig);
    table.slot[13] = reinterpret_cast<void (*)(void)>(&FakeQueryList);
    table.slot[37] = reinterpret_cast<void (*)(void)>(&FakeSearch);
    table.slot[59] = reinterpret_cast<void (*)(void)>(&FakeReadBlock);
    OvrelSetVendorTable(&table);

    const ReadCase cases[] = {
        {DEV_CONFIG_CHANNEL_NAME, -1, 0, 32 * sizeof(CHANNEL_NAME_INFO)},
        {DEV_CONFIG_DEVICE_ATTR, 0, 0, sizeof(DEVICE_ATTRIBUTE_INFO)},
        {DEV_CONFIG_DEVICE_ACTION, 0, 0, sizeof(CONFIG_QUERY_LIST)},
        {DEV_CONFIG_NETWORK, 0, 0, sizeof(Zelm_NET_CONFIGURE)},
        {DEV_CONFIG_OVERLAY, -1, 0, sizeof(CONFIG_OVERLAY)},
        {DEV_CONFIG_OVERLAY, 31, 0, sizeof(CONFIG_OVERLAY)},
        {DEV_CONFIG_CHANNEL_TEXT, -1, 0, sizeof(CONFIG_CHANNEL_TEXTS)},
        {DEV_CONFIG_CHANNEL_TEXT2, 5, 0, sizeof(CONFIG_CHANNEL_TEXTS)},
        {DEV_CONFIG_BLOCK45, 0, 0, DEV_CONFIG_BLOCK45_SIZE},
        {DEV_CONFIG_DEVICE_TIME, 0, 0, DEV_CONFIG_DEVICE_TIME_SIZE},
        {DEV_CONFIG_SYSTEM_BLOCK, 0, 0, DEV_CONFIG_SYSTEM_BLOCK_SIZE},
        {DEV_CONFIG_DIGI_CH_TOUR, -1, 0, sizeof(DIGI_CH_TOUR_CONFIG)},
        {DEV_CONFIG_DIGI_CH_TOUR, 31, 0, sizeof(DIGI_CH_TOUR_CONFIG)},
        {DEV_CONFIG_CHANNEL50, -1, 0, DEV_CONFIG_CHANNEL50_SIZE},
        {DEV_CONFIG_BLOCK52, 0, 0, DEV_CONFIG_BLOCK52_SIZE},
        {DEV_CONFIG_SCHEDULE, -1, 0, sizeof(CONFIG_SCHEDULE)},
        {DEV_CONFIG_SCHEDULE_EX, 31, 0, sizeof(CONFIG_SCHEDULE_EX)},
        {DEV_CONFIG_SCHEDULE_EX, -1, 1, sizeof(CONFIG_SCHEDULE_EX)},
        {DEV_CONFIG_SCHEDULE_EX, 0, 2, sizeof(CONFIG_SCHEDULE_EX)},
        {DEV_CONFIG_CHANNEL101, 63, 0, DEV_CONFIG_CHANNEL101_SIZE},
        {DEV_CONFIG_ABILITY, 0, 0, DEV_CONFIG_ABILITY_FLAGS},
        {DEV_CONFIG_ABILITY, 2, 0, DEV_CONFIG_ABILITY_EXT_SIZE},
        {DEV_CONFIG_LISTS, 0, 0, sizeof(CONFIG_LISTS)},
        {DEV_CONFIG_CHANNEL138, 0, 0, DEV_CONFIG_CHANNEL138_SIZE},
        {113, -1, 0, 1680},
    };
    CDeviceSession *session = CDeviceSession::GetInstance();
    // The unary plus turns the lambda, which captures nothing, into a plain function pointer that
    // can be cast. It checks each state list: 32 entries, each 0 or 1.
    session->SetMessageCallback(
        MESSAGE_CALLBACK_DEVICE_MESSAGE,
        reinterpret_cast<void *>(+[](int, int, const char *states, int length, void *) {
            ASSERT_EQ(length, 32);
            for (int i = 0; i < length; ++i)
                ASSERT_LE(static_cast<uint8_t>(states[i]), 1);
        }),
        nullptr);
    uint8_t input[32] = {};
    for (int round = 0; round < 150; ++round) {
        for (const ReadCase &c : cases) {
            Bytes out(c.size, 0);
            // Failed reads are expected, as FakeGetConfig refuses some calls; the content is
            // checked only after a success.
            if (!session->GetDevConfig(5, c.command, c.channel, input, out.data(), 100, c.subIndex,
                                       false))
                continue;
            if (c.command == DEV_CONFIG_CHANNEL_NAME) {
                for (int i = 0; i < 32; ++i)
                    ASSERT_EQ(reinterpret_cast<CHANNEL_NAME_INFO *>(out.data())[i].name[127], 0);
            } else if (c.command == DEV_CONFIG_DEVICE_ATTR) {
                const auto *a = reinterpret_cast<DEVICE_ATTRIBUTE_INFO *>(out.data());
                ASSERT_EQ(a->serial[sizeof a->serial - 1], 0);
                ASSERT_EQ(a->firmware[sizeof a->firmware - 1], 0);
                // A terminator anywhere in the field is enough here, while the two fields above
                // must have one in their last byte.
                ASSERT_NE(std::memchr(a->buildTime, 0, sizeof a->buildTime), nullptr);
            } else if (c.command == DEV_CONFIG_LISTS) {
                const auto *l = reinterpret_cast<CONFIG_LISTS *>(out.data());
                // The counts come from random bytes, so they have to be brought into range for a
                // caller that loops over the lists by them.
                ASSERT_GE(l->count1, 0);
                ASSERT_LE(l->count1, 50);
                ASSERT_GE(l->count2, 0);
                ASSERT_LE(l->count2, 60);
            }
        }
        std::vector<DEVICE_SEARCH_INFO> found(OVREL_SEARCH_MAX);
        // Starts out of range, so a search that succeeds without setting the count fails the check
        // below.
        int count = -1;
        if (session->SearchDevice(found.data(), &count, 10)) {
            ASSERT_GE(count, 0);
            ASSERT_LE(count, OVREL_SEARCH_MAX);
            for (int i = 0; i < count; ++i)
                ASSERT_NE(std::memchr(found[static_cast<size_t>(i)].ip, 0, sizeof found[0].ip),
                          nullptr);
        }
        for (int k = 0; k < 8; ++k) {
            // Values in braces are evaluated from left to right, so the three draws have a fixed
            // order. The middle one stays in 0 to 7 so that the few message kinds are hit often.
            NET_ALARM_MSG msg{static_cast<int32_t>(m.U32()), static_cast<int32_t>(m.Below(8)),
                              static_cast<int32_t>(m.U32())};
            session->OnDeviceMessage(5, &msg);
        }
    }
    // The SDK is shut down while the vendor table is still in place. The table is a local variable
    // and is withdrawn before it ends, and the generator goes last because the fakes use it.
    Ovrel_UnInitSDK();
    OvrelSetVendorTable(nullptr);
    g_vendorBytes = nullptr;
}

} // namespace
