// The monitor plan editor as the operator uses it: the name checks of saving, the stay-time
// floor, the window count and its tables, the running task left alone, and channels dropped
// from the device tree (ids only; drops from other programs refused).
#include "DeviceTreeDrag.h"
#include "MonitorPageFixture.h"

#include "plans/MonitorPlanTable.h"
#include "store/DataCenter.h"
#include "store/XMLMonitorScheme.h"
#include "widgets/MyTableItem.h"
#include "widgets/PictureButton.h"

#include "ui_MonitorPlanWidget.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabBar>
#include <QtTest>

namespace {
void SetText(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    // Key events exist for ASCII only; other text arrives as an input method would insert it.
    bool ascii = true;
    for (QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        QTest::keyClicks(edit, text);
    else
        edit->insert(text);
}

void ChooseWindowCount(QComboBox *combo, const QString &count)
{
    combo->setCurrentIndex(combo->findText(count));
}
} // namespace

class TestGuiMonitorEditor : public QObject
{
    Q_OBJECT
    MonitorPageFixture f;

private slots:
    void init()
    {
        QVERIFY(f.setUp());
        f.seed->AddTask("Hall", 4,
                        {{{f.cam, 0, 10}}, {{f.cam, 1, 15}}, {{f.gate, 0, 20}}, {{f.gate, 1, 25}}});
        QVERIFY(f.seed->Save());
    }
    void cleanup() { f.tearDown(); }

    // Saving a new task: names of 1 to 63 characters pass, 64 and empty are refused, and so is
    // the name of a stored task.
    void saveNewTaskName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("63 characters") << QString(63, QLatin1Char('n')) << QString();
        QTest::newRow("64 characters")
            << QString(64, QLatin1Char('n')) << "Tip.Task name is empty or longer than 64!";
        QTest::newRow("empty") << QString() << "Tip.Task name is empty or longer than 64!";
        QTest::newRow("63 characters, 126 bytes")
            << QString(63, QChar(0x00e9)) << "Tip.Task name is empty or longer than 64!";
        QTest::newRow("duplicate") << "Hall"
                                   << "Tip.This task has exits!";
    }
    void saveNewTaskName()
    {
        QFETCH(QString, name);
        QFETCH(QString, prompt);
        MonitorPages pages;
        QVERIFY(pages.show());
        Ui::CMonitorPlanWidget *ui = pages.editor->Form();
        QTest::mouseClick(pages.list->AddButton(), Qt::LeftButton);
        QVERIFY(pages.editor->isEnabled());
        QCOMPARE(ui->TaskNameEdit->text(), MonitorPageFixture::Tr("New MonitorTask"));
        QVERIFY(ui->TaskNameEdit->isEnabled());
        SetText(ui->TaskNameEdit, name);
        const QByteArray before = f.seed->FileText();
        QTest::mouseClick(ui->OKBtn, Qt::LeftButton);
        if (prompt.isEmpty()) {
            QCOMPARE(f.prompts->count(), 0);
            QCOMPARE(MonitorSchemeSeed::TaskNames(), (QStringList{"Hall", name}));
            QCOMPARE(pages.list->Item(1)->Label(), name);
            QCOMPARE(
                PostedNotices::Take(),
                QStringList{MonitorPageFixture::Tr("Tip.Add new monitor task") + "[" + name + "]"});
            QVERIFY(!pages.editor->IsNewTask());
        } else {
            QCOMPARE(f.promptTexts(),
                     QStringList{MonitorPageFixture::Tr(prompt.toLatin1().constData())});
            QCOMPARE(MonitorSchemeSeed::TaskNames(), QStringList{"Hall"});
            QCOMPARE(f.seed->FileText(), before);
            QCOMPARE(PostedNotices::Take(), QStringList());
        }
    }

