#include "media/QImageRender.h"

#include "app/LogCategories.h"
#include "app/ThreadCheck.h"

#include "media/RendererChoice.h"
#include "media/VideoBufferTarget.h"
#include "media/VideoRenderConvert.h"
#include "media/WindowColor.h"

#include <QEvent>
#include <QResizeEvent>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <new>
#include <sys/mman.h>

QImageRender::QImageRender(QObject *parent) : QObject(parent), m_tick(CDisplayTick::Instance())
{}

QImageRender::~QImageRender()
{
    if (m_tick)
        m_tick->Cancel(this);
    Release();
}

QImageRender::Pixels QImageRender::NewPixels(size_t bytes)
{
    if (bytes == 0)
        return Pixels();
    void *pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pixels == MAP_FAILED)
        throw std::bad_alloc();
    return Pixels(static_cast<uchar *>(pixels), PixelsFree{bytes});
}

void QImageRender::PixelsFree::operator()(uchar *pixels) const
{
    if (pixels)
        munmap(pixels, bytes);
}

namespace {
// Fills a 24-bit buffer with one colour (B, G, R bytes).
void FillBGR(uchar *pixels, size_t bytes, const uchar bgr[3])
{
    if (bgr[0] == bgr[1] && bgr[1] == bgr[2]) {
        std::memset(pixels, bgr[0], bytes);
        return;
    }
    const size_t pixelsCount = bytes / 3;
    // One row's worth at a time, doubling what is already written.
    if (pixelsCount == 0)
        return;
    std::memcpy(pixels, bgr, 3);
    size_t done = 3;
    while (done < pixelsCount * 3) {
        const size_t n = std::min(done, pixelsCount * 3 - done);
        std::memcpy(pixels + done, pixels, n);
        done += n;
    }
}

// Waits, with the lock held, until `busy` is false; the display thread wakes the condition when
// it ends a conversion while someone waits.
template <typename Busy>
void WaitWhile(std::unique_lock<std::mutex> &lock, std::condition_variable &condition,
               bool &waiting, Busy busy)
{
    while (busy()) {
        waiting = true;
        condition.wait(lock);
    }
    waiting = false;
}
} // namespace

void QImageRender::Announce(Pixels old, bool sizeChanged)
{
    // The widget first forgets a buffer of another size, then learns the new one, and only then
    // is the old one freed: it never paints a freed buffer or one with a stale size.
    if (sizeChanged)
        emit sig_DataBufferChange(0, 0, 0);
    emit sig_DataBufferChange(reinterpret_cast<unsigned long>(m_front.get()), m_frontWidth,
                              m_frontHeight);
    old.reset();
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
            // A widget that cannot take the buffer still repaints (its own colour).
            if (auto *sink = dynamic_cast<CVideoBufferTarget *>(target))
                connect(this, &QImageRender::sig_DataBufferChange, target,
                        [sink](unsigned long buffer, int width, int height) {
                            sink->SetVideoBuffer(buffer, width, height);
                        });
            else
                qCWarning(lcMedia) << "video window" << target->objectName()
                                   << "cannot show the software renderer's pictures";
            connect(this, &QImageRender::sig_RefreshWnd, target, qOverload<>(&QWidget::update));
            target->installEventFilter(this);
            const QColor color = VideoWindowColor(target);
            m_fill[0] = uchar(color.blue());
            m_fill[1] = uchar(color.green());
            m_fill[2] = uchar(color.red());
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wndSize = target->size();
        }
    }
    // Until its first picture the window shows its own colour, not a white (or any other)
    // buffer: a window that opens a video never flashes.
    const size_t bytes = size_t(width) * size_t(height) * 3;
    Pixels blank = NewPixels(bytes);
    if (blank)
        FillBGR(blank.get(), bytes, m_fill);
    Pixels old;
    Buffer24 spare;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        WaitWhile(lock, m_converted, m_resetWaiting, [this] { return m_converting; });
        m_width = width;
        m_height = height;
        m_pictureSize = QSize(width, height);
        old = std::move(m_front);
        m_front = std::move(blank);
        m_frontWidth = width;
        m_frontHeight = height;
        spare = std::move(m_spare);
        m_spareReady = false;
    }
    Announce(std::move(old), true);
    return 0;
}

