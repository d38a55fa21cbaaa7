#pragma once
// A decode channel: one port of a play library. It takes a stream (live video, remote
// playback) or opens a record file, lets the play library decode it and hands every decoded
// picture to the window players of the video windows registered with it.
//
// CDecodeChannel keeps the window registry and declares one virtual operation per play-library
// call the client makes; CDecodeSoftChannel implements them through CPlaySdk. Operations after
// the window ones take a leading int that callers pass as 0 and that is ignored.
//
// Threads: the registry mutex is held while the registry is read or changed, while frames are
// handed out (on the play library's display thread) and while windows are started or paused.
// Calls into the window players under it only enter the players' own registry and queue
// signals; they never wait for the GUI thread.
#include "PlayApi.h"
#include "media/HeldPicture.h"
#include "media/RenderTarget.h"

#include <QMutex>
#include <QPoint>
#include <QWidget>

#include <atomic>
#include <map>

// What a decode channel needs of the window players (NewPlayer in the program): register,
// unregister, start, pause and stop a window, tell it the frame size, hand it a frame, and set
// its zoom region and display range, each keyed by the RenderTarget.
class IWindowPlayers
{
public:
    virtual ~IWindowPlayers() = default;
    // Queue the window's registration / start / removal; the reference travels with the signal.
    virtual int AddWindow(RenderTarget *target) = 0;
    virtual int PlayWindow(RenderTarget *target) = 0;
    virtual int RemoveWindow(RenderTarget *target) = 0;
    // Queue the pause toggle when enabled is true (no reference: the pointer is only a key).
    virtual int PauseWindow(RenderTarget *target, bool enabled) = 0;
    // Synchronous: stop drawing the window. -1 when it is not registered.
    virtual int StopWindow(RenderTarget *target) = 0;
    virtual int SetFrameSize(RenderTarget *target, int width, int height) = 0;
    virtual int InputFrame(RenderTarget *target, const char *data, int size) = 0;
    // The same picture kept by reference (valid after the call); players that cannot keep one
    // take it as a copy.
    virtual int InputHeldFrame(RenderTarget *target, const HeldPicture &picture, int size)
    {
        return InputFrame(target, picture.get(), size);
    }
    virtual void SetZoomRegion(RenderTarget *target, QPoint p1, QPoint p2) = 0;
    virtual void SetDisplayRange(RenderTarget *target, QPoint p1, QPoint p2, bool enable) = 0;
};

// The window players in use: the ones installed by SetWindowPlayers when set, otherwise the
// program's players when they exist; null when there are none.
IWindowPlayers *CurrentWindowPlayers();
// Installs players in place of the program's (tests); null returns to the program's.
void SetWindowPlayers(IWindowPlayers *players);

class CDecodeChannel
{
public:
    explicit CDecodeChannel(int port);
    // Unregisters every window (as RemoveAllWnd) so that no record is left behind.
    virtual ~CDecodeChannel();
    CDecodeChannel(const CDecodeChannel &) = delete;
    CDecodeChannel &operator=(const CDecodeChannel &) = delete;

    // ---- windows (slots 0-6) --------------------------------------------------------------
    virtual void AddWnd(QWidget *window, WId hwnd);
    // Returns the number of windows still registered.
    virtual int RemoveWnd(QWidget *window, WId hwnd);
    virtual void RemoveAllWnd();
    virtual bool HasWnd(QWidget *window);
    virtual int GetWndCount();
    virtual void SetZoomRegion(QWidget *window, QPoint p1, QPoint p2);
    virtual void SetDisplayRange(QWidget *window, QPoint p1, QPoint p2, bool enable);

