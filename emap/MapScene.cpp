/*
 * Builds a graphics scene from one map's XML element and keeps its markers, their elements and the
 * key table in step. LoadItems creates the markers already in the file and AddItemFromNode the
 * dropped ones; both use Place, which positions a marker, adds it and connects its signals. The
 * removal methods end in the removeItem overload that takes an item, which ends the alarm, frees
 * the element, clears the table and releases the marker. The alarm count changes only in
 * SetMarkerAlarm.
 */
#include "emap/MapScene.h"

#include "app/InitLanguage.h"
#include "app/LogCategories.h"
#include "app/ThreadCheck.h"
#include "emap/MapImageItem.h"
#include "emap/MapLabelItem.h"
#include "store/DataCenter.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsSceneDragDropEvent>

#include <tinyxml.h>

CMapScene::CMapScene(QObject *parent, bool editable) : QGraphicsScene(parent), m_editable(editable)
{
    CORVANE_ASSERT_GUI_THREAD();
}

bool CMapScene::SetBackground(const QString &fileName)
{
    CORVANE_ASSERT_GUI_THREAD();
    // Only a bare file name of the maps folder: map.info never names another folder.
    const QPixmap picture = fileName.isEmpty() || fileName.contains(QLatin1Char('/')) ||
                                    fileName.contains(QLatin1Char('\\')) ||
                                    fileName == QLatin1String("..")
                                ? QPixmap()
                                : QPixmap(CEMapFile::MapsFolder() + fileName);
    // A failed load returns before anything is replaced, so the earlier background and scene
    // rectangle stay in use.
    if (picture.isNull()) {
        qCDebug(lcGui).noquote() << CInitLanguage::GetInstance()
                                        ->Translate(QStringLiteral("Load picture from %1 false!"))
                                        .arg(fileName);
        return false;
    }
    m_background = picture;
    // An 800 by 600 picture gives a scene from (-500,-500) that is 1800 wide and 1600 high, with
    // the picture's corner at the origin.
    setSceneRect(-kMargin, -kMargin, picture.width() + 2 * kMargin, picture.height() + 2 * kMargin);
    // Deleting an item also takes it out of its scene; on the first load the pointer is null and
    // nothing happens.
    delete m_backgroundItem;
    m_backgroundItem = addPixmap(picture);
    m_backgroundItem->setPos(0, 0);
    // Markers have the default height 0, so the picture stays beneath them whatever the order of
    // insertion.
    m_backgroundItem->setZValue(-1);
    return true;
}

// The markers and the scene keep pointers into the element's document and copy nothing, so the
// document must outlive their use of it.
void CMapScene::LoadItems(TiXmlElement *sceneElement)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!sceneElement)
        return;
    for (TiXmlElement *child = sceneElement->FirstChildElement(); child;
         child = child->NextSiblingElement()) {
        CMapLabelItem *marker = nullptr;
        if (child->ValueStr() == "IDEV")
            marker = new CMapLabelItem(child, m_editable);
        else if (child->ValueStr() == "IIMG")
            marker = new CMapImageItem(child, m_editable);
        else
            continue; // nothing this program writes; left in the file as it is
        qint64 x = 0;
        qint64 y = 0;
        CEMapFile::Number(child, "posx", &x);
        CEMapFile::Number(child, "posy", &y);
        Place(marker, int(x), int(y));
        const MapMarkerKey key = CEMapFile::KeyOf(child);
        if (key > 0) {
            // With a repeated key the later marker replaces the earlier one in the table, though
            // both stay on the map.
            m_markers.insert(key, marker);
            marker->SetKey(key);
        }
    }
    m_sceneNode = sceneElement;
}

