// The control table: column widths handed to the rows, ids and removal (also from a row's own
// delete button), look-up by id after removals, the switch between cell and detail view, and
// cells whose text is too long for them. Also the widths that fit an item table's columns to
// its view.
#include "app/GlobalContext.h"
#include "widgets/MyCtrlTable.h"
#include "widgets/MyHeaderLabel.h"
#include "widgets/MyTableItem.h"
#include "widgets/Splitter.h"
#include "widgets/TableColumnFit.h"

#include "TempProgramTree.h"

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QSplitter>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>
#include <memory>

class TestCtrlTable : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramTree> m_tree;

    struct Fixture
    {
        QWidget window;
        CMyCtrlTable *table = nullptr;
        explicit Fixture(const QStringList &labels = {"A", "B", "C"})
        {
            table = new CMyCtrlTable(&window);
            table->SetHeaderLabels(labels);
            table->resize(400, 300);
            window.resize(400, 300);
            window.show();
        }
        CMyTableItem *add(const QStringList &texts = {"dev", "1"})
        {
            auto *row = new CMyTableItem;
            table->AddItem(row);
            row->SetTexts(texts);
            return row;
        }
    };

private slots:
    void initTestCase()
    {
        m_tree = std::make_unique<TempProgramTree>(TempProgramTree::Empty);
        QVERIFY(m_tree->isValid());
        CGlobalContext::GetInstance();
    }

    void cleanupTestCase()
    {
        CGlobalContext::ReleaseInstance();
        m_tree.reset();
    }

    void columnWidthsFollowTheHeader_data()
    {
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QList<int>>("header");
        QTest::addColumn<QList<int>>("rows");
        QTest::newRow("three columns")
            << QStringList{"A", "B", "C"} << QList<int>{100, 80, 120} << QList<int>{97, 80, 117};
        QTest::newRow("two columns")
            << QStringList{"A", "B"} << QList<int>{150, 150} << QList<int>{147, 147};
    }

    void columnWidthsFollowTheHeader()
    {
        QFETCH(QStringList, labels);
        QFETCH(QList<int>, header);
        QFETCH(QList<int>, rows);
        Fixture f(labels);
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        // The header exactly as wide as the wanted columns and their handles.
        int total = (int(header.size()) - 1) * f.table->HeaderSplitter()->handleWidth();
        for (int w : header)
            total += w;
        f.table->resize(f.table->width() + total - f.table->HeaderSplitter()->width(), 300);
        QTRY_COMPARE(f.table->HeaderSplitter()->width(), total);
        f.table->HeaderSplitter()->setSizes(header);
        QCOMPARE(f.table->HeaderSplitter()->sizes(), header);

        // A header drag hands the adjusted sizes to every row.
        QList<QList<int>> moved;
        connect(f.table, qOverload<QList<int> &>(&CMyCtrlTable::splitterMoved), f.table,
                [&moved](QList<int> &sizes) { moved << sizes; });
        f.table->moveSplitter(0, 1);
        QCOMPARE(moved, QList<QList<int>>{rows});

        // A new row's cells take the adjusted sizes: laid out at exactly their total width
        // (the row itself is a little narrower than the header), they show them.
        CMyTableItem *row = f.add();
        QCOMPARE(row->Cells().size(), header.size());
        QSplitter *cells = row->CellSplitter();
        int rowTotal = (int(rows.size()) - 1) * cells->handleWidth();
        for (int w : rows)
            rowTotal += w;
        QTRY_VERIFY(cells->isVisible());
        cells->resize(rowTotal, cells->height());
        QCOMPARE(cells->sizes(), rows);
    }

    void removeAndIds()
    {
        Fixture f;
        for (int i = 0; i < 3; ++i)
            QCOMPARE(f.table->AddItem(new CMyTableItem), i);
        bool ok = false;
        // The next id itself is accepted (nothing to delete); one past it is refused.
        QVERIFY(f.table->remove(3, ok));
        QVERIFY(ok);
        QCOMPARE(f.table->Items().size(), 3);
        QVERIFY(!f.table->remove(4, ok));
        QVERIFY(!ok);
        QVERIFY(!f.table->remove(-1, ok));

        QPointer<CMyTableItem> first = f.table->Item(0);
        QVERIFY(f.table->remove(0, ok));
        QVERIFY(f.table->remove(1, ok));
        QTRY_VERIFY(first.isNull());
        // Ids outlive the count: the row of id 2 is found though only one row is left.
        QCOMPARE(f.table->Items().size(), 1);
        QVERIFY(f.table->Item(2) != nullptr);
        QCOMPARE(f.table->Item(2)->Id(), 2);
        QVERIFY(f.table->Item(1) == nullptr);
        QVERIFY(f.table->Item(5) == nullptr);
        QCOMPARE(f.table->Items().size(), 1); // look-ups add nothing

        f.table->Clear();
        QCOMPARE(f.table->Items().size(), 0);
        QCOMPARE(f.table->AddItem(new CMyTableItem), 0);
    }

    void deleteButtonRemovesItsOwnRow()
    {
        Fixture f;
        f.add();
        CMyTableItem *row = f.add({"second", "x"});
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QPointer<CMyTableItem> watched = row;
        // The release reaches the button through the row's event filter, which asks the table
        // to remove the row while the button's own event is still being delivered.
        // A later listener of the row's delete button still finds the row intact.
        QStringList seen;
        connect(row, &CMyTableItem::released, &f.window,
                [&seen, row](int, bool &) { seen = row->GetTexts(); });
        QTest::mouseClick(row->DeleteButton(), Qt::LeftButton);
        QCOMPARE(seen.value(0), QStringLiteral("second"));
        QCOMPARE(f.table->Items().size(), 1);
        QVERIFY(f.table->Item(1) == nullptr);
        QTRY_VERIFY(watched.isNull());
        QVERIFY(f.table->Item(0) != nullptr);
    }

    void cellAndDetailView()
    {
        Fixture f;
        CMyTableItem *row = f.add({"dev", "10.0.0.1", "8000"});
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QVERIFY(!row->IsContentVisible());
        QTest::mouseClick(row->Cells().at(1), Qt::LeftButton);
        QVERIFY(row->IsContentVisible());
        QVERIFY(row->CellSplitter()->isHidden());
        QCOMPARE(row->DetailHeader()->text(), QStringLiteral("10.0.0.1"));
        QTest::mouseClick(row->DetailHeader(), Qt::LeftButton);
        QVERIFY(!row->IsContentVisible());
        QVERIFY(!row->CellSplitter()->isHidden());

        f.table->SetContentVisible(true);
        QVERIFY(row->IsContentVisible());
    }

    void setTexts_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("detailHeader");
        QTest::addColumn<QStringList>("cells");
        QTest::newRow("one text") << QStringList{"only"} << "only" << QStringList{"only", "", ""};
        QTest::newRow("three texts")
            << QStringList{"a", "b", "c"} << "b" << QStringList{"a", "b", "c"};
        QTest::newRow("empty list") << QStringList{} << "header" << QStringList{"", "", ""};
    }

    void setTexts()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, detailHeader);
        QFETCH(QStringList, cells);
        Fixture f;
        auto *row = new CMyTableItem;
        f.table->AddItem(row);
        row->SetTexts(texts);
        row->SetInfoTexts({"IPC", "127.0.0.1", "8000"});
        QCOMPARE(row->DetailHeader()->text(), detailHeader);
        QCOMPARE(row->GetTexts(), cells + QStringList({"IPC", "127.0.0.1", "8000"}));
    }

    // A cell's text too long for it ends in "..." and shows whole on hover; one that fits shows
    // no tooltip.
    void longCellTextShowsWholeOnHover()
    {
        Fixture f;
        const QString name = QStringLiteral("Control Room Video Wall Decoder in Rack 3, North");
        CMyTableItem *row = f.add({name, QStringLiteral("1")});
        QTRY_VERIFY(row->isVisible());
        const auto tipOf = [](QWidget *cell) {
            // A tip hides a moment after it is told to; the next one is read once it has gone.
            QToolTip::hideText();
            (void)QTest::qWaitFor([] { return !QToolTip::isVisible(); });
            const QPoint at = cell->rect().center();
            QHelpEvent help(QEvent::ToolTip, at, cell->mapToGlobal(at));
            QCoreApplication::sendEvent(cell, &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        auto *longCell = qobject_cast<CMyHeaderLabel *>(row->CellSplitter()->widget(0));
        auto *shortCell = qobject_cast<CMyHeaderLabel *>(row->CellSplitter()->widget(1));
        QVERIFY(longCell && shortCell);
        QVERIFY(longCell->width() < longCell->fontMetrics().horizontalAdvance(name));
        QVERIFY(longCell->IsTextElided());
        QCOMPARE(tipOf(longCell), name);
        QVERIFY(!shortCell->IsTextElided());
        QCOMPARE(tipOf(shortCell), QString());
        QToolTip::hideText();
    }

    // The widths of a table's columns in a view of some room: the wanted widths while there is
    // room, the titles (floors) kept whole in a narrower view; a kept column (the names) gives
    // up its room only once the others are down to their titles.
    void fittedColumnWidths_data()
    {
        QTest::addColumn<int>("room");
        QTest::addColumn<int>("kept");
        QTest::addColumn<QVector<int>>("widths");
        // Floors 50, 40, 40; wanted 150, 100, 100.
        QTest::newRow("room for all") << 400 << 0 << QVector<int>{150, 100, 100};
        QTest::newRow("narrower, shared") << 270 << -1 << QVector<int>{113, 78, 78};
        QTest::newRow("narrower, names kept") << 270 << 0 << QVector<int>{150, 60, 60};
        QTest::newRow("others at their titles") << 230 << 0 << QVector<int>{150, 40, 40};
        QTest::newRow("names give up their room last") << 200 << 0 << QVector<int>{120, 40, 40};
        QTest::newRow("titles do not fit") << 100 << 0 << QVector<int>{38, 30, 30};
    }
    void fittedColumnWidths()
    {
        QFETCH(int, room);
        QFETCH(int, kept);
        QFETCH(QVector<int>, widths);
        QCOMPARE(FittedColumnWidths({50, 40, 40}, {150, 100, 100}, room, kept), widths);
    }
};

QTEST_MAIN(TestCtrlTable)
#include "tst_gui_ctrltable.moc"
