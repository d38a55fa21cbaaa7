/*
 * Edits the storage plan: the cameras to record and the week's time sections. LoadStoragePlan
 * fills the widgets from the store, the tree and the row slots change only the page's own records,
 * and slot_SaveStoragePlan writes those to the store and its files. The camera list is held in
 * three places that must agree: the list widget, m_cameras, which is what gets saved, and
 * m_rowsOfDevice, which finds the rows to rename when a device changes. A notice tells the
 * operator while timed recording is off.
 */
#include "plans/StorePlanPage.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"
#include "mainwindow/BackUpControl.h"
#include "mainwindow/DeviceDirectory.h"
#include "mainwindow/MyDeviceListModel.h"
#include "mainwindow/Tree_Item_Node.h"
#include "plans/CameraItem.h"
#include "app/OperationLog.h"
#include "plans/StorePlanTable.h"
#include "store/DataCenter.h"
#include "store/XMLBackupPlan.h"
#include "widgets/ElidedNames.h"
#include "widgets/PictureButton.h"
#include "widgets/PictureButtonSkin.h"
#include "widgets/TipsDlg.h"

#include "ui_StorePlanPage.h"

#include <QIntValidator>

namespace {
QString Tr(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}

// Item data of a camera row: device id and channel.
constexpr int kDeviceRole = 33;
constexpr int kChannelRole = 34;

// Channels count from 0 in the data and from 1 on screen: channel 0 of a device named Gate reads
// "Gate_1". A device without a name is shown by its address.
QString RowText(const DEVICE_INFO *device, int channel)
{
    QString name = QString::fromUtf8(device->DevName);
    if (name.isEmpty())
        name = QString::fromUtf8(device->Adress);
    return QStringLiteral("%1_%2").arg(name).arg(channel + 1);
}
} // namespace

CStorePlanPage::CStorePlanPage(QWidget *parent, CDeviceDirectory *devices, CBackUpControl *backUp)
    : QWidget(parent), m_pUi(new Ui::CStorePlanPage)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->setupUi(this);
    CGlobalContext *context = CGlobalContext::GetInstance();
    // Both widgets leave the layout first, so that they can be placed again: search goes to column
    // 0 and center to column 1, each two rows high.
    if (context->GetLeftRight() != 0) {
        m_pUi->gridLayout->removeWidget(m_pUi->search);
        m_pUi->gridLayout->removeWidget(m_pUi->center);
        m_pUi->gridLayout->addWidget(m_pUi->search, 0, 0, 2, 1);
        m_pUi->gridLayout->addWidget(m_pUi->center, 0, 1, 2, 1);
    }
    m_pUi->addCamera->hide();

    m_pTable = new CStorePlanTable(this);
    m_pUi->table_layout->addWidget(m_pTable, 1, 0, 1, 2);

    // Built and carried through the plan, but not offered to the operator.
    for (QWidget *hidden : {static_cast<QWidget *>(m_pUi->m_lbPackInterval),
                            static_cast<QWidget *>(m_pUi->m_cmbPlanPackettime),
                            static_cast<QWidget *>(m_pUi->m_lbAlarmRdTime),
                            static_cast<QWidget *>(m_pUi->m_EditAlarmPacketTime),
                            static_cast<QWidget *>(m_pUi->m_ckbOverWrite)})
        hidden->hide();
    m_pUi->m_EditAlarmPacketTime->setValidator(new QIntValidator(5, 999, this));

    m_pUi->m_TreeDevice->setModel(CMyDeviceListModel::GetInstance());
    FitTreeNamesToView(m_pUi->m_TreeDevice);
    // A narrower step per level: the column beside the fixed-size week table is narrow in a
    // main window of its default size, and a channel's name should show whole in it.
    m_pUi->m_TreeDevice->setIndentation(14);

    m_pUi->m_cmbPlanPackettime->addItems(
        {QStringLiteral("15"), QStringLiteral("30"), QStringLiteral("45"), QStringLiteral("60")});
    ApplySkin();

    connect(m_pUi->m_TreeDevice, &QTreeView::doubleClicked, this,
            &CStorePlanPage::slot_DbClickDeviceTree);
    connect(m_pUi->m_TreeDevice, &QTreeView::clicked, this, &CStorePlanPage::slot_ClickDeviceTree);
    connect(m_pUi->m_btnSavePlan, &QToolButton::clicked, this,
            &CStorePlanPage::slot_SaveStoragePlan);
    connect(m_pUi->m_btnCancel, &QToolButton::clicked, this,
            &CStorePlanPage::slot_CancelStoragePlan);
    // Both partners may be null. The page then still edits and saves plans, but row names do not
    // follow device changes, or the restart request has no receiver connected here.
    if (devices)
        connect(devices, &CDeviceDirectory::sig_UpdateDevice, this,
                &CStorePlanPage::slot_UpdateDevice);
    if (backUp) {
        connect(this, &CStorePlanPage::sig_SendBackUpProgressInfo, backUp,
                &CBackUpControl::slot_SendBackUpProgress);
        connect(backUp, &CBackUpControl::sig_BackStatusChange, this,
                &CStorePlanPage::UpdateTimedRecordingNotice);
    }

    // Comes after the table and the packet-time choices exist, since loading writes into both.
    LoadStoragePlan();
    SetTexts();
    UpdateTimedRecordingNotice();
}

