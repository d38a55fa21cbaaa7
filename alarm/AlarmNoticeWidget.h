#pragma once
// The window of received alarms and system information. Every notice of the client passes
// through it, shown or not: it keeps each one in its list, writes it to the logged-in user's
// alarm or operation log, and shows it on top of the table when the selected filter (motion,
// alarm input, video loss, other alarms, system information) matches. A click on a row marks
// the notice handled. A purge thread trims a list that reaches 500 notices to 250, handled
// notices first; the table then drops the rows of the notices it released, so it stays as
// short as the lists however long the client runs. The sixth button opens the search of the
// alarm and operation logs.
//
// Threads: GUI thread, except PurgeNoticeLists, which runs on the window's purge thread and
// touches only the two lists (under their mutexes) and the notice pool.
#include "widgets/TitleDialog.h"

#include <QColor>
#include <QList>
#include <QMutex>

#include <memory>

namespace Ui {
class AlarmNoticeWidget;
}

class CMyThread;
class QButtonGroup;
class QShowEvent;
class QTableWidgetItem;
struct NOTICE_INFO;

// The text colour of a notice nobody has handled yet (the skin's, readable on its rows).
QColor AlarmNewColor();

// A system-information notice and its text, as the list keeps it.
struct OPERATE_INFO_ITEM
{
    NOTICE_INFO *notice = nullptr;
    char text[256] = {}; // UTF-8, NUL-terminated, cut at a character boundary
};

class CAlarmNoticeWidget : public CTitleDialog
{
    Q_OBJECT

public:
    // A list that reaches this many notices starts the purge, which takes kPurgeCount off it.
    static constexpr int kPurgeThreshold = 500;
    static constexpr int kPurgeCount = 250;
    // Rows one log search shows at most.
    static constexpr int kSearchLimit = 200;
    static constexpr int kIdRole = Qt::UserRole + 1;

    enum Filter {
        FILTER_MOTION = 0,
        FILTER_ALARM_INPUT,
        FILTER_VIDEO_LOST,
        FILTER_OTHER,
        FILTER_SYSINFO,
        FILTER_SEARCH
    };

    explicit CAlarmNoticeWidget(QWidget *parent = nullptr);
    ~CAlarmNoticeWidget() override;

    // Rebuilds the user list of the log search (the administrator may search every user's logs).
    // The user page's changes reach it through the main window's page links
    // (AlarmRegistration.cpp).
    void RefreshUserList();

    // Runs on the purge thread; user is the window.
    static int PurgeNoticeLists(void *user);
    static QString AlarmTypeName(int alarmType);
    // True when an alarm of that type belongs under the filter.
    static bool FilterMatches(int filter, int alarmType);

    int Filter() const { return m_nFilter; }
    int SearchKind() const { return m_nSearchKind; }
    int ChannelKind() const { return m_nChannelKind; }
    int AlarmListCount();
    int InfoListCount();
    bool IsPurging() const;
    // Waits for a running purge to end.
    void WaitForPurge();

public slots:
    void slot_InsertOneAlarmToTalbe(long notice);
    void slot_CellClicked(int row, int column);
    void slot_ChangeBtnSelect(int filter);
    void slot_btnSearchClicked();
    void slot_btnSearchInfo(int kind);
    void slot_addDevice(long device);
    void slot_delDevice(long device, long group);
    void slot_UpDateDevice(long device);
    void slot_cmbDevChange(int index);
    void slot_cmgTypeChange(int index);
    void slot_InsertOneSysInfo(long notice, QString text);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void SetupSearchPanel();
    void AddAlarmRow(NOTICE_INFO notice);
    void AddInfoItem(NOTICE_INFO *notice, const QByteArray &utf8);
    void InsertRow(const QString &time, const QString &text, qint64 id, bool setId,
                   const QColor *color);
    // A notice that has just come: its row on top, fitted to its text.
    void InsertLiveRow(const QString &time, const QString &text, qint64 id, const QColor *color);
    void ShowFilter(int filter);
    // Takes off the table the rows of notices that the shown list no longer holds (the purge
    // has released them), so that the table holds no more than the lists; true when it took
    // any. Nothing for the log search's rows.
    bool TrimTableRows();
    // The event description of an alarm; false when the store does not know the device.
    static bool AlarmDescription(const NOTICE_INFO &notice, QString *out);
    void StartPurgeIfDue(int count);
    int SearchAlarmLogs();
    int SearchOperatorLogs();
    int FindDeviceIndex(long device) const;
    void BuildChannelList(int deviceIndex, int kind);
    static void ShowMessage(const QString &key);

    Ui::AlarmNoticeWidget *ui = nullptr;
    std::unique_ptr<CMyThread> m_purgeThread;
    QMutex m_alarmMutex;
    QList<NOTICE_INFO *> m_alarmList;
    QMutex m_infoMutex;
    QList<OPERATE_INFO_ITEM> m_infoList;
    int m_nFilter = 0;
    int m_nSearchKind = 0;
    int m_nChannelKind = 0;
    QButtonGroup *m_pFilterGroup = nullptr;
    QButtonGroup *m_pRadioGroup = nullptr;
};
