/*
 * Shows the managed devices and the devices found by the LAN search in two tables with the same
 * columns, and handles adding, editing, deleting and re-addressing them. The records stay in the
 * CDataCenter store: a managed row keeps its device id and a found row its address, and an action
 * looks the record up again by that key. Network changes go to the configuration controller with
 * the row number as cookie. Replies enter through the two Emit functions, whose signals carry them
 * to the GUI thread, where the slots update the store first and then the row. The group set by
 * slot_selOrg decides what RefreshDeviceList lists.
 */
#include "devicemgmt/DeviceAddPage.h"
#include "ui_DeviceAddPage.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"
#include "Ping.h"
#include "devicemgmt/ChangeDeviceNetWidget.h"
#include "devicemgmt/DeviceInfoPage.h"
#include "devicemgmt/DeviceAddPageDetail.h"
#include "devicemgmt/DeviceManageCommon.h"
#include "app/OperationLog.h"
#include "controllers/ConfigureHandle.h"
#include "app/messages/DeviceConfigMessages.h"
#include "mainwindow/PageRegistry.h"
#include "mainwindow/DeviceDirectory.h"
#include "store/DataCenter.h"
#include "widgets/PictureButtonSkin.h"
#include "widgets/TableColumnFit.h"
#include "widgets/TipsDlg.h"

#include <QButtonGroup>
#include <QHeaderView>
#include <QHostAddress>
#include <QRadioButton>

#include <cstring>
#include <iterator>
#include <memory>
#include <utility>

using namespace DeviceAddPageDetail;

namespace {

// One column of both tables: the language key of its title and the width it gets while there is
// room.
struct ColumnEntry
{
    const char *key;
    int width;
};
// The order matters beyond the titles. Other methods address the columns by bare number: 0 is the
// name (with the device id in the upper table), 3 the address, 4 the port, 5 the MAC and 6 the
// group.
const ColumnEntry kColumns[] = {
    {"Dev.Device Name", 160}, {"Dev.Device Model", 100},
    {"Dev.Device Type", 100}, {"Dev.Device Domain/IP/CloudID", 160},
    {"Dev.Device Port", 75},  {"Dev.Device MACSerial", 150},
    {"Dev.Group Name", 115},
};

// The MAC that the LAN search found at an address and port (its lists of factory codes 0 to 12);
// empty when it found nothing there. The store's cursor is walked to its end each time.
QString FoundMac(const QString &address, int port)
{
    CDataCenter *store = CDataCenter::GetInstance();
    QString mac;
    DEVICE_SEARCH_INFO info;
    for (int code = 0; code <= 12; ++code) {
        // The store returns 0 while it has a record to give, so any other value ends the list of
        // this code.
        for (int ok = store->GetFirstSearchDevice(&info, code); ok == 0;
             ok = store->GetNextSearchDevice(&info, code)) {
            // The first MAC that is not empty wins. A match without a MAC leaves the search open,
            // so a later list can still supply one.
            if (mac.isEmpty() && info.port == port && FieldText(info.ip) == address)
                mac = FieldText(info.mac);
        }
    }
    return mac;
}

// Replacements for the two network lookups, shared by all pages of the process. While one is
// empty, the real lookup runs.
CDeviceAddPage::PingFunction g_ping;
CDeviceAddPage::LocalAddressFunction g_localAddress;

// A result of 0 makes slot_OnSetIPC take the address as free, so a replacement function has to
// answer in the same sense.
int PingAddress(const char *address)
{
    return g_ping ? g_ping(address) : Ping(address);
}

QString LocalAddress()
{
    return g_localAddress ? g_localAddress() : CDeviceAddPage::GetLocalAddress();
}

void SetupTable(QTableWidget *table, bool alternate)
{
    table->setFocusPolicy(Qt::NoFocus);
    table->horizontalHeader()->setHighlightSections(false);
    table->horizontalHeader()->setMinimumSectionSize(27);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setDefaultSectionSize(25);
    table->verticalHeader()->hide();
    table->setAlternatingRowColors(alternate);
    // Rows have to stay where they were inserted: the fill code counts row numbers upwards, and a
    // network request carries its row number as the cookie for the reply.
    table->setSortingEnabled(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    // A double click starts the dialogs of this page. With the default triggers it would open a
    // cell editor as well.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Taken from the array, so a new entry in kColumns widens both tables without a second number
    // to keep in step.
    table->setColumnCount(int(std::size(kColumns)));
    // The columns' widths while the page is wide enough; a narrower page shrinks them with their
    // titles kept whole, so the table never scrolls sideways. The names give up their room last:
    // they are what tells one device from another.
    QVector<int> widths;
    for (const ColumnEntry &column : kColumns)
        widths << column.width;
    FitColumnsToView(table, widths, 0);
}

} // namespace

// The links are copied from the context. The configuration controller and the tip function may be
// empty, and the code that uses them checks for that; slot_Ondel checks the device directory as
// well.
CDeviceAddPage::CDeviceAddPage(QWidget *parent, const PageContext &links)
    : QWidget(parent), m_pUi(new Ui::CDeviceAddPage), m_pDevices(links.devices),
      m_showTip(links.showTip), m_configure(links.controllers.configure)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->setupUi(this);
    InitTables();
    // Group 0 stands for no group chosen, which makes RefreshDeviceList list the devices of the
    // whole store.
    m_nCurGroupId = 0;
    m_nSearchTotal = 0;
    m_nSearchDone = 0;