bool CStorePlanPage::TimedRecordingOff()
{
    // The backup program's state: 2 while it records the plan's time sections.
    return CGlobalContext::GetInstance()->m_nBackupState.load() != 2;
}

void CStorePlanPage::UpdateTimedRecordingNotice()
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->m_lbTimedRecordingOff->setVisible(TimedRecordingOff());
}

// The state is read again at each show, because the change signal is connected only when a backup
// control was given.
void CStorePlanPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    UpdateTimedRecordingNotice();
}

CStorePlanPage::~CStorePlanPage()
{
    delete m_pUi;
}

void CStorePlanPage::ApplySkin()
{
    CGlobalContext *context = CGlobalContext::GetInstance();
    int width = 0;
    int height = 0;
    m_pUi->addCamera->setStyleSheet(
        context->GetToolButtonStyle(QStringLiteral("Bus_addCamera"), width, height, false, false));
    if (width > 0 && height > 0)
        m_pUi->addCamera->setFixedSize(width, height);
    // The id selector keeps the background on this one widget; a bare rule would pass on to its
    // children as well. The same holds for center and bottom.
    m_pUi->search->setStyleSheet(
        QStringLiteral("QWidget#search{%1}")
            .arg(context->GetStyleValue(QStringLiteral("/MultiView/MAIN_BKGround"))));
    m_pUi->center->setStyleSheet(
        QStringLiteral("QWidget#center{%1}")
            .arg(context->GetStyleValue(QStringLiteral("/MultiView/SUB_BKGround"))));
    m_pUi->bottom->setStyleSheet(
        QStringLiteral("QWidget#bottom{border-top:1px solid rgb(176, 176, 176);%1}")
            .arg(context->GetStyleValue(QStringLiteral("/MultiView/TAIL_BKGround"))));
    ApplyButtonSkin(m_pUi->m_btnSavePlan, QStringLiteral("MainWig_Operate_Btn"));
    ApplyButtonSkin(m_pUi->m_btnCancel, QStringLiteral("MainWig_Operate_Btn"));
    m_pUi->m_lbTimedRecordingOff->setStyleSheet(
        context->GetStyleValue(QStringLiteral("/MultiView/StorePlan_Notice")));
}

