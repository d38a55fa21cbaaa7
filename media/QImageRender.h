#pragma once
// The software renderer: converts each picture to a 24-bit B, G, R buffer that the window widget
// paints (its slot slot_BufferChange(unsigned long, int, int) keeps the address and size, 0 = no
// picture, and its update() repaints).
//
// The widget reads the buffer in its paint event on the GUI thread, so the buffer it is given is
// only ever resized and freed on the GUI thread and never written while the widget has it: the
// display thread converts into a buffer of its own and hands the newest converted picture over
// (an older one that the GUI thread has not taken yet is replaced, never queued); the GUI thread
// gives the widget that buffer and hands the one painted before back. Three buffers, no copy.
#include "media/VideoRender.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <vector>

class QImageRender : public QObject, public VideoRender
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
    void GetWndSize(int *width, int *height) override;

    // CPU seconds per picture for showing a picture of the given size (I420) in a tile of a
    // window: converted here, scaled to the tile as the grid window scales it, painted, and the
    // tile's pixels copied out as a flush to the display copies them.
    static double MeasureDrawCost(const QByteArray &picture, QSize size, QSize tile, QSize window, int pictures);

    // The buffer handed to the widget (GUI thread only).
    const uchar *Buffer() const { return m_front.empty() ? nullptr : m_front.data(); }

signals:
    void sig_DataBufferChange(unsigned long buffer, int width, int height);
    void sig_RefreshWnd();
    // Display thread -> GUI thread (queued to Publish).
    void sig_PublishPending();

private:
    // GUI thread: takes the newest converted picture into the widget's buffer.
    void Publish();
    void SetFront(int width, int height);

    int m_id = 0;
    QPointer<QWidget> m_target;

    // Written by DrawFrame only (calls are serialised by the window's lock).
    std::vector<uchar> m_work;

    QMutex m_mutex; // guards the fields below, and m_front's swap with m_pending
    int m_width = 0;
    int m_height = 0;
    std::vector<uchar> m_pending;
    int m_pendingWidth = 0;
    int m_pendingHeight = 0;
    bool m_hasPending = false;
    bool m_publishQueued = false;

    // GUI thread only: what the widget paints.
    std::vector<uchar> m_front;
    int m_frontWidth = 0;
    int m_frontHeight = 0;
};
