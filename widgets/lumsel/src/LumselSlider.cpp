/*
 * Keeps an integer between zero and a maximum and converts it to and from a horizontal mouse
 * position. A left press starts a drag, moves update the value and repaint, and the release ends
 * the drag and emits the signal once.
 */
#include "LumselSlider.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
const int kHandle = 6; // handle width; the groove runs between the handle's half widths
}

// The maximum is raised to at least 1 because painting divides by it.
CLumselSlider::CLumselSlider(int maximum, QWidget *parent)
    : QWidget(parent), m_max(qMax(1, maximum))
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize CLumselSlider::sizeHint() const
{
    return QSize(60, 12);
}

void CLumselSlider::SetValue(int value)
{
    if (m_dragging)
        return;
    value = qBound(0, value, m_max);
    if (value != m_value) {
        m_value = value;
        update();
    }
}

int CLumselSlider::ValueAt(int x) const
{
    const int span = width() - kHandle;
    if (span <= 0)
        return 0;
    // Doubling, adding one and halving rounds to the nearest value in integers. With width 50 and
    // maximum 10 the span is 44: x 27 gives 5 and x 28 gives 6. The 64-bit product avoids
    // overflow, and the clamp handles a mouse dragged past either end.
    return qBound(0, int(qint64(x - kHandle / 2) * m_max * 2 / span + 1) / 2, m_max);
}

void CLumselSlider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int span = width() - kHandle;
    const int cy = height() / 2;
    const QRectF groove(kHandle / 2.0, cy - 1.5, span, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 74, 82));
    p.drawRoundedRect(groove, 1.5, 1.5);
    // The inverse of ValueAt: zero puts the handle's centre half a handle from the left edge, the
    // maximum the same distance from the right.
    const double x = kHandle / 2.0 + double(span) * m_value / m_max;
    p.setBrush(isEnabled() ? QColor(58, 150, 221) : QColor(90, 94, 100));
    p.drawRoundedRect(QRectF(groove.left(), groove.top(), x - groove.left(), groove.height()), 1.5,
                      1.5);
    p.setBrush(isEnabled() ? QColor(220, 224, 230) : QColor(120, 124, 130));
    p.drawEllipse(QPointF(x, cy + 0.5), kHandle / 2.0, kHandle / 2.0);
}

void CLumselSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    m_value = ValueAt(event->position().toPoint().x());
    update();
}

void CLumselSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    m_value = ValueAt(event->position().toPoint().x());
    update();
}

void CLumselSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    m_value = ValueAt(event->position().toPoint().x());
    update();
    emit sig_released(m_value);
}
