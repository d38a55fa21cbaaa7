// The log search of the alarm window: its panel, its device, channel, type and user lists, and
// the searches of the alarm and operation logs.
#include "alarm/AlarmNoticeWidget.h"

#include "app/IsolatedName.h"
#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/ProgramDir.h"
#include "app/ThreadCheck.h"
#include "store/DataCenter.h"
#include "store/ProcessInfoDb.h"
#include "store/StoreText.h"
#include "store/UserNames.h"
#include "store/XMLUserList.h"
#include "widgets/TipsDlg.h"

#include "ui_AlarmNoticeWidget.h"

#include <QButtonGroup>
#include <QDateTime>
#include <QDir>
#include <QTableWidgetItem>

#include <vector>

namespace {

QString Translate(const QString &key)
{
    return CInitLanguage::GetInstance()->Translate(key);
}

// The label used in the device list and in the rows of an alarm search. An empty name falls back
// to the address, so a device without a name can still be told apart.
QString DeviceLabel(const DEVICE_INFO *device)
{
    const QString name = QString::fromUtf8(StoreFieldText(device->DevName).c_str());
    return name.isEmpty() ? QString::fromUtf8(StoreFieldText(device->Adress).c_str()) : name;
}

// Types 4, 5 and 7 are disk full, disk error and disconnect in AlarmTypeName's table: they concern
// the whole device. Type 6, sound detection, lies between them but keeps its channel, so this
// cannot become a range test.
bool HasNoChannel(int alarmType)
{
    return alarmType == 4 || alarmType == 5 || alarmType == 7;
}

} // namespace

// Takes a language key, not finished text: both the message and the dialog's title are translated
// here.
void CAlarmNoticeWidget::ShowMessage(const QString &key)
{
    TipsDlg tips;
    tips.ShowMessage(Translate(key), Translate(QStringLiteral("System.Prompt")), true, 0);
}

// Runs once, from the constructor. The lists are filled before their signals are connected, so
// filling them runs no slot, and the members that the slots keep are set by hand.
void CAlarmNoticeWidget::SetupSearchPanel()
{
    // The button ids are the search kinds: idClicked hands 0 or 1 to slot_btnSearchInfo, which
    // stores it in m_nSearchKind. Checking a button from code does not emit idClicked, hence the
    // explicit assignment below.
    m_pRadioGroup = new QButtonGroup(this);
    m_pRadioGroup->addButton(ui->m_radioAlarm, 0);
    m_pRadioGroup->addButton(ui->m_radioOperate, 1);
    ui->m_radioAlarm->setChecked(true);
    connect(m_pRadioGroup, &QButtonGroup::idClicked, this, &CAlarmNoticeWidget::slot_btnSearchInfo);
    ui->m_radioOperate->setText(Translate(QStringLiteral("Alarm.SysInfo")));
    ui->m_radioAlarm->setText(Translate(QStringLiteral("Alarm.AlarmInfo")));
    m_nSearchKind = 0;

    RefreshUserList();

    // The type number travels as item data, and the searches and slots read it from there rather
    // than from the position. The bound 7 matches the last entry of AlarmTypeName's table; a
    // higher type would get an empty name.
    for (int type = 0; type <= 7; ++type)
        ui->m_cmbAlarmType->addItem(AlarmTypeName(type), type);
    ui->m_cmbAlarmType->setCurrentIndex(0);
    // Agrees with type 0, selected just above. The channel list itself stays empty until
    // ShowFilter builds it on entering the search view.
    m_nChannelKind = 0;

    const QDate today = QDate::currentDate();
    ui->m_timeBeg->setDateTime(QDateTime(today, QTime(0, 0, 0)));
    ui->m_timeEnd->setDateTime(QDateTime(today, QTime(23, 59, 59)));

    CDataCenter *store = CDataCenter::GetInstance();
    for (CDeviceRef device = store->GetFirstDevice(); device; device = store->GetNextDevice())
        ui->m_cmbDevice->addItem(DeviceLabel(device.get()),
                                 QVariant::fromValue<qlonglong>(device->ID));

    // activated reports only a choice made by the user, not a change of index from code, so
    // slot_UpDateDevice calls the slot itself when it needs a fresh channel list.
    connect(ui->m_cmbDevice, qOverload<int>(&QComboBox::activated), this,
            &CAlarmNoticeWidget::slot_cmbDevChange);
    connect(ui->m_cmbAlarmType, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CAlarmNoticeWidget::slot_cmgTypeChange);

    ui->m_lbAlarmType->setText(Translate(QStringLiteral("Alarm.AlarmType")));
    ui->m_lbDevice->setText(Translate(QStringLiteral("Alarm.Device")));
    ui->m_lbStartTime->setText(Translate(QStringLiteral("Alarm.StartTime")));
    ui->m_lbEndTime->setText(Translate(QStringLiteral("Alarm.EndTime")));
    ui->m_lbChannel->setText(Translate(QStringLiteral("Alarm.ChannelNo")));
    ui->m_btSearch->setText(Translate(QStringLiteral("Alarm.Search")));
}

