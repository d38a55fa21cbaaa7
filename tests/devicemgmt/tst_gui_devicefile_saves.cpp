// Device and group changes on the device management page while the user's folder cannot be
// written (as on a full disk): each is refused with a prompt that names the device file, the
// list and the group tree stay as the file is, the file keeps its bytes, and no view is told of
// a change. Once the folder can be written again, the same change goes through. Closing the
// window with changes the file could not take says they are lost.
#include "DeviceManageFixture.h"
#include "DialogDriver.h"
#include "PromptRecorder.h"
#include "UnwritableFolder.h"

#include "devicemgmt/DeviceAddPage.h"
#include "devicemgmt/DeviceManagePage.h"
#include "devicemgmt/DeviceManageRegistration.h"
#include "devicemgmt/GroupManagerWidget.h"
#include "widgets/PictureButton.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTreeWidget>

#include <functional>

class TestDeviceFileSaves : public QObject
{
    Q_OBJECT
    DeviceManageFixture f;
    CDeviceManagePage *m_page = nullptr;
    int m_yard = 0;

    QTableWidget *Table() const { return m_page->DeviceAddPage()->DeviceTable(); }
    QTreeWidget *Tree() const { return m_page->GroupManager()->GroupTree(); }
    QString DataXml() const { return f.tree->path(QStringLiteral("User/admin/data.xml")); }

    static QByteArray ReadFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
    // The device names the list shows, top to bottom.
    QStringList Rows() const
    {
        QStringList rows;
        for (int r = 0; r < Table()->rowCount(); ++r)
            rows << (Table()->item(r, 0) ? Table()->item(r, 0)->text() : QString());
        return rows;
    }
    // The group tree as "name(child,child(...))".
    static QString Shape(QTreeWidgetItem *item)
    {
        QStringList children;
        for (int i = 0; i < item->childCount(); ++i)
            children << Shape(item->child(i));
        return children.isEmpty() ? item->text(0) : item->text(0) + "(" + children.join(',') + ")";
    }
    QString TreeShape() const { return Shape(Tree()->topLevelItem(0)); }

    static void Click(QWidget *parent, const char *button)
    {
        auto *b = parent->findChild<CPictureButton *>(QString::fromLatin1(button));
        if (!b)
            qFatal("no %s", button);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    static void Type(QDialog *dialog, const char *field, const QString &text)
    {
        auto *edit = dialog->findChild<QLineEdit *>(QString::fromLatin1(field));
        if (!edit)
            qFatal("no %s", field);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    void PressGroup(const QString &name)
    {
        QTreeWidgetItem *item =
            Tree()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive).value(0);
        QVERIFY(item);
        QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {},
                          Tree()->visualItemRect(item).center());
    }
    void ClickRow(int row)
    {
        QTest::mouseClick(Table()->viewport(), Qt::LeftButton, {},
                          Table()->visualItemRect(Table()->item(row, 1)).center());
    }

    // The row or group the change is made to (pressing a group narrows the list to it).
    void Select(const QString &change)
    {
        if (change.endsWith("group"))
            PressGroup("Yard");
        else if (change != "add device")
            ClickRow(0);
    }
    // What the operator does for each change: clicks, typing into the dialogs the page runs.
    void Act(const QString &change, DialogDriver &dialogs)
    {
        QWidget *list = m_page->DeviceAddPage();
        QWidget *groups = m_page->GroupManager();
        // The device dialog stays open after a refused save; the operator then cancels it.
        const auto fillAndSave = [](const QString &name, const QString &address) {
            return [name, address](QDialog *dialog) {
                Type(dialog, "m_devName", name);
                if (!address.isEmpty())
                    Type(dialog, "m_devIp", address);
                Click(dialog, "m_btnSave");
                if (dialog->isVisible())
                    Click(dialog, "m_btnCancel");
            };
        };
        if (change == "add device") {
            dialogs.Interact(fillAndSave("Door cam", "127.0.0.33"));
            Click(list, "m_btnAdd");
        } else if (change == "edit device") {
            dialogs.Interact(fillAndSave("Renamed cam", QString()));
            Click(list, "m_btnEdit");
        } else if (change == "delete device") {
            Click(list, "m_btnDel");
        } else if (change == "add group") {
            dialogs.Interact([](QDialog *dialog) {
                QTest::keyClicks(dialog->findChild<QLineEdit *>("m_edGroupName"), "North");
                Click(dialog, "m_btnOK");
            });
            Click(groups, "m_btnAdd");
        } else if (change == "delete group") {
            Click(groups, "m_btnDel");
        }
    }

private slots:
    void init()
    {
        RegisterDeviceManagePages();
        QVERIFY(f.setUp());
        f.window->StopMessageThread();
        m_yard = f.AddGroup("Yard", 0);
        QVERIFY(f.AddDevice(f.Device("Yard cam", "127.0.0.31", 34567, m_yard)) > 0);
        QVERIFY(f.AddDevice(f.Device("Root cam", "127.0.0.32", 34567, 0)) > 0);
        f.window->resize(1010, 700);
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QTest::mouseClick(f.window->PageButton(3), Qt::LeftButton);
        m_page = qobject_cast<CDeviceManagePage *>(f.window->CenterPage());
        QVERIFY(m_page);
        QTRY_VERIFY(m_page->isVisible());
        Tree()->expandAll();
        DeviceManageFixture::TakeLogLines();
    }
    void cleanup()
    {
        m_page = nullptr;
        f.tearDown();
    }

