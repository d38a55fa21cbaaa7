// The live view's tools area as a user meets it: the three tabs and their pages, the colour
// sliders against the device's colour reports, the tour plan list and the time-record switch.
#include "MainWindowFixture.h"
#include "RequestSink.h"

#include "app/PlayWndInfo.h"
#include "controllers/RealPlayHandle.h"
#include "app/messages/LiveViewMessages.h"
#include "app/messages/LiveViewMessages.h"
#include "mainwindow/ChannelContralWidget.h"
#include "mainwindow/ColorControlWidget.h"
#include "mainwindow/PageRegistry.h"
#include "mainwindow/PlanTaskContralWidget.h"
#include "mainwindow/ToolsMoreWidget.h"
#include "mainwindow/ToolsWidget.h"
#include "mainwindow/TourPlanList.h"
#include "mainwindow/TourPlanListItem.h"
#include "store/XMLMonitorScheme.h"
#include "widgets/MySlider.h"
#include "widgets/PictureButton.h"

#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QThread>
#include <QToolButton>

namespace {

// The values are arbitrary, but the rows for a foreign device or channel add 1 to them, so 8 and 3
// must not be shown in a window.
constexpr int kDevice = 7;
constexpr int kChannel = 2;

// Puts a device channel into a live window (as an open that succeeded leaves it).
void ShowLive(int window, int device, int channel, bool sound = false)
{
    // The window is filled in without opening any video, so the tests need no device. Status,
    // mode, device and channel together make it count as live; the sound flag decides whether the
    // volume slider can be used.
    CGlobalContext::GetInstance()->PlayWindows()->Update(
        CPlayWindows::LIVE, window, [&](CPlayWndInfo &info) {
            info.m_nPlayStatus = 1;
            info.m_nPlayMode = CPlayWndInfo::PLAY_LIVE;
            info.m_nDeviceId = device;
            info.m_nChannel = channel;
            info.m_bySound = sound ? 1 : 0;
        });
}

// A colour report as the device logic delivers it, on a thread of its own like the main
// window's message thread.
void ReportColour(CToolsWidget &tools, int device, int channel, int brightness, int contrast,
                  int saturation, int hue)
{
    VideoColorEvent event;
    event.deviceId = device;
    event.channel = channel;
    event.brightness = brightness;
    event.contrast = contrast;
    event.saturation = saturation;
    event.hue = hue;
    // The event is captured by reference, which is fine because wait() below keeps it alive until
    // the thread has finished. The GUI thread is blocked meanwhile, so HandleVideoColor() must not
    // wait for the GUI thread or both would hang.
    QThread *thread = QThread::create([&] { tools.HandleVideoColor(event); });
    thread->start();
    thread->wait();
    // QThread::create() leaves the thread object to its caller, and it may be deleted only after
    // it has finished, hence the wait() first.
    delete thread;
    QCoreApplication::processEvents(); // the queued slider move, when there is one
}

QList<int> SliderValues(const CColorControlWidget *page)
{
    // The order is brightness, contrast, saturation, hue, the same as in ReportColour() and in the
    // expected lists of the tests.
    return {page->BrightnessSlider()->Value(), page->ContrastSlider()->Value(),
            page->SaturationSlider()->Value(), page->HueSlider()->Value()};
}

QStringList ValueTexts(const CColorControlWidget *page)
{
    // Same order as SliderValues(), so that one set of numbers can be expected from both.
    return {page->BrightnessValue()->text(), page->ContrastValue()->text(),
            page->SaturationValue()->text(), page->HueValue()->text()};
}

QToolButton *PlusButton(CMySlider *slider)
{
    // Found by object name, so renaming the button in the slider gives a null pointer here and
    // breaks the test that clicks it.
    return slider->findChild<QToolButton *>(QStringLiteral("m_btnPlus"));
}

CTourPlanListItem *Row(CPlanTaskContralWidget *page, int index)
{
    // The rows are looked up by index on each use, because the list is rebuilt when its tab is
    // opened again and a kept row pointer might no longer be valid. The result is null if the item
    // is of another type, and the callers do not check it.
    return qobject_cast<CTourPlanListItem *>(page->List()->Item(index));
}

} // namespace

