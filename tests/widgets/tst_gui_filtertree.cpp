// The filter tree: typing in its search line filters device rows literally (also "(" and
// "["), keeps group and channel rows, opens the top-level rows, and the click signals.
#include "app/GlobalContext.h"
#include "widgets/MyFilterProxyModel.h"
#include "widgets/MyFilterTreeView.h"

#include "TempProgramTree.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QtTest>
#include <memory>

namespace {
// The head of a device-tree node record: the kind comes first.
struct TestNode
{
    // Must stay the first member, as the model rows pass on only a bare address of the record.
    int kind;
    int id;
};

// The items store only the addresses of these records, so they are globals that outlive every
// model. Both device rows share g_device and both channel rows share g_channel; only the texts
// differ.
TestNode g_group{0, 1};
TestNode g_device{1, 2};
TestNode g_channel{2, 2};

QStandardItem *nodeItem(const QString &text, TestNode *node)
{
    auto *item = new QStandardItem(text);
    // The pointer travels as a qint64 inside the variant, going through quintptr so that the
    // conversion holds for any pointer size. Rows made without this helper carry no value under
    // the role.
    item->setData(QVariant::fromValue<qint64>(qint64(reinterpret_cast<quintptr>(node))),
                  CMyFilterProxyModel::kNodeRole);
    return item;
}

// The texts of the rows the view shows, depth first, indented by level.
QStringList shownRows(const QAbstractItemModel *model, const QModelIndex &parent = {},
                      int level = 0)
{
    // This walks the model and not the painted rows, so children of a collapsed row are listed
    // too. Each level adds one hyphen: a channel inside a device inside a group reads "--Channel
    // 1".
    QStringList rows;
    for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex index = model->index(r, 0, parent);
        rows << QString(level, QLatin1Char('-')) + index.data().toString();
        rows << shownRows(model, index, level + 1);
    }
    return rows;
}
} // namespace

class TestFilterTree : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramTree> m_tree;

    struct Fixture
    {
        CMyFilterTreeView view;
        QStandardItemModel model;
        Fixture()
        {
            // Plain rows (no node record) and a group holding devices with channels.
            for (const char *name : {"10.1.2.3", "1091", "cam(1)", "door[2]"})
                model.appendRow(new QStandardItem(QString::fromLatin1(name)));
            // After the four plain rows the group is top-level row 4, the index
            // doubleClickWithoutDefault relies on.
            QStandardItem *group = nodeItem("Site 1091", &g_group);
            QStandardItem *device = nodeItem("10.1.9.9", &g_device);
            device->appendRow(nodeItem("Channel 1", &g_channel));
            group->appendRow(device);
            QStandardItem *other = nodeItem("Lobby", &g_device);
            other->appendRow(nodeItem("Channel 1", &g_channel));
            group->appendRow(other);
            model.appendRow(group);
            view.setModel(&model);
            view.resize(300, 400);
            view.show();
        }
    };

