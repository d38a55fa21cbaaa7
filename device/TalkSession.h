#pragma once
// One two-way audio conversation with a device. Starting it opens the microphone capture, opens
// the talk play port that plays the device's audio and starts the adapter's talk channel. Every
// captured block is converted to the codec of the talk format the device offered, framed as talk
// packets and sent; every block the device sends back is played on the talk play port.
//
// Threads: Start, Stop and the setters run on the talk model's thread; SendAudio on the capture
// thread; OnTalkData on the adapter's threads. Stop closes the capture and ends the adapter's
// talk before it returns, so neither callback runs into a stopped or deleted session.
#include "store/DeviceRecords.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CNetSdk;

class CTalkSession
{
public:
    // Why a start failed (LastFailure).
    enum Failure {
        FAIL_NONE = 0,
        FAIL_NO_DEVICE = 1,     // the store has no such device
        FAIL_OFFLINE = 2,       // not online, or no adapter for its factory code
        FAIL_NO_FORMAT = 3,     // the device offers no talk audio format
        FAIL_NO_MICROPHONE = 4, // the microphone capture could not be opened
        FAIL_NO_PLAY_PORT = 5,  // the talk play port could not be opened
        FAIL_REFUSED = 6,       // the adapter (or the device) refused the talk
        // 7 is the talk model's "another talk runs"
        FAIL_MICROPHONE_LOST = 8 // a running talk's microphone capture ended by itself
    };

    // Talk codec codes of the talk audio formats.
    enum {
        CODEC_PCM_PORT100 = 0,
        CODEC_PCM = 1,
        CODEC_ALAW = 2,
        CODEC_DROPPED = 3,
        CODEC_ULAW = 4
    };

    // A talk packet: 4-byte start code, codec byte, the fixed byte, 16-bit payload length, payload.
    static constexpr int kPacketSize = 4096;
    static constexpr int kPacketHead = 8;
    static constexpr int kMaxPayload = kPacketSize - kPacketHead;
    static constexpr int kDefaultCodec = CODEC_ALAW;
    static constexpr int kDefaultPlayPort = 100;

    using CaptureCallback = void (*)(const char *data, int length, void *user);
    using CaptureEndCallback = void (*)(const char *why, void *user);
    // Told on the capture thread when the talk's capture ended by itself, with the reason.
    using CaptureLostHandler = std::function<void(int device, const std::string &why)>;

    // The sound side of a talk: the microphone capture and the talk play ports. The program's own
    // goes through the decode-channel manager to the play library of the device's factory; tests
    // of the framing put a scripted one in place, which delivers a known signal.
    class AudioIo
    {
    public:
        virtual ~AudioIo() = default;
        // Starts delivering captured blocks of blockSize bytes to callback; false when no
        // microphone can be opened (*why says why). A capture that ends by itself calls ended
        // once, with the reason. After CloseCapture returned, neither callback runs any more.
        virtual bool OpenCapture(CaptureCallback callback, CaptureEndCallback ended,
                                 int bitsPerSample, int sampleRate, int blockSize, void *user,
                                 int factory, std::string *why) = 0;
        virtual void CloseCapture(int factory) = 0;
        virtual bool OpenPlay(int port, int factory) = 0;
        virtual void ClosePlay(int port, int factory) = 0;
        // Any thread (the adapter's).
        virtual void InputPlay(int port, int factory, const char *data, int length, int flag) = 0;
    };
    // The program's own.
    static AudioIo *DefaultAudioIo();
    // The audio of sessions created from now on (null: the program's own); returns the previous
    // one. Set it before the talk model is asked to start a talk.
    static AudioIo *SetAudioIo(AudioIo *io);

    // Per talk codec: the captured block size, the talk play port and the packet codec byte
    // (0 when blocks of that codec are not sent; for PCM the byte depends on the sample width).
    static int BlockSize(int codec);
    static int PlayPort(int codec);
    static int PacketCodecByte(int codec, int bitsPerSample);

    CTalkSession();
    // Stops a running talk.
    ~CTalkSession();
    CTalkSession(const CTalkSession &) = delete;
    CTalkSession &operator=(const CTalkSession &) = delete;

    // codec 2 and device 0, not talking, play port 100.
    void Init();
    void SetCodec(int codec) { m_nCodec = codec; }
    void SetDevice(int deviceId) { m_nDevice = deviceId; }
    // Set before Start; called on the capture thread, at most once per talk.
    void SetCaptureLostHandler(CaptureLostHandler handler) { m_onCaptureLost = std::move(handler); }
    int Codec() const { return m_nCodec; }
    int Device() const { return m_nDevice; }

    // Opens the capture, the play port and the adapter's talk, in this order; a failing step
    // closes what the earlier ones opened (in reverse order) and leaves LastFailure set.
    bool Start();
    // Closes the capture, the play port and the adapter's talk. Safe to call again.
    bool Stop();
    // Stop, then frees the packet buffer.
    void Destroy();
    int LastFailure() const { return m_nFailure; }

    // Frames one captured block and sends it: the adapter's send result (of the last packet when
    // the block needed more than one), 0 when nothing was sent. The block is only read.
    int SendAudio(const char *data, int length);
    // Plays a block the device sent, when it belongs to this talk.
    void OnTalkData(int talkHandle, const char *data, int length, unsigned char flag);

    int TalkHandle() const { return m_nTalkHandle.load(); }
    int GetPlayPort() const { return m_nPlayPort; }
    int SampleRate() const { return m_nSampleRate; }
    int BitsPerSample() const { return m_nBitsPerSample; }

    // The capture and receive callbacks (user = the session).
    static void CaptureCallbackEntry(const char *data, int length, void *user);
    static void CaptureEndedEntry(const char *why, void *user);
    static int TalkDataCallback(int talkHandle, const char *data, int length, unsigned char flag,
                                void *user);

private:
    // Closes what a start opened before a later step failed, the last opened first.
    void Unwind();
    // Sends the first payload bytes of the packet buffer.
    int SendPacket(int handle, int codecByte, int payload);

    AudioIo *m_pAudio;
    int m_nCodec = kDefaultCodec;
    int m_nDevice = 0;
    // Read by the capture and adapter threads while the model thread starts and stops the talk.
    std::atomic<int> m_nTalkHandle{0};
    int m_nPlayPort = kDefaultPlayPort;
    DEVICE_INFO m_device;
    // Factory code and login handle of the device at start; what Stop closes is reached through
    // them, also when the device has been deleted in the meantime.
    int m_nFactory = 0;
    std::atomic<CNetSdk *> m_pSdk{nullptr};
    bool m_bCapturing = false;
    bool m_bPlaying = false;
    std::vector<uint8_t> m_packet; // allocated by the first send (capture thread)
    int m_nSampleRate = 0;
    int m_nBitsPerSample = 0;
    int m_nFailure = FAIL_NONE;
    CaptureLostHandler m_onCaptureLost;
};
