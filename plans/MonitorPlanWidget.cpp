/*
 * Edits the working task of the selected list row and stores it in the monitor scheme.
 * changeCurrentTask takes the task and fills the window tables from it; an allowed table change
 * comes back through slot_updateTempTask, which rebuilds the task's windows from the rows. Tab 0
 * shows the window list and tab n the table of window n, so tabs, m_tables and m_wndRowIds have to
 * stay in step. The scheme is left alone until on_OKBtn_clicked copies the task there, and
 * on_saveAllBtn_clicked builds on that step.
 */
#include "plans/MonitorPlanWidget.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"
#include "mainwindow/MyDeviceListModel.h"
#include "app/OperationLog.h"
#include "plans/MonitorNotice.h"
#include "plans/MonitorPlanTable.h"
#include "plans/MonitorTaskList.h"
#include "store/DataCenter.h"
#include "store/XMLMonitorScheme.h"
#include "widgets/ElidedNames.h"
#include "widgets/MyTableItem.h"
#include "widgets/PictureButtonSkin.h"
#include "widgets/TipsDlg.h"

#include "ui_MonitorPlanWidget.h"

#include <QSortFilterProxyModel>
#include <QTabBar>

namespace {

// The shared device model has no column title of its own; the editor's tree shows one.
class CDeviceTreeProxy : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return CInitLanguage::GetInstance()->Translate(QStringLiteral("Monitor.Device List"));
        return QSortFilterProxyModel::headerData(section, orientation, role);
    }
};
QString Tr(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}

// Seconds a channel stays at least while the stay time is under a minute.
constexpr int kMinimumStaySeconds = 10;
// A task name fills a 64-byte field with its terminating zero.
constexpr int kNameFieldSize = 64;

// Cells of a window table row.
enum { CELL_ID = 0, CELL_NAME, CELL_CHANNEL, CELL_STAY, CELL_STREAM };
} // namespace

// Builds window 1 up front, so Table(1) and its row in the window list exist before a task
// arrives. The button slots have no connect here: setupUi joins them by object name, so renaming a
// button or its slot breaks the link.
CMonitorPlanWidget::CMonitorPlanWidget(QWidget *parent)
    : QWidget(parent), m_pUi(new Ui::CMonitorPlanWidget)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->setupUi(this);
    m_pUi->addCameraBtn->hide();

    m_pTabBar = new QTabBar(m_pUi->widget);
    m_pTabBar->setFixedHeight(24);
    m_pTabBar->setExpanding(false);
    m_pTabBar->setUsesScrollButtons(true);
    m_pUi->tabbarLayout->addWidget(m_pTabBar);

    m_pWndList = new CMyCtrlTable(m_pUi->m_center);
    m_pWndList->SetHeaderLabels({Tr("Monitor.Window")});
    // Channels belong to a single window, so they can be dropped on a window's own table but not
    // on this list.
    m_pWndList->setAcceptDrops(false);

    m_pProxy = new CDeviceTreeProxy(this);
    m_pProxy->setDynamicSortFilter(false);
    m_pProxy->setSourceModel(CMyDeviceListModel::GetInstance());
    QTreeView *tree = m_pUi->treeView;
    tree->setModel(m_pProxy);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setDragEnabled(true);
    tree->setDragDropMode(QAbstractItemView::DragOnly);
    tree->setHeaderHidden(false);
    FitTreeNamesToView(tree);

    m_pUi->StreamTypeComboBox->addItems({Tr("Monitor.MainStram"), Tr("Monitor.SubStram")});
    m_pUi->secSpin->setValue(kMinimumStaySeconds);
    Retranslate();
    ApplyStyle();

    CMonitorPlanTable *first =
        CreateWindowTable(1, QStringLiteral("%1%2").arg(Tr("Monitor.Windows")).arg(1));
    first->hide();
    m_pTabBar->addTab(Tr("Monitor.AllWindows"));
    m_pTabBar->addTab(QStringLiteral("%1 %2").arg(Tr("Monitor.Window")).arg(1));
    m_pCurrentView = m_pWndList;
    m_pUi->centerLayout->addWidget(m_pWndList);

    // Qt 6 offers the combo's text change only through the index.
    connect(m_pUi->WndNumComboBox, &QComboBox::currentIndexChanged, this,
            [this](int index) { changeWndNum(m_pUi->WndNumComboBox->itemText(index)); });
    // Connected after the tabs are added: the first addTab already makes tab 0 current and would
    // call the slot while the views are still being set up.
    connect(m_pTabBar, &QTabBar::currentChanged, this, &CMonitorPlanWidget::changeCurrentWnd);
    connect(m_pUi->hourSpin, &QSpinBox::editingFinished, this,
            &CMonitorPlanWidget::onHourMinSpanEdited);
    connect(m_pUi->minSpin, &QSpinBox::editingFinished, this,
            &CMonitorPlanWidget::onHourMinSpanEdited);
    // Stays disabled until changeCurrentTask brings a task, since without one there is nothing to
    // edit or save.
    setEnabled(false);
}

