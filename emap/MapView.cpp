/*
 * Keeps one scene per map id and shows one of them at a time, beside a control panel and a
 * thumbnail. The arrows, hand dragging and the thumbnail all end in one stored scene point, the
 * centre, while the zoom buttons and the wheel only set the slider, whose change signal does the
 * zooming. Present and DropScene keep the view's scene, the current map and its picture pointer in
 * agreement, and the thumbnail is filled from these. Drops and alarms find their map through
 * marker keys. SetMapInfo comes first, since pictures are looked up in the elements it stores.
 */
#include "emap/MapView.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/LogCategories.h"
#include "app/ThreadCheck.h"
#include "emap/ListWidgetWithDrag.h"
#include "emap/MapLabelItem.h"
#include "emap/MapScene.h"
#include "emap/MyMimeData.h"
#include "emap/Thumbnail.h"
#include "mainwindow/Tree_Item_Node.h"
#include "store/DataCenter.h"

#include "ui_ContralPanel.h"

#include <QDropEvent>
#include <QMouseEvent>
#include <QSlider>
#include <QTime>
#include <QWheelEvent>

#include <climits>
#include <cmath>

#include <tinyxml.h>

CMapView::CMapView(bool editable, QWidget *parent) : QGraphicsView(parent), m_bEditable(editable)
{
    CORVANE_ASSERT_GUI_THREAD();
    CEMapFile::InitResources();
    InitView();
}

CMapView::~CMapView()
{
    // The Ui object is no QWidget and has no parent, so it is freed by hand; the panel and its
    // buttons are children of the view and go with it.
    delete m_pUi;
}

QSlider *CMapView::Slider() const
{
    return m_pUi->slider;
}

// Meant to run once, from the constructor: a second call would add another panel and thumbnail and
// lose the pointer to the first Ui object.
void CMapView::InitView()
{
    setMouseTracking(true);
    setDragMode(QGraphicsView::ScrollHandDrag);
    setAcceptDrops(true);
    CGlobalContext *context = CGlobalContext::GetInstance();
    setStyleSheet(QStringLiteral("QGraphicsView{%1 border-top:1px solid %2;}")
                      .arg(context->GetStyleValue(QStringLiteral("/MultiView/MAIN_CTGround")),
                           context->GetBorderColorText()));
    m_pCurrentScene = nullptr;
    m_pBackground = nullptr;
    m_pPanel = new QWidget(this);
    m_pUi = new Ui::ContralPanel;
    m_pUi->setupUi(m_pPanel);
    m_pPanel->move(10, 10);
    // The panel floats at the view's left edge: the map starts to its right, so the panel never
    // hides a part of the map or a marker (the map can still be scrolled to any place).
    setViewportMargins(m_pPanel->x() + m_pPanel->width() + 4, 0, 0, 0);
    CInitLanguage *language = CInitLanguage::GetInstance();
    const std::pair<QWidget *, QString> tips[] = {
        {m_pUi->up, language->Translate(QStringLiteral("Hint.Map up"))},
        {m_pUi->down, language->Translate(QStringLiteral("Hint.Map down"))},
        {m_pUi->left, language->Translate(QStringLiteral("Hint.Map left"))},
        {m_pUi->right, language->Translate(QStringLiteral("Hint.Map right"))},
        {m_pUi->larger, language->Translate(QStringLiteral("Hint.Zoom in"))},
        {m_pUi->smaller, language->Translate(QStringLiteral("Hint.Zoom out"))},
        {m_pUi->slider, language->Translate(QStringLiteral("Hint.Map zoom"))},
    };
    for (const auto &tip : tips)
        tip.first->setToolTip(tip.second);
    m_pThumbnail = new CThumbnail(this);
    // Level 50 is scale 1. The slider gets this value before it is connected, so the start value
    // does not run on_zoomChanged.
    m_fZoom = 50;
    m_pUi->slider->setRange(1, 100);
    m_pUi->slider->setValue(50);
    connect(m_pUi->up, &QToolButton::clicked, this, &CMapView::on_moveCenterUp);
    connect(m_pUi->right, &QToolButton::clicked, this, &CMapView::on_moveCenterRight);
    connect(m_pUi->down, &QToolButton::clicked, this, &CMapView::on_moveCenterDown);
    connect(m_pUi->left, &QToolButton::clicked, this, &CMapView::on_moveCenterLeft);
    connect(m_pUi->larger, &QToolButton::clicked, this, &CMapView::on_zoomLarger);
    connect(m_pUi->smaller, &QToolButton::clicked, this, &CMapView::on_zoomSmaller);
    connect(m_pUi->slider, &QSlider::valueChanged, this, &CMapView::on_zoomChanged);
    connect(m_pThumbnail, &CThumbnail::translateto, this, &CMapView::translateto);
}

