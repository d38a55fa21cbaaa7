/*
 * Reads recordings back as a run of MediaBlocks, writes received blocks into files and saves
 * decoded frames as pictures. FileSource::Open picks the reader by content, not by file name: the
 * block sequence is tried first, then AVI. Both readers hand out a system header first and then
 * frames stamped with wall-clock times, and Seek only moves the place from which Next goes on.
 * Both recorders hold back until a video key frame arrives; the first write that fails stops the
 * recording and its error number is kept. Nothing here takes a lock, so calls on one source or
 * recorder must not overlap.
 */
#include "Media.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace playlib {

using namespace streamformat;

namespace {

// AVI files we write carry the wall clock of their first frame in the comment field, so that
// their playback can show the same on-screen time as the stream did.
const char kWallClockKey[] = "wallclock_ms=";

// ---------------------------------------------------------------------------------------------
// Block-sequence files

class BlockFileSource : public FileSource
{
public:
    // Also runs after a failed Open, which leaves the descriptor to be closed here.
    ~BlockFileSource() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool Open(const std::string &path)
    {
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0)
            return false;
        struct stat st
        {};
        // Only a regular file has a fixed size and can be read at any offset, and the index and
        // Seek need both.
        if (fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        m_size = st.st_size;
        // A block file must begin with a system header. This is what tells the format apart, so a
        // failure here lets FileSource::Open go on to the AVI reader.
        uint8_t head[kSystemHeaderSize];
        if (::pread(m_fd, head, sizeof head, 0) != ssize_t(sizeof head))
            return false;
        if (!DecodeSystemHeader(head, sizeof head, nullptr))
            return false;
        // The index has to exist before the first Seek, and the time span before FirstMs or LastMs
        // is asked for, so the whole file is walked while it opens.
        BuildIndex();
        return true;
    }

    // Parses at m_bufStart and reads more of the file only when the parser asks for it. The
    // payload is copied into the caller's block, because the next Refill moves or reallocates the
    // buffer. For a system header the frame member keeps whatever it held before, so callers must
    // look at isSystem first.
    bool Next(MediaBlock &out) override
    {
        for (;;) {
            const uint8_t *data = m_buf.data() + m_bufStart;
            const size_t avail = m_buf.size() - m_bufStart;
            ParsedBlock p = ParseBlock(data, avail);
            switch (p.status) {
            case ParseStatus::kSystemHeader:
                out.isSystem = true;
                out.rawAudio = false;
                out.system = p.system;
                out.payload.clear();
                m_bufStart += p.consumed;
                return true;
            case ParseStatus::kFrame:
                out.isSystem = false;
                out.rawAudio = false;
                out.frame = p.frame;
                out.payload.assign(p.payload, p.payload + p.frame.payloadLength);
                m_bufStart += p.consumed;
                return true;
            case ParseStatus::kDamaged:
                // Skips the bytes the parser gave up on and parses again, so the caller sees the
                // next good block and no error.
                m_bufStart += p.consumed;
                continue;
            case ParseStatus::kNeedMore:
                if (!Refill()) {
                    // The file ends inside a block: what is left cannot be a whole block.
                    // Look for a later block start before giving up (a damaged length may
                    // have claimed more bytes than the file has).
                    if (avail > 1) {
                        // The search starts at byte 1, because the block start at byte 0 is the
                        // one that has just proved incomplete and would be found again.
                        size_t next = FindNextMagic(data, avail, 1);
                        if (next < avail) {
                            m_bufStart += next;
                            continue;
                        }
                    }
                    // Drops the unusable tail, so that further calls end here too until a Seek
                    // moves back.
                    m_bufStart = m_buf.size();
                    return false;
                }
                continue;
            }
        }
    }

    // Finds the first key frame later than timeMs and steps back one. With key frames at 0, 2000
    // and 4000 ms, a seek to 3000 lands on 2000 and a seek to 4000 on 4000 itself; a time before
    // the first entry takes the first. Without any key frame, reading resumes right behind the
    // leading system header.
    bool Seek(int64_t timeMs) override
    {
        int64_t offset = int64_t(kSystemHeaderSize);
        if (!m_index.empty()) {
            auto it = std::upper_bound(m_index.begin(), m_index.end(), timeMs,
                                       [](int64_t t, const Entry &e) { return t < e.ms; });
            offset = (it == m_index.begin()) ? m_index.front().offset : std::prev(it)->offset;
        }
        // m_filePos is where the next read begins, not where the parser stands. The buffered bytes
        // belong to the old place and must go with it, or they would be joined to the new ones.
        m_filePos = offset;
        m_buf.clear();
        m_bufStart = 0;
        return true;
    }

