// The group manager: the tree from the store, adding a sub-group through the name dialog
// (duplicate, empty and too long names refused), deleting a group with everything below it
// while the root stays, and the group chosen by a press.
#include "DeviceManageFixture.h"
#include "DialogDriver.h"
#include "PromptRecorder.h"

#include "devicemgmt/GroupManagerWidget.h"
#include "mainwindow/Tree_Item_Node.h"
#include "widgets/PictureButton.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTreeWidget>

// Each test gets a freshly filled store and a newly built page, drives the page with real mouse
// and key events, then checks the outcome in several places: the tree's shape, the store's
// records, the signals and the recorded prompts. Because setup runs again for every data row, a
// row that deletes groups cannot affect the next. Dialog and prompt handlers have to be in place
// before the click that needs them. Presses work on visible items, so the tree is expanded up
// front.
class TestGroupManager : public QObject
{
    Q_OBJECT
    DeviceManageFixture f;
    // Store ids of the sample groups, assigned anew before every test.
    int m_yard = 0, m_gate = 0, m_north = 0;
    std::unique_ptr<CGroupManagerWidget> m_page;

    QTreeWidget *Tree() { return m_page->GroupTree(); }
    QTreeWidgetItem *ItemOf(const QString &name)
    {
        // The search covers all levels and returns the first exact match, so it is only
        // unambiguous while names are unique. Null means no such item.
        const QList<QTreeWidgetItem *> found =
            Tree()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    void Press(QTreeWidgetItem *item)
    {
        // The rectangle is in viewport coordinates, so the click goes to the viewport. The item's
        // parents must be expanded, or there is no rectangle to hit.
        QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {},
                          Tree()->visualItemRect(item).center());
    }
    void Click(const char *button)
    {
        QTest::mouseClick(m_page->findChild<CPictureButton *>(button), Qt::LeftButton);
    }
    // Shape of the tree: "name(child,child(...))".
    static QString Shape(QTreeWidgetItem *item)
    {
        QStringList children;
        for (int i = 0; i < item->childCount(); ++i)
            children << Shape(item->child(i));
        // A leaf gives its bare name, so the sample tree reads as the root's name followed by
        // "(Yard(Gate),North)".
        return children.isEmpty() ? item->text(0) : item->text(0) + "(" + children.join(',') + ")";
    }
    // The name dialog runs for real: the name is typed and OK clicked.
    static void TypeName(DialogDriver &dialogs, const QString &name)
    {
        // This only prepares the interaction and must come before the click that opens the dialog.
        // The name is captured by value because the handler runs after this function returns.
        dialogs.Interact([name](QDialog *dialog) {
            auto *edit = dialog->findChild<QLineEdit *>("m_edGroupName");
            // The two encodings agree only for pure ASCII text, which is what keyClicks can type.
            // Other text, such as é (one byte in Latin-1, two in UTF-8), is inserted directly.
            if (name.toLatin1() == name.toUtf8())
                QTest::keyClicks(edit, name);
            else
                edit->insert(name);
            QTest::mouseClick(dialog->findChild<CPictureButton *>("m_btnOK"), Qt::LeftButton);
        });
    }

private slots:
    void init()
    {
        QVERIFY(f.setUp());
        m_yard = f.AddGroup("Yard", 0);
        m_gate = f.AddGroup("Gate", m_yard);
        m_north = f.AddGroup("North", 0);
        f.AddDevice(f.Device("Gate cam", "127.0.0.61", 34567, m_gate));
        f.AddDevice(f.Device("North cam", "127.0.0.62", 34567, m_north));
        // The page has no parent, so the smart pointer alone owns it. It is built once the groups
        // and devices are stored.
        m_page.reset(new CGroupManagerWidget(nullptr, &f.window->Devices()));
        m_page->resize(213, 400);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        Tree()->expandAll();
    }
    void cleanup()
    {
        // The page holds a pointer to the window's device directory, so it goes before the fixture
        // is torn down.
        m_page.reset();
        f.tearDown();
    }

    void showsTheStoreTree()
    {
        ORG_INFO root;
        QCOMPARE(f.Store()->GetGroup(0, &root), 0);
        QCOMPARE(Tree()->topLevelItemCount(), 1);
        QCOMPARE(Shape(Tree()->topLevelItem(0)),
                 QString::fromUtf8(root.OrgName) + "(Yard(Gate),North)");
        const Tree_Item_Node *node = TreeNodeOf(ItemOf("Gate"));
        QVERIFY(node);
        QCOMPARE(node->kind, int(TREE_NODE_GROUP));
        QCOMPARE(node->id, m_gate);
    }

    void pressingAGroupChoosesIt()
    {
        QSignalSpy chosen(m_page.get(), &CGroupManagerWidget::sig_selOrg);
        Press(ItemOf("North"));
        // The second press hits the group that is already current and must still be signalled.
        Press(ItemOf("North"));
        QCOMPARE(chosen.count(), 2);
        QCOMPARE(chosen.at(1).at(0).toULongLong(), qulonglong(m_north));
    }

