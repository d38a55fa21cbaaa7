// MonitorScheme.xml: tasks with windows and tours, projects with timetables; the reader's
// skipping of windows without a slot, its error results, and the in-memory operations the plan
// pages and the project runner rely on.
#include "store/XMLMonitorScheme.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// An unreadable file yields a marker with its path instead of an empty array, so a comparison
// fails with a message that names the file. Two different missing files do not compare equal
// either.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : ("<unreadable " + path.toUtf8() + ">");
}

// True only if the file opened and took each byte. A failed write reports -1, which no content
// size equals.
bool Write(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

// Flattens a window's tour into one text, each step as id:no:subStream:timeSpan:presetPos and a
// trailing space. A null window gives "none" and a window without steps gives "", so a test can
// tell a missing slot from an empty one. Walking the steps moves the window's own channel cursor.
QByteArray Steps(XMLWindow *w)
{
    QByteArray out;
    if (!w)
        return "none";
    for (XMLChannel *c = w->GetFirstChannel(); c; c = w->GetNextChannel())
        out += QByteArray::number(c->id) + ":" + QByteArray::number(c->no) + ":" +
               QByteArray::number(c->subStream) + ":" + QByteArray::number(c->timeSpan) + ":" +
               QByteArray::number(c->presetPos) + " ";
    return out;
}

} // namespace

// Qt Test runs each private slot as a test of its own. A slot ending in _data fills the table for
// the slot of the same name, which then runs once per row.
class TestMonitorScheme : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and before each data row, so a file written by one row cannot be found
    // by the next.
    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
    }

    void writesWindowsWithGapsAndReadsThemBack();
    void windowsWithoutSlotAreSkipped_data();
    void windowsWithoutSlotAreSkipped();
    void taskWithMoreWindowsThanSlots();
    void readerResults_data();
    void readerResults();
    void longNamesAreCutAtCharacterBoundary();
    void removingTaskRemovesItsEntries();
    void tourWrapsAround();
    void schemeWithoutTasksForgetsIdCreator();
    void windowCountAndCopies();

