#pragma once
// A renderer draws decoded YUV 4:2:0 pictures into one video window. The window player owns one
// per window; DrawFrame runs on the play library's display thread (or on the GUI thread for the
// redraw of a paused window) under the window's lock, Init/Release on the GUI thread.
#include <QPoint>
#include <QtGlobal>

class QWidget;

class VideoRender
{
public:
    VideoRender() = default;
    virtual ~VideoRender() = default;
    VideoRender(const VideoRender &) = delete;
    VideoRender &operator=(const VideoRender &) = delete;

    // 0 = ready. nativeWindow/first: true on the first set-up for a window, false when the
    // renderer sets itself up again after a picture size change.
    virtual int Init(int id, QWidget *target, int width, int height, bool nativeWindow) = 0;
    virtual int Release() = 0;
    // range is null or points at x1, y1, x2, y2: the part of the picture (picture pixels) to show.
    virtual int DrawFrame(const uchar *y, const uchar *u, const uchar *v, int width, int height,
                          const int *range) = 0;
    virtual int UpdateWndRect() = 0;
    virtual void SetZoomRegion(bool show, int x1, int y1, int x2, int y2)
    {
        m_bShow = show;
        m_p1 = QPoint(x1, y1);
        m_p2 = QPoint(x2, y2);
    }
    virtual void GetWndSize(int *width, int *height) = 0;
    // True when the renderer keeps the whole of the last picture it drew, as drawn, and can show
    // it again by Redraw: the window player then need not keep that picture itself.
    virtual bool KeepsPicture() const { return false; }
    // Shows the kept picture again (GUI thread, the redraw of a paused window).
    virtual void Redraw() {}

protected:
    bool m_bShow = false;
    QPoint m_p1;
    QPoint m_p2;
};