// Builds every map hidden, so afterwards no map is current and the thumbnail is empty until
// ShowScene or switchMapScene picks one. The old scenes are dropped without deleting their
// elements. The two new elements are kept as plain pointers and must stay alive as long as the
// view uses them. A SCENE whose id or picture is unusable gets no scene, and the loop goes on with
// the next one.
void CMapView::SetMapInfo(TiXmlElement *mapInfo, TiXmlElement *imgInfo)
{
    CORVANE_ASSERT_GUI_THREAD();
    ClearScenes(false);
    m_pMapInfo = mapInfo;
    m_pImgInfo = imgInfo;
    if (mapInfo) {
        for (TiXmlElement *scene = mapInfo->FirstChildElement("SCENE"); scene;
             scene = scene->NextSiblingElement("SCENE"))
            setMapScene(scene, false, false);
    }
    SyncThumbnail();
}

TiXmlElement *CMapView::FindImage(int id) const
{
    return CEMapFile::FindImage(m_pImgInfo, id);
}

// Builds a scene from a SCENE element and registers it under the element's id, replacing a scene
// that already has this id. Returns 0 on success and also for a null element; -1 when the id is
// outside 1 to INT_MAX, has no picture entry, or its picture does not load. After -1 the element
// has not been linked into the document, so it still belongs to whoever passed it.
int CMapView::setMapScene(TiXmlElement *element, bool append, bool show)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!element)
        return 0;
    qint64 id = 0;
    if (!CEMapFile::Number(element, "id", &id) || id <= 0 || id > INT_MAX)
        return -1;
    TiXmlElement *img = FindImage(int(id));
    if (!img)
        return -1;
    auto *scene = new CMapScene(this, m_bEditable);
    scene->m_nMapId = int(id);
    const bool loaded = scene->SetBackground(CEMapFile::Text(img, "image"));
    scene->LoadItems(element);
    if (!loaded) {
        delete scene;
        return -1;
    }
    // Fetched before the insert, which overwrites the map's only pointer to the old scene.
    CMapScene *old = m_scenes.value(int(id));
    m_scenes.insert(int(id), scene);
    scene->m_nRegisteredId = int(id);
    if (old)
        DropScene(old);
    // A map built hidden changes neither the shown map, nor its picture, nor its centre.
    if (show) {
        Present(scene);
        m_center = QPoint(scene->Background().width() / 2, scene->Background().height() / 2);
        CenterOnPoint(m_center.x(), m_center.y());
    }
    // Linking hands the element over to the document, which frees it from then on. An element that
    // is already a child of m_pMapInfo must not be linked again, as that would break the chain of
    // siblings.
    if (append && m_pMapInfo && element->Parent() != m_pMapInfo)
        m_pMapInfo->LinkEndChild(element);

    // Connected only after the items are loaded, so nothing the scene emits while loading reaches
    // the view as a click or a change of the map.
    connect(scene, qOverload<MapMarkerKey>(&CMapScene::itemClicked), this,
            qOverload<MapMarkerKey>(&CMapView::itemClicked));
    connect(scene, qOverload<void *>(&CMapScene::itemClicked), this,
            qOverload<void *>(&CMapView::itemClicked));
    connect(scene, qOverload<MapMarkerKey>(&CMapScene::itemDoubleClicked), this,
            qOverload<MapMarkerKey>(&CMapView::itemDoubleClicked));
    connect(scene, qOverload<void *>(&CMapScene::itemDoubleClicked), this,
            qOverload<void *>(&CMapView::itemDoubleClicked));
    connect(scene, qOverload<MapMarkerKey>(&CMapScene::itemRClicked), this,
            qOverload<MapMarkerKey>(&CMapView::itemRClicked));
    connect(scene, qOverload<void *>(&CMapScene::itemRClicked), this,
            qOverload<void *>(&CMapView::itemClicked));
    connect(scene, &CMapScene::updateItems, m_pThumbnail, &CThumbnail::updateItems);
    connect(scene, &CMapScene::itemChanged, this, &CMapView::mapChanged);
    return 0;
}