    // A stored task keeps its name; its window count and channels are shown.
    void storedTaskLoaded()
    {
        MonitorPages pages;
        QVERIFY(pages.show());
        Ui::CMonitorPlanWidget *ui = pages.editor->Form();
        pages.list->SetCurrentItem(0);
        QVERIFY(pages.editor->isEnabled());
        QCOMPARE(ui->TaskNameEdit->text(), QStringLiteral("Hall"));
        QVERIFY(!ui->TaskNameEdit->isEnabled());
        QCOMPARE(ui->WndNumComboBox->currentText(), QStringLiteral("4"));
        QCOMPARE(pages.editor->TabBar()->count(), 5);
        QCOMPARE(pages.editor->CurrentView(), static_cast<QWidget *>(pages.editor->WindowList()));
        QCOMPARE(pages.editor->Table(2)->Rows(),
                 (QList<QStringList>{{QString::number(f.cam), "Cam", "2", "15", "1"}}));
        QTest::mouseClick(ui->OKBtn, Qt::LeftButton);
        QCOMPARE(f.prompts->count(), 0);
        QCOMPARE(PostedNotices::Take(),
                 QStringList{MonitorPageFixture::Tr("Tip.Edit monitor task") + "[Hall]"});
    }

    // Under a minute the seconds cannot go below 10; with a minute they may be 0.
    void stayTimeFloor()
    {
        MonitorPages pages;
        QVERIFY(pages.show());
        pages.list->SetCurrentItem(0);
        Ui::CMonitorPlanWidget *ui = pages.editor->Form();
        QCOMPARE(ui->secSpin->minimum(), 10);
        QCOMPARE(pages.editor->StayTimeText(), QStringLiteral("10"));
        ui->minSpin->setFocus();
        ui->minSpin->setValue(1);
        emit ui->minSpin->editingFinished();
        ui->secSpin->setValue(0);
        QCOMPARE(ui->secSpin->value(), 0);
        QCOMPARE(pages.editor->StayTimeText(), QStringLiteral("60"));
        ui->minSpin->setValue(0);
        emit ui->minSpin->editingFinished();
        QCOMPARE(ui->secSpin->value(), 10);
        QCOMPARE(pages.editor->StayTimeText(), QStringLiteral("10"));
    }

    // 4 -> 1 -> 4 without touching a row shows windows 2 to 4 as before; a row change while the
    // count is 1 drops them from the working task.
    void windowCountAndRows()
    {
        MonitorPages pages;
        QVERIFY(pages.show());
        pages.list->SetCurrentItem(0);
        Ui::CMonitorPlanWidget *ui = pages.editor->Form();
        XMLTask *task = pages.editor->Task();
        ChooseWindowCount(ui->WndNumComboBox, "1");
        QCOMPARE(pages.editor->TabBar()->count(), 2);
        ChooseWindowCount(ui->WndNumComboBox, "4");
        QCOMPARE(pages.editor->TabBar()->count(), 5);
        QCOMPARE(pages.editor->Table(3)->Rows().size(), 1);
        // The window list names every window alike, the first one too.
        QStringList names;
        for (CMyTableItem *item : pages.editor->WindowList()->Items())
            names << item->GetTexts().value(0);
        QCOMPARE(names, (QStringList{"Window 1", "Window 2", "Window 3", "Window 4"}));

        ChooseWindowCount(ui->WndNumComboBox, "1");
        pages.editor->TabBar()->setCurrentIndex(1);
        CMonitorPlanTable *first = pages.editor->Table(1);
        QCOMPARE(pages.editor->CurrentView(), static_cast<QWidget *>(first));
        QTRY_VERIFY(first->isVisible());
        CMyTableItem *row = first->Items().first();
        QTest::mouseClick(row->DeleteButton(), Qt::LeftButton);
        QCOMPARE(first->Rows().size(), 0);
        QCOMPARE(task->GetWindowCount(), 1);
        QCOMPARE(task->GetWindow(0)->ChannelCount(), 0);
        ChooseWindowCount(ui->WndNumComboBox, "4");
        QCOMPARE(pages.editor->Table(3)->Rows().size(), 0);
    }

