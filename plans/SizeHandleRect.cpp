/*
 * Turns a mouse drag on a handle into a live resize of another widget. The press records the start
 * size and point, each move derives a new size from them, tryResize keeps it within the widget's
 * limits, and the release reports the drag if the size ended up different. The position decides
 * which axes may change, and the state decides whether and in which colour the handle is drawn.
 */
#include "plans/SizeHandleRect.h"

#include "app/SkinPalette.h"

#include <QMouseEvent>
#include <QPainter>

SizeHandleRect::SizeHandleRect(QWidget *parent, int position, QWidget *resized)
    : QWidget(parent), m_position(position), m_resizable(resized)
{
    // The handle paints its whole square itself, in the skin's colours (a light face that
    // shows on the dark canvas and on the monitors).
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(kHandleSize, kHandleSize);
    setMouseTracking(false);
    chooseCursor();
}

void SizeHandleRect::chooseCursor()
{
    // Only the right and bottom handles resize; the others keep the arrow so that nobody
    // expects them to move the frame.
    switch (m_position) {
    case 2:
    case 3:
        setCursor(Qt::SizeHorCursor);
        break;
    case 4:
        setCursor(Qt::SizeFDiagCursor);
        break;
    case 5:
    case 6:
        setCursor(Qt::SizeVerCursor);
        break;
    default:
        setCursor(Qt::ArrowCursor);
        break;
    }
}

void SizeHandleRect::setHandleState(int state)
{
    if (state == m_state)
        return;
    if (state == 0) {
        hide();
    } else {
        show();
        raise();
    }
    m_state = state;
    update();
}

void SizeHandleRect::paintEvent(QPaintEvent *)
{
    if (m_state == 0)
        return;
    // Static: read at the first visible paint, then shared by the handles for the life of the
    // process.
    static const QColor face = SkinPaletteColor("resizeHandle", QColor(232, 236, 240));
    static const QColor active = SkinPaletteColor("resizeHandleActive", Qt::blue);
    static const QColor inactive = SkinPaletteColor("resizeHandleInactive", Qt::red);
    QPainter painter(this);
    painter.fillRect(rect(), face);
    painter.setPen(m_state == 1 ? inactive : active);
    // A one-pixel outline reaches one pixel past the given size, so 9 by 9 just fills the 10-pixel
    // square.
    painter.drawRect(0, 0, width() - 1, height() - 1);
}

void SizeHandleRect::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    m_startSize = m_curSize = m_resizable->size();
    // Measured in the resized widget, whose top-left corner stays put during the resize, so the
    // points of one drag remain comparable.
    m_startPoint = m_curPoint = m_resizable->mapFromGlobal(event->globalPosition().toPoint());
}

void SizeHandleRect::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    m_curPoint = m_resizable->mapFromGlobal(event->globalPosition().toPoint());
    // Taken from the press point, not from the last move, so steps cut off by the size limits do
    // not add up.
    QSize delta(m_curPoint.x() - m_startPoint.x(), m_curPoint.y() - m_startPoint.y());
    switch (m_position) {
    case 2:
    case 3:
        delta.setHeight(0);
        break;
    case 4:
        break;
    case 5:
    case 6:
        delta.setWidth(0);
        break;
    default:
        delta = QSize(0, 0);
        break;
    }
    if (delta != QSize(0, 0))
        tryResize(delta);
}

void SizeHandleRect::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    event->accept();
    if (m_curSize != m_startSize)
        emit mouseButtonReleased(QRect(0, 0, m_startPoint.x(), m_startPoint.y()),
                                 QRect(0, 0, m_curPoint.x(), m_curPoint.y()));
}

void SizeHandleRect::tryResize(const QSize &delta)
{
    // The maximum is applied last and wins over a larger minimum. With a start of 300x200, a delta
    // of -250 and a minimum of 100x80, 50x200 becomes 100x200.
    const QSize size = (m_startSize + delta)
                           .expandedTo(m_resizable->minimumSizeHint())
                           .expandedTo(m_resizable->minimumSize())
                           .boundedTo(m_resizable->maximumSize());
    if (size == m_resizable->size())
        return;
    m_resizable->resize(size);
    m_curSize = m_resizable->size();
}
