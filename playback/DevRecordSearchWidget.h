#pragma once
// The "device record" page of the playback window: a tree of the online devices with a check
// box per channel, a day, a start and an end time, recordings or pictures and a record type. A
// search sends one record query per chosen channel, one after the other: the next query goes
// out only once the playback window has handled the reply of the previous one (StartNextQuery),
// and the search button is enabled again after the last. Queries and their results live in the
// playback registry under their ids; the page drops the previous search's results when a new
// search starts.
//
// Threads: GUI thread only. The playback window hands the query replies over to the GUI thread
// before it calls StartNextQuery, GetQueryId or EnableSearch, so the query list, the current
// index and the current id are never touched by two threads.
#include "OvrelSDKRecord.h"
#include "app/PlaybackRegistry.h"
#include "playback/RecordSearchTree.h"

#include <QDateTime>
#include <QMutex>
#include <QWidget>

#include <map>
#include <vector>

namespace Ui {
class CDevRecordSearchWidget;
}
class CPlaybackHandle;
class QButtonGroup;
class QCheckBox;
class QTreeWidgetItem;

// One chosen channel, in the order the channels were checked.
struct CHECKED_CHANNEL
{
    int deviceId = 0;
    int channel = 0; // 0-based
    QTreeWidgetItem *node = nullptr;
    QCheckBox *box = nullptr;
};

class CDevRecordSearchWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxChannels = 4;
    static constexpr int kMaxResults = 1024;

    // The record queries go through the playback controller given.
    explicit CDevRecordSearchWidget(CPlaybackHandle *playback, QWidget *parent = nullptr);
    ~CDevRecordSearchWidget() override;

    // Adds the device's node (and its group chain) unless its group node has it already.
    void InsertDevice(long deviceId);
    // Removes the device's node and every group node left empty by it (never the root).
    void RemoveDevice(long deviceId, long groupId);

    // The channels to play by time from hour:minute:second of the chosen day; fills up to four
    // records (window fields and session id left to the caller) and returns how many. multi is
    // true when more than one was filled.
    int GetTimePlayItems(TIME_PLAY_INFO items[kMaxChannels], int hour, int minute, int second,
                         bool &multi);
    // After the playback window handled the reply of the current query: the next channel's
    // query, or the search button enabled again after the last.
    void StartNextQuery();
    // The id of query index of the list; 0 out of range, except (not strict, empty list): the
    // single query's id.
    int GetQueryId(int index, bool strict) const;
    int CurrentQueryId() const { return m_nCurQueryId; }
    // The number of queries of the running search (1 for a single-channel one), and whether
    // the current query is its last.
    int QueryCount() const { return m_bMulti ? int(m_queryList.size()) : 1; }
    bool IsLastQuery() const { return !m_bMulti || size_t(m_nCurIndex) + 1 >= m_queryList.size(); }
    void EnableSearch(bool enable);

    // Tests and the gallery.
    QTreeWidgetItem *FindDeviceNode(long deviceId) const;
    QTreeWidgetItem *ChannelNode(long deviceId, int channel) const;
    QCheckBox *ChannelBox(long deviceId, int channel) const;
    QTreeWidgetItem *RootNode() const { return m_tree.Root(); }
    int RecordType() const { return m_nRecordType; }
    QList<CHECKED_CHANNEL> CheckedChannels() const;

signals:
    void sig_EnableSearch(bool enable);
    void sig_PlayeMode(int index);
    void sig_PlayeMode();
    void sig_Searched(long deviceId, int channel, QString span, int source);
    void sig_MultiChecked(bool multi);
    void sig_ClearResult();
    void sig_chanelListChange(long deviceId, int channel, QDateTime start, QDateTime end,
                              int queryId);
    void sig_showSearchResult();

public slots:
    void slot_btnSearch();
    void slot_OnChangeType(int index);
    void slot_refreshChannel(QTreeWidgetItem *deviceNode);
    void slot_MultiChecked(bool on);
    void slot_btnRecordOrPic(int id);
    void slot_chanelListChange(QTreeWidgetItem *node);
    void slot_OnClickTree(QTreeWidgetItem *node, int column);
    void slot_OnCheckBox(bool checked);
    void slot_ShowLastQueryResult();

private:
    void TranslateTexts();
    void RemoveNode(QTreeWidgetItem *node, bool deleteIt);
    void ForgetDevice(long deviceId);
    // The choice step of a click on a channel (lock held); true: show the channel's result.
    bool ChooseChannel(QTreeWidgetItem *node, QCheckBox *box);

    void DropResults();
    bool ReadSpan();
    bool BuildMultiQueries();
    bool BuildSingleQuery();
    void StartQuery(int index);
    void EmitChannelResult(long deviceId, int channel);
    static void ShowTip(const QString &key);

    CPlaybackHandle *m_playback;
    Ui::CDevRecordSearchWidget *m_pUi;
    QMutex m_lock; // around the checked-channel list while a click changes it
    QDateTime m_startTime;
    QDateTime m_endTime;
    CRecordSearchTree m_tree;
    int m_nRecordType = 0;
    bool m_bMulti = false;
    int m_nCurQueryId = 0;
    int m_nPictureMode = 0;
    RECORD_QUERY m_singleQuery{};
    int m_nCurIndex = 0;
    std::vector<RECORD_QUERY> m_queryList;
    QList<CHECKED_CHANNEL *> m_checkedChannels;
    struct BoxTarget
    {
        long deviceId;
        QTreeWidgetItem *node;
    };
    std::map<QCheckBox *, BoxTarget> m_boxes;
    QButtonGroup *m_pRadioGroup = nullptr;
};
