/*
 * Runs the LAN search of the device page and turns ticked results into managed devices. A search
 * empties the store's search table and the widget, then slot_searchResult counts the replies
 * factory by factory and copies the found devices from the store into rows until the announced
 * total is reached. The ticks in column 0 select what is added: slot_OnaddSelected takes the IP
 * text of the ticked rows, looks the records up again in the store and hands them to the device
 * directory. Rows in red with no item flags stand for managed devices, and the tick helpers skip
 * them.
 */
#include "devicemgmt/DeviceAddPage.h"
#include "ui_DeviceAddPage.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"
#include "devicemgmt/ChangeDeviceNetWidget.h"
#include "devicemgmt/DeviceAddPageDetail.h"
#include "devicemgmt/DeviceInfoPage.h"
#include "devicemgmt/DeviceManageCommon.h"
#include "controllers/ConfigureHandle.h"
#include "app/OperationLog.h"
#include "app/messages/DeviceConfigMessages.h"
#include "mainwindow/DeviceDirectory.h"
#include "store/DataCenter.h"
#include "widgets/TipsDlg.h"

#include <QButtonGroup>
#include <QRadioButton>

#include <iterator>
#include <utility>

using namespace DeviceAddPageDetail;

namespace {

// Used for rows found to be managed and for rows just added, so both look the same.
const QColor kManagedColor(255, 0, 0);

// Why a red row cannot be ticked.
QString ManagedTip()
{
    return CInitLanguage::GetInstance()->Translate(
        QStringLiteral("Hint.This device is already in the device list"));
}

// The filter buttons of the factory codes; code 8 has none, 13 is every factory.
struct FilterButton
{
    int code;
    // A pointer to a member of the form class, so the static table can name the buttons before a
    // form exists; m_pUi->*entry.button gives the real one.
    QRadioButton *Ui::CDeviceAddPage::*button;
};
const FilterButton kFilterButtons[] = {
    {0, &Ui::CDeviceAddPage::radio_Ovrel},  {3, &Ui::CDeviceAddPage::radio_Fac3},
    {4, &Ui::CDeviceAddPage::radio_Fac4},   {6, &Ui::CDeviceAddPage::radio_Fac6},
    {5, &Ui::CDeviceAddPage::radio_Fac5},   {9, &Ui::CDeviceAddPage::radio_Fac9},
    {2, &Ui::CDeviceAddPage::radio_Zelm},   {7, &Ui::CDeviceAddPage::radio_Fac7},
    {1, &Ui::CDeviceAddPage::radio_ONVIF},  {10, &Ui::CDeviceAddPage::radio_Fac10},
    {12, &Ui::CDeviceAddPage::radio_Fac12}, {11, &Ui::CDeviceAddPage::radio_Fac11},
};

} // namespace

// ---------------------------------------------------------------------------------------------
// LAN search

void CDeviceAddPage::InitFilterButtons()
{
    // Buttons start hidden, and the loop below shows those whose code the store lists.
    for (const FilterButton &entry : kFilterButtons)
        (m_pUi->*entry.button)->hide();
    m_pFilterGroup = new QButtonGroup(this);
    CDataCenter *store = CDataCenter::GetInstance();
    SDK_FAC_INFO factory;
    // A result of 0 means that a factory was read; anything else ends the loop.
    for (int ok = store->GetFirstSdkFactory(&factory); ok == 0;
         ok = store->GetNextSdkFactory(&factory)) {
        for (const FilterButton &entry : kFilterButtons) {
            if (entry.code != factory.fac)
                continue;
            QRadioButton *button = m_pUi->*entry.button;
            button->show();
            // The button's id is the factory code, so the slots get the filter code straight from
            // the group.
            m_pFilterGroup->addButton(button, entry.code);
            button->setText(Translate(FieldText(factory.Info)));
        }
    }
    // Added outside the loop, so this choice exists even when the store lists no factory.
    m_pFilterGroup->addButton(m_pUi->radio_All, kAllFactories);
    connect(m_pFilterGroup, &QButtonGroup::buttonClicked, this, &CDeviceAddPage::slot_tabChange);
}

