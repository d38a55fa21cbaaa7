// Stream blocks as a live port or a file reader meets them: the block parser walks the bytes
// once whole and once as they arrive in pieces, and both walks must take the same blocks, never
// read outside the bytes given, always make progress, and hand out only blocks whose lengths,
// checksums, picture sizes and times keep the format's limits.
//
// Input: one control byte (bit 0: a small payload limit; bits 1-7: the size of the pieces),
// then the stream.
#include "FuzzCheck.h"
#include "FuzzTarget.h"

#include "StreamFormat.h"

#include <climits>
#include <utility>

namespace {

using Bytes = std::vector<uint8_t>;
using namespace streamformat;

class BlockWalk
{
public:
    explicit BlockWalk(uint32_t maxPayload) : m_maxPayload(maxPayload) {}

    void Feed(const uint8_t *data, size_t size)
    {
        m_data.insert(m_data.end(), data, data + size);
        Walk(false);
    }
    void Finish() { Walk(true); }
    const std::vector<std::pair<size_t, size_t>> &Blocks() const { return m_blocks; }

private:
    void Walk(bool atEnd)
    {
        while (m_pos < m_data.size()) {
            // Exactly the unread bytes: a read past them is a read past the allocation.
            const Bytes rest(m_data.begin() + static_cast<std::ptrdiff_t>(m_pos), m_data.end());
            const ParsedBlock p = ParseBlock(rest.data(), rest.size(), m_maxPayload);
            switch (p.status) {
            case ParseStatus::kNeedMore: {
                FUZZ_CHECK(p.consumed == 0);
                if (!atEnd)
                    return;
                const size_t next =
                    rest.size() > 1 ? FindNextMagic(rest.data(), rest.size(), 1) : rest.size();
                FUZZ_CHECK(next >= 1 && next <= rest.size());
                m_pos += next;
                break;
            }
            case ParseStatus::kDamaged:
                FUZZ_CHECK(p.consumed >= 1 && p.consumed <= rest.size());
                m_pos += p.consumed;
                break;
            case ParseStatus::kSystemHeader:
                FUZZ_CHECK(p.consumed == kSystemHeaderSize && p.consumed <= rest.size());
                FUZZ_CHECK(p.system.width <= kMaxPictureSide && p.system.height <= kMaxPictureSide);
                FUZZ_CHECK(DecodeSystemHeader(rest.data(), rest.size(), nullptr));
                CheckPassword(p.system, "password");
                m_blocks.emplace_back(m_pos, p.consumed);
                m_pos += p.consumed;
                break;
            case ParseStatus::kFrame: {
                FUZZ_CHECK(p.consumed == kFrameHeaderSize + p.frame.payloadLength);
                FUZZ_CHECK(p.consumed <= rest.size());
                FUZZ_CHECK(p.payload == rest.data() + kFrameHeaderSize);
                FUZZ_CHECK(p.frame.payloadLength <= m_maxPayload);
                FUZZ_CHECK(Crc32(p.payload, p.frame.payloadLength) == p.frame.payloadCrc);
                const int64_t ms = FrameTimeMs(p.frame);
                FUZZ_CHECK(ms <= kMaxFrameSeconds * 1000 + 65535 && ms >= -kMaxFrameSeconds * 1000);
                m_blocks.emplace_back(m_pos, p.consumed);
                m_pos += p.consumed;
                break;
            }
            }
        }
    }

    uint32_t m_maxPayload;
    Bytes m_data;
    size_t m_pos = 0;
    std::vector<std::pair<size_t, size_t>> m_blocks;
};

std::string AsText(const Bytes &b)
{
    return std::string(b.begin(), b.end());
}

} // namespace

void FuzzSetUp()
{}

std::vector<std::string> FuzzSeeds()
{
    SystemHeader sh;
    sh.width = 352;
    sh.height = 288;
    Bytes stream = MakeSystemHeaderBlock(sh);
    std::vector<std::string> seeds;
    const uint8_t salt[kSaltSize] = {1, 2, 3, 4, 5, 6, 7, 8};
    SystemHeader locked = sh;
    SetPassword(locked, salt, "password");
    seeds.push_back('\x10' + AsText(MakeSystemHeaderBlock(locked)));
    for (int i = 0; i < 6; ++i) {
        FrameHeader fh;
        fh.sequence = static_cast<uint32_t>(i);
        fh.keyFrame = i % 3 == 0;
        fh.codec = i == 4 ? kCodecG711A : kCodecH264;
        fh.width = 352;
        fh.height = 288;
        fh.seconds = i == 5 ? INT64_MAX : 1700000000 + i;
        Bytes payload(i == 2 ? 1500 : 60);
        for (size_t k = 0; k < payload.size(); ++k)
            payload[k] = static_cast<uint8_t>(k * 7 + i);
        const Bytes block = MakeFrameBlock(fh, payload.data(), payload.size());
        seeds.push_back('\x20' + AsText(block));
        stream.insert(stream.end(), block.begin(), block.end());
    }
    seeds.push_back('\x06' + AsText(stream));
    seeds.push_back('\x01' + AsText(stream));
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint32_t maxPayload = (data[0] & 1) ? 1000 : kMaxPayloadLength;
    const size_t piece = 1 + (data[0] >> 1);
    ++data;
    --size;
    BlockWalk whole(maxPayload), pieces(maxPayload);
    whole.Feed(data, size);
    whole.Finish();
    for (size_t at = 0; at < size; at += piece)
        pieces.Feed(data + at, std::min(piece, size - at));
    pieces.Finish();
    FUZZ_CHECK(whole.Blocks() == pieces.Blocks());
    return 0;
}