    void aChangeTheFileCannotTakeIsRefused_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("prompts"); // the question before a delete, then the refusal
        QTest::addColumn<QStringList>("rowsAfter");
        QTest::addColumn<QString>("treeAfter");
        QTest::newRow("add device")
            << "add device" << 1 << QStringList{"Yard cam", "Root cam", "Door cam"} << "";
        QTest::newRow("edit device")
            << "edit device" << 1 << QStringList{"Renamed cam", "Root cam"} << "";
        QTest::newRow("delete device") << "delete device" << 2 << QStringList{"Root cam"} << "";
        QTest::newRow("add group") << "add group" << 1 << QStringList() << "Yard(North)";
        QTest::newRow("delete group") << "delete group" << 2 << QStringList{"Root cam"} << "";
    }
    void aChangeTheFileCannotTakeIsRefused()
    {
        QFETCH(QString, change);
        QFETCH(int, prompts);
        QFETCH(QStringList, rowsAfter);
        QFETCH(QString, treeAfter);
        Select(change);
        const QStringList rows = Rows();
        const QString tree = TreeShape();
        QVERIFY(rows.contains("Yard cam"));
        const QByteArray before = ReadFile(DataXml());
        QVERIFY(before.contains("Yard cam"));
        const QString refusal = DeviceManageFixture::Tr("Tip.The device file could not be saved!")
                                    .arg(QDir::cleanPath(DataXml()));

        QSignalSpy added(&f.window->Devices(), &CDeviceDirectory::sig_AddDevice);
        QSignalSpy updated(&f.window->Devices(), &CDeviceDirectory::sig_UpdateDevice);
        QSignalSpy deleted(&f.window->Devices(), &CDeviceDirectory::sig_DelDevice);
        QSignalSpy groupAdded(&f.window->Devices(), &CDeviceDirectory::sig_AddGroupOrg);
        QSignalSpy groupDeleted(&f.window->Devices(), &CDeviceDirectory::sig_DelGroupOrg);
        {
            UnwritableFolder blocked(f.tree->path(QStringLiteral("User/admin")));
            QVERIFY(blocked.isValid());
            PromptRecorder answers(1);
            DialogDriver dialogs;
            Act(change, dialogs);
            QCOMPARE(dialogs.Pending(), 0);
            QCOMPARE(answers.count(), prompts);
            const PromptRecorder::Prompt shown = answers.at(prompts - 1);
            QCOMPARE(shown.text, refusal);
            QCOMPARE(shown.title, DeviceManageFixture::Tr("Dev.Dev manage"));
            QCOMPARE(ReadFile(blocked.Aside(QStringLiteral("data.xml"))), before);
        }
        // As the file is: the same rows and groups, no view told of a change, no log line.
        QCOMPARE(Rows(), rows);
        QCOMPARE(TreeShape(), tree);
        QCOMPARE(added.count() + updated.count() + deleted.count() + groupAdded.count() +
                     groupDeleted.count(),
                 0);
        QVERIFY(DeviceManageFixture::TakeLogLines().isEmpty());
        QCOMPARE(ReadFile(DataXml()), before);
        // Nothing of the refused change is left in memory to be written later.
        QVERIFY(!f.Store()->DeviceFileHasUnsavedChanges());
        QCOMPARE(f.Store()->SaveDeviceFile(), 0);
        QCOMPARE(ReadFile(DataXml()), before);

        // The folder writable again: the same change is made and on disk at once.
        PromptRecorder answers(1);
        DialogDriver dialogs;
        Select(change);
        Act(change, dialogs);
        QCOMPARE(answers.count(), prompts - 1);
        if (!rowsAfter.isEmpty()) {
            m_page->DeviceAddPage()->slot_selOrg(0);
            QCOMPARE(Rows(), rowsAfter);
        }
        if (!treeAfter.isEmpty())
            QVERIFY2(TreeShape().contains(treeAfter), qPrintable(TreeShape()));
        QVERIFY(ReadFile(DataXml()) != before);
        QVERIFY(!f.Store()->DeviceFileHasUnsavedChanges());
    }

    // Closing the window writes the device file; when that fails while it lacks changes, the
    // operator is told they are lost, and the log says so. A file that lacks nothing is not
    // worth a word, writable or not.
    void closingWithAnUnsavedDeviceFileSaysSo_data()
    {
        QTest::addColumn<bool>("unsaved");
        QTest::newRow("changes the file lacks") << true;
        QTest::newRow("nothing unsaved") << false;
    }
    void closingWithAnUnsavedDeviceFileSaysSo()
    {
        QFETCH(bool, unsaved);
        if (unsaved) {
            // A rename is kept for the background saver, which has not run yet.
            ORG_INFO yard;
            QCOMPARE(f.Store()->GetGroup(m_yard, &yard), 0);
            qstrncpy(yard.OrgName, "Yard 2", sizeof yard.OrgName);
            QCOMPARE(f.Store()->UpdateGroup(yard), 0);
        }
        QCOMPARE(f.Store()->DeviceFileHasUnsavedChanges(), unsaved);
        const QByteArray before = ReadFile(DataXml());
        UnwritableFolder blocked(f.tree->path(QStringLiteral("User/admin")));
        QVERIFY(blocked.isValid());
        PromptRecorder prompts(1);
        if (unsaved)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("closing with device and group changes that "
                                                    "could not be written to .*data.xml"));
        f.window->close();
        QCOMPARE(prompts.count(), unsaved ? 1 : 0);
        if (unsaved) {
            QCOMPARE(prompts.at(0).text,
                     DeviceManageFixture::Tr("Tip.The device file was not saved at closing!")
                         .arg(QDir::cleanPath(DataXml())));
            QCOMPARE(prompts.at(0).title, DeviceManageFixture::Tr("System.Prompt"));
        }
        QCOMPARE(ReadFile(blocked.Aside(QStringLiteral("data.xml"))), before);
    }
};

QTEST_MAIN(TestDeviceFileSaves)
#include "tst_gui_devicefile_saves.moc"
