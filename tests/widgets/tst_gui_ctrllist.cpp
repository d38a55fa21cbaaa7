// The control list: clicks, the current row's clamping, removal signals (also from a row's own
// close cross, which must not destroy the row inside its own release), a long name ending
// before the cross, and the managed list's add button.
#include "app/GlobalContext.h"
#include "widgets/ListManageBase.h"
#include "widgets/MyCtrlList.h"
#include "widgets/MyListItem.h"
#include "widgets/PushButton.h"

#include "TempProgramTree.h"
#include "WidgetTestSupport.h"

#include <QDir>
#include <QHelpEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QToolTip>
#include <QtTest>
#include <memory>

using namespace widgettest;

namespace {
// Every signal of a list, in emission order, as "name(argument)"; rows are named by their text.
class ListLog : public QObject
{
public:
    // One string per emission, so a test that compares the whole list checks the order, the number
    // and the arguments of the signals at once.
    QStringList events;
    void watch(CMyCtrlList *list)
    {
        // An emptied list reports a null item, which is logged as "null". The lambdas below
        // capture this helper by value because it goes out of scope when watch returns.
        auto row = [](CMyListItem *item) { return item ? item->Label() : QStringLiteral("null"); };
        // The index and the item form are separate signals, so each gets its own connection, and
        // one click logs both "clicked(r2)" and "clicked(2)". Their order in the log is the list's
        // emission order, not the order of these connects.
        connect(list, qOverload<int>(&CMyCtrlList::itemClicked), this,
                [this](int i) { events << QStringLiteral("clicked(%1)").arg(i); });
        connect(list, qOverload<CMyListItem *>(&CMyCtrlList::itemClicked), this,
                [this, row](CMyListItem *item) { events << "clicked(" + row(item) + ")"; });
        connect(list, qOverload<int>(&CMyCtrlList::currentItemChanged), this,
                [this](int i) { events << QStringLiteral("changed(%1)").arg(i); });
        connect(list, qOverload<CMyListItem *>(&CMyCtrlList::currentItemChanged), this,
                [this, row](CMyListItem *item) { events << "changed(" + row(item) + ")"; });
        connect(list, &CMyCtrlList::itemRemoved, this,
                [this](int i) { events << QStringLiteral("removed(%1)").arg(i); });
        connect(list, &CMyCtrlList::currentItemRemoved, this,
                [this](int i) { events << QStringLiteral("currentRemoved(%1)").arg(i); });
    }
};

// A hover move: no button is held, even when it is sent between a press and a release.
void sendMove(QWidget *w, const QPoint &pos)
{
    sendMouse(w, QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, Qt::NoButton);
}

void sendPress(QWidget *w, const QPoint &pos)
{
    // Qt counts the pressed button among the held buttons of its own press event, so the left
    // button is passed twice.
    sendMouse(w, QEvent::MouseButtonPress, pos, w->mapToGlobal(pos), Qt::LeftButton,
              Qt::LeftButton);
}

void sendRelease(QWidget *w, const QPoint &pos)
{
    // On a release the button is named as the cause but no longer counts as held, hence NoButton
    // for the state.
    sendMouse(w, QEvent::MouseButtonRelease, pos, w->mapToGlobal(pos), Qt::LeftButton,
              Qt::NoButton);
}

// A user's click on a row's close cross: move onto it, press, release.
void clickCross(CMyListItem *item)
{
    // The centre is in the row's own coordinates and is taken once, before the release that makes
    // the list drop the row.
    const QPoint c = item->CrossRect().center();
    sendMove(item, c);
    sendPress(item, c);
    sendRelease(item, c);
}
} // namespace

