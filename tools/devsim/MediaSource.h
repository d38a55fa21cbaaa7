// Media of the simulated devices: a moving test picture per (device, channel, stream), encoded
// once with libx264 as the stream's encoding says and handed to every session that watches it, with G.711 A-law audio; and the
// media connections (live streams and talk) that carry it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "StreamFormat.h"
#include "devsim.h"

namespace devsim {

struct MediaFormat
{
    int width = 352;
    int height = 288;
    int fps = 25;
    StreamEncoding encoding;
};

// One encoded block, shared by every session that watches its source; each session numbers the
// blocks it sends itself.
struct MediaBlock
{
    int dataType = streamformat::kDataVideoFrame; // or kDataAudioFrame
    streamformat::FrameHeader header;
    std::vector<uint8_t> payload;
};
using BlockPtr = std::shared_ptr<const MediaBlock>;

// The queue of one watching session. It starts at a key frame; a session that falls too far
// behind loses its queue and starts again at the next key frame, so it never sees a picture whose
// references are missing.
class MediaSink
{
public:
    static constexpr size_t kCapacity = 64;
    // False when the sink waits for a key frame and the source should make one soon.
    bool Push(const BlockPtr &block);
    // Waits up to timeoutMs for the next block.
    bool Pop(BlockPtr *out, int timeoutMs);

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::deque<BlockPtr> m_queue;
    bool m_needKey = true;
};

struct SourceKey
{
    int device = 0;
    int channel = 0;
    int stream = 0; // 0 main, 1 sub
    bool operator<(const SourceKey &o) const
    {
        if (device != o.device)
            return device < o.device;
        if (channel != o.channel)
            return channel < o.channel;
        return stream < o.stream;
    }
};

class MediaSource;

// The running sources. A source starts with its first session and stops with its last.
class MediaHub
{
public:
    MediaHub() = default;
    ~MediaHub();
    MediaHub(const MediaHub &) = delete;
    MediaHub &operator=(const MediaHub &) = delete;

    // Null when the encoder cannot be opened.
    std::shared_ptr<MediaSink> Subscribe(const SourceKey &key, const MediaFormat &format);
    void Unsubscribe(const SourceKey &key, const std::shared_ptr<MediaSink> &sink);
    // The next picture of a running source is a key frame.
    void ForceKeyFrame(const SourceKey &key);
    // Sources that are encoding now.
    int Running() const;
    // Frames encoded so far by all sources.
    long EncodedFrames() const { return m_encoded; }
    void StopAll();
    // Where the camera of a channel looks (its PTZ view, in picture pixels); false while it was
    // never steered. Set before any source runs.
    using ViewFn = std::function<bool(int device, int channel, std::pair<int, int> *view)>;
    void SetView(ViewFn view) { m_view = std::move(view); }

private:
    ViewFn m_view;
    mutable std::mutex m_lock;
    std::map<SourceKey, std::shared_ptr<MediaSource>> m_sources;
    std::atomic<long> m_encoded{0};
    friend class MediaSource;
};

class RecordStore;

// What a media connection needs from its device.
struct MediaPeer
{
    RecordStore *records = nullptr;
    int device = 0;
    int channels = 0;
    int talkChannels = 0;
    MediaFormat main;
    MediaFormat sub;
    std::string decodePassword; // live streams need it when not empty
    // The liveness test of the login whose token the digest proves; empty when none matches.
    std::function<std::function<bool()>(const uint8_t *nonce, const uint8_t *digest)> authorize;
    // Records a received message for tests (type, command, channel, body).
    std::function<void(uint16_t, int32_t, int32_t, const uint8_t *, size_t)> record;
    // Says what a talk sounds like, once a second (Options::talkReport); may be empty.
    std::function<void(const std::string &)> talkReport;
    const std::atomic<bool> *stopping = nullptr;
};

// Serves one media connection whose first frame was a MediaOpen; returns when the connection
// ends. writeLock guards writes to fd.
void ServeMedia(MediaHub &hub, int fd, std::mutex &writeLock, const MediaPeer &peer,
                const uint8_t *nonce, const std::vector<uint8_t> &openPayload);

// The test picture (luma only): a moving pattern, the device and channel numbers, the time of day
// (left out with clock false). With a view (a camera that was steered) the block moves with the
// scene, which gets a grid of marks and a cross, all seen from that view; without one the
// picture stays as cheap to encode as it is.
void DrawTestPicture(uint8_t *luma, int stride, int width, int height, int device, int channel,
                     int frame, int64_t unixSeconds, bool clock = true,
                     const std::pair<int, int> *view = nullptr);

// The recorded date and time of a recording's picture, "YYYY-MM-DD HH:MM:SS" in local time, where
// the test picture shows the live time (see ReadRecordedTime); or any text of those glyphs.
void DrawRecordedTime(uint8_t *luma, int stride, int width, int height, int64_t unixSeconds);
void DrawRecordedText(uint8_t *luma, int stride, int width, int height, const char *text);

// G.711 A-law of one 16-bit sample.
uint8_t LinearToAlaw(int16_t sample);

} // namespace devsim