    int64_t FirstMs() const override { return m_firstMs; }
    int64_t LastMs() const override { return m_lastMs; }

private:
    struct Entry
    {
        int64_t offset;
        int64_t ms;
    };

    // Moves the unparsed rest to the front of the buffer and appends up to one chunk. False means
    // that nothing was added, be it the end of the file, a full buffer or a read error.
    bool Refill()
    {
        if (m_filePos >= m_size)
            return false;
        if (m_bufStart > 0) {
            m_buf.erase(m_buf.begin(), m_buf.begin() + ptrdiff_t(m_bufStart));
            m_bufStart = 0;
        }
        // Never hold more than one largest block plus a read.
        const size_t limit = kFrameHeaderSize + kMaxPayloadLength + kChunk;
        if (m_buf.size() >= limit)
            return false;
        size_t want = std::min<size_t>(kChunk, size_t(m_size - m_filePos));
        size_t old = m_buf.size();
        m_buf.resize(old + want);
        ssize_t got = ::pread(m_fd, m_buf.data() + old, want, m_filePos);
        // A read error counts as the end of the file: moving m_filePos to the end keeps later
        // calls from trying the same place again.
        if (got <= 0) {
            m_buf.resize(old);
            m_filePos = m_size;
            return false;
        }
        // A read may return fewer bytes than asked for. The buffer is cut to what arrived, so that
        // the parser never sees the zeros that resize put there.
        m_buf.resize(old + size_t(got));
        m_filePos += got;
        return true;
    }

    // Reads every block header once (not the payloads) to learn the key frames and the span.
    void BuildIndex()
    {
        // Hops from header to header by the payload lengths. Only where no valid header is found
        // are the bytes themselves searched for the next block start.
        int64_t pos = 0;
        uint8_t head[kSystemHeaderSize];
        std::vector<uint8_t> scan;
        bool first = true;
        while (pos + 4 <= m_size) {
            ssize_t got = ::pread(m_fd, head, sizeof head, pos);
            if (got < 4)
                break;
            FrameHeader f;
            // A length that is too large or reaches past the end of the file is not believed.
            // Following it would skip all the good blocks behind a damaged header, so such a place
            // goes to the search below.
            if (DecodeFrameHeader(head, size_t(got), &f) && f.payloadLength <= kMaxPayloadLength &&
                pos + int64_t(kFrameHeaderSize) + f.payloadLength <= m_size) {
                if (IsVideoCodec(f.codec)) {
                    const int64_t ms = FrameTimeMs(f);
                    if (first) {
                        m_firstMs = ms;
                        first = false;
                    }
                    // The maximum, because the sender's clock may step back during a recording;
                    // the span must still reach the latest frame.
                    m_lastMs = std::max(m_lastMs, ms);
                    // A key frame whose time lies before the last indexed one is left out, since
                    // the binary search in Seek needs ascending times. Key frames at 1000, 3000,
                    // 2000 and 4000 ms give the entries 1000, 3000 and 4000.
                    if (f.keyFrame && (m_index.empty() || ms >= m_index.back().ms))
                        m_index.push_back({pos, ms});
                }
                pos += int64_t(kFrameHeaderSize) + f.payloadLength;
                continue;
            }
            if (DecodeSystemHeader(head, size_t(got), nullptr)) {
                pos += int64_t(kSystemHeaderSize);
                continue;
            }
            // Damaged here: find the next block start.
            int64_t from = pos + 1;
            bool found = false;
            while (from < m_size && !found) {
                size_t want = std::min<int64_t>(kChunk, m_size - from);
                scan.resize(want);
                ssize_t n = ::pread(m_fd, scan.data(), want, from);
                if (n <= 0)
                    break;
                size_t at = FindNextMagic(scan.data(), size_t(n), 0);
                if (at < size_t(n)) {
                    from += int64_t(at);
                    found = true;
                } else {
                    // Consecutive reads overlap by three bytes, so that a four-byte block start
                    // cut by the end of one read is whole in the next. After a full read of 262144
                    // bytes the search goes on 262141 bytes further.
                    from += n > 3 ? n - 3 : n;
                }
            }
            if (!found)
                break;
            pos = from;
        }
        if (first)
            m_firstMs = m_lastMs = 0;
        // Playback begins with the file's own system header, so the first Next returns that.
        m_filePos = 0;
    }

