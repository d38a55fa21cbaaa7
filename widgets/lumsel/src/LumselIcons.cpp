/*
 * Draws tool button pictures as vector shapes and bundles them into icons, which are cached for
 * the life of the program. A request first looks in the cache; on a miss, the same shape is
 * painted in several colours, one pixmap for each look, and the finished icon is stored. The
 * button widget then picks the pixmap from its own enabled, hover and checked state, so callers do
 * not swap icons.
 */
#include "LumselIcons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPair>
#include <QPixmap>

namespace {

// Shapes are laid out on a 16 by 16 grid and scaled by u: at size 28, u is 1.75 and the stroke is
// 2.8 pixels wide. A button without a case leaves the picture transparent.
void DrawGlyph(QPainter &p, Btn_type_EX button, const QColor &c, int s)
{
    const qreal u = s / 16.0;
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(c, 1.6 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (button) {
    case BTN_CLOSE:
        p.drawLine(QPointF(4 * u, 4 * u), QPointF(12 * u, 12 * u));
        p.drawLine(QPointF(12 * u, 4 * u), QPointF(4 * u, 12 * u));
        break;
    case BTN_RECORD:
        p.setBrush(c);
        p.drawEllipse(QPointF(8 * u, 8 * u), 4 * u, 4 * u);
        break;
    case BTN_STOP_RECORD:
        p.setBrush(c);
        p.drawRect(QRectF(4.5 * u, 4.5 * u, 7 * u, 7 * u));
        break;
    case BTN_SNAPSHOT:
        p.drawRoundedRect(QRectF(2.5 * u, 5 * u, 11 * u, 8 * u), 1.5 * u, 1.5 * u);
        p.drawLine(QPointF(6 * u, 5 * u), QPointF(7 * u, 3.2 * u));
        p.drawLine(QPointF(7 * u, 3.2 * u), QPointF(9 * u, 3.2 * u));
        p.drawLine(QPointF(9 * u, 3.2 * u), QPointF(10 * u, 5 * u));
        p.drawEllipse(QPointF(8 * u, 9 * u), 2.2 * u, 2.2 * u);
        break;
    case BTN_SOUND: {
        QPainterPath speaker;
        speaker.moveTo(2.5 * u, 6 * u);
        speaker.lineTo(5 * u, 6 * u);
        speaker.lineTo(8.5 * u, 3 * u);
        speaker.lineTo(8.5 * u, 13 * u);
        speaker.lineTo(5 * u, 10 * u);
        speaker.lineTo(2.5 * u, 10 * u);
        speaker.closeSubpath();
        p.setBrush(c);
        p.drawPath(speaker);
        p.setBrush(Qt::NoBrush);
        // Qt takes arc angles in sixteenths of a degree, counted from three o'clock. Starting at
        // -60 and sweeping 120 gives a wave that opens to the right of the speaker.
        p.drawArc(QRectF(7 * u, 5 * u, 5 * u, 6 * u), -60 * 16, 120 * 16);
        p.drawArc(QRectF(7 * u, 3 * u, 8 * u, 10 * u), -60 * 16, 120 * 16);
        break;
    }
    case BTN_OPEN_FILE: {
        QPainterPath folder;
        folder.moveTo(2 * u, 4 * u);
        folder.lineTo(6 * u, 4 * u);
        folder.lineTo(7.5 * u, 5.5 * u);
        folder.lineTo(14 * u, 5.5 * u);
        folder.lineTo(14 * u, 12.5 * u);
        folder.lineTo(2 * u, 12.5 * u);
        folder.closeSubpath();
        p.drawPath(folder);
        break;
    }
    case BTN_PAUSE:
        p.setBrush(c);
        // Without the outline the bars keep their exact width; the round pen would thicken them
        // and narrow the gap.
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(4.5 * u, 3.5 * u, 2.5 * u, 9 * u));
        p.drawRect(QRectF(9 * u, 3.5 * u, 2.5 * u, 9 * u));
        break;
    case BTN_FAST:
    case BTN_SLOW: {
        const bool fast = button == BTN_FAST;
        p.setBrush(c);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 2; ++i) {
            // The slow picture mirrors the fast one. Fast triangles run from 2.5 to 8 and from 8
            // to 13.5; slow ones from 13.5 to 8 and from 8 to 2.5.
            const qreal x0 = (fast ? 2.5 : 13.5) * u + (fast ? 1 : -1) * i * 5.5 * u;
            const qreal x1 = x0 + (fast ? 5.5 : -5.5) * u;
            QPainterPath tri;
            tri.moveTo(x0, 4 * u);
            tri.lineTo(x1, 8 * u);
            tri.lineTo(x0, 12 * u);
            tri.closeSubpath();
            p.drawPath(tri);
        }
        break;
    }
    }
}

QPixmap Glyph(Btn_type_EX button, const QColor &c, int size)
{
    QPixmap pm(size, size);
    // A new pixmap has undefined content, so it must be cleared before the shape is drawn over it.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    DrawGlyph(p, button, c, size);
    return pm;
}

} // namespace

QIcon LumselButtonIcon(Btn_type_EX button, int size)
{
    // Drawn once per button and size: a grid of 64 windows asks for the same few icons
    // hundreds of times while the main window is built (GUI thread only, as every widget).
    static QHash<QPair<int, int>, QIcon> made;
    const QPair<int, int> key(int(button), size);
    const auto found = made.constFind(key);
    if (found != made.constEnd())
        return found.value();
    QIcon icon;
    const QColor normal = button == BTN_RECORD ? QColor(214, 90, 90) : QColor(210, 214, 222);
    icon.addPixmap(Glyph(button, normal, size), QIcon::Normal, QIcon::Off);
    icon.addPixmap(Glyph(button, QColor(255, 255, 255), size), QIcon::Active, QIcon::Off);
    const QColor on = button == BTN_RECORD ? QColor(255, 64, 64) : QColor(90, 200, 255);
    icon.addPixmap(Glyph(button, on, size), QIcon::Normal, QIcon::On);
    icon.addPixmap(Glyph(button, on, size), QIcon::Active, QIcon::On);
    // Both disabled looks use the same grey, so a checked button that is disabled does not keep
    // its highlight colour. Giving them explicitly also stops Qt from deriving a disabled look
    // from the other pixmaps.
    icon.addPixmap(Glyph(button, QColor(90, 94, 102), size), QIcon::Disabled, QIcon::Off);
    icon.addPixmap(Glyph(button, QColor(90, 94, 102), size), QIcon::Disabled, QIcon::On);
    made.insert(key, icon);
    return icon;
}
