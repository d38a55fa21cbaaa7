#pragma once
// The right-hand area of the device management page: above, the managed devices (the devices
// of the data store, all of them or those of the group chosen in the group tree) with Add,
// Modify and Delete; below, the devices a LAN search found. Adding and editing run the device
// record editor; the page itself stores nothing and reads the store only. GUI thread only.
#include <QWidget>

struct DEVICE_INFO;
class QButtonGroup;
class QTableWidget;
class QTableWidgetItem;

namespace Ui {
class CDeviceAddPage;
}

class CDeviceAddPage : public QWidget
{
    Q_OBJECT

public:
    // The item data role of column 0 that carries the row's device id.
    static constexpr int kDeviceIdRole = 5;
    // The search filter code that stands for every factory.
    static constexpr int kAllFactories = 13;

    explicit CDeviceAddPage(QWidget *parent = nullptr);
    ~CDeviceAddPage() override;

    // The host's option tool box opened the item of that index: Modify and Delete are hidden
    // for index 1; index 0 refills the managed table and enables the search controls unless a
    // search is running.
    void OnPageSwitch(int index);
    // Refills the managed table from the store for the chosen group (0: every device).
    void RefreshDeviceList();
    int CurrentGroupId() const { return m_nCurGroupId; }
    QTableWidget *DeviceTable() const;

public slots:
    void slot_selOrg(ulong groupId);
    void slot_Onaddnew();
    void slot_Ondel();
    void slot_Onedit();
    void slot_OnListSelected(int row, int column);
    void slot_ItemDbClicked(QTableWidgetItem *item);

private:
    void InitTables();
    void InitTexts();
    void ShowEditButtons(int index);
    void ClearDeviceTable();
    void AddGroupDevices(int *row, int groupId, QList<int> *visited);
    void AddDeviceRow(int row, const DEVICE_INFO &device, const QString &groupName);

    Ui::CDeviceAddPage *m_pUi;
    int m_nSearchTotal = 0;
    int m_nSearchDone = 0;
    int m_nFilterFac = kAllFactories;
    QButtonGroup *m_pFilterGroup = nullptr;
    int m_nCurGroupId = 0;
};
