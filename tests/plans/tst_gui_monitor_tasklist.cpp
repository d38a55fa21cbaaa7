// The monitor task list as the operator uses it: deleting rows with their close crosses (the
// running task refused, stored tasks removed from the scheme file and logged, new rows without
// a trace) and saving every working task into the scheme.
#include "MonitorPageFixture.h"

#include "store/DataCenter.h"
#include "store/XMLMonitorScheme.h"

#include <QtTest>

class TestGuiMonitorTaskList : public QObject
{
    Q_OBJECT
    MonitorPageFixture f;

private slots:
    void init()
    {
        QVERIFY(f.setUp());
        f.seed->AddTask("Hall", 1, {{{f.cam, 0, 10}}});
        f.seed->AddTask("Gate", 4, {{{f.gate, 1, 20}}});
        QVERIFY(f.seed->Save());
    }
    void cleanup() { f.tearDown(); }

    void rowsMirrorTheScheme()
    {
        MonitorPages pages;
        QVERIFY(pages.show());
        QCOMPARE(pages.list->Count(), 2);
        QCOMPARE(pages.list->Item(0)->Label(), QStringLiteral("Hall"));
        QCOMPARE(pages.list->Item(1)->Label(), QStringLiteral("Gate"));
        QCOMPARE(pages.list->CurrentIndex(), -1);
        QVERIFY(!pages.editor->isEnabled());
    }

    // The running task stays, with a prompt, and the file does not change; once the runner is
    // stopped the same press deletes it, saves the file and logs it.
    void runningTaskNotDeleted()
    {
        MonitorPages pages;
        QVERIFY(pages.show());
        const QByteArray before = f.seed->FileText();
        MonitorPageFixture::SetRunning("Hall");
        QVERIFY(pages.closeRow(0));
        QCOMPARE(f.promptTexts(), QStringList{MonitorPageFixture::Tr("Tip.Please first stop the task!")});
        QCOMPARE(pages.list->Count(), 2);
        QCOMPARE(f.seed->FileText(), before);
        QCOMPARE(PostedNotices::Take(), QStringList());

        MonitorPageFixture::SetRunning(QByteArray());
        QVERIFY(pages.closeRow(0));
        QCOMPARE(pages.list->Count(), 1);
        QCOMPARE(pages.list->Item(0)->Label(), QStringLiteral("Gate"));
        QCOMPARE(MonitorSchemeSeed::TaskNames(), QStringList{"Gate"});
        QVERIFY(!f.seed->FileText().contains("Hall"));
        QCOMPARE(PostedNotices::Take(),
                 QStringList{MonitorPageFixture::Tr("Tip.Del monitor task") + QStringLiteral("[Hall]")});
        // The neighbour became current and fills the editor.
        QCOMPARE(pages.editor->Task(), pages.list->WorkingTask(pages.list->Item(0)));
    }

    // A row added and deleted before saving leaves no trace.
    void newRowDeletedWithoutTrace()
    {
        MonitorPages pages;
        QVERIFY(pages.show());
        const QByteArray before = f.seed->FileText();
        QTest::mouseClick(pages.list->AddButton(), Qt::LeftButton);
        QCOMPARE(pages.list->Count(), 3);
        CMyListItem *row = pages.list->Item(2);
        QCOMPARE(row->Label(), MonitorPageFixture::Tr("List.new Item"));
        QCOMPARE(pages.list->CurrentItem(), row);
        XMLTask *task = pages.list->WorkingTask(row);
        QCOMPARE(task->GetID(), -1);
        QCOMPARE(QString::fromUtf8(task->GetName()), MonitorPageFixture::Tr("Monitor.New Task"));
        QCOMPARE(task->GetWindowCount(), 1);
        QVERIFY(pages.editor->IsNewTask());

        QVERIFY(pages.closeRow(2));
        QCOMPARE(pages.list->Count(), 2);
        QCOMPARE(f.seed->FileText(), before);
        QCOMPARE(PostedNotices::Take(), QStringList());
        QCOMPARE(f.prompts->count(), 0);
    }

    // Two stored tasks and a new row: the stored ones take their working copies, the new one is
    // added once with the next id, and a second save adds nothing.
    void saveAllTwice()
    {
        MonitorPages pages;
        QVERIFY(pages.show());
        const int nextId = CDataCenter::GetInstance()->GetMonitorScheme()->GetIdCreator() + 1;
        pages.list->WorkingTask(pages.list->Item(0))->GetWindow(0)->AddChannel(int32_t(f.gate), 3, 2, 30, 0);
        QTest::mouseClick(pages.list->AddButton(), Qt::LeftButton);
        XMLTask *fresh = pages.list->WorkingTask(pages.list->Item(2));
        fresh->SetName("Yard");

        pages.list->onSaveTasks();
        QCOMPARE(MonitorSchemeSeed::TaskNames(), (QStringList{"Hall", "Gate", "Yard"}));
        QCOMPARE(fresh->GetID(), nextId);
        XMLMonitorScheme *scheme = CDataCenter::GetInstance()->GetMonitorScheme();
        QCOMPARE(scheme->GetFirstTask()->GetWindow(0)->ChannelCount(), 2);
        QVERIFY(f.seed->FileText().contains("Yard"));

        pages.list->onSaveTasks();
        QCOMPARE(MonitorSchemeSeed::TaskNames(), (QStringList{"Hall", "Gate", "Yard"}));
        QCOMPARE(f.seed->FileText().count("name=\"Yard\""), 1);
    }
};

QTEST_MAIN(TestGuiMonitorTaskList)
#include "tst_gui_monitor_tasklist.moc"