class TestCtrlList : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramTree> m_tree;

    // The window owns the list. The log is declared after the window and so destroyed before it,
    // which cuts its connections before the list is torn down.
    struct Fixture
    {
        QWidget window;
        CMyCtrlList *list = nullptr;
        ListLog log;
        explicit Fixture(int rows, int current = -1)
        {
            list = new CMyCtrlList(&window);
            for (int i = 0; i < rows; ++i)
                list->AddItem(QStringLiteral("r%1").arg(i));
            window.resize(220, 260);
            list->resize(220, 260);
            window.show();
            // A negative current skips the call. Passing it on would not mean "no selection",
            // since SetCurrentItem(-5) selects row 0.
            if (current >= 0)
                list->SetCurrentItem(current);
            // Watching starts last, so the signals of adding rows and setting the first current
            // row stay out of the log.
            log.watch(list);
        }
        QStringList labels() const
        {
            QStringList out;
            for (int i = 0; i < list->Count(); ++i)
                out << list->Item(i)->Label();
            return out;
        }
    };

private slots:
    void initTestCase()
    {
        // Held in a member because the tree has to last through all the tests, not just this
        // function.
        m_tree = std::make_unique<TempProgramTree>(TempProgramTree::Empty);
        QVERIFY(m_tree->isValid());
        // QImage::save does not create directories, so the path must exist before the picture is
        // written.
        QVERIFY(QDir().mkpath(m_tree->path("Resources/icons")));
        QImage row(200, 26, QImage::Format_RGB32);
        row.fill(QColor(40, 90, 160));
        QVERIFY(row.save(m_tree->path("Resources/icons/subitem.png")));
        QVERIFY(m_tree->writeFile("Resources/icons/IconSetting.Conf",
                                  "[bus_subitem]\nsubItem=subitem.png\n"));
        // The width of 60 given here returns in newItemOnManagedList, where the add button's
        // centred position is worked out from it.
        QVERIFY(m_tree->writeFile("Resources/buttons/PicSetting.Conf",
                                  "[Bus_addTourItem]\nsize=60:22\n"));
        // Created only after the files are in place, so that they are there for whatever reads
        // them from here on.
        CGlobalContext::GetInstance();
    }

    void cleanupTestCase()
    {
        // The instance is released before the tree it was created on is removed.
        CGlobalContext::ReleaseInstance();
        m_tree.reset();
    }

    void clicks_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("clicked");
        QTest::addColumn<QStringList>("events");
        // The item form is expected before the index form, and both clicked signals before the
        // changed ones.
        QTest::newRow("another row")
            << 0 << 2 << QStringList{"clicked(r2)", "clicked(2)", "changed(r2)", "changed(2)"};
        // A click on the row that is already current emits nothing at all, not even clicked.
        QTest::newRow("the current row again") << 1 << 1 << QStringList{};
    }

    void clicks()
    {
        QFETCH(int, current);
        QFETCH(int, clicked);
        QFETCH(QStringList, events);
        Fixture f(4, current);
        // The point is near the row's left end, away from the close cross, so this is a plain
        // click on the row.
        QTest::mouseClick(f.list->Item(clicked), Qt::LeftButton, {}, QPoint(20, 10));
        QCOMPARE(f.log.events, events);
        // These two hold for both data rows: a click on the current row is silent but must leave
        // it current and checked.
        QCOMPARE(f.list->CurrentIndex(), clicked);
        QVERIFY(f.list->Item(clicked)->isChecked());
    }

    void setCurrentClamps_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("events");
        // With 4 rows the valid indexes are 0 to 3, so index 4 is pulled back to 3, which is r3.
        QTest::newRow("row count selects the last")
            << 4 << 4 << QStringList{"changed(r3)", "changed(3)"};
        QTest::newRow("-5 selects the first")
            << 4 << -5 << QStringList{"changed(r0)", "changed(0)"};
        // With nothing to select both signals still go out, carrying a null item and index -1.
        QTest::newRow("empty list") << 0 << 0 << QStringList{"changed(null)", "changed(-1)"};
    }

    void setCurrentClamps()
    {
        QFETCH(int, rows);
        QFETCH(int, index);
        QFETCH(QStringList, events);
        Fixture f(rows);
        f.list->SetCurrentItem(index);
        QCOMPARE(f.log.events, events);
        // The same index again emits both signals again.
        f.log.events.clear();
        f.list->SetCurrentItem(index);
        QCOMPARE(f.log.events, events);
    }

    // How: "api" calls RemoveItemAt, "cross" clicks the row's close cross.
    void removal_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("removed");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("left");
        // Removing r2 moves r3 up to index 2, and the selection stays at that index, so r3 becomes
        // current. The currentRemoved signal comes before removed.
        QTest::newRow("current row 2 of 4")
            << 4 << 2 << 2 << "api"
            << QStringList{"currentRemoved(2)", "removed(2)", "changed(r3)", "changed(2)"}
            << QStringList{"r0", "r1", "r3"};
        // The selection does not stay with r2, the row that was current. It goes to the removed
        // index, 0, where r1 now is.
        QTest::newRow("non-current row")
            << 4 << 2 << 0 << "api" << QStringList{"removed(0)", "changed(r1)", "changed(0)"}
            << QStringList{"r1", "r2", "r3"};
        // Index 2 no longer exists after the removal, so the selection is clamped to index 1, r1.
        QTest::newRow("current last row")
            << 3 << 2 << 2 << "api"
            << QStringList{"currentRemoved(2)", "removed(2)", "changed(r1)", "changed(1)"}
            << QStringList{"r0", "r1"};
        QTest::newRow("only row") << 1 << 0 << 0 << "api"
                                  << QStringList{"currentRemoved(0)", "removed(0)", "changed(null)",
                                                 "changed(-1)"}
                                  << QStringList{};
        // Without a current row currentRemoved is missing, but the changed pair still reports the
        // empty list.
        QTest::newRow("only row, not current")
            << 1 << -1 << 0 << "api" << QStringList{"removed(0)", "changed(null)", "changed(-1)"}
            << QStringList{};
        // The cross must give the same signals and the same remaining rows as RemoveItemAt does
        // above.
        QTest::newRow("close cross of the current row")
            << 4 << 2 << 2 << "cross"
            << QStringList{"currentRemoved(2)", "removed(2)", "changed(r3)", "changed(2)"}
            << QStringList{"r0", "r1", "r3"};
        QTest::newRow("close cross of the only row")
            << 1 << 0 << 0 << "cross"
            << QStringList{"currentRemoved(0)", "removed(0)", "changed(null)", "changed(-1)"}
            << QStringList{};
    }

    void removal()
    {
        QFETCH(int, rows);
        QFETCH(int, current);
        QFETCH(int, removed);
        QFETCH(QString, how);
        QFETCH(QStringList, events);
        QFETCH(QStringList, left);
        Fixture f(rows, current);
        // A QPointer turns null when its object is destroyed, so the row can be tested below
        // without touching freed memory.
        QPointer<CMyListItem> row = f.list->Item(removed);
        // Another listener of the row's close cross (a page noting which entry went) reads the
        // row after the list has taken it out: the row must still exist then.
        row->SetData(Qt::UserRole, 42);
        QVariant seen;
        // Qt runs directly connected slots in the order they were connected, so this lambda runs
        // after those attached while the row was added. The window is its context, as it outlives
        // the row.
        connect(row, &CMyListItem::close, &f.window,
                [&seen](CMyListItem *item) { seen = item->Data(Qt::UserRole); });
        // Only the cross path checks what the listener saw.
        if (how == QLatin1String("cross")) {
            clickCross(row); // the row is removed from inside its own release handling
            QCOMPARE(seen, QVariant(42));
        } else {
            f.list->RemoveItemAt(removed);
        }
        QCOMPARE(f.log.events, events);
        QCOMPARE(f.labels(), left);
        // Straight after the removal the row may still exist, but then it must be hidden.
        QVERIFY(row.isNull() || !row->isVisible());
        QTRY_VERIFY(row.isNull()); // destroyed once the event loop runs
        // The expected label is cut from the next to last event: "changed(r3)" without its first 8
        // characters is "r3)", and without the last one "r3". An emptied list has no current row
        // to ask, so it is skipped.
        if (!left.isEmpty())
            QCOMPARE(f.list->CurrentItem()->Label(),
                     events.at(events.size() - 2).mid(8).chopped(1));
    }

    void crossPressReleasedOutsideClosesNothing()
    {
        // Row 0 is current and row 1 gets the press, so a stray selection would show as well as a
        // stray removal.
        Fixture f(2, 0);
        CMyListItem *row = f.list->Item(1);
        const QPoint cross = row->CrossRect().center();
        sendMove(row, cross);
        sendPress(row, cross);
        // The pointer leaves the cross before the release, which must cancel the close and must
        // not count as a click on the row either.
        sendMove(row, QPoint(15, 10));
        sendRelease(row, QPoint(15, 10));
        QCOMPARE(f.log.events, QStringList{});
        QCOMPARE(f.list->Count(), 2);
        QVERIFY(!row->isChecked());
        QVERIFY(f.list->Item(0)->isChecked());
    }

    // A name longer than its row ends in "..." before the cross: the pixels from just left of
    // the cross to the row's end are those of a row without a name, and the whole name shows
    // on hover over it.
    void longNameEndsBeforeTheCross()
    {
        const QString name = QStringLiteral("Entrance recorder of the north wing:Channel12");
        Fixture f(0);
        CMyListItem *named = f.list->AddItem(name);
        // The reference picture: the same kind of row with nothing written on it.
        CMyListItem *blank = f.list->AddItem(QString());
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        // The pictures are compared pixel by pixel, so both rows must have their final, equal size
        // first.
        QTRY_VERIFY(named->CrossRect().isValid() && named->size() == blank->size());
        QVERIFY(named->IsLabelElided());
        const QImage withName = named->grab().toImage();
        const QImage without = blank->grab().toImage();
        // Five pixels of margin left of the cross are checked too, so the name has to stop short
        // of it.
        const int from = named->CrossRect().left() - 5;
        for (int y = 0; y < withName.height(); ++y)
            for (int x = from; x < withName.width(); ++x)
                QVERIFY2(withName.pixel(x, y) == without.pixel(x, y),
                         qPrintable(QStringLiteral("name drawn at %1,%2").arg(x).arg(y)));
        // Left of that, the name is drawn.
        QVERIFY(withName.copy(0, 0, from, withName.height()) !=
                without.copy(0, 0, from, without.height()));
        const QPoint onName(20, named->height() / 2);
        // The tooltip event is sent directly, which avoids waiting for Qt's hover delay.
        QHelpEvent hover(QEvent::ToolTip, onName, named->mapToGlobal(onName));
        QCoreApplication::sendEvent(named, &hover);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), name);
        // The tooltip is shared by the whole application, so it is hidden before the next test.
        QToolTip::hideText();
    }

    void newItemOnManagedList()
    {
        QWidget window;
        auto *list = new CListManageBase(&window);
        list->resize(220, 300);
        window.resize(220, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Declared after the window so that it is destroyed first, as in Fixture.
        ListLog log;
        log.watch(list);
        connect(list, &CListManageBase::itemCreated, &log, [&log] { log.events << "created"; });

        // With no rows the add button is at the very top.
        QCOMPARE(list->AddButton()->pos().y(), 0);
        QTest::mouseClick(list->AddButton(), Qt::LeftButton);
        // The itemCreated signal comes before the new row is made current, and no clicked signal
        // is expected from the add button.
        QCOMPARE(log.events, (QStringList{"created", "changed(List.new Item)", "changed(0)"}));
        QCOMPARE(list->Count(), 1);
        QVERIFY(list->Item(0)->isChecked());
        // The add button sits one row lower, centred.
        QCOMPARE(list->AddButton()->pos().y(), 27);
        // The list is 220 wide and the button 60, as set in PicSetting.Conf, so x is 80.
        QCOMPARE(list->AddButton()->pos().x(), (list->width() - 60) / 2);

        QTest::mouseClick(list->AddButton(), Qt::LeftButton);
        // Each row pushes the button down by 27: two rows give 54, removing one gives 27 again,
        // and an empty list gives 0.
        QCOMPARE(list->AddButton()->pos().y(), 54);
        list->RemoveItemAt(0);
        QCOMPARE(list->AddButton()->pos().y(), 27);
        list->Clear();
        QCOMPARE(list->Count(), 0);
        QCOMPARE(list->AddButton()->pos().y(), 0);
    }
};

QTEST_MAIN(TestCtrlList)
#include "tst_gui_ctrllist.moc"