// Checks come before any change, so after a refusal the element is untouched and still the
// caller's. An accepted IDEV becomes the marker's own element, while a library element is only
// read and stays with the caller.
bool CMapScene::AddItemFromNode(TiXmlElement *element, int x, int y)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!element || !element->Attribute("id"))
        return false;
    const MapMarkerKey key = CEMapFile::KeyOf(element);
    if (key <= 0 || m_markers.contains(key))
        return false;
    CMapLabelItem *marker = nullptr;
    if (element->ValueStr() != "IDEV") {
        // The id in the SCENE element takes precedence over m_nMapId. On map 5, a picture whose
        // key holds id 5 is refused.
        qint64 ownId = m_nMapId;
        if (m_sceneNode)
            CEMapFile::Number(m_sceneNode, "id", &ownId);
        if (ownId > 0 && CEMapFile::KeyId(key) == quint64(ownId))
            return false; // a map does not lead to itself
        auto *hotPoint = new TiXmlElement("IIMG");
        hotPoint->SetAttribute("id", int(CEMapFile::KeyId(key)));
        hotPoint->SetAttribute("posx", x);
        hotPoint->SetAttribute("posy", y);
        if (const char *name = element->Attribute("name"))
            hotPoint->SetAttribute("name", name);
        marker = new CMapImageItem(hotPoint, m_editable);
    } else {
        element->SetAttribute("posx", x);
        element->SetAttribute("posy", y);
        marker = new CMapLabelItem(element, m_editable);
    }
    Place(marker, x, y);
    // Linking passes the element to the SCENE element. Without one the marker's element has no
    // parent, and DetachNode deletes it directly.
    if (m_sceneNode)
        m_sceneNode->LinkEndChild(marker->Node());
    m_markers.insert(key, marker);
    marker->SetKey(key);
    emit updateItems(m_markers);
    return true;
}

void CMapScene::Place(CMapLabelItem *marker, int x, int y)
{
    marker->MoveTo(QPointF(x, y));
    addItem(marker);
    Forward(marker);
}

void CMapScene::Forward(CMapLabelItem *marker)
{
    typedef CMapLabelItem M;
    connect(marker, qOverload<>(&M::Clicked), this, qOverload<>(&CMapScene::itemClicked));
    connect(marker, qOverload<MapMarkerKey>(&M::Clicked), this,
            qOverload<MapMarkerKey>(&CMapScene::itemClicked));
    connect(marker, qOverload<void *>(&M::Clicked), this,
            qOverload<void *>(&CMapScene::itemClicked));
    connect(marker, qOverload<>(&M::DoubleClicked), this,
            qOverload<>(&CMapScene::itemDoubleClicked));
    connect(marker, qOverload<MapMarkerKey>(&M::DoubleClicked), this,
            qOverload<MapMarkerKey>(&CMapScene::itemDoubleClicked));
    connect(marker, qOverload<void *>(&M::DoubleClicked), this,
            qOverload<void *>(&CMapScene::itemDoubleClicked));
    connect(marker, qOverload<>(&M::RClicked), this, qOverload<>(&CMapScene::itemRClicked));
    connect(marker, qOverload<MapMarkerKey>(&M::RClicked), this,
            qOverload<MapMarkerKey>(&CMapScene::itemRClicked));
    // The pointer form of a right click reaches listeners as a click.
    connect(marker, qOverload<void *>(&M::RClicked), this,
            qOverload<void *>(&CMapScene::itemClicked));
    // Queued: the close icon asks for the removal from inside the marker's own press handler;
    // the removal runs once that event is over.
    connect(marker, &M::itemRmoved, this, qOverload<MapMarkerKey>(&CMapScene::removeItem),
            Qt::QueuedConnection);
    connect(marker, &M::itemMoved, this, &CMapScene::itemChanged);
}

CMapLabelItem *CMapScene::Marker(MapMarkerKey key) const
{
    // An absent key yields a null widget, which the cast passes on as null.
    return qobject_cast<CMapLabelItem *>(m_markers.value(key));
}

void CMapScene::RemoveDeletedDevices()
{
    CORVANE_ASSERT_GUI_THREAD();
    // A copy of the keys is walked because removeItem erases from the table during the loop.
    const QList<MapMarkerKey> keys = m_markers.keys();
    for (MapMarkerKey key : keys) {
        // A picture key holds no device id, so looking it up in the device store would mean
        // nothing.
        if (CEMapFile::IsPictureKey(key))
            continue;
        if (CDataCenter::GetInstance()->GetDevice(long(CEMapFile::KeyId(key))))
            continue;
        removeItem(static_cast<QGraphicsItem *>(m_markers.value(key)));
    }
}

