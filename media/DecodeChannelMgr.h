#pragma once
// The decode channels of the whole client, handed out by index (channel index = play port):
// ports 0-63 serve live video and are handed out through a free list, port 64 + n belongs to
// playback window n, ports 99 and 100 (outside the table) play the device's talk audio.
//
// The manager also turns the play library's need-password callbacks into GUI events, at most
// one per port and error code every 10 seconds, and offers the talk session the play-library
// calls that play the device's audio and capture the microphone.
//
// A live port serves one stream after another. Each stream the live session begins on a port
// gets a serial of its own, which the port's decode-error events carry: an event handled after
// its stream has closed (the port may serve another channel by then) is known as such.
#include "PlayApi.h"

#include <QMutex>

#include <cstdint>
#include <string>

class CDecodeChannel;
class CPlaySdk;

// Silences every loaded play library; true when at least one was loaded.
bool StopAllSound();

class CDecodeChannelMgr
{
public:
    static constexpr int kMaxChannels = 80;
    static constexpr int kLivePorts = 64;
    // A repeated error of one port is reported again only after this many seconds.
    static constexpr int kErrorRepeatSeconds = 10;

    // Created on the first call (from the GUI thread while the main window starts).
    static CDecodeChannelMgr *GetInstance();
    // Deletes the manager and every channel it created.
    static void ReleaseInstance();

    // False when count is above 80; else creates the missing channels 0..count-1 (existing
    // ones stay) and registers the decode-error callback on each new one.
    bool CreateChannels(int count);
    // The channel when 0 <= index < channel count, else null.
    CDecodeChannel *GetChannel(int index) const;
    int GetChannelCount() const { return m_nChannelCount; }

    // The first free live port (0-63) into *port: 0; -1 when all are taken (*port unchanged).
    // The port is not marked here.
    int FindFreeLivePort(int *port);
    // Marks a live port free or taken: 0; -1 for a port outside 0-63. A port given back (free)
    // serves no stream any more: its stream has ended (the session closed it before).
    int SetLivePortFree(int port, bool free);
    // The live session is about to open a stream of the device channel on the port: the port's
    // stream gets a new serial, and the port's last decode-error report is forgotten, so that the
    // new stream's first report goes out at once. Returns the serial (0 for a port outside
    // 0-63). Any thread (the live-view model's).
    int BeginLiveStream(int port, int deviceId, int channel);
    // Whether the live port still serves the stream of that serial (0 never names one); its
    // device channel into *deviceId and *channel then (either may be null). Any thread.
    bool LiveStreamOf(int port, int serial, int *deviceId = nullptr, int *channel = nullptr);
    // A new decode password was given to the port: its next error is reported at once, even
    // when it repeats the last one (the user must see a second wrong password). Any thread.
    void ForgetDecodeError(int port);

    // Talk audio on play ports 99 / 100 and microphone capture, through the play library that
    // decodes the net factory's streams.
    bool OpenTalkAudio(int port, int factoryId);
    bool CloseTalkAudio(int port, int factoryId);
    bool InputTalkAudio(int port, int factoryId, const char *data, int length, int value);
    bool OpenAudioRecord(PLAYAPI_AUDIO_CAPTURE_CALLBACK callback, int bitsPerSample, int sampleRate,
                         int blockSize, int reserved, void *user, int factoryId);
    // The same, with the reason of a failure (*why) and a call of ended, on the capture thread,
    // when the capture ends by itself.
    bool OpenAudioRecord(PLAYAPI_AUDIO_CAPTURE_CALLBACK callback,
                         PLAYAPI_AUDIO_RECORD_END_CALLBACK ended, int bitsPerSample, int sampleRate,
                         int blockSize, void *user, int factoryId, std::string *why);
    bool CloseAudioRecord(int factoryId);

    // The need-password callback handed to the channels (user = the manager).
    static void DecodeErrorCallback(int port, int errorCode, void *user);
    void OnDecodeError(int port, int errorCode);

private:
    CDecodeChannelMgr();
    ~CDecodeChannelMgr();
    CDecodeChannelMgr(const CDecodeChannelMgr &) = delete;
    CDecodeChannelMgr &operator=(const CDecodeChannelMgr &) = delete;

    // The play library of a net factory (no fall-back to the factory itself); null when none.
    static CPlaySdk *TalkLibrary(int factoryId);

    struct DecodeError
    {
        int lastCode = 0;
        int64_t lastReport = 0; // time_t of the last report
    };
    // The stream a live port serves: serial 0 while it serves none.
    struct PortStream
    {
        int serial = 0;
        int deviceId = 0;
        int channel = 0;
    };

    CDecodeChannel *m_pChannels[kMaxChannels] = {};
    int m_nChannelCount = 0;
    bool m_bLivePortFree[kLivePorts];
    QMutex m_portMutex;
    // Guards the error records, the ports' streams and the last serial.
    QMutex m_errorMutex;
    DecodeError m_errors[kMaxChannels];
    PortStream m_streams[kLivePorts];
    int m_nLastStreamSerial = 0;
};
