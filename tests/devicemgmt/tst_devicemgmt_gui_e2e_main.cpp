// The device management page as a user drives it, with the program's own main window and device
// logic and a simulated recorder on loopback: a device added by address and port in the editor
// shows in the managed list and comes online in the live view's tree, a rename shows in both,
// and a confirmed delete takes it out of the list, the tree and the store and logs it out.
#include "DialogDriver.h"
#include "E2eProgram.h"
#include "PromptRecorder.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "devicemgmt/DeviceAddPage.h"
#include "devicemgmt/DeviceInfoPage.h"
#include "devicemgmt/DeviceManagePage.h"
#include "devicemgmt/DeviceManageRegistration.h"
#include "mainwindow/DeviceTreeWidget.h"
#include "mainwindow/MainWidget.h"
#include "mainwindow/RTMonitorOption.h"
#include "store/DataCenter.h"
#include "widgets/PictureButton.h"

#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidgetItem>

namespace {

constexpr int kWaitMs = E2eProgram::kWaitMs;

void Type(QDialog *dialog, const char *field, const QString &text)
{
    auto *edit = dialog->findChild<QLineEdit *>(QString::fromLatin1(field));
    QVERIFY2(edit, field);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

void Click(QWidget *root, const char *button)
{
    auto *widget = root->findChild<CPictureButton *>(QString::fromLatin1(button));
    QVERIFY2(widget, button);
    QTest::mouseClick(widget, Qt::LeftButton);
}

// A save the editor refused leaves it open: it is closed so that the checks after it report.
void Finish(QDialog *dialog)
{
    if (dialog->isVisible())
        dialog->reject();
}

QStringList Names(QTableWidget *table)
{
    QStringList names;
    for (int r = 0; r < table->rowCount(); ++r)
        names << (table->item(r, 0) ? table->item(r, 0)->text() : QString());
    return names;
}

long OnlyDeviceId()
{
    const CDeviceRef first = CDataCenter::GetInstance()->GetFirstDevice();
    return first ? first->ID : 0;
}

} // namespace

class TestDeviceManageE2eMain : public QObject
{
    Q_OBJECT

private slots:
    void userAddsRenamesAndDeletesADevice()
    {
        E2eProgram program;
        devsim::DeviceSpec spec;
        spec.name = "Gate Recorder";
        QVERIFY(program.Start({spec}));
        RegisterDeviceManagePages();
        const int simDevice = 0;
        devsim::Simulator &sim = program.Sim();
        const QString port = QString::number(sim.Port(simDevice));
        CDataCenter *store = program.Store();
        QCOMPARE(OnlyDeviceId(), 0L);

        QVERIFY(program.Show(QSize(1010, 700)));
        CMainWidget *window = program.Window();
        CDeviceTreeWidget *liveTree = window->SidePanel()->DeviceTree();

        // Any warning of the editor and the delete prompt are answered here, never shown.
        PromptRecorder prompts(1);
        DialogDriver dialogs;

        // The device page through the window's device button.
        QTest::mouseClick(window->PageButton(3), Qt::LeftButton);
        auto *page = qobject_cast<CDeviceManagePage *>(window->CenterPage());
        QVERIFY(page);
        QTRY_VERIFY(page->isVisible());
        QTableWidget *table = page->DeviceAddPage()->DeviceTable();
        QCOMPARE(table->rowCount(), 0);

        // Add: the editor filled with the keyboard, then Save.
        dialogs.Interact([&](QDialog *dialog) {
            QVERIFY(qobject_cast<DeviceInfoPage *>(dialog));
            Type(dialog, "m_devName", QStringLiteral("Gate Recorder"));
            Type(dialog, "m_devIp", QStringLiteral("127.0.0.1"));
            Type(dialog, "m_devPort", port);
            Type(dialog, "m_userName", QStringLiteral("admin"));
            Click(dialog, "m_btnSave");
            Finish(dialog);
        });
        Click(page->DeviceAddPage(), "m_btnAdd");
        QCOMPARE(dialogs.Ran(), QStringList{"DeviceInfoPage"});
        QCOMPARE(dialogs.Records().at(0).answer, int(QDialog::Accepted));
        QCOMPARE(prompts.count(), 0);
        QCOMPARE(Names(table), QStringList{"Gate Recorder"});
        QCOMPARE(table->item(0, 3)->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(table->item(0, 4)->text(), port);
        const long id = OnlyDeviceId();
        QVERIFY(id > 0);

        // Back on the live view, the device logs in: the recorder's four channels appear.
        QTest::mouseClick(window->PageButton(0), Qt::LeftButton);
        QTRY_VERIFY(liveTree->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(
            liveTree->DeviceItem(id) && liveTree->DeviceItem(id)->childCount() == 4, kWaitMs);
        QCOMPARE(liveTree->DeviceItem(id)->text(0), QStringLiteral("Gate Recorder"));
        QTRY_COMPARE_WITH_TIMEOUT(sim.Connections(simDevice), 1, kWaitMs);

        // Modify: the row picked with the mouse, the name typed anew.
        QTest::mouseClick(window->PageButton(3), Qt::LeftButton);
        QTRY_VERIFY(table->isVisible());
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualItemRect(table->item(0, 1)).center());
        QCOMPARE(table->currentRow(), 0);
        dialogs.Interact([](QDialog *dialog) {
            Type(dialog, "m_devName", QStringLiteral("Yard Recorder"));
            Click(dialog, "m_btnSave");
            Finish(dialog);
        });
        Click(page->DeviceAddPage(), "m_btnEdit");
        QCOMPARE(dialogs.Records().size(), 2);
        QCOMPARE(dialogs.Records().at(1).answer, int(QDialog::Accepted));
        QCOMPARE(prompts.count(), 0);
        QCOMPARE(Names(table), QStringList{"Yard Recorder"});
        QTRY_COMPARE(liveTree->DeviceItem(id)->text(0), QStringLiteral("Yard Recorder"));
        QCOMPARE(liveTree->DeviceItem(id)->childCount(), 4);
        DEVICE_INFO stored;
        QVERIFY(store->CopyDeviceInfo(id, &stored));
        QCOMPARE(QString::fromUtf8(stored.DevName), QStringLiteral("Yard Recorder"));
        QCOMPARE(stored.Port, int(port.toInt()));

        // Delete, confirmed at the prompt: gone from the list, the tree and the store, and the
        // device's session is closed.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualItemRect(table->item(0, 1)).center());
        Click(page->DeviceAddPage(), "m_btnDel");
        QCOMPARE(prompts.count(), 1);
        CInitLanguage *language = CInitLanguage::GetInstance();
        QCOMPARE(prompts.at(0).text,
                 language->Translate(QStringLiteral("Tip.Are you sure to delete the device?")) +
                     QLatin1Char('\n') +
                     language->Translate(
                         QStringLiteral("Tip.The device's alarm log is deleted with it.")));
        QCOMPARE(table->rowCount(), 0);
        QVERIFY(!store->CopyDeviceInfo(id, &stored));
        QCOMPARE(OnlyDeviceId(), 0L);
        QTRY_VERIFY(!liveTree->DeviceItem(id));
        QTRY_COMPARE_WITH_TIMEOUT(sim.Connections(simDevice), 0, kWaitMs);
        QCOMPARE(dialogs.Pending(), 0);

        program.Close();
    }
};

QTEST_MAIN(TestDeviceManageE2eMain)
#include "tst_devicemgmt_gui_e2e_main.moc"