private slots:
    void initTestCase()
    {
        // The tree is set up before the instance and, in cleanupTestCase, removed after it.
        m_tree = std::make_unique<TempProgramTree>(TempProgramTree::Empty);
        QVERIFY(m_tree->isValid());
        CGlobalContext::GetInstance();
    }

    void cleanupTestCase()
    {
        CGlobalContext::ReleaseInstance();
        m_tree.reset();
    }

    void typedTextFilters_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("rows");
        // As a regular expression "10.1" would also match the plain row "1091", which must be gone
        // here. "Site 1091" stays because it is a group, and "Channel 1" stays below its matching
        // device.
        QTest::newRow("dot is a dot")
            << "10.1" << QStringList{"10.1.2.3", "Site 1091", "-10.1.9.9", "--Channel 1"};
        QTest::newRow("case-insensitive")
            << "LOBBY" << QStringList{"Site 1091", "-Lobby", "--Channel 1"};
        // An unclosed "(" or "[" is an invalid regular expression, so these two rows fail unless
        // the text is taken literally.
        QTest::newRow("opening parenthesis") << "cam(" << QStringList{"cam(1)", "Site 1091"};
        QTest::newRow("opening bracket") << "door[" << QStringList{"door[2]", "Site 1091"};
        QTest::newRow("empty shows all")
            << "" << QStringList{"10.1.2.3",  "1091",        "cam(1)", "door[2]",    "Site 1091",
                                 "-10.1.9.9", "--Channel 1", "-Lobby", "--Channel 1"};
    }

    void typedTextFilters()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, rows);
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        QLineEdit *line = f.view.SearchLine();
        QVERIFY(line->isVisible());
        QTest::keyClicks(line, QStringLiteral("x")); // something first, so "" is a change too
        // With the "x" selected, the typed text replaces it, and for the empty case a single
        // Backspace deletes it.
        line->selectAll();
        if (typed.isEmpty())
            QTest::keyClick(line, Qt::Key_Backspace);
        else
            QTest::keyClicks(line, typed);
        // Compared right after the last key without waiting, so the filter has to be applied by
        // then.
        QCOMPARE(shownRows(f.view.model()), rows);
        // Every top-level row is open.
        for (int r = 0; r < f.view.model()->rowCount(); ++r) {
            const QModelIndex index = f.view.model()->index(r, 0);
            // Rows without children are skipped, as there is nothing in them to open.
            if (f.view.model()->hasChildren(index))
                QVERIFY(f.view.isExpanded(index));
        }
    }

    void newModelKeepsTheFilter()
    {
        Fixture f;
        // The filter is typed while the first model is set, so the second model can only be
        // filtered if the text carries over.
        QTest::keyClicks(f.view.SearchLine(), QStringLiteral("10.1"));
        QStandardItemModel other;
        other.appendRow(new QStandardItem(QStringLiteral("1091")));
        other.appendRow(new QStandardItem(QStringLiteral("10.1.7.7")));
        f.view.setModel(&other);
        // The model handed to setModel becomes the source; what the view itself shows stays the
        // filter proxy.
        QCOMPARE(f.view.model(), static_cast<QAbstractItemModel *>(f.view.FilterModel()));
        QCOMPARE(shownRows(f.view.model()), QStringList{"10.1.7.7"});
    }

    void clicks()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        QSignalSpy left(&f.view, &CMyFilterTreeView::leftClicked);
        QSignalSpy right(&f.view, &CMyFilterTreeView::rightClicked);
        QWidget *viewport = f.view.viewport();
        const QModelIndex second = f.view.model()->index(1, 0);
        // visualRect gives viewport coordinates, and an item view gets its mouse events through
        // the viewport, so the clicks are sent there.
        const QPoint onSecond = f.view.visualRect(second).center();

        QTest::mouseClick(viewport, Qt::LeftButton, {}, onSecond);
        QCOMPARE(left.count(), 1);
        // The signal carries an index of the view's own model, the proxy, so it can be compared
        // with one taken from there.
        QCOMPARE(left.at(0).at(0).value<QModelIndex>(), second);
        // Five pixels above the bottom edge, below the last row, where no index lies under the
        // pointer.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(5, viewport->height() - 5));
        QCOMPARE(left.count(), 1); // empty space: nothing

        const QModelIndex third = f.view.model()->index(2, 0);
        QTest::mouseClick(viewport, Qt::RightButton, {}, f.view.visualRect(third).center());
        QCOMPARE(right.count(), 1);
        QCOMPARE(right.at(0).at(0).value<QModelIndex>(), third);
        // A right click also makes its row current, besides emitting the signal.
        QCOMPARE(f.view.currentIndex(), third);
    }

    void doubleClickWithoutDefault()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        f.view.SetDefaultDoubleClick(false);
        QSignalSpy doubled(&f.view, &QAbstractItemView::doubleClicked);
        // Row 4 is the group, the only top-level row with children, so the only one a double click
        // could open or close.
        const QModelIndex group = f.view.model()->index(4, 0);
        f.view.setCurrentIndex(group);
        // Compared with its earlier state, so the test holds whether the group starts open or
        // closed.
        const bool wasExpanded = f.view.isExpanded(group);
        QTest::mouseDClick(f.view.viewport(), Qt::LeftButton, {},
                           f.view.visualRect(group).center());
        // Turning the default off stops only the opening and closing; the signal still arrives,
        // exactly once.
        QCOMPARE(doubled.count(), 1);
        QCOMPARE(doubled.at(0).at(0).value<QModelIndex>(), group);
        QCOMPARE(f.view.isExpanded(group), wasExpanded);
    }
};

QTEST_MAIN(TestFilterTree)
#include "tst_gui_filtertree.moc"
