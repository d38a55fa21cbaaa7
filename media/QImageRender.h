#pragma once
// The software renderer: converts each picture to a 24-bit B, G, R buffer that the window widget
// paints (its slot slot_BufferChange(unsigned long, int, int) keeps the address and size, 0 = no
// picture, and its update() repaints).
//
// The widget reads the buffer in its paint event on the GUI thread, so the buffer it is given is
// only ever resized and freed on the GUI thread and never written while the widget has it. Two
// buffers, no copy: the display thread converts into the one the widget does not have; the GUI
// thread swaps the two when a converted picture is there and no conversion is under way (else
// the display thread hands the picture over as soon as it is converted, and converts no other
// before it is taken). A converted picture the GUI thread has not asked for yet is replaced by
// the next one, never queued.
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

    QMutex m_mutex; // guards the fields below and the swap of m_front with m_back
    int m_width = 0;
    int m_height = 0;
    // Written by DrawFrame (calls are serialised by the window's lock) while m_converting, else
    // only swapped by Publish.
    std::vector<uchar> m_back;
    int m_backWidth = 0;
    int m_backHeight = 0;
    bool m_converting = false;
    bool m_ready = false; // m_back holds a converted picture not handed to the widget yet
    bool m_wanted = false; // the GUI thread found a conversion under way and waits for it
    bool m_publishQueued = false;

    // GUI thread only: what the widget paints.
    std::vector<uchar> m_front;
    int m_frontWidth = 0;
    int m_frontHeight = 0;
};
