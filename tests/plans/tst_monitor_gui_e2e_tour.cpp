// A monitor tour end to end: the program's main window and device logic, a simulated recorder
// of eight channels on loopback, and a task of four windows with two channels each staying ten
// seconds, started from the live view's tour plan list. The four live windows show the first
// channels' pictures, move on to the second channels after their stay, and close at stop.
#include "E2eProgram.h"

#include "Lumsel.h"
#include "app/GlobalContext.h"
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

namespace {

constexpr int kWaitMs = E2eProgram::kWaitMs;
constexpr int kStaySeconds = 10;

struct Shown
{
    int mode = 0;
    int kind = 0;
    int channel = -1;
};

Shown WindowState(int window)
{
    PlayWndState slot;
    CGlobalContext::GetInstance()->PlayWindows()->Snapshot(CPlayWindows::LIVE, window, &slot);
    return {slot.m_nPlayMode, slot.m_nPlayKind, slot.m_nChannel};
}

bool TourShows(int window, int channel)
{
    const Shown s = WindowState(window);
    return s.mode == CPlayWndInfo::PLAY_LIVE && s.kind == CPlayWndInfo::KIND_MONITOR_PLAN &&
           s.channel == channel;
}

} // namespace

class TestMonitorTourE2e : public QObject
{
    Q_OBJECT

private slots:
    void tourOfEightChannels()
    {
        E2eProgram program;
        RegisterMonitorTaskRunner();

        devsim::DeviceSpec spec;
        spec.name = "Tour Recorder";
        spec.analogChannels = 8;
        const long id = program.Open(spec, QSize(1010, 700));
        QVERIFY(id > 0);
        CDataCenter *store = program.Store();
        CMainWidget *window = program.Window();
        QTRY_VERIFY_WITH_TIMEOUT(program.InTree(id, 8), kWaitMs);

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
            QTRY_VERIFY_WITH_TIMEOUT(
                E2eProgram::ShowsPicture(static_cast<QWidget *>(grid->GetHWND(i))), kWaitMs);

        // After their stay every window moves on to its second channel, with pictures again.
        for (int i = 0; i < 4; ++i)
            QTRY_VERIFY_WITH_TIMEOUT(TourShows(i, 2 * i + 1), kWaitMs);
        for (int i = 0; i < 4; ++i)
            QTRY_VERIFY_WITH_TIMEOUT(
                E2eProgram::ShowsPicture(static_cast<QWidget *>(grid->GetHWND(i))), kWaitMs);
        // And round to the first again.
        QTRY_VERIFY_WITH_TIMEOUT(TourShows(0, 0), kWaitMs);

        // Switched off in the list: the tour's windows close.
        row->ExecuteButton()->click();
        QCOMPARE(int(CGlobalContext::GetInstance()->m_nProjectRunning), 0);
        for (int i = 0; i < 4; ++i)
            QTRY_COMPARE_WITH_TIMEOUT(WindowState(i).mode, int(CPlayWndInfo::PLAY_IDLE), kWaitMs);

        program.Close();
    }
};

QTEST_MAIN(TestMonitorTourE2e)
#include "tst_monitor_gui_e2e_tour.moc"