    CGlobalContext *context = CGlobalContext::GetInstance();
    const QString border = context->GetBorderColorText();
    const QString background = context->GetStyleValue(QStringLiteral("/MultiView/SUB_BKGround"),
                                                      QStringLiteral("OEMStyle.conf"));
    // The selector names the object, so the border is drawn around this widget alone and is not
    // inherited by the buttons inside it.
    m_pUi->m_btnWidget->setStyleSheet(
        QStringLiteral("QWidget#m_btnWidget{border:1px solid %1;border-radius:3px;%2}")
            .arg(border, background));
    m_pUi->widget_2->setStyleSheet(
        QStringLiteral("QWidget#widget_2{border:1px solid %1;border-radius:3px;%2}")
            .arg(border, background));
    const QString title = context->GetStyleValue(QStringLiteral("/MultiView/TITLE_POPBKGround"),
                                                 QStringLiteral("OEMStyle.conf"));
    m_pUi->labelup->setStyleSheet(title);
    m_pUi->labdown->setStyleSheet(title);

    for (CPictureButton *button :
         {m_pUi->m_btnAdd, m_pUi->m_btnDel, m_pUi->m_btnEdit, m_pUi->m_btnsearch,
          m_pUi->m_btnadd_all, m_pUi->m_btnchgDevNet, m_pUi->m_btnSetIPC})
        ApplyButtonSkin(button, QStringLiteral("UIInside_Operate_Chk"),
                        QStringLiteral("PicSetting.Conf"));

    // The checked button and m_nFilterFac below state the same filter, all factories, so the two
    // must be changed together. The row of buttons stays hidden until the m_senior title is
    // opened.
    m_pUi->radio_All->setChecked(true);
    m_pUi->widget_radio->hide();
    // "Select all" and the filter title sit one pixel apart in their row: a gap keeps the two
    // texts from running into one another.
    m_pUi->horizontalLayout_3->insertSpacing(1, 12);
    m_nFilterFac = kAllFactories;

    connect(m_pUi->m_btnAdd, &QToolButton::clicked, this, &CDeviceAddPage::slot_Onaddnew);
    connect(m_pUi->m_btnDel, &QToolButton::clicked, this, &CDeviceAddPage::slot_Ondel);
    connect(m_pUi->m_btnEdit, &QToolButton::clicked, this, &CDeviceAddPage::slot_Onedit);
    connect(m_pUi->m_senior, &CEladticTitle::checked, m_pUi->widget_radio, &QWidget::setVisible);
    connect(m_pUi->m_tableWidget, &QTableWidget::cellClicked, this,
            &CDeviceAddPage::slot_OnListSelected);
    connect(m_pUi->m_tableWidget, &QTableWidget::itemDoubleClicked, this,
            &CDeviceAddPage::slot_ItemDbClicked);
    connect(m_pUi->m_btnadd_all, &QToolButton::clicked, this, &CDeviceAddPage::slot_OnaddSelected);
    connect(m_pUi->m_btnsearch, &QToolButton::clicked, this, &CDeviceAddPage::slot_Onsearch);
    connect(m_pUi->m_btnchgDevNet, &QToolButton::clicked, this,
            &CDeviceAddPage::slot_ChangeDevNetInfo);
    connect(m_pUi->m_btnSetIPC, &QToolButton::clicked, this, &CDeviceAddPage::slot_OnSetIPC);
    connect(m_pUi->m_searchtableWidget, &QTableWidget::cellClicked, this,
            &CDeviceAddPage::slot_OnSearchItemSel);
    connect(m_pUi->m_ckAll, &QCheckBox::clicked, this, &CDeviceAddPage::slot_SelectAll);
    connect(m_pUi->m_searchtableWidget, &QTableWidget::itemDoubleClicked, this,
            &CDeviceAddPage::slot_SearchItemDbClicked);

