// The LAN search as a user drives it, with the program's own main window and device logic and
// three simulated devices on loopback addresses (the search datagrams go to the simulator
// only): the search finds them, a network change reaches only the device it was made for and
// moves its row and found record, and the two others, added with common credentials, log in
// and show their channels in the live view's tree.
#include "DialogDriver.h"
#include "E2eProgram.h"
#include "PromptRecorder.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "devicemgmt/ChangeDeviceNetWidget.h"
#include "devicemgmt/DeviceAddPage.h"
#include "devicemgmt/DeviceManagePage.h"
#include "devicemgmt/DeviceManageRegistration.h"
#include "mainwindow/DeviceTreeWidget.h"
#include "mainwindow/MainWidget.h"
#include "mainwindow/RTMonitorOption.h"
#include "store/DataCenter.h"
#include "widgets/PictureButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidgetItem>

#include <cstring>
#include <vector>

namespace {

constexpr int kWaitMs = E2eProgram::kWaitMs;
constexpr int kNetRecord = 20; // the simulated device's network record (vendor command)

void Retype(QDialog *dialog, const char *field, const QString &text)
{
    auto *edit = dialog->findChild<QLineEdit *>(QString::fromLatin1(field));
    QVERIFY2(edit, field);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

int RowOf(QTableWidget *table, const QString &ip)
{
    for (int r = 0; r < table->rowCount(); ++r) {
        if (table->item(r, 3) && table->item(r, 3)->text() == ip)
            return r;
    }
    return -1;
}

QRect CellRect(QTableWidget *table, int row, int column)
{
    return table->visualItemRect(table->item(row, column));
}

} // namespace

class TestDevMgmtLanE2e : public QObject
{
    Q_OBJECT

private slots:
    void searchChangeNetworkAndAdd()
    {
        E2eProgram program;
        const char *addresses[] = {"127.0.0.21", "127.0.0.22", "127.0.0.23"};
        std::vector<devsim::DeviceSpec> specs(3);
        for (int i = 0; i < 3; ++i) {
            specs[size_t(i)].name = std::string("Sim ") + char('A' + i);
            specs[size_t(i)].address = addresses[i];
        }
        QVERIFY(program.Start(specs));
        const int ids[3] = {0, 1, 2};
        devsim::Simulator &sim = program.Sim();
        RegisterDeviceManagePages();
        // Search datagrams reach the simulator only.
        qputenv("KESTRIN_LAN_TARGETS", QByteArray::fromStdString(sim.LanTarget()));
        CDataCenter *store = program.Store();

        QVERIFY(program.Show(QSize(1100, 760)));
        CMainWidget *window = program.Window();
        CDeviceTreeWidget *liveTree = window->SidePanel()->DeviceTree();
        PromptRecorder prompts(1);
        DialogDriver dialogs;

        QTest::mouseClick(window->PageButton(3), Qt::LeftButton);
        auto *page = qobject_cast<CDeviceManagePage *>(window->CenterPage());
        QVERIFY(page);
        CDeviceAddPage *list = page->DeviceAddPage();
        QTableWidget *found = list->SearchTable();
        auto *search = list->findChild<CPictureButton *>("m_btnsearch");

        // Search: the button is off while the device logic searches, and back with the last result.
        QTest::mouseClick(search, Qt::LeftButton);
        QVERIFY(!search->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(search->isEnabled(), kWaitMs);
        for (const char *ip : addresses)
            QVERIFY2(RowOf(found, QString::fromLatin1(ip)) >= 0, ip);
        QCOMPARE(found->item(RowOf(found, "127.0.0.21"), 4)->text(),
                 QString::number(sim.Port(ids[0])));

        // Network change of the third device: a new port and gateway.
        const int third = RowOf(found, "127.0.0.23");
        QTest::mouseClick(found->viewport(), Qt::LeftButton, {},
                          CellRect(found, third, 2).center());
        dialogs.Interact([](QDialog *dialog) {
            QVERIFY(qobject_cast<CChangeDeviceNetWidget *>(dialog));
            Retype(dialog, "m_edTCP", "40000");
            Retype(dialog, "m_edGateWay", "127.0.0.254");
            QTest::mouseClick(dialog->findChild<QWidget *>("m_btnOk"), Qt::LeftButton);
        });
        QTest::mouseClick(list->findChild<CPictureButton *>("m_btnchgDevNet"), Qt::LeftButton);
        QCOMPARE(dialogs.Ran(), QStringList{"CChangeDeviceNetWidget"});
        QTRY_COMPARE_WITH_TIMEOUT(found->item(third, 4)->text(), QStringLiteral("40000"), kWaitMs);
        QCOMPARE(prompts.count(), 0);
        std::vector<uint8_t> record;
        QVERIFY(sim.StoredConfig(ids[2], kNetRecord, -1, &record));
        QCOMPARE(int(record.size()), 144);
        int32_t port = 0;
        std::memcpy(&port, record.data() + 80, sizeof port);
        QCOMPARE(port, 40000);
        QCOMPARE(
            QString("%1.%2.%3.%4").arg(record[72]).arg(record[73]).arg(record[74]).arg(record[75]),
            QStringLiteral("127.0.0.254"));
        QVERIFY(!sim.StoredConfig(ids[0], kNetRecord, -1, &record));
        QVERIFY(!sim.StoredConfig(ids[1], kNetRecord, -1, &record));
        DEVICE_SEARCH_INFO moved{};
        qstrncpy(moved.ip, "127.0.0.23", sizeof moved.ip);
        QCOMPARE(store->GetSearchDeviceByIp(&moved), 0);
        QCOMPARE(moved.port, 40000);

        // The first two devices, ticked by hand, are added with common credentials.
        for (const char *ip : {"127.0.0.21", "127.0.0.22"}) {
            const QRect cell = CellRect(found, RowOf(found, QString::fromLatin1(ip)), 0);
            QTest::mouseClick(found->viewport(), Qt::LeftButton, {},
                              QPoint(cell.left() + 10, cell.center().y()));
        }
        dialogs.Interact([](QDialog *dialog) {
            Retype(dialog, "m_edUserName", "admin");
            Retype(dialog, "m_edPassWord", "");
            QTest::mouseClick(dialog->findChild<QWidget *>("m_btnOk"), Qt::LeftButton);
        });
        QTest::mouseClick(list->findChild<CPictureButton *>("m_btnadd_all"), Qt::LeftButton);
        QCOMPARE(dialogs.Ran(), (QStringList{"CChangeDeviceNetWidget", "CChangeDeviceNetWidget"}));
        QCOMPARE(list->DeviceTable()->rowCount(), 2);
        QList<long> added;
        for (CDeviceRef d = store->GetFirstDevice(); d; d = store->GetNextDevice()) {
            added << d->ID;
        }
        QCOMPARE(added.size(), 2);

        QTest::mouseClick(window->PageButton(0), Qt::LeftButton);
        for (long id : added)
            QTRY_VERIFY_WITH_TIMEOUT(
                liveTree->DeviceItem(id) && liveTree->DeviceItem(id)->childCount() == 4, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(sim.Connections(ids[0]) + sim.Connections(ids[1]), 2, kWaitMs);
        QCOMPARE(sim.Connections(ids[2]), 0);
        QCOMPARE(dialogs.Pending(), 0);

        program.Close();
    }
};

QTEST_MAIN(TestDevMgmtLanE2e)
#include "tst_gui_devmgmt_lan_e2e.moc"