private:
    QString path(const char *name) const { return m_dir->filePath(QLatin1String(name)); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestMonitorScheme::writesWindowsWithGapsAndReadsThemBack()
{
    const QByteArray file = path("MonitorScheme.xml").toUtf8();
    XMLMonitorScheme scheme;
    // The load fails, yet the scheme keeps the path: SaveFile below takes no argument and writes
    // to this very file.
    QCOMPARE(scheme.LoadFile(file.constData()), -102); // new user: no file yet

    // Only windows 1 and 3 of four exist in memory.
    XMLTask *lobby = scheme.CreateTask("Lobby", 4);
    QCOMPARE(lobby->GetID(), 1);
    // Window numbers count from 0 in memory and from 1 in the file: XMLWindow(0) is saved as wndNO
    // 1, XMLWindow(2) as wndNO 3. A window that SetWindow accepts belongs to the task, so the test
    // does not delete it.
    XMLWindow *first = new XMLWindow(0);
    first->AddChannel(7, 0, 1, 10, -1);
    first->AddChannel(7, 1, 0, 15, 3);
    QCOMPARE(lobby->SetWindow(first), 0);
    XMLWindow *third = new XMLWindow(2);
    third->AddChannel(9, 2, 0, 5, -1);
    QCOMPARE(lobby->SetWindow(third), 0);
    QCOMPARE(scheme.CreateTask("Empty", 0)->GetID(), 2);
    XMLProject *weekdays = scheme.CreateProject("Weekdays");
    // A begin later than the end is stored as given; the values are neither swapped nor refused.
    weekdays->AddItemTask(1, 1439, 0);
    weekdays->AddItemTask(2, 480, 1020);
    QCOMPARE(scheme.SaveFile(), 0);
    // Compared byte for byte, so a change in attribute order, spacing or line ends of the writer
    // fails here, even if the reader would still accept the result.
    QCOMPARE(ReadAll(path("MonitorScheme.xml")),
             ReadAll(QStringLiteral(CORVANE_TEST_SOURCE_DIR
                                    "/tests/store/data/monitorscheme_gaps.xml")));

    // A second object, so that what follows can only come from the file.
    XMLMonitorScheme loaded;
    QCOMPARE(loaded.LoadFile(file.constData()), 0);
    QCOMPARE(loaded.GetIdCreator(), 2);
    QCOMPARE(loaded.TaskCount(), 2);
    XMLTask *task = loaded.FindTaskByName("Lobby");
    QVERIFY(task);
    QCOMPARE(task->GetWindowCount(), 4);
    QCOMPARE(Steps(task->GetWindow(0)), QByteArray("7:0:1:10:-1 7:1:0:15:3 "));
    QCOMPARE(Steps(task->GetWindow(1)), QByteArray("")); // created empty by the reader
    QCOMPARE(Steps(task->GetWindow(2)), QByteArray("9:2:0:5:-1 "));
    QCOMPARE(Steps(task->GetWindow(3)), QByteArray(""));
    // Slots run from 0 to 3 here. Index 4 must give null, unlike the gaps at 1 and 3, which hold
    // empty windows.
    QCOMPARE(Steps(task->GetWindow(4)), QByteArray("none"));
    XMLProject *project = loaded.FindProject("Weekdays");
    QVERIFY(project);
    // GetFirstItemTask sets the project's cursor and GetNextItemTask moves it. The call inside the
    // endTime check below therefore uses up the second entry, and the one after it must find the
    // end.
    XMLItemTask *item = project->GetFirstItemTask();
    QVERIFY(item);
    QCOMPARE(item->taskId, 1);
    QCOMPARE(item->beginTime, 1439u);
    QCOMPARE(item->endTime, 0u);
    QCOMPARE(project->GetNextItemTask()->endTime, 1020u);
    QVERIFY(!project->GetNextItemTask());
    // The id creator holds the last id given out, here 2, and a new id is one more.
    QCOMPARE(loaded.NewTaskId(), 3);
}

void TestMonitorScheme::windowsWithoutSlotAreSkipped_data()
{
    // The task declares three windows, so wndNO 1 to 3 have slots. 0 would map to index -1 and 4
    // to index 3, the first values outside on either side.
    QTest::addColumn<int>("wndNO");
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -1;
    QTest::newRow("beyond the count") << 4;
    QTest::newRow("beyond 64") << 65;
    QTest::newRow("huge") << 2147483647;
}

// The bad window comes first and carries a channel with id 5. Windows 1 and 3 staying empty shows
// that the channel ends up in no other slot, and channel 6 in window 2 shows that reading goes on
// after the skip.
void TestMonitorScheme::windowsWithoutSlotAreSkipped()
{
    QFETCH(int, wndNO);
    const QByteArray xml =
        "<MonitorScheme><Tasks idCreator=\"1\"><Task id=\"1\" name=\"T\" windows=\"3\">"
        "<Window wndNO=\"" +
        QByteArray::number(wndNO) +
        "\"><Channel id=\"5\" no=\"0\" subStream=\"0\" timeSpan=\"1\" presetPos=\"-1\"/></Window>"
        "<Window wndNO=\"2\"><Channel id=\"6\" no=\"1\" subStream=\"0\" timeSpan=\"1\" "
        "presetPos=\"-1\"/></Window>"
        "</Task></Tasks></MonitorScheme>";
    QVERIFY(Write(path("m.xml"), xml));
    XMLMonitorScheme scheme;
    // A skipped window is not an error: the load still reports 0.
    QCOMPARE(scheme.LoadFile(path("m.xml").toUtf8().constData()), 0);
    XMLTask *task = scheme.FindTask(1);
    QVERIFY(task);
    QCOMPARE(Steps(task->GetWindow(0)), QByteArray(""));
    QCOMPARE(Steps(task->GetWindow(1)), QByteArray("6:1:0:1:-1 "));
    QCOMPARE(Steps(task->GetWindow(2)), QByteArray(""));
}

// A file may declare more windows than a task holds: the count is kept, no window exists, and
// neither reading nor writing touches a slot that is not there.
void TestMonitorScheme::taskWithMoreWindowsThanSlots()
{
    // Window 1 would be valid in a smaller task but is dropped as well, because a count of 70
    // leaves the task without slots. Window 66 lies within the declared count and beyond the 64
    // slots.
    QVERIFY(
        Write(path("m.xml"),
              "<MonitorScheme><Tasks idCreator=\"1\"><Task id=\"1\" name=\"Wall\" windows=\"70\">"
              "<Window wndNO=\"1\"><Channel id=\"1\" no=\"0\" subStream=\"0\" timeSpan=\"1\" "
              "presetPos=\"-1\"/></Window>"
              "<Window wndNO=\"66\"/></Task></Tasks></MonitorScheme>"));
    XMLMonitorScheme scheme;
    QCOMPARE(scheme.LoadFile(path("m.xml").toUtf8().constData()), 0);
    XMLTask *task = scheme.FindTask(1);
    QVERIFY(task);
    QCOMPARE(task->GetWindowCount(), 70);
    // Runs one step past the declared count on both sides, so a bounds check against 70 instead of
    // the real slots would show up.
    for (int i = -1; i <= 70; ++i)
        QVERIFY(!task->GetWindow(i));
    // The calls that create windows refuse a count above 64, while the reader merely records it.
    QCOMPARE(task->InitWindows(65), -1);
    QCOMPARE(task->SetWindowCount(70), -1);
    QCOMPARE(scheme.SaveFile(), 0);
    const QByteArray written = ReadAll(path("m.xml"));
    // The count survives a load and save although no window is written, so the file does not
    // shrink to what the program can hold.
    QVERIFY(written.contains("<Task id=\"1\" name=\"Wall\" windows=\"70\" />"));
    QVERIFY(!written.contains("<Window"));
}

void TestMonitorScheme::readerResults_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("tasks");
    QTest::addColumn<int>("projects");

    const QByteArray task1 = "<Task id=\"1\" name=\"A\" windows=\"1\"/>";
    // Empty and malformed content give the same result as a missing file. -201 stands for a wrong
    // top element and -202 for a missing attribute.
    QTest::newRow("no file content") << QByteArray() << -102 << 0 << 0;
    QTest::newRow("broken") << QByteArray("<MonitorScheme><Tasks>") << -102 << 0 << 0;
    QTest::newRow("other top element") << QByteArray("<Scheme/>") << -201 << 0 << 0;
    QTest::newRow("empty scheme") << QByteArray("<MonitorScheme/>") << 0 << 0 << 0;
    // The missing idCreator stops the reader before it looks at the tasks, so even the valid one
    // is not counted.
    QTest::newRow("Tasks without idCreator")
        << QByteArray("<MonitorScheme><Tasks>" + task1 + "</Tasks></MonitorScheme>") << -202 << 0
        << 0;
    // Reading stops at the first error but keeps what came before it: task 1 stays, hence a count
    // of 1 beside the error.
    QTest::newRow("second task without name")
        << QByteArray("<MonitorScheme><Tasks idCreator=\"2\">" + task1 +
                      "<Task id=\"2\" windows=\"1\"/></Tasks></MonitorScheme>")
        << -202 << 1 << 0;
    QTest::newRow("task without windows")
        << QByteArray("<MonitorScheme><Tasks idCreator=\"2\"><Task id=\"2\" "
                      "name=\"B\"/></Tasks></MonitorScheme>")
        << -202 << 0 << 0;
    // The task is added before its windows are read, so an error inside a window leaves the task
    // in the scheme. An error in the task's own attributes, as in the row above, does not.
    QTest::newRow("window without wndNO")
        << QByteArray("<MonitorScheme><Tasks idCreator=\"1\"><Task id=\"1\" name=\"A\" "
                      "windows=\"1\"><Window/></Task></Tasks></MonitorScheme>")
        << -202 << 1 << 0;
    QTest::newRow("channel without presetPos")
        << QByteArray("<MonitorScheme><Tasks idCreator=\"1\"><Task id=\"1\" name=\"A\" "
                      "windows=\"1\"><Window wndNO=\"1\">"
                      "<Channel id=\"1\" no=\"0\" subStream=\"0\" "
                      "timeSpan=\"1\"/></Window></Task></Tasks></MonitorScheme>")
        << -202 << 1 << 0;
    QTest::newRow("project without name")
        << QByteArray("<MonitorScheme><Projects><Project "
                      "name=\"P\"/><Project/></Projects></MonitorScheme>")
        << -202 << 0 << 1;
    QTest::newRow("entry without beginTime")
        << QByteArray("<MonitorScheme><Projects><Project name=\"P\"><ITask id=\"1\" "
                      "endTime=\"3\"/></Project></Projects></MonitorScheme>")
        << -202 << 0 << 1;
    // endTime may be missing, beginTime may not: this row loads with 0 where the one before gives
    // -202.
    QTest::newRow("entry without endTime")
        << QByteArray("<MonitorScheme><Projects><Project name=\"P\"><ITask id=\"1\" "
                      "beginTime=\"3\"/></Project></Projects></MonitorScheme>")
        << 0 << 0 << 1;
}