void CDeviceAddPage::slot_Onsearch()
{
    CORVANE_ASSERT_GUI_THREAD();
    // The counters are reset before the search is asked for, so that a reply arriving at once
    // counts from zero.
    m_nSearchTotal = 0;
    m_nSearchDone = 0;
    // slot_searchResult releases the controls again, on an empty announcement or on the last
    // reply.
    EnableSearchControls(false);
    // The old results go before the search is asked for, so that a result filed at once is
    // not emptied away.
    CDataCenter::GetInstance()->ClearSearchDevices();
    ClearSearchTable();
    // AddSearchRows copies this box into new rows, so clearing it makes the new results arrive
    // unticked.
    m_pUi->m_ckAll->setChecked(false);
    if (m_configure)
        m_configure->SearchDevices();
}

void CDeviceAddPage::slot_searchResult(int result, int count, int factory)
{
    CORVANE_ASSERT_GUI_THREAD();
    // Factory -1 announces how many factory replies will follow. With a count of 3, the next three
    // calls raise the done counter to 1, 2 and 3, and the third enables the controls. With a count
    // of 0 there is nothing to wait for, so they are enabled at once.
    if (factory == -1) {
        if (count > 0) {
            m_nSearchTotal = count;
            m_nSearchDone = 0;
        } else {
            EnableSearchControls(true);
        }
        return;
    }
    // A failed factory adds no rows but is still counted below; otherwise the total would not be
    // reached and the controls would stay disabled.
    if (result >= 0)
        FillSearchTable(factory);
    ++m_nSearchDone;
    if (m_nSearchDone == m_nSearchTotal)
        EnableSearchControls(true);
}

void CDeviceAddPage::ClearSearchTable()
{
    QTableWidget *table = m_pUi->m_searchtableWidget;
    if (table->rowCount() > 0) {
        table->clearContents();
        table->setRowCount(0);
    }
}

void CDeviceAddPage::FillSearchTable(int factory)
{
    CORVANE_ASSERT_GUI_THREAD();
    // Only -1 empties the table first. A single factory code appends to the rows already there, so
    // asking twice for one code lists its devices twice. Other values are ignored.
    if (factory == -1) {
        ClearSearchTable();
        for (int code = 0; code <= 12; ++code)
            AddSearchRows(code);
    } else if (factory >= 0 && factory <= kAllFactories) {
        AddSearchRows(factory);
    }
}

void CDeviceAddPage::AddSearchRows(int factory)
{
    CDataCenter *store = CDataCenter::GetInstance();
    QTableWidget *table = m_pUi->m_searchtableWidget;
    // The group chosen in the tree is the default text of the group column; a managed device with
    // a group of its own replaces it below.
    ORG_INFO chosenGroup;
    const QString chosenGroupName = store->GetGroup(m_nCurGroupId, &chosenGroup) == 0
                                        ? FieldText(chosenGroup.OrgName)
                                        : QString();
    // The store's cursor is shared: the list is copied first, then the rows are built.
    QList<DEVICE_SEARCH_INFO> found;
    DEVICE_SEARCH_INFO info;
    for (int ok = store->GetFirstSearchDevice(&info, factory); ok == 0;
         ok = store->GetNextSearchDevice(&info, factory))
        found.append(info);
    for (const DEVICE_SEARCH_INFO &device : std::as_const(found)) {
        const QString ip = FieldText(device.ip);
        const QString name = FieldText(device.name);
        // The lookup key is the IP and the port joined by a colon, so a managed device is
        // recognised by both together.
        const QByteArray key = QStringLiteral("%1:%2").arg(ip).arg(device.port).toUtf8();
        const CDeviceRef managed = store->GetDeviceByAddress(key.constData());
        QString groupName = chosenGroupName;
        if (managed && managed->OrgID != 0) {
            ORG_INFO group;
            groupName =
                store->GetGroup(managed->OrgID, &group) == 0 ? FieldText(group.OrgName) : QString();
        }
        const bool isManaged = bool(managed);
        // The search can know a MAC that the managed record lacks; the managed table then shows
        // it.
        if (managed && managed->MAC[0] == '\0')
            ShowFoundMac(managed->ID, FieldText(device.mac));

        const int row = table->rowCount();
        table->insertRow(row);
        // The column order matters elsewhere: column 0 carries the tick, and column 3 the IP that
        // CheckFactoryRows and slot_OnaddSelected read back as their lookup key.
        const QString texts[] = {name.isEmpty() ? ip : name,
                                 DeviceModelText(device.devFac),
                                 DeviceTypeText(device.devType),
                                 ip,
                                 QString::number(device.port),
                                 FieldText(device.mac),
                                 groupName};
        for (int c = 0; c < int(std::size(texts)); ++c) {
            auto *item = new QTableWidgetItem(texts[c]);
            if (isManaged) {
                item->setForeground(kManagedColor);
                // Without flags the row can be neither selected nor ticked by hand, and
                // slot_SelectAll and CheckFactoryRows recognise a managed row by this value.
                item->setFlags(Qt::NoItemFlags);
                item->setToolTip(ManagedTip());
            }
            if (c == 0) {
                if (isManaged)
                    item->setCheckState(Qt::Unchecked);
                else
                    item->setCheckState(m_pUi->m_ckAll->isChecked() ? Qt::Checked : Qt::Unchecked);
            }
            table->setItem(row, c, item);
        }
    }
}

