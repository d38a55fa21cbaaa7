#pragma once
// The decode channel over a play library reached through CPlaySdk: the play library of the
// channel's decode factory (CPlaySdkList::GetPlaySdk). Without a loaded library for it, every
// operation returns false, 0 or 0.0 and calls nothing.
//
// Threads: as CDecodeChannel: any thread; StartPlay/StopPlay from the thread that opens the
// stream (a model thread or the GUI thread).
#include "media/DecodeChannel.h"

class CPlaySdk;

class CDecodeSoftChannel : public CDecodeChannel
{
public:
    explicit CDecodeSoftChannel(int port) : CDecodeChannel(port) {}
    // Closes the channel's port if it is still open: the play library calls back with this
    // channel as its user value until then.
    ~CDecodeSoftChannel() override;

    // Source buffer of a stream port (bytes).
    static constexpr int kSourceBufferSize = 7680000;

    // The factory id of a record file: the digits before the first "_" of its name (the text
    // after the last "/"); 0 when they are not a number.
    static int FactoryFromFileName(const char *path);

    bool OpenStreamEx(int, int factoryId, bool live) override;
    bool CloseStream(int) override;
    bool OpenFileEx(int, int, const char *path) override;
    bool CloseFile(int) override;
    bool StartPlay(WId hwnd) override;
    bool StopPlay(int, int) override;
    bool InputData(int, const char *data, int length, int value) override;
    bool PlaySound(int) override;
    bool StopSoundShare(int) override;
    bool CatchPic(int, const char *fileName, int pictureType) override;
    bool SetColor(int, int brightness, int contrast, int saturation, int hue) override;
    bool GetColor(int, int *brightness, int *contrast, int *saturation, int *hue) override;
    bool PlayFast(int) override;
    bool PlaySlow(int) override;
    bool PlayPause(int, bool pause) override;
    bool SetPlayPos(int, float position) override;
    float GetPlayPos(int) override;
    bool PlayOneByOneForhead(int) override;
    bool PlayOneByOneBack(int) override;
    int GetBufferValue(int, int kind) override;
    int GetSourceBufferRemain(int) override;
    bool ResetSourceBuffer(int) override;
    bool ResetBuffer(int) override;
    bool RefreshPlay(int) override;
    bool QueryInfo(int, int kind, char *buffer, int size, int *length) override;
    bool StartDataRecord(int, const char *fileName, int type) override;
    bool StopDataRecord(int) override;
    bool SetVolume(int, int volume) override;
    int GetVolume(int) override;
    bool SetParam(int, int kind, void *value) override;
    bool SetFileEndCallBack(int, PLAYAPI_FILE_END_CALLBACK callback, void *user) override;
    bool SetNeedDecodePasswordCallbackFun(int, PLAYAPI_NEED_PASSWORD_CALLBACK callback,
                                          void *user) override;
    HeldPicture HoldPicture(const char *data) override;

private:
    // The play library of the channel's decode factory; null when none is loaded.
    CPlaySdk *Library() const;
    // The decode factory of a net factory: the mapped one, or the factory itself.
    static int DecodeFactory(int factoryId);
    // Factories whose library draws into the window itself.
    bool DrawsItself() const;
};
