/*
 * Draws one marker, turns mouse events on it into signals and writes its position back to its XML
 * element. The box, the text area and the close icon are placed from the label's width, so a new
 * text also changes where the marker is painted and hit. A press records the starting positions,
 * moves shift the marker by the pointer's travel, and a release stores the result. Blinking is a
 * timer that swaps the label's colour.
 */
#include "emap/MapLabelItem.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"
#include "store/DataCenter.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOptionGraphicsItem>

#include <climits>
#include <cmath>

#include <tinyxml.h>

namespace {
// The cache is shared by the whole application and may drop entries, so a miss is normal at any
// time and loads the picture again.
QPixmap CachedPixmap(const QString &path)
{
    QPixmap pixmap;
    if (!QPixmapCache::find(path, &pixmap)) {
        pixmap = QPixmap(path);
        QPixmapCache::insert(path, pixmap);
    }
    return pixmap;
}
} // namespace

CMapLabelItem::CMapLabelItem(TiXmlElement *element, bool editable, QGraphicsItem *parent)
    : QGraphicsWidget(parent), m_node(element), m_metrics(new QFontMetrics(font())),
      m_text(QStringLiteral("new item")), m_editable(editable)
{
    CORVANE_ASSERT_GUI_THREAD();
    CEMapFile::InitResources();
    // The marker keeps its size on screen when the view zooms; only its position follows the map.
    setFlag(QGraphicsItem::ItemIgnoresTransformations);
    setAcceptHoverEvents(true);
    // Painting is cached, so a change of look such as the blink colour shows only after update().
    setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    UpdateText();
}

CMapLabelItem::~CMapLabelItem()
{
    delete m_metrics;
}

// The name falls back from the device's name to its address, and to the bare id when the store has
// no such device. Channels are stored from zero and shown from one: id 7 on channel 0 without a
// store entry reads "7:1".
void CMapLabelItem::UpdateText()
{
    // Device markers only: a hot point's label comes from its picture.
    if (!m_node || m_node->ValueStr() != "IDEV")
        return;
    qint64 channel = 0;
    qint64 id = 0;
    qint64 type = 0;
    CEMapFile::Number(m_node, "channel", &channel);
    CEMapFile::Number(m_node, "id", &id);
    if (CEMapFile::Number(m_node, "channelType", &type))
        m_kind = int(type);
    QString name = QString::number(id);
    if (id > 0 && id <= qint64(UINT_MAX)) {
        if (const CDeviceRef info = CDataCenter::GetInstance()->GetDevice(long(id))) {
            name = QString::fromUtf8(info->DevName);
            if (name.isEmpty())
                name = QString::fromUtf8(info->Adress);
        }
    }
    if (m_kind != KindAlarmInput)
        SetText(QStringLiteral("%1:%2").arg(name).arg(channel + 1));
    else
        SetText(QStringLiteral("%1:%2%3")
                    .arg(name, CInitLanguage::GetInstance()->Translate(
                                   QStringLiteral("Emap.Alarm Channel")))
                    .arg(channel + 1));
    update();
}

qreal CMapLabelItem::TextWidth() const
{
    return m_metrics->horizontalAdvance(m_text);
}

// A text 60 wide gives a box from x -10 to 90. The size depends on the label, which is why SetText
// announces a geometry change before replacing it.
QRectF CMapLabelItem::boundingRect() const
{
    return QRectF(-10, -21, TextWidth() + 40, 26);
}

// Hit testing uses this ellipse, so a press in a corner of the drawn box does not reach the
// marker.
QPainterPath CMapLabelItem::shape() const
{
    QPainterPath path;
    path.addEllipse(boundingRect());
    return path;
}

QPointF CMapLabelItem::IconPos() const
{
    return QPointF(-8, -18);
}

QRectF CMapLabelItem::TextRect() const
{
    return QRectF(12, -20, TextWidth(), 21);
}

// On a map that is not editable this is a null rectangle, which contains no point, so the press
// handler cannot take a click for a removal.
QRectF CMapLabelItem::CloseRect() const
{
    return m_editable ? QRectF(TextWidth() + 10, -18, 16, 16) : QRectF();
}