    std::memset(&m_ipcNetConfig, 0, sizeof m_ipcNetConfig);
    // A signal that crosses threads is queued, and Qt can copy its arguments into the queue only
    // when their types are registered by name.
    qRegisterMetaType<Zelm_NET_CONFIGURE>("Zelm_NET_CONFIGURE");
    qRegisterMetaType<LOGININFO>("LOGININFO");
    qRegisterMetaType<Zelm_CONFIG_NET_COMMON>("Zelm_CONFIG_NET_COMMON");
    // The page listens to its own signals. Emitted from another thread, they are queued and the
    // slot runs on the GUI thread, where it may touch the tables.
    connect(this, &CDeviceAddPage::sig_ChangeDevInfoResult, this,
            &CDeviceAddPage::slot_ChangeDevInfoResult);
    connect(this, &CDeviceAddPage::sig_ChangeOverNetDevInfoResult, this,
            &CDeviceAddPage::slot_ChangeOverNetDevInfoResult);
}

// An empty function brings back the real lookup for that probe. The setting is not tied to one
// page and stays in force until the next call.
void CDeviceAddPage::SetNetworkProbes(PingFunction ping, LocalAddressFunction localAddress)
{
    g_ping = std::move(ping);
    g_localAddress = std::move(localAddress);
}

CDeviceAddPage::~CDeviceAddPage()
{
    CORVANE_ASSERT_GUI_THREAD();
    // This frees only the structure of pointers. The widgets themselves are children of the page
    // and go with it in the QWidget destructor.
    delete m_pUi;
}

QTableWidget *CDeviceAddPage::DeviceTable() const
{
    return m_pUi->m_tableWidget;
}

// The tables are set up before the texts because header labels reach only columns that already
// exist, and SetupTable creates them.
void CDeviceAddPage::InitTables()
{
    SetupTable(m_pUi->m_tableWidget, true);
    SetupTable(m_pUi->m_searchtableWidget, false);
    InitTexts();
    InitFilterButtons();
}

QTableWidget *CDeviceAddPage::SearchTable() const
{
    return m_pUi->m_searchtableWidget;
}

void CDeviceAddPage::InitTexts()
{
    m_pUi->labelup->setText(Translate(QStringLiteral("Dev.Managed devices")));
    m_pUi->labdown->setText(Translate(QStringLiteral("Dev.Devices in the net")));
    m_pUi->m_btnAdd->setText(Translate(QStringLiteral("Dev.Add")));
    m_pUi->m_btnEdit->setText(Translate(QStringLiteral("Dev.Modify")));
    m_pUi->m_btnDel->setText(Translate(QStringLiteral("Dev.Delete")));
    m_pUi->m_btnsearch->setText(Translate(QStringLiteral("Dev.AutoSearch")));
    m_pUi->m_btnadd_all->setText(Translate(QStringLiteral("Dev.Add")));
    m_pUi->m_btnchgDevNet->setText(Translate(QStringLiteral("Dev.Modify")));
    m_pUi->m_btnSetIPC->setText(Translate(QStringLiteral("Dev.Modify IPC")));
    m_pUi->m_ckAll->setText(Translate(QStringLiteral("Dev.SelAll")));
    m_pUi->m_senior->SetTitleText(Translate(QStringLiteral("Dev.sort select")));
    QStringList headers;
    for (const ColumnEntry &column : kColumns)
        headers << Translate(QString::fromLatin1(column.key));
    m_pUi->m_tableWidget->setHorizontalHeaderLabels(headers);
    m_pUi->m_searchtableWidget->setHorizontalHeaderLabels(headers);
}

// Index 1 hides both buttons and any other index shows them.
void CDeviceAddPage::ShowEditButtons(int index)
{
    m_pUi->m_btnEdit->setVisible(index != 1);
    m_pUi->m_btnDel->setVisible(index != 1);
}

// Index 0 alone rebuilds the two tables; for other values just the button visibility changes.
void CDeviceAddPage::OnPageSwitch(int index)
{
    CORVANE_ASSERT_GUI_THREAD();
    ShowEditButtons(index);
    if (index != 0)
        return;
    RefreshDeviceList();
    FillSearchTable(-1);
    // Equal counters mean that no search is outstanding. They both start at 0, so the controls are
    // usable before the first search.
    EnableSearchControls(m_nSearchDone == m_nSearchTotal);
}