void CDeviceAddPage::slot_tabChange(QAbstractButton *button)
{
    CORVANE_ASSERT_GUI_THREAD();
    // A change of filter moves the ticks only while the select-all box is on; otherwise ticks set
    // by hand stay.
    if (!m_pUi->m_ckAll->isChecked() || !button)
        return;
    CheckFactoryRows(m_pFilterGroup->id(button));
}

void CDeviceAddPage::slot_SelectAll(bool checked)
{
    CORVANE_ASSERT_GUI_THREAD();
    QTableWidget *table = m_pUi->m_searchtableWidget;
    if (checked) {
        // Ticking the box applies the current filter; with no filter button checked, the ticks
        // stay as they are.
        QAbstractButton *on = m_pFilterGroup->checkedButton();
        if (on)
            CheckFactoryRows(m_pFilterGroup->id(on));
        return;
    }
    // Unticking clears the rows of every factory, whatever the filter, except the managed ones.
    for (int r = 0; r < table->rowCount(); ++r) {
        QTableWidgetItem *item = table->item(r, 0);
        if (item && item->flags() != Qt::NoItemFlags)
            item->setCheckState(Qt::Unchecked);
    }
}

void CDeviceAddPage::CheckFactoryRows(int code)
{
    // Remembered for slot_OnaddSelected, which uses it to decide whether to ask for an account.
    m_nFilterFac = code;
    QTableWidget *table = m_pUi->m_searchtableWidget;
    for (int r = 0; r < table->rowCount(); ++r) {
        QTableWidgetItem *item = table->item(r, 0);
        if (!item || item->flags() == Qt::NoItemFlags)
            continue;
        if (code == kAllFactories) {
            item->setCheckState(Qt::Checked);
            continue;
        }
        QTableWidgetItem *ipItem = table->item(r, 3);
        if (!ipItem)
            continue;
        // The row shows the model only as translated text, so the factory code is fetched from the
        // store by the IP of column 3. A row the store cannot resolve keeps its tick.
        DEVICE_INFO device;
        SetField(device.Adress, ipItem->text().toUtf8().constData());
        if (CDataCenter::GetInstance()->FillDeviceInfoFromSearch(&device) != 0)
            continue;
        // Rows of other factories lose their tick: with code 4, a device of factory 4 is ticked
        // and one of factory 3 is cleared.
        item->setCheckState(device.DevFac == code ? Qt::Checked : Qt::Unchecked);
    }
}

void CDeviceAddPage::MarkRowAdded(int row)
{
    QTableWidget *table = m_pUi->m_searchtableWidget;
    for (int c = 0; c < table->columnCount(); ++c) {
        QTableWidgetItem *item = table->item(row, c);
        if (!item)
            continue;
        item->setForeground(kManagedColor);
        item->setToolTip(ManagedTip());
        item->setSelected(false);
        // slot_OnaddSelected tests the tick and not the flags, so a tick left here would add the
        // device again.
        if (c == 0)
            item->setCheckState(Qt::Unchecked);
        item->setFlags(Qt::NoItemFlags);
    }
}