int CMapScene::RemoveHotPointsTo(qint64 pictureId)
{
    CORVANE_ASSERT_GUI_THREAD();
    // Every marker item of the map, not only those under a key: a file may hold a hot point
    // twice, and the earlier one is on the map without a key.
    QList<CMapLabelItem *> leading;
    for (QGraphicsItem *item : items()) {
        // Plain items such as the background picture are no graphics objects and give null here,
        // which skips them.
        auto *marker = qobject_cast<CMapLabelItem *>(item->toGraphicsObject());
        TiXmlElement *node = marker ? marker->Node() : nullptr;
        qint64 id = 0;
        if (node && node->ValueStr() == "IIMG" && CEMapFile::Number(node, "id", &id) &&
            id == pictureId)
            leading << marker;
    }
    for (CMapLabelItem *marker : leading)
        removeItem(static_cast<QGraphicsItem *>(marker));
    return int(leading.size());
}

// Freeing the SCENE element frees its children too, so markers built from them must be removed
// first or they would keep pointers to freed elements.
void CMapScene::DeleteSceneNode()
{
    if (!m_sceneNode)
        return;
    TiXmlNode *parent = m_sceneNode->Parent();
    if (!parent || !parent->RemoveChild(m_sceneNode))
        delete m_sceneNode;
    m_sceneNode = nullptr;
}

void CMapScene::removeItem(MapMarkerKey key)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (QGraphicsWidget *marker = m_markers.value(key))
        removeItem(static_cast<QGraphicsItem *>(marker));
}

void CMapScene::removeItem(QGraphicsItem *item)
{
    CORVANE_ASSERT_GUI_THREAD();
    auto *marker = item ? qobject_cast<CMapLabelItem *>(item->toGraphicsObject()) : nullptr;
    // A marker that was already removed has no scene, so a repeated removal before its deletion
    // ends here.
    if (!marker || marker->scene() != this)
        return;
    // This must come before the marker leaves the scene: SetMarkerAlarm refuses markers of another
    // scene or none, and the alarm count would then stay too high.
    SetMarkerAlarm(marker, false);
    marker->DetachNode();
    // The search goes by marker and not by its key, because that key may now belong to a later
    // marker.
    for (auto it = m_markers.begin(); it != m_markers.end();) {
        if (it.value() == marker)
            it = m_markers.erase(it);
        else
            ++it;
    }
    marker->disconnect(this);
    // Qt hands ownership of the item back to the caller here, so this method has to free it.
    QGraphicsScene::removeItem(marker);
    // Freed once the current event is over: the caller may be inside the marker's own handler.
    marker->deleteLater();
    // Listeners are told last, when the table no longer holds the marker.
    emit itemChanged();
    emit updateItems(m_markers);
}

void CMapScene::removeAll()
{
    CORVANE_ASSERT_GUI_THREAD();
    // The first entry is fetched anew on each turn because removeItem changes the table. The size
    // check guarantees progress when removeItem turns an entry down, which would otherwise loop
    // forever.
    while (!m_markers.isEmpty()) {
        const int before = m_markers.size();
        removeItem(static_cast<QGraphicsItem *>(m_markers.first()));
        if (m_markers.size() == before)
            m_markers.erase(m_markers.begin()); // an entry that is no marker of this map
    }
}

bool CMapScene::SetMarkerAlarm(CMapLabelItem *marker, bool on)
{
    // The marker's own blinking state decides, so repeated calls do not skew the count: on, on,
    // off takes it from 0 to 1 and back to 0.
    if (!marker || marker->scene() != this || marker->IsBlinking() == on)
        return false;
    if (on) {
        marker->start();
        ++m_nAlarmCount;
    } else {
        marker->stop();
        if (m_nAlarmCount > 0)
            --m_nAlarmCount;
    }
    return true;
}

// The default handler leaves the event ignored where no item under the pointer accepts drops,
// which would forbid dropping on the bare map.
void CMapScene::dragMoveEvent(QGraphicsSceneDragDropEvent *event)
{
    event->accept();
}
