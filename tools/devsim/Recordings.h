// Recordings of the simulated devices: a list of recordings and pictures per device with their
// channel, type and time span, the search over it, and their contents. A recording is video of
// its whole span at the picture size and frame rate of the channel's main stream: every second
// the test picture of the channel with the recorded date and time drawn into it, encoded as a key
// frame with the live stream's x264 preset and quality, followed by pictures that repeat it (made
// once per channel), so a second costs one picture to encode. Nothing is kept: a playback or a
// download makes the seconds it sends as it sends them. Each second's key frame is padded to a
// size fixed per channel, so the size of a recording is known without making it, and its bytes
// are the same every time they are made. A picture is a JPEG of the test picture at its own time.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devsim.h"

namespace devsim {

// How a device's recordings and pictures look: its main stream's picture and encoder settings.
struct RecordFormat
{
    int width = 352;
    int height = 288;
    int fps = 25;
    std::string preset = "ultrafast";
    int quality = 28; // x264 quantiser of the pictures
};

// What every second of a channel's recordings shares: the pictures that repeat the second's key
// frame and the size its key frame is padded to. Made once per channel.
struct ChannelVideo;

// Makes the seconds of one channel's recordings, one after the other (one per playback or
// download; a session's own encoder, so that the bytes follow from the seconds asked for).
class SecondMaker
{
public:
    SecondMaker(std::shared_ptr<const ChannelVideo> video, int device, int channel);
    ~SecondMaker();
    SecondMaker(const SecondMaker &) = delete;
    SecondMaker &operator=(const SecondMaker &) = delete;

    // One frame block (frame header and payload) of a second, in order: a key frame, then the
    // repeats. Sequence numbers count on from *sequence.
    struct Block
    {
        bool key = false;
        std::vector<uint8_t> bytes;
    };
    // The blocks of second t; false when the encoder fails.
    bool Second(int64_t t, uint32_t *sequence, std::vector<Block> *out);
    // The system header block of the recordings.
    std::vector<uint8_t> SystemHeader() const;

private:
    struct Encoder;
    std::vector<uint8_t> KeyFrame(int64_t t);
    std::shared_ptr<const ChannelVideo> m_video;
    int m_device;
    int m_channel;
    std::unique_ptr<Encoder> m_encoder;
    std::unique_ptr<Encoder> m_fallback; // a coarser one, for a picture beyond the padded size
};

class RecordStore
{
public:
    // The format of a device's recordings (the default until set).
    void SetFormat(int device, const RecordFormat &format);
    RecordFormat Format(int device) const;

    // Adds a recording or picture; returns its name (generated when empty).
    std::string Add(int device, Recording r);
    // Forgets an entry (as a recorder that overwrote it); false when there is none of that name.
    bool Remove(int device, const std::string &name);
    // Entries of a channel and search type that end at or after start and begin at or before end,
    // by start time, at most `max`. Search types: 0 every recording, 1-4 recordings of that type,
    // 9 (or 10) every picture, 11-14 pictures of that type; others find nothing.
    std::vector<Recording> Find(int device, int channel, int type, int64_t start, int64_t end,
                                size_t max) const;
    bool Get(int device, const std::string &name, Recording *out) const;
    // Every entry of a device's channel (-1: every channel), by start time.
    std::vector<Recording> List(int device, int channel) const;
    // The bytes of an entry: a recording's system header and frame blocks, a picture's JPEG.
    // Whole, for small entries (tests); downloads make them piece by piece (Maker).
    std::vector<uint8_t> Content(int device, const Recording &r);
    size_t ContentSize(int device, const Recording &r);
    // A picture's JPEG.
    std::vector<uint8_t> Picture(int device, const Recording &r);
    // A maker of a channel's seconds; null when the encoder cannot be opened.
    std::unique_ptr<SecondMaker> Maker(int device, int channel);

    // Where the playback sessions report the controls they receive (device, message type, code,
    // channel, body), so that tests can read them back.
    using Recorder = std::function<void(int, uint16_t, int32_t, int32_t, const uint8_t *, size_t)>;
    void SetRecorder(Recorder recorder);
    void Note(int device, uint16_t type, int32_t command, int32_t channel, const uint8_t *body,
              size_t n) const;

private:
    std::shared_ptr<const ChannelVideo> VideoOf(int device, int channel);

    mutable std::mutex m_lock;
    std::mutex m_makeLock; // one channel's shared part made at a time
    std::map<int, std::vector<Recording>> m_recordings;
    std::map<int, RecordFormat> m_formats;
    std::map<std::pair<int, int>, std::shared_ptr<const ChannelVideo>> m_videos;
    Recorder m_recorder;
    int m_next = 1;
};

// True for the types of pictures (11 alarm, 12 motion, 13 normal, 14 manual).
inline bool IsPictureType(int type)
{
    return type > 10 && type <= 14;
}

// The entries of one channel on the local day that starts at `midnight` (the next day starting at
// `nextMidnight`): back-to-back recordings of segmentMinutes from 00:10, most of them normal, some
// of them motion, alarm or manual recordings by a fixed pattern of the channel, the last one from
// 23:50 over midnight to 00:10; and one picture of the same type a few seconds into every motion,
// alarm and manual recording. The same arguments always give the same list.
std::vector<Recording> DaySchedule(int channel, int64_t midnight, int64_t nextMidnight,
                                   int segmentMinutes);
// The local midnight of `day` days after the date "YYYY-MM-DD" (or, when the text is empty, after
// the day of `now`); -1 for a malformed date.
int64_t LocalMidnight(const std::string &date, int64_t now, int day);

// The device's answer to a file search (a ConfigData payload).
std::vector<uint8_t> FindFileAnswer(RecordStore &store, int device,
                                    const std::vector<uint8_t> &payload);
// Media connections that play a time span of a channel or download one recording. Both send as
// fast as the client takes the data (a playback's pace is the client's: it stops reading while
// its buffer is full), and wait for it without a limit while the login lasts.
void ServePlayback(RecordStore &store, int fd, std::mutex &writeLock, int device, int channel,
                   const NET_PLAYBACK_REQ &req, const std::function<bool()> &alive,
                   const std::atomic<bool> &stopping);
void ServeDownload(RecordStore &store, int fd, std::mutex &writeLock, int device,
                   const NET_RECORD_FILE &file, const std::function<bool()> &alive,
                   const std::atomic<bool> &stopping);

} // namespace devsim
