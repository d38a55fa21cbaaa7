#pragma once
// The list of monitor tasks of the tour plan module: one row per task of the user's monitor
// scheme, each row carrying a working copy of its task that the monitor plan editor edits in
// place; an add button for new tasks and a close cross on each row to delete one. The list
// writes the working copies back into the scheme and its file, refuses to delete the task the
// monitor-task runner is running, and logs deletions. GUI thread only.
#include "widgets/ListManageBase.h"

#include <QHash>

class XMLTask;

class CMonitorTaskList : public CListManageBase
{
    Q_OBJECT
public:
    explicit CMonitorTaskList(QWidget *parent = nullptr);
    ~CMonitorTaskList() override;

    // A row with a new working task (id -1, never stored) of one empty window.
    CMyListItem *CreateItem(const QString &text) override;

    // The working task of one of the list's rows; null for none.
    XMLTask *WorkingTask(const CMyListItem *row) const;
    static XMLTask *WorkingTaskOf(const CMyListItem *row);

public slots:
    void setCurrentItemText(const QString &text);
    // Deletes the row and its task (stored tasks from the scheme and its file as well), unless
    // it is the running task.
    virtual void removeItem(CMyListItem *row);
    // Writes every working task into the scheme and saves the file.
    void onSaveTasks();

protected:
    void showEvent(QShowEvent *event) override;

private:
    CMyListItem *AddTaskRow(const QString &text, XMLTask *task);

    QHash<const CMyListItem *, XMLTask *> m_tasks;
};
