#pragma once
// The player of one video window: keeps the window's last picture (I420), owns the window's
// renderer and redraws the kept picture once a second while the window is paused.
//
// A picture is kept by reference when the play library lets the window keep it, otherwise copied
// into the window's own buffer, under the window's lock, and drawn from there; a picture whose
// size differs from the window's frame size is dropped. Where the renderer keeps the whole
// picture it drew (the QImage renderer's 24-bit buffer), the window keeps none of its own: the
// paused window's redraw is the renderer's, and the play library gets its buffer back at once.
// Created, started, paused and deleted on the GUI thread (see NewPlayer); frames arrive on the
// play library's threads.
#include "media/HeldPicture.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

class RenderTarget;
class VideoRender;

class CWndInfo : public QObject
{
    Q_OBJECT
public:
    enum { StateStopped = 0, StatePlaying = 1, StatePaused = 2 };
    enum { RenderHardware = 0, RenderQImage = 1 };

    // The window's widget is read from the target here, on the GUI thread.
    CWndInfo(RenderTarget *target, QObject *parent);
    ~CWndInfo() override;

    // A size that is not positive or whose frame would not fit an int is ignored.
    void SetSize(int width, int height);
    // SetSize, only while playing and when the size differs (one step under the window's lock).
    void ResizeIfPlaying(int width, int height);
    // -1 for a negative count; 0 and 1 give two buffers.
    int SetBufferCount(int count);
    // Keeps a copy of the picture (none where the renderer keeps it) and draws it. False without
    // a renderer or when the size is not the window's frame size (the picture is then dropped).
    bool SetFrame(const char *data, int size);
    // The same, the picture kept by reference instead of copied.
    bool SetFrame(const HeldPicture &picture, int size);
    // False without a renderer. Playing: draws when data is set and holds a whole frame;
    // paused: the same; stopped: draws nothing.
    bool Draw(const char *data, int size);
    // GUI thread: makes the renderer on the first play (the one the process chose, see
    // RendererChoice.h; the QImage renderer for good when OpenGL cannot draw), then state playing.
    void Play();
    // Window pixels to picture pixels; nothing without a renderer or while the renderer reports
    // no window size.
    void SetDisplayRange(int x1, int y1, int x2, int y2);
    void ClearDisplayRange();
    void SetZoomRegion(bool show, int x1, int y1, int x2, int y2);

    void NormalSpeed();
    bool Faster();
    bool Slower();
    void SetFrameInterval(int interval);

    int State() const;
    void SetState(int state);
    int RendererMode() const;
    // Before the first play: 1 makes the window use the QImage renderer.
    void SetRendererMode(int mode);
    bool HasRenderer() const;
    VideoRender *Renderer() const; // GUI thread (tests)
    int Width() const;
    int Height() const;
    int FrameSize() const;
    int BufferCount() const;
    int SpeedIndex() const;
    int FrameInterval() const;
    void DisplayRange(int range[4]) const;
    bool TimerRunning() const;
    RenderTarget *Target() const { return m_target; }
    QWidget *Widget() const { return m_widget.data(); }

    // Makes the renderer tried first for every new window (by default the OpenGL renderer when
    // the process chose it); an empty function restores the default.
    static void SetHardwareRendererFactory(std::function<VideoRender *()> factory);

signals:
    void sig_StartTimer();
    void sig_StopTimer();

public slots:
    void Slot_StartTimer();
    void Slot_StopTimer();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    int SetBufferCountLocked(int count);
    void SetSizeLocked(int width, int height);
    bool DrawLocked(const char *data, int size);
    // The picture kept last (held or copied); null when there is none.
    const char *LastFrameLocked() const;
    // A picture drawn now stays in the renderer, which can show it again.
    bool RendererKeepsPictureLocked() const;

    int m_width = 352;
    int m_height = 288;
    int m_frameSize = 352 * 288 * 3 / 2;
    int m_frameInterval = 40;
    int m_speedIndex = 4;
    mutable QMutex m_mutex;
    int m_bufferCount = 3;
    RenderTarget *m_target;
    QPointer<QWidget> m_widget;
    std::vector<char> m_lastFrame; // a copied picture, or empty
    HeldPicture m_heldFrame;       // a picture kept by reference, or empty
    int m_rendererMode = RenderHardware;
    int m_state = StateStopped;
    VideoRender *m_renderer = nullptr;
    int m_range[4] = {0, 0, 0, 0};
    int m_timerId = 0;
};
