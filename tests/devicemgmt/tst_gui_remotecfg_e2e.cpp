// Remote configuration against a simulated recorder on loopback, through the program's own main
// window and device logic: the device tree's remote configuration opens the host, the panel
// shows what the device answers, and a change saved in the panel is read back from the device.
#include "TempProgramTree.h"

#include "Configure.h"
#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "devicemgmt/DeviceManageRegistration.h"
#include "devicemgmt/SubRemoteCfg.h"
#include "devsim.h"
#include "mainwindow/DeviceTreeWidget.h"
#include "mainwindow/MainWidget.h"
#include "mainwindow/PageRegistry.h"
#include "mainwindow/RTMonitorOption.h"
#include "store/DataCenter.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidgetItem>

#include <cstring>
#include <memory>

namespace {
constexpr int kWaitMs = 30000;

template <typename T>
T *Panel(const char *name)
{
    return Configure_Panel() ? Configure_Panel()->findChild<T *>(QString::fromLatin1(name)) : nullptr;
}
}  // namespace

class TestRemoteCfgE2e : public QObject
{
    Q_OBJECT

private slots:
    void panelReadsAndWritesTheDevice()
    {
        TempProgramTree tree;
        QVERIFY(tree.isValid());
        CInitLanguage::GetInstance()->ScanLanguages(tree.binDir());
        CInitLanguage::GetInstance()->SetLanguage(tree.path("User/Config.ini"));
        RegisterDeviceManagePages();

        devsim::Simulator sim;
        QVERIFY(sim.Start());
        devsim::DeviceSpec spec;
        spec.name = "Gate Recorder";
        const int simDevice = sim.AddDevice(spec);
        QVERIFY(simDevice >= 0);

        CDataCenter *store = CDataCenter::GetInstance();
        QVERIFY(store->SetCurrentUser("admin"));
        store->LoadAll();
        MainWidgetOptions options;
        options.startBackup = false;
        auto window = std::make_unique<CMainWidget>(nullptr, options);
        window->resize(1100, 760);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        DEVICE_INFO device;
        qstrncpy(device.DevName, "Gate Recorder", sizeof device.DevName);
        qstrncpy(device.Adress, "127.0.0.1", sizeof device.Adress);
        qstrncpy(device.UserName, "admin", sizeof device.UserName);
        device.Port = sim.Port(simDevice);
        QCOMPARE(window->AddDevice(device), 0);
        long id = 0;
        if (DEVICE_INFO *first = store->GetFirstDeviceInfo()) {
            id = first->ID;
            CDataCenter::ReleaseDeviceInfo(first);
        }
        QVERIFY(id > 0);
        CDeviceTreeWidget *liveTree = window->SidePanel()->DeviceTree();
        QTRY_VERIFY_WITH_TIMEOUT(liveTree->DeviceItem(id) && liveTree->DeviceItem(id)->childCount() == 4, kWaitMs);

        window->intPageRemoteCfg(ulong(id));
        auto *host = qobject_cast<CSubRemoteCfg *>(window->Page(PAGE_REMOTE_CONFIG));
        QVERIFY(host);
        QCOMPARE(window->CenterPage(), host);
        QCOMPARE(host->DeviceId(), id);
        QVERIFY(Configure_Panel() && Configure_Panel()->isVisible());
        QCOMPARE(Panel<QLabel>("m_valChannels")->text(), QStringLiteral("4"));
        QCOMPARE(Panel<QLineEdit>("m_edPort")->text(), QString::number(sim.Port(simDevice)));
        QCOMPARE(Panel<QTableWidget>("m_tableChannels")->rowCount(), 4);
        QCOMPARE(Panel<QTableWidget>("m_tableChannels")->item(0, 1)->text(), QStringLiteral("Channel 01"));
        QVERIFY(!Panel<QLabel>("m_valTime")->text().isEmpty());
        QCOMPARE(Panel<QLabel>("m_lbStatus")->property("error").toBool(), false);

        auto *gateway = Panel<QLineEdit>("m_edGateway");
        gateway->setFocus();
        gateway->selectAll();
        QTest::keyClicks(gateway, "127.0.0.254");
        QTest::mouseClick(Panel<QPushButton>("m_btnSaveNet"), Qt::LeftButton);
        QCOMPARE(Panel<QLabel>("m_lbStatus")->property("error").toBool(), false);
        gateway->clear();
        QTest::mouseClick(Panel<QPushButton>("m_btnRefresh"), Qt::LeftButton);
        QCOMPARE(Panel<QLineEdit>("m_edGateway")->text(), QStringLiteral("127.0.0.254"));
        QCOMPARE(Panel<QLineEdit>("m_edPort")->text(), QString::number(sim.Port(simDevice)));

        // A second remote configuration keeps the host and its panel.
        QWidget *panel = Configure_Panel();
        window->intPageRemoteCfg(ulong(id));
        QCOMPARE(window->Page(PAGE_REMOTE_CONFIG), host);
        QCOMPARE(Configure_Panel(), panel);

        window.reset();
        QVERIFY(!Configure_Panel());
        CDataCenter::ReleaseInstance();
        CGlobalContext::ReleaseInstance();
    }
};

QTEST_MAIN(TestRemoteCfgE2e)
#include "tst_gui_remotecfg_e2e.moc"
