#pragma once
// The software renderer: converts each picture to a 24-bit B, G, R buffer that the window widget
// paints (a CVideoBufferTarget, media/VideoBufferTarget.h: SetVideoBuffer keeps the address and
// size, 0 = no picture, and its update() repaints), scaled to the window's size on the way where the window
// is much smaller than the picture (a 1080p camera in a grid tile).
//
// One buffer per window, written in place: the widget reads it only in its paint event on the
// GUI thread, and the renderer watches those paint events, so a picture is never written while
// the widget paints and never painted while it is being written. The display thread never waits
// for the GUI thread: a picture that arrives while the window paints, or one of a new size, is
// converted into a second buffer that the GUI thread then hands to the widget in place of the
// first (which it frees), so the second buffer only exists for that moment. The GUI thread waits
// for a conversion under way before it paints (at most one picture's conversion). A picture
// the window has not painted yet is written over by the next one, never queued. The window is
// repainted at the display's next tick (DisplayTick.h), with every other window that has a new
// picture.
#include "media/DisplayTick.h"
#include "media/VideoRender.h"

#include <QObject>
#include <QPointer>
#include <QSize>

#include <condition_variable>
#include <memory>
#include <mutex>

class QByteArray;

class QImageRender : public QObject, public VideoRender, public DisplayTickClient
{
    Q_OBJECT
public:
    explicit QImageRender(QObject *parent = nullptr);
    ~QImageRender() override;

    // first = true connects the signals to the target and builds the conversion tables.
    int Init(int id, QWidget *target, int width, int height, bool first) override;
    int Release() override;
    int DrawFrame(const uchar *y, const uchar *u, const uchar *v, int width, int height,
                  const int *range) override;
    int UpdateWndRect() override { return 0; }
    // The target window's size (the picture's without a target).
    void GetWndSize(int *width, int *height) override;
    // The 24-bit buffer holds the last picture as drawn (the part the display range shows, at
    // its own size; the zoom rectangle is the grid's own), so a repaint shows it again. A picture
    // converted at a window much smaller than itself is held at the window's size, too little for
    // the window once it grows (a paused picture shown at another split): the window player then
    // keeps the picture itself.
    bool KeepsPicture() const override;
    void Redraw() override { emit sig_RefreshWnd(); }

    // The size a picture is converted at for a window of the given size (empty: unknown): the
    // picture's, or where the window shows at most half its pixels, the window's (never more
    // than the picture's in either direction), the window scaling what it gets to its own size.
    static QSize ConvertedSize(QSize picture, QSize window);

    // CPU seconds per picture for showing a picture of the given size (I420) in a tile of a
    // window: converted here, scaled to the tile as the grid window scales it, painted, and the
    // tile's pixels copied out as a flush to the display copies them.
    static double MeasureDrawCost(const QByteArray &picture, QSize size, QSize tile, QSize window,
                                  int pictures);

    // The buffer handed to the widget and its size (GUI thread only; read it from a slot of
    // sig_Painted, where no picture is being written into it).
    const uchar *Buffer() const { return m_front.get(); }
    QSize BufferSize() const { return {m_frontWidth, m_frontHeight}; }

signals:
    void sig_DataBufferChange(unsigned long buffer, int width, int height);
    void sig_RefreshWnd();
    // GUI thread, directly after the target painted the buffer, before the next picture can be
    // written into it.
    void sig_Painted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A 24-bit buffer in pages of its own, given back to the system when freed. Second buffers
    // come and go with the paints they dodge (about one a second in a 16-window 1080p grid), and
    // blocks of that size freed into the heap that all threads share stayed resident there.
    struct PixelsFree
    {
        size_t bytes; // zero in an empty one (value-initialised)
        void operator()(uchar *pixels) const;
    };
    using Pixels = std::unique_ptr<uchar[], PixelsFree>;
    static Pixels NewPixels(size_t bytes);

    struct Buffer24
    {
        Pixels data;
        int width = 0;
        int height = 0;
    };
    // A picture into a 24-bit buffer of `out` pixels: whole, or scaled on the way when `out` is
    // smaller (see ConvertedSize).
    static void Convert(uchar *dst, const uchar *y, const uchar *u, const uchar *v, int yStride,
                        int cStride, QSize picture, QSize out);
    // GUI thread, at the display's tick after a conversion: hands the widget the second buffer
    // when one was converted, and repaints.
    void OnDisplayTick() override;
    // GUI thread, m_front just replaced: tells the widget, then frees the old buffer.
    void Announce(Pixels old, bool sizeChanged);

    int m_id = 0;
    QPointer<QWidget> m_target;
    // The target's own colour (B, G, R), shown until the first picture; GUI thread.
    uchar m_fill[3] = {0, 0, 0};

    // Standard rather than Qt primitives: the wait's unlock then happens where thread checkers
    // see it.
    mutable std::mutex m_mutex; // guards the fields below and the hand-over of m_front
    std::condition_variable
        m_converted; // m_converting went false while the GUI thread waited for it
    int m_width = 0;
    int m_height = 0;
    // The size of the pictures the window plays (before a display range), for KeepsPicture.
    QSize m_pictureSize;
    // The target's size, followed through its resize events: a display range comes in its pixels.
    QSize m_wndSize;
    // The widget's buffer; written by DrawFrame (calls are serialised by the window's lock) only
    // while m_converting and not m_painting, replaced only by the GUI thread.
    Pixels m_front;
    int m_frontWidth = 0;
    int m_frontHeight = 0;
    Buffer24 m_spare; // a picture the widget is to get in place of m_front
    bool m_spareReady = false;
    bool m_converting = false;
    bool m_convertingFront = false; // the conversion under way writes m_front
    bool m_painting = false;        // the target is in its paint event
    // The GUI thread waits on m_converted to paint, or to replace the buffers.
    bool m_paintWaiting = false;
    bool m_resetWaiting = false;
    bool m_publishQueued = false;   // a tick is asked for
    CDisplayTick *m_tick = nullptr; // the application's; never deleted
};
