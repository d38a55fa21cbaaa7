#pragma once
// The hardware renderer: the three planes of each picture are uploaded as textures and converted
// (BT.601, limited range) and scaled in a shader; a display range selects the part of the picture
// that fills the window; the zoom rectangle is drawn on top in green.
//
// OpenGL is only used on the GUI thread: the renderer puts a view (an OpenGL widget) over the
// window widget, DrawFrame copies the newest picture into a slot shared with that view and asks
// for a repaint at the display's next tick (DisplayTick.h). A picture the view has not drawn yet
// is replaced, never queued.
// Init fails (non-zero) when no OpenGL context can be made or the shaders do not build; the
// window player then uses the QImage renderer.
#include "media/DisplayTick.h"
#include "media/VideoRender.h"

#include <QObject>
#include <QPointer>
#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QString>
#include <memory>

class QWidget;
class GLRenderView;
struct GLFrameSlot;

class GLRender : public QObject, public VideoRender, public DisplayTickClient
{
    Q_OBJECT
public:
    explicit GLRender(QObject *parent = nullptr);
    ~GLRender() override;

    int Init(int id, QWidget *target, int width, int height, bool nativeWindow) override;
    int Release() override;
    int DrawFrame(const uchar *y, const uchar *u, const uchar *v, int width, int height,
                  const int *range) override;
    // GUI thread: the window's rectangle relative to its monitor's origin. -1 when the window is
    // hidden or has no size.
    int UpdateWndRect() override;
    void SetZoomRegion(bool show, int x1, int y1, int x2, int y2) override;
    void GetWndSize(int *width, int *height) override;

    // 0 when this process can make an OpenGL context and build the renderer's shaders (checked
    // once, on the GUI thread); negative otherwise.
    static int ProbeOpenGL();
    // The OpenGL driver as it names itself (vendor, renderer, version), read once from a bare
    // context; empty when no context can be made. GUI thread.
    static QString DriverIdentity();
    // CPU seconds per picture (all of the process's threads: a software driver rasterises on its
    // own) for showing a picture of the given size (I420) in a tile of a window: the planes
    // uploaded and drawn into a view of the tile's size, then the whole window composed with the
    // view in it, as Qt composes a window that holds OpenGL widgets. -1 without OpenGL. GUI thread.
    static double MeasureDrawCost(const QByteArray &picture, QSize size, QSize tile, QSize window,
                                  int pictures);

    // The view drawn over the target (tests grab it).
    QWidget *View() const;

signals:
    void sig_refreshWnd();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Any thread: the view repaints at the display's next tick.
    void RequestRepaint();
    void OnDisplayTick() override;

    int m_id = 0;
    QPointer<QWidget> m_target;
    QPointer<GLRenderView> m_view;
    std::shared_ptr<GLFrameSlot> m_slot;
    int m_originX = 0;
    int m_originY = 0;
    CDisplayTick *m_tick = nullptr; // the application's; never deleted
};
