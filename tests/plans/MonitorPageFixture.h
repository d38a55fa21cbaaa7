#pragma once
// The monitor-task pages on a test store: the built program's language table, a device store
// with two online devices, a monitor scheme file in the store's folder, and the prompts
// recorded instead of shown. Hosts the task list and the editor wired as the business page
// wires them.
#include "ListRowCross.h"
#include "MonitorSchemeSeed.h"
#include "PostedNotices.h"
#include "PromptRecorder.h"
#include "TestDeviceStore.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "mainwindow/MyDeviceListModel.h"
#include "plans/MonitorPlanWidget.h"
#include "plans/MonitorTaskList.h"
#include "widgets/MyListItem.h"
#include "widgets/PushButton.h"
#include "BuiltLanguage.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QTest>

#include <memory>

struct MonitorPageFixture
{
    TestDeviceStore store;
    std::unique_ptr<MonitorSchemeSeed> seed;
    std::unique_ptr<PromptRecorder> prompts;
    long cam = 0;
    long gate = 0;

    static QString Tr(const char *key)
    {
        return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
    }

    bool setUp()
    {
        if (!ReadBuiltLanguage() || !store.Open())
            return false;
        cam = store.AddOnline("Cam", 3, 7);
        gate = store.AddOnline("Gate", 3, 8);
        seed.reset(new MonitorSchemeSeed(store.Dir()));
        prompts.reset(new PromptRecorder(1));
        SetRunning(QByteArray());
        PostedNotices::Drop();
        return cam > 0 && gate > 0;
    }

    void tearDown()
    {
        SetRunning(QByteArray());
        prompts.reset();
        seed.reset();
        // The editor's device tree model read this store: the next test gets a fresh one.
        CMyDeviceListModel::ReleaseInstance();
        store.Close();
        PostedNotices::Drop();
    }

    // The running-task state as the callers of the runner leave it (empty: none runs).
    static void SetRunning(const QByteArray &name)
    {
        CGlobalContext *context = CGlobalContext::GetInstance();
        context->m_nProjectRunning = name.isEmpty() ? 0 : 1;
        context->m_strProjectName = name;
    }

    QStringList promptTexts() const
    {
        QStringList texts;
        for (const PromptRecorder::Prompt &p : prompts->prompts())
            texts << p.text;
        return texts;
    }
};

// The task list beside the editor, connected as the business page connects them.
struct MonitorPages
{
    QWidget host;
    CMonitorTaskList *list;
    CMonitorPlanWidget *editor;

    MonitorPages()
    {
        auto *layout = new QHBoxLayout(&host);
        list = new CMonitorTaskList(&host);
        list->setFixedWidth(200);
        editor = new CMonitorPlanWidget(&host);
        layout->addWidget(list);
        layout->addWidget(editor);
        QObject::connect(list, &CListManageBase::itemCreated, editor,
                         &CMonitorPlanWidget::newTaskCreated);
        QObject::connect(list, qOverload<CMyListItem *>(&CMyCtrlList::currentItemChanged), editor,
                         &CMonitorPlanWidget::changeCurrentTask);
        QObject::connect(editor, &CMonitorPlanWidget::taskNameChanged, list,
                         &CMonitorTaskList::setCurrentItemText);
        QObject::connect(editor, &CMonitorPlanWidget::saveAll, list,
                         &CMonitorTaskList::onSaveTasks);
        host.resize(1100, 560);
    }

    bool show()
    {
        host.show();
        return QTest::qWaitForWindowExposed(&host);
    }

    // Presses the close cross of a row of the list; false when the row never showed its cross.
    bool closeRow(int index) { return PressRowCross(list->Item(index)); }
};