CMonitorPlanWidget::~CMonitorPlanWidget()
{
    // The form object is no QObject, so Qt's parent ownership does not free it; the widgets it
    // points to go with their parents.
    delete m_pUi;
}

// Also resets the task name field, so calling this while a task is shown would overwrite the name
// on display. Tab, table header and window row texts are set where those are made.
void CMonitorPlanWidget::Retranslate()
{
    m_pUi->m_lbPlanName->setText(Tr("Monitor.TaskName:"));
    m_pUi->m_lbWndNum->setText(Tr("Monitor.WindowsCount:"));
    m_pUi->m_lbStreamType->setText(Tr("Monitor.StreamType:"));
    m_pUi->m_lbStayTime->setText(Tr("Monitor.StayTime:"));
    m_pUi->m_lbHour->setText(Tr("Monitor.Hour"));
    m_pUi->m_lbMinute->setText(Tr("Monitor.Minute"));
    m_pUi->m_lbSecond->setText(Tr("Monitor.Second"));
    m_pUi->addCameraBtn->setText(Tr("Monitor.AddCameras"));
    m_pUi->saveAllBtn->setText(Tr("Monitor.SaveAll"));
    m_pUi->OKBtn->setText(Tr("Monitor.SaveCurrent"));
    m_pUi->clearBtn->setText(Tr("Monitor.Clear"));
    m_pUi->TaskNameEdit->setText(Tr("New MonitorTask"));
}

void CMonitorPlanWidget::ApplyStyle()
{
    CGlobalContext *context = CGlobalContext::GetInstance();
    auto style = [context](const char *key) {
        return context->GetStyleValue(QString::fromLatin1(key), QStringLiteral("OEMStyle.conf"));
    };
    // The object name in each selector keeps the background from spreading to the child widgets.
    m_pUi->right->setStyleSheet(
        QStringLiteral("QWidget#right{%1}").arg(style("/MultiView/MAIN_BKGround")));
    m_pUi->bottom->setStyleSheet(
        QStringLiteral("QWidget#bottom{%1}").arg(style("/MultiView/TAIL_BKGround")));
    m_pUi->top->setStyleSheet(
        QStringLiteral("QWidget#top{%1}").arg(style("/MultiView/TITLE_BKGround")));
    for (QWidget *area : {m_pUi->right, m_pUi->bottom, m_pUi->top})
        area->setAttribute(Qt::WA_StyledBackground);
    for (CPictureButton *button : {m_pUi->saveAllBtn, m_pUi->OKBtn, m_pUi->clearBtn})
        ApplyButtonSkin(button, QStringLiteral("MainWig_Operate_Btn"));
    if (context->GetLeftRight() != 0) {
        m_pUi->mainLayout->removeWidget(m_pUi->right);
        m_pUi->mainLayout->insertWidget(0, m_pUi->right);
    }
}

// Makes the table of one window together with its row in the window list. The number must be
// m_tables.size() + 1, because both lists are appended to and later read at number - 1. The caller
// adds the tab.
CMonitorPlanTable *CMonitorPlanWidget::CreateWindowTable(int number, const QString &rowText)
{
    CMonitorPlanTable *table = new CMonitorPlanTable(this, this);
    table->SetHeaderLabels(
        {Tr("ID"), Tr("Device Name"), Tr("Channel No."), Tr("Stayed Time"), Tr("Stream Type")});
    table->SetWndNo(number);
    table->SetEditable(true);
    connect(table, &CMonitorPlanTable::sig_show, this, &CMonitorPlanWidget::slot_tableWndShow);
    connect(table, &CMonitorPlanTable::sig_itemChanged, this,
            &CMonitorPlanWidget::slot_updateTempTask);
    m_tables.append(table);

    CMyTableItem *row = new CMyTableItem(table, m_pWndList);
    const int id = m_pWndList->AddItem(row);
    row->SetTexts({rowText});
    // A window goes away by lowering the window count, not by deleting its row.
    row->SetDeleteButtonVisible(false);
    m_wndRowIds.append(id);
    return table;
}

// Also returns tables above the current window count, since those are kept after the count drops;
// loops over the task's windows must stop at m_nWndCount themselves.
CMonitorPlanTable *CMonitorPlanWidget::Table(int number) const
{
    return number >= 1 && number <= m_tables.size() ? m_tables.at(number - 1) : nullptr;
}