void CStorePlanPage::SetTexts()
{
    m_pUi->m_lbAlarmRdTime->setText(Tr("Storage.AlarmRecordingTime:"));
    m_pUi->m_ckbOverWrite->setText(Tr("Storage.OverwritedEnable"));
    m_pUi->m_lbRecordPlanTime->setText(Tr("Storage.TimeApplied"));
    m_pUi->m_lbCamersApply->setText(Tr("Storage.CamersApplied"));
    m_pUi->addCamera->setText(Tr("Storage.AddCamera"));
    m_pUi->m_btnSavePlan->setText(Tr("Storage.SavePlan"));
    m_pUi->m_btnCancel->setText(Tr("Storage.Cancel"));
    m_pUi->m_lbTimedRecordingOff->setText(Tr("Storage.Timed recording is off"));
}

// Null when the item carries no widget or one that is not a CCameraItem, so callers have to test
// the result.
CCameraItem *CStorePlanPage::Row(int index) const
{
    return qobject_cast<CCameraItem *>(
        m_pUi->CameraList->itemWidget(m_pUi->CameraList->item(index)));
}

// Discards whatever the page holds and rebuilds it from the store. Runs at construction and on
// Cancel.
void CStorePlanPage::LoadStoragePlan()
{
    CORVANE_ASSERT_GUI_THREAD();
    // Clearing the list destroys its items and their row widgets, so the row pointers in
    // m_rowsOfDevice have to go at the same time.
    m_pUi->CameraList->clear();
    m_rowsOfDevice.clear();
    m_cameras.clear();

    CDataCenter *store = CDataCenter::GetInstance();
    CXmlBackUpManager *plan = store->GetBackupManager();
    // Positions 0..3 hold 15, 30, 45, 60; other stored values leave no choice.
    const int position = plan->GetPacketTime() / 16;
    // The integer division by 16 does the mapping: 15 gives 0, 30 gives 1, 45 gives 2 and 60 gives
    // 3.
    m_pUi->m_cmbPlanPackettime->setCurrentIndex(position >= 0 && position < 4 ? position : -1);
    m_pUi->m_EditAlarmPacketTime->setText(QString::number(plan->GetLinkpackettime()));
    m_pUi->m_ckbOverWrite->setChecked(plan->GetCover());

    for (CXmlBackupChannel *entry = plan->GetFirstChannel(); entry;
         entry = plan->GetNextChannel()) {
        const CDeviceRef device = store->GetDevice(entry->DevID);
        if (!device)
            continue; // a device no longer stored: dropped by the next save
        AddRow(entry->DevID, entry->ChannelNo, entry->channeltype, device.get());
    }

    TIME_SECTION_DAY *week = m_pTable->GetPlanData(true);
    CXmlBackupPeriodTimeManager *periods = store->GetBackupPeriodManager();
    for (int d = 0; d < kWeekDays; ++d) {
        const CXmlBackupWeek *day = periods->FindWeek(d);
        if (!day)
            continue;
        // Counts only the sections taken over, so periods of no length leave no gap in the table.
        // Periods beyond kDaySections are not shown.
        int section = 0;
        for (const CXmlBackupPeriod *period : day->Periods()) {
            if (section >= kDaySections)
                break;
            if (period->StartTime == period->EndTime)
                continue;
            TIME_SECTION &t = week[d][section++];
            // Stored times are seconds since midnight. 30630 gives hour 8, then (30630 - 28800) /
            // 60 = 30 minutes, then 30630 % 60 = 30 seconds: 08:30:30.
            t.startHour = period->StartTime / 3600;
            t.startMin = (period->StartTime - t.startHour * 3600) / 60;
            t.startSec = period->StartTime % 60;
            t.stopHour = period->EndTime / 3600;
            t.stopMin = (period->EndTime - t.stopHour * 3600) / 60;
            t.stopSec = period->EndTime % 60;
        }
    }
    m_pTable->SetPaintRect();
}