// m_pBackground is the address of the scene's picture, not a copy, so it has to change together
// with the scene. Setting a scene leaves the view's transform alone, which is why the zoom level
// carries over from map to map.
void CMapView::Present(CMapScene *scene)
{
    setScene(scene);
    m_pCurrentScene = scene;
    m_pBackground = scene ? &scene->Background() : nullptr;
}

// Takes a scene out of use; callers have already removed or replaced its entry in m_scenes. The
// object lives on until the event loop deletes it, so the pointers to it are cleared and its
// signals cut right here, or it could still report clicks and changes in the meantime.
void CMapView::DropScene(CMapScene *scene)
{
    if (!scene)
        return;
    if (scene == m_pCurrentScene) {
        m_pCurrentScene = nullptr;
        m_pBackground = nullptr;
    }
    if (this->scene() == scene)
        setScene(nullptr);
    scene->disconnect(this);
    scene->disconnect(m_pThumbnail);
    // Later: the scene may be the sender of the event that led here (a marker's click).
    scene->deleteLater();
}

// Asking for the map already shown succeeds at once and leaves the centre where the operator put
// it. Another map opens at the middle of its picture, after RemoveDeletedDevices has run on it.
bool CMapView::ShowScene(int id)
{
    CORVANE_ASSERT_GUI_THREAD();
    CMapScene *scene = m_scenes.value(id);
    if (!scene)
        return false;
    if (scene == m_pCurrentScene)
        return true;
    scene->RemoveDeletedDevices();
    Present(scene);
    m_center = QPoint(scene->Background().width() / 2, scene->Background().height() / 2);
    CenterOnPoint(m_center.x(), m_center.y());
    SyncThumbnail();
    return true;
}

// Shows the map with the element's id, building it when there is none yet. On true the element is
// no longer the caller's: it was freed, or it serves as the map's own node. On false it was
// neither linked nor freed.
bool CMapView::switchMapScene(TiXmlElement *element)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!element)
        return false;
    qint64 id = 0;
    CMapScene *scene = CEMapFile::Number(element, "id", &id) && id > 0 && id <= INT_MAX
                           ? m_scenes.value(int(id))
                           : nullptr;
    if (scene) {
        scene->RemoveDeletedDevices();
        Present(scene);
        m_center = QPoint(scene->Background().width() / 2, scene->Background().height() / 2);
        CenterOnPoint(m_center.x(), m_center.y());
        // The element was only a request; the map has its own.
        if (element != scene->SceneNode()) {
            if (TiXmlNode *parent = element->Parent())
                parent->RemoveChild(element);
            else
                delete element;
        }
    } else if (setMapScene(element, true, true) != 0) {
        SyncThumbnail();
        return false;
    }
    SyncThumbnail();
    return true;
}

bool CMapView::switchMapScene(int id, QPointF point)
{
    CORVANE_ASSERT_GUI_THREAD();
    // An unknown id gives a null scene, which the overload below answers with false.
    return switchMapScene(m_scenes.value(id), point);
}

bool CMapView::switchMapScene(CMapScene *scene, QPointF point)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!scene)
        return false;
    Present(scene);
    // The point (0, 0) stands for "no point given": a picture of 1600 x 1200 then opens at (800,
    // 600), while (300, 200) is centred as it is.
    if (point.isNull())
        m_center = QPoint(scene->Background().width() / 2, scene->Background().height() / 2);
    else
        m_center = point.toPoint();
    CenterOnPoint(m_center.x(), m_center.y());
    SyncThumbnail();
    return true;
}

// The order matters: setPixmap sets the factors that refreshItems needs to place the dots, and
// scaled sets the rectangle that translate then centres. Without a current map the null pixmap
// resets the thumbnail, which also clears its dots.
void CMapView::SyncThumbnail()
{
    m_pThumbnail->setPixmap(m_pBackground ? *m_pBackground : QPixmap());
    if (m_pCurrentScene)
        m_pThumbnail->refreshItems(m_pCurrentScene->Markers());
    // The factor tells how many times wider the zoomed picture is than the view: at level 50 a
    // picture of 1600 in a view of 800 gives 2, so half its width is in sight.
    if (m_pBackground && !m_pBackground->isNull() && width() > 0)
        m_pThumbnail->scaled(std::pow(kZoomStep, m_fZoom - 50) * m_pBackground->width() / width());
    m_pThumbnail->translate(m_center);
    m_pThumbnail->update();
}