    void addingASubGroup_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message"); // empty: added
        QTest::newRow("new name") << "Gate 2"
                                  << "";
        // North sits beside Yard, not under it, so a name is refused even when it is taken
        // elsewhere in the tree.
        QTest::newRow("name of another group") << "North"
                                               << "Tip.Add Group error!";
        QTest::newRow("empty") << ""
                               << "Tip.Group name should not be empty!";
        QTest::newRow("63 bytes fit") << QString(63, 'g') << "";
        QTest::newRow("64 bytes do not") << QString(64, 'g') << "Tip.Group name is too long!";
        // The limit counts UTF-8 bytes, not characters: 32 times é is 64 bytes, one more than
        // fits.
        QTest::newRow("non-ASCII too long")
            << QString(32, QChar(0x00E9)) << "Tip.Group name is too long!";
    }
    void addingASubGroup()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        Press(ItemOf("Yard"));
        ItemOf("Yard")->setExpanded(false); // the new group must show all the same
        const QString before = Shape(Tree()->topLevelItem(0));
        DialogDriver dialogs;
        TypeName(dialogs, name);
        PromptRecorder prompts(1);
        QSignalSpy added(&f.window->Devices(), &CDeviceDirectory::sig_AddGroupOrg);
        Click("m_btnAdd");
        // The dialog runs for refused names too; the refusal comes after it.
        QCOMPARE(dialogs.Ran(), QStringList{"CGroupAddDialog"});
        if (message.isEmpty()) {
            QCOMPARE(prompts.count(), 0);
            QCOMPARE(added.count(), 1);
            QTreeWidgetItem *item = ItemOf(name);
            QVERIFY(item);
            QCOMPARE(item->parent(), ItemOf("Yard"));
            QVERIFY(ItemOf("Yard")->isExpanded());
            // An item under a collapsed parent has no valid rectangle, so this proves the new
            // group is really on view.
            QVERIFY(Tree()->visualItemRect(item).isValid());
            ORG_INFO stored;
            QCOMPARE(f.Store()->GetGroup(TreeNodeOf(item)->id, &stored), 0);
            QCOMPARE(QString::fromUtf8(stored.OrgName), name);
            // OrgID holds the parent's id, here Yard.
            QCOMPARE(stored.OrgID, m_yard);
        } else {
            QCOMPARE(prompts.count(), 1);
            QCOMPARE(prompts.at(0).text, DeviceManageFixture::Tr(message.toUtf8().constData()));
            QCOMPARE(prompts.at(0).title, DeviceManageFixture::Tr("Dev.Dev manage"));
            QCOMPARE(added.count(), 0);
            QCOMPARE(Shape(Tree()->topLevelItem(0)), before);
        }
    }

    void withoutSelectionNothingIsAskedFor()
    {
        DialogDriver dialogs;
        PromptRecorder prompts(1);
        Click("m_btnAdd");
        Click("m_btnDel");
        QVERIFY(dialogs.Ran().isEmpty());
        QCOMPARE(prompts.count(), 2);
        QCOMPARE(prompts.at(0).text,
                 DeviceManageFixture::Tr("Tip.Please select the father group!"));
        QCOMPARE(prompts.at(1).text,
                 DeviceManageFixture::Tr("Tip.Please select the group to delete!"));
        QCOMPARE(prompts.at(0).title, DeviceManageFixture::Tr("Prompt"));
    }

    void deletingAGroup_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("shape");      // of the tree afterwards, the root's name left out
        QTest::addColumn<QStringList>("groups"); // left in the store, below the root
        QTest::addColumn<int>("devices");        // left in the store
        // Gate's camera goes with its group, leaving one device of two.
        QTest::newRow("leaf") << "Gate" << 1 << "(Yard,North)" << QStringList{"Yard", "North"} << 1;
        QTest::newRow("with a sub-group") << "Yard" << 1 << "(North)" << QStringList{"North"} << 1;
        // The expected shape is empty because a root without children is printed as its name
        // alone.
        QTest::newRow("the root stays, emptied") << "<root>" << 1 << "" << QStringList{} << 0;
        QTest::newRow("cancelled")
            << "Yard" << 0 << "(Yard(Gate),North)" << QStringList{"Yard", "Gate", "North"} << 2;
    }
    void deletingAGroup()
    {
        QFETCH(QString, group);
        QFETCH(int, answer);
        QFETCH(QString, shape);
        QFETCH(QStringList, groups);
        QFETCH(int, devices);
        ORG_INFO root;
        QCOMPARE(f.Store()->GetGroup(0, &root), 0);
        const QString rootName = QString::fromUtf8(root.OrgName);
        QTreeWidgetItem *item = group == "<root>" ? Tree()->topLevelItem(0) : ItemOf(group);
        // Read now, since a confirmed deletion removes the item.
        const int id = TreeNodeOf(item)->id;
        Press(item);
        // Created after the press, so that press's own signal is not counted.
        QSignalSpy chosen(m_page.get(), &CGroupManagerWidget::sig_selOrg);
        PromptRecorder prompts(answer);
        Click("m_btnDel");
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(Tree()->topLevelItemCount(), 1);
        QCOMPARE(Shape(Tree()->topLevelItem(0)), rootName + shape);
        QStringList left;
        ORG_INFO g;
        // Zero means a group was read; another result ends the loop.
        for (int r = f.Store()->GetFirstGroup(&g); r == 0; r = f.Store()->GetNextGroup(&g))
            if (g.ID != 0)
                left << QString::fromUtf8(g.OrgName);
        left.sort();
        // Both lists are sorted, so the order in which the store returns groups does not matter.
        groups.sort();
        QCOMPARE(left, groups);
        QCOMPARE(f.Store()->GetGroup(0, &g), 0);
        int count = 0;
        for (CDeviceRef d = f.Store()->GetFirstDevice(); d; d = f.Store()->GetNextDevice()) {
            ++count;
        }
        QCOMPARE(count, devices);
        // A confirmed deletion signals once, with the id of the group deleted or emptied; a
        // cancelled one stays silent.
        QCOMPARE(chosen.count(), answer == 1 ? 1 : 0);
        if (answer == 1)
            QCOMPARE(chosen.at(0).at(0).toULongLong(), qulonglong(id));
    }
};

QTEST_MAIN(TestGroupManager)
#include "tst_gui_groupmanager.moc"
