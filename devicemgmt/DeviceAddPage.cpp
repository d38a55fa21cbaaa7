#include "devicemgmt/DeviceAddPage.h"
#include "ui_DeviceAddPage.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"
#include "devicemgmt/DeviceInfoPage.h"
#include "devicemgmt/DeviceManageCommon.h"
#include "device/MainWindowLink.h"
#include "mainwindow/MainWidget.h"
#include "store/DataCenter.h"
#include "widgets/TipsDlg.h"

#include <QHeaderView>

#include <cstring>
#include <iterator>
#include <utility>

namespace {

QString Translate(const QString &key)
{
    return CInitLanguage::GetInstance()->Translate(key);
}

template <size_t N>
QString FieldText(const char (&field)[N])
{
    return QString::fromUtf8(field, int(strnlen(field, N)));
}

struct ColumnEntry
{
    const char *key;
    int width;
};
const ColumnEntry kColumns[] = {
    {"Dev.Device Name", 120},
    {"Dev.Device Model", 100},
    {"Dev.Device Type", 100},
    {"Dev.Device Domain/IP/CloudID", 160},
    {"Dev.Device Port", 75},
    {"Dev.Device MACSerial", 150},
    {"Dev.Group Name", 115},
};

QString DeviceTypeText(int type)
{
    switch (type) {
    case 2: return Translate(QStringLiteral("Dev.IPC"));
    case 3: return Translate(QStringLiteral("Dev.IPC6000"));
    case 4: return Translate(QStringLiteral("Dev.NVR"));
    case 5: return Translate(QStringLiteral("Dev.HVR"));
    default: return Translate(QStringLiteral("Dev.DVR"));
    }
}

QString DeviceModelText(int factory)
{
    SDK_FAC_INFO info;
    if (CDataCenter::GetInstance()->GetSdkFactory(factory, &info) != 0)
        return Translate(QStringLiteral("Dev.Ovrel"));
    return Translate(FieldText(info.Info));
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
    table->setSortingEnabled(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setColumnCount(int(std::size(kColumns)));
    for (int i = 0; i < int(std::size(kColumns)); ++i)
        table->setColumnWidth(i, kColumns[i].width);
}

}  // namespace

CDeviceAddPage::CDeviceAddPage(QWidget *parent)
    : QWidget(parent)
    , m_pUi(new Ui::CDeviceAddPage)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->setupUi(this);
    InitTables();
    m_nCurGroupId = 0;
    m_nSearchTotal = 0;
    m_nSearchDone = 0;

    CGlobalContext *context = CGlobalContext::GetInstance();
    const QString border = context->GetBorderColorText();
    const QString background = context->GetStyleValue(QStringLiteral("/MultiView/SUB_BKGround"), QStringLiteral("OEMStyle.conf"));
    m_pUi->m_btnWidget->setStyleSheet(
        QStringLiteral("QWidget#m_btnWidget{border:1px solid %1;border-radius:3px;%2}").arg(border, background));
    m_pUi->widget_2->setStyleSheet(
        QStringLiteral("QWidget#widget_2{border:1px solid %1;border-radius:3px;%2}").arg(border, background));
    const QString title = context->GetStyleValue(QStringLiteral("/MultiView/TITLE_POPBKGround"), QStringLiteral("OEMStyle.conf"));
    m_pUi->labelup->setStyleSheet(title);
    m_pUi->labdown->setStyleSheet(title);

    for (CPictureButton *button : {m_pUi->m_btnAdd, m_pUi->m_btnDel, m_pUi->m_btnEdit, m_pUi->m_btnsearch,
                                   m_pUi->m_btnadd_all, m_pUi->m_btnchgDevNet, m_pUi->m_btnSetIPC})
        context->ApplyButtonSkin(button, QStringLiteral("UIInside_Operate_Chk"), QStringLiteral("PicSetting.Conf"));

    m_pUi->radio_All->setChecked(true);
    m_pUi->widget_radio->hide();
    m_nFilterFac = kAllFactories;

    connect(m_pUi->m_btnAdd, &QToolButton::clicked, this, &CDeviceAddPage::slot_Onaddnew);
    connect(m_pUi->m_btnDel, &QToolButton::clicked, this, &CDeviceAddPage::slot_Ondel);
    connect(m_pUi->m_btnEdit, &QToolButton::clicked, this, &CDeviceAddPage::slot_Onedit);
    connect(m_pUi->m_senior, &CEladticTitle::checked, m_pUi->widget_radio, &QWidget::setVisible);
    connect(m_pUi->m_tableWidget, &QTableWidget::cellClicked, this, &CDeviceAddPage::slot_OnListSelected);
    connect(m_pUi->m_tableWidget, &QTableWidget::itemDoubleClicked, this, &CDeviceAddPage::slot_ItemDbClicked);
}

CDeviceAddPage::~CDeviceAddPage()
{
    CORVANE_ASSERT_GUI_THREAD();
    delete m_pUi;
}

QTableWidget *CDeviceAddPage::DeviceTable() const
{
    return m_pUi->m_tableWidget;
}