// Places a marker on the current map; an IDEV element stands for a device channel, any other for a
// picture that leads to another map. On false the element was not taken, and a caller that created
// it must delete it, as dropEvent does.
bool CMapView::AddItemFromNode(TiXmlElement *element, const QPoint &point)
{
    CORVANE_ASSERT_GUI_THREAD();
    qint64 id = 0;
    if (!element || !CEMapFile::Number(element, "id", &id))
        return false;
    // Example: while map 3 is shown, picture 5 is refused if map 5 already has a marker with the
    // key of picture 3.
    if (element->ValueStr() != "IDEV" && m_pCurrentScene && id > 0 && id <= INT_MAX) {
        // Two maps never lead to each other directly.
        CMapScene *target = m_scenes.value(int(id));
        if (target && target->Marker(CEMapFile::PictureKey(quint32(m_pCurrentScene->m_nMapId))))
            return false;
    }
    if (!m_pCurrentScene)
        return false;
    const bool added = m_pCurrentScene->AddItemFromNode(element, point);
    if (added)
        emit mapChanged();
    return added;
}

void CMapView::RemoveScene(int id)
{
    CORVANE_ASSERT_GUI_THREAD();
    CMapScene *scene = m_scenes.value(id);
    if (!scene)
        return;
    if (scene == m_pCurrentScene) {
        m_pCurrentScene = nullptr;
        m_pBackground = nullptr;
        m_pThumbnail->setPixmap(QPixmap());
    }
    // The scene deletes its SCENE element while it is still in use; DropScene comes last because
    // it schedules the object's own deletion.
    scene->DeleteSceneNode();
    m_scenes.remove(id);
    DropScene(scene);
}

int CMapView::RemoveHotPointsTo(int id)
{
    CORVANE_ASSERT_GUI_THREAD();
    int removed = 0;
    for (CMapScene *scene : std::as_const(m_scenes))
        removed += scene->RemoveHotPointsTo(id);
    // What is left is in elements without a map (their picture does not load): no marker
    // refers to those.
    removed += CEMapFile::RemoveHotPoints(m_pMapInfo, id);
    return removed;
}

void CMapView::ClearScenes(bool deleteElements)
{
    CORVANE_ASSERT_GUI_THREAD();
    // A copy of the ids, since take() changes m_scenes inside the loop.
    const QList<int> ids = m_scenes.keys();
    for (int id : ids) {
        CMapScene *scene = m_scenes.take(id);
        if (deleteElements)
            scene->DeleteSceneNode();
        DropScene(scene);
    }
    m_pCurrentScene = nullptr;
    m_pBackground = nullptr;
    m_pThumbnail->setPixmap(QPixmap());
}

void CMapView::RefreshCurrentScene()
{
    if (m_pCurrentScene)
        m_pCurrentScene->RemoveDeletedDevices();
}

// Moves only what is seen. The caller sets m_center beforehand, or the next pan or resize would
// start from the old centre.
void CMapView::CenterOnPoint(int x, int y)
{
    centerOn(x, y);
    m_pThumbnail->translate(x, y);
    m_pThumbnail->update();
}

void CMapView::CenterOnPoint(double x, double y)
{
    centerOn(x, y);
    m_pThumbnail->translate(int(x), int(y));
    m_pThumbnail->update();
}

// The step counts in scene units, so it grows on screen with the zoom: 50 units are 50 pixels at
// level 50 and about 101 at level 56.
void CMapView::Pan(int dx, int dy)
{
    m_center += QPoint(dx, dy);
    CenterOnPoint(m_center.x(), m_center.y());
}

// The arrows move the map under the view: "right" brings what lies left into sight.
void CMapView::on_moveCenterUp()
{
    CORVANE_ASSERT_GUI_THREAD();
    Pan(0, -kPanStep);
}
void CMapView::on_moveCenterDown()
{
    CORVANE_ASSERT_GUI_THREAD();
    Pan(0, kPanStep);
}
void CMapView::on_moveCenterRight()
{
    CORVANE_ASSERT_GUI_THREAD();
    Pan(-kPanStep, 0);
}
void CMapView::on_moveCenterLeft()
{
    CORVANE_ASSERT_GUI_THREAD();
    Pan(kPanStep, 0);
}

