// The PTZ panel as the user drives it: what each button posts for the active window's channel,
// the toggles following the channel's PTZ state, the preset names read from the device once,
// and typed preset and cruise numbers that name nothing.
#include "PtzFixture.h"
#include "SilentButtons.h"

#include "controllers/ConfigureHandle.h"
#include "controllers/RealPlayHandle.h"
#include "app/messages/ConfigureMessages.h"

#include "mainwindow/PTZButtons.h"
#include "mainwindow/PTZContralWidget.h"
#include "mainwindow/PtzSetupRequest.h"
#include "widgets/MySlider.h"
#include "widgets/PushButton.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QThread>

#include <cmath>
#include <thread>

namespace {

// The direction, lens and control requests share one layout.
PtzControlRequest Ptz(const MODEL_MESSAGE_HEAD &m)
{
    // The command is not looked at, so only messages of this layout may come here. A factory 2
    // panel also posts a preset read, which has a layout of its own; the tests that go through
    // Sent open factory 3 panels.
    return PtzControlRequest::Decode(m);
}

// "command:code:value:stop" of every posted PTZ request, in order.
QStringList Sent(MainWindowRecorder &gui)
{
    // The recorder is read afresh at each call, so QTRY_COMPARE can poll this function until the
    // list matches. Device and channel are left out of the text; a test that cares about them
    // decodes the messages itself. A command 261 with code 11, value 1 and stop 0 becomes
    // "261:11:1:0".
    QStringList lines;
    for (const MODEL_MESSAGE_HEAD &m : gui.Posted())
        lines << QStringLiteral("%1:%2:%3:%4")
                     .arg(m.command)
                     .arg(Ptz(m).code)
                     .arg(Ptz(m).value)
                     .arg(Ptz(m).stop);
    return lines;
}

} // namespace

// Each test calls f.setUp() itself and then opens a panel; cleanup() undoes the fixture after each
// test row. The private members of the panel are read directly, so renaming one there breaks the
// tests here.
class TestPtzPanel : public QObject
{
    Q_OBJECT
    PtzFixture f;
    // Id of the device the current test added, 0 until then. The requests carry the id as an int,
    // hence the casts where the two are compared.
    long m_camera = 0;

    // A panel acting on window 0, which shows channel 2 of a device of the given factory.
    std::unique_ptr<PTZContralWidget> OpenPanel(int fac, int mode = -1, int light = 0)
    {
        // The device, the live window and the stored state are put in place before the panel is
        // made and told of its window, because it takes its controls and toggles from them.
        m_camera = f.store->AddOnline("Dome", fac, 7);
        PtzFixture::SetLive(0, m_camera, 2);
        // With mode -1 no state is stored at all, so the light argument has no effect then. A test
        // that needs a stored light flag has to pass a mode of 0 or more.
        if (mode >= 0) {
            CHANNEL_PTZ_STATE state;
            state.FunctionMode = mode;
            state.LightFlag = quint8(light);
            CDataCenter::GetInstance()->SetChannelPtzState(MakeChannelKey(m_camera, 2), state);
        }
        CGlobalContext::GetInstance()->m_nActiveLiveWnd = 0;
        auto panel = std::make_unique<PTZContralWidget>();
        panel->SetConfigure(CConfigureHandle::GetInstance());
        panel->SetLiveView(CRealPlayHandle::GetInstance());
        panel->show();
        // QVERIFY cannot be used in a function that returns a value, so a window that did not
        // appear is reported as null and each caller checks the pointer before using it.
        if (!QTest::qWaitForWindowExposed(panel.get()))
            return nullptr;
        // This call makes the panel act on window 0. By the time it returns, a factory 2 panel
        // without cached presets has posted its one preset request, while a factory 3 panel has
        // posted nothing.
        panel->OnActiveWndChanged(0);
        return panel;
    }

