#pragma once
// Shows the electronic maps of one map.info document: a map scene per SCENE element, one shown
// at a time, zoomed and panned with the control panel, the wheel and hand dragging, with the
// thumbnail kept in step. Takes drops of device-tree rows (ids, looked up again in the data
// store) and of the picture strip's entries (picture ids, looked up again in this document) as
// new markers, and makes markers blink while their channel is in alarm.
//
// Threads: the GUI thread only (the e-map window carries alarms over with a queued signal).
#include "emap/EMapFile.h"

#include <QGraphicsView>
#include <QMap>
#include <QPoint>
#include <QPointF>

class CMapScene;
class CThumbnail;
class QSlider;
class TiXmlElement;
namespace Ui {
class ContralPanel;
}

class CMapView : public QGraphicsView
{
    Q_OBJECT
public:
    static constexpr int kPanStep = 50;
    static constexpr double kZoomStep = 1.125;

    CMapView(bool editable, QWidget *parent = nullptr);
    ~CMapView() override;

    void InitView();
    void SetMapInfo(TiXmlElement *mapInfo, TiXmlElement *imgInfo);
    bool ShowScene(int id);
    TiXmlElement *FindImage(int id) const;
    bool AddItemFromNode(TiXmlElement *element, const QPoint &point);
    void RemoveScene(int id);
    // Removes every hot point that leads to the map of picture id, on the maps and in SCENE
    // elements no map was built from; how many went. Each map that loses one reports a change.
    int RemoveHotPointsTo(int id);
    void ClearScenes(bool deleteElements);
    void RefreshCurrentScene();
    void CenterOnPoint(int x, int y);
    void CenterOnPoint(double x, double y);

    CMapScene *CurrentScene() const { return m_pCurrentScene; }
    CMapScene *Scene(int id) const { return m_scenes.value(id); }
    QList<int> SceneIds() const { return m_scenes.keys(); }
    const QPixmap *Background() const { return m_pBackground; }
    double ZoomLevel() const { return m_fZoom; }
    QPoint Center() const { return m_center; }
    CThumbnail *Thumbnail() const { return m_pThumbnail; }
    QWidget *Panel() const { return m_pPanel; }
    QSlider *Slider() const;
    bool IsEditable() const { return m_bEditable; }

signals:
    void mapChanged();
    void zoomChanged(int level);
    void itemClicked(MapMarkerKey key);
    void itemRClicked(MapMarkerKey key);
    void itemDoubleClicked(MapMarkerKey key);
    void itemClicked(void *marker);
    void itemRClicked(void *marker);
    void itemDoubleClicked(void *marker);

public slots:
    void on_moveCenterUp();
    void on_moveCenterRight();
    void on_moveCenterDown();
    void on_moveCenterLeft();
    void translateto(QPoint point);
    void on_zoomLarger();
    void on_zoomSmaller();
    void on_zoomChanged(int level);
    void on_emapAlarm(ulong device, int channel, int channelType, int state);
    void AllAlarmMiss(ulong device);
    int setMapScene(TiXmlElement *element, bool append = true, bool show = true);
    bool switchMapScene(TiXmlElement *element);
    bool switchMapScene(CMapScene *scene, QPointF point);
    bool switchMapScene(int id, QPointF point);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Shows a map: the view's scene, the current map, its picture as background.
    void Present(CMapScene *scene);
    void SyncThumbnail();
    void Pan(int dx, int dy);
    bool AcceptsDrop(const QDropEvent *event) const;
    void DropScene(CMapScene *scene);

    Ui::ContralPanel *m_pUi = nullptr;
    QWidget *m_pPanel = nullptr;
    double m_fZoom = 50;
    QMap<int, CMapScene *> m_scenes;
    const QPixmap *m_pBackground = nullptr;
    CThumbnail *m_pThumbnail = nullptr;
    TiXmlElement *m_pMapInfo = nullptr;
    TiXmlElement *m_pImgInfo = nullptr;
    QPoint m_pressPos;
    bool m_bEditable = false;
    CMapScene *m_pCurrentScene = nullptr;
    QPoint m_center;
};
