// The monitor task list as the operator uses it: deleting rows with their close crosses (the
// running task refused, stored tasks removed from the scheme file and logged, new rows without
// a trace) and saving every working task into the scheme; saves that cannot be written change
// nothing; the running task keeps its channels.
#include "MonitorPageFixture.h"
#include "UnwritableFolder.h"

#include "store/DataCenter.h"
#include "store/XMLMonitorScheme.h"

#include "ui_MonitorPlanWidget.h"

#include <QLineEdit>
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
        QCOMPARE(f.promptTexts(),
                 QStringList{MonitorPageFixture::Tr("Tip.Please first stop the task!")});
        QCOMPARE(pages.list->Count(), 2);
        QCOMPARE(f.seed->FileText(), before);
        QCOMPARE(PostedNotices::Take(), QStringList());

        MonitorPageFixture::SetRunning(QByteArray());
        QVERIFY(pages.closeRow(0));
        QCOMPARE(pages.list->Count(), 1);
        QCOMPARE(pages.list->Item(0)->Label(), QStringLiteral("Gate"));
        QCOMPARE(MonitorSchemeSeed::TaskNames(), QStringList{"Gate"});
        QVERIFY(!f.seed->FileText().contains("Hall"));
        QCOMPARE(PostedNotices::Take(), QStringList{MonitorPageFixture::Tr("Tip.Del monitor task") +
                                                    QStringLiteral("[Hall]")});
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
        pages.list->WorkingTask(pages.list->Item(0))
            ->GetWindow(0)
            ->AddChannel(int32_t(f.gate), 3, 2, 30, 0);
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

    // A save the folder cannot take: one prompt, and the rows, the scheme in memory and the
    // file stay as they were; the same action works once the folder can be written again
    // (so nothing half-done was left behind in memory).
    void failedSaveChangesNothing_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("delete a stored task") << "delete";
        QTest::newRow("save a new task") << "saveNew";
        QTest::newRow("save a stored task") << "saveStored";
        QTest::newRow("save all rows") << "saveRows";
    }
    void failedSaveChangesNothing()
    {
        QFETCH(QString, action);
        MonitorPages pages;
        QVERIFY(pages.show());
        const QByteArray before = f.seed->FileText();
        const int idCreator = CDataCenter::GetInstance()->GetMonitorScheme()->GetIdCreator();
        QLineEdit *name = pages.editor->Form()->TaskNameEdit;
        if (action == "saveNew") {
            QTest::mouseClick(pages.list->AddButton(), Qt::LeftButton);
            name->selectAll();
            QTest::keyClicks(name, "Yard");
        } else if (action == "saveStored") {
            pages.list->SetCurrentItem(0);
        } else if (action == "saveRows") {
            QTest::mouseClick(pages.list->AddButton(), Qt::LeftButton);
            pages.list->WorkingTask(pages.list->Item(2))->SetName("Yard");
        }
        auto act = [&] {
            if (action == "delete")
                QVERIFY(pages.closeRow(1));
            else if (action == "saveRows")
                pages.list->onSaveTasks();
            else
                QTest::mouseClick(pages.editor->Form()->OKBtn, Qt::LeftButton);
        };
        {
            UnwritableFolder blocked(f.store.Dir());
            QVERIFY(blocked.isValid());
            act();
            QCOMPARE(f.promptTexts(),
                     QStringList{MonitorPageFixture::Tr("Tip.Save monitor task failed!")});
            QCOMPARE(MonitorSchemeSeed::TaskNames(), (QStringList{"Hall", "Gate"}));
            QCOMPARE(CDataCenter::GetInstance()->GetMonitorScheme()->GetIdCreator(), idCreator);
            QCOMPARE(PostedNotices::Take(), QStringList());
            QCOMPARE(pages.list->Item(0)->Label(), QStringLiteral("Hall"));
            QCOMPARE(pages.list->Item(1)->Label(), QStringLiteral("Gate"));
            if (action == "saveNew" || action == "saveRows") {
                QCOMPARE(pages.list->Count(), 3);
                QCOMPARE(pages.list->WorkingTask(pages.list->Item(2))->GetID(), -1);
                QCOMPARE(pages.list->Item(2)->Label(), MonitorPageFixture::Tr("List.new Item"));
            } else {
                QCOMPARE(pages.list->Count(), 2);
            }
        }
        QCOMPARE(f.seed->FileText(), before);

        f.prompts->clear();
        act();
        QCOMPARE(f.prompts->count(), 0);
        if (action == "delete") {
            QCOMPARE(MonitorSchemeSeed::TaskNames(), QStringList{"Hall"});
            QVERIFY(!f.seed->FileText().contains("Gate"));
        } else if (action == "saveStored") {
            QCOMPARE(PostedNotices::Take(),
                     QStringList{MonitorPageFixture::Tr("Tip.Edit monitor task") +
                                 QStringLiteral("[Hall]")});
        } else {
            QCOMPARE(MonitorSchemeSeed::TaskNames(), (QStringList{"Hall", "Gate", "Yard"}));
            QCOMPARE(pages.list->WorkingTask(pages.list->Item(2))->GetID(), idCreator + 1);
        }
    }

    // The running task: Clear is refused like its other edits, Save is refused before anything
    // is stored, and a later save of another change (deleting another task) still writes the
    // running task with all its channels.
    void runningTaskKeepsItsChannels()
    {
        MonitorPageFixture::SetRunning("Hall");
        MonitorPages pages;
        QVERIFY(pages.show());
        pages.list->SetCurrentItem(0);
        const QString stop = MonitorPageFixture::Tr("Tip.Please first stop the task!");
        QTest::mouseClick(pages.editor->Form()->clearBtn, Qt::LeftButton);
        QTest::mouseClick(pages.editor->Form()->OKBtn, Qt::LeftButton);
        QCOMPARE(f.promptTexts(), (QStringList{stop, stop}));
        QCOMPARE(pages.list->WorkingTask(pages.list->Item(0))->GetWindow(0)->ChannelCount(), 1);

        QVERIFY(pages.closeRow(1));
        QCOMPARE(MonitorSchemeSeed::TaskNames(), QStringList{"Hall"});
        XMLMonitorScheme reread;
        QCOMPARE(reread.LoadFile(f.seed->Path().toUtf8().constData()), 0);
        XMLTask *hall = reread.FindTaskByName("Hall");
        QVERIFY(hall);
        QCOMPARE(hall->GetWindow(0)->ChannelCount(), 1);
        QCOMPARE(hall->GetWindow(0)->Channels().front()->id, int32_t(f.cam));
    }
};

QTEST_MAIN(TestGuiMonitorTaskList)
#include "tst_gui_monitor_tasklist.moc"
