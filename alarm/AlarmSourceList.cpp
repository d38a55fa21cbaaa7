/*
 * Edits alarm sources on a private copy of the linkage configuration, with each row pointing at
 * its entry in that copy. Loading copies the store's configuration in, and StoreConfiguration
 * copies it back and writes the file. A new source goes into both configurations at once but
 * reaches the file only with the next save or removal. Since rows hold bare addresses, a row must
 * lose its address before the entry behind it is freed.
 */
#include "alarm/AlarmSourceList.h"

#include "alarm/AddAlarmSourceDlg.h"
#include "alarm/AlarmDeviceLabel.h"
#include "app/DialogHook.h"
#include "app/LogCategories.h"
#include "app/ThreadCheck.h"
#include "store/AlarmLinkConfig.h"
#include "store/DataCenter.h"
#include "widgets/MyListItem.h"
#include "widgets/PushButton.h"
#include "widgets/TipsDlg.h"

#include <QDebug>

#include <vector>

namespace {

void Prompt(QWidget *parent, const char *key)
{
    TipsDlg(parent).ShowMessage(AlarmTr(key), AlarmTr("System.Prompt"), true, 0);
}

// The address travels as a plain number, and null becomes 0. EntryOf is the inverse, so the two
// must change together.
QVariant EntryValue(CAlarmLinkEntry *entry)
{
    return QVariant(qulonglong(quintptr(entry)));
}

} // namespace

CAlarmSourceList::CAlarmSourceList(QWidget *parent)
    : CListManageBase(parent), m_pLinkConfig(new CAlarmLinkConfig)
{
    CORVANE_ASSERT_GUI_THREAD();
    setObjectName(QStringLiteral("CAlarmSourceList"));
    m_addButton->setToolTip(
        CInitLanguage::GetInstance()->Translate(QStringLiteral("Hint.Add an alarm source")));
    connect(this, qOverload<CMyListItem *>(&CMyCtrlList::currentItemChanged), this,
            &CAlarmSourceList::slot_currentitemChanged);
}

CAlarmSourceList::~CAlarmSourceList()
{
    CORVANE_ASSERT_GUI_THREAD();
    // The rows outlive the configuration for a moment (they go with the base classes): none
    // may keep pointing into it.
    for (int i = 0; i < Count(); ++i)
        Item(i)->SetData(Qt::UserRole, EntryValue(nullptr));
    delete m_pLinkConfig;
}

CAlarmLinkEntry *CAlarmSourceList::EntryOf(const CMyListItem *item)
{
    // A row whose data was never set reads as 0 too, because an invalid QVariant converts to 0,
    // and so counts as having no source.
    return item ? reinterpret_cast<CAlarmLinkEntry *>(
                      quintptr(item->Data(Qt::UserRole).toULongLong()))
                : nullptr;
}

QString CAlarmSourceList::SourceText(long device, int channel, int channelType)
{
    QString label;
    AlarmDeviceLabel(device, &label);
    // Channels are stored from 0 and shown from 1: channel 0 of a device labelled Gate, with
    // channelType 0, reads "Gate:", the translated channel word, then 1.
    return QStringLiteral("%1:%2%3")
        .arg(label, AlarmTr(channelType == 0 ? "Alarm.Channel" : "Alarm.Alarm Channel"))
        .arg(channel + 1);
}

// Only appends rows, so a list that already has some must be cleared first, as
// slot_refreshAllAlarmList does.
void CAlarmSourceList::LoadAlarmSources()
{
    CORVANE_ASSERT_GUI_THREAD();
    m_bAdding = false;
    CDataCenter *store = CDataCenter::GetInstance();
    // The lock is held just for the copy. The rows are then built from the private copy, without
    // keeping other users of the store waiting.
    store->LockAlarmLinkConfig();
    m_pLinkConfig->CopyFrom(store->GetAlarmLinkConfig());
    store->UnlockAlarmLinkConfig();
    for (CAlarmLinkEntry *entry = m_pLinkConfig->GetFirstEntry(); entry;
         entry = m_pLinkConfig->GetNextEntry()) {
        // The store still holds a source dropped here until the next StoreConfiguration overwrites
        // its configuration with this copy.
        if (!AlarmDeviceLabel(long(entry->GetDevID()), nullptr)) {
            m_pLinkConfig->RemoveEntry(entry->GetDevID(), entry->GetChannel(),
                                       entry->GetChannelType());
            continue;
        }
        const QString text =
            SourceText(long(entry->GetDevID()), entry->GetChannel(), entry->GetChannelType());
        CMyListItem *row = CreateItem(text);
        row->SetData(Qt::DisplayRole, text);
        row->SetData(Qt::UserRole, EntryValue(entry));
    }
}

void CAlarmSourceList::slot_refreshAllAlarmList()
{
    CORVANE_ASSERT_GUI_THREAD();
    // The editor may still hold a row of the old list: the rows forget their entries before the
    // working copy is replaced, so a late save finds no source instead of a freed one.
    for (int i = 0; i < Count(); ++i)
        Item(i)->SetData(Qt::UserRole, EntryValue(nullptr));
    Clear();
    m_pCurItem = nullptr;
    LoadAlarmSources();
}

void CAlarmSourceList::slot_currentitemChanged(CMyListItem *item)
{
    CORVANE_ASSERT_GUI_THREAD();
    // A row without an entry has nothing to edit. This also covers a new row that newItem has not
    // yet given its source.
    if (!item || !EntryOf(item))
        return;
    if (m_bAdding) {
        SetCurrentItem(m_pCurItem, false);
        Prompt(this, "Tip.Please first complete the last add item!");
        return;
    }
    m_pCurItem = item;
    // State 1 announces a source that was already in the list; newItem sends 0 for one just added.
    emit sig_ShowCurrentAlarmLinkInfo(1, item);
}

