#pragma once
// The storage plan page of the business page: the plan that the backup program carries out —
// which device channels it records (the camera list, chosen from the device tree) and in which
// time sections of each weekday (the week table). Save writes backup.xml and backupPeriod.xml
// through the store and offers to restart the backup program; Cancel returns to the plan the
// store holds. While timed recording is off the page, and the question after a save, say that
// the plan records nothing until it is switched on. GUI thread only.
#include <QModelIndex>
#include <QMultiHash>
#include <QWidget>

#include <QList>

class CCameraItem;
class CStorePlanTable;
class QListWidgetItem;
struct DEVICE_INFO;

namespace Ui {
class CStorePlanPage;
}

// One chosen camera.
struct STORE_PLAN_CHANNEL
{
    int deviceId = 0;
    int channel = 0;     // 0-based
    int channelType = 2; // 2 a video channel ("Channel%d"), 3 a port ("Port%d")
};

class CBackUpControl;
class CDeviceDirectory;

class CStorePlanPage : public QWidget
{
    Q_OBJECT

public:
    // devices: the directory whose device changes the page follows; backUp: the backup program
    // link that hears of a changed plan (either may be null).
    explicit CStorePlanPage(QWidget *parent = nullptr, CDeviceDirectory *devices = nullptr,
                            CBackUpControl *backUp = nullptr);
    ~CStorePlanPage() override;

    // Fills the page from the plan the store holds.
    void LoadStoragePlan();
    bool IsChannelAdded(int deviceId, int channel) const;

    Ui::CStorePlanPage *Form() const { return m_pUi; }
    CStorePlanTable *Table() const { return m_pTable; }
    const QList<STORE_PLAN_CHANNEL> &Cameras() const { return m_cameras; }
    CCameraItem *Row(int index) const;

signals:
    // A request for the backup program; this page sends only 4 (restart).
    void sig_SendBackUpProgressInfo(int code);

public slots:
    void on_addCamera_clicked();
    void slot_DbClickDeviceTree(const QModelIndex &index);
    void slot_ClickDeviceTree(const QModelIndex &index);
    void slot_SaveStoragePlan();
    void slot_CancelStoragePlan();
    void slot_deleteChannel(QListWidgetItem *item);
    // A device's record changed: its rows show its current name.
    void slot_UpdateDevice(long deviceId);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The backup program records the plan only while timed recording is on: while it is off,
    // the page says so (and where it is switched on).
    static bool TimedRecordingOff();
    void UpdateTimedRecordingNotice();
    void AddRow(int deviceId, int channel, int channelType, const DEVICE_INFO *device);
    void ApplySkin();
    void SetTexts();

    Ui::CStorePlanPage *m_pUi;
    CStorePlanTable *m_pTable;
    // The last clicked tree node, copied: the tree may rebuild its nodes in the meantime.
    bool m_bHasNode = false;
    int m_nodeKind = 0;
    int m_nodeDevice = 0;
    int m_nodeChannel = 0;
    QList<STORE_PLAN_CHANNEL> m_cameras;
    QMultiHash<int, CCameraItem *> m_rowsOfDevice;
};
