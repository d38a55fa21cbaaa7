#pragma once
// The operator's e-map window: a tree of every map with its device markers and hot points, and
// a read-only map view. Clicking a map row shows the map, a marker row centres its map on the
// marker, a hot point on the map opens the map it leads to. Alarms with e-map linkage make
// their marker blink (switching to its map when needed); a disconnected device stops its
// markers. The window re-reads map.info after the editor saved it, keeping the shown map, its
// centre and the markers still in alarm, and drops the rows of deleted devices.
//
// Threads: EmapAlarm and AllAlarmMiss from any thread (they only emit a queued signal);
// everything else on the GUI thread. The live-view handle's e-map signals reach them queued.

#include <QDialog>
#include <QIcon>
#include <QList>
#include <QSet>
#include <QVector>

#include <memory>

class CMapView;
class CPageFrame;
class CRealPlayHandle;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TiXmlDocument;
class TiXmlElement;
namespace Ui {
class CEMapDlg;
}

class CEMapDlg : public QDialog
{
    Q_OBJECT
public:
    // Item data roles of the tree rows (column 0).
    enum { RoleKind = 33, RoleId = 34, RolePosX = 35, RolePosY = 36 };

    explicit CEMapDlg(QWidget *parent = nullptr, CRealPlayHandle *liveView = nullptr);
    ~CEMapDlg() override;

    // Any thread: the marker of the device's channel (type 1 video, 0 alarm input) blinks
    // (state 1) or stops (state 0), carried to the GUI thread by sig_emapAlarm.
    void EmapAlarm(long device, int channel, int channelType, int state);
    // Any thread: every marker of the device stops.
    void AllAlarmMiss(long device, int alarmInputs = 0);

    void LoadMapInfo();
    void RefreshSceneTree();
    void AddSceneToTree(TiXmlElement *scene);
    bool RemoveDeviceItems(QTreeWidgetItem *row, long device);
    // The tree's width follows its widest row, from its designed width up to kTreeMaxWidth;
    // a row still wider ends in "..." and shows whole in its tooltip.
    void FitTreeWidth();
    static constexpr int kTreeMinWidth = 210;
    static constexpr int kTreeMaxWidth = 360;

    CMapView *View() const { return m_pView; }
    QTreeWidget *Tree() const;

signals:
    void sig_emapAlarm(ulong device, int channel, int channelType, int state);

public slots:
    void onTreeItemClicked(QTreeWidgetItem *item);
    // Hands the alarm to the view and keeps the alarms that run, for the next reload.
    void onEmapAlarm(ulong device, int channel, int channelType, int state);
    void onUpdateMap();
    void on_closeBtn_clicked();
    void mapItemClicked(void *marker);
    void slot_DelDevice(long device, long group);
    void slot_DelGroupOrg(long group);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct ActiveAlarm
    {
        ulong device;
        int channelType;
        int channel;
        bool operator==(const ActiveAlarm &o) const
        {
            return device == o.device && channelType == o.channelType && channel == o.channel;
        }
    };
    friend size_t qHash(const ActiveAlarm &a, size_t seed) noexcept
    {
        return qHashMulti(seed, a.device, a.channelType, a.channel);
    }

    void ApplySkin();
    // Starts the blinking of the alarms still running on the maps just rebuilt, without
    // leaving the shown map.
    void RestoreAlarms();

    Ui::CEMapDlg *m_pUi;
    // Title strip, window buttons (close means hide, here), logo strip and status bar.
    std::unique_ptr<CPageFrame> m_pFrame;
    CMapView *m_pView = nullptr;
    QVector<int> m_listedIds;
    std::unique_ptr<TiXmlDocument> m_pDoc;
    TiXmlElement *m_pMapInfo = nullptr;
    QToolButton *m_pTreeToggle = nullptr;
    QList<QIcon> m_icons;
    int m_nMapIcon = 0;
    int m_nDeviceIcon = 1;
    // Alarms begun and not yet ended, so that a reload keeps their markers blinking.
    QSet<ActiveAlarm> m_activeAlarms;
};