void CDeviceAddPage::EnableSearchControls(bool enable)
{
    m_pUi->m_btnsearch->SetButtonEnabled(enable);
    m_pUi->widget_radio->setEnabled(enable);
    m_pUi->m_ckAll->setEnabled(enable);
}

// The choice is kept in m_nCurGroupId, so later refreshes after an add, edit or delete stay within
// the same group. Passing 0 returns to the full list.
void CDeviceAddPage::slot_selOrg(ulong groupId)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_nCurGroupId = int(groupId);
    RefreshDeviceList();
}

void CDeviceAddPage::ClearDeviceTable()
{
    QTableWidget *table = m_pUi->m_tableWidget;
    if (table->rowCount() > 0) {
        table->clearContents();
        table->setRowCount(0);
    }
}

// Rebuilds the upper table from nothing, which also drops its selection. With a group chosen it
// walks that group and its subgroups; otherwise it takes the devices in the store's own order.
void CDeviceAddPage::RefreshDeviceList()
{
    CORVANE_ASSERT_GUI_THREAD();
    ClearDeviceTable();
    if (m_nCurGroupId != 0) {
        int row = 0;
        QList<int> visited;
        AddGroupDevices(&row, m_nCurGroupId, &visited);
        return;
    }
    CDataCenter *store = CDataCenter::GetInstance();
    // The store's cursor hands out the records; each is copied under the store lock so that a
    // login that updates it meanwhile is not read half-written.
    QList<long> ids;
    // Only the ids are gathered here, so the cursor walk is over before the copies and the group
    // lookups call into the store again.
    for (CDeviceRef info = store->GetFirstDevice(); info; info = store->GetNextDevice())
        ids.append(info->ID);
    int row = 0;
    for (long id : std::as_const(ids)) {
        DEVICE_INFO device;
        ORG_INFO group;
        // A device that has gone since the ids were gathered, or whose group is unknown, is left
        // out. The row number then does not advance, so the table has no gap.
        if (!store->CopyDeviceInfo(id, &device) || store->GetGroup(device.OrgID, &group) != 0)
            continue;
        AddDeviceRow(row++, device, FieldText(group.OrgName));
    }
}

// Lists a group's own devices before those of its subgroups, depth first. The row counter is
// shared by the whole recursion: if the group fills rows 0 and 1, its first subgroup starts at row
// 2.
void CDeviceAddPage::AddGroupDevices(int *row, int groupId, QList<int> *visited)
{
    // A group listed twice in a hand-edited file is walked once (and cannot loop).
    if (visited->contains(groupId))
        return;
    // Noted before the subgroups are walked, so a child that names this group as its own child
    // comes back at once.
    visited->append(groupId);
    CDataCenter *store = CDataCenter::GetInstance();
    ORG_INFO group;
    // An unknown group ends this branch only; the caller goes on with the next child.
    if (store->GetGroup(groupId, &group) != 0)
        return;
    const QString groupName = FieldText(group.OrgName);
    std::vector<long> ids;
    store->GetDeviceIdsOfGroup(groupId, &ids);
    for (long id : ids) {
        DEVICE_INFO device;
        if (!store->CopyDeviceInfo(id, &device))
            continue;
        AddDeviceRow((*row)++, device, groupName);
    }
    for (int child : group.Children)
        AddGroupDevices(row, child, visited);
}

// The row must equal the current row count, as both callers ensure by counting up from an emptied
// table. The table takes ownership of the items.
void CDeviceAddPage::AddDeviceRow(int row, const DEVICE_INFO &device, const QString &groupName)
{
    QTableWidget *table = m_pUi->m_tableWidget;
    table->insertRow(row);
    const QString name = FieldText(device.DevName);
    const QString address = FieldText(device.Adress);
    // A device without a name is shown by its address, so the first column still identifies it.
    auto *first = new QTableWidgetItem(name.isEmpty() ? address : name);
    // Editing, deleting and ShowFoundMac find the device by this id and not by the text, which can
    // repeat or be an address.
    first->setData(kDeviceIdRole, qlonglong(device.ID));
    table->setItem(row, 0, first);
    table->setItem(row, 1, new QTableWidgetItem(DeviceModelText(device.DevFac)));
    table->setItem(row, 2, new QTableWidgetItem(DeviceTypeText(device.DevType)));
    table->setItem(row, 3, new QTableWidgetItem(address));
    table->setItem(row, 4, new QTableWidgetItem(QString::number(device.Port)));
    // A device added by its address keeps no MAC of its own; when the LAN search found it at
    // that address and port, the MAC it reported fills the column instead of leaving it empty.
    QString mac = FieldText(device.MAC);
    // A MAC of the device's own has priority. Each row that gets here costs a walk through all
    // thirteen search lists.
    if (mac.isEmpty() && device.bIp == LOGIN_TYPE_IP)
        mac = FoundMac(address, device.Port);
    table->setItem(row, 5, new QTableWidgetItem(mac));
    table->setItem(row, 6, new QTableWidgetItem(groupName));
}

