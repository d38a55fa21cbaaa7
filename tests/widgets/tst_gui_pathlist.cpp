// The path list editor (round trip of the ";"-ended text, adding and removing folders, a
// folder holding ";" refused) and the monitor-task table (listing a task's windows from the
// store, row look-ups by window, right presses).
#include "app/GlobalContext.h"
#include "store/DataCenter.h"
#include "store/XMLMonitorScheme.h"
#include "widgets/MytableWidget.h"
#include "widgets/PathListEditer.h"

#include "FileDialogScript.h"
#include "PromptRecorder.h"
#include "TempProgramTree.h"

#include <QSignalSpy>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>
#include <memory>

namespace {
// Found by object name, so the editor's table must keep the name "m_pathList"; findChild gives
// null when no child has both this name and this type.
QTableWidget *pathTable(CPathListEditer &editor)
{
    return editor.findChild<QTableWidget *>(QStringLiteral("m_pathList"));
}

// Asks for the common base class, so the same look-up serves push buttons and tool buttons.
QAbstractButton *button(CPathListEditer &editor, const char *name)
{
    return editor.findChild<QAbstractButton *>(QString::fromLatin1(name));
}

// Flattens the table to one string a row, cells joined by "|", so a whole table is compared at
// once. A cell without an item counts as empty text and keeps its place: "1|Gate|0|10|1" is five
// columns.
QStringList rowTexts(QTableWidget *table)
{
    QStringList rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c)
            cells << (table->item(r, c) ? table->item(r, c)->text() : QString());
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}
} // namespace

// Each test builds its own widgets; the program tree and the two singletons are shared by the
// whole run, so the group and devices that taskTable adds stay in the store until cleanupTestCase.
class TestPathList : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramTree> m_tree;