void CDeviceAddPage::slot_OnaddSelected()
{
    CORVANE_ASSERT_GUI_THREAD();
    // One pass takes at most 499 ticked rows; those beyond keep their tick for another pass.
    constexpr int kMaxRows = 499;
    QTableWidget *table = m_pUi->m_searchtableWidget;
    struct Picked
    {
        QByteArray ip;
        int row;
    };
    QList<Picked> picked;
    for (int r = 0; r < table->rowCount() && picked.size() < kMaxRows; ++r) {
        QTableWidgetItem *first = table->item(r, 0);
        QTableWidgetItem *ipItem = table->item(r, 3);
        if (first && ipItem && first->checkState() == Qt::Checked)
            picked.append({ipItem->text().toUtf8().left(255), r});
    }
    if (picked.isEmpty())
        return;
    CDataCenter *store = CDataCenter::GetInstance();
    // Clears the record so that nothing of an earlier use remains, then fills it from the search
    // table by address. False means that no record was found.
    auto fill = [store](const QByteArray &ip, DEVICE_INFO *device) {
        device->Clear();
        SetField(device->Adress, ip.constData());
        return store->FillDeviceInfoFromSearch(device) == 0;
    };
    int added = 0;

    // A single device goes through the full editor, which itself adds it to the directory and
    // writes the log line; only the row is left to mark.
    if (picked.size() == 1) {
        DEVICE_INFO device;
        if (!fill(picked.first().ip, &device))
            return;
        if (device.DevName[0] == 0)
            SetField(device.DevName, device.Adress);
        DeviceInfoPage dialog(this, m_pDevices);
        dialog.SetDeviceInfo(0, &device, true);
        if (dialog.exec() == QDialog::Accepted) {
            ++added;
            MarkRowAdded(picked.first().row);
        }
    } else {
        // With every factory chosen and select-all on, the devices go in with the account the
        // search record gives and into the chosen group. Otherwise one dialog supplies account and
        // group for all of them.
        const bool direct = m_nFilterFac == kAllFactories && m_pUi->m_ckAll->isChecked();
        QByteArray user, password;
        int groupId = m_nCurGroupId;
        if (!direct) {
            DEVICE_INFO first;
            bool found = false;
            // The first record that can still be read fills the dialog.
            for (const Picked &p : std::as_const(picked)) {
                if ((found = fill(p.ip, &first)))
                    break;
            }
            if (!found)
                return;
            CChangeDeviceNetWidget dialog(this);
            dialog.SetDeviceInfo(&first);
            dialog.SetAddMode(0);
            if (dialog.exec() != QDialog::Accepted)
                return;
            // Copied because the dialog is destroyed at the end of this block; strnlen keeps the
            // read inside the field.
            user = QByteArray(dialog.m_szUserName,
                              int(strnlen(dialog.m_szUserName, sizeof dialog.m_szUserName)));
            password = QByteArray(dialog.m_szPassWord,
                                  int(strnlen(dialog.m_szPassWord, sizeof dialog.m_szPassWord)));
            groupId = dialog.m_groupId;
        }
        for (const Picked &p : std::as_const(picked)) {
            DEVICE_INFO device;
            if (!fill(p.ip, &device))
                continue;
            device.OrgID = groupId;
            if (direct) {
                if (device.DevName[0] == 0)
                    SetField(device.DevName, device.Adress);
            } else {
                SetField(device.UserName, user.constData());
                SetField(device.PassWord, password.constData());
            }
            // Without a directory the result is -1, which skips the device like any other refusal.
            const int result = m_pDevices ? m_pDevices->AddDevice(device) : -1;
            if (result == CDeviceDirectory::NOT_SAVED) {
                // The file cannot be written: the others would fail alike; said once.
                CDeviceDirectory::ShowNotSavedPrompt(this);
                break;
            }
            // A refused device keeps its tick, and the rest are still tried.
            if (result != 0)
                continue;
            ++added;
            PostOperationLog(Translate(QStringLiteral("Tip.Add device,Ip:")) +
                             QString::fromUtf8(p.ip));
            MarkRowAdded(p.row);
        }
    }
    // The managed table is refilled once after the loop rather than for each device.
    if (added > 0) {
        RefreshDeviceList();
        ShowTip(Translate(QStringLiteral("Tip.The selected devices have been added successfully")));
    }
}