// The tests share the fixture and the log of tour starts and stops. Each test calls f.setUp()
// itself and not through init(), because one needs a user with certain rights and another has to
// register its page before the main window is made.
class TestToolsTabsGui : public QObject
{
    Q_OBJECT
    MainWindowFixture f;
    // What the tour list asked its runner to do, in order: "stop", or "start " and the name of the
    // task.
    QStringList runnerLog;

private slots:
    void init()
    {
        runnerLog.clear();
        // The runner is set for the list class as a whole, not for one list. Replacing it before
        // each test row means that a click on a tour is written down and starts nothing real. The
        // last two callbacks are left empty.
        CTourPlanList::SetTaskRunner({[this] { runnerLog << QStringLiteral("stop"); },
                                      [this](XMLTask *task) {
                                          runnerLog << QStringLiteral("start ") +
                                                           QString::fromUtf8(task->GetName());
                                      },
                                      {},
                                      {}});
    }

    void cleanup()
    {
        // The recording callbacks hold a pointer to this object, so they are taken out again
        // before the fixture goes down.
        CTourPlanList::SetTaskRunner({});
        f.tearDown();
        // One test registers a map page creator that refers to a local variable of that test. An
        // empty creator replaces it, so that the next main window does not call it.
        RegisterPage(PAGE_EMAP, PageCreator());
    }

