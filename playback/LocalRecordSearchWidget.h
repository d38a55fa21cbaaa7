#pragma once
// The "local record" page of the playback window: a tree of groups, devices and channels, a
// day, a start and an end time, recordings or pictures and a record type. A search reads the
// client's own record index (entries whose file has gone are dropped from the index there)
// and hands what it found to the search result table. While a local file plays in the active
// playback window the page reports its position once a second.
//
// Threads: GUI thread only.
#include "OvrelSDKRecord.h"
#include "playback/RecordSearchTree.h"

#include <QDateTime>
#include <QWidget>

#include <vector>

namespace Ui {
class CLocalRecordSearchWidget;
}
class QButtonGroup;
class QTreeWidgetItem;

class CLocalRecordSearchWidget : public QWidget
{
    Q_OBJECT

public:
    // Whether the once-a-second position report runs (while the playback window is shown).
    bool IsReportingPosition() const { return m_nTimerId != 0; }
    static constexpr int kMaxResults = 1024;

    explicit CLocalRecordSearchWidget(QWidget *parent = nullptr);
    ~CLocalRecordSearchWidget() override;

    // Adds the device's node (and its group chain) unless its group node has it already.
    void InsertDevice(long deviceId);
    // Removes the device's node and every group node left empty by it (never the root).
    void RemoveDevice(long deviceId, long groupId);
    // Gives the device node the device's current label and rebuilds its channels.
    void UpdateDevice(long deviceId);

    // Tests and the gallery.
    QTreeWidgetItem *FindDeviceNode(long deviceId) const;
    QTreeWidgetItem *RootNode() const { return m_tree.Root(); }
    int RecordType() const { return m_nRecordType; }
    // The position step of the page's timer.
    void ReportPosition();

signals:
    void sig_setWndPose(int window, ulong value, bool isTime);
    void sig_Messagebox(QString title, QString text);
    void sig_PlayeMode(int index);
    void sig_PlayeMode();
    void sig_Searched(long deviceId, int channel, QString span, int source);
    void sig_InsertRecords(Zelm_Record_Result_Info result);
    void sig_ClearResult();
    void sig_showSearchResult();

public slots:
    void slot_btnSearch();
    void slot_Messagebox(QString title, QString text);
    void slot_btnRecordOrPic(int id);
    void slot_refreshChannel(QTreeWidgetItem *deviceNode);
    void slot_OnChangeType(int index);

protected:
    void timerEvent(QTimerEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void TranslateTexts();
    void LoadDeviceTree();
    bool BuildQuery();
    void FillTypes();
    static void ShowTip(const char *key);

    Ui::CLocalRecordSearchWidget *m_pUi;
    QButtonGroup *m_pSourceGroup = nullptr;
    QDateTime m_startTime;
    QDateTime m_endTime;
    CRecordSearchTree m_tree;
    int m_nRecordType = 3;
    RECORD_QUERY m_query{};
    int m_nTimerId = 0;
    int m_nPictureMode = 0;
    // The entries of the last search; the result table copies them while it is told.
    std::vector<RECORD_FILE_INFO> m_results;
};