QString CMonitorPlanWidget::StayTimeText() const
{
    // For example 1 h 2 min 5 s gives 3600 + 120 + 5, so the text is "3725".
    const int seconds =
        m_pUi->hourSpin->value() * 3600 + m_pUi->minSpin->value() * 60 + m_pUi->secSpin->value();
    return QString::number(seconds);
}

int CMonitorPlanWidget::StreamType() const
{
    // Relies on the order in which the constructor fills the combo: main at index 0 gives 1, sub
    // at index 1 gives 2.
    return m_pUi->StreamTypeComboBox->currentIndex() + 1;
}

// Matches by name, not by id; a null task or an empty running name gives false. Clear and save
// test m_bNewTask first, because a name alone cannot tell an unsaved task from the running one.
bool CMonitorPlanWidget::IsRunningTask(const XMLTask *task) const
{
    CGlobalContext *context = CGlobalContext::GetInstance();
    return task && context->m_nProjectRunning == 1 && !context->m_strProjectName.isEmpty() &&
           context->m_strProjectName == QByteArray(task->GetName());
}

void CMonitorPlanWidget::newTaskCreated()
{
    CORVANE_ASSERT_GUI_THREAD();
    m_bNewTask = true;
}

void CMonitorPlanWidget::ResetToNewTask()
{
    // Must precede the combo change below: that can run changeWndNum, which refills the tables
    // from m_pTask and would bring back the former task's channels.
    m_pTask = nullptr;
    m_bNewTask = true;
    m_pUi->TaskNameEdit->setText(Tr("New MonitorTask"));
    m_pUi->TaskNameEdit->setEnabled(true);
    m_pUi->WndNumComboBox->setCurrentIndex(0);
}

void CMonitorPlanWidget::changeCurrentTask(CMyListItem *row)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!row) {
        ResetToNewTask();
        // The task pointer is already null and the task counts as new, so this neither prompts nor
        // touches the former task's channels; it only empties tables.
        on_clearBtn_clicked();
        setEnabled(false);
        return;
    }
    XMLTask *task = CMonitorTaskList::WorkingTaskOf(row);
    if (!task)
        return;
    const bool editable = !IsRunningTask(task);
    if (editable != m_bEditable) {
        m_bEditable = editable;
        RefreshAllPlanTable();
    }
    setEnabled(true);
    // Set before the combo is changed below, because its signal runs changeWndNum at once and the
    // refill there reads m_pTask.
    m_pTask = task;
    m_bNewTask = task->GetID() == -1;
    if (m_bNewTask) {
        m_nWndCount = 1;
        m_pUi->TaskNameEdit->setText(Tr("New MonitorTask"));
        m_pUi->TaskNameEdit->setEnabled(true);
        m_pUi->WndNumComboBox->setCurrentIndex(0);
    } else {
        m_nWndCount = task->GetWindowCount();
        m_pUi->TaskNameEdit->setText(QString::fromUtf8(task->GetName()));
        // A stored task keeps its name.
        m_pUi->TaskNameEdit->setEnabled(false);
        const int item = m_pUi->WndNumComboBox->findText(QString::number(task->GetWindowCount()));
        if (item >= 0)
            m_pUi->WndNumComboBox->setCurrentIndex(item);
    }
    // The combo may have kept its item: no table keeps rows of the task shown before.
    RefillTables(m_nWndCount);
    // setCurrentIndex emits nothing when tab 0 is already current, so the view is also switched by
    // a direct call.
    m_pTabBar->setCurrentIndex(0);
    changeCurrentWnd(0);
    m_pWndList->SetContentVisible(false);
}

void CMonitorPlanWidget::RefillTables(int count)
{
    for (int i = 0; i < count && i < m_tables.size(); ++i)
        m_tables.at(i)->FillFromTask(m_pTask, m_nWndCount);
}

