/*
 * Specialises the device marker for hot points by giving it another label, kind and picture, while
 * dragging, clicks and the box stay with the base class.
 */
#include "emap/MapImageItem.h"

#include "app/InitLanguage.h"

#include <QPainter>
#include <QPixmapCache>

CMapImageItem::CMapImageItem(TiXmlElement *element, bool editable, QGraphicsItem *parent)
    : CMapLabelItem(element, editable, parent)
{
    SetText(
        QStringLiteral("%1:%2").arg(CInitLanguage::GetInstance()->Translate(QStringLiteral("Map")),
                                    CEMapFile::Text(element, "name")));
    // The base constructor leaves the kind at KindVideo, because its UpdateText returns early for
    // an IIMG element.
    SetKind(KindHotPoint);
}

void CMapImageItem::DrawIcon(QPainter *painter)
{
    static const QString path = QStringLiteral(":/images/map_scene.png");
    QPixmap pixmap;
    if (!QPixmapCache::find(path, &pixmap)) {
        pixmap = QPixmap(path);
        QPixmapCache::insert(path, pixmap);
    }
    painter->drawPixmap(IconPos(), pixmap);
}

void CMapImageItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    PaintMarker(painter, option);
}
