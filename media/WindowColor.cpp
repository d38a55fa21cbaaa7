/*
 * A property that is unset, or that converts to no valid colour, falls through to the palette; a
 * null widget gives black.
 */
#include "media/WindowColor.h"

#include <QPalette>
#include <QVariant>
#include <QWidget>

QColor VideoWindowColor(const QWidget *target)
{
    if (!target)
        return QColor(0, 0, 0);
    const QVariant named = target->property("videoWindowColor");
    if (named.canConvert<QColor>()) {
        const QColor color = named.value<QColor>();
        if (color.isValid())
            return color;
    }
    return target->palette().color(QPalette::Window);
}
