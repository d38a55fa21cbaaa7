// Starting and stopping a monitor task from a tool button: the button shows whether a task runs;
// pressing it while a task runs stops it, otherwise it offers the user's tasks in a menu.
#include "mainwindow/MainWidget.h"

#include "app/GlobalContext.h"
#include "app/ThreadCheck.h"
#include "mainwindow/TourPlanList.h"
#include "store/DataCenter.h"
#include "store/XMLMonitorScheme.h"
#include "widgets/MyToolButton.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

namespace {

XMLTask *TaskAt(int index)
{
    XMLMonitorScheme *scheme = CDataCenter::GetInstance()->GetMonitorScheme();
    XMLTask *task = index >= 0 ? scheme->GetFirstTask() : nullptr;
    for (int i = 0; task && i < index; ++i)
        task = scheme->GetNextTask();
    return task;
}

} // namespace

void CMainWidget::slot_TourTaskChanged(CMyToolButton *button)
{
    CORVANE_ASSERT_GUI_THREAD();
    // Starting and stopping monitor tasks both need the monitor-plan right.
    if (!button || !CDataCenter::GetInstance()->HasRight(RightMonitorPlan))
        return;
    CGlobalContext *context = CGlobalContext::GetInstance();
    if (button->isChecked()) {
        if (CTourPlanList::TaskRunner().stop)
            CTourPlanList::TaskRunner().stop();
        context->m_nProjectRunning = 0;
        context->m_strProjectName.clear();
        button->setChecked(false);
        return;
    }

    // The menu belongs to the button so that the chosen action can find the button to check.
    QMenu *menu = new QMenu(button);
    XMLMonitorScheme *scheme = CDataCenter::GetInstance()->GetMonitorScheme();
    int index = 0;
    for (XMLTask *task = scheme->GetFirstTask(); task; task = scheme->GetNextTask(), ++index) {
        QAction *action = menu->addAction(QString::fromUtf8(task->GetName()));
        action->setData(index);
    }
    if (!menu->actions().isEmpty()) {
        connect(menu, &QMenu::triggered, this, &CMainWidget::slot_MenuTrigger);
        menu->exec(QCursor::pos());
    }
    // One menu per press: without this every press would leave another menu on the button.
    menu->deleteLater();
}

void CMainWidget::slot_MenuTrigger(QAction *action)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!action || !CDataCenter::GetInstance()->HasRight(RightMonitorPlan))
        return;
    XMLTask *task = TaskAt(action->data().toInt());
    if (!task)
        return;
    QMenu *menu = qobject_cast<QMenu *>(action->parent());
    if (CMyToolButton *button = menu ? qobject_cast<CMyToolButton *>(menu->parent()) : nullptr)
        button->setChecked(true);
    if (CTourPlanList::TaskRunner().start)
        CTourPlanList::TaskRunner().start(task);
    CGlobalContext *context = CGlobalContext::GetInstance();
    context->m_nProjectRunning = 1;
    context->m_strProjectName = QByteArray(task->GetName());
}