// Fills the MAC into the existing row of a device without a rebuild, so the selection stays. A
// cell that already shows a MAC is not overwritten, and an id that is not listed changes nothing.
void CDeviceAddPage::ShowFoundMac(long deviceId, const QString &mac)
{
    QTableWidget *table = m_pUi->m_tableWidget;
    for (int row = 0; row < table->rowCount(); ++row) {
        QTableWidgetItem *first = table->item(row, 0);
        QTableWidgetItem *cell = table->item(row, 5);
        if (first && cell && first->data(kDeviceIdRole).toLongLong() == deviceId &&
            cell->text().isEmpty())
            cell->setText(mac);
    }
}

void CDeviceAddPage::slot_Onaddnew()
{
    CORVANE_ASSERT_GUI_THREAD();
    DeviceInfoPage dialog(this, m_pDevices);
    // No record is handed over here, whereas slot_Onedit passes a copy of the stored device.
    dialog.SetDeviceInfo(0, nullptr, false);
    if (dialog.exec() != QDialog::Accepted)
        return;
    RefreshDeviceList();
    ShowTip(Translate(QStringLiteral("Tip.The selected devices have been added successfully")));
}

void CDeviceAddPage::slot_Onedit()
{
    CORVANE_ASSERT_GUI_THREAD();
    QTableWidget *table = m_pUi->m_tableWidget;
    // The current row is -1 when nothing is chosen. That and a missing item both lead to the
    // prompt.
    QTableWidgetItem *item =
        table->currentRow() >= 0 ? table->item(table->currentRow(), 0) : nullptr;
    if (!item) {
        TipsDlg tips;
        tips.ShowMessage(Translate(QStringLiteral("Tip.Please select a device!")),
                         Translate(QStringLiteral("System.Prompt")), true, 0);
        return;
    }
    DEVICE_INFO device;
    // The dialog works on a copy, so a change of the stored record meanwhile does not reach it. If
    // the device is no longer in the store, the click has no effect.
    if (!CDataCenter::GetInstance()->CopyDeviceInfo(long(item->data(kDeviceIdRole).toLongLong()),
                                                    &device))
        return;
    DeviceInfoPage dialog(this, m_pDevices);
    dialog.SetDeviceInfo(0, &device, false);
    if (dialog.exec() == QDialog::Accepted)
        RefreshDeviceList();
}

void CDeviceAddPage::slot_ItemDbClicked(QTableWidgetItem *)
{
    CORVANE_ASSERT_GUI_THREAD();
    // The click has already made its row the current one, which is where slot_Onedit looks.
    slot_Onedit();
}

void CDeviceAddPage::slot_Ondel()
{
    CORVANE_ASSERT_GUI_THREAD();
    QTableWidget *table = m_pUi->m_tableWidget;
    const int row = table->currentRow();
    QTableWidgetItem *item = row >= 0 ? table->item(row, 0) : nullptr;
    if (!item)
        return;
    // The id is read before the question. The modal dialog runs its own event loop, in which the
    // table can be rebuilt and the item destroyed.
    const long id = long(item->data(kDeviceIdRole).toLongLong());
    // The alarm list takes the device's entries out of the alarm log when it goes: the
    // question says so.
    TipsDlg tips;
    const int answer = tips.ShowMessage(
        Translate(QStringLiteral("Tip.Are you sure to delete the device?")) + QLatin1Char('\n') +
            Translate(QStringLiteral("Tip.The device's alarm log is deleted with it.")),
        Translate(QStringLiteral("System.Prompt")), false, 0);
    DEVICE_INFO device;
    // Only the answer 1 deletes. The record is copied first because the log text still needs its
    // data after the directory has dropped it.
    if (answer == 1 && m_pDevices && CDataCenter::GetInstance()->CopyDeviceInfo(id, &device)) {
        // A device the file still holds stays in the list: nothing was deleted.
        if (m_pDevices->DeleteDevice(device) == CDeviceDirectory::NOT_SAVED)
            CDeviceDirectory::ShowNotSavedPrompt(this);
        else
            PostOperationLog(DeviceLogText("Del", device));
    }
    RefreshDeviceList();
    // The row number is kept, not the device: after row 2 of five is deleted, the device that was
    // in row 3 is selected. After the last row is deleted the number is out of range and nothing
    // is selected. After a refusal the same device is selected again.
    table->selectRow(row);
    slot_OnListSelected(row, 0);
}