// Makes tabs, tables and window rows match the chosen count; text that is no positive number is
// ignored. Going from 1 to 4 makes tables 2 to 4 and adds their tabs. Going on to 2 removes tabs 4
// and 3 and hides rows 3 and 2 of m_wndRowIds, but keeps the tables, so a return to 4 makes none.
void CMonitorPlanWidget::changeWndNum(const QString &text)
{
    CORVANE_ASSERT_GUI_THREAD();
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n <= 0)
        return;
    m_nWndCount = n;
    // The first tab stands for all windows and is not counted.
    const int tabs = m_pTabBar->count() - 1;
    if (tabs < n) {
        while (m_tables.size() < n) {
            const int number = int(m_tables.size()) + 1;
            CMonitorPlanTable *table = CreateWindowTable(
                number, QStringLiteral("%1 %2").arg(Tr("Monitor.Window")).arg(number));
            // CreateWindowTable leaves a table editable; without this a window added while the
            // running task is shown would accept changes.
            table->SetEditable(m_bEditable);
        }
        for (int k = tabs + 1; k <= n; ++k) {
            m_pTabBar->addTab(QStringLiteral("%1 %2").arg(Tr("Monitor.Window")).arg(k));
            m_pWndList->SetItemVisible(m_wndRowIds.at(k - 1), true);
        }
    } else {
        // Removing from the end keeps tab n on window n. If the removed tab is current, the tab
        // bar picks another and its signal switches the view.
        while (m_pTabBar->count() - 1 > n) {
            const int last = m_pTabBar->count() - 1;
            m_pTabBar->removeTab(last);
            m_pWndList->SetItemVisible(m_wndRowIds.at(last - 1), false);
        }
    }
    RefillTables(n);
}

// Keeps one view in the centre layout. A tab of 0 or below means the window list; a window without
// a table leaves the present view as it is.
void CMonitorPlanWidget::changeCurrentWnd(int tab)
{
    CORVANE_ASSERT_GUI_THREAD();
    QWidget *view = tab <= 0 ? static_cast<QWidget *>(m_pWndList) : Table(tab);
    if (!view)
        return;
    if (m_pCurrentView && m_pCurrentView != view) {
        // Taking a widget out of a layout does not hide it, so it has to be hidden as well.
        m_pCurrentView->hide();
        m_pUi->centerLayout->removeWidget(m_pCurrentView);
    }
    m_pCurrentView = view;
    if (m_pUi->centerLayout->indexOf(view) < 0)
        m_pUi->centerLayout->addWidget(view);
    view->show();
    if (m_pTabBar->currentIndex() != tab) {
        // For direct calls with another tab: unblocked, moving the tab bar would enter this slot
        // again.
        const QSignalBlocker block(m_pTabBar);
        m_pTabBar->setCurrentIndex(tab);
    }
}

// Keeps the total stay from falling below the minimum: with 1 min set, 0 s is allowed; once hours
// and minutes are both back to 0, 0 s becomes 10 s.
void CMonitorPlanWidget::onHourMinSpanEdited()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_pUi->hourSpin->value() > 0 || m_pUi->minSpin->value() > 0) {
        m_pUi->secSpin->setMinimum(0);
    } else {
        // setMinimum raises a smaller value itself.
        m_pUi->secSpin->setMinimum(kMinimumStaySeconds);
    }
}

// Refilling on show loses no edits only because slot_updateTempTask has already written each
// reported change into the task.
void CMonitorPlanWidget::slot_tableWndShow(CMonitorPlanTable *table)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (table)
        table->FillFromTask(m_pTask, m_nWndCount);
}

void CMonitorPlanWidget::slot_updateTempTask()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!m_pTask)
        return;
    // Comes before the loop, which asks the task for windows 0 to m_nWndCount - 1.
    m_pTask->SetWindowCount(m_nWndCount);
    CDataCenter *store = CDataCenter::GetInstance();
    for (int i = 0; i < m_nWndCount; ++i) {
        XMLWindow *window = m_pTask->GetWindow(i);
        CMonitorPlanTable *table = Table(i + 1);
        if (!window || !table)
            continue;
        // Each window is rebuilt whole; without clearing first, every reported change would add
        // the rows once more.
        window->ClearChannels();
        for (const QStringList &cells : table->Rows()) {
            const long device = cells.value(CELL_ID).toLong();
            if (!store->GetDevice(device))
                continue;
            // The table counts channels from 1 and the task from 0, so channel 3 is stored as 2.
            // Stream type goes before stay time, the reverse of the cell order, and both are
            // integers, so a swap would still compile.
            window->AddChannel(int32_t(device), cells.value(CELL_CHANNEL).toInt() - 1,
                               cells.value(CELL_STREAM).toInt(), cells.value(CELL_STAY).toInt(), 0);
        }
    }
}

// Empties the window in the task along with the rows; otherwise the next fill would show the
// channels again.
void CMonitorPlanWidget::ClearTable(CMonitorPlanTable *table)
{
    table->Clear();
    if (!m_pTask)
        return;
    if (XMLWindow *window = m_pTask->GetWindow(table->WndNo() - 1))
        window->ClearChannels();
}

