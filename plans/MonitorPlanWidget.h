#pragma once
// The editor of monitor tasks (the right-hand page of the tour plan module): the name, the
// window count and, per window, the ordered channels the tour visits, each with its stay time
// and stream type. It edits the working task of the task list's current row in place; channels
// come by dragging device-tree rows onto a window's table. Saving stores the task in the
// monitor scheme and its file; saving all then lets the list write every row. GUI thread only.
#include <QList>
#include <QWidget>

class CMonitorPlanTable;
class CMyCtrlTable;
class CMyListItem;
class CMyTableItem;
class QSortFilterProxyModel;
class QTabBar;
class XMLTask;

namespace Ui {
class CMonitorPlanWidget;
}

class CMonitorPlanWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CMonitorPlanWidget(QWidget *parent = nullptr);
    ~CMonitorPlanWidget() override;

    // What a channel dropped now takes: the stay time in seconds as text, the stream type
    // (1 main, 2 sub).
    QString StayTimeText() const;
    int StreamType() const;

    // For the pages that host the editor and for tests.
    Ui::CMonitorPlanWidget *Form() const { return m_pUi; }
    QTabBar *TabBar() const { return m_pTabBar; }
    CMyCtrlTable *WindowList() const { return m_pWndList; }
    // Window table n (from 1); null when not made yet.
    CMonitorPlanTable *Table(int number) const;
    QWidget *CurrentView() const { return m_pCurrentView; }
    XMLTask *Task() const { return m_pTask; }
    bool IsNewTask() const { return m_bNewTask; }
    int WindowCount() const { return m_nWndCount; }
    bool IsTaskEditable() const { return m_bEditable; }

signals:
    void taskNameChanged(const QString &name);
    void saveAll();

public slots:
    void newTaskCreated();
    void changeCurrentTask(CMyListItem *row);
    void changeWndNum(const QString &text);
    void changeCurrentWnd(int tab);
    void onHourMinSpanEdited();
    void slot_tableWndShow(CMonitorPlanTable *table);
    void slot_updateTempTask();
    bool on_OKBtn_clicked();
    void on_saveAllBtn_clicked();
    void on_clearBtn_clicked();
    void RefreshAllPlanTable();

private:
    void ApplyStyle();
    void Retranslate();
    CMonitorPlanTable *CreateWindowTable(int number, const QString &rowText);
    void RefillTables(int count);
    void ClearTable(CMonitorPlanTable *table);
    void ResetToNewTask();
    bool IsRunningTask(const XMLTask *task) const;

    Ui::CMonitorPlanWidget *m_pUi;
    QTabBar *m_pTabBar = nullptr;
    CMyCtrlTable *m_pWndList = nullptr;
    QList<CMonitorPlanTable *> m_tables; // window n at n-1
    QList<int> m_wndRowIds;              // window n's row of the window list at n-1
    QWidget *m_pCurrentView = nullptr;
    QSortFilterProxyModel *m_pProxy = nullptr;
    XMLTask *m_pTask = nullptr; // the list row's, not owned
    bool m_bNewTask = true;
    int m_nWndCount = 1;
    bool m_bEditable = true;
};