void CDeviceAddPage::slot_OnListSelected(int row, int column)
{
    CORVANE_ASSERT_GUI_THREAD();
    // Keeps the select-all box in step with tick boxes of the table's rows. The managed
    // devices carry no tick boxes, so a click on them leaves the box of the search table as
    // it is.
    if (column != 0)
        return;
    QTableWidget *table = m_pUi->m_tableWidget;
    QTableWidgetItem *item = table->item(row, 0);
    if (!item || item->flags() == Qt::NoItemFlags || !(item->flags() & Qt::ItemIsUserCheckable))
        return;
    if (item->checkState() != Qt::Checked) {
        m_pUi->m_ckAll->setChecked(false);
        return;
    }
    for (int r = 0; r < table->rowCount(); ++r) {
        const QTableWidgetItem *other = table->item(r, 0);
        if (other && other->flags() != Qt::NoItemFlags && other->checkState() != Qt::Checked)
            return;
    }
    m_pUi->m_ckAll->setChecked(true);
}

// ---------------------------------------------------------------------------------------------
// Network change and camera addresses

void CDeviceAddPage::ShowPrompt(const char *key)
{
    TipsDlg tips;
    tips.ShowMessage(Translate(QString::fromLatin1(key)),
                     Translate(QStringLiteral("System.Prompt")), true, 0);
}

// Enables the network change button for the factory codes 0 and 10, the same two that
// ChangeNetOfRow accepts. A change to this pair has to be made in both places.
void CDeviceAddPage::slot_OnSearchItemSel(int row, int)
{
    CORVANE_ASSERT_GUI_THREAD();
    QTableWidgetItem *ipItem = m_pUi->m_searchtableWidget->item(row, 3);
    if (!ipItem)
        return;
    DEVICE_INFO device;
    SetField(device.Adress, ipItem->text().toUtf8().constData());
    // Only the address is given, and the store fills in the rest. When it does not know the
    // address, the button stays as it was.
    if (CDataCenter::GetInstance()->FillDeviceInfoFromSearch(&device) != 0)
        return;
    m_pUi->m_btnchgDevNet->SetButtonEnabled(device.DevFac == 0 || device.DevFac == 10);
}

void CDeviceAddPage::slot_ChangeDevNetInfo()
{
    CORVANE_ASSERT_GUI_THREAD();
    QTableWidget *table = m_pUi->m_searchtableWidget;
    const int row = table->currentRow();
    // ChangeNetOfRow reads the address cell without a check, so its callers make sure that the
    // cell exists.
    if (row < 0 || !table->item(row, 0) || !table->item(row, 3)) {
        ShowPrompt("Tip.Please select a device!");
        return;
    }
    ChangeNetOfRow(row);
}

void CDeviceAddPage::slot_SearchItemDbClicked(QTableWidgetItem *item)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (item && m_pUi->m_searchtableWidget->item(item->row(), 3))
        ChangeNetOfRow(item->row());
}

// The row must have an address item. The store record found by that address is used instead of the
// cell texts, so the dialog starts from the values the search reported.
void CDeviceAddPage::ChangeNetOfRow(int row)
{
    DEVICE_SEARCH_INFO found{};
    SetField(found.ip, m_pUi->m_searchtableWidget->item(row, 3)->text().toUtf8().constData());
    // An address the store no longer knows, or another factory code, ends the action without a
    // message.
    if (CDataCenter::GetInstance()->GetSearchDeviceByIp(&found) != 0 ||
        (found.devFac != 0 && found.devFac != 10))
        return;
    // Without the configuration controller (a page made with no device logic) the change could
    // go nowhere: said before the operator types it.
    if (!m_configure) {
        ShowPrompt("Tip.Change device net info error!");
        return;
    }
    CChangeDeviceNetWidget dialog(this);
    dialog.SetSearchDevice(&found);
    if (dialog.exec() != QDialog::Accepted)
        return;
    LOGININFO login{};
    // The reply brings the cookie back, which tells slot_ChangeDevInfoResult where to look first.
    login.cookie = row;
    login.DevFac = found.devFac;
    // This is the address before the change: the device is still reached there, and the reply is
    // matched against it. The new address travels in m_netConfig.
    SetField(login.address, found.ip);
    login.port = found.port;
    // The copy takes the size of the target, so the login fields must not be larger than the 64
    // bytes of the dialog's members.
    std::memcpy(login.user, dialog.m_szUserName, sizeof login.user);
    std::memcpy(login.password, dialog.m_szPassWord, sizeof login.password);
    m_configure->ChangeDeviceNet(dialog.m_netConfig, login);
}