void TestMonitorScheme::readerResults()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, result);
    QFETCH(int, tasks);
    QFETCH(int, projects);
    QVERIFY(Write(path("m.xml"), xml));
    XMLMonitorScheme scheme;
    // The old task and project must be gone after the load whatever its result. Otherwise the
    // counts below would be one too high, also in the rows that fail.
    scheme.CreateTask("old", 1);
    scheme.CreateProject("old");
    QCOMPARE(scheme.LoadFile(path("m.xml").toUtf8().constData()), result);
    QCOMPARE(scheme.TaskCount(), tasks);
    QCOMPARE(scheme.ProjectCount(), projects);
    // A null path has a result of its own, separate from a file that cannot be read.
    QCOMPARE(scheme.LoadFile(nullptr), -101);
}

void TestMonitorScheme::longNamesAreCutAtCharacterBoundary()
{
    // 62 ASCII bytes and a two-byte character make 64 bytes: one more than a name may hold.
    const QByteArray name = QByteArray(62, 'n') + "\xC3\xA4";
    XMLMonitorScheme scheme;
    QCOMPARE(scheme.LoadFile(path("m.xml").toUtf8().constData()), -102);
    XMLTask *task = scheme.CreateTask(name.constData(), 1);
    // A name holds at most 63 bytes. Cutting at 63 would leave the first half of the two-byte
    // character, so the cut moves back to 62.
    QCOMPARE(QByteArray(task->GetName()), QByteArray(62, 'n'));
    QCOMPARE(scheme.FindTaskByName(name.constData()), task); // the key is cut the same way
    // 61 + 2 = 63 bytes just fit, so the last character must survive whole.
    const QByteArray fits = QByteArray(61, 'n') + "\xC3\xA4";
    QCOMPARE(QByteArray(scheme.CreateProject(fits.constData())->GetName()), fits);

    // A name in the file that is too long is cut the same way on reading.
    QVERIFY(Write(path("m.xml"), "<MonitorScheme><Tasks idCreator=\"1\"><Task id=\"1\" name=\"" +
                                     QByteArray(63, 'x') +
                                     "\xE2\x82\xAC\" windows=\"0\"/></Tasks></MonitorScheme>"));
    // 63 bytes and a three-byte character make 66. Here the limit falls exactly on a boundary, so
    // the 63 ASCII bytes stay.
    QCOMPARE(scheme.LoadFile(path("m.xml").toUtf8().constData()), 0);
    QCOMPARE(QByteArray(scheme.FindTask(1)->GetName()), QByteArray(63, 'x'));
}

