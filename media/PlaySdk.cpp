/*
 * Binds the exports of one loaded play library to typed function pointers and forwards each method
 * to its pointer. The constructor looks every name up with dlsym and connects the library's log to
 * Qt's logging; from then on the table is only read. Nearly all methods go through CallOr, which
 * gives a fallback when the pointer is null, so a library lacking an export needs no special
 * handling by callers. Two methods do more: OpenAudioRecordEx falls back to the older open, and
 * HoldPicture turns a library handle into a shared pointer that releases it.
 */
#include "media/PlaySdk.h"

#include "PlayApiLog.h"
#include "app/LogCategories.h"

#include <dlfcn.h>

namespace {
// Calls an export when the library has it, otherwise gives the default result.
template <typename R, typename Fn, typename... Args> R CallOr(R fallback, Fn fn, Args... args)
{
    // The fallback's type decides the result type R: false makes it bool, 0 makes it int, 0.0f
    // makes it float. With bool, any non-zero number from an export becomes true, so a returned -1
    // would read as success.
    if (!fn)
        return fallback;
    return static_cast<R>(fn(args...));
}

// Any thread of the library; Qt's logging may be called from any thread.
void PlayLibLog(int level, const char *line, void *)
{
    // Lower numbers are the more serious ones: PLAYAPI_LOG_ERROR and anything below it are logged
    // as critical, anything above it as a warning.
    if (level <= PLAYAPI_LOG_ERROR)
        qCCritical(lcPlayLib).noquote() << line;
    else
        qCWarning(lcPlayLib).noquote() << line;
}
} // namespace