    static constexpr size_t kChunk = 256 * 1024;
    int m_fd = -1;
    int64_t m_size = 0;
    int64_t m_filePos = 0;
    std::vector<uint8_t> m_buf;
    // Start of the unparsed bytes in m_buf. Next only advances it; the bytes before it are removed
    // by Refill, which saves a move of the buffer for each block.
    size_t m_bufStart = 0;
    // Video key frames with ascending times, as Seek requires.
    std::vector<Entry> m_index;
    int64_t m_firstMs = 0;
    int64_t m_lastMs = 0;
};

// ---------------------------------------------------------------------------------------------
// AVI (or any container libavformat reads) with an H.264 / H.265 video stream

// Times read from a container are held to the span of frame times (FrameTimeMs), so that their
// sums and differences cannot overflow.
int64_t SaneMs(int64_t ms)
{
    constexpr int64_t kMaxMs = kMaxFrameSeconds * 1000;
    return std::clamp(ms, -kMaxMs, kMaxMs);
}

// Presents the video stream of an AVI file as blocks of the stream format. The system header is
// made up from the container's data, and other streams in the file are passed over.
class ContainerFileSource : public FileSource
{
public:
    // Both calls accept null pointers, so this also cleans up after an Open that stopped halfway.
    ~ContainerFileSource() override
    {
        av_packet_free(&m_pkt);
        avformat_close_input(&m_fmt);
    }