void CDeviceAddPage::InitTables()
{
    SetupTable(m_pUi->m_tableWidget, true);
    SetupTable(m_pUi->m_searchtableWidget, false);
    InitTexts();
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

void CDeviceAddPage::ShowEditButtons(int index)
{
    m_pUi->m_btnEdit->setVisible(index != 1);
    m_pUi->m_btnDel->setVisible(index != 1);
}

void CDeviceAddPage::OnPageSwitch(int index)
{
    CORVANE_ASSERT_GUI_THREAD();
    ShowEditButtons(index);
    if (index != 0)
        return;
    RefreshDeviceList();
    const bool idle = m_nSearchDone == m_nSearchTotal;
    m_pUi->m_btnsearch->SetButtonEnabled(idle);
    m_pUi->widget_radio->setEnabled(idle);
    m_pUi->m_ckAll->setEnabled(idle);
}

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
    for (DEVICE_INFO *info = store->GetFirstDeviceInfo(); info; info = store->GetNextDeviceInfo()) {
        ids.append(info->ID);
        CDataCenter::ReleaseDeviceInfo(info);
    }
    int row = 0;
    for (long id : std::as_const(ids)) {
        DEVICE_INFO device;
        ORG_INFO group;
        if (!store->CopyDeviceInfo(id, &device) || store->GetGroup(device.OrgID, &group) != 0)
            continue;
        AddDeviceRow(row++, device, FieldText(group.OrgName));
    }
}

void CDeviceAddPage::AddGroupDevices(int *row, int groupId, QList<int> *visited)
{
    // A group listed twice in a hand-edited file is walked once (and cannot loop).
    if (visited->contains(groupId))
        return;
    visited->append(groupId);
    CDataCenter *store = CDataCenter::GetInstance();
    ORG_INFO group;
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

void CDeviceAddPage::AddDeviceRow(int row, const DEVICE_INFO &device, const QString &groupName)
{
    QTableWidget *table = m_pUi->m_tableWidget;
    table->insertRow(row);
    const QString name = FieldText(device.DevName);
    const QString address = FieldText(device.Adress);
    auto *first = new QTableWidgetItem(name.isEmpty() ? address : name);
    first->setData(kDeviceIdRole, qlonglong(device.ID));
    table->setItem(row, 0, first);
    table->setItem(row, 1, new QTableWidgetItem(DeviceModelText(device.DevFac)));
    table->setItem(row, 2, new QTableWidgetItem(DeviceTypeText(device.DevType)));
    table->setItem(row, 3, new QTableWidgetItem(address));
    table->setItem(row, 4, new QTableWidgetItem(QString::number(device.Port)));
    table->setItem(row, 5, new QTableWidgetItem(FieldText(device.MAC)));
    table->setItem(row, 6, new QTableWidgetItem(groupName));
}

void CDeviceAddPage::slot_Onaddnew()
{
    CORVANE_ASSERT_GUI_THREAD();
    DeviceInfoPage dialog(this);
    dialog.SetDeviceInfo(0, nullptr, false);
    if (dialog.exec() != QDialog::Accepted)
        return;
    RefreshDeviceList();
    if (g_pMainWidget)
        g_pMainWidget->ShowTipMessage(Translate(QStringLiteral("Tip.The selected devices have been added successfully")), true);
}

void CDeviceAddPage::slot_Onedit()
{
    CORVANE_ASSERT_GUI_THREAD();
    QTableWidget *table = m_pUi->m_tableWidget;
    QTableWidgetItem *item = table->currentRow() >= 0 ? table->item(table->currentRow(), 0) : nullptr;
    if (!item) {
        TipsDlg tips;
        tips.ShowMessage(Translate(QStringLiteral("Tip.Please select a device!")),
                         Translate(QStringLiteral("System.Prompt")), true, 0);
        return;
    }
    DEVICE_INFO device;
    if (!CDataCenter::GetInstance()->CopyDeviceInfo(long(item->data(kDeviceIdRole).toLongLong()), &device))
        return;
    DeviceInfoPage dialog(this);
    dialog.SetDeviceInfo(0, &device, false);
    if (dialog.exec() == QDialog::Accepted)
        RefreshDeviceList();
}

void CDeviceAddPage::slot_ItemDbClicked(QTableWidgetItem *)
{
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
    const long id = long(item->data(kDeviceIdRole).toLongLong());
    TipsDlg tips;
    const int answer = tips.ShowMessage(Translate(QStringLiteral("Tip.Are you sure to delete the device?")),
                                        Translate(QStringLiteral("System.Prompt")), false, 0);
    DEVICE_INFO device;
    if (answer == 1 && CDataCenter::GetInstance()->CopyDeviceInfo(id, &device)) {
        QString log;
        if (device.bIp <= LOGIN_TYPE_IP)
            log = Translate(QStringLiteral("Tip.Del device,Ip:")) + FieldText(device.Adress);
        else if (device.bIp == LOGIN_TYPE_SERIAL)
            log = Translate(QStringLiteral("Tip.Del device,Serial:")) + FieldText(device.MAC);
        else if (device.bIp == LOGIN_TYPE_CLOUD_ID)
            log = Translate(QStringLiteral("Tip.Del device,CloudID:")) + FieldText(device.Adress);
        PostOperationLog(log);
        if (CMainWidget *window = DeviceManageMainWindow())
            window->DeleteDevice(device);
    }
    RefreshDeviceList();
    table->selectRow(row);
    slot_OnListSelected(row, 0);
}

void CDeviceAddPage::slot_OnListSelected(int row, int column)
{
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