// Only the administrator gets a choice of users. For anyone else the box is hidden and stays
// empty, so its index is -1 and both searches pass an empty user.
void CAlarmNoticeWidget::RefreshUserList()
{
    CORVANE_ASSERT_GUI_THREAD();
    ui->m_cmbUser->clear();
    // Without the User folder the list stays empty and the visibility of the user box is left as
    // it was.
    if (!QDir(ProgramDirectory() + QStringLiteral("/../User")).exists()) {
        ShowMessage(QStringLiteral("Tip.Can't find the user!"));
        return;
    }
    CDataCenter *store = CDataCenter::GetInstance();
    const QString admin = AdminUserName();
    if (SameUserName(store->GetUserName(), admin)) {
        ui->m_lbUser->show();
        ui->m_cmbUser->show();
        // The administrator goes in first and is passed over in the loop below, so the name
        // appears once even if the user list holds it too.
        ui->m_cmbUser->addItem(admin);
        XMLUserList *users = store->GetUserList();
        USER_LIST_ITEM user;
        // Both calls fill the same record and return -1 when there is no further user, so the name
        // must be copied out before the next step.
        for (int more = users->GetFirstUser(user); more != -1;
             more = users->GetNextUser(user, false)) {
            const QString name = QString::fromUtf8(StoreFieldText(user.UserName).c_str());
            if (!SameUserName(name, admin))
                ui->m_cmbUser->addItem(name);
        }
    } else {
        ui->m_lbUser->hide();
        ui->m_cmbUser->hide();
    }
}

// Searches by the id in the item data because positions shift when a device is removed. Returns -1
// for a device that is not listed.
int CAlarmNoticeWidget::FindDeviceIndex(long device) const
{
    for (int i = 0; i < ui->m_cmbDevice->count(); ++i) {
        if (ui->m_cmbDevice->itemData(i).toLongLong() == device)
            return i;
    }
    return -1;
}

// Kind 0 (alarm sensor) counts the device's alarm inputs, any other kind its channels. The list is
// cleared first, so with no device selected or found it ends up empty, and a search then sends
// channel -1.
void CAlarmNoticeWidget::BuildChannelList(int deviceIndex, int kind)
{
    ui->m_cmbChannel->clear();
    if (deviceIndex < 0)
        return;
    const CDeviceRef device =
        CDataCenter::GetInstance()->GetDevice(ui->m_cmbDevice->itemData(deviceIndex).toInt());
    if (!device)
        return;
    const int count = kind == 0 ? device->AlarmChannel : device->TotalChannel;
    // Shown from 1, stored from 0: a count of 4 gives the texts 1 to 4 with the data 0 to 3.
    for (int i = 0; i < count; ++i)
        ui->m_cmbChannel->addItem(QStringLiteral("%1").arg(i + 1), i);
    ui->m_cmbChannel->setCurrentIndex(0);
}

void CAlarmNoticeWidget::slot_cmbDevChange(int index)
{
    CORVANE_ASSERT_GUI_THREAD();
    BuildChannelList(index, m_nChannelKind);
}

void CAlarmNoticeWidget::slot_cmgTypeChange(int index)
{
    CORVANE_ASSERT_GUI_THREAD();
    const int type = ui->m_cmbAlarmType->itemData(index).toInt();
    ui->m_lbChannel->setVisible(!HasNoChannel(type));
    ui->m_cmbChannel->setVisible(!HasNoChannel(type));
    // Only the step between type 0 and the other types changes what the list counts. From 1 to 3
    // the list and the chosen channel stay, and m_nChannelKind remains 1; from 0 to 3, or from 3
    // back to 0, the list is rebuilt.
    if ((type != 0 && m_nChannelKind != 0) || type == m_nChannelKind)
        return;
    BuildChannelList(ui->m_cmbDevice->currentIndex(), type);
    m_nChannelKind = type;
}

