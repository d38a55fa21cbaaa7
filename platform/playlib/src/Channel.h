// One open port of the play library: its source (a bounded input buffer or a file), its decode
// thread, the decoder and the optional data recorder.
//
// The port table (PlayLib.cpp) keeps per-port settings that outlive an open (callbacks, colour,
// volume, password); a Channel exists from an open to the matching close. The decode thread owns
// a reference to its Channel, so a thread that had to be let go (a stop called from one of its
// own callbacks) never touches freed memory.
#pragma once

#include "Media.h"
#include "PlayApi.h"
#include "SecretText.h"
#include "StreamFormat.h"
#include "Wakeup.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVBufferPool;
struct AVBufferRef;
struct SwsContext;

namespace playlib {

// Colour adjustment values of PlayApi_SetColor: 1..128, 64 leaves the picture unchanged.
struct Colour
{
    int brightness = 64;
    int contrast = 64;
    int saturation = 64;
    int hue = 64;
    bool IsNeutral() const
    {
        return brightness == 64 && contrast == 64 && saturation == 64 && hue == 64;
    }
};

// Settings of a port that the decode thread reads; written by the API under Port::mutex.
struct PortSettings
{
    PLAYAPI_DISPLAY_CALLBACK display = nullptr;
    void *displayUser = nullptr;
    PLAYAPI_FILE_END_CALLBACK fileEnd = nullptr;
    void *fileEndUser = nullptr;
    PLAYAPI_NEED_PASSWORD_CALLBACK needPassword = nullptr;
    void *needPasswordUser = nullptr;
    Colour colour;
    int volume = 0x7FFF;
    bool sound = false;
    int decodeMode = 0;
    SecretText password; // decode password, empty when none was given
    uint32_t passwordGeneration = 0;
};

class Port;
struct KeptPicture;

// A decoded frame ready for the display callback: contiguous I420.
struct Picture
{
    std::vector<uint8_t> data;
    int width = 0;
    int height = 0;
    int64_t timeMs = 0; // wall clock of the frame
};

// Error codes of the need-password callback.
constexpr int kNeedPasswordMissing = 1; // the stream needs a password and none was given
constexpr int kNeedPasswordWrong = 2;   // the password given does not match the stream

class Channel : public std::enable_shared_from_this<Channel>
{
public:
    enum class Kind { Stream, File };

    Channel(Port *port, int portNumber, Kind kind, int mode, size_t bufferCapacity);
    ~Channel();

    // Opens a file source; false when it cannot be read as a block file or an AVI file.
    bool OpenFile(const std::string &path);
    // Starts the decode thread (once). False when it is already running.
    bool Start();
    // Stops the decode thread. After it returns no callback of this channel runs, unless it was
    // called from the decode thread itself: then the thread ends as soon as the callback returns.
    void Stop();
    bool IsRunning() const { return m_running.load(); }

    // PlayApi_HoldPicture / PlayApi_ReleasePicture: the picture a display callback of the port is
    // being given on the calling thread, kept until released; null outside such a callback or
    // for a picture that cannot be kept (one shown again from a step back's copy).
    static PLAYAPI_PICTURE HoldShownPicture(int port);
    static void ReleasePicture(PLAYAPI_PICTURE picture);

    // Input: never blocks. False when the data does not fit into the bounded buffer.
    bool Input(const char *data, int length, int dataType);
    size_t BufferedBytes();
    void ResetSource();

    void SetMode(int mode) { m_mode.store(mode); }
    // Live: up to `frames` pictures may wait for display, 6 unless set (1 = each one is shown
    // as decoded).
    void SetDisplayFrames(int frames) { m_displayFrames.store(frames); }
    int Mode() const { return m_mode.load(); }
    bool Pause(bool pause);
    bool SpeedStep(int delta);
    bool StepForward();
    bool StepBack();
    bool Refresh();
    float Position();
    bool Seek(float position);
    bool OsdTime(int64_t *timeMs);
    void PasswordChanged();
    // PLAYAPI_QUERY_STREAM_LOCKED: the stream's header asks for a decode password and the one
    // set does not match it. Any thread.
    bool StreamLocked();

