#include "LumselWnd.h"

#include "Lumsel.h"

#include "media/RendererChoice.h"
#include "media/VideoRenderConvert.h"

#include <QChildEvent>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QOpenGLWidget>
#include <QPainter>
#include <QRubberBand>
#include <QTimer>
#include <QWheelEvent>

namespace {
// What a window without a picture shows; the renderers keep it until the first picture.
const QColor kWindowColor(16, 18, 22);
} // namespace

CLumselWnd::CLumselWnd(CLumsel *grid, int index, QWidget *parent)
    : QWidget(parent), m_grid(grid), m_index(index)
{
    setObjectName(QStringLiteral("lumselWnd%1").arg(index));
    setProperty("videoWindowColor", kWindowColor);
    // The picture (or the renderer's view) fills the widget; nothing behind it to paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    m_messageLabel = new QLabel(this);
    m_messageLabel->setObjectName(QStringLiteral("message"));
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_messageLabel->hide();
    m_band = new QRubberBand(QRubberBand::Rectangle, this);
    m_band->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_band->hide();
    // The OpenGL renderer puts its view over this widget when the window first plays, after
    // the page has made the widget a native window (winId). A native window made without
    // knowing of an OpenGL child gets a surface the view cannot draw on; a hidden OpenGL child
    // from the start gives it an OpenGL surface. Only when the windows draw with OpenGL: such a
    // child makes Qt compose the whole top-level window through OpenGL on every repaint.
    if (ChosenRenderer() == RendererKind::OpenGL) {
        auto *anchor = new QOpenGLWidget(this);
        anchor->setObjectName(QStringLiteral("glSurfaceAnchor"));
        anchor->setAttribute(Qt::WA_TransparentForMouseEvents);
        anchor->hide();
    }
}

void CLumselWnd::SetVideoBuffer(unsigned long address, int width, int height)
{
    m_buffer = reinterpret_cast<const uchar *>(address);
    m_width = m_buffer ? width : 0;
    m_height = m_buffer ? height : 0;
    update();
}

void CLumselWnd::ClearPicture()
{
    m_buffer = nullptr;
    m_width = m_height = 0;
    update();
}

void CLumselWnd::SetMessage(const QString &text)
{
    m_message = text;
    m_messageLabel->setText(text);
    m_messageLabel->setVisible(!text.isEmpty());
    PlaceOverlays();
    RaiseOverlays();
}

void CLumselWnd::ShowSelection(const QRect &rect)
{
    if (rect.width() < 2 || rect.height() < 2) {
        m_band->hide();
        return;
    }
    m_band->setGeometry(rect);
    m_band->show();
    m_band->raise();
}

void CLumselWnd::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (HasPicture()) {
        const QSize size(qMax(1, width()), qMax(1, height()));
        p.drawImage(QPoint(0, 0), ScaledPicture(size), QRect(QPoint(0, 0), size));
    } else {
        p.fillRect(rect(), kWindowColor);
    }
}

QImage &CLumselWnd::ScaledPicture(QSize size) const
{
    // Scaled and converted in one pass, nearest pixel as an unsmoothed drawImage would pick:
    // painting the 24-bit buffer directly makes Qt convert the whole picture first and scale
    // after, several times the work for the one GUI thread that paints every window. The
    // windows paint one after another on that thread and the painter copies the pixels out at
    // once, so one image, as large as the largest window, serves them all (64 windows would
    // otherwise hold 64 images of their own size).
    static QImage scratch;
    if (scratch.width() < size.width() || scratch.height() < size.height())
        scratch = QImage(size.expandedTo(scratch.size()), QImage::Format_RGB32);
    ScaleBGR24ToRGB32(m_buffer, m_width, m_height, scratch.bits(), int(scratch.bytesPerLine()),
                      size.width(), size.height());
    return scratch;
}

void CLumselWnd::PlaceOverlays()
{
    if (m_message.isEmpty())
        return;
    const int margin = 4;
    const int maxWidth = qMax(10, width() - 2 * margin);
    m_messageLabel->setMaximumWidth(maxWidth);
    const QSize hint = m_messageLabel->sizeHint().boundedTo(QSize(maxWidth, height()));
    const int h = m_messageLabel->heightForWidth(hint.width()) > 0
                      ? qMin(height(), m_messageLabel->heightForWidth(hint.width()))
                      : hint.height();
    m_messageLabel->setGeometry((width() - hint.width()) / 2, (height() - h) / 2, hint.width(), h);
}

void CLumselWnd::RaiseOverlays()
{
    if (!m_messageLabel->isHidden())
        m_messageLabel->raise();
    if (!m_band->isHidden())
        m_band->raise();
}

void CLumselWnd::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    PlaceOverlays();
}

bool CLumselWnd::event(QEvent *event)
{
    // A renderer puts its view over this widget after the overlays were made: keep the message
    // line and the selection above it.
    if (event->type() == QEvent::ChildAdded) {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child != m_messageLabel && child != m_band)
            QTimer::singleShot(0, this, &CLumselWnd::RaiseOverlays);
    }
    return QWidget::event(event);
}

void CLumselWnd::mousePressEvent(QMouseEvent *event)
{
    m_grid->WndMousePress(m_index, event->button(), event->position().toPoint());
}

void CLumselWnd::mouseMoveEvent(QMouseEvent *event)
{
    m_grid->WndMouseMove(m_index, event->position().toPoint());
}

void CLumselWnd::mouseReleaseEvent(QMouseEvent *event)
{
    m_grid->WndMouseRelease(m_index, event->button(), event->position().toPoint());
}

void CLumselWnd::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_grid->WndMouseDoubleClick(m_index, event->button(), event->position().toPoint());
}

void CLumselWnd::wheelEvent(QWheelEvent *event)
{
    m_grid->WndWheel(m_index, event->angleDelta().y());
    event->accept();
}