// Switches the panel between the alarm log (0) and the operation log (any other kind) without
// searching. The time range and the user serve both searches and are left alone.
void CAlarmNoticeWidget::slot_btnSearchInfo(int kind)
{
    CORVANE_ASSERT_GUI_THREAD();
    const bool alarmLog = kind == 0;
    ui->m_lbAlarmType->setVisible(alarmLog);
    ui->m_cmbAlarmType->setEnabled(alarmLog);
    ui->m_cmbAlarmType->setVisible(alarmLog);
    ui->m_cmbDevice->setEnabled(alarmLog);
    ui->m_lbChannel->setVisible(alarmLog);
    ui->m_cmbChannel->setEnabled(alarmLog);
    ui->m_cmbChannel->setVisible(alarmLog);
    ui->widget_3->setVisible(alarmLog);
    m_nSearchKind = kind;
}

void CAlarmNoticeWidget::slot_btnSearchClicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    // The old results go before the input is checked, so a refused search leaves an empty table.
    ui->m_tableAlarm->clearContents();
    ui->m_tableAlarm->setRowCount(0);
    if (m_nSearchKind == 0)
        SearchAlarmLogs();
    else
        SearchOperatorLogs();
    // The vertical header does not fit rows by itself, so all rows are fitted once after filling
    // instead of at each insert.
    ui->m_tableAlarm->resizeRowsToContents();
}

// Returns the number of records the query found, or -1 when the input is refused with a message.
// The number can exceed the rows shown, since records whose device is gone are passed over.
int CAlarmNoticeWidget::SearchAlarmLogs()
{
    const int64_t start = ui->m_timeBeg->dateTime().toSecsSinceEpoch();
    const int64_t end = ui->m_timeEnd->dateTime().toSecsSinceEpoch();
    const int deviceIndex = ui->m_cmbDevice->currentIndex();
    const int channelIndex = ui->m_cmbChannel->currentIndex();
    const int typeIndex = ui->m_cmbAlarmType->currentIndex();
    const QString user =
        ui->m_cmbUser->currentIndex() >= 0 ? ui->m_cmbUser->currentText() : QString();
    if (deviceIndex < 0) {
        ShowMessage(QStringLiteral("Tip.Please select one device!"));
        return -1;
    }
    if (typeIndex < 0) {
        ShowMessage(QStringLiteral("Tip.Please select the search alarm type!"));
        return -1;
    }
    // Equal times are refused as well: the start must lie at least one second before the end.
    if (start >= end) {
        ShowMessage(QStringLiteral("Tip.Please make sure the search time is right!"));
        return -1;
    }
    ALARM_LOG_QUERY query;
    query.prefix = user;
    query.device = ui->m_cmbDevice->itemData(deviceIndex).toInt();
    query.channel = channelIndex >= 0 ? ui->m_cmbChannel->itemData(channelIndex).toInt() : -1;
    query.alarmType = ui->m_cmbAlarmType->itemData(typeIndex).toInt();
    query.start = start;
    query.end = end;
    query.limit = kSearchLimit;
    // The query writes through a bare pointer and knows the room only from query.limit, so the
    // vector's size and the limit must stay the same.
    std::vector<NOTICE_INFO> results(kSearchLimit, NOTICE_INFO{});
    const int count =
        CDataCenter::GetInstance()->GetProcessInfoDB()->QueryAlarmLogs(query, results.data());
    // The query asks for a single type, so the chosen type's text serves every row.
    const QString typeText = ui->m_cmbAlarmType->currentText();
    CDataCenter *store = CDataCenter::GetInstance();
    for (int i = 0; i < count; ++i) {
        const NOTICE_INFO &record = results[i];
        const CDeviceRef device = store->GetDevice(record.device);
        if (!device)
            continue;
        const QString name = DeviceLabel(device.get());
        QString text = Translate(QStringLiteral("Alarm.Device")) +
                       QStringLiteral("[%1].").arg(IsolatedName(name));
        if (!HasNoChannel(record.alarmType))
            text += Translate(QStringLiteral("Alarm.Channel")) +
                    QStringLiteral("[%1].").arg(record.channel + 1);
        text += typeText;
        const QString time = QDateTime::fromSecsSinceEpoch(record.time)
                                 .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        // The id stays 0: no notice of the pool has it, so a click on a result marks nothing.
        ui->m_tableAlarm->insertRow(0);
        // Each record goes in at row 0 and pushes the earlier ones down, so the table shows the
        // query's order reversed.
        auto *timeItem = new QTableWidgetItem(time);
        timeItem->setData(kIdRole, QVariant::fromValue<qint64>(record.id));
        timeItem->setForeground(AlarmNewColor());
        ui->m_tableAlarm->setItem(0, 0, timeItem);
        ui->m_tableAlarm->setItem(0, 1, new QTableWidgetItem(text));
    }
    if (count <= 0)
        ShowMessage(QStringLiteral("Tip.No log info!"));
    return count;
}

