// Recordings of the simulated devices: a list of recordings and pictures per device with their
// channel, type and time span, the search over it, and their contents. Every recording of a
// channel holds the same short clip (the test picture at 176x144, 10 pictures a second, made once
// per channel with libx264), its blocks stamped with times spread over the recording's span; a
// picture is a JPEG of the test picture at its own time. So the bytes of an entry are fixed from
// the moment it is listed.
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

class RecordStore {
public:
    static constexpr int kClipWidth = 176;
    static constexpr int kClipHeight = 144;
    static constexpr int kClipFps = 10;
    static constexpr int kClipFrames = 40;

    static constexpr int kPictureWidth = 352;
    static constexpr int kPictureHeight = 288;

    // Adds a recording or picture; returns its name (generated when empty).
    std::string Add(int device, Recording r);
    // Entries of a channel and search type that end at or after start and begin at or before end,
    // by start time, at most `max`. Search types: 0 every recording, 1-4 recordings of that type,
    // 9 (or 10) every picture, 11-14 pictures of that type; others find nothing.
    std::vector<Recording> Find(int device, int channel, int type, int64_t start, int64_t end, size_t max) const;
    bool Get(int device, const std::string& name, Recording* out) const;
    // Every entry of a device's channel (-1: every channel), by start time.
    std::vector<Recording> List(int device, int channel) const;
    // The bytes of an entry: a recording's system header and frame blocks, a picture's JPEG.
    std::vector<uint8_t> Content(int device, const Recording& r);
    size_t ContentSize(int device, const Recording& r);

    // Where the playback sessions report the controls they receive (device, message type, code,
    // channel, body), so that tests can read them back.
    using Recorder = std::function<void(int, uint16_t, int32_t, int32_t, const uint8_t*, size_t)>;
    void SetRecorder(Recorder recorder);
    void Note(int device, uint16_t type, int32_t command, int32_t channel, const uint8_t* body, size_t n) const;

    // One block of a recording with its time (for playback).
    struct TimedBlock {
        int dataType;
        bool key;
        int64_t seconds;
        std::vector<uint8_t> block; // frame header and payload, sequence to be set by the sender
    };
    std::vector<TimedBlock> Blocks(int device, const Recording& r);

private:
    struct Clip {
        std::vector<std::vector<uint8_t>> frames;
        std::vector<bool> keys;
    };
    std::shared_ptr<const Clip> ClipOf(int device, int channel);
    std::shared_ptr<const std::vector<uint8_t>> PictureOf(int device, const Recording& r);

    mutable std::mutex m_lock;
    std::map<int, std::vector<Recording>> m_recordings;
    std::map<std::pair<int, int>, std::shared_ptr<const Clip>> m_clips;
    std::map<std::pair<int, std::string>, std::shared_ptr<const std::vector<uint8_t>>> m_pictures;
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
std::vector<Recording> DaySchedule(int channel, int64_t midnight, int64_t nextMidnight, int segmentMinutes);
// The local midnight of `day` days after the date "YYYY-MM-DD" (or, when the text is empty, after
// the day of `now`); -1 for a malformed date.
int64_t LocalMidnight(const std::string& date, int64_t now, int day);

// The device's answer to a file search (a ConfigData payload).
std::vector<uint8_t> FindFileAnswer(RecordStore& store, int device, const std::vector<uint8_t>& payload);
// Media connections that play a time span of a channel or download one recording.
void ServePlayback(RecordStore& store, int fd, std::mutex& writeLock, int device, int channel,
                   const NET_PLAYBACK_REQ& req, const std::function<bool()>& alive, const std::atomic<bool>& stopping);
void ServeDownload(RecordStore& store, int fd, std::mutex& writeLock, int device, const NET_RECORD_FILE& file,
                   const std::function<bool()>& alive, const std::atomic<bool>& stopping);

} // namespace devsim
