// The PlayApi_ exports: a table of ports, each independent, over the Channel class.
//
// Locking: a port's mutex guards its settings and its channel pointer and is never held while
// a channel is started, stopped or fed, so a callback running on a decode thread may call any
// export, also for its own port (a stop from inside a callback lets the thread end as soon as
// the callback returns).
#include "AudioCapture.h"
#include "LibLog.h"
#include "PlayApiLog.h"
#include "AudioOut.h"
#include "Channel.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

using namespace playlib;

namespace {

// Never destroyed: a decode thread may still run while the process ends.
Port *const g_ports = new Port[PLAYAPI_MAX_PORT];

// Null for a number outside the table; the exports rely on this instead of checking the range
// themselves.
Port *GetPort(int port)
{
    return (port >= 0 && port < PLAYAPI_MAX_PORT) ? &g_ports[port] : nullptr;
}

// Returns a counted reference, so the channel outlives the caller's use of it even if another
// thread closes the port meanwhile. Null stands for a bad port as well as for one with nothing
// open.
std::shared_ptr<Channel> GetChannel(int port)
{
    Port *p = GetPort(port);
    if (!p)
        return nullptr;
    std::lock_guard<std::mutex> g(p->mutex);
    return p->channel;
}

// Source buffers: the caller's size within sane limits.
size_t BufferCapacity(int requested)
{
    constexpr size_t kMin = 256 * 1024;
    constexpr size_t kMax = 64 * 1024 * 1024;
    // Zero or less selects 1 MiB. Other sizes are held between 256 KiB and 64 MiB, so a request
    // for 1000 bytes gets 256 KiB.
    if (requested <= 0)
        return 1024 * 1024;
    return std::clamp(size_t(requested), kMin, kMax);
}

bool OpenChannel(int port, Channel::Kind kind, int mode, int bufferSize,
                 PLAYAPI_DISPLAY_CALLBACK display, void *user, const char *fileName)
{
    Port *p = GetPort(port);
    if (!p)
        return false;
    // The channel is built and its file opened before the lock is taken, since indexing a long
    // file would block the port. The price is that a port in use is noticed only afterwards. The
    // channel is declared before the lock guard, so a refused one is destroyed after the mutex is
    // released.
    auto channel = std::make_shared<Channel>(p, port, kind, mode, BufferCapacity(bufferSize));
    if (kind == Channel::Kind::File && (!fileName || !channel->OpenFile(fileName)))
        return false;
    std::lock_guard<std::mutex> g(p->mutex);
    if (p->channel)
        return false; // the port is in use
    p->channel = std::move(channel);
    // Replaces a display callback set earlier, even with null. The other settings are not touched,
    // so a password, volume or file-end callback given before the open stays in force.
    p->settings.display = display;
    p->settings.displayUser = user;
    return true;
}

bool CloseChannel(int port, Channel::Kind kind)
{
    Port *p = GetPort(port);
    if (!p)
        return false;
    std::shared_ptr<Channel> channel;
    {
        std::lock_guard<std::mutex> g(p->mutex);
        if (!p->channel || p->channel->GetKind() != kind)
            return false;
        // Taking the channel out of the port under the lock lets just one closer win: a second
        // call finds nothing and returns false. The kind must match, so a stream cannot be closed
        // as a file or the other way round.
        channel = std::move(p->channel);
    }
    // Stopped without the lock, because callbacks on the decode thread may call exports that need
    // it. The settings are cleared only after Stop has returned.
    channel->Stop();
    channel->StopRecord();
    std::lock_guard<std::mutex> g(p->mutex);
    // What belonged to this stream or file is reset, the password included. Volume, decode mode,
    // the need-password callback and the port's stream mode stay for the next open.
    p->settings.display = nullptr;
    p->settings.displayUser = nullptr;
    p->settings.fileEnd = nullptr;
    p->settings.fileEndUser = nullptr;
    p->settings.sound = false;
    p->settings.colour = Colour{};
    p->settings.password.Clear();
    ++p->settings.passwordGeneration;
    return true;
}

// Microphone capture for the talk: one recorder for the whole library (one talk at a time).
// Never destroyed: a capture closed from its own callback may still be ending as the process
// ends.
audiocapture::Recorder *const g_recorder = new audiocapture::Recorder;
// The end callback of the open capture's owner (one capture at a time).
std::atomic<PLAYAPI_AUDIO_RECORD_END_CALLBACK> g_recordEnded{nullptr};

// The capture thread, when the capture ended by itself.
void RecordEnded(const char *why, void *user)
{
    playlib::LogLine(PLAYAPI_LOG_WARNING,
                     (std::string("microphone capture ended: ") + why).c_str());
    // The pointer is read once into a local, so that a store from another thread cannot turn it
    // into null between the test and the call.
    if (PLAYAPI_AUDIO_RECORD_END_CALLBACK ended = g_recordEnded.load())
        ended(why, user);
}

} // namespace