// Needs only a valid time range; device, channel and type play no part. Returns the count of the
// query, or -1 when the range is refused.
int CAlarmNoticeWidget::SearchOperatorLogs()
{
    const int64_t start = ui->m_timeBeg->dateTime().toSecsSinceEpoch();
    const int64_t end = ui->m_timeEnd->dateTime().toSecsSinceEpoch();
    const QString user =
        ui->m_cmbUser->currentIndex() >= 0 ? ui->m_cmbUser->currentText() : QString();
    if (start >= end) {
        ShowMessage(QStringLiteral("Tip.Please make sure the search time is right!"));
        return -1;
    }
    std::vector<NOTICE_INFO> records(kSearchLimit, NOTICE_INFO{});
    std::vector<OPERATOR_LOG_ENTRY> items(kSearchLimit);
    // Each entry borrows the record of the same index, through which its time is read after the
    // query. The links must be set before the query, and the records must not be resized while the
    // entries are in use.
    for (int i = 0; i < kSearchLimit; ++i)
        items[i].notice = &records[i];
    const int count = CDataCenter::GetInstance()->GetProcessInfoDB()->QueryOperatorLogs(
        user, start, end, items.data(), kSearchLimit);
    for (int i = 0; i < count; ++i) {
        ui->m_tableAlarm->insertRow(0);
        const QString time = QDateTime::fromSecsSinceEpoch(items[i].notice->time)
                                 .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        // No id is stored in the time cell, so slot_CellClicked reads 0 from it and leaves the row
        // as it is.
        ui->m_tableAlarm->setItem(0, 0, new QTableWidgetItem(time));
        ui->m_tableAlarm->setItem(
            0, 1,
            new QTableWidgetItem(QString::fromUtf8(StoreFieldText(items[i].description).c_str())));
    }
    if (count <= 0)
        ShowMessage(QStringLiteral("Tip.No log info!"));
    return count;
}

// ---- the device list follows the main window's device changes ---------------------------------

void CAlarmNoticeWidget::slot_addDevice(long id)
{
    CORVANE_ASSERT_GUI_THREAD();
    const CDeviceRef device = CDataCenter::GetInstance()->GetDevice(id);
    if (!device)
        return;
    // A device announced twice keeps one entry. FindDeviceIndex stops at the first match, so
    // slot_delDevice would leave a second one behind.
    if (FindDeviceIndex(id) < 0)
        ui->m_cmbDevice->addItem(DeviceLabel(device.get()), QVariant::fromValue<qlonglong>(id));
}

void CAlarmNoticeWidget::slot_delDevice(long id, long group)
{
    CORVANE_ASSERT_GUI_THREAD();
    Q_UNUSED(group);
    const int index = FindDeviceIndex(id);
    if (index >= 0)
        ui->m_cmbDevice->removeItem(index);
    // The device's alarm logs are deleted even if the list does not hold it.
    CDataCenter::GetInstance()->GetProcessInfoDB()->DeleteAlarmLogsOfDevice(int32_t(id));
}

void CAlarmNoticeWidget::slot_UpDateDevice(long id)
{
    CORVANE_ASSERT_GUI_THREAD();
    const CDeviceRef device = CDataCenter::GetInstance()->GetDevice(id);
    if (!device)
        return;
    const QString label = DeviceLabel(device.get());
    const int index = FindDeviceIndex(id);
    if (index < 0)
        return;
    ui->m_cmbDevice->setItemText(index, label);
    // The channel counts may have changed with the device. Only the selected device has its
    // channels on show, and rebuilding them puts the choice back on the first channel.
    if (index == ui->m_cmbDevice->currentIndex())
        slot_cmbDevChange(index);
}
