#pragma once
// The overview in the bottom-right corner of a map view: the shown map's picture in small, a
// rectangle around the part the view shows and a dot per marker. Pressing or dragging with the
// left button asks the view to centre there; the corner button folds it to the button alone.
//
// Threads: the GUI thread only.
#include "emap/MapScene.h"

#include <QPixmap>
#include <QPoint>
#include <QPolygon>
#include <QWidget>

class QToolButton;

class CThumbnail : public QWidget
{
    Q_OBJECT
public:
    explicit CThumbnail(QWidget *parent);

    void setPixmap(const QPixmap &picture);
    void refreshItems(MapMarkers &items);
    void setRatio(double ratio);
    void reset();

    // What the widget paints, for the view and tests.
    int ThumbWidth() const { return m_nWidth; }
    int ThumbHeight() const { return m_nHeight; }
    double ZoomFactor() const { return m_fZoom; }
    double XFactor() const { return m_fX; }
    double YFactor() const { return m_fY; }
    QPoint Offset() const { return m_offset; }
    QPolygon Corners() const { return m_corners; }
    QList<QPoint> Points() const { return m_points; }
    bool HasPicture() const { return !m_picture.isNull(); }
    QToolButton *ToggleButton() const { return m_button; }
    QPoint MapFromScene(const QPointF &point) const;

signals:
    void translateto(QPoint point);

public slots:
    void scaled(double factor);
    void translate(int x, int y);
    void translate(QPoint point) { translate(point.x(), point.y()); }
    void showHide(bool open);
    void updateItems(MapMarkers &items);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void EmitPoint(const QPointF &position);

    int m_nWidth = 200;
    int m_nHeight = 150;
    QPixmap m_picture;
    double m_fZoom = 1;
    double m_fX = 1;
    double m_fY = 1;
    QPoint m_offset;
    QPolygon m_corners;
    QList<QPoint> m_points;
    QToolButton *m_button = nullptr;
};
