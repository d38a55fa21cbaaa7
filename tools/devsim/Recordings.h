// Recordings of the simulated devices: a list of recordings per device with their channel, type
// and time span, the search over it, and the recorded pictures. Every recording of a channel
// holds the same short clip (the test picture at 176x144, 10 pictures a second, made once per
// channel with libx264), its blocks stamped with times spread over the recording's span, so a
// recording's bytes are fixed from the moment it is listed.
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

    // Adds a recording; returns its name (generated when empty).
    std::string Add(int device, Recording r);
    // Recordings of a channel and type (0 any; picture types find nothing) that end at or after
    // start and begin at or before end, by start time, at most `max`.
    std::vector<Recording> Find(int device, int channel, int type, int64_t start, int64_t end, size_t max) const;
    bool Get(int device, const std::string& name, Recording* out) const;
    // The bytes of a recording: a system header and its frame blocks.
    std::vector<uint8_t> Content(int device, const Recording& r);
    size_t ContentSize(int device, const Recording& r);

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

    mutable std::mutex m_lock;
    std::map<int, std::vector<Recording>> m_recordings;
    std::map<std::pair<int, int>, std::shared_ptr<const Clip>> m_clips;
    int m_next = 1;
};

// The device's answer to a file search (a ConfigData payload).
std::vector<uint8_t> FindFileAnswer(RecordStore& store, int device, const std::vector<uint8_t>& payload);
// Media connections that play a time span of a channel or download one recording.
void ServePlayback(RecordStore& store, int fd, std::mutex& writeLock, int device, int channel,
                   const NET_PLAYBACK_REQ& req, const std::function<bool()>& alive, const std::atomic<bool>& stopping);
void ServeDownload(RecordStore& store, int fd, std::mutex& writeLock, int device, const NET_RECORD_FILE& file,
                   const std::function<bool()>& alive, const std::atomic<bool>& stopping);

} // namespace devsim