int QImageRender::Release()
{
    CORVANE_ASSERT_GUI_THREAD();
    Pixels old;
    Buffer24 spare;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        WaitWhile(lock, m_converted, m_resetWaiting, [this] { return m_converting; });
        old = std::move(m_front);
        m_frontWidth = m_frontHeight = 0;
        spare = std::move(m_spare);
        m_spareReady = false;
    }
    emit sig_DataBufferChange(0, 0, 0);
    return 0;
}

int QImageRender::DrawFrame(const uchar *y, const uchar *u, const uchar *v, int width, int height,
                            const int *range)
{
    if (!y || width <= 0 || height <= 0)
        return 0;
    // An enlarged region: only that part of the picture is converted, and the window scales it
    // to its whole size. Corners go to even pixels, so that the chroma planes start on a sample
    // of their own.
    const int lumaStride = width, chromaStride = width / 2;
    const int pictureWidth = width, pictureHeight = height;
    if (range) {
        const int x0 = std::clamp(std::min(range[0], range[2]), 0, width) & ~1;
        const int y0 = std::clamp(std::min(range[1], range[3]), 0, height) & ~1;
        const int w = (std::clamp(std::max(range[0], range[2]), 0, width) - x0) & ~1;
        const int h = (std::clamp(std::max(range[1], range[3]), 0, height) - y0) & ~1;
        if (w >= 2 && h >= 2) {
            y += qptrdiff(y0) * lumaStride + x0;
            if (u)
                u += qptrdiff(y0 / 2) * chromaStride + x0 / 2;
            if (v)
                v += qptrdiff(y0 / 2) * chromaStride + x0 / 2;
            width = w;
            height = h;
        }
    }
    uchar *dst = nullptr;
    bool inPlace;
    int outWidth, outHeight;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The GUI thread replaces the buffers: this picture would not be shown.
        if (m_resetWaiting)
            return 0;
        m_pictureSize = QSize(pictureWidth, pictureHeight);
        const QSize out = ConvertedSize(QSize(width, height), m_wndSize);
        outWidth = out.width();
        outHeight = out.height();
        // A picture converted for the widget and not handed over yet is older than this one.
        m_spareReady = false;
        // A paint that waits for the conversion before gets the buffer next, or pictures
        // converted back to back would keep it waiting.
        inPlace = !m_painting && !m_paintWaiting && m_front && m_frontWidth == outWidth &&
                  m_frontHeight == outHeight;
        m_converting = true;
        m_convertingFront = inPlace;
        if (inPlace)
            dst = m_front.get();
    }
    // While m_converting the GUI thread leaves m_spare alone.
    if (inPlace) {
        m_spare = Buffer24();
    } else {
        if (!m_spare.data || m_spare.width != outWidth || m_spare.height != outHeight) {
            m_spare.data = NewPixels(size_t(outWidth) * size_t(outHeight) * 3);
            m_spare.width = outWidth;
            m_spare.height = outHeight;
        }
        dst = m_spare.data.get();
    }
    // Our play library delivers I420: the second plane is Cb, the third Cr.
    Convert(dst, y, u, v, lumaStride, chromaStride, QSize(width, height),
            QSize(outWidth, outHeight));

    bool queue = false;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_converting = false;
        m_convertingFront = false;
        m_width = outWidth;
        m_height = outHeight;
        m_spareReady = !inPlace;
        if (m_paintWaiting || m_resetWaiting)
            m_converted.notify_all();
        if (!m_publishQueued) {
            m_publishQueued = true;
            queue = true;
        }
    }
    if (queue && m_tick)
        m_tick->Request(this);
    return 0;
}