    static QWidget *Button(PTZContralWidget &panel, const QString &name)
    {
        // Built on each call because the pointers belong to the given panel. A name that is not
        // listed gives a null pointer, which the callers use unchecked, so a new data row needs
        // its name here first.
        const QHash<QString, QWidget *> buttons{
            {"up", panel.m_pPad->m_pBtnUp},         {"down-left", panel.m_pPad->m_pBtnDownLeft},
            {"centre", panel.m_pPad->m_pBtnCentre}, {"zoom+", panel.m_pZoomPlus},
            {"focus-", panel.m_pFocusMinus},        {"iris+", panel.m_pAperturePlus},
            {"preset", panel.m_pGotoPreset},        {"cruise", panel.m_pCruiseToggle},
            {"scan", panel.m_pScanToggle},          {"pattern", panel.m_pPatternToggle},
            {"light", panel.m_pLightToggle},        {"wiper", panel.m_pWiperToggle}};
        return buttons.value(name);
    }

    // The middle of a pad wedge, or the pad's centre, in the pad's coordinates.
    static QPoint PadPoint(const QString &name)
    {
        // The distance from the pad's centre at (62, 62) to the point that is pressed, with angles
        // running clockwise from straight up. "up" gives (62, 19), since 62 - 43.5 = 18.5 rounds
        // to 19; "down-left" at 225 degrees gives (31, 93). Any other name but "centre" also gets
        // 225 degrees, so testing a further wedge needs an angle of its own.
        const double r = 43.5;
        const double angle = name == "up" ? 0 : 225 * M_PI / 180;
        if (name == "centre")
            return QPoint(62, 62);
        return QPoint(qRound(62 + r * std::sin(angle)), qRound(62 - r * std::cos(angle)));
    }

private slots:
    // Runs after each data row, also when a check failed and returned early. The panel is a local
    // of the test, so it is gone before the fixture is torn down.
    void cleanup() { f.tearDown(); }

    // The pad, the lens buttons, go-to-preset, the toggles and the settings button show
    // pictures only: each says on hover what it does, the pad's wedges each their direction.
    void everyPictureButtonSaysWhatItDoes()
    {
        QVERIFY(f.setUp());
        auto panel = OpenPanel(2);
        QVERIFY(panel);
        const QStringList silent = SilentButtons(panel.get(), false);
        QVERIFY2(silent.isEmpty(), qPrintable(silent.join(QStringLiteral(", "))));
        // A set drops duplicates, so two wedges that share a text leave fewer than nine entries
        // and fail the size check below.
        QSet<QString> directions;
        for (QWidget *wedge :
             {panel->m_pPad->m_pBtnUp, panel->m_pPad->m_pBtnDown, panel->m_pPad->m_pBtnLeft,
              panel->m_pPad->m_pBtnRight, panel->m_pPad->m_pBtnUpLeft, panel->m_pPad->m_pBtnUpRight,
              panel->m_pPad->m_pBtnDownLeft, panel->m_pPad->m_pBtnDownRight,
              panel->m_pPad->m_pBtnCentre})
            directions.insert(wedge->toolTip());
        QCOMPARE(directions.size(), 9);
    }

