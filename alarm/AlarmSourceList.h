#pragma once
// The list of alarm sources of the alarm-linkage section: one row per device channel or alarm
// input that has a linkage. It keeps a working copy of the store's alarm-linkage configuration;
// each row carries the address of its entry in that copy under Qt::UserRole (0: no source) and
// its label under Qt::DisplayRole.
// It adds sources through the add-source dialog, removes them, tells the linkage editor which
// source to show, and stores the configuration (the store and alarmlink.xml) when the editor
// saves or a source is removed; a failed write is reported. The business page connects it to
// the editor by signal and slot names. GUI thread only.
#include "widgets/ListManageBase.h"

#include <QString>

class CAlarmLinkConfig;
class CAlarmLinkEntry;
class CMyListItem;

class CAlarmSourceList : public CListManageBase
{
    Q_OBJECT

public:
    explicit CAlarmSourceList(QWidget *parent = nullptr);
    ~CAlarmSourceList() override;

    // Fills the rows from the store's configuration; sources of deleted devices are dropped
    // from the working copy.
    void LoadAlarmSources();
    // Removes every source of a device.
    void RemoveDeviceSources(long device);
    void RemoveItemAt(int index) override;

    // The entry a row carries; null for none.
    static CAlarmLinkEntry *EntryOf(const CMyListItem *item);
    // "device:Channel n" as the rows show a source.
    static QString SourceText(long device, int channel, int channelType);

signals:
    void sig_ShowCurrentAlarmLinkInfo(int state, CMyListItem *item);
    void sig_ShowAlarmPage(bool visible);

public slots:
    void slot_currentitemChanged(CMyListItem *item);
    void slot_setAlarmSource(QString text);
    void slot_removeItem(CMyListItem *item);
    void slot_saveAlarmSource();
    void slot_refreshAllAlarmList();
    void newItem() override;

private:
    // Copies the working configuration into the store's and writes alarmlink.xml under the
    // store's alarm-link lock; prompts when the file could not be written.
    void StoreConfiguration();

    bool m_bAdding = false;
    CMyListItem *m_pCurItem = nullptr;
    CAlarmLinkConfig *m_pLinkConfig;
};