    bool StartRecord(const std::string &fileName, int type);
    bool StopRecord();
    // The current record file's write error (Recorder::Error); 0 when none or no file.
    int RecordError();
    bool Snapshot(const std::string &fileName, int type);

    Kind GetKind() const { return m_kind; }

private:
    using Block = MediaBlock;
    enum class Next { Block, Idle, Stop, End };

    bool Take(const char *data, size_t n, int dataType);
    AVBufferRef *PacketBuffer(size_t n);

    void Run();
    Next NextStreamBlock(Block &b);
    Next NextFileBlock(Block &b);
    void Consume(size_t n);
    std::chrono::steady_clock::time_point ArrivalOf(uint64_t end);
    bool SkipToNewestKeyFrame();
    void HandleSystemHeader(const streamformat::SystemHeader &h);
    void HandleVideo(const Block &b);
    void HandleAudio(const Block &b);
    // locked: the stream waits for its password (only a recorder that keeps it takes the block).
    void Record(const Block &b, bool locked);
    bool EnsureDecoder(uint8_t codec);
    void CloseDecoder();
    void DrainDecoder();
    bool DeliverDecoded();
    static size_t PictureBytes(const AVFrame *frame);
    static int GetFrameBuffer(AVCodecContext *ctx, AVFrame *frame, int flags);
    static bool IsContiguous(const AVFrame *frame);
    void ConvertFrame(AVFrame *frame, Picture &out);
    void Display(const Picture &pic);
    // Converts the frame into a shared buffer for the display callback.
    void DisplayFrame(AVFrame *frame);
    void ShowFrame();
    void ShowHeldPicture();
    void Pace(int64_t timeMs);
    void Smooth(int64_t timeMs);
    size_t UnreadBlocks();
    void UpdateTime(int64_t timeMs);
    void ConsumeStep();
    void ServeRefresh(std::unique_lock<std::mutex> &lk);
    void BuildLut(const Colour &c);
    bool CheckLocked();
    bool WaitForPassword();
    void ReportPassword(int code);
    bool Stopping() const { return m_stop.load(); }

    Port *m_port;
    const int m_portNumber;
    const Kind m_kind;
    std::atomic<int> m_mode;
    std::atomic<int> m_displayFrames{6};

    // Input side (guarded by m_inMutex).
    std::mutex m_inMutex;
    Wakeup m_inCond;
    std::vector<uint8_t> m_in; // bytes of the block format, m_inStart.. are unread
    size_t m_inStart = 0;
    uint64_t m_inTotal = 0;    // bytes ever taken in
    uint64_t m_outTotal = 0;   // bytes ever read (or skipped)
    uint64_t m_keyScanEnd = 0; // a search for a newer key frame found none before this
    // (m_inTotal after an input call, its time): how long unread bytes have waited.
    std::deque<std::pair<uint64_t, std::chrono::steady_clock::time_point>> m_arrivals;
    const size_t m_capacity;
    std::deque<std::pair<int, std::vector<uint8_t>>> m_rawAudio; // bare talk audio
    size_t m_rawAudioBytes = 0;
    bool m_paused = false;
    int m_stepRequests = 0;
    bool m_stepBackRequest = false;
    bool m_refreshRequest = false;
    float m_seekRequest = -1.0f;
    int m_speedStep = 0; // speed = 2^m_speedStep
    bool m_resetPacing = true;
    bool m_sourceReset = false;
    uint64_t m_passwordChanges = 0; // passwords set while the port is open

    // Decode thread.
    std::mutex m_stopMutex; // serialises Start and joining Stops
    std::thread m_thread;
    std::atomic<std::thread::id> m_threadId{};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
    bool m_started = false;