extern "C" {

// Nothing has to be prepared here; the argument is ignored and the call succeeds.
PLAYAPI_API bool PlayApi_InitDDraw(int)
{
    return true;
}

// Remembers the mode for the next PlayApi_OpenStream and passes it to a channel that is already
// open. PlayApi_OpenStreamEx brings its own mode and neither reads nor changes the remembered one.
PLAYAPI_API bool PlayApi_SetStreamOpenMode(int port, int mode)
{
    Port *p = GetPort(port);
    if (!p || (mode != PLAYAPI_STREAM_REALTIME && mode != PLAYAPI_STREAM_FILE))
        return false;
    std::shared_ptr<Channel> channel;
    {
        std::lock_guard<std::mutex> g(p->mutex);
        p->streamMode = mode;
        channel = p->channel;
    }
    if (channel)
        channel->SetMode(mode);
    return true;
}

PLAYAPI_API bool PlayApi_OpenStream(int port, const unsigned char *header, int headerLength,
                                    int bufferSize)
{
    Port *p = GetPort(port);
    if (!p)
        return false;
    int mode;
    {
        std::lock_guard<std::mutex> g(p->mutex);
        mode = p->streamMode;
    }
    // Opens without a display callback and clears one set before, so PlayApi_SetDisplayCallBack
    // has to come after this call.
    if (!OpenChannel(port, Channel::Kind::Stream, mode, bufferSize, nullptr, nullptr, nullptr))
        return false;
    if (header && headerLength > 0) {
        // The header takes the same way in as later data, marked as a system header. Its result is
        // not passed on: the port stays open and the call returns true either way.
        if (auto ch = GetChannel(port))
            ch->Input(reinterpret_cast<const char *>(header), headerLength,
                      streamformat::kDataSystemHeader);
    }
    return true;
}

PLAYAPI_API bool PlayApi_OpenStreamEx(int port, int bufferSize, int mode,
                                      PLAYAPI_DISPLAY_CALLBACK display, int, void *user)
{
    if (mode != PLAYAPI_STREAM_REALTIME && mode != PLAYAPI_STREAM_FILE)
        return false;
    return OpenChannel(port, Channel::Kind::Stream, mode, bufferSize, display, user, nullptr);
}

PLAYAPI_API bool PlayApi_CloseStream(int port)
{
    return CloseChannel(port, Channel::Kind::Stream);
}

PLAYAPI_API bool PlayApi_InputData(int port, const char *data, int length, int dataType)
{
    auto ch = GetChannel(port);
    return ch && ch->Input(data, length, dataType);
}

PLAYAPI_API bool PlayApi_StartPlay(int port, PLAYAPI_HWND)
{
    auto ch = GetChannel(port);
    if (!ch)
        return false;
    // Starting a port that already plays succeeds without a second start.
    return ch->IsRunning() || ch->Start();
}

PLAYAPI_API bool PlayApi_StopPlay(int port)
{
    auto ch = GetChannel(port);
    if (!ch)
        return false;
    ch->Stop();
    // Sound goes off with playback but the channel stays in the port, so after a new
    // PlayApi_StartPlay sound has to be switched on again.
    if (Port *p = GetPort(port)) {
        std::lock_guard<std::mutex> g(p->mutex);
        p->settings.sound = false;
    }
    return true;
}

PLAYAPI_API bool PlayApi_PlayFast(int port)
{
    auto ch = GetChannel(port);
    return ch && ch->SpeedStep(+1);
}

PLAYAPI_API bool PlayApi_PlaySlow(int port)
{
    auto ch = GetChannel(port);
    return ch && ch->SpeedStep(-1);
}

PLAYAPI_API bool PlayApi_PlayPause(int port, int pause)
{
    auto ch = GetChannel(port);
    return ch && ch->Pause(pause != 0);
}

PLAYAPI_API bool PlayApi_PlayOneByOneForhead(int port)
{
    auto ch = GetChannel(port);
    return ch && ch->StepForward();
}

PLAYAPI_API bool PlayApi_PlayOneByOneBack(int port)
{
    auto ch = GetChannel(port);
    return ch && ch->StepBack();
}

PLAYAPI_API float PlayApi_GetPlayPos(int port)
{
    auto ch = GetChannel(port);
    return ch ? ch->Position() : 0.0f;
}

PLAYAPI_API bool PlayApi_SetPlayPos(int port, float position)
{
    auto ch = GetChannel(port);
    return ch && ch->Seek(position);
}

PLAYAPI_API bool PlayApi_RefreshPlay(int port)
{
    auto ch = GetChannel(port);
    return ch && ch->Refresh();
}

PLAYAPI_API bool PlayApi_SetDisplayBuf(int port, int frames)
{
    auto ch = GetChannel(port);
    // Accepts 1 to 50 frames; other values are refused, not clamped.
    if (!ch || frames < 1 || frames > 50)
        return false;
    ch->SetDisplayFrames(frames);
    return true;
}

PLAYAPI_API bool PlayApi_SetDisplayCallBack(int port, PLAYAPI_DISPLAY_CALLBACK display, void *user)
{
    Port *p = GetPort(port);
    if (!p)
        return false;
    std::lock_guard<std::mutex> g(p->mutex);
    p->settings.display = display;
    p->settings.displayUser = user;
    return true;
}

PLAYAPI_API PLAYAPI_PICTURE PlayApi_HoldPicture(int port)
{
    return Channel::HoldShownPicture(port);
}

PLAYAPI_API void PlayApi_ReleasePicture(PLAYAPI_PICTURE picture)
{
    Channel::ReleasePicture(picture);
}

PLAYAPI_API bool PlayApi_SetParam(int port, int kind, void *value)
{
    Port *p = GetPort(port);
    if (!p || !value)
        return false;
    if (kind == PLAYAPI_PARAM_DECODE_MODE) {
        // The mode must be 0, 1 or 2. It is stored in the port's settings, so no channel has to be
        // open.
        const auto *param = static_cast<const PLAYAPI_DECODE_MODE_PARAM *>(value);
        if (param->mode < 0 || param->mode > 2)
            return false;
        std::lock_guard<std::mutex> g(p->mutex);
        p->settings.decodeMode = param->mode;
        return true;
    }
    if (kind == PLAYAPI_PARAM_DECODE_PASSWORD) {
        const auto *param = static_cast<const PLAYAPI_DECODE_PASSWORD_PARAM *>(value);
        // The length is bounded by the array, as a password that fills it has no terminating zero.
        const size_t n = streamformat::BoundedLength(param->password, sizeof param->password);
        std::shared_ptr<Channel> channel;
        {
            std::lock_guard<std::mutex> g(p->mutex);
            // Password and generation change under one lock, so a reader holding the mutex never
            // sees a new password with the old number. The channel is told after the unlock,
            // following the rule that none is called with the mutex held.
            p->settings.password.Assign(param->password, n);
            ++p->settings.passwordGeneration;
            channel = p->channel;
        }
        if (channel)
            channel->PasswordChanged();
        return true;
    }
    return false;
}

PLAYAPI_API bool PlayApi_SetNeedDecodePasswordCallbackFun(int port,
                                                          PLAYAPI_NEED_PASSWORD_CALLBACK callback,
                                                          void *user)
{
    Port *p = GetPort(port);
    if (!p)
        return false;
    std::lock_guard<std::mutex> g(p->mutex);
    p->settings.needPassword = callback;
    p->settings.needPasswordUser = user;
    return true;
}

PLAYAPI_API bool PlayApi_PlaySound(int port)
{
    Port *p = GetPort(port);
    if (!p)
        return false;
    std::lock_guard<std::mutex> g(p->mutex);
    // Sound needs an open channel, and closing switches it off, so the flag cannot be set ahead
    // for a later stream. Other ports keep theirs: several may have sound on at once.
    if (!p->channel)
        return false;
    p->settings.sound = true;
    return true;
}

PLAYAPI_API bool PlayApi_StopSoundShare(int port)
{
    Port *p = GetPort(port);
    if (!p)
        return false;
    {
        std::lock_guard<std::mutex> g(p->mutex);
        p->settings.sound = false;
    }
    // The flag is cleared before the flush, and the flush comes after the port's lock is released.
    // The audio output is not tied to a port, so this call names none.
    AudioOut::Flush();
    return true;
}

PLAYAPI_API bool PlayApi_StopSound(void)
{
    // Takes the port locks one after another and never two together, so it cannot deadlock with a
    // call that holds another port's mutex.
    for (int i = 0; i < PLAYAPI_MAX_PORT; ++i) {
        std::lock_guard<std::mutex> g(g_ports[i].mutex);
        g_ports[i].settings.sound = false;
    }
    AudioOut::Flush();
    return true;
}

PLAYAPI_API bool PlayApi_SetVolume(int port, int volume)
{
    Port *p = GetPort(port);
    if (!p)
        return false;
    std::lock_guard<std::mutex> g(p->mutex);
    // Out-of-range values are clamped, not refused: 70000 becomes 65535 and -5 becomes 0. The
    // volume needs no open channel and survives a close.
    p->settings.volume = std::clamp(volume, 0, 0xFFFF);
    return true;
}

PLAYAPI_API int PlayApi_GetVolume(int port)
{
    Port *p = GetPort(port);
    if (!p)
        return 0;
    std::lock_guard<std::mutex> g(p->mutex);
    return p->settings.volume;
}

PLAYAPI_API bool PlayApi_OpenAudioRecordEx(PLAYAPI_AUDIO_CAPTURE_CALLBACK callback,
                                           PLAYAPI_AUDIO_RECORD_END_CALLBACK ended,
                                           int bitsPerSample, int sampleRate, int blockSize,
                                           void *user, char *why, int whySize)
{
    audiocapture::Format format;
    format.bitsPerSample = bitsPerSample;
    format.sampleRate = sampleRate;
    format.blockSize = blockSize;
    g_recordEnded.store(ended);
    std::string reason;
    const bool opened = g_recorder->Open(format, callback, user, &reason, &RecordEnded);
    if (!opened) {
        playlib::LogLine(PLAYAPI_LOG_WARNING, ("microphone capture refused: " + reason).c_str());
        // The reason is cut to fit and terminated by hand, since strncpy adds no zero when the
        // text fills the space: with whySize 8, at most 7 characters arrive. The buffer is left
        // alone when the capture opens.
        if (why && whySize > 0) {
            std::strncpy(why, reason.c_str(), size_t(whySize) - 1);
            why[whySize - 1] = '\0';
        }
    }
    return opened;
}

PLAYAPI_API bool PlayApi_OpenAudioRecord(PLAYAPI_AUDIO_CAPTURE_CALLBACK callback, int bitsPerSample,
                                         int sampleRate, int blockSize, int, void *user)
{
    // Without an end callback, a capture that ends by itself is only logged.
    return PlayApi_OpenAudioRecordEx(callback, nullptr, bitsPerSample, sampleRate, blockSize, user,
                                     nullptr, 0);
}

PLAYAPI_API bool PlayApi_CloseAudioRecord(void)
{
    return g_recorder->Close();
}

PLAYAPI_API bool PlayApi_CatchPic(int port, const char *fileName, int pictureType)
{
    auto ch = GetChannel(port);
    return ch && fileName && *fileName && ch->Snapshot(fileName, pictureType);
}

PLAYAPI_API bool PlayApi_SetColor(int port, int, int brightness, int contrast, int saturation,
                                  int hue)
{
    Port *p = GetPort(port);
    if (!p)
        return false;
    // Each value is held to 1 to 128, so 0 becomes 1 and 200 becomes 128. They last until the port
    // is closed, which puts the defaults back.
    auto clamp = [](int v) { return std::clamp(v, 1, 128); };
    std::lock_guard<std::mutex> g(p->mutex);
    if (!p->channel)
        return false;
    p->settings.colour = Colour{clamp(brightness), clamp(contrast), clamp(saturation), clamp(hue)};
    return true;
}

PLAYAPI_API bool PlayApi_GetColor(int port, int, int *brightness, int *contrast, int *saturation,
                                  int *hue)
{
    Port *p = GetPort(port);
    if (!p)
        return false;
    std::lock_guard<std::mutex> g(p->mutex);
    if (!p->channel)
        return false;
    // Copied under the lock, so the four values belong to one PlayApi_SetColor call. Callers may
    // pass null for those they do not need.
    const Colour c = p->settings.colour;
    if (brightness)
        *brightness = c.brightness;
    if (contrast)
        *contrast = c.contrast;
    if (saturation)
        *saturation = c.saturation;
    if (hue)
        *hue = c.hue;
    return true;
}

PLAYAPI_API int PlayApi_GetBufferValue(int port, int)
{
    auto ch = GetChannel(port);
    // The count is capped before the conversion, as a larger one would not fit an int.
    return ch ? int(std::min<size_t>(ch->BufferedBytes(), INT32_MAX)) : 0;
}

PLAYAPI_API int PlayApi_GetSourceBufferRemain(int port)
{
    auto ch = GetChannel(port);
    return ch ? int(std::min<size_t>(ch->BufferedBytes(), INT32_MAX)) : 0;
}

PLAYAPI_API bool PlayApi_ResetBuffer(int port, int kind)
{
    auto ch = GetChannel(port);
    if (!ch)
        return false;
    // Only kind 1 has a buffer to empty here; other kinds succeed without effect as long as a
    // channel is open.
    if (kind == 1)
        ch->ResetSource();
    return true;
}

PLAYAPI_API bool PlayApi_ResetSourceBuffer(int port)
{
    auto ch = GetChannel(port);
    if (!ch)
        return false;
    ch->ResetSource();
    return true;
}

PLAYAPI_API bool PlayApi_QueryInfo(int port, int kind, char *buffer, int size, int *length)
{
    auto ch = GetChannel(port);
    if (!ch || !buffer)
        return false;
    // Both of these answers are one 32-bit number: the recording's error number, or 1 for a locked
    // stream and 0 otherwise. It is copied bytewise because the caller's char buffer need not be
    // aligned for an integer.
    if (kind == PLAYAPI_QUERY_RECORD_ERROR || kind == PLAYAPI_QUERY_STREAM_LOCKED) {
        if (size < int(sizeof(int32_t)))
            return false;
        const int32_t value =
            kind == PLAYAPI_QUERY_RECORD_ERROR ? ch->RecordError() : (ch->StreamLocked() ? 1 : 0);
        std::memcpy(buffer, &value, sizeof value);
        if (length)
            *length = int(sizeof value);
        return true;
    }
    if (kind != PLAYAPI_QUERY_OSD_TIME || size < int(sizeof(PLAYAPI_OSD_TIME)))
        return false;
    int64_t ms;
    // Fails when the channel has no time to give, and leaves the caller's buffer as it was.
    if (!ch->OsdTime(&ms))
        return false;
    const time_t seconds = time_t(ms / 1000);
    struct tm tm
    {};
    // Broken down in the machine's local time zone, with the reentrant call because several
    // threads may ask at once. Years count from 1900 and months from 0 in struct tm, hence the
    // additions below.
    if (!localtime_r(&seconds, &tm))
        return false;
    PLAYAPI_OSD_TIME t{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                       tm.tm_hour,        tm.tm_min,     tm.tm_sec};
    std::memcpy(buffer, &t, sizeof t);
    if (length)
        *length = int(sizeof t);
    return true;
}

PLAYAPI_API bool PlayApi_StartDataRecord(int port, const char *fileName, int type)
{
    auto ch = GetChannel(port);
    return ch && fileName && *fileName && ch->StartRecord(fileName, type);
}

PLAYAPI_API bool PlayApi_StopDataRecord(int port)
{
    auto ch = GetChannel(port);
    return ch && ch->StopRecord();
}

PLAYAPI_API bool PlayApi_OpenFile(int port, const char *fileName)
{
    return PlayApi_OpenFileEx(port, fileName, nullptr, nullptr, nullptr);
}

PLAYAPI_API bool PlayApi_OpenFileEx(int port, const char *fileName, PLAYAPI_FILE_STATE_CALLBACK,
                                    PLAYAPI_DISPLAY_CALLBACK display, void *user)
{
    if (!fileName || !*fileName)
        return false;
    // A file plays in file mode with the default buffer size, as 0 is passed for it. The state
    // callback is accepted but never called.
    return OpenChannel(port, Channel::Kind::File, PLAYAPI_STREAM_FILE, 0, display, user, fileName);
}

PLAYAPI_API bool PlayApi_CloseFile(int port)
{
    return CloseChannel(port, Channel::Kind::File);
}

PLAYAPI_API bool PlayApi_SetFileRefCallBack(int port, PLAYAPI_FILE_REF_CALLBACK, void *)
{
    // The index is built while the file opens, so there is nothing to wait for.
    return GetPort(port) != nullptr;
}

// May be set before or after the file is opened, since opening leaves it alone. Closing the port
// clears it, so it has to be set again for the next file.
PLAYAPI_API bool PlayApi_SetFileEndCallBack(int port, PLAYAPI_FILE_END_CALLBACK callback,
                                            void *user)
{
    Port *p = GetPort(port);
    if (!p)
        return false;
    std::lock_guard<std::mutex> g(p->mutex);
    p->settings.fileEnd = callback;
    p->settings.fileEndUser = user;
    return true;
}

} // extern "C"
