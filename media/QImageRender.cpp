#include "media/QImageRender.h"

#include "app/ThreadCheck.h"

#include "media/RendererChoice.h"
#include "media/VideoRenderConvert.h"

#include <QImage>
#include <QPainter>

#include <QThread>
#include <QWidget>
#include <cstring>

QImageRender::QImageRender(QObject *parent) : QObject(parent)
{
    // A queued signal rather than a queued functor: the hand-over then carries no object built
    // on the display thread, only what Qt's own event queue copies under its own lock.
    connect(this, &QImageRender::sig_PublishPending, this, &QImageRender::Publish, Qt::QueuedConnection);
}

QImageRender::~QImageRender()
{
    Release();
}

void QImageRender::SetFront(int width, int height)
{
    // The widget first forgets the old buffer, then learns the new one: it never paints a
    // buffer that has been freed.
    emit sig_DataBufferChange(0, 0, 0);
    m_front.assign(static_cast<size_t>(width) * height * 3, 255);
    m_frontWidth = width;
    m_frontHeight = height;
    emit sig_DataBufferChange(reinterpret_cast<unsigned long>(m_front.data()), width, height);
}

int QImageRender::Init(int id, QWidget *target, int width, int height, bool first)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_id = id;
    if (width < 0 || height < 0)
        return -1;
    if (first) {
        InitBGR24Tables();
        if (target) {
            m_target = target;
            connect(this, SIGNAL(sig_DataBufferChange(unsigned long, int, int)), target,
                    SLOT(slot_BufferChange(unsigned long, int, int)));
            connect(this, SIGNAL(sig_RefreshWnd()), target, SLOT(update()));
        }
    }
    {
        QMutexLocker lock(&m_mutex);
        m_width = width;
        m_height = height;
    }
    if (QThread::currentThread() == thread())
        SetFront(width, height);
    return 0;
}

int QImageRender::Release()
{
    CORVANE_ASSERT_GUI_THREAD();
    {
        QMutexLocker lock(&m_mutex);
        m_ready = false;
    }
    if (QThread::currentThread() == thread()) {
        emit sig_DataBufferChange(0, 0, 0);
        std::vector<uchar>().swap(m_front);
        m_frontWidth = m_frontHeight = 0;
    }
    return 0;
}

int QImageRender::DrawFrame(const uchar *y, const uchar *u, const uchar *v, int width, int height,
                            const int *range)
{
    Q_UNUSED(range);
    if (!y || width <= 0 || height <= 0)
        return 0;
    {
        QMutexLocker lock(&m_mutex);
        // The GUI thread came for the converted picture while this thread was writing it: that
        // one is handed over before another is written over it. Pictures converted back to
        // back would otherwise never leave this thread.
        if (m_ready && m_wanted)
            return 0;
        // From here until the picture is converted the GUI thread leaves m_back alone.
        m_converting = true;
        m_ready = false;
    }
    m_back.resize(static_cast<size_t>(width) * height * 3);
    // Our play library delivers I420: the second plane is Cb, the third Cr.
    ConvertI420ToBGR24(m_back.data(), width * 3, y, u, v, width, width / 2, width, height);

    bool queue = false;
    {
        QMutexLocker lock(&m_mutex);
        m_converting = false;
        m_width = width;
        m_height = height;
        m_backWidth = width;
        m_backHeight = height;
        m_ready = true;
        if (!m_publishQueued) {
            m_publishQueued = true;
            queue = true;
        }
    }
    if (queue)
        emit sig_PublishPending();
    return 0;
}

void QImageRender::Publish()
{
    int width, height;
    {
        QMutexLocker lock(&m_mutex);
        m_publishQueued = false;
        // Nothing converted, or the next picture is being written over it: the display thread
        // asks again once that one is converted, and keeps it until it is taken.
        if (!m_ready) {
            m_wanted = m_converting;
            return;
        }
        m_ready = false;
        m_wanted = false;
        // The newest picture becomes the painted one without a copy; the buffer painted so far
        // goes back to the display thread for its next picture.
        m_front.swap(m_back);
        width = m_backWidth;
        height = m_backHeight;
    }
    // The widget learns the new address before it can paint again; a size change is announced
    // as none first, so it never paints with a stale size.
    if (width != m_frontWidth || height != m_frontHeight)
        emit sig_DataBufferChange(0, 0, 0);
    m_frontWidth = width;
    m_frontHeight = height;
    emit sig_DataBufferChange(reinterpret_cast<unsigned long>(m_front.data()), width, height);
    emit sig_RefreshWnd();
}

void QImageRender::GetWndSize(int *width, int *height)
{
    QMutexLocker lock(&m_mutex);
    if (width)
        *width = m_width;
    if (height)
        *height = m_height;
}

double QImageRender::MeasureDrawCost(const QByteArray &picture, QSize size, QSize tile, QSize window, int pictures)
{
    const int w = size.width(), h = size.height();
    if (pictures <= 0 || w < 2 || h < 2 || tile.isEmpty() || window.isEmpty()
        || picture.size() < w * h + 2 * (w / 2) * (h / 2))
        return -1;
    InitBGR24Tables();
    const uchar *y = reinterpret_cast<const uchar *>(picture.constData());
    std::vector<uchar> converted(size_t(w) * h * 3);
    QImage backing(window, QImage::Format_RGB32);
    backing.fill(Qt::black);
    const QRect tileRect(QPoint(0, 0), tile.boundedTo(window));
    QImage scaled(tileRect.size(), QImage::Format_RGB32);
    std::vector<uchar> flushed(size_t(tileRect.width()) * tileRect.height() * 4);
    // As a grid window shows it: converted here, scaled to the window's pixels, painted into
    // the window's backing store, and the tile copied out as a flush to the display copies it.
    auto draw = [&] {
        ConvertI420ToBGR24(converted.data(), w * 3, y, y + w * h, y + w * h + (w / 2) * (h / 2), w, w / 2, w, h);
        ScaleBGR24ToRGB32(converted.data(), w, h, scaled.bits(), int(scaled.bytesPerLine()), scaled.width(),
                          scaled.height());
        {
            QPainter painter(&backing);
            painter.drawImage(tileRect, scaled);
        }
        for (int row = 0; row < tileRect.height(); ++row)
            memcpy(flushed.data() + size_t(row) * tileRect.width() * 4, backing.constScanLine(row),
                   size_t(tileRect.width()) * 4);
    };
    draw();
    const double start = ProcessCpuSeconds();
    for (int i = 0; i < pictures; ++i)
        draw();
    return (ProcessCpuSeconds() - start) / pictures;
}