void QImageRender::Convert(uchar *dst, const uchar *y, const uchar *u, const uchar *v, int yStride,
                           int cStride, QSize picture, QSize out)
{
    if (out != picture)
        ConvertI420ToBGR24Scaled(dst, out.width() * 3, y, u, v, yStride, cStride, picture.width(),
                                 picture.height(), out.width(), out.height());
    else
        ConvertI420ToBGR24(dst, picture.width() * 3, y, u, v, yStride, cStride, picture.width(),
                           picture.height());
}

QSize QImageRender::ConvertedSize(QSize picture, QSize window)
{
    if (window.isEmpty())
        return picture;
    const QSize shown = picture.boundedTo(window);
    // Scaling while converting gathers every pixel it picks on its own, about twice the cost per
    // pixel of the straight conversion: it pays once the window shows at most half the pixels.
    if (qint64(shown.width()) * shown.height() * 2 > qint64(picture.width()) * picture.height())
        return picture;
    return shown;
}

void QImageRender::OnDisplayTick()
{
    Pixels old;
    bool swapped = false, sizeChanged = false;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_publishQueued = false;
        // A ready second buffer means no conversion is under way (each one starts by dropping
        // it), so the widget's buffer can be replaced at once.
        if (m_spareReady) {
            m_spareReady = false;
            sizeChanged = m_spare.width != m_frontWidth || m_spare.height != m_frontHeight;
            old = std::move(m_front);
            m_front = std::move(m_spare.data);
            m_frontWidth = m_spare.width;
            m_frontHeight = m_spare.height;
            m_spare = Buffer24();
            swapped = true;
        }
    }
    if (swapped)
        Announce(std::move(old), sizeChanged);
    emit sig_RefreshWnd();
}

bool QImageRender::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_target.data())
        return false;
    if (event->type() == QEvent::Resize) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wndSize = static_cast<QResizeEvent *>(event)->size();
        return false;
    }
    if (event->type() != QEvent::Paint)
        return false;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        WaitWhile(lock, m_converted, m_paintWaiting, [this] { return m_convertingFront; });
        m_painting = true;
    }
    // The widget paints the buffer now, while no picture is written into it; pictures that
    // arrive meanwhile go to the second buffer.
    static_cast<QObject *>(watched)->event(event);
    emit sig_Painted();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_painting = false;
    return true;
}

bool QImageRender::KeepsPicture() const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_pictureSize.isEmpty() || ConvertedSize(m_pictureSize, m_wndSize) == m_pictureSize;
}

void QImageRender::GetWndSize(int *width, int *height)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const bool window = !m_wndSize.isEmpty();
    if (width)
        *width = window ? m_wndSize.width() : m_width;
    if (height)
        *height = window ? m_wndSize.height() : m_height;
}

double QImageRender::MeasureDrawCost(const QByteArray &picture, QSize size, QSize tile,
                                     QSize window, int pictures)
{
    const int w = size.width(), h = size.height();
    if (pictures <= 0 || w < 2 || h < 2 || tile.isEmpty() || window.isEmpty() ||
        picture.size() < w * h + 2 * (w / 2) * (h / 2))
        return -1;
    InitBGR24Tables();
    const uchar *y = reinterpret_cast<const uchar *>(picture.constData());
    const QRect tileRect(QPoint(0, 0), tile.boundedTo(window));
    const QSize out = ConvertedSize(size, tileRect.size());
    std::vector<uchar> converted(size_t(out.width()) * out.height() * 3);
    QImage backing(window, QImage::Format_RGB32);
    backing.fill(Qt::black);
    QImage scaled(tileRect.size(), QImage::Format_RGB32);
    std::vector<uchar> flushed(size_t(tileRect.width()) * tileRect.height() * 4);
    // As a grid window shows it: converted here, scaled to the window's pixels, painted into
    // the window's backing store, and the tile copied out as a flush to the display copies it.
    auto draw = [&] {
        const uchar *u = y + w * h, *v = u + (w / 2) * (h / 2);
        Convert(converted.data(), y, u, v, w, w / 2, size, out);
        ScaleBGR24ToRGB32(converted.data(), out.width(), out.height(), scaled.bits(),
                          int(scaled.bytesPerLine()), scaled.width(), scaled.height());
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
