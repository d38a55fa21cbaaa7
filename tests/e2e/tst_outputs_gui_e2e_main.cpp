// The device tree's alarm-output switch as a user drives it: the program's own main window,
// configuration handle and model, a net library of factory code 3 (the makers whose devices show
// alarm outputs in the tree; the adapter does not switch outputs) over the vendor module, and a
// simulated camera on loopback with two alarm outputs. A double click switches the output on the
// device, and the tree shows the state the device took; a refusal changes nothing.
// Its own program: the net libraries are loaded once per process, from the first program tree.
#include "E2eProgram.h"

#include "app/GlobalContext.h"
#include "kestrin_config.h"
#include "mainwindow/DeviceTreeWidget.h"
#include "mainwindow/MainWidget.h"
#include "mainwindow/RTMonitorOption.h"
#include "mainwindow/Tree_Item_Node.h"
#include "store/DataCenter.h"
#include "widgets/MyFilterTreeView.h"

#include <QFile>
#include <QTest>
#include <QTreeWidgetItem>

namespace {

constexpr int kWaitMs = E2eProgram::kWaitMs;
constexpr int kOutputFac = 3;

qint64 Icon(int kind, int state)
{
    return CGlobalContext::GetInstance()->GetIcon(kind, state)->cacheKey();
}

// The program tree's net library list: only the factory-3 library, copied beside the vendor
// module it uses; the play library stays as built.
bool InstallOutputLibrary(TempProgramTree &tree)
{
    const QString built = qEnvironmentVariable("CORVANE_OUTPUT_NETLIB");
    const QString target = tree.path(QStringLiteral("bin/SDK/libOutputNetLib.so"));
    if (built.isEmpty() || !QFile::copy(built, target))
        return false;
    return tree.writeFile(QStringLiteral("bin/SDK/SDKInfo.xml"),
                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<NetSDK><Total Number=\"1\">\n"
                          "  <NetSDKName path=\"libOutputNetLib.so\" fac=\"3\" Dirpath=\".\" "
                          "Info=\"Outputs\" decode=\"0\"/>\n"
                          "</Total></NetSDK>\n"
                          "<PlaySDK><Total Number=\"1\">\n"
                          "  <PlaySDKName path=\"libPlayApi.so\" fac=\"0\" Dirpath=\".\"/>\n"
                          "</Total></PlaySDK>\n");
}

} // namespace

class TestOutputsE2eMain : public QObject
{
    Q_OBJECT

private slots:
    void doubleClickSwitchesTheOutputOnTheDevice()
    {
        E2eProgram program;
        QVERIFY(InstallOutputLibrary(program.Tree()));
        devsim::DeviceSpec spec;
        spec.name = "Output Camera";
        spec.kind = KESTRIN_KIND_IPC;
        spec.analogChannels = 1;
        spec.alarmOutputs = 2;
        QVERIFY(program.Start({spec}));
        QVERIFY(program.Show(QSize(1010, 700)));

        DEVICE_INFO device;
        qstrncpy(device.DevName, "Output Camera", sizeof device.DevName);
        qstrncpy(device.Adress, "127.0.0.1", sizeof device.Adress);
        qstrncpy(device.UserName, "admin", sizeof device.UserName);
        device.Port = program.Sim().Port(0);
        device.DevFac = kOutputFac;
        device.DevType = 2;
        QCOMPARE(program.Window()->Devices().AddDevice(device), 0);
        long id = -1;
        for (CDeviceRef added = program.Store()->GetFirstDevice(); added;
             added = program.Store()->GetNextDevice()) {
            id = added->ID;
        }
        QVERIFY(id > 0);

        // A camera shows its outputs right below its own item.
        CDeviceTreeWidget *tree = program.Window()->SidePanel()->DeviceTree();
        QTRY_VERIFY_WITH_TIMEOUT(program.InTree(id, 2), kWaitMs);
        QTreeWidgetItem *output = tree->DeviceItem(id)->child(1);
        QTreeWidgetItem *other = tree->DeviceItem(id)->child(0);
        QCOMPARE(output->icon(0).cacheKey(), Icon(4, 1));
        QCOMPARE(program.Sim().AlarmOutput(0, 1), 0);

        CMyFilterTreeView *view = tree->View();
        const auto doubleClick = [&](QTreeWidgetItem *item) {
            const QModelIndex row = tree->ViewIndex(item);
            view->scrollTo(row);
            const QPoint at = view->visualRect(row).center();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        };

        // On: the device switches output 2 (and only it); the tree shows it on.
        doubleClick(output);
        QTRY_COMPARE_WITH_TIMEOUT(program.Sim().AlarmOutput(0, 1), 1, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(output->icon(0).cacheKey(), Icon(4, 0), kWaitMs);
        QCOMPARE(TreeNodeOf(output)->channelType, 1);
        QCOMPARE(program.Sim().AlarmOutput(0, 0), 0);
        QCOMPARE(other->icon(0).cacheKey(), Icon(4, 1));

        // Off again: the next double click asks for the opposite state.
        doubleClick(output);
        QTRY_COMPARE_WITH_TIMEOUT(program.Sim().AlarmOutput(0, 1), 0, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(output->icon(0).cacheKey(), Icon(4, 1), kWaitMs);
        QCOMPARE(TreeNodeOf(output)->channelType, 0);

        // A device that refuses the switch keeps its output off, and the tree does not take it
        // for on: the next double click (accepted) still asks for on.
        program.Sim().SetConfigResult(0, KESTRIN_CFG_ALARM_OUTPUT, -1);
        program.Sim().ClearReceived(0);
        doubleClick(other);
        QVERIFY(devsim::Simulator::WaitFor(
            [&] {
                for (const devsim::Received &r : program.Sim().ReceivedMessages(0))
                    if (r.command == KESTRIN_CFG_ALARM_OUTPUT)
                        return true;
                return false;
            },
            kWaitMs));
        QCOMPARE(program.Sim().AlarmOutput(0, 0), 0);
        program.Sim().SetConfigResult(0, KESTRIN_CFG_ALARM_OUTPUT, 0);
        doubleClick(other);
        QTRY_COMPARE_WITH_TIMEOUT(program.Sim().AlarmOutput(0, 0), 1, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(other->icon(0).cacheKey(), Icon(4, 0), kWaitMs);
        QCOMPARE(TreeNodeOf(other)->channelType, 1);

        program.Close();
    }
};

QTEST_MAIN(TestOutputsE2eMain)
#include "tst_outputs_gui_e2e_main.moc"
