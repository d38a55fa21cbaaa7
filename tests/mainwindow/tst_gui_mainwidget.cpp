// The main window as a user meets it: the page buttons a user's rights allow, page switching,
// full screen, shut-down, and what the dispatch shows in windows and notices.
#include "MainWindowFixture.h"
#include "MonitorSchemeSeed.h"
#include "PromptRecorder.h"
#include "RawRecords.h"
#include "RequestSink.h"
#include "SilentButtons.h"
#include "Lumsel.h"

#include "app/InitLanguage.h"
#include "controllers/RealPlayHandle.h"
#include "app/messages/AlarmMessages.h"
#include "app/messages/LiveViewMessages.h"
#include "mainwindow/DisplayWidget.h"
#include "mainwindow/PTZButtons.h"
#include "mainwindow/PTZContralWidget.h"
#include "mainwindow/RTMonitorOption.h"
#include "mainwindow/TourPlanList.h"
#include "media/DecodeChannelMgr.h"
#include "store/XMLMonitorScheme.h"
#include "widgets/MyToolButton.h"
#include "widgets/PushButton.h"
#include "widgets/TipMessageWidget.h"

#include "mainwindow/PageRegistry.h"

#include <algorithm>

#include <QDialog>
#include <QTextEdit>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// A stand-in playback window that records what the main window hands it through its links.
class FakePlaybackPage : public QWidget
{
    Q_OBJECT
public:
    explicit FakePlaybackPage(const PageContext &context) : QWidget(context.parent)
    {
        connect(context.links, &CPageLinks::sig_PlaybackWndMessage, this,
                [this](int window, const QString &text) {
                    messages.append({window, text});
                });
    }
    QList<QPair<int, QString>> messages;
};

// The remote-configuration host as the main window drives it through its links.
class FakeRemoteHost : public QWidget
{
    Q_OBJECT
public:
    explicit FakeRemoteHost(const PageContext &context) : QWidget(context.parent)
    {
        connect(context.links, &CPageLinks::sig_ShowRemoteConfigure, this,
                [this](ulong device) { devices << device; });
    }
    QList<ulong> devices;
};

// Where each corner notice is whenever it is shown or moves while shown.
class NoticePlaces : public QObject
{
public:
    QList<QRect> places;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (auto *tip = qobject_cast<CTipMessageWidget *>(watched))
            if (event->type() == QEvent::Show ||
                (event->type() == QEvent::Move && tip->isVisible()))
                places << tip->geometry();
        return false;
    }
};

} // namespace

class TestMainWidgetGui : public QObject
{
    Q_OBJECT
    MainWindowFixture f;

private slots:
    void cleanup()
    {
        f.tearDown();
        for (int p = 0; p < PAGE_KIND_COUNT; ++p)
            RegisterPage(MainPage(p), PageCreator());
    }

