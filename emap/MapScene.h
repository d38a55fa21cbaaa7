#pragma once
// One electronic map: the map's picture as background and the markers of its SCENE element of
// map.info. It owns its markers, finds them by marker key, adds dropped markers, removes markers
// with their elements, forgets markers of devices the data store no longer knows, and passes the
// markers' click signals on to the map view.
//
// A removed marker leaves the scene at once but is deleted only after the event being handled
// (deleteLater): a marker's own close icon removes it from inside its mouse handler.
//
// Threads: the GUI thread only.
#include "emap/EMapFile.h"

#include <QGraphicsScene>
#include <QMap>
#include <QPixmap>
#include <QPoint>

class CMapLabelItem;
class QGraphicsPixmapItem;
class QGraphicsWidget;
class TiXmlElement;

typedef QMap<MapMarkerKey, QGraphicsWidget *> MapMarkers;

class CMapScene : public QGraphicsScene
{
    Q_OBJECT
public:
    // How far a map extends beyond its picture on every side.
    static constexpr int kMargin = 500;

    CMapScene(QObject *parent, bool editable);

    // Loads the picture from the maps folder; false (and a debug line) when it does not load.
    bool SetBackground(const QString &fileName);
    // Builds the markers of a SCENE element and keeps the element.
    void LoadItems(TiXmlElement *sceneElement);
    // Adds one dropped marker: an IDEV made by the drop (its position is written into it, and
    // it joins the SCENE element) or a library IMG (a new IIMG hot point is made). False when
    // refused: no id, a key already on the map, a hot point to this map itself, an element no
    // key can be made for.
    bool AddItemFromNode(TiXmlElement *element, int x, int y);
    bool AddItemFromNode(TiXmlElement *element, const QPoint &point)
    {
        return AddItemFromNode(element, point.x(), point.y());
    }
    void RemoveDeletedDevices();
    // Removes, as removeItem does, every hot point of this map that leads to the picture id
    // (the one its key names and any other on the map); how many went.
    int RemoveHotPointsTo(qint64 pictureId);
    void DeleteSceneNode();

    // Starts (on) or stops a marker's blinking and counts the map's blinking markers; false when
    // the marker already was in that state (the count is unchanged).
    bool SetMarkerAlarm(CMapLabelItem *marker, bool on);

    // The marker stored under a key; none when absent.
    CMapLabelItem *Marker(MapMarkerKey key) const;

    const QPixmap &Background() const { return m_background; }
    QGraphicsPixmapItem *BackgroundItem() const { return m_backgroundItem; }
    TiXmlElement *SceneNode() const { return m_sceneNode; }
    MapMarkers &Markers() { return m_markers; }
    bool IsEditable() const { return m_editable; }

    int m_nRegisteredId = -1;
    int m_nMapId = 0;
    // Blinking markers of this map: raised when a marker starts, lowered when it stops.
    int m_nAlarmCount = 0;

signals:
    void itemClicked();
    void itemRClicked();
    void itemDoubleClicked();
    void itemClicked(MapMarkerKey key);
    void itemRClicked(MapMarkerKey key);
    void itemDoubleClicked(MapMarkerKey key);
    void itemClicked(void *marker);
    void itemRClicked(void *marker);
    void itemDoubleClicked(void *marker);
    void itemChanged();
    void updateItems(MapMarkers &markers);

public slots:
    void removeItem(MapMarkerKey key);
    void removeItem(QGraphicsItem *item);
    void removeAll();

protected:
    void dragMoveEvent(QGraphicsSceneDragDropEvent *event) override;

private:
    void Place(CMapLabelItem *marker, int x, int y);
    void Forward(CMapLabelItem *marker);

    QPixmap m_background;
    QGraphicsPixmapItem *m_backgroundItem = nullptr;
    TiXmlElement *m_sceneNode = nullptr;
    MapMarkers m_markers;
    bool m_editable = false;
};