    // The running task: its rows cannot be removed, and saving it prompts and writes nothing.
    void runningTaskLeftAlone()
    {
        MonitorPageFixture::SetRunning("Hall");
        MonitorPages pages;
        QVERIFY(pages.show());
        pages.list->SetCurrentItem(0);
        QVERIFY(!pages.editor->IsTaskEditable());
        const QByteArray before = f.seed->FileText();
        pages.editor->TabBar()->setCurrentIndex(1);
        CMonitorPlanTable *first = pages.editor->Table(1);
        QTRY_VERIFY(first->isVisible());
        QTest::mouseClick(first->Items().first()->DeleteButton(), Qt::LeftButton);
        QCOMPARE(first->Rows().size(), 1);
        DeviceTreeDrag::DropFromOutside(first, DeviceTreeDrag::Channels(f.cam, {5}));
        QCOMPARE(first->Rows().size(), 1);
        QTest::mouseClick(pages.editor->Form()->OKBtn, Qt::LeftButton);
        const QString stop = MonitorPageFixture::Tr("Tip.Please first stop the task!");
        QCOMPARE(f.promptTexts(), (QStringList{stop, stop, stop}));
        QCOMPARE(f.seed->FileText(), before);
        QCOMPARE(PostedNotices::Take(), QStringList());
    }

    // Three channels dropped at once: three rows in drag order, each with the stay time and
    // stream type shown then, and the working task's window rebuilt.
    void dropThreeChannels()
    {
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            QSKIP("the offscreen platform ends every drag at once");
        MonitorPages pages;
        QVERIFY(pages.show());
        QTest::mouseClick(pages.list->AddButton(), Qt::LeftButton);
        Ui::CMonitorPlanWidget *ui = pages.editor->Form();
        ui->secSpin->setValue(30);
        ui->StreamTypeComboBox->setCurrentIndex(1);
        pages.editor->TabBar()->setCurrentIndex(1);
        CMonitorPlanTable *first = pages.editor->Table(1);
        QTRY_VERIFY(first->isVisible());
        QSignalSpy changed(first, &CMonitorPlanTable::sig_itemChanged);
        QVERIFY(DeviceTreeDrag::DropDuringDrag(first, DeviceTreeDrag::Channels(f.cam, {2, 0, 1})));
        QCOMPARE(changed.count(), 3);
        const QString id = QString::number(f.cam);
        QCOMPARE(first->Rows(), (QList<QStringList>{{id, "Cam", "3", "30", "2"},
                                                    {id, "Cam", "1", "30", "2"},
                                                    {id, "Cam", "2", "30", "2"}}));
        XMLWindow *window = pages.editor->Task()->GetWindow(0);
        QCOMPARE(window->ChannelCount(), 3);
        QCOMPARE(window->Channels().front()->no, 2);
        QCOMPARE(window->Channels().front()->timeSpan, 30);
        QCOMPARE(window->Channels().front()->subStream, 2);
        // Later changes in the editor leave the rows as they were.
        ui->secSpin->setValue(40);
        QCOMPARE(first->Rows().first().at(3), QStringLiteral("30"));
    }

    // Drag data from another program (no drag of this one running) adds nothing.
    void dropFromAnotherProgramRefused()
    {
        MonitorPages pages;
        QVERIFY(pages.show());
        QTest::mouseClick(pages.list->AddButton(), Qt::LeftButton);
        pages.editor->TabBar()->setCurrentIndex(1);
        CMonitorPlanTable *first = pages.editor->Table(1);
        QSignalSpy changed(first, &CMonitorPlanTable::sig_itemChanged);
        QVERIFY(
            !DeviceTreeDrag::DropFromOutside(first, DeviceTreeDrag::Channels(f.cam, {0, 1, 2})));
        QCOMPARE(first->Rows().size(), 0);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(f.prompts->count(), 0);
    }
};

QTEST_MAIN(TestGuiMonitorEditor)
#include "tst_gui_monitor_editor.moc"