    // ---- play library (slots 7-38) --------------------------------------------------------
    virtual bool OpenStreamEx(int, int factoryId, bool live) = 0;
    virtual bool CloseStream(int) = 0;
    // False, changing nothing, while the port is still open (a stream or a file not closed yet).
    virtual bool OpenFileEx(int, int, const char *path) = 0;
    virtual bool CloseFile(int) = 0;
    virtual bool StartPlay(WId hwnd) = 0;
    virtual bool StopPlay(int, int) = 0;
    virtual bool InputData(int, const char *data, int length, int value) = 0;
    virtual bool PlaySound(int) = 0;
    virtual bool StopSoundShare(int) = 0;
    virtual bool CatchPic(int, const char *fileName, int pictureType) = 0;
    virtual bool SetColor(int, int brightness, int contrast, int saturation, int hue) = 0;
    virtual bool GetColor(int, int *brightness, int *contrast, int *saturation, int *hue) = 0;
    virtual bool PlayFast(int) = 0;
    virtual bool PlaySlow(int) = 0;
    virtual bool PlayPause(int, bool pause) = 0;
    virtual bool SetPlayPos(int, float position) = 0;
    virtual float GetPlayPos(int) = 0;
    virtual bool PlayOneByOneForhead(int) = 0;
    virtual bool PlayOneByOneBack(int) = 0;
    virtual int GetBufferValue(int, int kind) = 0;
    virtual int GetSourceBufferRemain(int) = 0;
    virtual bool ResetSourceBuffer(int) = 0;
    virtual bool ResetBuffer(int) = 0;
    virtual bool RefreshPlay(int) = 0;
    virtual bool QueryInfo(int, int kind, char *buffer, int size, int *length) = 0;
    virtual bool StartDataRecord(int, const char *fileName, int type) = 0;
    virtual bool StopDataRecord(int) = 0;
    virtual bool SetVolume(int, int volume) = 0;
    virtual int GetVolume(int) = 0;
    virtual bool SetParam(int, int kind, void *value) = 0;
    virtual bool SetFileEndCallBack(int, PLAYAPI_FILE_END_CALLBACK callback, void *user) = 0;
    virtual bool SetNeedDecodePasswordCallbackFun(int, PLAYAPI_NEED_PASSWORD_CALLBACK callback,
                                                  void *user) = 0;

    // ---- callbacks handed to the play library ---------------------------------------------
    // The display callback: user is the channel; calls OnFrame on it.
    static void DisplayCallback(int port, const char *data, int size, int width, int height, int,
                                int, void *user);
    // The open-file call's other callback: does nothing.
    static void FileStateCallback(int, int);
    // Hands one decoded I420 picture to every registered window (play library's thread).
    void OnFrame(const char *data, int size, int width, int height);

    // Inside the display callback: keeps the picture it was given for the windows (empty when
    // the library cannot; each window then copies it).
    virtual HeldPicture HoldPicture(const char *) { return {}; }

    // Debugging aid: appends a buffer to a file ("ab"); -1 when it cannot be opened, else 0.
    static int AppendToFile(const char *path, const char *data, int size);

    // Whether the stream or file waits for its decode password (the play library's
    // PLAYAPI_QUERY_STREAM_LOCKED): its header asks for one and none, or a wrong one, is set, so
    // no picture comes. False when the library cannot tell, or before the stream's header came.
    // Any thread.
    bool WaitsForDecodePassword();
    // Gives the stream or file its decode password (NUL-terminated, at most the library's 256
    // bytes; null or empty: none); the copy made for the library is wiped after the call.
    bool SetDecodePassword(const char *password);

    bool IsOpened() const { return m_bOpened.load(); }
    // Pictures the play library has decoded and handed out since the stream or file was opened
    // (a snapshot needs one: the library keeps the last of them).
    unsigned DecodedPictureCount() const { return m_nPictures.load(); }
    int GetPort() const { return m_nPort; }
    int GetDecodeFac() const { return m_nDecodeFac.load(); }
    int GetPaused() const { return m_nPaused.load(); }

protected:
    // A stream or file is being opened on the channel: its pictures are counted from none.
    void ResetPictureCount() { m_nPictures.store(0); }

    std::atomic<bool> m_bOpened{false};
    std::atomic<unsigned> m_nPictures{0};
    std::atomic<int> m_nDecodeFac{0};
    const int m_nPort;
    std::map<QWidget *, RenderTarget *> m_mapWnd;
    std::map<QWidget *, RenderTarget *> m_mapWndOther; // stays empty; pausing walks it too
    QMutex m_mutex;
    std::atomic<int> m_nPaused{0};
};