void TestMonitorScheme::removingTaskRemovesItsEntries()
{
    XMLMonitorScheme scheme;
    XMLTask *a = scheme.CreateTask("A", 1);
    XMLTask *b = scheme.CreateTask("B", 1);
    // The ids are read while both tasks still exist; the pointers are not followed after the
    // removals.
    const int idA = a->GetID();
    const int idB = b->GetID();
    // Project names need not be unique. Both objects exist side by side, and a search by name
    // gives the one created first.
    XMLProject *p1 = scheme.CreateProject("Same");
    XMLProject *p2 = scheme.CreateProject("Same");
    p1->AddItemTask(idA, 60, 0);
    p1->AddItemTask(idB, 120, 0);
    // The first project lists task A twice at different times, so a removal that stopped at the
    // first match would leave two entries instead of one.
    p1->AddItemTask(idA, 180, 0);
    p2->AddItemTask(idA, 60, 0);
    QCOMPARE(scheme.FindProject("Same"), p1);

    QCOMPARE(scheme.GetFirstTask(), a);
    QCOMPARE(scheme.RemoveTask(idA), 0); // the task under the cursor
    // B still exists, yet the cursor does not move on to it. A loop that removes the current task
    // has to start again with GetFirstTask.
    QVERIFY(!scheme.GetNextTask());
    QCOMPARE(scheme.RemoveTask(idA), -1);
    QCOMPARE(p1->ItemTaskCount(), 1);
    QVERIFY(p1->HasItemTask(idB, 120));
    QCOMPARE(p2->ItemTaskCount(), 0);
    QCOMPARE(scheme.RemoveTaskByName("B"), 0);
    QCOMPARE(scheme.RemoveTaskByName("B"), -1);
    // A null name counts as nothing to do and gives 0, while an unknown name gives -1. For
    // projects, null gives -1.
    QCOMPARE(scheme.RemoveTaskByName(nullptr), 0);
    // Removes only the first project of that name, after which the second one is found.
    QCOMPARE(scheme.RemoveProject("Same"), 0);
    QCOMPARE(scheme.FindProject("Same"), p2);
    QCOMPARE(scheme.RemoveProject(nullptr), -1);
}

