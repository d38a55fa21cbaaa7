// Media connections of the simulated devices: a live stream (system header, then the blocks of
// its source, numbered per session, audio only while the client asks for it) or a talk session
// (every packet's framing is checked, its audio comes back as A-law or mu-law).
#include "MediaSource.h"
#include "Recordings.h"

#include "kestrin.h"
#include "kestrin_wire.h"

#include <poll.h>

#include <cmath>
#include <cstdio>

using namespace kestrin;

namespace devsim {

namespace {

constexpr int kSendTimeoutMs = 2000;
constexpr int kAliveCheckMs = 100;
constexpr size_t kTalkMax = 4096;
constexpr size_t kTalkHead = 8;

// A closed or failed connection also makes poll return a positive count, so the caller goes on to
// RecvFrame and learns of it there. A timeout or an interrupted poll gives false, and the caller's
// loop simply comes round again.
bool Readable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0;
}

// The lock is held for the whole frame, so that frames from other users of the same lock can't be
// mixed into it.
bool Send(int fd, std::mutex &writeLock, Msg type, const std::vector<uint8_t> &payload)
{
    std::lock_guard<std::mutex> g(writeLock);
    return SendFrame(fd, type, 0, payload, kSendTimeoutMs);
}

// A talk packet: 00 00 01 F0, codec, 0x02, payload length (LE), payload; at most 4096 bytes.
bool CheckTalkPacket(const std::vector<uint8_t> &p, uint8_t *codec)
{
    // The minimum size comes first because the tests below index the first eight bytes. The
    // maximum covers head and payload together, which leaves at most 4088 bytes of audio.
    if (p.size() < kTalkHead || p.size() > kTalkMax)
        return false;
    if (p[0] != 0 || p[1] != 0 || p[2] != 1 || p[3] != 0xF0 || p[5] != 0x02)
        return false;
    if (p[4] != 0x07 && p[4] != 0x0C && p[4] != 0x0E && p[4] != 0x0A)
        return false;
    // The stated length must match exactly: a packet of 168 bytes has to carry 160, that is 0xA0
    // then 0x00. A head with length 0 and nothing after it passes.
    size_t length = static_cast<size_t>(p[6] | (p[7] << 8));
    if (length != p.size() - kTalkHead)
        return false;
    *codec = p[4];
    return true;
}

// The audio of a talk packet as the device plays it back: G.711 as it came, PCM (each byte
// carried with 0x80 added) turned into A-law. Returns the data type of the echo.
int EchoAudio(uint8_t codec, const uint8_t *data, size_t n, std::vector<uint8_t> *out)
{
    // The caller reuses one buffer for all packets, and the PCM cases append to it, so the
    // previous echo has to go first.
    out->clear();
    switch (codec) {
    case 0x0E:
        out->assign(data, data + n);
        return streamformat::kDataTalkG711A;
    case 0x0A:
        out->assign(data, data + n);
        return streamformat::kDataTalkG711U;
    case 0x07:
        for (size_t i = 0; i < n; ++i)
            out->push_back(
                LinearToAlaw(static_cast<int16_t>(static_cast<int8_t>(data[i] - 0x80) * 256)));
        return streamformat::kDataTalkG711A;
    default: // 0x0C, 16 bits little-endian
        // Two bytes make one sample and one A-law byte, so 320 bytes echo as 160. The bytes 0x80
        // 0x90 become 0x00 0x10, the sample 0x1000 or 4096. The bound i + 1 < n leaves out an odd
        // last byte.
        for (size_t i = 0; i + 1 < n; i += 2) {
            uint8_t lo = static_cast<uint8_t>(data[i] - 0x80),
                    hi = static_cast<uint8_t>(data[i + 1] - 0x80);
            out->push_back(LinearToAlaw(static_cast<int16_t>(lo | (hi << 8))));
        }
        return streamformat::kDataTalkG711A;
    }
}

// Expands one G.711 A-law byte. The XOR undoes the inversion of alternate bits on the line; then
// bit 7 is the sign (set for positive), three bits the segment and four the step. 0xD5 becomes
// 0x80 and gives 8, the smallest positive value; 0xAA becomes 0xFF and gives 504 << 6 = 32256.
int16_t AlawToLinear(uint8_t a)
{
    a ^= 0x55;
    int t = (a & 0x0F) << 4;
    int segment = (a & 0x70) >> 4;
    t += segment == 0 ? 8 : 0x108;
    if (segment > 1)
        t <<= segment - 1;
    return static_cast<int16_t>((a & 0x80) ? t : -t);
}

// Expands one G.711 mu-law byte, which travels with all bits inverted. The bias 0x84 is added
// before the shift and taken off after it: 0xFF becomes 0 and gives 0x84 - 0x84 = 0, while 0x00
// becomes 0xFF and gives 132 - (252 << 7) = -32124.
int16_t UlawToLinear(uint8_t u)
{
    u = static_cast<uint8_t>(~u);
    int t = (((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
    return static_cast<int16_t>((u & 0x80) ? 0x84 - t : t - 0x84);
}

// Listens to a talk as the device's speaker would play it and says, each second, how loud it is
// and at what pitch (zero crossings), so that a demo shows the operator was heard.
class TalkListener
{
public:
    // Keeps a reference to the peer, which must outlive the listener.
    explicit TalkListener(const MediaPeer &peer) : m_peer(peer) {}

    void Hear(uint8_t codec, const uint8_t *data, size_t n)
    {
        // Without a report callback nothing is decoded. Add relies on this check, as it calls the
        // callback without testing it.
        if (!m_peer.talkReport)
            return;
        switch (codec) {
        case 0x0E:
        case 0x0A:
            for (size_t i = 0; i < n; ++i)
                Add(codec == 0x0E ? AlawToLinear(data[i]) : UlawToLinear(data[i]));
            break;
        case 0x07: // 8-bit unsigned, carried with 0x80 added
            for (size_t i = 0; i < n; ++i)
                Add(static_cast<int16_t>((static_cast<uint8_t>(data[i] - 0x80) - 128) * 256));
            break;
        default: // 0x0C: 16 bits little-endian, each byte carried with 0x80 added
            for (size_t i = 0; i + 1 < n; i += 2)
                Add(static_cast<int16_t>(static_cast<uint8_t>(data[i] - 0x80) |
                                         (static_cast<uint8_t>(data[i + 1] - 0x80) << 8)));
            break;
        }
    }

private:
    static constexpr int kRate = 8000;

    // Gathers 8000 samples, one second at 8 kHz, then reports and starts afresh. A talk that ends
    // within a window gives no report for that part. Time is counted in samples, not by the clock,
    // so pauses between packets don't count.
    void Add(int16_t s)
    {
        m_energy += double(s) * s;
        // A change of sign is one crossing. The first sample of a window has no predecessor in it
        // and is not compared. A tone has two crossings per period, so 800 in a window are
        // reported as about 400 Hz.
        if (m_count > 0 && (m_last < 0) != (s < 0))
            ++m_crossings;
        m_last = s;
        if (++m_count < kRate)
            return;
        const double rms = std::sqrt(m_energy / m_count);
        char line[160];
        // Below 100, about -50 dBFS, the pitch would mean little; the branch also keeps a zero
        // level away from log10. A level of 3277 is reported as -20 dBFS.
        if (rms < 100)
            std::snprintf(line, sizeof line, "device %d hears the talk: silence", m_peer.device);
        else
            std::snprintf(line, sizeof line, "device %d hears the talk: %.0f dBFS, about %d Hz",
                          m_peer.device, 20 * std::log10(rms / 32768), m_crossings / 2);
        m_peer.talkReport(line);
        m_energy = 0;
        m_count = 0;
        m_crossings = 0;
    }

    const MediaPeer &m_peer;
    double m_energy = 0;
    int m_count = 0;
    int m_crossings = 0;
    int16_t m_last = 0;
};

// Runs one live session until the device stops, the login ends, or a receive or send fails. Until
// MediaStart arrives there is no sink and only control messages are handled. Once subscribed, each
// turn looks for a control message and otherwise forwards one block from the sink.
void ServeLive(MediaHub &hub, int fd, std::mutex &writeLock, const MediaPeer &peer,
               const SourceKey &key, const std::function<bool()> &alive)
{
    const MediaFormat &format = key.stream == 0 ? peer.main : peer.sub;
    std::shared_ptr<MediaSink> sink;
    bool audio = false;
    uint32_t sequence = 0;
    int64_t nextCheck = NowMs() + kAliveCheckMs;
    while (!peer.stopping->load()) {
        if (NowMs() >= nextCheck) {
            if (!alive())
                break; // the login this stream belongs to has ended
            nextCheck = NowMs() + kAliveCheckMs;
        }
        // Before the start the loop waits here for up to 50 ms. Once streaming it only peeks,
        // because the waiting then happens in Pop; a wait here would delay every block.
        if (Readable(fd, sink ? 0 : 50)) {
            FrameHeader h;
            std::vector<uint8_t> payload;
            if (!RecvFrame(fd, &h, &payload, 5000))
                break;
            // Only the first MediaStart counts. A second one would subscribe another sink and lose
            // the one held, so it is ignored.
            if (h.type == static_cast<uint16_t>(Msg::MediaStart) && !sink) {
                peer.record(h.type, key.stream, key.channel, nullptr, 0);
                sink = hub.Subscribe(key, format);
                if (!sink)
                    break;
                streamformat::SystemHeader sh;
                // Rounded down to even just as the encoder does in MediaSource::Open, so the
                // header states the size really encoded: 641 becomes 640.
                sh.width = static_cast<uint16_t>(format.width & ~1);
                sh.height = static_cast<uint16_t>(format.height & ~1);
                sh.frameRate = static_cast<uint16_t>(format.fps);
                sh.videoCodec = streamformat::kCodecH264;
                sh.audioCodec = streamformat::kCodecG711A;
                sh.flags = streamformat::kFlagHasAudio;
                if (!peer.decodePassword.empty()) {
                    uint8_t salt[streamformat::kSaltSize];
                    for (size_t i = 0; i < sizeof salt; ++i)
                        salt[i] = static_cast<uint8_t>(0x5A ^ (i * 37) ^ key.channel);
                    streamformat::SetPassword(sh, salt, peer.decodePassword.c_str());
                }
                Writer w;
                w.I32(streamformat::kDataSystemHeader);
                auto block = streamformat::MakeSystemHeaderBlock(sh);
                w.Bytes(block.data(), block.size());
                // The system header goes out before any block is popped, so it is the first media
                // data the client gets.
                if (!Send(fd, writeLock, Msg::MediaData, w.Data()))
                    break;
            } else if (h.type == static_cast<uint16_t>(Msg::MediaAudio)) {
                // The switch also works before MediaStart. A message too short to hold the byte
                // leaves the setting as it was.
                Reader rd(payload);
                uint8_t on = rd.U8();
                if (rd.ok())
                    audio = on != 0;
                peer.record(h.type, on, key.channel, payload.data(), payload.size());
            }
            // Control messages already waiting are all handled before the next block is sent.
            continue;
        }
        if (!sink)
            continue;
        BlockPtr block;
        if (!sink->Pop(&block, 20))
            continue;
        // The sink receives audio in any case. Unwanted blocks are popped and dropped here, before
        // numbering, so they leave no gap in the sequence.
        if (block->dataType == streamformat::kDataAudioFrame && !audio)
            continue;
        // The block is shared by all sessions watching the source, so the session's own number
        // goes into a copy of the header and the block stays untouched.
        streamformat::FrameHeader header = block->header;
        header.sequence = sequence++;
        Writer w;
        w.Data().reserve(4 + streamformat::kFrameHeaderSize + block->payload.size());
        w.I32(block->dataType);
        uint8_t head[streamformat::kFrameHeaderSize];
        streamformat::EncodeFrameHeader(header, head);
        w.Bytes(head, sizeof head).Bytes(block->payload.data(), block->payload.size());
        if (!Send(fd, writeLock, Msg::MediaData, w.Data()))
            break;
    }
    // Every way out of the loop leads here. If the sink stayed subscribed, the encoder would keep
    // running for a session that is gone.
    if (sink)
        hub.Unsubscribe(key, sink);
}

// Answers each valid talk packet with its echo, in order, until the device stops, the login ends
// or the connection fails. Frames of other types are ignored, and a packet with wrong framing is
// recorded and dropped without ending the talk.
void ServeTalk(int fd, std::mutex &writeLock, const MediaPeer &peer,
               const std::function<bool()> &alive)
{
    int64_t nextCheck = NowMs() + kAliveCheckMs;
    std::vector<uint8_t> echo;
    TalkListener listener(peer);
    while (!peer.stopping->load()) {
        if (NowMs() >= nextCheck) {
            if (!alive())
                break;
            nextCheck = NowMs() + kAliveCheckMs;
        }
        // The 50 ms limit keeps the stop flag and the login check alive while the operator is
        // silent.
        if (!Readable(fd, 50))
            continue;
        FrameHeader h;
        std::vector<uint8_t> payload;
        if (!RecvFrame(fd, &h, &payload, 5000))
            break;
        if (h.type != static_cast<uint16_t>(Msg::TalkData))
            continue;
        uint8_t codec = 0;
        bool ok = CheckTalkPacket(payload, &codec);
        // command: the codec byte, or -1 for a packet whose framing is wrong (dropped).
        peer.record(h.type, ok ? codec : -1, 0, payload.data(), payload.size());
        if (!ok)
            continue;
        listener.Hear(codec, payload.data() + kTalkHead, payload.size() - kTalkHead);
        int type = EchoAudio(codec, payload.data() + kTalkHead, payload.size() - kTalkHead, &echo);
        Writer w;
        // The reply is one byte with the data type of the echo, then the audio. The type can
        // differ from the codec received, since PCM comes back as A-law.
        w.U8(static_cast<uint8_t>(type)).Bytes(echo.data(), echo.size());
        if (!Send(fd, writeLock, Msg::TalkData, w.Data()))
            break;
    }
}

} // namespace

// Reads the open request (digest, kind, channel, stream, then a structure for playback and
// download), decides on it and serves it on the calling thread until the session ends.
void ServeMedia(MediaHub &hub, int fd, std::mutex &writeLock, const MediaPeer &peer,
                const uint8_t *nonce, const std::vector<uint8_t> &openPayload)
{
    Reader rd(openPayload);
    uint8_t digest[kDigestSize];
    rd.Bytes(digest, sizeof digest);
    int32_t kind = rd.I32();
    int32_t channel = rd.I32();
    int32_t stream = rd.I32();
    // Recorded before any check, so refused requests show up as well.
    peer.record(static_cast<uint16_t>(Msg::MediaOpen), kind, channel,
                reinterpret_cast<const uint8_t *>(&stream), sizeof stream);
    // Filled by authorize in the chain below: an empty function means the login was refused,
    // otherwise it is asked again throughout the session whether that login still holds. The chain
    // stops at the first match, so a request with a wrong digest learns nothing about channels or
    // support.
    std::function<bool()> alive;
    int result = 0;
    if (!rd.ok())
        result = KESTRIN_ERR_PROTOCOL;
    else if (!(alive = peer.authorize(nonce, digest)))
        result = KESTRIN_ERR_PASSWORD;
    else if (kind == kMediaLive &&
             (channel < 0 || channel >= peer.channels || (stream != 0 && stream != 1)))
        result = KESTRIN_ERR_PARAM;
    else if (kind == kMediaTalk && peer.talkChannels <= 0)
        result = KESTRIN_ERR_UNSUPPORTED;
    else if (kind == kMediaPlayback && (channel < 0 || channel >= peer.channels ||
                                        rd.Remaining() != sizeof(NET_PLAYBACK_REQ)))
        result = KESTRIN_ERR_PARAM;
    else if (kind == kMediaDownload && rd.Remaining() != sizeof(NET_RECORD_FILE))
        result = KESTRIN_ERR_PARAM;
    else if (kind < kMediaLive || kind > kMediaDownload ||
             ((kind == kMediaPlayback || kind == kMediaDownload) && !peer.records))
        result = KESTRIN_ERR_UNSUPPORTED;
    // For playback and download the structure is read only after its exact size has been checked.
    // Their own functions take over from here, which is why this one returns without sending a
    // reply.
    if (result == 0 && kind == kMediaPlayback) {
        NET_PLAYBACK_REQ req;
        rd.Bytes(&req, sizeof req);
        ServePlayback(*peer.records, fd, writeLock, peer.device, channel, req, alive,
                      *peer.stopping);
        return;
    }
    if (result == 0 && kind == kMediaDownload) {
        NET_RECORD_FILE file;
        rd.Bytes(&file, sizeof file);
        ServeDownload(*peer.records, fd, writeLock, peer.device, file, alive, *peer.stopping);
        return;
    }
    Writer w;
    w.I32(result);
    // Only refused playbacks and downloads get this far; their reply has a second number after the
    // result, set to 0.
    if (kind == kMediaPlayback || kind == kMediaDownload)
        w.I32(0);
    // The reply is sent for a refusal too, as the send is evaluated first. On success it precedes
    // all media frames.
    if (!Send(fd, writeLock, Msg::MediaReply, w.Data()) || result != 0)
        return;
    if (kind == kMediaLive)
        ServeLive(hub, fd, writeLock, peer, SourceKey{peer.device, channel, stream}, alive);
    else
        ServeTalk(fd, writeLock, peer, alive);
}

} // namespace devsim