private slots:
    void initTestCase()
    {
        m_tree = std::make_unique<TempProgramTree>(TempProgramTree::Empty);
        QVERIFY(m_tree->isValid());
        CGlobalContext::GetInstance();
    }

    void cleanupTestCase()
    {
        // The singletons go first and the tree last, so neither outlives the folders it was used
        // with.
        CDataCenter::ReleaseInstance();
        CGlobalContext::ReleaseInstance();
        m_tree.reset();
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("paths");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("back");
        // One row for each part between the separators: "/a/b;/c d;" splits into two folders and
        // the empty text after the last ";", hence 3 rows.
        QTest::newRow("two folders") << "/a/b;/c d;" << 3 << "/a/b;/c d;";
        // Empty parts take rows but are not written back: "", "/a", "" and "/b" make 4 rows and
        // return as two entries, the last now ended by ";" too.
        QTest::newRow("empty parts dropped") << ";/a;;/b" << 4 << "/a;/b;";
        QTest::newRow("nothing") << "" << 1 << "";
    }

    void roundTrip()
    {
        QFETCH(QString, paths);
        QFETCH(int, rows);
        QFETCH(QString, back);
        CPathListEditer editor;
        editor.SetPaths(paths);
        QCOMPARE(pathTable(editor)->rowCount(), rows);
        QCOMPARE(editor.Paths(), back);
    }

    void plusAndMinus()
    {
        CPathListEditer editor;
        editor.SetPaths(QStringLiteral("/one;/two;"));
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        FileDialogScript files;
        // Answers are used up in the order given, one for each dialog asked for, so both must be
        // queued before the clicks.
        files.Answer(QStringLiteral("/chosen"));
        files.Answer(QString()); // Cancel
        // Row 1 is "/two". The chosen folder is expected in front of the current row, giving
        // "/one;/chosen;/two;"; the cancelled second dialog must add nothing.
        pathTable(editor)->setCurrentCell(1, 0);
        QTest::mouseClick(button(editor, "m_btnPlus"), Qt::LeftButton);
        QTest::mouseClick(button(editor, "m_btnPlus"), Qt::LeftButton);
        QCOMPARE(files.Asked().size(), 2);
        QCOMPARE(files.Asked().at(0).kind, FileDialogDirectory);
        QCOMPARE(editor.Paths(), QStringLiteral("/one;/chosen;/two;"));
        // The current row is set anew because the insertion moved the rows; minus then takes out
        // "/one".
        pathTable(editor)->setCurrentCell(0, 0);
        QTest::mouseClick(button(editor, "m_btnDiv"), Qt::LeftButton);
        QCOMPARE(editor.Paths(), QStringLiteral("/chosen;/two;"));
    }

    // A folder name may hold ";", which ends an entry in the stored text: such a folder would
    // come back as two entries. It is refused with a message instead.
    void separatorInAFolderIsRefused()
    {
        CPathListEditer editor;
        editor.SetPaths(QStringLiteral("/one;"));
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        PromptRecorder prompts(1);
        FileDialogScript files;
        files.Answer(QStringLiteral("/odd;name"));
        QTest::mouseClick(button(editor, "m_btnPlus"), Qt::LeftButton);
        QCOMPARE(prompts.count(), 1);
        QVERIFY(prompts.at(0).text.contains(QStringLiteral("/odd;name")));
        QCOMPARE(editor.Paths(), QStringLiteral("/one;"));

        // Typed into a row by hand: OK refuses to close.
        pathTable(editor)->item(0, 0)->setText(QStringLiteral("/x;y"));
        // The spy starts before the first OK, so it counts both attempts: 0 after the refused one,
        // 1 once the text is mended.
        QSignalSpy accepted(&editor, &QDialog::accepted);
        QTest::mouseClick(button(editor, "m_btnOK"), Qt::LeftButton);
        QCOMPARE(prompts.count(), 2);
        QCOMPARE(accepted.count(), 0);
        pathTable(editor)->item(0, 0)->setText(QStringLiteral("/x"));
        QTest::mouseClick(button(editor, "m_btnOK"), Qt::LeftButton);
        QCOMPARE(accepted.count(), 1);
    }

    void taskTable()
    {
        QTemporaryDir dir;
        CDataCenter *store = CDataCenter::GetInstance();
        XMLDeviceInfo *file = store->GetUserDeviceFile();
        file->SetFullRecords(true);
        file->LoadFile(dir.filePath(QStringLiteral("data.xml")).toUtf8().constData());
        ORG_INFO org;
        qstrncpy(org.OrgName, "root", sizeof org.OrgName);
        const int root = store->AddGroup(&org);
        auto addDevice = [&](const char *name, const char *address, int port) {
            DEVICE_INFO d;
            d.OrgID = root;
            d.Port = port;
            qstrncpy(d.DevName, name, sizeof d.DevName);
            qstrncpy(d.Adress, address, sizeof d.Adress);
            return store->AddDevice(&d);
        };
        const int named = addDevice("Gate", "127.0.0.2", 8000);
        const int unnamed = addDevice("", "127.0.0.3", 8001);
        QVERIFY(named > 0 && unnamed > 0);

        // Windows 0 and 2 get channels while 1 and 3 stay empty, which the row look-ups below
        // depend on.
        XMLTask task(1, "task", 4);
        task.InitWindows(4);
        task.GetWindow(0)->AddChannel(named, 0, 1, 10, -1);
        task.GetWindow(0)->AddChannel(9999, 1, 0, 5, -1); // device gone: skipped
        task.GetWindow(0)->AddChannel(unnamed, 2, 0, 20, -1);
        task.GetWindow(2)->AddChannel(named, 3, 0, 30, -1);

        CMytableWidget table(0, 5);
        table.SetSeveralWindows(true);
        table.ShowTask(&task, 4);
        // Windows show counted from 1, and a device without a name shows its address.
        // AddChannel(named, 0, 1, 10, -1) on window 0 becomes "1|Gate|0|10|1": the second, fourth
        // and third arguments fill the last three columns.
        QCOMPARE(rowTexts(&table),
                 (QStringList{"1|Gate|0|10|1", "1|127.0.0.3|2|20|0", "3|Gate|3|30|0"}));
        // For a window without rows this is the place where its first row would go: window 1 gives
        // 2, after window 0's two rows, and window 3 gives 3, the row count.
        QCOMPARE(table.FirstRowOfWindow(1), 2);
        QCOMPARE(table.FirstRowOfWindow(3), 3);
        QCOMPARE(table.IndexInWindow(1), 1);
        QCOMPARE(table.RowOfWindow(0, 1), 1);
        QCOMPARE(table.RowOfWindow(2, 0), 2);
        // Unlike FirstRowOfWindow, this look-up answers -1 for an empty window.
        QCOMPARE(table.RowOfWindow(1, 0), -1);

        CMytableWidget single(0, 4);
        // Set to one window, the table lists that window's channels alone and has no window number
        // column, hence 4 columns instead of 5.
        single.SetWindow(2);
        single.ShowTask(&task, 4);
        QCOMPARE(rowTexts(&single), QStringList{"Gate|3|30|0"});
        QCOMPARE(single.IndexInWindow(0), -1);
        // A null task empties the table; the row of the earlier task must not remain.
        single.ShowTask(nullptr, 4);
        QCOMPARE(single.rowCount(), 0);
    }

    void rightPressSelectsThenSignals()
    {
        CMytableWidget table(3, 2);
        for (int r = 0; r < 3; ++r)
            table.setItem(r, 0, new QTableWidgetItem(QString::number(r)));
        table.resize(300, 200);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        // Starts at a value no row has, so a signal that never came cannot pass for row 2.
        int rowAtSignal = -1;
        // The row is read inside the signal, since a look after the press could not tell whether
        // the selection moved before or after it.
        connect(&table, &CMytableWidget::sig_rbtnPressed, &table,
                [&] { rowAtSignal = table.currentRow(); });
        QSignalSpy spy(&table, &CMytableWidget::sig_rbtnPressed);
        const QPoint onRow2 = table.visualItemRect(table.item(2, 0)).center();
        // A left click first makes row 1 current, so the right press has to move the selection
        // itself; it also shows that the left button sends no signal.
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                          table.visualItemRect(table.item(1, 0)).center());
        QCOMPARE(spy.count(), 0);
        // Press and release are sent apart to show that the signal comes on the press already.
        QTest::mousePress(table.viewport(), Qt::RightButton, {}, onRow2);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(rowAtSignal, 2);
        QTest::mouseRelease(table.viewport(), Qt::RightButton, {}, onRow2);
    }
};

QTEST_MAIN(TestPathList)
#include "tst_gui_pathlist.moc"