void CDeviceAddPage::EmitChangeDevInfoResult(const MODEL_MESSAGE_HEAD &request,
                                             const MODEL_MESSAGE_HEAD &reply)
{
    // The login and network data are decoded from the request that comes with the reply, so the
    // page keeps no list of changes under way.
    const ChangeDeviceNetRequest change = ChangeDeviceNetRequest::Decode(request);
    emit sig_ChangeDevInfoResult(reply.result, change.login, change.network);
}

void CDeviceAddPage::EmitChangeOverNetDevInfoResult(const MODEL_MESSAGE_HEAD &request,
                                                    const MODEL_MESSAGE_HEAD &reply)
{
    // A copy travels to the GUI thread: nothing is left to free when the page goes first.
    const SetConfigOverNetRequest change = SetConfigOverNetRequest::Decode(request);
    emit sig_ChangeOverNetDevInfoResult(reply.result, change.login, change.network);
}

// On failure neither the store nor the table is touched. On success the store is updated even if
// the row has gone, so a later fill of the table shows the new address.
void CDeviceAddPage::slot_ChangeDevInfoResult(int result, LOGININFO login,
                                              Zelm_NET_CONFIGURE network)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (result != 0) {
        ShowPrompt("Tip.Change device net info error!");
        return;
    }
    // The texts come from fixed arrays, and the last byte is set to zero so that reading them as
    // strings ends inside the array.
    login.address[sizeof login.address - 1] = 0;
    network.ip[sizeof network.ip - 1] = 0;
    CDataCenter::GetInstance()->UpdateSearchDeviceNetInfo(login.address, network);
    QTableWidget *table = m_pUi->m_searchtableWidget;
    const int row = login.cookie;
    const QString newIp = FieldText(network.ip);
    // The table may have been rebuilt since the request: only the row that still shows the old
    // address is the device's.
    QTableWidgetItem *ipItem = row >= 0 && row < table->rowCount() ? table->item(row, 3) : nullptr;
    // If the cookie says row 4 but row 4 now shows another address, the table is left alone.
    if (ipItem && ipItem->text() == FieldText(login.address)) {
        ipItem->setText(newIp);
        if (QTableWidgetItem *port = table->item(row, 4))
            port->setText(QStringLiteral("%1").arg(network.port));
        // The first column of a found device shows its address as the name, so it has to follow
        // the change.
        if (QTableWidgetItem *name = table->item(row, 0))
            name->setText(newIp);
    }
    ShowTip(Translate(QStringLiteral(
        "Tip.The Net information of selected device has been changed successfully")));
}

// Works like slot_ChangeDevInfoResult, but the port cell is not written.
void CDeviceAddPage::slot_ChangeOverNetDevInfoResult(int result, LOGININFO login,
                                                     Zelm_CONFIG_NET_COMMON network)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (result != 0) {
        ShowPrompt("Tip.Change IP Failed!");
        return;
    }
    login.address[sizeof login.address - 1] = 0;
    CDataCenter::GetInstance()->UpdateSearchDeviceNetConfig(login.address, &network);
    const QString newIp = QStringLiteral("%1.%2.%3.%4")
                              .arg(network.ip[0])
                              .arg(network.ip[1])
                              .arg(network.ip[2])
                              .arg(network.ip[3]);
    QTableWidget *table = m_pUi->m_searchtableWidget;
    const int row = login.cookie;
    QTableWidgetItem *ipItem = row >= 0 && row < table->rowCount() ? table->item(row, 3) : nullptr;
    if (ipItem && ipItem->text() == FieldText(login.address)) {
        ipItem->setText(newIp);
        if (QTableWidgetItem *name = table->item(row, 0))
            name->setText(newIp);
    }
    ShowTip(Translate(QStringLiteral("Tip.The IP of selected IPC has been changed successfully")));
}