    // Decode-thread state (touched only by the decode thread).
    std::unique_ptr<FileSource> m_file;
    AVCodecContext *m_codec = nullptr;
    uint8_t m_codecId = 0;
    AVPacket *m_packet = nullptr;
    AVBufferPool *m_packetPool = nullptr; // the packets' bytes, reused from frame to frame
    size_t m_packetPoolSize = 0;
    AVBufferPool *m_framePool = nullptr; // decoded pictures laid out for the display callback
    size_t m_framePoolSize = 0;
    AVFrame *m_frame = nullptr;
    SwsContext *m_sws = nullptr;
    bool m_needKey = true;
    bool m_haveSequence = false;
    uint32_t m_lastSequence = 0;
    bool m_haveSystem = false;
    streamformat::SystemHeader m_system;
    bool m_locked = false; // the stream needs a password it does not have
    uint32_t m_checkedPasswordGeneration = UINT32_MAX;
    std::chrono::steady_clock::time_point m_paceSteady;
    int64_t m_paceMs = 0;
    int m_paceSpeedStep = 0;
    std::chrono::steady_clock::time_point m_smoothShown; // live: when the last picture was shown
    int64_t m_smoothMs = -1;    // and its frame time (-1: none since the source began)
    int64_t m_skipUntilMs = -1; // after a seek: decode but do not show frames before this
    int64_t m_stepBackTargetMs = -1;
    bool m_endReported = false;
    // The picture shown last, shown again on a refresh: the decoded frame (a reference), or a
    // picture a step back held.
    AVFrame *m_shown = nullptr;
    Picture m_shownPicture;
    Picture m_heldPicture;      // step back: the last picture before the target
    std::vector<int16_t> m_pcm; // decoded sound

    // The last decoded frame (for snapshots) and the OSD time; guarded by m_lastMutex.
    std::mutex m_lastMutex;
    AVFrame *m_last = nullptr;
    int64_t m_lastTimeMs = 0;
    bool m_haveLastTime = false;
    float m_position = 0.0f;
    streamformat::SystemHeader m_systemCopy; // the stream's header, for a recorder start
    bool m_haveSystemCopy = false;

    // Data recording; guarded by m_recMutex (the decode thread writes under it).
    std::mutex m_recMutex;
    std::unique_ptr<Recorder> m_recorder;
    std::atomic<bool> m_recording{false};

    // Colour lookup tables, rebuilt when the settings change.
    Colour m_lutColour;
    uint8_t m_lutY[256];
    bool m_lutValid = false;
};

// The per-port record of the port table. The decode thread reads the settings through the
// accessors, each under the port's lock; the API writes them under the same lock.
class Port
{
public:
    std::mutex mutex;
    PortSettings settings;            // guarded by mutex
    std::shared_ptr<Channel> channel; // guarded by mutex
    int streamMode = 0;               // PlayApi_SetStreamOpenMode before an open

    void GetDisplay(PLAYAPI_DISPLAY_CALLBACK *cb, void **user)
    {
        std::lock_guard<std::mutex> g(mutex);
        *cb = settings.display;
        *user = settings.displayUser;
    }
    void GetFileEnd(PLAYAPI_FILE_END_CALLBACK *cb, void **user)
    {
        std::lock_guard<std::mutex> g(mutex);
        *cb = settings.fileEnd;
        *user = settings.fileEndUser;
    }
    void GetNeedPassword(PLAYAPI_NEED_PASSWORD_CALLBACK *cb, void **user)
    {
        std::lock_guard<std::mutex> g(mutex);
        *cb = settings.needPassword;
        *user = settings.needPasswordUser;
    }
    void GetSound(bool *on, int *volume)
    {
        std::lock_guard<std::mutex> g(mutex);
        *on = settings.sound;
        *volume = settings.volume;
    }
    Colour GetColour()
    {
        std::lock_guard<std::mutex> g(mutex);
        return settings.colour;
    }
    uint32_t GetPasswordGeneration()
    {
        std::lock_guard<std::mutex> g(mutex);
        return settings.passwordGeneration;
    }
    // Whether the stream of that header may be decoded with the password set now (no copy of
    // the password leaves the settings); *empty: none is set.
    bool PasswordOpens(const streamformat::SystemHeader &system, uint32_t *generation,
                       bool *empty = nullptr)
    {
        std::lock_guard<std::mutex> g(mutex);
        *generation = settings.passwordGeneration;
        if (empty)
            *empty = settings.password.Empty();
        return streamformat::CheckPassword(system, settings.password.Text());
    }
};

} // namespace playlib
