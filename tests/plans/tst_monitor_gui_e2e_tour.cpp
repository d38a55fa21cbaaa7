// A monitor tour end to end: the program's main window and device logic, a simulated recorder
// of eight channels on loopback, and a task of four windows with two channels each staying ten
// seconds, started from the live view's tour plan list. The four live windows show the first
// channels' pictures, move on to the second channels after their stay, and close at stop.
#include "SimulatedDeviceEntry.h"
#include "TempProgramTree.h"

#include "Lumsel.h"
#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "device/WndInfoLocker.h"
#include "devsim.h"
#include "mainwindow/DeviceTreeWidget.h"
#include "mainwindow/DisplayWidget.h"
#include "mainwindow/MainWidget.h"
#include "mainwindow/PlanTaskContralWidget.h"
#include "mainwindow/RTMonitorOption.h"
#include "mainwindow/ToolsWidget.h"
#include "mainwindow/TourPlanList.h"
#include "mainwindow/TourPlanListItem.h"
#include "plans/MonitorTaskRegistration.h"
#include "store/DataCenter.h"
#include "store/XMLMonitorScheme.h"

#include <QTest>
#include <QToolButton>
#include <QTreeWidgetItem>

#include <memory>

namespace {

constexpr int kWaitMs = 30000;
constexpr int kStaySeconds = 10;

struct Shown
{
    int mode = 0;
    int kind = 0;
    int channel = -1;
};

Shown WindowState(int window)
{
    CWndInfoLocker lock;
    const CPlayWndInfo *slot = CGlobalContext::GetInstance()->GetLiveWndInfo(window);
    return {slot->m_nPlayMode, slot->m_nPlayKind, slot->m_nChannel};
}

bool TourShows(int window, int channel)
{
    const Shown s = WindowState(window);
    return s.mode == CPlayWndInfo::PLAY_LIVE && s.kind == CPlayWndInfo::KIND_MONITOR_PLAN && s.channel == channel;
}

// A window that shows a picture is no longer the grid's plain background.
bool ShowsPicture(QWidget *window)
{
    const QImage shot = window->grab().toImage();
    if (shot.isNull())
        return false;
    int bright = 0;
    for (int y = 0; y < shot.height(); y += 8)
        for (int x = 0; x < shot.width(); x += 8)
            bright += qGreen(shot.pixel(x, y)) > 100 ? 1 : 0;
    return bright > 20;
}

} // namespace

class TestMonitorTourE2e : public QObject
{
    Q_OBJECT

private slots:
    void tourOfEightChannels()
    {
        TempProgramTree tree;
        QVERIFY(tree.isValid());
        CInitLanguage::GetInstance()->ScanLanguages(tree.binDir());
        CInitLanguage::GetInstance()->SetLanguage(tree.path("User/Config.ini"));
        RegisterMonitorTaskRunner();

        devsim::Simulator sim;
        QVERIFY(sim.Start());
        devsim::DeviceSpec spec;
        spec.name = "Tour Recorder";
        spec.analogChannels = 8;
        const int simDevice = sim.AddDevice(spec);
        QVERIFY(simDevice >= 0);

        CDataCenter *store = CDataCenter::GetInstance();
        QVERIFY(store->SetCurrentUser("admin"));
        store->LoadAll();

        MainWidgetOptions options;
        options.startBackup = false;
        auto window = std::make_unique<CMainWidget>(nullptr, options);
        window->resize(1010, 700);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        const long id = AddSimulatedDevice(window.get(), "Tour Recorder", sim.Port(simDevice));
        QVERIFY(id > 0);
        CDeviceTreeWidget *deviceTree = window->SidePanel()->DeviceTree();
        QTRY_VERIFY_WITH_TIMEOUT(deviceTree->DeviceItem(id) && deviceTree->DeviceItem(id)->childCount() == 8, kWaitMs);

        // Window i tours channels 2i and 2i+1.
        XMLTask *task = store->GetMonitorScheme()->CreateTask("Yard tour", 4);
        QVERIFY(task);
        task->SetWindowCount(4);
        for (int i = 0; i < 4; ++i) {
            task->GetWindow(i)->AddChannel(int32_t(id), 2 * i, 1, kStaySeconds, 0);
            task->GetWindow(i)->AddChannel(int32_t(id), 2 * i + 1, 1, kStaySeconds, 0);
        }
        window->SidePanel()->ChangeWndNum(4);

        // Started from the tour plan list of the live view's tools.
        CToolsWidget *tools = window->SidePanel()->Tools();
        tools->PlanButton()->click();
        QVERIFY(tools->PlanPage());
        CTourPlanList *plans = tools->PlanPage()->List();
        plans->slot_itemUpdate();
        QCOMPARE(plans->Count(), 1);
        auto *row = qobject_cast<CTourPlanListItem *>(plans->Item(0));
        QVERIFY(row);
        row->ExecuteButton()->click();
        QCOMPARE(int(CGlobalContext::GetInstance()->m_nProjectRunning), 1);
        QCOMPARE(CGlobalContext::GetInstance()->m_strProjectName, QByteArray("Yard tour"));

        CLumsel *grid = window->DisplayWidget()->Grid();
        for (int i = 0; i < 4; ++i)
            QTRY_VERIFY_WITH_TIMEOUT(TourShows(i, 2 * i), kWaitMs);
        for (int i = 0; i < 4; ++i)
            QTRY_VERIFY_WITH_TIMEOUT(ShowsPicture(static_cast<QWidget *>(grid->GetHWND(i))), kWaitMs);

        // After their stay every window moves on to its second channel, with pictures again.
        for (int i = 0; i < 4; ++i)
            QTRY_VERIFY_WITH_TIMEOUT(TourShows(i, 2 * i + 1), kWaitMs);
        for (int i = 0; i < 4; ++i)
            QTRY_VERIFY_WITH_TIMEOUT(ShowsPicture(static_cast<QWidget *>(grid->GetHWND(i))), kWaitMs);
        // And round to the first again.
        QTRY_VERIFY_WITH_TIMEOUT(TourShows(0, 0), kWaitMs);

        // Switched off in the list: the tour's windows close.
        row->ExecuteButton()->click();
        QCOMPARE(int(CGlobalContext::GetInstance()->m_nProjectRunning), 0);
        for (int i = 0; i < 4; ++i)
            QTRY_COMPARE_WITH_TIMEOUT(WindowState(i).mode, int(CPlayWndInfo::PLAY_IDLE), kWaitMs);

        window.reset();
        CDataCenter::ReleaseInstance();
        CGlobalContext::ReleaseInstance();
    }
};

QTEST_MAIN(TestMonitorTourE2e)
#include "tst_monitor_gui_e2e_tour.moc"