void TestMonitorScheme::tourWrapsAround()
{
    XMLWindow window(0);
    // A window without steps has no tour step to give: null.
    QVERIFY(!window.GetTourChannel(true));
    XMLChannel *s1 = window.AddChannel(1, 0, 0, 5, -1);
    QCOMPARE(window.GetTourChannel(true), s1);
    QCOMPARE(window.GetTourChannel(true), s1); // a one-step tour stays on its step
    XMLChannel *s2 = window.AddChannel(1, 1, 0, 5, -1);
    XMLChannel *s3 = window.AddChannel(1, 2, 0, 5, -1);
    // Steps were added while the tour was already running, so the cursors are reset to make the
    // next call start at the first step.
    window.ResetCursors();
    QCOMPARE(window.GetTourChannel(true), s1);
    QCOMPARE(window.GetTourChannel(true), s2);
    QCOMPARE(window.GetTourChannel(true), s3);
    QCOMPARE(window.GetTourChannel(true), s1);
    QCOMPARE(window.GetTourChannel(true), s2);
    // With false the cursor moves too: it goes from s2 to s1, and the next call with true gives s2
    // again.
    QCOMPARE(window.GetTourChannel(false), s1);

    // Removing the step under the tour cursor restarts the tour instead of leaving it dangling.
    QCOMPARE(window.GetTourChannel(true), s2);
    // A step is addressed by id and no, so (1, 1) is s2, the step the tour has just given.
    QCOMPARE(window.RemoveChannel(1, 1), 0);
    QCOMPARE(window.RemoveChannel(1, 1), -1);
    QCOMPARE(window.GetTourChannel(true), s1);
    QCOMPARE(window.GetTourChannel(true), s3);
}