    void opensOnColourAndMakesEachPageOnce()
    {
        QVERIFY(f.setUp());
        CToolsWidget tools(CRealPlayHandle::GetInstance());
        tools.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tools));
        QVERIFY(tools.ColorButton()->isChecked());
        // The colour page exists from the start, while the other two pointers are null until their
        // tab is first clicked.
        QVERIFY(tools.ColorPage());
        // QCOMPARE needs both sides to have the same type, hence the cast to the base class.
        QCOMPARE(tools.CurrentPage(), static_cast<QWidget *>(tools.ColorPage()));
        QVERIFY(!tools.PlanPage());
        QVERIFY(!tools.MorePage());

        QTest::mouseClick(tools.PlanButton(), Qt::LeftButton);
        CPlanTaskContralWidget *plan = tools.PlanPage();
        QVERIFY(plan);
        QVERIFY(plan->isVisible());
        QVERIFY(!tools.ColorPage()->isVisible());
        // A click on the tab that is already open must neither make a second page nor replace the
        // first.
        QTest::mouseClick(tools.PlanButton(), Qt::LeftButton);
        QCOMPARE(tools.PlanPage(), plan);

        QTest::mouseClick(tools.MoreButton(), Qt::LeftButton);
        CToolsMoreWidget *more = tools.MorePage();
        QVERIFY(more);
        QVERIFY(more->isVisible());
        QVERIFY(!plan->isVisible());

        // The pointer is kept across the tab change, so that the comparison below can tell the
        // same page from a new one that looks alike.
        CColorControlWidget *colour = tools.ColorPage();
        QTest::mouseClick(tools.ColorButton(), Qt::LeftButton);
        QCOMPARE(tools.ColorPage(), colour);
        // Leaving a tab hides its page but does not delete it: all three pages still have their
        // old addresses after the round trip.
        QCOMPARE(tools.MorePage(), more);
        QCOMPARE(tools.PlanPage(), plan);
        QVERIFY(colour->isVisible());
        QVERIFY(!more->isVisible());
    }

    // Only a report for the active window's device channel moves the sliders; applying it
    // sends nothing back to the device.
    void colourReportsOnlyForTheActiveWindow_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("activeAfterOpen");
        QTest::addColumn<bool>("moves");
        // Each following row changes one thing from this one: the device, the channel, or the
        // window that is active when the report arrives.
        QTest::newRow("active window's channel") << kDevice << kChannel << 0 << true;
        QTest::newRow("other device") << kDevice + 1 << kChannel << 0 << false;
        QTest::newRow("other channel") << kDevice << kChannel + 1 << 0 << false;
        QTest::newRow("user activated another window") << kDevice << kChannel << 5 << false;
    }

    void colourReportsOnlyForTheActiveWindow()
    {
        QFETCH(int, device);
        QFETCH(int, channel);
        QFETCH(int, activeAfterOpen);
        QFETCH(bool, moves);
        QVERIFY(f.setUp());
        RequestSink posted;
        // Capturing starts before the widget is made, so a request sent while it is being built
        // would be seen too.
        posted.CaptureGuiRequests();
        ShowLive(0, kDevice, kChannel);
        CGlobalContext::GetInstance()->m_nActiveLiveWnd = 0;
        CToolsWidget tools(CRealPlayHandle::GetInstance());
        tools.show();
        // Just the global number changes; SetActiveWnd() is not called. With 5 here, the report
        // still fits window 0 but must be dropped, so the active window has to be looked up when a
        // report arrives and not remembered from the start.
        CGlobalContext::GetInstance()->m_nActiveLiveWnd = activeAfterOpen;

        ReportColour(tools, device, channel, 10, 20, 30, 40);

        CColorControlWidget *page = tools.ColorPage();
        if (moves) {
            // Four different values, so that two sliders that are mixed up cannot pass.
            QCOMPARE(SliderValues(page), (QList<int>{10, 20, 30, 40}));
            QCOMPARE(ValueTexts(page), (QStringList{"10", "20", "30", "40"}));
        } else {
            // 64 is where the sliders stand before any report has been applied.
            QCOMPARE(SliderValues(page), (QList<int>{64, 64, 64, 64}));
        }
        // A slider moved by a report must not act like one moved by the user, or each report would
        // be sent straight back to the device as a new setting.
        QVERIFY(posted.Matching(CMD_SET_VIDEO_COLOR).isEmpty());
    }

    void movingOneSliderSendsAllFourValues()
    {
        QVERIFY(f.setUp());
        RequestSink posted;
        posted.CaptureGuiRequests();
        ShowLive(0, kDevice, kChannel);
        CGlobalContext::GetInstance()->m_nActiveLiveWnd = 0;
        CToolsWidget tools(CRealPlayHandle::GetInstance());
        tools.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tools));
        // Gives the sliders known values that differ from 64, so the request can be checked
        // against them.
        ReportColour(tools, kDevice, kChannel, 10, 20, 30, 40);

        QTest::mouseClick(PlusButton(tools.ColorPage()->HueSlider()), Qt::LeftButton);

        const QList<MODEL_MESSAGE> sent = posted.Matching(CMD_SET_VIDEO_COLOR);
        QCOMPARE(sent.size(), 1);
        const SetVideoColorRequest colour = SetVideoColorRequest::Decode(sent.first());
        QCOMPARE(colour.deviceId, kDevice);
        QCOMPARE(colour.channel, kChannel);
        // One click on plus takes the hue from 40 to 41. The other three are sent with it at their
        // current positions 10, 20 and 30. The extra parentheses keep the commas in the braces
        // from splitting the macro's arguments.
        QCOMPARE((QList<int>{colour.brightness, colour.contrast, colour.saturation, colour.hue}),
                 (QList<int>{10, 20, 30, 41}));
        QCOMPARE(tools.ColorPage()->HueValue()->text(), QStringLiteral("41"));
    }

    void activatingAWindowAsksOrResetsTheColours()
    {
        QVERIFY(f.setUp());
        RequestSink posted;
        posted.CaptureGuiRequests();
        ShowLive(0, kDevice, kChannel);
        CGlobalContext::GetInstance()->m_nActiveLiveWnd = 0;
        CToolsWidget tools(CRealPlayHandle::GetInstance());
        tools.show();
        ReportColour(tools, kDevice, kChannel, 10, 20, 30, 40);

        CGlobalContext::GetInstance()->m_nActiveLiveWnd = 3; // an idle window
        // The global number has to be set before this call, as it would be when a user activates a
        // window.
        tools.SetActiveWnd(3);
        // An idle window has no colours to ask for, so the sliders go back to 64 from 10, 20, 30
        // and 40. The two checks after these show that this reset neither sends a setting nor asks
        // for one.
        QCOMPARE(SliderValues(tools.ColorPage()), (QList<int>{64, 64, 64, 64}));
        QCOMPARE(ValueTexts(tools.ColorPage()), (QStringList{"64", "64", "64", "64"}));
        QVERIFY(posted.Matching(CMD_SET_VIDEO_COLOR).isEmpty());
        QVERIFY(posted.Matching(CMD_GET_VIDEO_COLOR).isEmpty());

        CGlobalContext::GetInstance()->m_nActiveLiveWnd = 0;
        tools.SetActiveWnd(0);
        // The sink keeps everything since capturing began, and the check above found no such
        // request, so this one comes from going back to window 0.
        const QList<MODEL_MESSAGE> asked = posted.Matching(CMD_GET_VIDEO_COLOR);
        QCOMPARE(asked.size(), 1);
        const GetVideoColorRequest color = GetVideoColorRequest::Decode(asked.first());
        QCOMPARE(color.deviceId, kDevice);
        QCOMPARE(color.channel, kChannel);
    }

    // Switching a second tour on stops the first before the second starts; switching the
    // running one off clears the running task, so a rebuilt list shows every toggle off.
    void oneTourAtATime()
    {
        QVERIFY(f.setUp());
        XMLMonitorScheme *scheme = CDataCenter::GetInstance()->GetMonitorScheme();
        // The scheme belongs to the shared data centre, so tasks that are already in it would add
        // rows and shift the indexes used below.
        scheme->ClearTasks();
        scheme->CreateTask("Lobby", 4);
        scheme->CreateTask("Gates", 9);
        scheme->CreateTask("Night", 1);
        CToolsWidget tools(CRealPlayHandle::GetInstance());
        tools.show();
        QTest::mouseClick(tools.PlanButton(), Qt::LeftButton);
        CPlanTaskContralWidget *plan = tools.PlanPage();
        // The plan page is made by the click above, so the tasks had to be in the scheme by then
        // to get their rows.
        QCOMPARE(plan->List()->Count(), 3);
        QCOMPARE(Row(plan, 1)->Label(), QStringLiteral("Gates"));
        QVERIFY(QTest::qWaitForWindowExposed(&tools));

        QTest::mouseClick(Row(plan, 0)->ExecuteButton(), Qt::LeftButton);
        QCOMPARE(runnerLog, (QStringList{"start Lobby"}));
        QTest::mouseClick(Row(plan, 1)->ExecuteButton(), Qt::LeftButton);
        // The stop has to come before the second start; in the opposite order two tours would run
        // together for a moment.
        QCOMPARE(runnerLog, (QStringList{"start Lobby", "stop", "start Gates"}));
        QVERIFY(!Row(plan, 0)->IsChecked());
        QVERIFY(Row(plan, 1)->IsChecked());
        CGlobalContext *context = CGlobalContext::GetInstance();
        // The running tour is kept in the global context as a flag and a name. A rebuilt list has
        // just these to tell which row to show as on.
        QCOMPARE(context->m_nProjectRunning.load(), 1);
        QCOMPARE(context->m_strProjectName, QByteArray("Gates"));

        // The running task survives a rebuild of the list.
        QTest::mouseClick(tools.ColorButton(), Qt::LeftButton);
        // Coming back to the tab builds the rows again, so the checked state of row 1 cannot be
        // left over from the click and must come from the context.
        QTest::mouseClick(tools.PlanButton(), Qt::LeftButton);
        QVERIFY(Row(plan, 1)->IsChecked());
        QVERIFY(!Row(plan, 0)->IsChecked() && !Row(plan, 2)->IsChecked());

        QTest::mouseClick(Row(plan, 1)->ExecuteButton(), Qt::LeftButton);
        QCOMPARE(runnerLog.last(), QStringLiteral("stop"));
        QCOMPARE(context->m_nProjectRunning.load(), 0);
        // The name is cleared together with the flag. Were either left behind, the rebuilt list
        // below could show "Gates" as running again.
        QVERIFY(context->m_strProjectName.isEmpty());
        QTest::mouseClick(tools.ColorButton(), Qt::LeftButton);
        QTest::mouseClick(tools.PlanButton(), Qt::LeftButton);
        for (int i = 0; i < 3; ++i)
            QVERIFY(!Row(plan, i)->IsChecked());
    }

    // A hovered row turns blue and its name white, to be read on it.
    void hoveredRowShowsItsNameInWhite()
    {
        QVERIFY(f.setUp());
        XMLMonitorScheme *scheme = CDataCenter::GetInstance()->GetMonitorScheme();
        scheme->ClearTasks();
        scheme->CreateTask("Lobby", 4);
        CToolsWidget tools(CRealPlayHandle::GetInstance());
        tools.show();
        QTest::mouseClick(tools.PlanButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowExposed(&tools));
        CTourPlanListItem *row = Row(tools.PlanPage(), 0);
        // The event is sent straight to the row, so the test does not depend on where the real
        // mouse pointer is. The arguments are the local, the scene and the global position.
        QEnterEvent enter(QPointF(20, 5), QPointF(20, 5), row->mapToGlobal(QPointF(20, 5)));
        QApplication::sendEvent(row, &enter);
        // The name's pixels, left of the toggle.
        const QImage name =
            row->grab(QRect(0, 0, row->ExecuteButton()->x(), row->height())).toImage();
        int white = 0;
        for (int y = 0; y < name.height(); ++y)
            for (int x = 0; x < name.width(); ++x) {
                const QColor c = name.pixelColor(x, y);
                // The comparison adds 1 or 0. The limit is a little under full white, so the
                // softened edges of the letters count in part: (240, 240, 240) does, while a blue
                // background fails on its red component.
                white += c.red() > 235 && c.green() > 235 && c.blue() > 235;
            }
        QVERIFY2(white > 10, qPrintable(QString::number(white)));
    }

    // A task that left the scheme after the list was built starts nothing, and its toggle
    // does not claim that it runs.
    void aVanishedTourStartsNothing()
    {
        QVERIFY(f.setUp());
        XMLMonitorScheme *scheme = CDataCenter::GetInstance()->GetMonitorScheme();
        scheme->ClearTasks();
        scheme->CreateTask("Lobby", 4);
        // The page stands alone here without the tools widget. It fills its list from the scheme
        // while the task is still there.
        CPlanTaskContralWidget plan;
        plan.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plan));
        QCOMPARE(plan.List()->Count(), 1);
        // The row stays in the list although its task is gone, so the click has to find out that
        // the name no longer leads to a task.
        scheme->ClearTasks();

        QTest::mouseClick(Row(&plan, 0)->ExecuteButton(), Qt::LeftButton);
        QVERIFY(runnerLog.isEmpty());
        // The click itself checks the toggle, so it has to be set back when no task is found.
        QVERIFY(!Row(&plan, 0)->IsChecked());
        QCOMPARE(CGlobalContext::GetInstance()->m_nProjectRunning.load(), 0);
    }

    void rightsOfTheToolsPages_data()
    {
        // The rights are a bit mask, and the other columns are what the pages must offer to a user
        // who has just those bits.
        QTest::addColumn<int>("power");
        QTest::addColumn<int>("tourRows");
        QTest::addColumn<bool>("emap");
        QTest::addColumn<bool>("alarm");
        QTest::addColumn<bool>("timeRecord");
        QTest::newRow("no rights") << 0 << 0 << false << false << false;
        // Bit 0 shows both tours of the scheme but enables none of the three buttons.
        QTest::newRow("monitor plans") << (1 << 0) << 2 << false << false << false;
        // Bits 3, 6 and 7 add up to 200. They enable all three buttons, and without bit 0 the tour
        // list stays empty.
        QTest::newRow("backup, alarm link, e-map")
            << ((1 << 3) | (1 << 6) | (1 << 7)) << 0 << true << true << true;
    }

    void rightsOfTheToolsPages()
    {
        QFETCH(int, power);
        QFETCH(int, tourRows);
        QFETCH(bool, emap);
        QFETCH(bool, alarm);
        QFETCH(bool, timeRecord);
        QVERIFY(f.setUp(QStringLiteral("guard"), power));
        XMLMonitorScheme *scheme = CDataCenter::GetInstance()->GetMonitorScheme();
        scheme->ClearTasks();
        scheme->CreateTask("Lobby", 4);
        scheme->CreateTask("Gates", 9);
        CToolsWidget tools(CRealPlayHandle::GetInstance());
        tools.show();
        QTest::mouseClick(tools.PlanButton(), Qt::LeftButton);
        // The scheme holds two tasks in every row, so an empty list here comes from the missing
        // right and not from missing tasks.
        QCOMPARE(tools.PlanPage()->List()->Count(), tourRows);
        QTest::mouseClick(tools.MoreButton(), Qt::LeftButton);
        QCOMPARE(tools.MorePage()->EmapButton()->isEnabled(), emap);
        QCOMPARE(tools.MorePage()->AlarmButton()->isEnabled(), alarm);
        QCOMPARE(tools.MorePage()->StoragePlanButton()->isEnabled(), timeRecord);
        // isHidden() is true just for a widget that was itself hidden, so a closed page around it
        // could not make this pass. The button stays hidden whatever the rights are.
        QVERIFY(tools.MorePage()->ShowTypeButton()->isHidden());
    }

    // The e-map button shows the main window's map window at the main window's size, whatever
    // size the main window has taken since the map window was made.
    void emapButtonSizesTheMapToTheMainWindow()
    {
        QWidget *emap = nullptr;
        // Has to be registered before setUp(), which makes the main window and with it the map
        // page; the check right after setUp() relies on that order.
        RegisterPage(PAGE_EMAP, [&](const PageContext &context) {
            return emap = new QLabel(QStringLiteral("map"), context.parent, Qt::Window);
        });
        QVERIFY(f.setUp());
        QVERIFY(emap);
        // The size changes after the map window was made, so a size taken over at that moment
        // would now be wrong. The next check makes sure that the two really differ before the
        // button is clicked.
        f.window->resize(f.window->width() + 90, f.window->height() + 40);
        QVERIFY(emap->size() != f.window->size());
        CToolsWidget tools(CRealPlayHandle::GetInstance());
        // The page with the button does not know the main window. It shows the map through the
        // function handed in here, which has to happen before the click.
        tools.SetMoreLinks(&f.window->BackUp(), f.window->ContextForPages().showEmap);
        tools.show();
        QTest::mouseClick(tools.MoreButton(), Qt::LeftButton);
        QTest::mouseClick(tools.MorePage()->EmapButton(), Qt::LeftButton);
        QTRY_VERIFY(emap->isVisible());
        QCOMPARE(emap->size(), f.window->size());
    }

    // The time-record switch by backup program state: not running starts it with time
    // recording, timed recording pauses it, running without (1, 3) starts recording again.
    void timeRecordSwitchByBackupState_data()
    {
        // The program's state before the click, and in the second column the one action the click
        // must ask for. The empty text stands for no action at all.
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("asked");
        QTest::newRow("not running") << 0 << "start timed";
        QTest::newRow("state 1") << 1 << "resume";
        QTest::newRow("timed recording") << 2 << "pause";
        QTest::newRow("without time recording") << 3 << "resume";
        QTest::newRow("unknown state") << 4 << "";
    }

    void timeRecordSwitchByBackupState()
    {
        QFETCH(int, state);
        QFETCH(QString, asked);
        QVERIFY(f.setUp());
        CGlobalContext *context = CGlobalContext::GetInstance();
        // Set before the page is made, because the switch must show the right position as soon as
        // the page opens.
        context->m_nBackupState = state;
        CToolsWidget tools(CRealPlayHandle::GetInstance());
        tools.SetMoreLinks(&f.window->BackUp(), f.window->ContextForPages().showEmap);
        tools.show();
        QTest::mouseClick(tools.MoreButton(), Qt::LeftButton);
        CToolsMoreWidget *more = tools.MorePage();
        QVERIFY(QTest::qWaitForWindowExposed(&tools));
        // State 2 is the one state that counts as on. States 1 and 3, where the program runs
        // without time recording, show the switch as off.
        QCOMPARE(more->StoragePlanButton()->isChecked(), state == 2);
        QStringList log;
        // Replaces the actions that came with SetMoreLinks(), so that the click is written down
        // and no backup program is started. The page has to exist first, so this follows the click
        // on its tab.
        more->SetBackUpActions({[&](bool timed) { log << (timed ? "start timed" : "start"); },
                                [&] { log << "pause"; }, [&] { log << "resume"; }});

        QTest::mouseClick(more->StoragePlanButton(), Qt::LeftButton);
        QCOMPARE(log.join(","), asked);
        // A click alone must not move the switch. In state 0 it asks for "start timed" but stays
        // unchecked until the program reports that it records.
        QCOMPARE(more->StoragePlanButton()->isChecked(), state == 2);

        // The switch follows the program's state reports.
        context->m_nBackupState = state == 2 ? 3 : 2;
        // The report carries no state; the switch reads the number set just before. From state 2
        // it goes to 3 and the switch turns off, from any other state it goes to 2 and the switch
        // turns on.
        f.window->BackUp().NotifyBackUpStatus();
        QCOMPARE(more->StoragePlanButton()->isChecked(), state != 2);
    }

    void channelControlsFollowTheActiveWindow()
    {
        QVERIFY(f.setUp());
        ShowLive(4, kDevice, kChannel, false);
        CChannelContralWidget controls;
        controls.show();
        controls.OnActiveWndChanged(4);
        QVERIFY(controls.RecordButton()->isEnabled());
        // The window is live but its sound is off, so the volume cannot be changed while recording
        // can be started.
        QVERIFY(!controls.VolumeSlider()->isEnabled());

        QSignalSpy clicks(&controls, &CChannelContralWidget::sig_lumselmessage);
        QTest::mouseClick(controls.SnapshotButton(), Qt::LeftButton);
        QTest::mouseClick(controls.StopButton(), Qt::LeftButton);
        QCOMPARE(clicks.size(), 2);
        // Each signal carries the window number first and the kind of button second, so one
        // receiver can serve all buttons.
        QCOMPARE(clicks.at(0).at(0).toInt(), 4);
        QCOMPARE(clicks.at(0).at(1).value<Btn_type_EX>(), BTN_SNAPSHOT);
        QCOMPARE(clicks.at(1).at(1).value<Btn_type_EX>(), BTN_CLOSE);

        // A volume handed in is shown, not sent back as a change.
        QSignalSpy voice(&controls, &CChannelContralWidget::sig_setVoice);
        // The slider is disabled at this point, yet it still has to show the new volume. A signal
        // here would send the value back to where it came from.
        controls.slot_SetPose(30);
        QCOMPARE(controls.VolumeSlider()->value(), 30);
        QCOMPARE(voice.size(), 0);

        // Window 9 was never filled in. Going to it from a live window shows that the buttons are
        // switched off again and that the record button does not keep a checked state from before.
        controls.OnActiveWndChanged(9); // idle
        QVERIFY(!controls.RecordButton()->isEnabled());
        QVERIFY(!controls.SnapshotButton()->isEnabled());
        QVERIFY(!controls.RecordButton()->isChecked());
    }
};

QTEST_MAIN(TestToolsTabsGui)
#include "tst_gui_toolstabs.moc"
