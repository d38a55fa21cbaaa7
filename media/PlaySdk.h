#pragma once
// The function table over one loaded play library (the PlayApi_ family). The decode channels,
// the talk audio path and the sound stop call a library only through this class, so one client
// works with any library of the family, also one that lacks some exports: a missing export
// behaves like a call that failed (false, 0 or 0.0) and nothing is called.
//
// Every export is resolved once, when the object is built; after that the object is never
// changed, so its methods may be called from any thread without a lock. Whether two calls into
// one library may run at the same time is the library's affair.
#include "PlayApi.h"
#include "media/HeldPicture.h"

#include <string>

class CPlaySdk
{
public:
    // module: the handle of the loaded library (may be null: every call then gives its default).
    CPlaySdk(int fac, void *module);
    CPlaySdk(const CPlaySdk &) = delete;
    CPlaySdk &operator=(const CPlaySdk &) = delete;

    int GetFac() const { return m_fac; }
    void *GetModule() const { return m_module; }

    bool InitDDraw(int value) const;
    bool SetStreamOpenMode(int port, int mode) const;
    bool OpenStream(int port, const unsigned char *header, int headerLength, int bufferSize) const;
    bool CloseStream(int port) const;
    bool StartPlay(int port, PLAYAPI_HWND window) const;
    bool StopPlay(int port) const;
    bool PlayFast(int port) const;
    bool PlaySlow(int port) const;
    bool PlayPause(int port, int pause) const;
    bool PlayOneByOneForhead(int port) const;
    bool PlayOneByOneBack(int port) const;
    float GetPlayPos(int port) const;
    bool SetPlayPos(int port, float position) const;
    bool PlaySound(int port) const;
    bool StopSoundShare(int port) const;
    bool StopSound() const;
    bool InputData(int port, const char *data, int length, int dataType) const;
    bool OpenAudioRecord(PLAYAPI_AUDIO_CAPTURE_CALLBACK callback, int bitsPerSample, int sampleRate,
                         int blockSize, int reserved, void *user) const;
    bool CloseAudioRecord() const;
    // The open that also says why it failed (*why) and tells when the capture ends by itself
    // (ended); a library without it opens as OpenAudioRecord does and never calls ended.
    bool OpenAudioRecordEx(PLAYAPI_AUDIO_CAPTURE_CALLBACK callback,
                           PLAYAPI_AUDIO_RECORD_END_CALLBACK ended, int bitsPerSample,
                           int sampleRate, int blockSize, void *user, std::string *why) const;
    bool SetDisplayCallBack(int port, PLAYAPI_DISPLAY_CALLBACK callback, void *user) const;
    // Inside a display callback of the port: the picture it was given (data), kept until the
    // last copy of the result goes; empty when the library cannot keep it (the caller copies).
    HeldPicture HoldPicture(int port, const char *data) const;
    bool CatchPic(int port, const char *fileName, int pictureType) const;
    bool SetColor(int port, int region, int brightness, int contrast, int saturation,
                  int hue) const;
    bool GetColor(int port, int region, int *brightness, int *contrast, int *saturation,
                  int *hue) const;
    int GetBufferValue(int port, int kind) const;
    int GetSourceBufferRemain(int port) const;
    bool ResetBuffer(int port, int kind) const;
    bool ResetSourceBuffer(int port) const;
    bool RefreshPlay(int port) const;
    bool QueryInfo(int port, int kind, char *buffer, int size, int *length) const;
    bool StartDataRecord(int port, const char *fileName, int type) const;
    bool StopDataRecord(int port) const;
    bool OpenFile(int port, const char *fileName) const;
    bool CloseFile(int port) const;
    bool SetFileRefCallBack(int port, PLAYAPI_FILE_REF_CALLBACK callback, void *user) const;
    bool SetFileEndCallBack(int port, PLAYAPI_FILE_END_CALLBACK callback, void *user) const;
    bool SetVolume(int port, int volume) const;
    int GetVolume(int port) const;
    bool SetDisplayBuf(int port, int frames) const;
    bool SetParam(int port, int kind, void *value) const;
    bool SetNeedDecodePasswordCallbackFun(int port, PLAYAPI_NEED_PASSWORD_CALLBACK callback,
                                          void *user) const;
    bool OpenFileEx(int port, const char *fileName, PLAYAPI_FILE_STATE_CALLBACK fileState,
                    PLAYAPI_DISPLAY_CALLBACK display, void *user) const;
    bool OpenStreamEx(int port, int bufferSize, int mode, PLAYAPI_DISPLAY_CALLBACK display,
                      int value, void *user) const;

private:
// A few exports a line reads better than the layout the formatter gives this list.
// clang-format off
#define CORVANE_PLAYAPI_EXPORTS(X)                                                                 \
    X(InitDDraw) X(SetStreamOpenMode) X(OpenStream) X(CloseStream) X(StartPlay) X(StopPlay)        \
    X(PlayFast) X(PlaySlow) X(PlayPause) X(PlayOneByOneForhead) X(PlayOneByOneBack)                \
    X(GetPlayPos) X(SetPlayPos) X(PlaySound) X(StopSoundShare) X(StopSound) X(InputData)           \
    X(OpenAudioRecord) X(OpenAudioRecordEx) X(CloseAudioRecord) X(SetDisplayCallBack) X(CatchPic) X(SetColor)           \
    X(GetColor) X(GetBufferValue) X(GetSourceBufferRemain) X(ResetBuffer) X(ResetSourceBuffer)     \
    X(RefreshPlay) X(QueryInfo) X(StartDataRecord) X(StopDataRecord) X(OpenFile) X(CloseFile)      \
    X(SetFileRefCallBack) X(SetFileEndCallBack) X(SetVolume) X(GetVolume) X(SetDisplayBuf)         \
    X(SetParam) X(SetNeedDecodePasswordCallbackFun) X(OpenFileEx) X(OpenStreamEx)                  \
    X(HoldPicture) X(ReleasePicture)
// clang-format on
#define CORVANE_PLAYAPI_FIELD(name) decltype(&PlayApi_##name) name = nullptr;
    struct Exports
    {
        CORVANE_PLAYAPI_EXPORTS(CORVANE_PLAYAPI_FIELD)
    };
#undef CORVANE_PLAYAPI_FIELD

    void *m_module;
    int m_fac;
    Exports m_fn;
};