void CAlarmSourceList::newItem()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_bAdding) {
        Prompt(this, "Tip.Please first complete the last add item!");
        return;
    }
    long device = 0;
    int channel = 0;
    int channelType = 0;
    {
        CAddAlarmSourceDlg dialog(this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        device = dialog.m_nDevID;
        channel = dialog.m_nChannel;
        channelType = dialog.m_nChannelType;
    }
    // Checked before anything is created, so a device the store does not know leaves neither a row
    // nor an entry behind.
    if (!AlarmDeviceLabel(device, nullptr))
        return;
    CListManageBase::newItem();
    CMyListItem *row = CurrentItem();
    if (!row)
        return;
    // Allocated only once a row exists to carry it. Until slot_setAlarmSource puts it into the
    // working copy, the row holds the only pointer to it.
    row->SetData(Qt::UserRole, EntryValue(new CAlarmLinkEntry(uint32_t(device), int16_t(channel),
                                                              int16_t(channelType))));
    m_pCurItem = row;
    // The flag is up only while the source is being put in; slot_setAlarmSource lowers it. That
    // slot finds the entry through the current row, so the row's data must be set before the call.
    m_bAdding = true;
    slot_setAlarmSource(SourceText(device, channel, channelType));
    // Sent last, so that the editor receives a row whose entry is already in the working copy.
    emit sig_ShowCurrentAlarmLinkInfo(0, row);
}

void CAlarmSourceList::slot_setAlarmSource(QString text)
{
    CORVANE_ASSERT_GUI_THREAD();
    CMyListItem *row = CurrentItem();
    if (!row)
        return;
    row->SetText(text);
    row->SetData(Qt::DisplayRole, text);
    if (CAlarmLinkEntry *entry = EntryOf(row)) {
        m_pLinkConfig->SetEntry(entry);
        CDataCenter *store = CDataCenter::GetInstance();
        store->LockAlarmLinkConfig();
        // The store gets a clone because each configuration keeps its own entries. Sharing one
        // object would let a removal from the working copy pull it from under the store.
        store->GetAlarmLinkConfig()->SetEntry(entry->Clone());
        store->UnlockAlarmLinkConfig();
    }
    m_bAdding = false;
}

void CAlarmSourceList::RemoveItemAt(int index)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_bAdding) {
        // A row being added is the last one, so only that row may go: with 5 rows, index 4 passes
        // and index 2 is refused.
        if (Count() != index + 1) {
            Prompt(this, "Tip.Please first complete the last add item!");
            return;
        }
        m_bAdding = false;
    }
    CMyListItem *row = Item(index);
    if (!row)
        return;
    // The source goes first, while the row still exists to lead to its entry. The base class then
    // removes the row itself.
    slot_removeItem(row);
    if (row == m_pCurItem)
        m_pCurItem = nullptr;
    CMyCtrlList::RemoveItemAt(index);
    // With no source left there is nothing to edit, so the editor is told to hide.
    if (Count() == 0)
        emit sig_ShowAlarmPage(false);
}

// Takes away the source but leaves the row, which the caller must remove. A row without a source
// is ignored, so a second call does nothing and writes no file.
void CAlarmSourceList::slot_removeItem(CMyListItem *item)
{
    CORVANE_ASSERT_GUI_THREAD();
    CAlarmLinkEntry *entry = EntryOf(item);
    if (!entry)
        return;
    item->SetData(Qt::UserRole, EntryValue(nullptr));
    // Compares addresses, not just keys: the working copy may hold a different entry for the same
    // device, channel and type, and that one must stay.
    if (m_pLinkConfig->FindEntry(entry->GetDevID(), entry->GetChannel(), entry->GetChannelType()) ==
        entry)
        m_pLinkConfig->RemoveEntry(entry->GetDevID(), entry->GetChannel(), entry->GetChannelType());
    else
        delete entry; // a source being added is not in the working copy yet
    StoreConfiguration();
}

void CAlarmSourceList::slot_saveAlarmSource()
{
    CORVANE_ASSERT_GUI_THREAD();
    StoreConfiguration();
}

void CAlarmSourceList::StoreConfiguration()
{
    CDataCenter *store = CDataCenter::GetInstance();
    // One lock spans the copy and the write, so the file matches what was copied. It is released
    // before the prompt, which would otherwise hold up other users of the store while it is open.
    store->LockAlarmLinkConfig();
    store->GetAlarmLinkConfig()->CopyFrom(m_pLinkConfig);
    const int result = store->SaveAlarmLink();
    store->UnlockAlarmLinkConfig();
    if (result != 0) {
        qCWarning(lcStore) << "alarmlink.xml could not be written:" << result;
        Prompt(this, "Tip.Save alarm linkage failed!");
    }
}

void CAlarmSourceList::RemoveDeviceSources(long device)
{
    CORVANE_ASSERT_GUI_THREAD();
    for (Iterator it = m_items.begin(); it != m_items.end();) {
        CMyListItem *row = *it;
        CAlarmLinkEntry *entry = EntryOf(row);
        if (!entry || long(entry->GetDevID()) != device) {
            ++it;
            continue;
        }
        // Each removal stores the configuration, so a device with three sources causes three
        // writes of the file.
        slot_removeItem(row);
        if (row == m_pCurItem)
            m_pCurItem = nullptr;
        // EraseItem returns the position after the erased row, so the loop must not advance here,
        // or it would skip the next source. The row object outlives its place in the list: it is
        // hidden at once and deleted later by the event loop.
        it = EraseItem(it);
        row->hide();
        row->deleteLater();
    }
}