// With several network adapters the first IPv4 address in the system's order decides. Without one
// the result is a null string, which slot_OnSetIPC turns down because it does not parse as IPv4.
QString CDeviceAddPage::GetLocalAddress()
{
    // A loopback address is no subnet a camera can join.
    const QList<QHostAddress> addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress &address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address.toString();
    }
    return QString();
}

// Gives each ticked camera the next address in this computer's subnet that the ping reports as
// free. The requests are sent without waiting for replies, which arrive one by one in
// slot_ChangeOverNetDevInfoResult.
void CDeviceAddPage::slot_OnSetIPC()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!m_configure) {
        ShowPrompt("Tip.Change IP Failed!");
        return;
    }
    std::memset(&m_ipcNetConfig, 0, sizeof m_ipcNetConfig);
    // Carried on from camera to camera: an address just handed out may not answer a ping yet and
    // would otherwise be found free again. The count starts at 2, so the address ending in 1 is
    // not given out.
    int next = 2;
    QTableWidget *table = m_pUi->m_searchtableWidget;
    for (int r = 0; r < table->rowCount(); ++r) {
        QTableWidgetItem *first = table->item(r, 0);
        QTableWidgetItem *ipItem = table->item(r, 3);
        if (!first || first->checkState() != Qt::Checked || !ipItem)
            continue;
        DEVICE_SEARCH_INFO found{};
        SetField(found.ip, ipItem->text().toUtf8().constData());
        // The device's own codes decide, not the texts the language file happens to show.
        if (CDataCenter::GetInstance()->GetSearchDeviceByIp(&found) != 0 || found.devFac != 0 ||
            found.devType != 2) {
            ShowPrompt("Tip.Please Select the IPC of Ovrel!");
            continue;
        }
        // The camera's reported configuration is the starting point, so the fields not written
        // below keep their values.
        m_ipcNetConfig = found.netConfig;

        const QHostAddress local(LocalAddress());
        // Without a usable address there is no subnet to search for any camera, so the whole run
        // ends here.
        if (local.protocol() != QAbstractSocket::IPv4Protocol || local.isLoopback()) {
            ShowPrompt("Tip.This computer has no address in a local network!");
            return;
        }
        const quint32 localIp = local.toIPv4Address();
        const int c1 = int(localIp >> 24 & 0xff), c2 = int(localIp >> 16 & 0xff),
                  c3 = int(localIp >> 8 & 0xff);
        bool freeFound = false;
        for (int n = next; n <= 254; ++n) {
            const QByteArray candidate =
                QStringLiteral("%1.%2.%3.%4").arg(c1).arg(c2).arg(c3).arg(n).toLatin1();
            if (PingAddress(candidate.constData()) == 0) {
                m_ipcNetConfig.ip[0] = uint8_t(c1);
                m_ipcNetConfig.ip[1] = uint8_t(c2);
                m_ipcNetConfig.ip[2] = uint8_t(c3);
                m_ipcNetConfig.ip[3] = uint8_t(n);
                m_ipcNetConfig.gateway[2] = uint8_t(c3);
                next = n + 1;
                freeFound = true;
                break;
            }
        }
        if (!freeFound) {
            // Every later camera would meet the same full subnet.
            ShowPrompt("Tip.No free IP address was found in the local subnet!");
            return;
        }
        LOGININFO login{};
        login.cookie = r;
        login.DevFac = found.devFac;
        // The request goes to the camera's present address with the user name and password from
        // its search record; the operator is not asked for them.
        SetField(login.address, found.ip);
        login.port = found.port;
        SetField(login.user, found.user);
        SetField(login.password, found.password);
        m_configure->SetConfigOverNet(m_ipcNetConfig, login);
    }
}

bool IsAddressInLocalSubnet(const QList<QNetworkInterface> &interfaces, const QString &address)
{
    const QHostAddress host(address);
    if (host.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    const quint32 value = host.toIPv4Address();
    if (value == 0)
        return false;
    for (const QNetworkInterface &iface : interfaces) {
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            const quint32 mask = entry.netmask().toIPv4Address();
            // A mask of 0 would reduce both sides to 0 and make every address match, so such
            // entries are passed over.
            if (mask != 0 && (mask & entry.ip().toIPv4Address()) == (mask & value))
                return true;
        }
    }
    return false;
}

void CDeviceAddPage::ShowTip(const QString &text)
{
    // A page made without a tip function drops the text silently.
    if (m_showTip)
        m_showTip(text);
}