    void pageButtonsFollowRights_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("power");
        QTest::addColumn<QString>("visible"); // one letter per page button, in bar order
        QTest::newRow("administrator") << "admin" << 0 << "111111";
        QTest::newRow("no rights") << "operator" << 0 << "100001";
        QTest::newRow("playback") << "operator" << (1 << 1) << "110001";
        QTest::newRow("devices") << "operator" << (1 << 4) << "100101";
        QTest::newRow("e-map only") << "operator" << (1 << 7) << "100011";
    }
    void pageButtonsFollowRights()
    {
        QFETCH(QString, user);
        QFETCH(int, power);
        QFETCH(QString, visible);
        QVERIFY(f.setUp(user, power));
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QString shown;
        for (int i = 0; i < 6; ++i)
            shown += f.window->PageButton(i)->isVisible() ? '1' : '0';
        QCOMPARE(shown, visible);
        QCOMPARE(f.window->PageButton(0)->text(), QStringLiteral("Live View"));
    }

    // A page reached by number is refused as its hidden button would be.
    void rightsAreCheckedWhenAPageOpens()
    {
        int created = 0;
        RegisterPage(PAGE_DEVICE_MANAGE, [&](const PageContext &context) {
            ++created;
            return new QLabel("devices", context.parent);
        });
        RegisterPage(PAGE_PERSONNEL_MANAGE, [&](const PageContext &context) {
            ++created;
            return new QLabel("users", context.parent);
        });
        QVERIFY(f.setUp("operator", 0));
        f.window->slot_ChangePage(3);
        f.window->slot_ChangePage(2);
        f.window->intPageDevManage(true);
        QCOMPARE(created, 0);
        QCOMPARE(f.window->CurrentPageButton(), f.window->PageButton(0));
    }

    void pressingAPageButtonTwiceKeepsOnePage()
    {
        int created = 0;
        QLabel *page = nullptr;
        RegisterPage(PAGE_DEVICE_MANAGE, [&](const PageContext &context) {
            ++created;
            return page = new QLabel("devices", context.parent);
        });
        QVERIFY(f.setUp());
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QToolButton *devices = f.window->PageButton(3);
        QTest::mouseClick(devices, Qt::LeftButton);
        QTest::mouseClick(f.window->PageButton(0), Qt::LeftButton);
        QTest::mouseClick(devices, Qt::LeftButton);
        QCOMPARE(created, 1);
        QCOMPARE(f.window->CenterPage(), page);
        QVERIFY(page->isVisible());
        QVERIFY(devices->isChecked());
        QVERIFY(devices->font().bold());
        QVERIFY(!f.window->PageButton(0)->isChecked());
        QVERIFY(!f.window->PageButton(0)->font().bold());
        // A page that is not built leaves the centre empty rather than showing a stale page.
        QTest::mouseClick(f.window->PageButton(5), Qt::LeftButton);
        QVERIFY(!page->isVisible());
        QCOMPARE(f.window->CenterPage()->objectName(), QStringLiteral("EmptyCenter"));
    }

    // The PTZ panel acts on the active live window: disabled while no window shows live video,
    // enabled once the operator clicks a live window, disabled again on a click into an empty one.
    void ptzPanelFollowsTheActiveWindow()
    {
        QVERIFY(f.setUp());
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QTest::mouseClick(f.window->PageButton(0), Qt::LeftButton);
        QVERIFY(f.window->SidePanel() && f.window->DisplayWidget());
        // No window shows video (the active one's has just ended, as the device logic reports).
        for (int window = 0; window < 4; ++window)
            CGlobalContext::GetInstance()->PlayWindows()->Update(
                CPlayWindows::LIVE, window,
                [](CPlayWndInfo &info) { info.m_nPlayMode = CPlayWndInfo::PLAY_IDLE; });
        emit f.window->ContextForPages().controllers.liveView->sig_freshRtMonitor(
            CGlobalContext::GetInstance()->m_nActiveLiveWnd);
        PTZContralWidget *ptz = f.window->SidePanel()->PtzPanel();
        QVERIFY(ptz);
        const auto enabled = [ptz] {
            return ptz->m_pPad->isEnabled() && ptz->m_pZoomPlus->isEnabled() &&
                   ptz->m_pGotoPreset->isEnabled() && ptz->m_pConfigButton->isEnabled() &&
                   ptz->m_pScanToggle->isEnabled();
        };
        const auto disabled = [ptz] {
            return !ptz->m_pPad->isEnabled() && !ptz->m_pZoomPlus->isEnabled() &&
                   !ptz->m_pGotoPreset->isEnabled() && !ptz->m_pConfigButton->isEnabled() &&
                   !ptz->m_pScanToggle->isEnabled();
        };
        QTRY_VERIFY(disabled());

        CGlobalContext::GetInstance()->PlayWindows()->Update(
            CPlayWindows::LIVE, 2, [](CPlayWndInfo &info) {
                info.m_nPlayMode = CPlayWndInfo::PLAY_LIVE;
                info.m_nDeviceId = 7;
                info.m_nChannel = 1;
            });
        CLumsel *grid = f.window->DisplayWidget()->Grid();
        QTest::mouseClick(static_cast<QWidget *>(grid->GetHWND(2)), Qt::LeftButton);
        QTRY_VERIFY(enabled());
        QTest::mouseClick(static_cast<QWidget *>(grid->GetHWND(3)), Qt::LeftButton);
        QTRY_VERIFY(disabled());
        QTest::mouseClick(static_cast<QWidget *>(grid->GetHWND(2)), Qt::LeftButton);
        QTRY_VERIFY(enabled());
    }

    // A window that grows (a page with a wider minimum) past its screen's edge moves back onto it.
    void aGrowingWindowStaysOnItsScreen()
    {
        QVERIFY(f.setUp());
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        const QRect area = f.window->screen()->availableGeometry();
        if (f.window->width() + 150 >= area.width())
            QSKIP("the screen is too small for a window grown by 150 pixels");
        f.window->move(area.right() - f.window->frameGeometry().width() + 1, area.top());
        QTRY_COMPARE(f.window->frameGeometry().right(), area.right());
        const int before = f.window->width();
        f.window->resize(before + 150, f.window->height());
        QTRY_COMPARE(f.window->width(), before + 150);
        QTRY_VERIFY2(area.contains(f.window->frameGeometry()),
                     qPrintable(QStringLiteral("window at %1, right edge %2 of %3")
                                    .arg(f.window->frameGeometry().x())
                                    .arg(f.window->frameGeometry().right())
                                    .arg(area.right())));
    }

    void fullScreenHidesAndBringsBackTheTopBar()
    {
        QVERIFY(f.setUp());
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QWidget *top = f.window->findChild<QWidget *>("topWiget");
        QToolButton *full = f.window->findChild<QToolButton *>("m_btnFullScreen");
        QAbstractButton *maximise = f.window->findChild<QAbstractButton *>("maxBtn");
        QVERIFY(maximise->isEnabled());
        QTest::mouseClick(full, Qt::LeftButton);
        QVERIFY(f.window->IsFullScreen());
        QVERIFY(!top->isVisible());
        QVERIFY(!maximise->isEnabled()); // full screen has nothing to maximise
        QTest::mouseMove(f.window.get(), QPoint(200, 1));
        QTRY_VERIFY(top->isVisible());
        QCOMPARE(full->text(), QStringLiteral("Exit Full Screen"));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(top, &leave);
        QVERIFY(!top->isVisible());
        f.window->SetFullScreen(false);
        QVERIFY(top->isVisible());
        QCOMPARE(full->text(), QStringLiteral("Full Screen"));
        QVERIFY(maximise->isEnabled());
    }

    // The pages turn the main window's full screen on and off through their context.
    void fullScreenFromThePageContext()
    {
        QVERIFY(f.setUp());
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        f.window->ContextForPages().setFullScreen(true);
        QVERIFY(f.window->IsFullScreen());
        QVERIFY(!f.window->findChild<QWidget *>("topWiget")->isVisible());
        f.window->ContextForPages().setFullScreen(false);
        QVERIFY(!f.window->IsFullScreen());
        QVERIFY(f.window->findChild<QWidget *>("topWiget")->isVisible());
    }

    // The remote configuration of a device record: the host takes the device and shows the
    // panel; no record, no page change.
    // The window buttons, the user menu and every other picture button the main window shows
    // say on hover what they do; maximise says "restore" while the window is maximised.
    void pictureButtonsSayWhatTheyDo()
    {
        QVERIFY(f.setUp());
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        const QStringList silent = SilentButtons(f.window.get(), true);
        QVERIFY2(silent.isEmpty(), qPrintable(silent.join(QStringLiteral(", "))));
        auto *maximise = f.window->findChild<QAbstractButton *>(QStringLiteral("maxBtn"));
        QVERIFY(maximise);
        const QString maximiseTip = maximise->toolTip();
        maximise->setChecked(true);
        QVERIFY(!maximise->toolTip().isEmpty());
        QVERIFY(maximise->toolTip() != maximiseTip);
        maximise->setChecked(false);
        QCOMPARE(maximise->toolTip(), maximiseTip);
        for (const char *name : {"Minibtn", "maxBtn", "closeBtn", "m_KeyMenu"})
            QVERIFY2(!f.window->findChild<QAbstractButton *>(QString::fromLatin1(name))
                          ->toolTip()
                          .isEmpty(),
                     name);
    }

    void remoteConfigurationOfADeviceRecord()
    {
        QWidget *host = nullptr;
        RegisterPage(PAGE_REMOTE_CONFIG, [&](const PageContext &context) {
            return host = new FakeRemoteHost(context);
        });
        QVERIFY(f.setUp());
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QWidget *before = f.window->CenterPage();
        // A device the store does not hold: no page change.
        f.window->ContextForPages().showRemoteConfigure(42);
        QCOMPARE(f.window->CenterPage(), before);
        QVERIFY(!host);
        DEVICE_INFO device;
        qstrncpy(device.DevName, "Gate", sizeof device.DevName);
        qstrncpy(device.Adress, "127.0.0.1", sizeof device.Adress);
        const long id = CDataCenter::GetInstance()->AddDevice(&device);
        QVERIFY(id > 0);
        f.window->ContextForPages().showRemoteConfigure(id);
        QVERIFY(host);
        QCOMPARE(f.window->CenterPage(), host);
        auto *fake = static_cast<FakeRemoteHost *>(host);
        QCOMPARE(fake->devices, QList<ulong>{ulong(id)});
        QVERIFY(f.window->PageButton(0)->isChecked()); // the page buttons stay as they were
    }

    // A live port's report is the stream's the port serves under the report's serial: it goes on,
    // with the stream's device channel, only while the port still serves that stream (a late one
    // finds the stream closed, the port perhaps serving another channel); a playback channel's
    // goes to its playback window.
    void decodeErrorReachesItsWindow_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("stream");     // what became of the reporting live stream
        QTest::addColumn<bool>("wanted");        // the live grid is told the stream waits
        QTest::addColumn<int>("playbackWindow"); // -1: none
        QTest::newRow("live port 5, its stream runs") << 5 << "runs" << true << -1;
        QTest::newRow("live port 63, its stream runs") << 63 << "runs" << true << -1;
        QTest::newRow("live port 5, stream closed") << 5 << "closed" << false << -1;
        QTest::newRow("live port 5, serves the next stream") << 5 << "next" << false << -1;
        QTest::newRow("live port without a stream") << 5 << "none" << false << -1;
        QTest::newRow("playback 2") << 66 << "none" << false << 2;
        QTest::newRow("past the playback windows") << 68 << "none" << false << -1;
        QTest::newRow("negative") << -1 << "none" << false << -1;
        QTest::newRow("far out") << 100000 << "none" << false << -1;
    }
    void decodeErrorReachesItsWindow()
    {
        QFETCH(int, channel);
        QFETCH(QString, stream);
        QFETCH(bool, wanted);
        QFETCH(int, playbackWindow);
        FakePlaybackPage *playback = nullptr;
        RegisterPage(PAGE_PLAYBACK, [&](const PageContext &context) {
            return playback = new FakePlaybackPage(context);
        });
        QVERIFY(f.setUp());
        CDecodeChannelMgr *ports = CDecodeChannelMgr::GetInstance();
        DecodeErrorEvent error;
        error.decodeChannel = channel;
        error.errorCode = 1;
        if (stream != QLatin1String("none")) {
            // The port's stream reported while it ran (device 7, channel 2).
            error.streamSerial = ports->BeginLiveStream(channel, 7, 2);
            if (stream == QLatin1String("closed"))
                ports->SetLivePortFree(channel, true);
            else if (stream == QLatin1String("next"))
                ports->BeginLiveStream(channel, 8, 0);
        }
        QSignalSpy live(f.window.get(), &CMainWidget::sig_DecodePasswordWanted);
        f.window->Dispatcher().DispatchModelMessage(error.Encode());
        QCoreApplication::processEvents();
        CDecodeChannelMgr::ReleaseInstance();
        QCOMPARE(live.size(), wanted ? 1 : 0);
        if (wanted)
            QCOMPARE(live.at(0), (QList<QVariant>{channel, error.streamSerial, 7, 2}));
        QTRY_COMPARE(playback->messages.size(), playbackWindow >= 0 ? 1 : 0);
        if (playbackWindow >= 0) {
            QCOMPARE(playback->messages.at(0).first, playbackWindow);
            QCOMPARE(playback->messages.at(0).second,
                     QStringLiteral("Please input the right decode password!"));
        }
    }

    void volumeReachesTheActiveWindowWithSound_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("sound");
        QTest::addColumn<int>("active");
        QTest::addColumn<int>("channel"); // of the event; window 2 shows channel 1
        QTest::addColumn<bool>("shown");
        const int live = CPlayWndInfo::PLAY_LIVE;
        QTest::newRow("active, live, sound on") << live << 1 << 2 << 1 << true;
        QTest::newRow("sound off") << live << 0 << 2 << 1 << false;
        QTest::newRow("another window active") << live << 1 << 3 << 1 << false;
        QTest::newRow("another channel") << live << 1 << 2 << 0 << false;
        QTest::newRow("playing back") << int(CPlayWndInfo::PLAY_REMOTE) << 1 << 2 << 1 << false;
    }
    // A channel's sound level reaches the volume control only while the active window plays
    // that channel live with its sound on.
    void volumeReachesTheActiveWindowWithSound()
    {
        QFETCH(int, mode);
        QFETCH(int, sound);
        QFETCH(int, active);
        QFETCH(int, channel);
        QFETCH(bool, shown);
        QVERIFY(f.setUp());
        CGlobalContext *context = CGlobalContext::GetInstance();
        context->PlayWindows()->Update(CPlayWindows::LIVE, 2, [&](CPlayWndInfo &w) {
            w.m_nDeviceId = 7;
            w.m_nChannel = 1;
            w.m_nPlayMode = mode;
            w.m_bySound = uint8_t(sound);
        });
        context->m_nActiveLiveWnd = active;
        QSignalSpy voice(f.window.get(), &CMainWidget::sig_SetAudioVoice);
        VolumeEvent volume;
        volume.deviceId = 7;
        volume.channel = channel;
        volume.level = 40;
        f.window->Dispatcher().DispatchModelMessage(volume.Encode());
        QCoreApplication::processEvents();
        QCOMPARE(voice.size(), shown ? 1 : 0);
        if (shown)
            QCOMPARE(voice.at(0).at(0).toInt(), 40);
    }

    // What the backup link tells the operator without stopping them shows in the main window's
    // corner notice.
    void backupLinkTipsShowInTheCornerNotice()
    {
        QVERIFY(f.setUp());
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        const QString text = QStringLiteral("Backup recording goes on.");
        f.window->BackUp().ShowTip(text);
        const auto shownTips = [] {
            QStringList texts;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *tip = qobject_cast<CTipMessageWidget *>(w); tip && tip->isVisible())
                    texts << tip->TextEdit()->toPlainText();
            return texts;
        };
        QTRY_COMPARE(shownTips(), QStringList{text});
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *tip = qobject_cast<CTipMessageWidget *>(w))
                tip->slot_Closewindow();
    }

    // Notices that come together (two channels whose recordings were stopped at once) each
    // get a corner notice of their own, stacked, so both can be read.
    void noticesThatComeTogetherAreAllReadable()
    {
        QVERIFY(f.setUp());
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        const QStringList texts = {
            QStringLiteral("Nothing was recorded, so no file was kept:\nFront Door:Channel 01"),
            QStringLiteral("Nothing was recorded, so no file was kept:\nGate Camera:Channel 01")};
        for (const QString &text : texts)
            f.window->ShowTipMessage(text, true);
        QList<CTipMessageWidget *> tips;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *tip = qobject_cast<CTipMessageWidget *>(w); tip && tip->isVisible())
                tips << tip;
        QCOMPARE(tips.size(), 2);
        for (CTipMessageWidget *tip : std::as_const(tips))
            tip->AnimationTimer()->stop();
        for (int i = 0; i < 20; ++i)
            for (CTipMessageWidget *tip : std::as_const(tips))
                tip->slot_TimerOut();
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QStringList shown;
        for (CTipMessageWidget *tip : std::as_const(tips)) {
            QVERIFY(tip->isVisible());
            QVERIFY(area.intersects(tip->geometry()));
            QVERIFY(tip->y() >= area.top());
            shown << tip->TextEdit()->toPlainText();
        }
        shown.sort();
        QCOMPARE(shown, texts);
        QVERIFY(!tips.at(0)->geometry().intersects(tips.at(1)->geometry()));
        qDeleteAll(tips);
    }

    // Notices come up while the operator has the user menu open: more than the screen holds,
    // so the waiting ones are placed as the first ones close. Each shows at its corner place,
    // never first at the screen's centre, and takes nothing from the operator: the menu stays
    // open and the next click reaches "Log Out".
    void noticesComingUpLeaveAnOpenMenuOpen()
    {
        QVERIFY(f.setUp());
        // The window at the screen's right edge, low enough that its menu opens where the
        // notices stack.
        const QRect screenArea = QGuiApplication::primaryScreen()->availableGeometry();
        f.window->show();
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        f.window->move(screenArea.right() + 1 - f.window->width(), screenArea.bottom() - 150);
        QTRY_COMPARE(f.window->frameGeometry().right(), screenArea.right());
        NoticePlaces shown;
        qApp->installEventFilter(&shown);
        for (int i = 0; i < 13; ++i)
            f.window->ShowTipMessage(QStringLiteral("Snapshot saved: Camera %1").arg(i + 1), true);
        QList<QPointer<CTipMessageWidget>> tips;
        for (CTipMessageWidget *tip : f.window->findChildren<CTipMessageWidget *>()) {
            tip->AnimationTimer()->stop();
            tips << tip;
        }
        QCOMPARE(tips.size(), 13);
        const auto waiting = [&tips] {
            return std::count_if(
                tips.cbegin(), tips.cend(),
                [](const QPointer<CTipMessageWidget> &tip) { return tip && tip->IsWaiting(); });
        };
        QVERIFY(waiting() >= 5);
        const auto tick = [&tips](int times) {
            for (int i = 0; i < times; ++i)
                for (const QPointer<CTipMessageWidget> &tip : std::as_const(tips))
                    if (tip)
                        tip->slot_TimerOut();
        };
        tick(20);

        PromptRecorder prompts(0);
        bool placed = false;
        bool openAfterPlacing = false;
        QTimer operatorHand;
        operatorHand.setInterval(20);
        connect(&operatorHand, &QTimer::timeout, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible())
                return;
            operatorHand.stop();
            // The shown notices reach their time; the waiting ones take their places.
            const qsizetype before = waiting();
            tick(45);
            placed = waiting() < before;
            // The window system's answer to the notices it was given.
            QTest::qWait(300);
            openAfterPlacing = QApplication::activePopupWidget() == menu && menu->isVisible();
            if (openAfterPlacing)
                for (QAction *action : menu->actions())
                    if (action->text() == QLatin1String("Log Out")) {
                        // A click through the window system, which gives it to whatever lies
                        // on top there.
                        const QPoint at = menu->mapToGlobal(menu->actionGeometry(action).center());
                        QProcess::execute(QStringLiteral("xdotool"),
                                          {QStringLiteral("mousemove"), QString::number(at.x()),
                                           QString::number(at.y()), QStringLiteral("click"),
                                           QStringLiteral("1")});
                        QTest::qWait(500);
                    }
            if (menu->isVisible())
                menu->close();
        });
        operatorHand.start();
        // The menu opens where the pointer is: on its button.
        auto *keyMenu = f.window->findChild<QToolButton *>("m_KeyMenu");
        const QPoint button = keyMenu->mapToGlobal(keyMenu->rect().center());
        QCursor::setPos(button);
        QTRY_COMPARE(QCursor::pos(), button);
        QTest::mouseClick(keyMenu, Qt::LeftButton);
        qApp->removeEventFilter(&shown);
        QVERIFY(placed);
        QVERIFY(openAfterPlacing);
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.at(0).text, QStringLiteral("Are you sure you want to log out?"));
        QVERIFY(shown.places.size() >= 13);
        for (const QRect &place : std::as_const(shown.places))
            QVERIFY2(!place.contains(screenArea.center()),
                     qPrintable(QStringLiteral("a notice at %1,%2").arg(place.x()).arg(place.y())));
        for (const QPointer<CTipMessageWidget> &tip : std::as_const(tips))
            delete tip.data();
    }

    // An alarm's pop-up (the e-map, the alarm video) shown while a prompt waits for an answer
    // leaves the prompt on top and active: the pop-up is blocked by it, and a prompt hidden
    // under it would leave the operator with a program that takes no input.
    void alarmPopUpsLeaveAnOpenPromptOnTop_data()
    {
        QTest::addColumn<int>("page");
        QTest::newRow("e-map") << int(PAGE_EMAP);
        QTest::newRow("alarm video") << int(PAGE_ALARM_VIDEO);
    }
    void alarmPopUpsLeaveAnOpenPromptOnTop()
    {
        QFETCH(int, page);
        QWidget *popUp = nullptr;
        RegisterPage(MainPage(page), [&](const PageContext &context) {
            popUp = new QLabel(QStringLiteral("pop-up"), context.parent, Qt::Window);
            return popUp;
        });
        QVERIFY(f.setUp());
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QVERIFY(popUp);
        QDialog prompt(f.window.get());
        prompt.setModal(true);
        prompt.show();
        QVERIFY(QTest::qWaitForWindowActive(&prompt));
        // What an alarm's linkage tells the main window.
        CRealPlayHandle *live = f.window->ContextForPages().controllers.liveView;
        if (page == PAGE_EMAP)
            emit live->sig_showEmap();
        else
            emit live->sig_showAlarmVideoDlg();
        QTRY_VERIFY(popUp->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(popUp));
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(&prompt));
        // On top: a click in the middle of the prompt reaches the prompt, not the pop-up over it.
        popUp->setGeometry(prompt.geometry().adjusted(-50, -50, 50, 50));
        QCoreApplication::processEvents();
        QTRY_COMPARE(QApplication::topLevelAt(prompt.geometry().center()),
                     static_cast<QWidget *>(&prompt));
    }

    // Each right is checked where its action is taken, not only by hiding a control. The operator
    // holds every other right, so the one under test alone decides.
    void rightsWhereTheActionIsTaken_data()
    {
        QTest::addColumn<int>("right");
        QTest::addColumn<bool>("granted");
        const QList<QPair<const char *, int>> rights = {{"PTZ", RightPTZControl},
                                                        {"monitor plan", RightMonitorPlan},
                                                        {"e-map", RightEmap},
                                                        {"device management", RightDeviceManage}};
        for (const auto &right : rights) {
            QTest::newRow(qPrintable(QString::fromLatin1(right.first) + " granted"))
                << right.second << true;
            QTest::newRow(qPrintable(QString::fromLatin1(right.first) + " withheld"))
                << right.second << false;
        }
    }
    void rightsWhereTheActionIsTaken()
    {
        QFETCH(int, right);
        QFETCH(bool, granted);
        QWidget *emap = nullptr;
        QWidget *remote = nullptr;
        RegisterPage(PAGE_EMAP, [&](const PageContext &context) {
            return emap = new QLabel(QStringLiteral("map"), context.parent, Qt::Window);
        });
        RegisterPage(PAGE_REMOTE_CONFIG, [&](const PageContext &context) {
            return remote = new QLabel(QStringLiteral("remote"), context.parent);
        });
        QVERIFY(f.setUp(QStringLiteral("operator"), granted ? 0xFF : 0xFF & ~(1 << right)));
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));

        switch (right) {
        case RightPTZControl: {
            // The operator's device file starts empty: a root group (its own parent) first.
            ORG_INFO root;
            root.ID = root.OrgID = 900000;
            qstrncpy(root.OrgName, "root", sizeof root.OrgName);
            QCOMPARE(CDataCenter::GetInstance()->AddGroup(&root), 900000);
            DEVICE_INFO device;
            device.OrgID = root.ID;
            qstrncpy(device.DevName, "Dome", sizeof device.DevName);
            qstrncpy(device.Adress, "127.0.0.1", sizeof device.Adress);
            device.Port = 34567;
            device.TotalChannel = 4;
            const long id = CDataCenter::GetInstance()->AddDevice(&device);
            QVERIFY(id > 0);
            CGlobalContext::GetInstance()->PlayWindows()->Update(
                CPlayWindows::LIVE, 0, [id](CPlayWndInfo &info) {
                    info.m_nDeviceId = int(id);
                    info.m_nChannel = 1;
                    info.m_nPlayStatus = 1;
                    info.m_nPlayMode = CPlayWndInfo::PLAY_LIVE;
                });
            CGlobalContext::GetInstance()->m_nActiveLiveWnd = 0;
            RequestSink posted;
            posted.CaptureGuiRequests();
            // The menu pops up without a loop of its own.
            f.window->DisplayWidget()->slot_OnRBtnWnd(0);
            QMenu *menu = nullptr;
            QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
            QStringList entries;
            for (QAction *action : menu->actions())
                entries << action->text();
            menu->close();
            const QString ptzEntry =
                CInitLanguage::GetInstance()->Translate(QStringLiteral("Dis.Ptz simulate"));
            QCOMPARE(entries.contains(ptzEntry), granted);
            // The grid's mouse PTZ, and a page that sends a command anyway: the handle decides.
            f.window->DisplayWidget()->slot_OnPTZSend(0, 1, 0);
            CRealPlayHandle::GetInstance()->SendPtzCommand(4, 0, 0);
            QCOMPARE(posted.Matching(CMD_PTZ_DIRECTION).size(), granted ? 1 : 0);
            QCOMPARE(posted.Matching(CMD_PTZ_COMMAND).size(), granted ? 1 : 0);
            break;
        }
        case RightMonitorPlan: {
            MonitorSchemeSeed seed(f.tree->path(QStringLiteral("User/operator")));
            seed.AddTask("Hall", 1);
            QVERIFY(seed.Save());
            QStringList runs;
            CTourPlanList::SetTaskRunner(
                {[&] { runs << QStringLiteral("stop"); },
                 [&](XMLTask *task) { runs << QString::fromUtf8(task->GetName()); },
                 {},
                 {}});
            CMyToolButton button;
            button.setCheckable(true);
            // The task menu runs its own loop: it is answered from a timer while it is open.
            bool menuShown = false;
            QTimer poll;
            poll.setInterval(10);
            connect(&poll, &QTimer::timeout, this, [&] {
                auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                if (!menu)
                    return;
                poll.stop();
                menuShown = true;
                QTest::keyClick(menu, Qt::Key_Down);
                QTest::keyClick(menu, Qt::Key_Return);
            });
            poll.start();
            f.window->slot_TourTaskChanged(&button);
            poll.stop();
            QCOMPARE(menuShown, granted);
            QCOMPARE(button.isChecked(), granted);
            // A task running (started by the plan at log-in): the button does not stop it either.
            button.setChecked(true);
            f.window->slot_TourTaskChanged(&button);
            CTourPlanList::SetTaskRunner({});
            QCOMPARE(runs, granted ? QStringList({QStringLiteral("Hall"), QStringLiteral("stop")})
                                   : QStringList());
            QCOMPARE(button.isChecked(), !granted);
            break;
        }
        case RightEmap:
            QVERIFY(emap);
            // What an alarm linked to the e-map does.
            emit f.window->ContextForPages().controllers.liveView->sig_showEmap();
            if (granted) {
                QTRY_VERIFY(emap->isVisible());
            } else {
                QCoreApplication::processEvents();
                QVERIFY(!emap->isVisible());
            }
            break;
        case RightDeviceManage:
            f.window->intPageRemoteCfg(ulong(1));
            QCOMPARE(remote != nullptr, granted);
            QCOMPARE(f.window->CenterPage() == remote, granted);
            break;
        default:
            QFAIL("no check for this right");
        }
    }

    // A system-information text is read within its area even without its terminating NUL;
    // an alarm notice carries the event's fields.
    void noticesCarryTheirFields()
    {
        QVERIFY(f.setUp());
        QSignalSpy operate(f.window.get(), &CMainWidget::sig_InsertOperateInfo);
        QSignalSpy alarm(f.window.get(), &CMainWidget::sig_InsertAlarmInfo);
        NoticeEvent notice;
        notice.time = -2; // 4294967294 seconds as an unsigned value
        MODEL_MESSAGE_HEAD m = notice.Encode();
        RawRecords::FillFirstArea(m, 'x');
        RawRecords::FillSecondArea(m, 'Y');
        f.window->Dispatcher().DispatchModelMessage(m);
        QCOMPARE(operate.count(), 1);
        const QString text = operate.at(0).at(1).toString();
        QCOMPARE(text.size(), 256);
        QVERIFY(!text.contains('Y'));
        NOTICE_INFO *info = CGlobalContext::GetInstance()->FindNotice(operate.at(0).at(0).toInt());
        QVERIFY(info);
        QCOMPARE(int(info->alarmFlag), 0);
        QCOMPARE(info->time, qint64(4294967294LL));

        notice.noticeKind = 3;
        notice.channel = 2;
        notice.deviceId = 9;
        m = notice.Encode();
        RawRecords::FillFirstArea(m, 'x');
        RawRecords::FillSecondArea(m, 'Y');
        f.window->Dispatcher().DispatchModelMessage(m);
        QCOMPARE(alarm.count(), 1);
        info = CGlobalContext::GetInstance()->FindNotice(alarm.at(0).at(0).toInt());
        QVERIFY(info);
        QCOMPARE(int(info->alarmFlag), 1);
        QCOMPARE(int(info->alarmType), 3);
        QCOMPARE(int(info->channel), 2);
        QCOMPARE(info->device, 9);
    }

    void closeAsksAndLogoutRestarts()
    {
        QVERIFY(f.setUp());
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        {
            PromptRecorder cancel(0);
            QTest::mouseClick(f.window->findChild<QWidget *>("closeBtn"), Qt::LeftButton);
            QCOMPARE(cancel.count(), 1);
            QCOMPARE(cancel.at(0).text, QStringLiteral("Are you sure you want to shut down?"));
        }
        QVERIFY(f.window->isVisible());
        QTimer::singleShot(0, f.window.get(),
                           [this] { f.window->on_closeBtn_clicked(true, false); });
        QCOMPARE(QCoreApplication::exec(), 773);
        QVERIFY(!f.window->isVisible());
    }
};

QTEST_MAIN(TestMainWidgetGui)
#include "tst_gui_mainwidget.moc"