// Receives the thumbnail's point, already converted to scene coordinates.
void CMapView::translateto(QPoint point)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_center = point;
    CenterOnPoint(m_center.x(), m_center.y());
}

void CMapView::on_zoomLarger()
{
    CORVANE_ASSERT_GUI_THREAD();
    // Going through the slider keeps its handle and the zoom together. Its range holds the value
    // within 1 to 100, and at the limit no change signal follows, so nothing is scaled.
    m_pUi->slider->setValue(int(m_fZoom) + 1);
}

void CMapView::on_zoomSmaller()
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->slider->setValue(int(m_fZoom) - 1);
}

void CMapView::on_zoomChanged(int level)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (level == m_fZoom || level < 1 || level > 100 || !m_pBackground)
        return;
    // scale() multiplies the transform already in place, so only the difference in levels counts:
    // from 50 to 53 it is 1.125 cubed, about 1.42. m_fZoom may therefore change only after this
    // line. The thumbnail below gets the absolute factor instead, measured from level 50.
    const double factor = std::pow(kZoomStep, level - m_fZoom);
    scale(factor, factor);
    m_fZoom = level;
    if (width() > 0)
        m_pThumbnail->scaled(std::pow(kZoomStep, level - 50) * m_pBackground->width() / width());
    m_pThumbnail->translate(m_center);
    m_pThumbnail->update();
    emit zoomChanged(level);
}

void CMapView::wheelEvent(QWheelEvent *event)
{
    // One notch forward (120) zooms out by one level; a part of a notch is truncated.
    m_pUi->slider->setValue(int(m_fZoom - event->angleDelta().y() / 8.0 / 15.0));
    // The base class is not called, so the wheel zooms and does not scroll the map.
    event->accept();
}

void CMapView::mousePressEvent(QMouseEvent *event)
{
    // Kept so that the release can tell a drag from a plain click.
    m_pressPos = event->position().toPoint();
    QGraphicsView::mousePressEvent(event);
}

void CMapView::mouseReleaseEvent(QMouseEvent *event)
{
    QGraphicsView::mouseReleaseEvent(event);
    // A click without movement keeps m_center exactly as it was; reading it back from the view
    // would bring in rounding and the limits at the map's edges.
    if (m_pressPos == event->position().toPoint())
        return;
    // The centre is where the hand drag left the view (at every zoom level and at the map's
    // edges, where the view cannot follow the hand all the way).
    m_center = mapToScene(viewport()->rect().center()).toPoint();
    m_pThumbnail->translate(m_center);
    m_pThumbnail->update();
}

void CMapView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    const int w = width();
    const int h = height();
    // The thumbnail takes the view's proportions: a view of 800 x 600 gives 0.75, so a width of
    // 200 goes with a height of 150.
    if (w > 0)
        m_pThumbnail->setRatio(double(h) / w);
    m_pThumbnail->move(w - m_pThumbnail->width(), h - m_pThumbnail->height());
    // Puts the stored centre back in the middle, so the same place stays in sight at the new size.
    centerOn(m_center);
    if (m_pBackground && !m_pBackground->isNull() && w > 0)
        m_pThumbnail->scaled(std::pow(kZoomStep, m_fZoom - 50) * m_pBackground->width() / w);
    m_pThumbnail->translate(m_center);
}

// Accepts tree rows that ReadTreeNodes can read, or a strip drag, for which both the mime data and
// the source widget must be of the strip's types. The enter, move and drop handlers share this
// test, so the cursor promises just what a drop would pass.
bool CMapView::AcceptsDrop(const QDropEvent *event) const
{
    // Only drags of this program's own widgets: another program's drag has no source here.
    if (!event->source())
        return false;
    QList<Tree_Item_Node> nodes;
    if (ReadTreeNodes(event, &nodes))
        return true;
    return qobject_cast<const MyMimeData *>(event->mimeData()) &&
           qobject_cast<CListWidgetWithDrag *>(event->source());
}