void CMapLabelItem::DrawIcon(QPainter *painter)
{
    const QString path = m_kind == KindAlarmInput ? QStringLiteral(":/images/map_Alarm.png")
                                                  : QStringLiteral(":/images/map_camera.png");
    painter->drawPixmap(IconPos(), CachedPixmap(path));
}

void CMapLabelItem::PaintMarker(QPainter *painter, const QStyleOptionGraphicsItem *option)
{
    const QRectF box = boundingRect().adjusted(1, 1, -4, -4);
    painter->save();
    painter->setPen(Qt::black);
    painter->setBrush(QBrush(Qt::black, Qt::SolidPattern));
    painter->setOpacity(0.6);
    // The shift applies to what is drawn from here on, so box, picture and text move together
    // until restore() undoes it.
    if (option && (option->state & QStyle::State_Sunken))
        painter->translate(2, 2);
    else if (option && (option->state & QStyle::State_MouseOver))
        painter->translate(-2, -2);
    painter->drawRoundedRect(box, 3, 3);
    painter->setOpacity(1);
    DrawIcon(painter);
    painter->setPen(m_textColor);
    painter->drawText(TextRect(), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    if (m_editable && option && (option->state & QStyle::State_MouseOver)) {
        const QString close = CGlobalContext::GetInstance()->GetIconPath(
            QStringLiteral("MainWnd"), QStringLiteral("close_white"));
        painter->drawPixmap(CloseRect().topLeft(), CachedPixmap(close));
    }
    painter->restore();
}

void CMapLabelItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    PaintMarker(painter, option);
}

void CMapLabelItem::DetachNode()
{
    if (!m_node)
        return;
    // RemoveChild frees the element as well as unlinking it; an element that was never linked has
    // no parent and is deleted directly. Clearing the pointer makes a second call harmless.
    TiXmlNode *parent = m_node->Parent();
    if (!parent || !parent->RemoveChild(m_node))
        delete m_node;
    m_node = nullptr;
}

void CMapLabelItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    QGraphicsWidget::hoverLeaveEvent(event);
    update();
}

void CMapLabelItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        if (CloseRect().contains(event->pos())) {
            // The scene removes the marker once this event is over (a queued call) and deletes
            // it later still; the marker takes no grab, so no release or move reaches it.
            event->ignore();
            emit itemRmoved(m_key);
            return;
        }
        m_dragging = m_editable;
        m_pressItemPos = pos();
        // Scene coordinates are used because item coordinates would shift along with the marker.
        // An item at (100,50) pressed at (105,45) and dragged to (125,65) ends at (120,70).
        m_pressScenePos = event->scenePos();
        emit Clicked();
        emit Clicked(m_key);
        emit Clicked(static_cast<void *>(this));
    } else if (event->button() == Qt::RightButton) {
        emit RClicked();
        emit RClicked(m_key);
        emit RClicked(static_cast<void *>(this));
    }
}

void CMapLabelItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (m_editable && m_dragging)
        setPos(m_pressItemPos + (event->scenePos() - m_pressScenePos));
}

void CMapLabelItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    m_dragging = false;
    // A plain click on an editable map also ends here, so itemMoved can be sent for a marker that
    // has not changed place.
    if (m_editable && event->button() == Qt::LeftButton) {
        if (m_node) {
            m_node->SetAttribute("posx", int(std::lround(pos().x())));
            m_node->SetAttribute("posy", int(std::lround(pos().y())));
        }
        emit itemMoved();
    }
    update();
}

void CMapLabelItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        emit DoubleClicked();
        emit DoubleClicked(m_key);
        emit DoubleClicked(static_cast<void *>(this));
    }
    update();
}

void CMapLabelItem::start(int)
{
    CORVANE_ASSERT_GUI_THREAD();
    // A second start keeps the running timer; replacing the id would leave the first timer without
    // anyone to kill it.
    if (m_timerId == 0)
        m_timerId = startTimer(kBlinkMs);
}

void CMapLabelItem::stop(int)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
    m_textColor = Qt::white;
    update();
}

void CMapLabelItem::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timerId) {
        QGraphicsWidget::timerEvent(event);
        return;
    }
    // White counts as not yellow, so the first tick gives yellow, the next green, and so on until
    // stop() restores white.
    m_textColor = m_textColor == Qt::yellow ? Qt::green : Qt::yellow;
    update();
}
