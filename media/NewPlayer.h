#pragma once
// The window players of the whole process: a registry of video windows keyed by the decode
// channels' RenderTarget records, one CWndInfo per window. The decode channels call in from any
// thread; windows are created, started, paused and deleted on the GUI thread through queued
// signals. Lock order: a decode channel's registry, then this registry, then a window's own lock.
// A picture is handed to its window without this registry's lock: the window is held for the
// call (a window removed meanwhile goes once the picture is done, on the GUI thread), so the
// decode threads of different windows never wait on each other's copies and conversions.
#include "media/DecodeChannel.h"
#include "media/RenderTarget.h"

#include <QMutex>
#include <QObject>
#include <QPoint>
#include <map>
#include <memory>

class CWndInfo;

class NewPlayer : public QObject, public IWindowPlayers
{
    Q_OBJECT
public:
    // Created on the first call, which must come from the GUI thread.
    static NewPlayer *GetInstance();
    // The player when it exists, null otherwise (never creates it).
    static NewPlayer *Instance();
    static void ReleaseInstance();

    // Each takes a reference on the target that travels with the queued signal.
    int AddWindow(RenderTarget *target) override;
    int RemoveWindow(RenderTarget *target) override;
    int PlayWindow(RenderTarget *target) override;
    // Only enabled = true does anything (toggles pause in the GUI thread).
    int PauseWindow(RenderTarget *target, bool enabled) override;
    // Synchronous: state stopped and the redraw timer stopped; -1 when not registered.
    int StopWindow(RenderTarget *target) override;
    // Resizes the window's buffers when it plays and the size differs.
    int SetFrameSize(RenderTarget *target, int width, int height) override;
    // 0 when the window had a renderer, 1 otherwise.
    int InputFrame(RenderTarget *target, const char *data, int size) override;
    int InputHeldFrame(RenderTarget *target, const HeldPicture &picture, int size) override;
    void SetZoomRegion(RenderTarget *target, QPoint p1, QPoint p2) override;
    void SetDisplayRange(RenderTarget *target, QPoint p1, QPoint p2, bool enable) override;
    // Registry lookup. The window may be deleted by the GUI thread at any time after the
    // registry lock is released; use it on the GUI thread only.
    CWndInfo *FindWindow(RenderTarget *target);

    bool PlayFaster(RenderTarget *target);
    bool PlaySlower(RenderTarget *target);
    int SetFrameInterval(RenderTarget *target, int interval);
    int SetBufferCount(RenderTarget *target, int count);

    int WindowCount();

signals:
    void sig_addWindow(const RenderTargetRef &target);
    void sig_RemovWindow(const RenderTargetRef &target);
    void sig_PlayWnd(const RenderTargetRef &target);
    void sig_PauseWnd(const RenderTargetRef &target);

public slots:
    void slot_AddWindow(const RenderTargetRef &target);
    void slot_RemWindow(const RenderTargetRef &target);
    void slot_PlayWnd(const RenderTargetRef &target);
    void slot_PauseWnd(const RenderTargetRef &target);

private:
    NewPlayer();
    ~NewPlayer() override;
    CWndInfo *FindLocked(RenderTarget *target);
    // The window, kept alive for as long as the caller holds it.
    std::shared_ptr<CWndInfo> Hold(RenderTarget *target);
    template <typename Picture>
    int HandPicture(RenderTarget *target, const Picture &picture, int size);

    QMutex m_mutex;
    std::map<RenderTarget *, std::shared_ptr<CWndInfo>> m_windows;
};