void TestMonitorScheme::schemeWithoutTasksForgetsIdCreator()
{
    const QByteArray file = path("m.xml").toUtf8();
    XMLMonitorScheme scheme;
    // The result does not matter here: the file is not there yet, and the call only gives the
    // scheme its path.
    scheme.LoadFile(file.constData());
    QCOMPARE(scheme.SaveFile(), 0);
    // Without tasks and projects no Tasks or Projects element is written at all.
    QCOMPARE(ReadAll(path("m.xml")),
             QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<MonitorScheme />\n"));

    // The two tasks raise the id creator before they are removed. As it is stored in the Tasks
    // element, it is lost with the last task, and numbering starts at 1 again after the next load.
    scheme.CreateTask("A", 0);
    scheme.CreateTask("B", 0);
    scheme.RemoveTaskByName("A");
    scheme.RemoveTaskByName("B");
    QCOMPARE(scheme.SaveFile(), 0);
    XMLMonitorScheme loaded;
    QCOMPARE(loaded.LoadFile(file.constData()), 0);
    QCOMPARE(loaded.NewTaskId(), 1);

    XMLMonitorScheme unsaved;
    // A scheme that was never given a path has nowhere to save to.
    QCOMPARE(unsaved.SaveFile(), -101);
}

void TestMonitorScheme::windowCountAndCopies()
{
    XMLTask task(5, "T", 0);
    QCOMPARE(task.InitWindows(4), 0);
    task.GetWindow(3)->AddChannel(2, 3, 1, 9, 4);
    // Shrinking deletes the windows past the new count along with their steps. Growing again
    // creates empty ones, so the step added to window 3 does not come back.
    QCOMPARE(task.SetWindowCount(2), 0);
    QVERIFY(!task.GetWindow(3));
    QCOMPARE(task.SetWindowCount(6), 0);
    QVERIFY(task.GetWindow(5));
    QCOMPARE(Steps(task.GetWindow(3)), QByteArray(""));
    task.GetWindow(1)->AddChannel(8, 0, 0, 3, -1);

    // The caller owns the clone. It has windows of its own, so clearing the original below must
    // leave the clone's step in place.
    std::unique_ptr<XMLTask> copy(task.Clone());
    QCOMPARE(copy->GetID(), 5);
    QCOMPARE(QByteArray(copy->GetName()), QByteArray("T"));
    QCOMPARE(copy->GetWindowCount(), 6);
    QVERIFY(copy->GetWindow(1) != task.GetWindow(1));
    QCOMPARE(Steps(copy->GetWindow(1)), QByteArray("8:0:0:3:-1 "));
    task.ClearWindows();
    QCOMPARE(task.GetWindowCount(), 0);
    QCOMPARE(Steps(copy->GetWindow(1)), QByteArray("8:0:0:3:-1 "));

    // A window without a slot is refused and stays the caller's.
    std::unique_ptr<XMLWindow> stray(new XMLWindow(64));
    // Slots end at index 63, so 64 is the first number refused. get() leaves the pointer with the
    // unique_ptr, which frees the window.
    QCOMPARE(task.SetWindow(stray.get()), -1);
    QCOMPARE(task.SetWindow(nullptr), -1);

    XMLProject project("P");
    project.AddItemTask(1, 10, 20);
    XMLProject other("Q");
    other.AddItemTask(2, 30, 40);
    // Takes over the name but keeps the entries already there: one of its own and one copied make
    // two.
    QCOMPARE(other.CopyFrom(&project), 0);
    QCOMPARE(QByteArray(other.GetName()), QByteArray("P"));
    QCOMPARE(other.ItemTaskCount(), 2); // appended after its own
    QVERIFY(other.HasItemTask(1, 10));
    QCOMPARE(other.CopyFrom(nullptr), -1);
}

// The moc output has to be included after the class, since a Q_OBJECT class defined in a .cpp file
// gets its meta-object code from there.
QTEST_GUILESS_MAIN(TestMonitorScheme)
#include "tst_monitorscheme.moc"