// Enters a camera in all three records; slot_deleteChannel is the counterpart for m_cameras and
// m_rowsOfDevice. It does not look for duplicates: on_addCamera_clicked asks IsChannelAdded first.
void CStorePlanPage::AddRow(int deviceId, int channel, int channelType, const DEVICE_INFO *device)
{
    auto *item = new QListWidgetItem;
    auto *row = new CCameraItem(item, m_pUi->CameraList);
    connect(row, qOverload<QListWidgetItem *>(&CCameraItem::removeItem), this,
            &CStorePlanPage::slot_deleteChannel);
    row->SetText(RowText(device, channel)); // also sizes the list item
    m_pUi->CameraList->addItem(item);
    // The item has to be in the list by now, since setItemWidget finds its place through the
    // list's model.
    m_pUi->CameraList->setItemWidget(item, row);
    m_cameras.append({deviceId, channel, channelType});
    item->setData(kDeviceRole, deviceId);
    item->setData(kChannelRole, channel);
    m_rowsOfDevice.insert(deviceId, row);
}

bool CStorePlanPage::IsChannelAdded(int deviceId, int channel) const
{
    for (const STORE_PLAN_CHANNEL &c : m_cameras) {
        if (c.deviceId == deviceId && c.channel == channel)
            return true;
    }
    return false;
}

// Remembers the clicked node for on_addCamera_clicked. The fields are copied, so the later add
// does not depend on the node still existing. An index without a node clears m_bHasNode, which
// turns the next add into a no-op.
void CStorePlanPage::slot_ClickDeviceTree(const QModelIndex &index)
{
    CORVANE_ASSERT_GUI_THREAD();
    const Tree_Item_Node *node = TreeNodeOf(index);
    m_bHasNode = node != nullptr;
    if (node) {
        m_nodeKind = node->kind;
        m_nodeDevice = node->id;
        m_nodeChannel = node->channel;
    }
}

// Selects the node itself before adding, so the add works on the row that was double-clicked. With
// the add button hidden by the constructor, this is the operator's way to add a camera.
void CStorePlanPage::slot_DbClickDeviceTree(const QModelIndex &index)
{
    CORVANE_ASSERT_GUI_THREAD();
    slot_ClickDeviceTree(index);
    on_addCamera_clicked();
}

// Adds the remembered node to the plan. Groups are passed over, as are nodes whose device the
// store no longer has.
void CStorePlanPage::on_addCamera_clicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!m_bHasNode || m_nodeKind == TREE_NODE_GROUP)
        return;
    const CDeviceRef device = CDataCenter::GetInstance()->GetDevice(m_nodeDevice);
    if (!device)
        return;
    // Stays -1 for a node that names no single channel, such as a device of another type, and
    // nothing is added then. A channel node gives its own channel, a device of type 2 or 3 gives
    // channel 0.
    int channel = -1;
    if (m_nodeKind == TREE_NODE_CHANNEL)
        channel = m_nodeChannel;
    else if (m_nodeKind == TREE_NODE_DEVICE && (device->DevType == 2 || device->DevType == 3))
        channel = 0; // a single-channel camera stands for its channel
    if (channel >= 0) {
        if (IsChannelAdded(m_nodeDevice, channel))
            TipsDlg(this).ShowMessage(Tr("Tip.This channel has been added!"), Tr("Prompt"), true,
                                      0);
        else
            AddRow(m_nodeDevice, channel, 2, device.get());
    }
}

// Drops a camera from m_cameras and m_rowsOfDevice when its row asks to be removed. The ids come
// from the item's data and the row from its item widget, so the item must still be alive and in
// the list when the signal arrives. The next save then leaves the camera out.
void CStorePlanPage::slot_deleteChannel(QListWidgetItem *item)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!item)
        return;
    const int deviceId = item->data(kDeviceRole).toInt();
    const int channel = item->data(kChannelRole).toInt();
    for (int i = 0; i < m_cameras.size(); ++i) {
        if (m_cameras.at(i).deviceId == deviceId && m_cameras.at(i).channel == channel) {
            m_cameras.removeAt(i);
            break;
        }
    }
    auto *row = qobject_cast<CCameraItem *>(m_pUi->CameraList->itemWidget(item));
    m_rowsOfDevice.remove(deviceId, row);
}