    bool Open(const std::string &path)
    {
        // Only AVI from a local file: a recording or a downloaded file must not be able to
        // name other files or network addresses (playlists and concat lists can), so the
        // demuxer is fixed and only the file protocol is allowed.
        const AVInputFormat *avi = av_find_input_format("avi");
        if (!avi)
            return false;
        AVDictionary *opts = nullptr;
        av_dict_set(&opts, "protocol_whitelist", "file", 0);
        // "file:" keeps a name holding a colon from being read as another protocol.
        const std::string url = "file:" + path;
        const int opened = avformat_open_input(&m_fmt, url.c_str(), avi, &opts);
        av_dict_free(&opts);
        if (opened < 0)
            return false;
        if (avformat_find_stream_info(m_fmt, nullptr) < 0)
            return false;
        m_stream = av_find_best_stream(m_fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (m_stream < 0)
            return false;
        AVStream *st = m_fmt->streams[m_stream];
        switch (st->codecpar->codec_id) {
        case AV_CODEC_ID_H264:
            m_codec = kCodecH264;
            break;
        case AV_CODEC_ID_HEVC:
            m_codec = kCodecH265;
            break;
        default:
            return false;
        }
        m_pkt = av_packet_alloc();
        if (!m_pkt)
            return false;
        m_tb = st->time_base;
        const AVDictionaryEntry *e = av_dict_get(m_fmt->metadata, "comment", nullptr, 0);
        // The comparison leaves out the key's terminating zero: 13 characters must match and the
        // number starts right behind them. With "wallclock_ms=5000" a frame 40 ms into the file is
        // reported at 5040 ms. An AVI without this comment keeps a base of 0, so its times count
        // from the container's own zero.
        if (e && std::strncmp(e->value, kWallClockKey, sizeof kWallClockKey - 1) == 0)
            m_baseMs = SaneMs(std::strtoll(e->value + sizeof kWallClockKey - 1, nullptr, 10));
        int64_t startPts = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        m_startMs = ToMs(startPts);
        // The stream's own duration is in its time base. The container's, used when the stream has
        // none, is in microseconds, hence the division by 1000.
        int64_t dur =
            SaneMs(st->duration != AV_NOPTS_VALUE
                       ? av_rescale_q(st->duration, m_tb, AVRational{1, 1000})
                       : (m_fmt->duration != AV_NOPTS_VALUE ? m_fmt->duration / 1000 : 0));
        // Length of one frame in whole milliseconds: 25/1 gives 40, and 30000/1001 gives 33. An
        // unknown rate counts as 25 frames per second.
        m_frameMs = st->avg_frame_rate.num > 0
                        ? int64_t(1000) * st->avg_frame_rate.den / st->avg_frame_rate.num
                        : 40;
        // The last frame begins one frame length before the end: 10000 ms at 40 ms a frame puts it
        // at 9960. A duration shorter than one frame leaves it at the start time.
        m_lastMs = m_startMs + std::max<int64_t>(0, dur - m_frameMs);
        m_system.width = uint16_t(std::min(st->codecpar->width, int(kMaxPictureSide)));
        m_system.height = uint16_t(std::min(st->codecpar->height, int(kMaxPictureSide)));
        m_system.videoCodec = m_codec;
        // Worked back from the rounded frame length, so 33 ms becomes 30. Above 1000 frames per
        // second the length rounds to 0, and 25 stands in to avoid dividing by zero.
        m_system.frameRate = uint16_t(m_frameMs > 0 ? 1000 / m_frameMs : 25);
        return true;
    }

    bool Next(MediaBlock &out) override
    {
        // The made-up header goes out once, ahead of the first frame. Seek leaves the flag alone,
        // so it is not repeated after a jump.
        if (!m_sentSystem) {
            m_sentSystem = true;
            out.isSystem = true;
            out.rawAudio = false;
            out.system = m_system;
            out.payload.clear();
            return true;
        }
        for (;;) {
            // Releases the packet of the previous round or call. av_read_frame overwrites the
            // packet without freeing what it holds, so each pass would leak otherwise.
            av_packet_unref(m_pkt);
            if (av_read_frame(m_fmt, m_pkt) < 0)
                return false;
            if (m_pkt->stream_index != m_stream || m_pkt->size <= 0)
                continue;
            if (uint32_t(m_pkt->size) > kMaxPayloadLength)
                continue;
            // The decode time stands in when the packet has no presentation time. With neither,
            // the frame gets the base time alone.
            int64_t pts = m_pkt->pts != AV_NOPTS_VALUE ? m_pkt->pts : m_pkt->dts;
            const int64_t ms = m_baseMs + (pts != AV_NOPTS_VALUE ? ToMs(pts) : 0);
            out.isSystem = false;
            out.rawAudio = false;
            out.frame = FrameHeader{};
            out.frame.sequence = m_sequence++;
            out.frame.keyFrame = (m_pkt->flags & AV_PKT_FLAG_KEY) ? 1 : 0;
            out.frame.codec = m_codec;
            out.frame.width = m_system.width;
            out.frame.height = m_system.height;
            out.frame.seconds = ms / 1000;
            out.frame.milliseconds = uint16_t(ms % 1000);
            out.frame.payloadLength = uint32_t(m_pkt->size);
            out.payload.assign(m_pkt->data, m_pkt->data + m_pkt->size);
            // The container has no checksum to pass on. BlockRecorder computes its own when it
            // writes a frame, so it does not depend on this field.
            out.frame.payloadCrc = 0;
            return true;
        }
    }

    bool Seek(int64_t timeMs) override
    {
        // Callers use wall-clock time and the container counts from its own zero. With a base of
        // 5000 ms, a seek to 7000 asks for 2000 ms, which is timestamp 50 in a time base of 1/25.
        int64_t rel = timeMs - m_baseMs;
        int64_t ts = av_rescale_q(rel, AVRational{1, 1000}, m_tb);
        // First the key frame at or before the time, so that decoding can start there. If that
        // fails, any frame is accepted, which may mean no clean picture until the next key frame.
        if (av_seek_frame(m_fmt, m_stream, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
            av_seek_frame(m_fmt, m_stream, ts, AVSEEK_FLAG_ANY) < 0)
            return false;
        return true;
    }

    int64_t FirstMs() const override { return m_baseMs + m_startMs; }
    int64_t LastMs() const override { return m_baseMs + m_lastMs; }

private:
    int64_t ToMs(int64_t pts) const { return SaneMs(av_rescale_q(pts, m_tb, AVRational{1, 1000})); }

    AVFormatContext *m_fmt = nullptr;
    AVPacket *m_pkt = nullptr;
    int m_stream = -1;
    uint8_t m_codec = kCodecH264;
    AVRational m_tb{1, 25};
    int64_t m_baseMs = 0;
    int64_t m_startMs = 0;
    int64_t m_lastMs = 0;
    int64_t m_frameMs = 40;
    uint32_t m_sequence = 0;
    bool m_sentSystem = false;
    SystemHeader m_system;
};

// ---------------------------------------------------------------------------------------------
// Recorders

class BlockRecorder : public Recorder
{
public:
    // Takes over the open file, which Close or the destructor closes.
    explicit BlockRecorder(FILE *f, const SystemHeader *system) : m_file(f)
    {
        if (system) {
            m_system = *system;
            m_haveSystem = true;
        }
    }
    ~BlockRecorder() override { Close(); }

    // Until the first video key frame, system headers are only remembered and frames are dropped,
    // because a decoder could not start in mid-group. From then on frames of any codec go in,
    // audio included, and a new system header is written at the place where it arrived. Raw audio
    // has no frame header of its own and is left out.
    void Write(const MediaBlock &b) override
    {
        if (!m_file || m_failed)
            return;
        if (b.isSystem) {
            m_system = b.system;
            m_haveSystem = true;
            if (m_started)
                PutSystem();
            return;
        }
        if (b.rawAudio)
            return;
        if (!m_started) {
            if (!IsVideoCodec(b.frame.codec) || !b.frame.keyFrame)
                return;
            // BlockFileSource accepts only files that begin with a system header, so one is built
            // from the key frame when the stream has not sent any.
            if (!m_haveSystem) {
                m_system = SystemHeader{};
                m_system.width = b.frame.width;
                m_system.height = b.frame.height;
                m_system.videoCodec = b.frame.codec;
            }
            PutSystem();
            m_started = true;
        }
        uint8_t head[kFrameHeaderSize];
        FrameHeader h = b.frame;
        // Length and checksum are taken from the payload actually written, so the header is right
        // even if the block came with other values, such as the zero checksum from an AVI file.
        h.payloadLength = uint32_t(b.payload.size());
        h.payloadCrc = Crc32(b.payload.data(), b.payload.size());
        EncodeFrameHeader(h, head);
        Put(head, sizeof head);
        Put(b.payload.data(), b.payload.size());
    }

    // Buffered data may meet a full disk only here, so both the flush and the close count towards
    // the result. The file pointer is cleared even after a failure, since fclose must not be
    // called twice; a repeated Close just returns the same answer.
    bool Close() override
    {
        if (!m_file)
            return !m_failed;
        if (std::fflush(m_file) != 0)
            Fail();
        if (std::fclose(m_file) != 0)
            Fail();
        m_file = nullptr;
        return !m_failed;
    }

    int Error() const override { return m_error; }
    bool KeepsDecodePassword() const override { return true; }

private:
    void PutSystem()
    {
        uint8_t head[kSystemHeaderSize];
        EncodeSystemHeader(m_system, head);
        Put(head, sizeof head);
    }
    void Put(const void *p, size_t n)
    {
        if (n && std::fwrite(p, 1, n, m_file) != n)
            Fail();
    }
    void Fail()
    {
        // Only the first failure sets the number; later ones are often just its consequences.
        if (!m_failed)
            m_error = errno ? errno : EIO;
        m_failed = true;
    }

    FILE *m_file;
    bool m_failed = false;
    int m_error = 0;
    bool m_started = false;
    bool m_haveSystem = false;
    SystemHeader m_system;
};

// Writes one video stream into an AVI file. The container header needs the codec and picture size,
// so it waits for the first key frame, and from then on the codec, size and rate are fixed.
class AviRecorder : public Recorder
{
public:
    ~AviRecorder() override { Close(); }

    // Creates the file but writes nothing into it yet. After a failure the destructor frees
    // whatever was already allocated.
    bool Open(const std::string &path, const SystemHeader *system)
    {
        if (system) {
            m_system = *system;
            m_haveSystem = true;
        }
        if (avformat_alloc_output_context2(&m_fmt, nullptr, "avi", path.c_str()) < 0 || !m_fmt)
            return false;
        if (avio_open(&m_fmt->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
            return false;
        m_path = path;
        m_pkt = av_packet_alloc();
        return m_pkt != nullptr;
    }

    void Write(const MediaBlock &b) override
    {
        if (!m_fmt || m_failed)
            return;
        if (b.isSystem) {
            if (!m_headerWritten) {
                m_system = b.system;
                m_haveSystem = true;
            }
            return;
        }
        if (b.rawAudio || !IsVideoCodec(b.frame.codec))
            return;
        const int64_t ms = FrameTimeMs(b.frame);
        if (!m_headerWritten) {
            if (!b.frame.keyFrame)
                return;
            if (!WriteHeader(b, ms)) {
                Fail();
                return;
            }
        }
        // The AVI header names one codec, so frames of another are dropped once it is written.
        if (b.frame.codec != m_codec)
            return;
        // Turns wall-clock distance into frame numbers, so gaps in the stream stay gaps in the
        // file. The muxer needs rising numbers, so a clash moves up by one: at 25 frames per
        // second, frames at 0, 40 and 50 ms give 0, 1 and 1, and the last becomes 2.
        int64_t pts = (ms - m_firstMs) * m_fps / 1000;
        if (pts <= m_lastPts)
            pts = m_lastPts + 1;
        m_lastPts = pts;
        av_packet_unref(m_pkt);
        if (av_new_packet(m_pkt, int(b.payload.size())) < 0) {
            Fail();
            return;
        }
        std::memcpy(m_pkt->data, b.payload.data(), b.payload.size());
        m_pkt->stream_index = 0;
        m_pkt->pts = m_pkt->dts = pts;
        m_pkt->duration = 1;
        if (b.frame.keyFrame)
            m_pkt->flags |= AV_PKT_FLAG_KEY;
        // The muxer may have replaced the stream's time base while writing the header, so the
        // frame number is converted to the one now in force.
        av_packet_rescale_ts(m_pkt, AVRational{1, m_fps}, m_fmt->streams[0]->time_base);
        if (av_write_frame(m_fmt, m_pkt) < 0) {
            Fail();
            return;
        }
        // Each frame goes to the file at once, so that a write the disk refuses is known while
        // recording (the file layer keeps its error to itself until asked) and the file holds
        // every frame before it.
        avio_flush(m_fmt->pb);
        if (m_fmt->pb->error < 0) {
            Fail();
            // A frame written in part is cut off again: the file ends with a whole frame.
            if (m_goodSize > 0 && ::truncate(m_path.c_str(), off_t(m_goodSize)) != 0) {
                // Nothing more can be done; the reader skips what is cut short.
            }
            return;
        }
        // Taken only after a flush without error, so it marks the end of a frame that reached the
        // file; a later failure cuts back to this point.
        m_goodSize = avio_tell(m_fmt->pb);
    }

    bool Close() override
    {
        // The order matters: the trailer needs the open file, and the context holds the file
        // pointer, so the context is freed last. With m_fmt null, a repeated Close returns the
        // first result and Write does nothing.
        if (!m_fmt)
            return !m_failed;
        // A file whose writes failed is left as it is: its trailer could only be written after
        // a gap.
        if (m_headerWritten && !m_failed && av_write_trailer(m_fmt) < 0)
            Fail();
        if (m_fmt->pb && avio_closep(&m_fmt->pb) < 0)
            Fail();
        avformat_free_context(m_fmt);
        m_fmt = nullptr;
        av_packet_free(&m_pkt);
        return !m_failed;
    }

    int Error() const override { return m_error; }
    bool KeepsDecodePassword() const override { return false; }

private:
    bool WriteHeader(const MediaBlock &b, int64_t ms)
    {
        m_codec = b.frame.codec;
        // The key frame's own size comes first; a side it gives as 0 is taken from the system
        // header.
        int width = b.frame.width, height = b.frame.height;
        if (m_haveSystem) {
            if (!width)
                width = m_system.width;
            if (!height)
                height = m_system.height;
            if (m_system.frameRate > 0)
                m_fps = m_system.frameRate;
        }
        AVStream *st = avformat_new_stream(m_fmt, nullptr);
        if (!st)
            return false;
        st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        st->codecpar->codec_id = m_codec == kCodecH265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264;
        st->codecpar->codec_tag = 0;
        st->codecpar->width = width;
        st->codecpar->height = height;
        st->time_base = AVRational{1, m_fps};
        st->avg_frame_rate = AVRational{m_fps, 1};
        // This frame becomes number 0 in the file. Its wall-clock time goes into the comment
        // below, where ContainerFileSource::Open finds it. The comment must be set before the
        // header is written, as that is when the metadata goes into the file.
        m_firstMs = ms;
        char comment[64];
        std::snprintf(comment, sizeof comment, "%s%" PRId64, kWallClockKey, ms);
        av_dict_set(&m_fmt->metadata, "comment", comment, 0);
        if (avformat_write_header(m_fmt, nullptr) < 0)
            return false;
        m_headerWritten = true;
        return true;
    }

    void Fail()
    {
        if (!m_failed) {
            // The file layer's own error is preferred, because errno may have changed since the
            // write. An error of -28 is kept as 28; values beyond the range of system numbers are
            // libav's own codes and fall back to errno, or to EIO if that is 0.
            const int code = m_fmt && m_fmt->pb && m_fmt->pb->error < 0 ? m_fmt->pb->error : 0;
            // The file layer's errors are negated system error numbers.
            m_error = code < 0 && code > -4096 ? -code : (errno ? errno : EIO);
        }
        m_failed = true;
    }

    AVFormatContext *m_fmt = nullptr;
    AVPacket *m_pkt = nullptr;
    std::string m_path;
    int64_t m_goodSize = 0; // the file's size after the last frame that was written whole
    bool m_failed = false;
    int m_error = 0;
    bool m_headerWritten = false;
    bool m_haveSystem = false;
    SystemHeader m_system;
    uint8_t m_codec = kCodecH264;
    int m_fps = 25;
    int64_t m_firstMs = 0;
    int64_t m_lastPts = -1;
};

// ---------------------------------------------------------------------------------------------
// Pictures

// A scaler between two pictures of one size. swscale takes the "J" (full-range) formats only with
// a warning on the log; it is given their plain formats and the ranges instead.
SwsContext *NewScaler(const AVFrame *src, AVPixelFormat to, bool toFullRange)
{
    AVPixelFormat from = AVPixelFormat(src->format);
    bool fromFullRange = src->color_range == AVCOL_RANGE_JPEG;
    if (from == AV_PIX_FMT_YUVJ420P) {
        from = AV_PIX_FMT_YUV420P;
        fromFullRange = true;
    }
    // The ranges are set before the context is initialised: set afterwards, a conversion between
    // two pictures of one plain format stays a copy.
    SwsContext *sws = sws_alloc_context();
    if (!sws)
        return nullptr;
    // Source and target have the same size, so only the pixel format and range change. The caller
    // frees the returned context.
    if (av_opt_set_int(sws, "srcw", src->width, 0) < 0 ||
        av_opt_set_int(sws, "srch", src->height, 0) < 0 ||
        av_opt_set_int(sws, "src_format", from, 0) < 0 ||
        av_opt_set_int(sws, "dstw", src->width, 0) < 0 ||
        av_opt_set_int(sws, "dsth", src->height, 0) < 0 ||
        av_opt_set_int(sws, "dst_format", to, 0) < 0 ||
        av_opt_set_int(sws, "sws_flags", SWS_BICUBIC, 0) < 0 ||
        av_opt_set_int(sws, "src_range", fromFullRange ? 1 : 0, 0) < 0 ||
        av_opt_set_int(sws, "dst_range", toFullRange ? 1 : 0, 0) < 0 ||
        sws_init_context(sws, nullptr, nullptr) < 0) {
        sws_freeContext(sws);
        return nullptr;
    }
    return sws;
}

// Each step that fails breaks out of the single-pass loop, so that the clean-up below it runs on
// every path once the allocations are made; the free calls accept null.
bool WriteJpeg(const AVFrame *src, const std::string &path)
{
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec)
        return false;
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    AVFrame *yuv = av_frame_alloc();
    AVPacket *pkt = av_packet_alloc();
    SwsContext *sws = nullptr;
    bool ok = false;
    do {
        if (!ctx || !yuv || !pkt)
            break;
        ctx->width = src->width;
        ctx->height = src->height;
        ctx->pix_fmt = AV_PIX_FMT_YUVJ420P;
        ctx->time_base = AVRational{1, 25};
        // Frame threads would hold a picture back until more arrive. With one thread the single
        // frame sent below comes out as a packet at once.
        ctx->thread_count = 1;
        // Asks for a fixed quantiser of 3 instead of a bit rate; the frame below has to carry the
        // same value.
        ctx->flags |= AV_CODEC_FLAG_QSCALE;
        ctx->global_quality = FF_QP2LAMBDA * 3;
        if (avcodec_open2(ctx, codec, nullptr) < 0)
            break;
        yuv->format = AV_PIX_FMT_YUVJ420P;
        yuv->width = src->width;
        yuv->height = src->height;
        yuv->quality = ctx->global_quality;
        yuv->pict_type = AV_PICTURE_TYPE_I;
        if (av_frame_get_buffer(yuv, 0) < 0)
            break;
        // Into the full range of the JPEG picture (the buffer's layout is the plain format's).
        sws = NewScaler(src, AV_PIX_FMT_YUV420P, true);
        if (!sws)
            break;
        sws_scale(sws, src->data, src->linesize, 0, src->height, yuv->data, yuv->linesize);
        if (avcodec_send_frame(ctx, yuv) < 0)
            break;
        if (avcodec_receive_packet(ctx, pkt) < 0)
            break;
        FILE *f = std::fopen(path.c_str(), "wb");
        if (!f)
            break;
        bool written = std::fwrite(pkt->data, 1, size_t(pkt->size), f) == size_t(pkt->size);
        // The close is part of the test, as buffered bytes may fail to reach the disk only then.
        ok = (std::fclose(f) == 0) && written;
    } while (false);
    sws_freeContext(sws);
    av_packet_free(&pkt);
    av_frame_free(&yuv);
    avcodec_free_context(&ctx);
    return ok;
}

// Writes the low n bytes of v, lowest first, whatever the machine's byte order: 0x1234 with n = 2
// gives 0x34, 0x12.
void PutLe(uint8_t *p, uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

bool WriteBmp(const AVFrame *src, const std::string &path)
{
    const int w = src->width, h = src->height;
    // BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes, and (15 + 3) & ~3
    // makes that 16.
    const int stride = (w * 3 + 3) & ~3;
    std::vector<uint8_t> rgb(size_t(stride) * size_t(h));
    SwsContext *sws = NewScaler(src, AV_PIX_FMT_BGR24, true);
    if (!sws)
        return false;
    // Bottom-up rows: start at the last row and walk backwards.
    uint8_t *dst[4] = {rgb.data() + size_t(stride) * size_t(h - 1), nullptr, nullptr, nullptr};
    int dstStride[4] = {-stride, 0, 0, 0};
    sws_scale(sws, src->data, src->linesize, 0, h, dst, dstStride);
    sws_freeContext(sws);

    // The 14-byte file header and the 40-byte picture header, 54 bytes in all; fields not set
    // below stay zero. A picture of 5 by 2 pixels has 32 bytes of rows and a file size of 86. The
    // positive height states that the rows run bottom-up, which matches the negative stride above.
    uint8_t head[54] = {'B', 'M'};
    const uint32_t imageSize = uint32_t(rgb.size());
    PutLe(head + 2, 54 + imageSize, 4);
    PutLe(head + 10, 54, 4);
    PutLe(head + 14, 40, 4);
    PutLe(head + 18, uint32_t(w), 4);
    PutLe(head + 22, uint32_t(h), 4);
    PutLe(head + 26, 1, 2);
    PutLe(head + 28, 24, 2);
    PutLe(head + 34, imageSize, 4);
    PutLe(head + 38, 2835, 4);
    PutLe(head + 42, 2835, 4);
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(head, 1, sizeof head, f) == sizeof head &&
              std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
    return (std::fclose(f) == 0) && ok;
}

} // namespace

// The block format is tried first, as its check needs just the first few bytes. A failed reader is
// destroyed before the next one opens the file.
std::unique_ptr<FileSource> FileSource::Open(const std::string &path)
{
    auto blocks = std::make_unique<BlockFileSource>();
    if (blocks->Open(path))
        return blocks;
    blocks.reset();
    auto container = std::make_unique<ContainerFileSource>();
    if (container->Open(path))
        return container;
    return nullptr;
}

// An existing file of that name is emptied at once, even if no key frame ever arrives to be
// recorded.
std::unique_ptr<Recorder> Recorder::Create(const std::string &path, int type,
                                           const SystemHeader *system)
{
    if (path.empty())
        return nullptr;
    if (type == 1) {
        auto avi = std::make_unique<AviRecorder>();
        if (!avi->Open(path, system))
            return nullptr;
        return avi;
    }
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return nullptr;
    return std::make_unique<BlockRecorder>(f, system);
}

bool WritePicture(const AVFrame *frame, const std::string &path, int type)
{
    if (!frame || frame->width <= 0 || frame->height <= 0 || path.empty())
        return false;
    return type == 0 ? WriteJpeg(frame, path) : WriteBmp(frame, path);
}

} // namespace playlib