    void emission_data()
    {
        // The button column is a key of Button(), and for the pad also a name PadPoint() knows.
        // The sent column uses the format of Sent(), so the third number is the speed for a held
        // button and the preset or cruise number for those two.
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("mode"); // the channel's stored function mode; -1 none
        QTest::addColumn<QStringList>("sent");
        // Held buttons: start on press, stop on release, with the panel's speed 8.
        QTest::newRow("pad up") << "up" << -1 << QStringList{"259:0:8:0", "259:0:8:1"};
        QTest::newRow("pad down-left")
            << "down-left" << -1 << QStringList{"259:34:8:0", "259:34:8:1"};
        QTest::newRow("zoom plus") << "zoom+" << -1 << QStringList{"260:4:8:0", "260:4:8:1"};
        QTest::newRow("focus minus") << "focus-" << -1 << QStringList{"260:7:8:0", "260:7:8:1"};
        QTest::newRow("aperture plus") << "iris+" << -1 << QStringList{"260:8:8:0", "260:8:8:1"};
        // A preset is called once, on the press.
        QTest::newRow("go to preset") << "preset" << -1 << QStringList{"261:11:1:0"};
        // Toggles send once, on release.
        QTest::newRow("cruise") << "cruise" << -1 << QStringList{"261:14:1:0"};
        QTest::newRow("light") << "light" << -1 << QStringList{"261:53:2:0"};
        QTest::newRow("wiper") << "wiper" << -1 << QStringList{"261:53:1:0"};
        // The stored mode decides between the start and the stop code: mode 0 has no scan running,
        // so the click sends 44, and mode 1 has one running, so it sends 45.
        QTest::newRow("scan") << "scan" << 0 << QStringList{"261:44:1:0"};
        QTest::newRow("scan running") << "scan" << 1 << QStringList{"261:45:1:0"};
        // Mode 3 is a running cruise, not a pattern, so the click still starts the pattern with
        // 48. Just mode 2 makes it a stop, 49.
        QTest::newRow("pattern") << "pattern" << 3 << QStringList{"261:48:1:0"};
        QTest::newRow("pattern running") << "pattern" << 2 << QStringList{"261:49:1:0"};
        QTest::newRow("centre") << "centre" << -1 << QStringList{"261:40:0:0"};
        // Mode 4 marks the centre function as running, so the same click sends 41 in place of 40.
        // Both carry value 0, unlike the other toggles.
        QTest::newRow("centre running") << "centre" << 4 << QStringList{"261:41:0:0"};
    }
    void emission()
    {
        QFETCH(QString, button);
        QFETCH(int, mode);
        QFETCH(QStringList, sent);
        QVERIFY(f.setUp());
        auto panel = OpenPanel(3, mode);
        QVERIFY(panel);
        QWidget *target = Button(*panel, button);
        QPoint at = target->rect().center();
        // PadPoint() gives pad coordinates, yet the point is mapped from the button below. The two
        // agree as long as the pad's buttons start at the pad's own top left corner. The cast also
        // relies on every widget of Button() being a CPushButton.
        if (qobject_cast<CPushButton *>(target)->parentWidget() == panel->m_pPad)
            at = PadPoint(button);
        // Through the window, so that the pad's masks decide which button is hit.
        QWindow *window = panel->windowHandle();
        // The panel is a top-level widget, so its coordinates are those of the window that gets
        // the mouse events.
        const QPoint inWindow = target->mapTo(panel.get(), at);
        QTest::mousePress(window, Qt::LeftButton, {}, inWindow);
        // Held buttons start on the press; toggles wait for the release.
        const bool toggle = qobject_cast<CPushButton *>(target)->isCheckable();
        // For "pad up" the press must give "259:0:8:0" alone, and for "go to preset" its single
        // message. A toggle must have posted nothing yet, hence the empty list.
        QTRY_COMPARE(Sent(*f.gui), toggle ? QStringList() : sent.mid(0, 1));
        QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow);
        // The whole list is compared, so a message too many fails as well. A held button has added
        // its stop by now, a toggle its one request, and go-to-preset nothing more.
        QTRY_COMPARE(Sent(*f.gui), sent);
        // Sent() leaves the target out, so each message is checked here for the device and channel
        // that window 0 shows.
        for (const MODEL_MESSAGE_HEAD &m : f.gui->Posted()) {
            QCOMPARE(Ptz(m).deviceId, int(m_camera));
            QCOMPARE(Ptz(m).channel, 2);
        }
    }

    void cruiseStopsOnSecondClick()
    {
        QVERIFY(f.setUp());
        auto panel = OpenPanel(3);
        QVERIFY(panel);
        QTest::mouseClick(panel->m_pCruiseToggle, Qt::LeftButton);
        QTest::mouseClick(panel->m_pCruiseToggle, Qt::LeftButton);
        // Both clicks carry code 14 and cruise number 1 and differ in the stop field, whereas
        // scan, pattern and centre have separate codes for start and stop.
        QCOMPARE(Sent(*f.gui), (QStringList{"261:14:1:0", "261:14:1:1"}));
    }

    void togglesFollowStoredState_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("light");
        QTest::addColumn<QString>("checked"); // scan, pattern, cruise, centre, light, wiper
        // Nothing is stored in this row, so the light column is unused and every toggle has to be
        // off.
        QTest::newRow("no state") << -1 << 0 << "000000";
        QTest::newRow("scan") << 1 << 0 << "100000";
        // Mode 2 sets the second place and light 1 the fifth, which gives 010010. The mode is a
        // single number, so at most one of the first four places can be 1, while the light is
        // independent of it.
        QTest::newRow("pattern, light on") << 2 << 1 << "010010";
        QTest::newRow("cruise") << 3 << 0 << "001000";
        QTest::newRow("centre") << 4 << 1 << "000110";
    }
    void togglesFollowStoredState()
    {
        QFETCH(int, mode);
        QFETCH(int, light);
        QFETCH(QString, checked);
        QVERIFY(f.setUp());
        auto panel = OpenPanel(3, mode, light);
        QVERIFY(panel);
        // The six states are joined into one string so that a failure shows all of them at once.
        // The order has to match the checked column.
        QString shown;
        for (CPushButton *b :
             {panel->m_pScanToggle, panel->m_pPatternToggle, panel->m_pCruiseToggle,
              panel->m_pPad->m_pBtnCentre, panel->m_pLightToggle, panel->m_pWiperToggle})
            shown += b->isChecked() ? '1' : '0';
        QCOMPARE(shown, checked);
        // Setting the toggles from the stored state must not count as a click, or merely selecting
        // a window would send commands to the camera.
        QCOMPARE(f.gui->Posted().size(), 0);
    }

    void controlsFollowWindowAndFactory_data()
    {
        QTest::addColumn<int>("fac");
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("buttons");
        QTest::addColumn<bool>("toggles");
        QTest::newRow("factory 3") << 3 << true << true << true;
        // Factory 1 keeps the pad, lens, preset and settings controls but gets none of the five
        // toggles checked below.
        QTest::newRow("factory 1") << 1 << true << true << false;
        QTest::newRow("window without video") << 3 << false << false << false;
    }
    void controlsFollowWindowAndFactory()
    {
        QFETCH(int, fac);
        QFETCH(bool, live);
        QFETCH(bool, buttons);
        QFETCH(bool, toggles);
        QVERIFY(f.setUp());
        auto panel = OpenPanel(fac);
        QVERIFY(panel);
        // The panel was opened on live video first, so this row proves that enabled controls are
        // switched off again, not just that they start off.
        if (!live) {
            PtzFixture::SetIdle(0);
            panel->OnActiveWndChanged(0);
        }
        QCOMPARE(panel->m_pPad->isEnabled(), buttons);
        QCOMPARE(panel->m_pZoomPlus->isEnabled(), buttons);
        QCOMPARE(panel->m_pGotoPreset->isEnabled(), buttons);
        QCOMPARE(panel->m_pConfigButton->isEnabled(), buttons);
        for (CPushButton *b :
             {panel->m_pCruiseToggle, panel->m_pScanToggle, panel->m_pPatternToggle,
              panel->m_pLightToggle, panel->m_pWiperToggle})
            QCOMPARE(b->isEnabled(), toggles);
        // The two number lists stay usable in all three rows, even where the buttons that send
        // their numbers are disabled.
        QVERIFY(panel->m_pPresetCombo->isEnabled());
        QVERIFY(panel->m_pCruiseCombo->isEnabled());
    }

    // A panel made while no live window is active starts disabled; it follows the active window
    // from there, and no active window at all disables it again.
    void disabledUntilALiveWindowIsActive()
    {
        QVERIFY(f.setUp());
        PtzFixture::SetIdle(0);
        CGlobalContext::GetInstance()->m_nActiveLiveWnd = 0;
        // The test means nothing if the window already has video, so the starting condition is
        // checked first. The active window number is 0 here, so what keeps the panel disabled is
        // the missing video and not a missing window.
        QVERIFY2(!IsLiveWindow(0), "window 0 shows live video before the panel is made");
        PTZContralWidget panel;
        panel.SetConfigure(CConfigureHandle::GetInstance());
        panel.SetLiveView(CRealPlayHandle::GetInstance());
        // Which control is on, and what window 0 held, when this fails.
        const auto state = [&panel] {
            // Zeroed first, so that the message prints device 0 if the lookup fills nothing in.
            PtzWindowChannel shown{};
            const bool live =
                GetLiveWindowChannel(CGlobalContext::GetInstance()->m_nActiveLiveWnd, &shown);
            return QStringLiteral(
                       "active %1 live %2 device %3; pad %4 zoom %5 preset %6 config %7 cruise %8")
                .arg(CGlobalContext::GetInstance()->m_nActiveLiveWnd.load())
                .arg(live)
                .arg(shown.device)
                .arg(panel.m_pPad->isEnabled())
                .arg(panel.m_pZoomPlus->isEnabled())
                .arg(panel.m_pGotoPreset->isEnabled())
                .arg(panel.m_pConfigButton->isEnabled())
                .arg(panel.m_pCruiseToggle->isEnabled())
                .toUtf8();
        };
        QVERIFY2(!panel.m_pPad->isEnabled() && !panel.m_pZoomPlus->isEnabled() &&
                     !panel.m_pGotoPreset->isEnabled() && !panel.m_pConfigButton->isEnabled() &&
                     !panel.m_pCruiseToggle->isEnabled(),
                 state().constData());
        m_camera = f.store->AddOnline("Dome", 3, 7);
        PtzFixture::SetLive(0, m_camera, 2);
        // The video has to be in the window before the panel is told of it, the same order
        // OpenPanel() keeps.
        panel.OnActiveWndChanged(0);
        QVERIFY(panel.m_pPad->isEnabled() && panel.m_pConfigButton->isEnabled() &&
                panel.m_pCruiseToggle->isEnabled());
        // Window 0 still shows live video and is still the active one in the global context, so
        // the controls must go off because of the -1 handed in.
        panel.OnActiveWndChanged(-1);
        QVERIFY(!panel.m_pPad->isEnabled() && !panel.m_pConfigButton->isEnabled() &&
                !panel.m_pCruiseToggle->isEnabled());
        QCOMPARE(f.gui->Posted().size(), 0);
    }

    // A window without video disables the controls, and each one shows it: the pad and the lens
    // buttons turn clearly darker, the switches change their picture, the icon buttons fade
    // their icon.
    void disabledControlsLookDisabled()
    {
        QVERIFY(f.setUp());
        auto panel = OpenPanel(3);
        QVERIFY(panel);
        // The sum of each pixel's brightest component.
        const auto brightness = [](const QImage &picture) {
            // In the premultiplied format a faded pixel holds smaller colour values: white at half
            // opacity counts as about 128, not 255. Fading by transparency therefore lowers the
            // sum just as darker colours do.
            const QImage image = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            qint64 sum = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb p = image.pixel(x, y);
                    // The brightest component lets a strongly coloured pixel count as much as a
                    // grey one: (200, 40, 10) adds 200.
                    sum += qMax(qRed(p), qMax(qGreen(p), qBlue(p)));
                }
            return sum;
        };
        // These pictures have to be taken while the controls are still enabled, as they are what
        // the disabled look is measured against.
        const qint64 pad = brightness(panel->m_pPad->grab().toImage());
        const qint64 zoom = brightness(panel->m_pZoomPlus->grab().toImage());
        const QImage scan = panel->m_pScanToggle->grab().toImage();
        PtzFixture::SetIdle(0);
        panel->OnActiveWndChanged(0);
        QVERIFY(!panel->m_pPad->isEnabled() && !panel->m_pZoomPlus->isEnabled() &&
                !panel->m_pScanToggle->isEnabled());
        // The sum must drop by more than a tenth: from 100000 it has to fall below 90000.
        // Multiplying before dividing keeps the integer arithmetic exact enough.
        QVERIFY(brightness(panel->m_pPad->grab().toImage()) < pad * 9 / 10);
        QVERIFY(brightness(panel->m_pZoomPlus->grab().toImage()) < zoom * 9 / 10);
        // A switch may change to a picture that is no darker, so any difference from the enabled
        // one is enough here.
        QVERIFY(panel->m_pScanToggle->grab().toImage() != scan);
        for (CPushButton *button : {panel->m_pGotoPreset, panel->m_pConfigButton}) {
            QVERIFY(!button->isEnabled());
            const QIcon icon = button->icon();
            // Both looks are requested from the icon itself, so the button's background plays no
            // part in the comparison.
            const qint64 normal =
                brightness(icon.pixmap(button->iconSize(), QIcon::Normal).toImage());
            // Tells a button without a picture apart from one that does not fade: an empty icon
            // sums to 0 in both modes.
            QVERIFY(normal > 0);
            QVERIFY(brightness(icon.pixmap(button->iconSize(), QIcon::Disabled).toImage()) <
                    normal / 2);
        }
    }

    // Factory 2 reads a channel's presets once; the reply names the combo items.
    void presetNamesReadOnce()
    {
        QVERIFY(f.setUp());
        auto panel = OpenPanel(2);
        QVERIFY(panel);
        const QList<MODEL_MESSAGE_HEAD> posted = f.gui->Posted();
        // Opening the panel is what posted this request; no call in the test asks for presets.
        QCOMPARE(posted.size(), 1);
        const MODEL_MESSAGE_HEAD request = posted.first();
        QCOMPARE(request.command, int(CMD_PTZ_GET_PRESETS));
        const PtzGetPresetsRequest get = PtzGetPresetsRequest::Decode(request);
        QCOMPARE(get.target.channel, 2);
        QCOMPARE(get.panelFlag, 1);
        QCOMPARE(get.target.deviceId, int(m_camera));

        // The names go into the cache, not into the reply, so the cache has to be filled before
        // the reply is handled. The list leaves out point 2 and gives point 3 no name, to cover
        // both ways a preset can lack one.
        PtzFixture::CachePresets(m_camera, 2, {PtzFixture::Point(1, "Gate"), PtzFixture::Point(3)});
        panel->HandlePtzReply(request, PtzFixture::ReplyTo(request));
        // Items are in number order from 1, so preset n is at index n - 1. Only point 1 gets a
        // name added; 2 and 3 show their bare numbers.
        QCOMPARE(panel->m_pPresetCombo->itemText(0), QStringLiteral("1-Gate"));
        QCOMPARE(panel->m_pPresetCombo->itemText(1), QStringLiteral("2"));
        QCOMPARE(panel->m_pPresetCombo->itemText(2), QStringLiteral("3"));
        // The item's data holds the plain preset number, apart from the text with the name in it.
        QCOMPARE(panel->m_pPresetCombo->itemData(0).toInt(), 1);

        // Cached now: coming back to the window reads nothing.
        panel->OnActiveWndChanged(0);
        // The recorder counts everything since setUp(), so a size of 1 means the first read is
        // still the only one.
        QCOMPARE(f.gui->Posted().size(), 1);
    }

    void presetReplyForAnotherChannelIgnored()
    {
        QVERIFY(f.setUp());
        auto panel = OpenPanel(2);
        QVERIFY(panel);
        PtzGetPresetsRequest get = PtzGetPresetsRequest::Decode(f.gui->Posted().value(0));
        // The panel's own request is turned into one for channel 5, so channel is the one thing
        // that does not fit.
        get.target.channel = 5;
        const MODEL_MESSAGE_HEAD request = get.Encode();
        PtzFixture::CachePresets(m_camera, 5, {PtzFixture::Point(1, "Gate")});
        // Both channels get a name, so each wrong outcome can be told apart: "1-Gate" would mean
        // the other channel's names were shown, "1-Yard" that a foreign reply caused a refresh.
        // The bare "1" means that the combo was left as it was.
        PtzFixture::CachePresets(m_camera, 2, {PtzFixture::Point(1, "Yard")});
        panel->HandlePtzReply(request, PtzFixture::ReplyTo(request));
        QCOMPARE(panel->m_pPresetCombo->itemText(0), QStringLiteral("1"));
    }

    // Replies arrive on the main window's message thread; the combo changes on the GUI thread.
    void replyFromMessageThread()
    {
        QVERIFY(f.setUp());
        auto panel = OpenPanel(2);
        QVERIFY(panel);
        const MODEL_MESSAGE_HEAD request = f.gui->Posted().value(0);
        PtzFixture::CachePresets(m_camera, 2, {PtzFixture::Point(1, "Gate")});
        QThread *changedOn = nullptr;
        // A direct connection runs the lambda on the thread that changes the model. With the
        // default kind it would be queued to the panel's thread and would report the GUI thread
        // whoever made the change.
        connect(
            panel->m_pPresetCombo->model(), &QAbstractItemModel::dataChanged, panel.get(),
            [&changedOn] { changedOn = QThread::currentThread(); }, Qt::DirectConnection);
        std::thread messageThread(
            [&] { panel->HandlePtzReply(request, PtzFixture::ReplyTo(request)); });
        messageThread.join();
        // join() runs no events, so a change passed on to the GUI thread is still waiting here. A
        // non-null value would mean the message thread had touched the combo itself.
        QCOMPARE(changedOn, nullptr);
        // QTRY_COMPARE runs the event loop, which lets the queued change take place.
        QTRY_COMPARE(panel->m_pPresetCombo->itemText(0), QStringLiteral("1-Gate"));
        QCOMPARE(changedOn, QThread::currentThread());
    }

    void functionReplyRefreshesToggles()
    {
        QVERIFY(f.setUp());
        auto panel = OpenPanel(3, 0);
        QVERIFY(panel);
        CHANNEL_PTZ_STATE state;
        state.FunctionMode = 1;
        // The store changes behind the panel's back, so the scan toggle can become checked just
        // through a reply that makes the panel read the state again.
        CDataCenter::GetInstance()->SetChannelPtzState(MakeChannelKey(m_camera, 2), state);
        PtzControlRequest control;
        control.channel = 2;
        control.deviceId = int(m_camera);
        control.code = 11; // a preset call leaves the toggles alone
        MODEL_MESSAGE_HEAD request = control.Encode();
        panel->HandlePtzReply(request, PtzFixture::ReplyTo(request));
        QVERIFY(!panel->m_pScanToggle->isChecked());
        control.code = 44;
        request = control.Encode();
        // The request failed with -1, yet the scan toggle becomes checked: after a function reply
        // the toggles follow the stored mode, which is 1, and not the result of the request.
        panel->HandlePtzReply(request, PtzFixture::ReplyTo(request, -1));
        QVERIFY(panel->m_pScanToggle->isChecked());
        QCOMPARE(f.gui->Posted().size(), 0);
    }

    // The light and the wiper report nothing back: a switch the camera did not make shows again
    // what was last made, one that was made stays; a reply for a channel the toggles no longer
    // show leaves them alone.
    void switchRepliesSetTheToggle_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("light");          // the channel's stored light flag
        QTest::addColumn<QList<int>>("results"); // one click each, replied in order
        QTest::addColumn<bool>("otherChannel");  // the window shows another channel by then
        QTest::addColumn<bool>("checked");
        QTest::newRow("light on refused") << "light" << 0 << QList<int>{-1} << false << false;
        QTest::newRow("wiper on refused") << "wiper" << 0 << QList<int>{-1} << false << false;
        // The light starts checked from the stored flag, the click switches it off, and the
        // refusal brings back the checked state.
        QTest::newRow("light off refused") << "light" << 1 << QList<int>{-1} << false << true;
        QTest::newRow("light on made") << "light" << 0 << QList<int>{0} << false << true;
        QTest::newRow("two clicks refused") << "light" << 0 << QList<int>{-1, -1} << false << false;
        // Two clicks leave the toggle off. The first reply makes "on" the last switch that was
        // carried out, so refusing the second has to show on again.
        QTest::newRow("on made, off refused") << "wiper" << 0 << QList<int>{0, -1} << false << true;
        // The click leaves the toggle checked, and the refusal for channel 2 must not change it
        // once window 0 shows channel 3.
        QTest::newRow("another channel by then") << "light" << 0 << QList<int>{-1} << true << true;
    }
    void switchRepliesSetTheToggle()
    {
        QFETCH(QString, button);
        QFETCH(int, light);
        QFETCH(QList<int>, results);
        QFETCH(bool, otherChannel);
        QFETCH(bool, checked);
        QVERIFY(f.setUp());
        // Mode 0 runs no function but makes OpenPanel() store a state; with -1 the light flag
        // would be lost.
        auto panel = OpenPanel(3, 0, light);
        QVERIFY(panel);
        auto *toggle = qobject_cast<CPushButton *>(Button(*panel, button));
        // All clicks come before the first reply, so with two results two switches are open at the
        // same time.
        for (int i = 0; i < results.size(); ++i)
            QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(f.gui->WaitPosted(CMD_PTZ_CONTROL, int(results.size())));
        const QList<MODEL_MESSAGE_HEAD> posted = f.gui->Posted();
        QCOMPARE(posted.size(), results.size());
        if (otherChannel)
            PtzFixture::SetLive(0, m_camera, 3);
        // Each reply is built from the request it answers, in the order posted, so the replies
        // still name channel 2 after the window has moved to channel 3.
        for (int i = 0; i < results.size(); ++i)
            panel->HandlePtzReply(posted[i], PtzFixture::ReplyTo(posted[i], results[i]));
        QCOMPARE(toggle->isChecked(), checked);
    }

    // A typed number that names no preset or cruise is never sent (it would reach the camera
    // as preset or cruise 0); a typed number in range is.
    void typedNumbers_data()
    {
        QTest::addColumn<bool>("cruise");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("preset beyond the list") << false << "300" << QStringList();
        QTest::newRow("preset not a number") << false << "gate" << QStringList();
        QTest::newRow("preset in the list") << false << "7" << QStringList{"261:11:7:0"};
        QTest::newRow("cruise not a number") << true << "x" << QStringList();
        QTest::newRow("cruise beyond the list") << true << "65" << QStringList();
        QTest::newRow("cruise in the list") << true << "9" << QStringList{"261:14:9:0"};
    }
    void typedNumbers()
    {
        QFETCH(bool, cruise);
        QFETCH(QString, typed);
        QFETCH(QStringList, sent);
        QVERIFY(f.setUp());
        auto panel = OpenPanel(3);
        QVERIFY(panel);
        QComboBox *combo = cruise ? panel->m_pCruiseCombo : panel->m_pPresetCombo;
        // Typing replaces the selected text. Without this, "7" would be added to the number
        // already there and name another preset.
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo->lineEdit(), typed);
        QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE(combo->currentText(), typed);
        CPushButton *button = cruise ? panel->m_pCruiseToggle : panel->m_pGotoPreset;
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(Sent(*f.gui), sent);
        // A cruise button that sent nothing must not stay pressed: "x" leaves it unchecked, "9"
        // leaves it checked. Go-to-preset has no such state to check.
        if (cruise)
            QCOMPARE(button->isChecked(), !sent.isEmpty());
    }

    void speedSliderSetsSpeed()
    {
        QVERIFY(f.setUp());
        auto panel = OpenPanel(3);
        QVERIFY(panel);
        QCOMPARE(CGlobalContext::GetInstance()->m_nPtzSpeed.load(), 8);
        QCOMPARE(panel->m_pSpeedValue->text(), QStringLiteral("8"));
        // The signal is emitted directly, so what is tested is the panel's reaction to it and not
        // the slider's own handling of the mouse.
        emit panel->m_pSpeedSlider->valueChanged(12);
        QCOMPARE(panel->m_pSpeedValue->text(), QStringLiteral("12"));
        QTest::mousePress(panel->m_pZoomPlus, Qt::LeftButton);
        // The new speed is in the value field of the very next press: 12 where the rows of
        // emission_data() have 8.
        QCOMPARE(Sent(*f.gui), QStringList{"260:4:12:0"});
        QTest::mouseRelease(panel->m_pZoomPlus, Qt::LeftButton);
    }
};

QTEST_MAIN(TestPtzPanel)
#include "tst_gui_ptzpanel.moc"
