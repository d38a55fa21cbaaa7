// File sources, data recorders and picture files of the play library.
#pragma once

#include "StreamFormat.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct AVFrame;

namespace playlib {

// One block of the stream format, as read from a buffer or a file.
struct MediaBlock
{
    bool isSystem = false;
    bool rawAudio = false; // bare talk audio: frame.codec says which G.711
    streamformat::SystemHeader system;
    streamformat::FrameHeader frame;
    std::vector<uint8_t> payload;
};

// A record file opened for playback: a block-sequence file (".h264") or an AVI file.
class FileSource
{
public:
    // Null when the file cannot be opened or is neither format.
    static std::unique_ptr<FileSource> Open(const std::string &path);
    virtual ~FileSource() = default;

    // The next block; false at the end of the file (a truncated last block ends the file).
    // Damaged blocks are skipped.
    virtual bool Next(MediaBlock &out) = 0;
    // Moves to the last video key frame at or before timeMs (the first one when none is).
    virtual bool Seek(int64_t timeMs) = 0;
    // Wall-clock times of the first and last video frame, in milliseconds.
    virtual int64_t FirstMs() const = 0;
    virtual int64_t LastMs() const = 0;
};

// Writes what a port receives into a file.
class Recorder
{
public:
    // type 1: an AVI file; any other type: the block sequence. Null when the file cannot be
    // created. `system` is the stream's current header, or null when none arrived yet.
    static std::unique_ptr<Recorder> Create(const std::string &path, int type,
                                            const streamformat::SystemHeader *system);
    virtual ~Recorder() = default;
    virtual void Write(const MediaBlock &block) = 0;
    // Finishes the file; false when it could not be completed.
    virtual bool Close() = 0;
    // 0 while everything written reached the file; otherwise the system error number of the
    // first write that failed (EIO when the failure gave none). Nothing is written after it, so
    // the file holds what came before.
    virtual int Error() const = 0;
    // Whether the file keeps a stream's decode password: a block file begins with the stream's
    // own system header (its password flag, salt and verifier), so a locked stream's frames may
    // go into it as they are; an AVI file has no place for the verifier and would give them away.
    virtual bool KeepsDecodePassword() const = 0;
};

// Writes a decoded frame as a picture: type 0 JPEG, any other type BMP (24-bit).
bool WritePicture(const AVFrame *frame, const std::string &path, int type);

} // namespace playlib
