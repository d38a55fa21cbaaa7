#pragma once
// One labelled spot on an electronic map: a device's video channel or alarm input, built from
// its IDEV element of map.info, which it keeps (the scene owns the element's removal). It draws
// a dark rounded box with a picture and a label, reports clicks, blinks while its channel is in
// alarm and, on an editable map, can be dragged (rewriting posx and posy) or removed through its
// close icon. The scene deletes a removed marker later, never inside its own event handler.
//
// Threads: the GUI thread only.
#include "emap/EMapFile.h"

#include <QFontMetrics>
#include <QGraphicsWidget>
#include <QPointF>

class TiXmlElement;

class CMapLabelItem : public QGraphicsWidget
{
    Q_OBJECT
public:
    // Marker kinds: the element's channel type for a device marker, 2 for a hot point.
    enum { KindAlarmInput = 0, KindVideo = 1, KindHotPoint = 2 };
    static constexpr int kBlinkMs = 400;

    CMapLabelItem(TiXmlElement *element, bool editable, QGraphicsItem *parent = nullptr);
    ~CMapLabelItem() override;

    virtual TiXmlElement *Node() const { return m_node; }
    virtual void UpdateText();
    virtual QPointF IconPos() const;
    virtual QRectF TextRect() const;
    virtual QRectF CloseRect() const;
    virtual void DrawIcon(QPainter *painter);

    // Detaches the element from its parent element and frees it; the marker keeps no element.
    void DetachNode();
    void MoveTo(const QPointF &point) { setPos(point); }

    MapMarkerKey Key() const { return m_key; }
    void SetKey(MapMarkerKey key) { m_key = key; }
    int Kind() const { return m_kind; }
    bool IsEditable() const { return m_editable; }
    QString Text() const { return m_text; }
    // The label's colour now: white when still, yellow and green in turn while blinking.
    Qt::GlobalColor TextColor() const { return m_textColor; }
    bool IsBlinking() const { return m_timerId != 0; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    void Clicked();
    void RClicked();
    void DoubleClicked();
    void Clicked(MapMarkerKey key);
    void RClicked(MapMarkerKey key);
    void DoubleClicked(MapMarkerKey key);
    void Clicked(void *marker);
    void RClicked(void *marker);
    void DoubleClicked(void *marker);
    void itemRmoved(MapMarkerKey key);
    void itemMoved();

public slots:
    void start(int unused);
    void start() { start(0); }
    void stop(int unused);
    void stop() { stop(1); }

protected:
    void SetText(const QString &text)
    {
        prepareGeometryChange();
        m_text = text;
    }
    void SetKind(int kind) { m_kind = kind; }
    void PaintMarker(QPainter *painter, const QStyleOptionGraphicsItem *option);

    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    qreal TextWidth() const;

    MapMarkerKey m_key = 0;
    int m_kind = KindVideo;
    TiXmlElement *m_node = nullptr;
    QFontMetrics *m_metrics = nullptr;
    QString m_text;
    bool m_dragging = false;
    bool m_editable = false;
    QPointF m_pressItemPos;
    QPointF m_pressScenePos;
    Qt::GlobalColor m_textColor = Qt::white;
    int m_timerId = 0;
};