CPlaySdk::CPlaySdk(int fac, void *module) : m_module(module), m_fac(fac)
{
    // Without a module the pointers keep the null they were initialised with, and no log callback
    // is set.
    if (!m_module)
        return;
// For InitDDraw this looks up "PlayApi_InitDDraw" and casts the address to the type of the field,
// which comes from the declaration in PlayApi.h. dlsym checks the name only, so a library whose
// export has another signature would still be bound and called wrongly.
#define CORVANE_PLAYAPI_RESOLVE(name)                                                              \
    m_fn.name = reinterpret_cast<decltype(m_fn.name)>(                                             \
        (m_module ? dlsym(m_module, "PlayApi_" #name) : nullptr));
    // The list in the header builds both the fields and these lookups, so a new export is added
    // there once and then needs only its wrapper method.
    CORVANE_PLAYAPI_EXPORTS(CORVANE_PLAYAPI_RESOLVE)
#undef CORVANE_PLAYAPI_RESOLVE
    // The library's own lines (its decoders') join the program's log (corvane.media.playlib).
    if (auto setLog = reinterpret_cast<decltype(&PlayApi_SetLogCallBack)>(
            dlsym(m_module, "PlayApi_SetLogCallBack")))
        setLog(&PlayLibLog, nullptr);
}

bool CPlaySdk::InitDDraw(int value) const
{
    return CallOr(false, m_fn.InitDDraw, value);
}
bool CPlaySdk::SetStreamOpenMode(int port, int mode) const
{
    return CallOr(false, m_fn.SetStreamOpenMode, port, mode);
}
// Pointers are passed through as they are, here and in the other wrappers: nothing is copied or
// checked, so the header must really hold headerLength bytes.
bool CPlaySdk::OpenStream(int port, const unsigned char *header, int headerLength,
                          int bufferSize) const
{
    return CallOr(false, m_fn.OpenStream, port, header, headerLength, bufferSize);
}
bool CPlaySdk::CloseStream(int port) const
{
    return CallOr(false, m_fn.CloseStream, port);
}
bool CPlaySdk::StartPlay(int port, PLAYAPI_HWND window) const
{
    return CallOr(false, m_fn.StartPlay, port, window);
}
bool CPlaySdk::StopPlay(int port) const
{
    return CallOr(false, m_fn.StopPlay, port);
}
bool CPlaySdk::PlayFast(int port) const
{
    return CallOr(false, m_fn.PlayFast, port);
}
bool CPlaySdk::PlaySlow(int port) const
{
    return CallOr(false, m_fn.PlaySlow, port);
}
// The pause value goes to the library unchanged; unlike NewPlayer's pause, nothing is toggled on
// this side.
bool CPlaySdk::PlayPause(int port, int pause) const
{
    return CallOr(false, m_fn.PlayPause, port, pause);
}
bool CPlaySdk::PlayOneByOneForhead(int port) const
{
    return CallOr(false, m_fn.PlayOneByOneForhead, port);
}
bool CPlaySdk::PlayOneByOneBack(int port) const
{
    return CallOr(false, m_fn.PlayOneByOneBack, port);
}
float CPlaySdk::GetPlayPos(int port) const
{
    // The f matters: it makes CallOr return float. A result of 0.0 can mean the start position as
    // well as a missing export.
    return CallOr(0.0f, m_fn.GetPlayPos, port);
}
bool CPlaySdk::SetPlayPos(int port, float position) const
{
    return CallOr(false, m_fn.SetPlayPos, port, position);
}
bool CPlaySdk::PlaySound(int port) const
{
    return CallOr(false, m_fn.PlaySound, port);
}
bool CPlaySdk::StopSoundShare(int port) const
{
    return CallOr(false, m_fn.StopSoundShare, port);
}
// Takes no port, so the call is not tied to one channel as StopSoundShare is.
bool CPlaySdk::StopSound() const
{
    return CallOr(false, m_fn.StopSound);
}
bool CPlaySdk::InputData(int port, const char *data, int length, int dataType) const
{
    return CallOr(false, m_fn.InputData, port, data, length, dataType);
}
bool CPlaySdk::OpenAudioRecord(PLAYAPI_AUDIO_CAPTURE_CALLBACK callback, int bitsPerSample,
                               int sampleRate, int blockSize, int reserved, void *user) const
{
    return CallOr(false, m_fn.OpenAudioRecord, callback, bitsPerSample, sampleRate, blockSize,
                  reserved, user);
}
bool CPlaySdk::OpenAudioRecordEx(PLAYAPI_AUDIO_CAPTURE_CALLBACK callback,
                                 PLAYAPI_AUDIO_RECORD_END_CALLBACK ended, int bitsPerSample,
                                 int sampleRate, int blockSize, void *user, std::string *why) const
{
    // The older open has no way to report an end or a reason, so ended is dropped and *why keeps
    // what the caller had in it, even when this open fails.
    if (!m_fn.OpenAudioRecordEx)
        return OpenAudioRecord(callback, bitsPerSample, sampleRate, blockSize, 0, user);
    // Zeroed first, so the text is an empty string if the library fails without writing a reason.
    // The size passed on is the whole array, 256 bytes.
    char reason[256] = {};
    const bool opened = m_fn.OpenAudioRecordEx(callback, ended, bitsPerSample, sampleRate,
                                               blockSize, user, reason, int(sizeof reason));
    // *why is written on failure only, and a caller that does not want the reason may pass null.
    if (!opened && why)
        *why = reason;
    return opened;
}
bool CPlaySdk::CloseAudioRecord() const
{
    return CallOr(false, m_fn.CloseAudioRecord);
}
bool CPlaySdk::SetDisplayCallBack(int port, PLAYAPI_DISPLAY_CALLBACK callback, void *user) const
{
    return CallOr(false, m_fn.SetDisplayCallBack, port, callback, user);
}
HeldPicture CPlaySdk::HoldPicture(int port, const char *data) const
{
    // Both exports are required before anything is held: a picture held without a way to release
    // it would stay pinned. Null data is turned away too, because a pointer built on it would test
    // as empty while still owning a handle.
    if (!data || !m_fn.HoldPicture || !m_fn.ReleasePicture)
        return {};
    // The library is asked by port alone and never sees data, so the two match only while the
    // port's display callback for that picture is running.
    PLAYAPI_PICTURE picture = m_fn.HoldPicture(port);
    if (!picture)
        return {};
    // The library stays loaded for the life of the process, so its release is always there.
    const auto release = m_fn.ReleasePicture;
    // The deleter ignores the data pointer and gives back the handle. It captures the function and
    // the handle by value, not this object, so the picture may outlive the CPlaySdk. It runs on
    // whichever thread drops the last copy, which may be neither the decode thread nor the GUI
    // thread.
    return HeldPicture(data, [release, picture](const char *) { release(picture); });
}
bool CPlaySdk::CatchPic(int port, const char *fileName, int pictureType) const
{
    return CallOr(false, m_fn.CatchPic, port, fileName, pictureType);
}
bool CPlaySdk::SetColor(int port, int region, int brightness, int contrast, int saturation,
                        int hue) const
{
    return CallOr(false, m_fn.SetColor, port, region, brightness, contrast, saturation, hue);
}
// When the export is missing the four outputs are not written, so use them only after a true
// result.
bool CPlaySdk::GetColor(int port, int region, int *brightness, int *contrast, int *saturation,
                        int *hue) const
{
    return CallOr(false, m_fn.GetColor, port, region, brightness, contrast, saturation, hue);
}
// 0 is also the fallback, so an empty buffer and a missing export look the same to the caller.
int CPlaySdk::GetBufferValue(int port, int kind) const
{
    return CallOr(0, m_fn.GetBufferValue, port, kind);
}
int CPlaySdk::GetSourceBufferRemain(int port) const
{
    return CallOr(0, m_fn.GetSourceBufferRemain, port);
}
bool CPlaySdk::ResetBuffer(int port, int kind) const
{
    return CallOr(false, m_fn.ResetBuffer, port, kind);
}
bool CPlaySdk::ResetSourceBuffer(int port) const
{
    return CallOr(false, m_fn.ResetSourceBuffer, port);
}
bool CPlaySdk::RefreshPlay(int port) const
{
    return CallOr(false, m_fn.RefreshPlay, port);
}
// As with GetColor, buffer and *length stay as they were when the export is missing.
bool CPlaySdk::QueryInfo(int port, int kind, char *buffer, int size, int *length) const
{
    return CallOr(false, m_fn.QueryInfo, port, kind, buffer, size, length);
}
bool CPlaySdk::StartDataRecord(int port, const char *fileName, int type) const
{
    return CallOr(false, m_fn.StartDataRecord, port, fileName, type);
}
bool CPlaySdk::StopDataRecord(int port) const
{
    return CallOr(false, m_fn.StopDataRecord, port);
}
bool CPlaySdk::OpenFile(int port, const char *fileName) const
{
    return CallOr(false, m_fn.OpenFile, port, fileName);
}
bool CPlaySdk::CloseFile(int port) const
{
    return CallOr(false, m_fn.CloseFile, port);
}
bool CPlaySdk::SetFileRefCallBack(int port, PLAYAPI_FILE_REF_CALLBACK callback, void *user) const
{
    return CallOr(false, m_fn.SetFileRefCallBack, port, callback, user);
}
bool CPlaySdk::SetFileEndCallBack(int port, PLAYAPI_FILE_END_CALLBACK callback, void *user) const
{
    return CallOr(false, m_fn.SetFileEndCallBack, port, callback, user);
}
bool CPlaySdk::SetVolume(int port, int volume) const
{
    return CallOr(false, m_fn.SetVolume, port, volume);
}
int CPlaySdk::GetVolume(int port) const
{
    return CallOr(0, m_fn.GetVolume, port);
}
bool CPlaySdk::SetDisplayBuf(int port, int frames) const
{
    return CallOr(false, m_fn.SetDisplayBuf, port, frames);
}
// The value is untyped and nothing here checks it against kind; the caller must pass what the
// library expects for that kind.
bool CPlaySdk::SetParam(int port, int kind, void *value) const
{
    return CallOr(false, m_fn.SetParam, port, kind, value);
}
bool CPlaySdk::SetNeedDecodePasswordCallbackFun(int port, PLAYAPI_NEED_PASSWORD_CALLBACK callback,
                                                void *user) const
{
    return CallOr(false, m_fn.SetNeedDecodePasswordCallbackFun, port, callback, user);
}
// A single user pointer is passed along with both callbacks, so fileState and display have to
// share one context object.
bool CPlaySdk::OpenFileEx(int port, const char *fileName, PLAYAPI_FILE_STATE_CALLBACK fileState,
                          PLAYAPI_DISPLAY_CALLBACK display, void *user) const
{
    return CallOr(false, m_fn.OpenFileEx, port, fileName, fileState, display, user);
}
bool CPlaySdk::OpenStreamEx(int port, int bufferSize, int mode, PLAYAPI_DISPLAY_CALLBACK display,
                            int value, void *user) const
{
    return CallOr(false, m_fn.OpenStreamEx, port, bufferSize, mode, display, value, user);
}
