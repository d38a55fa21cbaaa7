#pragma once
// The alarm-linkage editor: for one alarm source (a device channel or alarm input) and each alarm
// type it can raise, the policy of prompts (map, snapshot, sound), linked recording and the
// link actions (channel, alarm window, stay time, preset, decoder output). It edits a working
// copy of the source entry that the alarm-source list shows it, and on Save writes the copy
// back into the list's entry and asks the list to store the configuration. The business page
// creates it and connects it to the source list and the TV wall page by signal and slot names.
// GUI thread only.
#include "mainwindow/Tree_Item_Node.h"

#include <QModelIndex>
#include <QPointer>
#include <QWidget>

class CAlarmLinkEntry;
class CAlarmLinkPolicy;
class CMyListItem;
struct ALARM_LINK_ACTION;

namespace Ui {
class CAlarmLinkagePage;
}

class CBackUpControl;

class CAlarmLinkagePage : public QWidget
{
    Q_OBJECT

public:
    // Stay time of a new action, in seconds.
    static constexpr int kMinStayTime = 10;
    static constexpr int kMaxStayTime = 43200;
    static constexpr int kAlarmWindows = 9;

    // backUp: the backup program link that hears of a changed linkage (none: nobody does).
    explicit CAlarmLinkagePage(QWidget *parent = nullptr, CBackUpControl *backUp = nullptr);
    ~CAlarmLinkagePage() override;

    // Row of the link table that the editors act on; -1 for none.
    int CurrentRow() const { return m_nCurRow; }

signals:
    void sig_saveAlarmSource();
    void sig_sendBackProgressInfo(int code);

public slots:
    void slot_AlarmTypeChanged(int index);
    void slot_CellClicked(int row, int column);
    void slot_ShowCurrentAlarmLinkInfo(int state, CMyListItem *item);
    void slot_DbClickDeviceTree(QModelIndex index);
    void slot_ClickDeviceTree(QModelIndex index);
    void slot_btnAdd();
    void slot_DelbtnClicked();
    void slot_stateChanged();
    void slot_btnSave();
    void slot_btnCancel();
    void slot_ShowAlarmPage(bool visible);
    void slot_selectAlarmTypeChanged(int index);
    void slot_wndnoChanged(int index);
    void slot_stayTimeChanged(QString text);
    void slot_presetChanged(int index);
    void slot_decoderChanged(int index);
    void slot_decoderActived(int index);
    void slot_decoderChannelChanged(int index);
    void slot_updateDecoder();

private:
    void TranslateTexts();
    void ApplySkin();
    void ArrangePanels();
    void InitTable();
    void InitComboBoxes();
    void ReloadPolicy();
    void ClearTable();
    void AddActionRow(const ALARM_LINK_ACTION &action);
    void SelectTimeAfter(int seconds);
    void Prompt(const char *key);
    // The list's entry of the source shown, while its row still carries it; null once the list
    // was reloaded or the row removed.
    CAlarmLinkEntry *SourceEntry() const;
    // The action of the current row; false when there is no such row or no policy.
    bool CurrentAction(ALARM_LINK_ACTION *action) const;
    void StoreAction(const ALARM_LINK_ACTION &action);
    void ClearDecoderLink(ALARM_LINK_ACTION *action);
    QString DecoderText(const ALARM_LINK_ACTION &action) const;

    Ui::CAlarmLinkagePage *m_pUi;
    QPointer<CMyListItem> m_pSourceItem;
    CAlarmLinkEntry *m_pWorkEntry = nullptr;
    CAlarmLinkPolicy *m_pCurPolicy = nullptr;
    // The tree node last clicked, copied (the model may drop its items at any time).
    Tree_Item_Node m_curNode;
    bool m_bHasNode = false;
    int m_nCurRow = -1;
    int m_nSourceState = 0;
};