void CMonitorPlanWidget::on_clearBtn_clicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    // The running task's tables refuse every change; Clear is one of them.
    if (!m_bNewTask && IsRunningTask(m_pTask)) {
        TipsDlg(this).ShowMessage(Tr("Tip.Please first stop the task!"), Tr("System.Prompt"), true,
                                  0);
        return;
    }
    // On the window list tab Clear covers every window up to the current count, on a window's tab
    // that window alone. The stored task changes only with a save.
    if (m_pCurrentView == m_pWndList) {
        for (int i = 1; i <= m_nWndCount; ++i) {
            if (CMonitorPlanTable *table = Table(i))
                ClearTable(table);
        }
        return;
    }
    if (CMonitorPlanTable *table = qobject_cast<CMonitorPlanTable *>(m_pCurrentView))
        ClearTable(table);
}

// Checks the name, then that the task is not running, then stores it. True only when the scheme
// was saved, which on_saveAllBtn_clicked relies on.
bool CMonitorPlanWidget::on_OKBtn_clicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!m_pTask)
        return false;
    const QString prompt = Tr("System.Prompt");
    const QString name = m_pUi->TaskNameEdit->text();
    // Both lengths count: 22 characters of 3 bytes each are 66 bytes and are refused, while 21 of
    // them take 63 and fit with the terminating zero.
    const QByteArray utf8 = name.toUtf8();
    // The name must fit its 64-byte field whole: a cut name would match or miss other names.
    if (name.isEmpty() || name.size() >= kNameFieldSize || utf8.size() >= kNameFieldSize) {
        TipsDlg(this).ShowMessage(Tr("Tip.Task name is empty or longer than 64!"), prompt, true, 0);
        return false;
    }
    XMLMonitorScheme *scheme = CDataCenter::GetInstance()->GetMonitorScheme();
    // Asked for new tasks only, as a stored task would find its own name.
    if (m_bNewTask && scheme->HasTask(utf8.constData())) {
        TipsDlg(this).ShowMessage(Tr("Tip.This task has exits!"), prompt, true, 0);
        return false;
    }
    // The running task is refused before anything is stored: its stored copy, and with it the
    // file, stays as the runner has it.
    if (!m_bNewTask && IsRunningTask(m_pTask)) {
        TipsDlg(this).ShowMessage(Tr("Tip.Please first stop the task!"), prompt, true, 0);
        return false;
    }
    int32_t newId = -1;
    bool created = true;
    const bool saved = ChangeMonitorScheme([&](XMLMonitorScheme *stored) {
        if (m_bNewTask) {
            XMLTask *copy = m_pTask->Clone();
            copy->SetName(utf8.constData());
            // The scheme keeps the copy only when AddTask returns 0; otherwise it still belongs to
            // this code and is deleted.
            if (stored->AddTask(copy) != 0) {
                delete copy;
                created = false;
                return;
            }
            newId = copy->GetID();
        } else if (XMLTask *task = stored->FindTask(m_pTask->GetID())) {
            task->CopyFrom(m_pTask);
            // Set after CopyFrom, so that the name from the field is the one that stays.
            task->SetName(utf8.constData());
        }
    });
    // Tested before the save result, so that a refused task gets its own message.
    if (!created) {
        TipsDlg(this).ShowMessage(Tr("Tip.Create task failed!"), prompt, true, 0);
        return false;
    }
    if (!saved) {
        // Nothing was stored: the row keeps its text and a new task stays new.
        TipsDlg(this).ShowMessage(Tr("Tip.Save monitor task failed!"), prompt, true, 0);
        return false;
    }
    m_pTask->SetName(utf8.constData());
    // The working task takes its id only after a successful save; with -1 kept, the next attempt
    // adds it again instead of looking for a stored one.
    if (m_bNewTask)
        m_pTask->SetID(newId);
    emit taskNameChanged(name);
    const QString action =
        m_bNewTask ? Tr("Tip.Add new monitor task") : Tr("Tip.Edit monitor task");
    PostOperationLog(action + QStringLiteral("[") + name + QStringLiteral("]"));
    // Cleared last, because the id and the log text above still depend on it.
    m_bNewTask = false;
    return true;
}

void CMonitorPlanWidget::on_saveAllBtn_clicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    // When the current task is refused or not saved, the signal is withheld and the other rows are
    // not written either.
    if (on_OKBtn_clicked())
        emit saveAll();
}

// Passes on m_bEditable without working it out again, so the caller sets it first. Tables above
// the window count are included, as they may be shown again later.
void CMonitorPlanWidget::RefreshAllPlanTable()
{
    CORVANE_ASSERT_GUI_THREAD();
    for (CMonitorPlanTable *table : std::as_const(m_tables))
        table->SetEditable(m_bEditable);
}