void CStorePlanPage::slot_UpdateDevice(long deviceId)
{
    CORVANE_ASSERT_GUI_THREAD();
    // One device may have several rows, one for each of its channels in the plan. The list is
    // walked below because the channel number is kept in the item, not in the row pointer.
    const QList<CCameraItem *> rows = m_rowsOfDevice.values(int(deviceId));
    if (rows.isEmpty())
        return;
    const CDeviceRef device = CDataCenter::GetInstance()->GetDevice(deviceId);
    if (!device)
        return; // deleted: its rows stay until the plan is loaded again
    for (int i = 0; i < m_pUi->CameraList->count(); ++i) {
        QListWidgetItem *item = m_pUi->CameraList->item(i);
        auto *row = qobject_cast<CCameraItem *>(m_pUi->CameraList->itemWidget(item));
        if (row && rows.contains(row))
            row->SetText(RowText(device.get(), item->data(kChannelRole).toInt()));
    }
}

namespace {
// The store's plan records as they are before a save, to put back when the files cannot be
// written: the store (and so Cancel) keeps the plan that is on disk.
struct PlanRecords
{
    struct Channel
    {
        int32_t devId, channelNo, type;
        QByteArray name;
    };
    struct Period
    {
        int32_t index, status, start, end;
    };
    int32_t packetTime = 0, linkPacketTime = 0;
    bool cover = false;
    QList<Channel> channels;
    QList<QPair<int32_t, QList<Period>>> weeks;

    // Meant for a fresh object, since the lists are appended to. Values are copied, not pointers,
    // because the save clears the store's channels and weeks afterwards. Going through the
    // channels moves the plan's own cursor.
    void TakeFrom(CXmlBackUpManager *plan, CXmlBackupPeriodTimeManager *periods)
    {
        packetTime = plan->GetPacketTime();
        linkPacketTime = plan->GetLinkpackettime();
        cover = plan->GetCover();
        // The length is bounded by the size of Name, so a name that fills its array without a
        // terminator is not read past its end. The QByteArray adds the terminator that
        // AddChannel's argument needs later.
        for (CXmlBackupChannel *c = plan->GetFirstChannel(); c; c = plan->GetNextChannel())
            channels.append({c->DevID, c->ChannelNo, c->channeltype,
                             QByteArray(c->Name, int(qstrnlen(c->Name, sizeof c->Name)))});
        for (const CXmlBackupWeek *week : periods->Weeks()) {
            QList<Period> list;
            for (const CXmlBackupPeriod *p : week->Periods())
                list.append({p->index, p->Status, p->StartTime, p->EndTime});
            weeks.append({week->WeekNo, list});
        }
    }

    // Restores the records in memory only; the file is written by a separate SaveFile. Clearing
    // first keeps the channels of the failed save from mixing with the old ones.
    void PutPlanBack(CXmlBackUpManager *plan) const
    {
        plan->SetPacketTime(packetTime);
        plan->SetLinkpackettime(linkPacketTime);
        plan->SetCover(cover);
        plan->ClearChannels();
        for (const Channel &c : channels)
            plan->AddChannel(c.devId, c.channelNo, c.name.constData(), c.type);
    }

    // Separate from PutPlanBack because a failure of the first file happens before the periods
    // have been touched.
    void PutPeriodsBack(CXmlBackupPeriodTimeManager *periods) const
    {
        periods->ClearWeeks();
        for (const auto &week : weeks) {
            CXmlBackupWeek *day = periods->AddWeek(week.first);
            for (const Period &p : week.second)
                day->AddPeriod(p.index, p.status, p.start, p.end);
        }
    }
};
} // namespace

