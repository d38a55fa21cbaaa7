// Remote configuration against a simulated recorder on loopback, through the program's own main
// window and device logic: the device tree's remote configuration opens the host, the panel
// shows what the device answers, and a change saved in the panel is read back from the device.
#include "E2eProgram.h"

#include "Configure.h"
#include "app/GlobalContext.h"
#include "devicemgmt/DeviceManageRegistration.h"
#include "devicemgmt/SubRemoteCfg.h"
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

namespace {
constexpr int kWaitMs = E2eProgram::kWaitMs;

template <typename T> T *Panel(const char *name)
{
    return Configure_Panel() ? Configure_Panel()->findChild<T *>(QString::fromLatin1(name))
                             : nullptr;
}
} // namespace

class TestRemoteCfgE2e : public QObject
{
    Q_OBJECT

private slots:
    void panelReadsAndWritesTheDevice()
    {
        E2eProgram program;
        devsim::DeviceSpec spec;
        spec.name = "Gate Recorder";
        QVERIFY(program.Start({spec}));
        RegisterDeviceManagePages();
        const int simDevice = 0;
        devsim::Simulator &sim = program.Sim();
        QVERIFY(program.Show(QSize(1100, 760)));
        CMainWidget *window = program.Window();

        const long id = program.AddDevice(simDevice);
        QVERIFY(id > 0);
        QTRY_VERIFY_WITH_TIMEOUT(program.InTree(id, 4), kWaitMs);

        window->intPageRemoteCfg(ulong(id));
        auto *host = qobject_cast<CSubRemoteCfg *>(window->Page(PAGE_REMOTE_CONFIG));
        QVERIFY(host);
        QCOMPARE(window->CenterPage(), host);
        QCOMPARE(host->DeviceId(), id);
        QVERIFY(Configure_Panel() && Configure_Panel()->isVisible());
        QCOMPARE(Panel<QLabel>("m_valChannels")->text(), QStringLiteral("4"));
        QCOMPARE(Panel<QLineEdit>("m_edPort")->text(), QString::number(sim.Port(simDevice)));
        QCOMPARE(Panel<QTableWidget>("m_tableChannels")->rowCount(), 4);
        QCOMPARE(Panel<QTableWidget>("m_tableChannels")->item(0, 1)->text(),
                 QStringLiteral("Channel 01"));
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

        program.CloseWindow();
        QVERIFY(!Configure_Panel());
        program.Close();
    }
};

QTEST_MAIN(TestRemoteCfgE2e)
#include "tst_gui_remotecfg_e2e.moc"
