#include "plans/MonitorTaskList.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"
#include "app/OperationLog.h"
#include "plans/MonitorNotice.h"
#include "store/DataCenter.h"
#include "store/XMLMonitorScheme.h"
#include "widgets/MyListItem.h"
#include "widgets/PushButton.h"
#include "widgets/TipsDlg.h"

#include <QResizeEvent>

namespace {
QString Tr(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}

// Role of a row's data under which the row names its working task (inside the process only).
constexpr int kWorkingTaskRole = Qt::UserRole + 44;
} // namespace

CMonitorTaskList::CMonitorTaskList(QWidget *parent) : CListManageBase(parent)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_addButton->setToolTip(
        CInitLanguage::GetInstance()->Translate(QStringLiteral("Hint.Add a tour plan")));
    XMLMonitorScheme *scheme = CDataCenter::GetInstance()->GetMonitorScheme();
    for (XMLTask *stored = scheme->GetFirstTask(); stored; stored = scheme->GetNextTask()) {
        XMLTask *task = new XMLTask(-1, "", 0);
        task->CopyFrom(stored);
        AddTaskRow(QString::fromUtf8(stored->GetName()), task);
    }
}

CMonitorTaskList::~CMonitorTaskList()
{
    CORVANE_ASSERT_GUI_THREAD();
    qDeleteAll(m_tasks);
}

CMyListItem *CMonitorTaskList::AddTaskRow(const QString &text, XMLTask *task)
{
    CMyListItem *row = CListManageBase::CreateItem(text);
    // The close cross deletes through this list's rules, not the plain removal.
    disconnect(row, &CMyListItem::close, this, &CMyCtrlList::removeItem);
    connect(row, &CMyListItem::close, this, &CMonitorTaskList::removeItem, Qt::UniqueConnection);
    row->SetData(kWorkingTaskRole, QVariant::fromValue(static_cast<void *>(task)));
    m_tasks.insert(row, task);
    return row;
}

CMyListItem *CMonitorTaskList::CreateItem(const QString &text)
{
    CORVANE_ASSERT_GUI_THREAD();
    XMLTask *task = new XMLTask(-1, Tr("Monitor.New Task").toUtf8().constData(), 0);
    task->SetWindowCount(1);
    return AddTaskRow(text, task);
}

XMLTask *CMonitorTaskList::WorkingTask(const CMyListItem *row) const
{
    return m_tasks.value(row, nullptr);
}

XMLTask *CMonitorTaskList::WorkingTaskOf(const CMyListItem *row)
{
    return row ? static_cast<XMLTask *>(row->Data(kWorkingTaskRole).value<void *>()) : nullptr;
}

void CMonitorTaskList::showEvent(QShowEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    CListManageBase::showEvent(event);
    // The rows built before the first showing get their places only now: the add button
    // goes under the last of them once the layout has run.
    QMetaObject::invokeMethod(
        this,
        [this] {
            QResizeEvent resize(size(), size());
            resizeEvent(&resize);
        },
        Qt::QueuedConnection);
}

void CMonitorTaskList::setCurrentItemText(const QString &text)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (CMyListItem *row = CurrentItem())
        row->SetText(text);
}

void CMonitorTaskList::removeItem(CMyListItem *row)
{
    CORVANE_ASSERT_GUI_THREAD();
    const int index = IndexOf(row);
    if (!row || index < 0)
        return;
    XMLTask *task = m_tasks.value(row, nullptr);
    if (task) {
        CGlobalContext *context = CGlobalContext::GetInstance();
        if (task->GetID() != -1 && context->m_nProjectRunning == 1 &&
            context->m_strProjectName == QByteArray(task->GetName())) {
            TipsDlg(this).ShowMessage(Tr("Tip.Please first stop the task!"), Tr("System.Prompt"),
                                      true, 0);
            return;
        }
        if (task->GetID() != -1) {
            const int32_t id = task->GetID();
            if (!ChangeMonitorScheme([id](XMLMonitorScheme *scheme) { scheme->RemoveTask(id); })) {
                // The task stays stored, so its row stays too.
                TipsDlg(this).ShowMessage(Tr("Tip.Save monitor task failed!"), Tr("System.Prompt"),
                                          true, 0);
                return;
            }
            PostOperationLog(Tr("Tip.Del monitor task") +
                             QStringLiteral("[%1]").arg(QString::fromUtf8(task->GetName())));
        }
        m_tasks.remove(row);
        row->SetData(kWorkingTaskRole, QVariant());
        delete task;
    }
    RemoveItemAt(index);
}

void CMonitorTaskList::onSaveTasks()
{
    CORVANE_ASSERT_GUI_THREAD();
    CGlobalContext *context = CGlobalContext::GetInstance();
    const bool running = context->m_nProjectRunning == 1 && !context->m_strProjectName.isEmpty();
    QList<XMLTask *> added; // working tasks that took a new id from this save
    const bool saved = ChangeMonitorScheme([&](XMLMonitorScheme *scheme) {
        XMLTask *stored = scheme->GetFirstTask();
        for (int i = 0; i < Count(); ++i) {
            XMLTask *task = m_tasks.value(Item(i), nullptr);
            if (!task)
                continue;
            if (stored) {
                // Rows and stored tasks keep the same positions; a pair that does not match is
                // left as it is, and so is the task that is running.
                if (stored->GetID() == task->GetID() &&
                    !(running && context->m_strProjectName == QByteArray(stored->GetName())))
                    stored->CopyFrom(task);
                stored = scheme->GetNextTask();
                continue;
            }
            XMLTask *copy = task->Clone();
            if (scheme->AddTask(copy) == 0) {
                task->SetID(copy->GetID());
                added.append(task);
            } else {
                delete copy;
            }
        }
    });
    if (saved)
        return;
    // Not stored after all: those rows stay new tasks.
    for (XMLTask *task : std::as_const(added))
        task->SetID(-1);
    TipsDlg(this).ShowMessage(Tr("Tip.Save monitor task failed!"), Tr("System.Prompt"), true, 0);
}
