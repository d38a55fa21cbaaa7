#pragma once
// A hot point on an electronic map: a marker built from its IIMG element that leads to the map
// of another picture, labelled with that picture's name.
//
// Threads: the GUI thread only.
#include "emap/MapLabelItem.h"

class CMapImageItem : public CMapLabelItem
{
    Q_OBJECT
public:
    CMapImageItem(TiXmlElement *element, bool editable, QGraphicsItem *parent = nullptr);

    void DrawIcon(QPainter *painter) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
};