// Saves in two stages, the plan with its channels first and the week table second, each with its
// own file. If a stage fails, the records changed so far are put back, a message is shown and the
// method returns, so neither the restart question nor the log entry follows. The page keeps the
// operator's edits in that case, ready for another try.
void CStorePlanPage::slot_SaveStoragePlan()
{
    CORVANE_ASSERT_GUI_THREAD();
    CDataCenter *store = CDataCenter::GetInstance();
    CXmlBackUpManager *plan = store->GetBackupManager();
    CXmlBackupPeriodTimeManager *periods = store->GetBackupPeriodManager();
    // Has to be taken before the first setter below, or it would hold the new values.
    PlanRecords before;
    before.TakeFrom(plan, periods);

    // No choice in the box is stored as 0.
    plan->SetPacketTime(m_pUi->m_cmbPlanPackettime->currentIndex() < 0
                            ? 0
                            : m_pUi->m_cmbPlanPackettime->currentText().toInt());
    plan->SetLinkpackettime(m_pUi->m_EditAlarmPacketTime->text().toInt());
    plan->SetCover(m_pUi->m_ckbOverWrite->isChecked());
    plan->ClearChannels();
    // Only types 2 and 3 are written; an entry of another type is left out of the saved plan. The
    // stored name uses the number from 0, so channel 0 is saved as "Channel0" although its row
    // ends in "_1".
    for (const STORE_PLAN_CHANNEL &c : m_cameras) {
        if (c.channelType == 2)
            plan->AddChannel(c.deviceId, c.channel,
                             QStringLiteral("Channel%1").arg(c.channel).toLatin1().constData(), 2);
        else if (c.channelType == 3)
            plan->AddChannel(c.deviceId, c.channel,
                             QStringLiteral("Port%1").arg(c.channel).toLatin1().constData(), 3);
    }
    if (plan->SaveFile() != 0) {
        before.PutPlanBack(plan);
        TipsDlg(this).ShowMessage(Tr("Tip.Save storage plan failed!"), Tr("Prompt"), true, 0);
        return;
    }

    // Cleared only now that the first file is written, so the failure path above can leave the
    // week table alone.
    periods->ClearWeeks();
    TIME_SECTION_DAY *week = m_pTable->GetPlanData(false);
    for (int d = 0; d < kWeekDays; ++d) {
        CXmlBackupWeek *day = periods->AddWeek(d);
        for (int s = 0; s < kDaySections; ++s) {
            const TIME_SECTION &t = week[d][s];
            const int start = t.startHour * 3600 + t.startMin * 60 + t.startSec;
            const int stop = t.stopHour * 3600 + t.stopMin * 60 + t.stopSec;
            // Unused sections, with start and stop both 0, fail this test, as does one that ends
            // before it starts. 08:30:00 to 17:00:00 passes as 30600 to 61200. The section's place
            // in the table becomes the period's index, so the indexes of a day may have gaps;
            // loading closes them up.
            if (stop > start && !day->FindPeriod(s))
                day->AddPeriod(s, 2, start, stop);
        }
    }
    if (periods->SaveFile() != 0) {
        // Half a plan is no plan: backup.xml goes back to what it was, with the week table.
        before.PutPeriodsBack(periods);
        // Memory first, then the file: SaveFile writes what the manager holds, so the old plan
        // must be back in it before the call.
        before.PutPlanBack(plan);
        plan->SaveFile();
        TipsDlg(this).ShowMessage(Tr("Tip.Save storage plan failed!"), Tr("Prompt"), true, 0);
        return;
    }

    // A restart takes the plan up, but records nothing of it while timed recording is off.
    QString question = Tr("Tip.Restart the backup progress to use the configure?");
    if (TimedRecordingOff())
        question += QStringLiteral("\n\n") + Tr("Storage.Timed recording is off");
    // Only the answer 1 asks for the restart. The plan is on disk by now, so any other answer
    // leaves it saved, and the log entry is posted in either case.
    if (TipsDlg(this).ShowMessage(question, Tr("Prompt"), false, 0) == 1)
        emit sig_SendBackUpProgressInfo(4);
    PostOperationLog(Tr("Tip.Edit backup configure!"));
}

// Drops unsaved edits by loading again from the store. Edits on the page do not reach the store
// before a save, and a failed save puts the old records back, so this shows the plan as it was
// before the edits.
void CStorePlanPage::slot_CancelStoragePlan()
{
    CORVANE_ASSERT_GUI_THREAD();
    LoadStoragePlan();
}