void CMapView::dragEnterEvent(QDragEnterEvent *event)
{
    if (AcceptsDrop(event)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CMapView::dragMoveEvent(QDragMoveEvent *event)
{
    if (AcceptsDrop(event)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CMapView::dropEvent(QDropEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!AcceptsDrop(event)) {
        event->ignore();
        return;
    }
    // All rows of one drag get this same point.
    const QPoint point = mapToScene(event->position().toPoint()).toPoint();
    QList<Tree_Item_Node> nodes;
    if (ReadTreeNodes(event, &nodes)) {
        for (const Tree_Item_Node &node : nodes) {
            if (node.kind != TREE_NODE_DEVICE && node.kind != TREE_NODE_CHANNEL)
                continue;
            // A device row has no channel of its own and is stored as channel 0 of type 1; a
            // channel row brings its own pair.
            const int channel = node.kind == TREE_NODE_DEVICE ? 0 : node.channel;
            const int channelType = node.kind == TREE_NODE_DEVICE ? 1 : node.channelType;
            if (node.id <= 0 || CEMapFile::DeviceKey(quint32(node.id), channelType, channel) <= 0)
                continue;
            // The ids of the drag are looked up again: only a device the store knows is placed.
            const CDeviceRef info = CDataCenter::GetInstance()->GetDevice(node.id);
            if (!info)
                continue;
            auto *element = new TiXmlElement("IDEV");
            element->SetAttribute("id", QByteArray::number(quint32(info->ID)).constData());
            element->SetAttribute("channel", channel);
            element->SetAttribute("channelType", channelType);
            // The element was created for this row, so it is deleted when no map takes it. The
            // picture element further down belongs to the document and is left alone in either
            // case.
            if (!AddItemFromNode(element, point))
                delete element;
        }
    } else if (const auto *data = qobject_cast<const MyMimeData *>(event->mimeData())) {
        // The picture id of the strip's entry, looked up in this view's own document.
        if (TiXmlElement *img = FindImage(data->PictureId()))
            AddItemFromNode(img, point);
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

// Starts the alarm of one channel's marker for state 1 and ends it for any other state. Channel
// type -1 addresses the whole device and ends the alarms of all its markers.
void CMapView::on_emapAlarm(ulong device, int channel, int channelType, int state)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (channelType == -1) {
        AllAlarmMiss(device);
        return;
    }
    // Where ulong has 64 bits, the cast below would cut a larger number down to another device's
    // id: 4294967297 would become 1.
    if (device == 0 || device > UINT_MAX)
        return;
    const MapMarkerKey key = CEMapFile::DeviceKey(quint32(device), channelType, channel);
    if (key <= 0)
        return;
    // The map that holds the marker: the current one first, else the lowest map id.
    CMapScene *holder = m_pCurrentScene && m_pCurrentScene->Marker(key) ? m_pCurrentScene : nullptr;
    // QMap iterates in ascending key order, which is what makes the lowest id win.
    for (auto it = m_scenes.cbegin(); !holder && it != m_scenes.cend(); ++it) {
        if (it.value()->Marker(key))
            holder = it.value();
    }
    // A marker on no map: the operator's view stays as it is.
    if (!holder)
        return;
    CMapLabelItem *marker = holder->Marker(key);
    const QString now = QTime::currentTime().toString(QStringLiteral("mm:ss"));
    // The switch is decided before the marker is set, so the alarm count does not yet include the
    // new alarm. A second alarm on another map still starts there, but the view stays with the
    // first.
    if (state == 1) {
        // A map with a running alarm is never left for another one.
        if (holder != m_pCurrentScene && (!m_pCurrentScene || m_pCurrentScene->m_nAlarmCount < 1))
            switchMapScene(holder, marker->pos());
        holder->SetMarkerAlarm(marker, true);
        qCDebug(lcGui).noquote() << now << "Alarm accept";
    } else {
        holder->SetMarkerAlarm(marker, false);
        qCDebug(lcGui).noquote() << now << "Alarm miss";
    }
}

void CMapView::AllAlarmMiss(ulong device)
{
    CORVANE_ASSERT_GUI_THREAD();
    for (CMapScene *scene : std::as_const(m_scenes)) {
        // Iterates over its own copy, so changes made by SetMarkerAlarm cannot disturb the loop.
        const MapMarkers markers = scene->Markers();
        for (auto it = markers.cbegin(); it != markers.cend(); ++it) {
            // Picture keys are left out because a picture may have the same number as the device:
            // a marker leading to map 7 is not device 7.
            if (!CEMapFile::IsPictureKey(it.key()) && CEMapFile::KeyId(it.key()) == device)
                scene->SetMarkerAlarm(qobject_cast<CMapLabelItem *>(it.value()), false);
        }
    }
}
