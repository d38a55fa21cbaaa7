/*
 * Shows a day of per-second colours as a strip and lets the user pick a second on it. A new day or
 * width rebuilds a cached one-row image, which painting stretches to the strip's height before
 * adding the scale and the position marker. Mouse input moves the position locally, and the
 * signals report it on release or double click.
 */
#include "LumselTimeBar.h"

#include "app/GlobalFunc.h"
#include "app/SkinPalette.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
const QRgb kGrey = qRgb(128, 128, 128);
// StripRect applies this margin, and both painting and mouse conversion go through StripRect, so
// they stay aligned if it changes.
const int kMargin = 8; // left and right, so 00:00 and 24:00 labels fit
const int kStripTop = 3;
const int kStripHeight = 14;
} // namespace

CLumselTimeBar::CLumselTimeBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("lumselTimeBar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(34);
    setCursor(Qt::PointingHandCursor);
    // Read once: the skin does not change while the program runs.
    const struct
    {
        const char *key;
        QRgb code;
    } kinds[] = {{"dayBarNone", kGrey},
                 {"dayBarNormal", RecordTypeColor(3)},
                 {"dayBarAlarm", RecordTypeColor(1)},
                 {"dayBarMotion", RecordTypeColor(2)},
                 {"dayBarManual", RecordTypeColor(4)}};
    // The key is the colour found in the day data and the value is what gets painted. The data
    // colour itself is passed as the fallback for the skin lookup.
    for (const auto &kind : kinds)
        m_paint.insert(kind.code, SkinPaletteColor(kind.key, QColor(kind.code)).rgb());
    m_back = SkinPaletteColor("dayBarBack", QColor(28, 31, 36));
    m_scale = SkinPaletteColor("dayBarScale", QColor(150, 156, 166));
}

QSize CLumselTimeBar::sizeHint() const
{
    return QSize(400, 34);
}

QRect CLumselTimeBar::StripRect() const
{
    // The width is at least 1, which keeps the image valid and the division in SecondsAt away from
    // zero in a very narrow widget.
    return QRect(kMargin, kStripTop, qMax(1, width() - 2 * kMargin), kStripHeight);
}

// A null day is accepted and gives a strip in the no-record colour.
void CLumselTimeBar::SetDay(LumselDayBarPtr bar)
{
    m_day = std::move(bar);
    RebuildStrip();
    update();
}

void CLumselTimeBar::SetPosition(int seconds)
{
    if (m_dragging)
        return;
    m_position = qBound(0, seconds, kLumselDaySeconds - 1);
    update();
}

QRgb CLumselTimeBar::ColumnColour(const LumselDayBar *day, int column, int width)
{
    if (!day || width <= 0 || column < 0 || column >= width)
        return kGrey;
    // At width 864 a column spans 100 seconds, so column 10 covers 1000 up to but not including
    // 1100.
    const qint64 first = qint64(column) * kLumselDaySeconds / width;
    qint64 end = qint64(column + 1) * kLumselDaySeconds / width;
    // A strip wider than the day has seconds gives some columns an empty range; they then take the
    // second they start in.
    if (end <= first)
        end = first + 1;
    const qint64 held = qint64(day->size());
    for (qint64 s = first; s < end && s < held; ++s) {
        // Alpha is forced to opaque so the comparison with grey and the later lookup in m_paint
        // depend on red, green and blue alone.
        const QRgb c = (*day)[size_t(s)] | 0xff000000u;
        if (c != kGrey)
            return c;
    }
    return kGrey;
}

void CLumselTimeBar::RebuildStrip()
{
    const int w = StripRect().width();
    m_strip = QImage(w, 1, QImage::Format_RGB32);
    QRgb *line = reinterpret_cast<QRgb *>(m_strip.scanLine(0));
    const LumselDayBar *day = m_day.get();
    for (int x = 0; x < w; ++x) {
        const QRgb colour = ColumnColour(day, x, w);
        line[x] = m_paint.value(colour, colour);
    }
}

void CLumselTimeBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    RebuildStrip();
}

// In a widget 448 pixels wide the strip is 432, or 200 seconds a pixel, so x 224 gives 43200,
// which is noon. Positions in the margins clamp to the first or last second.
int CLumselTimeBar::SecondsAt(int x) const
{
    const QRect strip = StripRect();
    return qBound(0, int(qint64(x - strip.left()) * kLumselDaySeconds / strip.width()),
                  kLumselDaySeconds - 1);
}

void CLumselTimeBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_back);
    const QRect strip = StripRect();
    // Catches a paint whose strip width differs from the cached image, including one before any
    // image was built.
    if (m_strip.width() != strip.width())
        RebuildStrip();
    p.drawImage(strip, m_strip);

    // Hour scale: a tick every hour, a label every two (every four when narrow).
    p.setPen(m_scale);
    QFont f = font();
    f.setPixelSize(9);
    p.setFont(f);
    // This keeps labels 40 pixels or more apart down to a strip width of 160, twice the width of a
    // label box.
    const int labelEvery = strip.width() >= 480 ? 2 : (strip.width() >= 240 ? 4 : 6);
    for (int h = 0; h <= 24; ++h) {
        const int x = strip.left() + int(qint64(h) * strip.width() / 24);
        const int tick = (h % labelEvery == 0) ? 4 : 2;
        p.drawLine(x, strip.bottom() + 1, x, strip.bottom() + tick);
        if (h % labelEvery == 0) {
            const QString text = QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0'));
            const QRect box(x - 10, strip.bottom() + 5, 20, 11);
            p.drawText(box, Qt::AlignCenter, text);
        }
    }

    // The slider: a line across the strip and the time beside it.
    const int x = strip.left() + int(qint64(m_position) * strip.width() / kLumselDaySeconds);
    p.setPen(QPen(QColor(255, 255, 255), 2));
    p.drawLine(x, strip.top() - 2, x, strip.bottom() + 2);
    const QString time = QStringLiteral("%1:%2:%3")
                             .arg(m_position / 3600, 2, 10, QLatin1Char('0'))
                             .arg(m_position / 60 % 60, 2, 10, QLatin1Char('0'))
                             .arg(m_position % 60, 2, 10, QLatin1Char('0'));
    QFont bold = f;
    bold.setBold(true);
    p.setFont(bold);
    const int tw = p.fontMetrics().horizontalAdvance(time) + 6;
    QRect label(x + 4, strip.top() + 1, tw, strip.height() - 2);
    // Near the end of the day the time would run past the strip, so it flips to the left of the
    // marker.
    if (label.right() > strip.right())
        label.moveRight(x - 4);
    p.fillRect(label, QColor(0, 0, 0, 160));
    p.setPen(Qt::white);
    p.drawText(label, Qt::AlignCenter, time);
}

void CLumselTimeBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    m_position = SecondsAt(event->position().toPoint().x());
    update();
}

void CLumselTimeBar::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    m_position = SecondsAt(event->position().toPoint().x());
    update();
}

void CLumselTimeBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    m_position = SecondsAt(event->position().toPoint().x());
    update();
    emit sig_released(m_position);
}

void CLumselTimeBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Qt sends press, release, double click and release, so the first click has already emitted
    // sig_released. Clearing the flag makes the final release emit nothing after this signal.
    m_dragging = false;
    m_position = SecondsAt(event->position().toPoint().x());
    update();
    emit sig_doubleClicked(m_position);
}
