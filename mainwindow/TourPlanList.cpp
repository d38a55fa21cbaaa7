/*
 * Shows the monitor scheme's tasks as checkable rows and starts or stops a task when its row
 * changes. Each row carries its position in the scheme, and slot_changeTourPlan walks the scheme
 * to that position to find the task. Starting and stopping go through one TourTaskRunner shared by
 * all lists, while the running task's name is kept in the global context, so a rebuilt list can
 * check the right row.
 */
#include "mainwindow/TourPlanList.h"

#include "app/GlobalContext.h"
#include "app/ThreadCheck.h"
#include "mainwindow/TourPlanListItem.h"
#include "store/DataCenter.h"
#include "store/XMLMonitorScheme.h"

namespace {
// Made at first use; either of its functions may be empty, so callers test them first.
TourTaskRunner &Runner()
{
    static TourTaskRunner runner;
    return runner;
}
} // namespace

void CTourPlanList::SetTaskRunner(TourTaskRunner runner)
{
    CORVANE_ASSERT_GUI_THREAD();
    Runner() = std::move(runner);
}

const TourTaskRunner &CTourPlanList::TaskRunner()
{
    CORVANE_ASSERT_GUI_THREAD();
    return Runner();
}

CTourPlanList::CTourPlanList(QWidget *parent) : CMyCtrlList(parent)
{}

void CTourPlanList::slot_itemUpdate()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!CDataCenter::GetInstance()->HasRight(RightMonitorPlan))
        return;
    Clear();
    Fill();
}

void CTourPlanList::Fill()
{
    CORVANE_ASSERT_GUI_THREAD();
    const QByteArray running = CGlobalContext::GetInstance()->m_strProjectName;
    XMLMonitorScheme *scheme = CDataCenter::GetInstance()->GetMonitorScheme();
    int position = 0;
    // GetNextTask takes no argument and goes on from the scheme's own place, so nothing in this
    // loop may begin another walk.
    for (XMLTask *task = scheme->GetFirstTask(); task; task = scheme->GetNextTask(), ++position) {
        CTourPlanListItem *item = new CTourPlanListItem(this);
        item->SetText(QString::fromUtf8(task->GetName()));
        item->SetChecked(!running.isEmpty() && running == task->GetName());
        item->SetData(Qt::UserRole, position);
        connect(item, &CTourPlanListItem::sig_TourChanged, this,
                &CTourPlanList::slot_changeTourPlan);
        AddItem(item);
    }
}

void CTourPlanList::StopRunningTask()
{
    if (Runner().stop)
        Runner().stop();
    // Cleared even when no stop function is set, so that the next Fill checks no row.
    CGlobalContext *context = CGlobalContext::GetInstance();
    context->m_nProjectRunning = 0;
    context->m_strProjectName.clear();
}

void CTourPlanList::slot_changeTourPlan(int position, bool on)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!on) {
        StopRunningTask();
        return;
    }
    CTourPlanListItem *chosen = nullptr;
    for (CMyListItem *row : std::as_const(m_items)) {
        CTourPlanListItem *item = qobject_cast<CTourPlanListItem *>(row);
        if (!item)
            continue;
        if (item->Data(Qt::UserRole).toInt() == position) {
            chosen = item;
            continue;
        }
        // Another checked row stands for the task still running; it is stopped before the new one
        // starts.
        if (item->IsChecked()) {
            item->SetChecked(false);
            StopRunningTask();
        }
    }

    XMLMonitorScheme *scheme = CDataCenter::GetInstance()->GetMonitorScheme();
    // Position 2 takes GetFirstTask and then two steps; a negative position, or one past the end,
    // gives null.
    XMLTask *task = position >= 0 ? scheme->GetFirstTask() : nullptr;
    for (int i = 0; task && i < position; ++i)
        task = scheme->GetNextTask();
    if (!task) {
        // The task went from the scheme since the list was built: nothing runs, and the
        // row must not say otherwise.
        if (chosen)
            chosen->SetChecked(false);
        return;
    }
    if (Runner().start)
        Runner().start(task);
    CGlobalContext *context = CGlobalContext::GetInstance();
    context->m_nProjectRunning = 1;
    context->m_strProjectName = QByteArray(task->GetName());
}
