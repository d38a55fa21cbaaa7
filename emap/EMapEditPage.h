#pragma once
// The e-map editor page of the business page: the picture library as a strip, the device tree,
// a map view in edit mode and the command buttons. Devices are dragged from the tree onto the
// shown map as markers, pictures from the strip as hot points. The page edits its own copy of
// map.info and writes it back on Save, after which the e-map window re-reads the file; leaving
// the module with unsaved changes offers to save them or to go back to the file.
//
// Threads: the GUI thread only.
#include <QString>
#include <QWidget>

#include <memory>

class CMapView;
class CMyDeviceListModeModel;
class CMyListWidgetItem;
class QListWidgetItem;
class TiXmlDocument;
class TiXmlElement;
namespace Ui {
class CEMapEditPage;
}

class CConfigureHandle;
class CDeviceDirectory;

class CEMapEditPage : public QWidget
{
    Q_OBJECT
public:
    // devices: the directory whose device changes the device list follows (none: it follows none);
    // configure: the handle whose channel-name changes it follows (none: it follows none).
    explicit CEMapEditPage(QWidget *parent = nullptr, CDeviceDirectory *devices = nullptr,
                           CConfigureHandle *configure = nullptr);
    ~CEMapEditPage() override;

    void loadMapInfo();
    void loadMapSources();

    CMapView *View() const { return m_pView; }
    TiXmlDocument *Document() const { return m_pDoc.get(); }
    int NextId() const { return m_nNextId; }
    bool IsChanged() const { return m_bChanged; }

signals:
    void sig_updateMap();

public slots:
    // Offers to save a changed document (OK saves, anything else goes back to the file).
    void onShowWaringMesaage();

private slots:
    void on_newMapSource_clicked();
    void on_saveBtn_clicked();
    void on_clearBtn_clicked();
    void on_backBtn_clicked();
    void on_cancelBtn_clicked();
    void on_mapSourceList_itemActivated(QListWidgetItem *item);
    void mapItemClicked(void *marker);
    void switchMapScene(TiXmlElement *img);
    void listItemRclicked(CMyListWidgetItem *item);
    void removeMapSource();
    void onMapChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void ApplyStyles();
    void TranslateTexts();
    void AddEntry(TiXmlElement *img, const QPixmap &picture);
    // Shows the map of picture id (built from a new SCENE when it has none yet); false when
    // the view can neither show nor build it.
    bool ShowPictureMap(int id);

    Ui::CEMapEditPage *m_pUi;
    CMapView *m_pView = nullptr;
    CMyDeviceListModeModel *m_pModel = nullptr;
    CDeviceDirectory *m_pDevices = nullptr;
    CConfigureHandle *m_pConfigure = nullptr;
    std::unique_ptr<TiXmlDocument> m_pDoc;
    QString m_strPath;
    TiXmlElement *m_pImgInfo = nullptr;
    TiXmlElement *m_pGlobalId = nullptr;
    TiXmlElement *m_pMapInfo = nullptr;
    bool m_bControl = false;
    int m_nNextId = 10000;
    bool m_bChanged = false;
};
