#pragma once
// The right-hand area of the device management page: above, the managed devices (the devices
// of the data store, all of them or those of the group chosen in the group tree) with Add,
// Modify and Delete; below, the devices a LAN search found. Adding and editing run the device
// record editor; the managed devices change only through the device directory. Of the store the
// page reads the devices and groups and writes the LAN-search table: it empties it before a
// search and writes a found device's new network settings into it once a change succeeded. A
// found device's network settings can be changed, and found IP cameras can be given free
// addresses of this computer's subnet over the LAN.
//
// Threads: GUI thread, except EmitChangeDevInfoResult and EmitChangeOverNetDevInfoResult, which
// run on the main window's message thread and reach the page through queued signals.
#include "app/ModelMessage.h"
#include "mainwindow/PageRegistry.h"

#include "OvrelSDK.h"

#include <QMetaType>
#include <QNetworkInterface>
#include <QWidget>

#include <functional>

struct DEVICE_INFO;
class QAbstractButton;
class QButtonGroup;
class QTableWidget;
class QTableWidgetItem;

namespace Ui {
class CDeviceAddPage;
}

class CDeviceDirectory;

class CDeviceAddPage : public QWidget
{
    Q_OBJECT

public:
    // The item data role of column 0 that carries the row's device id.
    static constexpr int kDeviceIdRole = 5;
    // The search filter code that stands for every factory.
    static constexpr int kAllFactories = 13;

    // Stand-ins for the ICMP echo and the local address of the camera-address flow (tests);
    // empty functions restore the real ones.
    using PingFunction = std::function<int(const char *address)>;
    using LocalAddressFunction = std::function<QString()>;
    static void SetNetworkProbes(PingFunction ping, LocalAddressFunction localAddress);

    // links.devices: where the page's changes go (none: the page changes nothing);
    // links.controllers.configure: the LAN search and the network changes; links.showTip: the
    // tips (none: nowhere).
    explicit CDeviceAddPage(QWidget *parent = nullptr, const PageContext &links = PageContext());
    ~CDeviceAddPage() override;

    // The host's option tool box opened the item of that index: Modify and Delete are hidden
    // for index 1; index 0 refills the managed table and enables the search controls unless a
    // search is running.
    void OnPageSwitch(int index);
    // Refills the managed table from the store for the chosen group (0: every device).
    void RefreshDeviceList();
    int CurrentGroupId() const { return m_nCurGroupId; }
    QTableWidget *DeviceTable() const;
    QTableWidget *SearchTable() const;

    // Rebuilds (-1) or extends (a factory code 0 to 13) the search table from the store.
    void FillSearchTable(int factory);

    // Message thread: the replies to a network change and to a camera address set over the LAN,
    // with their requests.
    void EmitChangeDevInfoResult(const MODEL_MESSAGE_HEAD &request,
                                 const MODEL_MESSAGE_HEAD &reply);
    void EmitChangeOverNetDevInfoResult(const MODEL_MESSAGE_HEAD &request,
                                        const MODEL_MESSAGE_HEAD &reply);

    // The first IPv4 address of this computer that is not a loopback address; empty when none.
    static QString GetLocalAddress();

signals:
    void sig_ChangeDevInfoResult(int result, LOGININFO login, Zelm_NET_CONFIGURE network);
    void sig_ChangeOverNetDevInfoResult(int result, LOGININFO login,
                                        Zelm_CONFIG_NET_COMMON network);

public slots:
    void slot_selOrg(ulong groupId);
    void slot_OnaddSelected();
    void slot_Onaddnew();
    void slot_Ondel();
    void slot_Onedit();
    void slot_SelectAll(bool checked);
    void slot_Onsearch();
    void slot_ChangeDevNetInfo();
    void slot_searchResult(int result, int count, int factory);
    void slot_OnListSelected(int row, int column);
    void slot_OnSearchItemSel(int row, int column);
    void slot_tabChange(QAbstractButton *button);
    void slot_ItemDbClicked(QTableWidgetItem *item);
    void slot_SearchItemDbClicked(QTableWidgetItem *item);
    void slot_ChangeDevInfoResult(int result, LOGININFO login, Zelm_NET_CONFIGURE network);
    void slot_ChangeOverNetDevInfoResult(int result, LOGININFO login,
                                         Zelm_CONFIG_NET_COMMON network);
    void slot_OnSetIPC();

private:
    void InitTables();
    void InitTexts();
    void ShowEditButtons(int index);
    void ClearDeviceTable();
    void AddGroupDevices(int *row, int groupId, QList<int> *visited);
    void AddDeviceRow(int row, const DEVICE_INFO &device, const QString &groupName);
    // Fills the empty MAC / serial cell of a managed device's row with the MAC the search found.
    void ShowFoundMac(long deviceId, const QString &mac);
    void InitFilterButtons();
    void EnableSearchControls(bool enable);
    void ClearSearchTable();
    void AddSearchRows(int factory);
    void CheckFactoryRows(int code);
    void ChangeNetOfRow(int row);
    void MarkRowAdded(int row);
    void ShowPrompt(const char *key);

    Ui::CDeviceAddPage *m_pUi;
    int m_nSearchTotal = 0;
    int m_nSearchDone = 0;
    int m_nFilterFac = kAllFactories;
    QButtonGroup *m_pFilterGroup = nullptr;
    int m_nCurGroupId = 0;
    Zelm_CONFIG_NET_COMMON m_ipcNetConfig;
    CDeviceDirectory *m_pDevices = nullptr;
    std::function<void(const QString &text)> m_showTip;
    CConfigureHandle *m_configure = nullptr;
    void ShowTip(const QString &text);
};

// True when some address entry of the interfaces has a non-zero netmask under which it and the
// dotted IPv4 address lie in one subnet.
bool IsAddressInLocalSubnet(const QList<QNetworkInterface> &interfaces, const QString &address);

Q_DECLARE_METATYPE(LOGININFO)
Q_DECLARE_METATYPE(Zelm_NET_CONFIGURE)
Q_DECLARE_METATYPE(Zelm_CONFIG_NET_COMMON)
