/*
 * Builds an icon from one picture and adds a copy painted at 35 percent opacity for the disabled
 * mode, unless the picture is null.
 */
#include "widgets/DimmedIcon.h"

#include <QPainter>
#include <QPixmap>

QIcon IconDimmedWhenDisabled(const QPixmap &picture)
{
    QIcon icon(picture);
    if (picture.isNull())
        return icon;
    QPixmap faded(picture.size());
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    painter.setOpacity(0.35);
    painter.drawPixmap(0, 0, picture);
    painter.end();
    icon.addPixmap(faded, QIcon::Disabled);
    return icon;
}
