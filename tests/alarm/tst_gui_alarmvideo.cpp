// The alarm video pop-up against a recording main window (no device logic) and a hand-moved
// clock: the requests each alarm posts and their fields, the stay time and the close one second
// after it, a window whose video never starts, the close button, and alarms that arrive on
// another thread reaching the grid only on the GUI thread, and the decode-password prompt of a
// window on a stream that waits for its password, whose right-button menu takes the password
// (also for the stream's other windows once the window has closed with the box up).
#include "AlarmFixture.h"
#include "DecodePasswordAnswer.h"
#include "DialogDriver.h"
#include "MainWindowRecorder.h"
#include "ManualClock.h"
#include "NextMenuChoice.h"
#include "PromptRecorder.h"
#include "TestDeviceStore.h"

#include "alarm/AlarmVideoDlg.h"
#include "app/PlayWndInfo.h"
#include "controllers/ConfigureHandle.h"
#include "controllers/RealPlayHandle.h"
#include "mainwindow/DecodePasswordDlg.h"
#include "app/messages/ConfigureMessages.h"
#include "app/messages/DeviceConfigMessages.h"
#include "app/messages/DeviceMessages.h"
#include "app/messages/LiveViewMessages.h"
#include "media/DecodeChannelMgr.h"
#include "store/RecordFileMgr.h"

#include "Lumsel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <thread>

namespace {

ALARM_LINK_ACTION Action(long device, int channel, int window, int stay, int preset = 0,
                         long decoder = 0, int decoderChannel = -1)
{
    ALARM_LINK_ACTION a;
    a.DevID = uint32_t(device);
    a.Channel = int16_t(channel);
    a.window = int16_t(window);
    a.stayTime = stay;
    a.Prepoint = int16_t(preset);
    a.Decoder = uint32_t(decoder);
    a.DecoderChanner = int16_t(decoderChannel);
    return a;
}

ALARM_LINK_TASK Task(long device, int alarmType, const QList<ALARM_LINK_ACTION> &actions,
                     bool capture = false, bool sound = false)
{
    ALARM_LINK_TASK task;
    task.device = int(device);
    task.channel = 0;
    task.alarmType = alarmType;
    task.policy = std::make_shared<CAlarmLinkPolicy>(int16_t(alarmType));
    task.policy->Capture = capture ? 1 : 0;
    task.policy->Sound = sound ? 1 : 0;
    for (const ALARM_LINK_ACTION &a : actions)
        task.policy->AddAction(a);
    return task;
}

struct Slot
{
    int mode, kind, device, channel, stay;
    qint64 start;
};

Slot SlotOf(int window)
{
    PlayWndState w;
    CGlobalContext::GetInstance()->PlayWindows()->Snapshot(CPlayWindows::ALARM, window, &w);
    return {w.m_nPlayMode, w.m_nPlayKind,      w.m_nDeviceId,
            w.m_nChannel,  w.m_nAlarmStayTime, w.m_nAlarmOpenTime};
}

// An open request's kind and words, in the order the live-view model reads them.
QList<qint64> Fields(const MODEL_MESSAGE_HEAD &posted)
{
    const OpenVideoRequest open = OpenVideoRequest::Decode(posted);
    return {posted.command,    posted.kind,   open.deviceId,          open.channel,
            open.streamType,   open.openKind, open.captureKind,       open.captureFlag,
            open.windowNumber, open.stayTime, qint64(open.windowKey), qint64(open.windowHandle)};
}

// The key and native handle an alarm window's opens carry: its widget, bound by the dialog.
QList<qint64> WindowWords(CAlarmVideoDlg *dialog, int window)
{
    PlayWndState w;
    CGlobalContext::GetInstance()->PlayWindows()->Snapshot(CPlayWindows::ALARM, window, &w);
    return {qint64(quintptr(dialog->Grid()->GetHWND(window))), qint64(w.m_hWnd)};
}

// What the live view does when it reports an alarm window's video open.
void VideoStarted(int window)
{
    const qint64 now = Clock().NowSecsSinceEpoch();
    CGlobalContext::GetInstance()->PlayWindows()->Update(
        CPlayWindows::ALARM, window, [now](CPlayWndInfo &w) { w.m_nAlarmOpenTime = now; });
}

} // namespace

class TestAlarmVideo : public QObject
{
    Q_OBJECT
    AlarmFixture f;
    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<MainWindowRecorder> gui;
    std::unique_ptr<CAlarmVideoDlg> dlg;
    long cam = 0, nvr = 0, decoder = 0;

    QList<int> Commands() const
    {
        QList<int> out;
        for (const MODEL_MESSAGE_HEAD &m : gui->Posted())
            out << m.command;
        return out;
    }

private slots:
    void init()
    {
        QVERIFY(f.setUp());
        clock.reset(new ManualClock);
        cam = AlarmFixture::addDevice("Cam", 4, 1);
        nvr = AlarmFixture::addDevice("", 16, 0, "127.0.0.5");
        decoder = AlarmFixture::addDevice("Decoder", 4, 0);
        TestDeviceStore::SetLoginHandle(cam, 7);
        TestDeviceStore::SetLoginHandle(nvr, 8);
        gui.reset(new MainWindowRecorder);
        gui->Start(nullptr);
        dlg.reset(new CAlarmVideoDlg(nullptr, Controllers{CRealPlayHandle::GetInstance(), nullptr,
                                                          CConfigureHandle::GetInstance()}));
    }
    void cleanup()
    {
        dlg.reset();
        gui.reset();
        CRealPlayHandle::ReleaseInstance();
        CConfigureHandle::ReleaseInstance();
        CRecordFileManager::ReleaseInstance();
        clock.reset();
        f.tearDown();
    }

    void alarmOnAnIdleWindowPostsOpenPresetAndWallLink()
    {
        QCOMPARE(dlg->OpenAlarmLinkVideo(Task(cam, 1, {Action(cam, 2, 4, 10, 5, decoder, 1)})), 0);
        QCOMPARE(Commands(), (QList<int>{CMD_OPEN_VIDEO, CMD_PTZ_CONTROL, CMD_LINK_WALL_CHANNEL}));
        const MODEL_MESSAGE_HEAD posted = gui->Posted(CMD_OPEN_VIDEO).at(0);
        QCOMPARE(posted.kind, int(MSG_NOTIFY));
        const OpenVideoRequest open = OpenVideoRequest::Decode(posted);
        QCOMPARE(open.channel, 2);
        QCOMPARE(open.streamType, 1);
        QCOMPARE(open.openKind, 2);     // alarm video
        QCOMPARE(open.captureKind, 12); // picture record type of a motion alarm
        PlayWndState shown;
        CGlobalContext::GetInstance()->PlayWindows()->Snapshot(CPlayWindows::ALARM, 4, &shown);
        QCOMPARE(open.windowKey, quintptr(shown.m_pWnd));
        QVERIFY(open.windowKey == quintptr(dlg->Grid()->GetHWND(4)));
        QCOMPARE(open.windowHandle, quintptr(shown.m_hWnd));
        QCOMPARE(open.deviceId, int(cam));
        QCOMPARE(open.captureFlag, 0);
        QCOMPARE(open.windowNumber, 4);
        const MODEL_MESSAGE_HEAD postedPtz = gui->Posted(CMD_PTZ_CONTROL).at(0);
        QCOMPARE(postedPtz.kind, int(MSG_REQUEST));
        const PtzControlRequest ptz = PtzControlRequest::Decode(postedPtz);
        QCOMPARE((QList<int>{ptz.channel, ptz.code, ptz.value, ptz.deviceId}),
                 (QList<int>{2, 11, 5, int(cam)}));
        const LinkWallChannelRequest wall =
            LinkWallChannelRequest::Decode(gui->Posted(CMD_LINK_WALL_CHANNEL).at(0));
        QCOMPARE(
            (QList<int>{wall.decoderId, wall.decoderChannel, wall.sourceId, wall.sourceChannel}),
            (QList<int>{int(decoder), 1, int(cam), 2}));
        const Slot s = SlotOf(4);
        QCOMPARE((QList<int>{s.mode, s.kind, s.device, s.channel, s.stay}),
                 (QList<int>{1, 2, int(cam), 2, 10}));
        QCOMPARE(s.start, 0);
        QTRY_COMPARE(dlg->Grid()->Title(4), "Cam:[" + AlarmFixture::T("Alarm.Motion") + "]");
    }

    void alarmOnABusyWindow_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QList<int>>("commands");
        QTest::addColumn<bool>("restarted");
        // The same channel again: no reopen; a fresh stay time and one snapshot.
        QTest::newRow("same channel") << 2 << QList<int>{CMD_CAPTURE_PICTURE} << true;
        // Another channel: the shown one is closed first.
        QTest::newRow("other channel") << 3 << QList<int>{CMD_CLOSE_VIDEO, CMD_OPEN_VIDEO} << false;
    }
    void alarmOnABusyWindow()
    {
        QFETCH(int, channel);
        QFETCH(QList<int>, commands);
        QFETCH(bool, restarted);
        dlg->OpenAlarmLinkVideo(Task(cam, 1, {Action(cam, 2, 0, 10)}));
        VideoStarted(0);
        clock->advanceSecs(8);
        gui->Clear();
        dlg->OpenAlarmLinkVideo(Task(cam, 3, {Action(cam, channel, 0, 30)}, true));
        QCOMPARE(Commands(), commands);
        const Slot s = SlotOf(0);
        QCOMPARE(s.channel, channel);
        QCOMPARE(s.stay, 30);
        QCOMPARE(s.start, restarted ? clock->NowSecsSinceEpoch() : 0);
        if (restarted) {
            const CapturePictureRequest capture =
                CapturePictureRequest::Decode(gui->Posted(CMD_CAPTURE_PICTURE).at(0));
            QCOMPARE((QList<int>{capture.channel, capture.captureKind, capture.deviceId}),
                     (QList<int>{2, 15, int(cam)}));
        } else {
            const CloseVideoRequest close =
                CloseVideoRequest::Decode(gui->Posted(CMD_CLOSE_VIDEO).at(0));
            QCOMPARE(
                (QList<int>{close.channel, close.windowNumber, close.openKind, close.deviceId}),
                (QList<int>{2, 0, 2, int(cam)}));
            const OpenVideoRequest open =
                OpenVideoRequest::Decode(gui->Posted(CMD_OPEN_VIDEO).at(0));
            QCOMPARE((QList<int>{open.channel, open.captureKind, open.captureFlag}),
                     (QList<int>{channel, 15, 1}));
        }
    }

    void aLoggedOutDeviceOpensAfterItsLogin()
    {
        TestDeviceStore::SetLoginHandle(nvr, 0);
        dlg->OpenAlarmLinkVideo(Task(nvr, 0, {Action(nvr, 9, 2, 25)}, true));
        QCOMPARE(Commands(), QList<int>{CMD_LOGIN_DEVICE});
        const MODEL_MESSAGE_HEAD login = gui->Posted(CMD_LOGIN_DEVICE).at(0);
        QCOMPARE(LoginDeviceRequest::Decode(login).deviceId, int(nvr));
        QCOMPARE(SlotOf(2).mode, 0);
        MODEL_MESSAGE_HEAD parked{};
        QCOMPARE(CRealPlayHandle::GetInstance()->TakeParkedRequest(login.parkedKey, &parked), 0);
        QCOMPARE(parked.command, int(CMD_OPEN_VIDEO));
        const OpenVideoRequest open = OpenVideoRequest::Decode(parked);
        QCOMPARE((QList<int>{open.channel, open.openKind, open.captureKind, open.deviceId,
                             open.captureFlag, open.windowNumber, open.stayTime}),
                 (QList<int>{9, 2, 11, int(nvr), 1, 2, 25}));
        QTRY_COMPARE(dlg->Grid()->Title(2),
                     QStringLiteral("127.0.0.5:[%1]").arg(AlarmFixture::T("Alarm.AlarmSensor")));

        // The login's reply resumes the parked open through the alarm video link, as the
        // live-view handle does.
        TestDeviceStore::SetLoginHandle(nvr, 9);
        gui->Clear();
        CRealPlayHandle *live = CRealPlayHandle::GetInstance();
        QVERIFY(live->AlarmVideoConnected());
        emit live->sig_playLinkVideo(open.deviceId, open.channel, open.stayTime, open.windowNumber,
                                     open.captureFlag != 0, QString(), open.captureKind);
        QCOMPARE(Commands(), QList<int>{CMD_OPEN_VIDEO});
        const Slot s = SlotOf(2);
        QCOMPARE((QList<int>{s.mode, s.device, s.channel, s.stay}),
                 (QList<int>{1, int(nvr), 9, 25}));
    }

    // The dialog builds no request of its own: an alarm's open is the live-view handle's open of
    // the action, word for word, and the window's record is the one the handle fills.
    void theDialogPostsTheHandlesOpen()
    {
        const ALARM_LINK_ACTION action = Action(cam, 2, 4, 10);
        dlg->OpenAlarmLinkVideo(Task(cam, 3, {action}, true));
        const QList<MODEL_MESSAGE_HEAD> fromDialog = gui->Posted(CMD_OPEN_VIDEO);
        QCOMPARE(fromDialog.size(), 1);
        const Slot dialogSlot = SlotOf(4);

        CRealPlayHandle *live = CRealPlayHandle::GetInstance();
        live->CloseAlarmVideo(4);
        QCOMPARE(SlotOf(4).mode, 0);
        gui->Clear();
        QCOMPARE(live->OpenAlarmAction(action, 4, true, 3), CRealPlayHandle::ALARM_OPEN_POSTED);
        const QList<MODEL_MESSAGE_HEAD> fromHandle = gui->Posted();
        QCOMPARE(fromHandle.size(), 1);
        QCOMPARE(Fields(fromDialog.at(0)), Fields(fromHandle.at(0)));
        QCOMPARE(Fields(fromHandle.at(0)),
                 QList<qint64>({CMD_OPEN_VIDEO, MSG_NOTIFY, int(cam), 2, 1, 2, 15, 1, 4, 0}) +
                     WindowWords(dlg.get(), 4));
        const Slot handleSlot = SlotOf(4);
        QCOMPARE((QList<int>{handleSlot.mode, handleSlot.kind, handleSlot.device,
                             handleSlot.channel, handleSlot.stay}),
                 (QList<int>{dialogSlot.mode, dialogSlot.kind, dialogSlot.device,
                             dialogSlot.channel, dialogSlot.stay}));
        // A window the dialog does not have: the handle opens nothing.
        gui->Clear();
        QCOMPARE(live->OpenAlarmAction(action, CAlarmVideoDlg::kAlarmWindows, true, 3),
                 CRealPlayHandle::ALARM_NO_WINDOW);
        QVERIFY(gui->Posted().isEmpty());
    }

    // A logged-out device's open waits behind its login; the login's reply, as the message
    // thread hands it to the live-view handle, brings it back through the dialog into the window
    // with the values parked with it.
    void theLoginReplyResumesTheParkedOpen()
    {
        TestDeviceStore::SetLoginHandle(nvr, 0);
        dlg->OpenAlarmLinkVideo(Task(nvr, 1, {Action(nvr, 9, 6, 25)}, true));
        QCOMPARE(Commands(), QList<int>{CMD_LOGIN_DEVICE});
        const MODEL_MESSAGE_HEAD login = gui->Posted(CMD_LOGIN_DEVICE).at(0);
        QCOMPARE(SlotOf(6).mode, 0);
        QTRY_VERIFY(!dlg->Grid()->Title(6).isEmpty());
        QVERIFY(!dlg->IsTimerRunning()); // nothing open yet

        TestDeviceStore::SetLoginHandle(nvr, 9);
        gui->Clear();
        MODEL_MESSAGE_HEAD reply = login;
        reply.result = 0;
        CRealPlayHandle *live = CRealPlayHandle::GetInstance();
        QCOMPARE(live->OnReply(login, reply), 0);
        QCOMPARE(live->ParkedCount(), 0);
        const QList<MODEL_MESSAGE_HEAD> opens = gui->Posted(CMD_OPEN_VIDEO);
        QCOMPARE(opens.size(), 1);
        QCOMPARE(Fields(opens.at(0)),
                 QList<qint64>({CMD_OPEN_VIDEO, MSG_NOTIFY, int(nvr), 9, 1, 2, 12, 1, 6, 0}) +
                     WindowWords(dlg.get(), 6));
        const Slot s = SlotOf(6);
        QCOMPARE((QList<int>{s.mode, s.kind, s.device, s.channel, s.stay}),
                 (QList<int>{1, 2, int(nvr), 9, 25}));
        QTRY_VERIFY(dlg->IsTimerRunning());
    }

    void tasksWithoutPolicyOrDeviceDoNothing()
    {
        ALARM_LINK_TASK none = Task(cam, 1, {Action(cam, 0, 0, 10)});
        none.policy.reset();
        QCOMPARE(dlg->OpenAlarmLinkVideo(none), -1);
        QCOMPARE(dlg->OpenAlarmLinkVideo(Task(99, 1, {Action(cam, 0, 0, 10)}, false, true)), -1);
        QVERIFY(gui->Posted().isEmpty());
        // Another alarm type: the label alone; a window outside 0..8 only links the wall.
        QCOMPARE(dlg->OpenAlarmLinkVideo(
                     Task(cam, 5, {Action(cam, 0, 1, 10), Action(cam, 1, 9, 10, 3, decoder, 0)})),
                 0);
        QCOMPARE(Commands(), (QList<int>{CMD_OPEN_VIDEO, CMD_LINK_WALL_CHANNEL}));
        QTRY_COMPARE(dlg->Grid()->Title(1), QStringLiteral("Cam:"));
    }

    void aWindowClosesOneSecondAfterItsStay()
    {
        // Nothing open: no timer wakes the program for the pop-up.
        QVERIFY(!dlg->IsTimerRunning());
        dlg->OpenAlarmLinkVideo(Task(cam, 1, {Action(cam, 1, 3, 10)}));
        QTRY_VERIFY(dlg->IsTimerRunning());
        VideoStarted(3);
        clock->advanceSecs(10);
        dlg->slot_timerOut();
        QCOMPARE(SlotOf(3).mode, 1);
        clock->advanceSecs(1);
        gui->Clear();
        dlg->slot_timerOut();
        QCOMPARE(SlotOf(3).mode, 0);
        const MODEL_MESSAGE_HEAD posted = gui->Posted(CMD_CLOSE_VIDEO).at(0);
        const CloseVideoRequest close = CloseVideoRequest::Decode(posted);
        QCOMPARE((QList<int>{posted.kind, close.channel, close.windowNumber, close.openKind,
                             close.deviceId}),
                 (QList<int>{int(MSG_REQUEST), 1, 3, 2, int(cam)}));
        QCOMPARE(close.windowKey, quintptr(dlg->Grid()->GetHWND(3)));
        dlg->slot_timerOut();
        QCOMPARE(gui->Posted(CMD_CLOSE_VIDEO).size(), 1);
        // Every window idle again: the timer stops.
        QVERIFY(!dlg->IsTimerRunning());
    }

    void aWindowThatNeverStartsIsFreedAfterTheOpenLimit()
    {
        dlg->OpenAlarmLinkVideo(Task(cam, 1, {Action(cam, 0, 5, 3600)}));
        clock->advanceSecs(CAlarmVideoDlg::kOpenTimeLimit);
        dlg->slot_timerOut();
        QCOMPARE(SlotOf(5).mode, 1);
        clock->advanceSecs(1);
        dlg->slot_timerOut();
        QCOMPARE(SlotOf(5).mode, 0);
        QCOMPARE(gui->Posted(CMD_CLOSE_VIDEO).size(), 1);
    }

    void theCloseButtonClosesTheVideo()
    {
        dlg->resize(768, 576);
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
        dlg->OpenAlarmLinkVideo(Task(cam, 1, {Action(cam, 0, 0, 60)}));
        VideoStarted(0);
        QAbstractButton *close = dlg->Grid()->ToolButton(0, BTN_CLOSE);
        QVERIFY(close);
        dlg->Grid()->SetActiveWnd(0);
        QTRY_VERIFY(close->isVisible());
        QTest::mouseClick(close, Qt::LeftButton);
        QCOMPARE(SlotOf(0).mode, 0);
        QCOMPARE(gui->Posted(CMD_CLOSE_VIDEO).size(), 1);
    }

    // An alarm window that plays a live stream waiting for its decode password says so, as the
    // live grid's windows do, whether the stream asked before the window joined it or after;
    // once the password is given (in a live window's menu) it stops saying so.
    void anAlarmWindowOnAWaitingStreamAsksForThePassword_data()
    {
        QTest::addColumn<bool>("askedFirst");
        QTest::newRow("the stream asked before the window joined it") << true;
        QTest::newRow("the stream asked after the window joined it") << false;
    }
    void anAlarmWindowOnAWaitingStreamAsksForThePassword()
    {
        QFETCH(bool, askedFirst);
        dlg->resize(768, 576);
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
        // The camera's channel streams on live port 6 for a live window already.
        CDecodeChannelMgr *ports = CDecodeChannelMgr::GetInstance();
        const int serial = ports->BeginLiveStream(6, int(cam), 2);
        CRealPlayHandle *live = CRealPlayHandle::GetInstance();
        // What the live grid hands on when the stream reports that it wants its password.
        CDecodePasswordWaits *waits = live->PasswordWaits();
        if (askedFirst)
            waits->Asked(6, serial);

        dlg->OpenAlarmLinkVideo(Task(cam, 1, {Action(cam, 2, 4, 10)}));
        // The live-view model answers on its message thread: the window joined the stream.
        std::thread([&] {
            live->OnVideoState(
                VideoStateEvent{int(cam), 2, 0, 4, CRealPlayHandle::OPEN_KIND_ALARM, serial});
        }).join();
        if (!askedFirst)
            waits->Asked(6, serial);
        QTRY_COMPARE(dlg->Grid()->Message(4),
                     AlarmFixture::T("Tip.Please input right decode password!"));

        waits->Given(serial);
        QCOMPARE(dlg->Grid()->Message(4), QString());
        ports->SetLivePortFree(6, true);
    }

    // The prompt leads somewhere: the waiting window's right-button menu takes the password as
    // a live window's does. The request names the stream's channel and carries the password,
    // and every window of the stream stops asking, the alarm window and a live window alike. A
    // window that does not wait opens no menu.
    void anAlarmWindowTakesThePassword()
    {
        dlg->resize(768, 576);
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
        CDecodeChannelMgr *ports = CDecodeChannelMgr::GetInstance();
        const int serial = ports->BeginLiveStream(6, int(cam), 2);
        CPlayWindows *windows = CGlobalContext::GetInstance()->PlayWindows();
        // Live window 0 plays the stream too.
        windows->Update(CPlayWindows::LIVE, 0, [&](CPlayWndInfo &w) {
            w.m_nDeviceId = int(cam);
            w.m_nChannel = 2;
            w.m_nPlayStatus = 1;
            w.m_nPlayMode = CPlayWndInfo::PLAY_LIVE;
            w.m_nPlayKind = CPlayWndInfo::KIND_ORDINARY;
            w.m_nStreamSerial = serial;
        });
        const auto liveWindowWaits = [&] {
            PlayWndState w;
            windows->Snapshot(CPlayWindows::LIVE, 0, &w);
            return CRealPlayHandle::GetInstance()->PasswordWaits()->Waits(w);
        };
        CRealPlayHandle *live = CRealPlayHandle::GetInstance();
        dlg->OpenAlarmLinkVideo(Task(cam, 1, {Action(cam, 2, 4, 10), Action(cam, 1, 5, 10)}));
        std::thread([&] {
            live->OnVideoState(
                VideoStateEvent{int(cam), 2, 0, 4, CRealPlayHandle::OPEN_KIND_ALARM, serial});
        }).join();
        live->PasswordWaits()->Asked(6, serial);
        const QString prompt = AlarmFixture::T("Tip.Please input right decode password!");
        CLumsel *grid = dlg->Grid();
        QTRY_COMPARE(grid->Message(4), prompt);
        QCOMPARE(grid->Message(5), QString());
        QVERIFY(liveWindowWaits());

        auto *other = static_cast<QWidget *>(grid->GetHWND(5));
        QTest::mouseClick(other, Qt::RightButton, Qt::NoModifier, other->rect().center());
        QVERIFY(!QApplication::activePopupWidget());

        DialogDriver dialogs;
        dialogs.Interact(TypeDecodePassword(QStringLiteral("yard")));
        gui->Clear();
        const QString enter = AlarmFixture::T("Dis.Input Decode Password");
        NextMenuChoice choice(enter);
        auto *waiting = static_cast<QWidget *>(grid->GetHWND(4));
        QTest::mouseClick(waiting, Qt::RightButton, Qt::NoModifier, waiting->rect().center());
        QTRY_VERIFY2(dialogs.Pending() == 0, qPrintable(choice.Texts().join(", ")));
        QCOMPARE(choice.Texts(), QStringList{enter});
        QCOMPARE(dialogs.Ran(), QStringList{QStringLiteral("CDecodePasswordDlg")});
        const QList<MODEL_MESSAGE_HEAD> sent = gui->Posted(CMD_SET_DECODE_PASSWORD);
        QCOMPARE(sent.size(), 1);
        const SetDecodePasswordRequest request = SetDecodePasswordRequest::Decode(sent.first());
        QCOMPARE(request.deviceId, int(cam));
        QCOMPARE(request.channel, 2);
        QCOMPARE(request.password, QByteArray("yard"));
        QCOMPARE(request.windowKey, quintptr(0));
        QCOMPARE(grid->Message(4), QString());
        QVERIFY(!liveWindowWaits());

        // It asks no more, and its menu is gone with the prompt.
        QTest::mouseClick(waiting, Qt::RightButton, Qt::NoModifier, waiting->rect().center());
        QVERIFY(!QApplication::activePopupWidget());
        windows->Reset(CPlayWindows::LIVE, 0);
        ports->SetLivePortFree(6, true);
    }

    // The password box of an alarm window stays up while the window's stay time runs out and
    // the pop-up's own timer closes it. The password typed is for the stream of the channel the
    // window showed: it goes there all the same while another window (a live one) still waits
    // for it; with no window left waiting, nothing is sent and the operator is told that the
    // window closed before the password was given.
    void aPasswordTypedWhileTheWindowClosesIsNotDroppedSilently_data()
    {
        QTest::addColumn<bool>("liveWindowToo");
        QTest::newRow("a live window plays the stream too") << true;
        QTest::newRow("no other window plays the stream") << false;
    }
    void aPasswordTypedWhileTheWindowClosesIsNotDroppedSilently()
    {
        QFETCH(bool, liveWindowToo);
        dlg->resize(768, 576);
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
        CDecodeChannelMgr *ports = CDecodeChannelMgr::GetInstance();
        const int serial = ports->BeginLiveStream(6, int(cam), 2);
        CPlayWindows *windows = CGlobalContext::GetInstance()->PlayWindows();
        if (liveWindowToo) {
            windows->Update(CPlayWindows::LIVE, 3, [&](CPlayWndInfo &w) {
                w.m_nDeviceId = int(cam);
                w.m_nChannel = 2;
                w.m_nPlayStatus = 1;
                w.m_nPlayMode = CPlayWndInfo::PLAY_LIVE;
                w.m_nPlayKind = CPlayWndInfo::KIND_ORDINARY;
                w.m_nStreamSerial = serial;
            });
        }
        CRealPlayHandle *live = CRealPlayHandle::GetInstance();
        dlg->OpenAlarmLinkVideo(Task(cam, 1, {Action(cam, 2, 4, 10)}));
        std::thread([&] {
            live->OnVideoState(
                VideoStateEvent{int(cam), 2, 0, 4, CRealPlayHandle::OPEN_KIND_ALARM, serial});
        }).join();
        live->PasswordWaits()->Asked(6, serial);
        CLumsel *grid = dlg->Grid();
        QTRY_COMPARE(grid->Message(4), AlarmFixture::T("Tip.Please input right decode password!"));
        QVERIFY(SlotOf(4).start != 0); // its stay time runs

        PromptRecorder prompts(1);
        DialogDriver dialogs;
        dialogs.Interact(TypeDecodePassword(QStringLiteral("yard"), [&] {
            clock->advanceSecs(11);
            QTRY_COMPARE(SlotOf(4).mode, 0);
        }));
        gui->Clear();
        const QString enter = AlarmFixture::T("Dis.Input Decode Password");
        NextMenuChoice choice(enter);
        auto *window = static_cast<QWidget *>(grid->GetHWND(4));
        QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, window->rect().center());
        QTRY_VERIFY2(dialogs.Pending() == 0, qPrintable(choice.Texts().join(", ")));
        QCOMPARE(dialogs.Ran(), QStringList{QStringLiteral("CDecodePasswordDlg")});
        QCOMPARE(SlotOf(4).mode, 0);
        QCOMPARE(gui->Posted(CMD_CLOSE_VIDEO).size(), 1);

        const QList<MODEL_MESSAGE_HEAD> sent = gui->Posted(CMD_SET_DECODE_PASSWORD);
        if (liveWindowToo) {
            QCOMPARE(sent.size(), 1);
            const SetDecodePasswordRequest request = SetDecodePasswordRequest::Decode(sent.first());
            QCOMPARE(request.deviceId, int(cam));
            QCOMPARE(request.channel, 2);
            QCOMPARE(request.password, QByteArray("yard"));
            QCOMPARE(request.windowNumber, 3);
            PlayWndState w;
            windows->Snapshot(CPlayWindows::LIVE, 3, &w);
            QVERIFY(!live->PasswordWaits()->Waits(w));
            QCOMPARE(prompts.count(), 0);
        } else {
            QCOMPARE(sent.size(), 0);
            QCOMPARE(prompts.count(), 1);
            QCOMPARE(prompts.at(0).title, QStringLiteral("Prompt"));
            QCOMPARE(prompts.at(0).text,
                     QStringLiteral("The video window closed before the decode password was "
                                    "given; the password was not used."));
        }
        windows->Reset(CPlayWindows::LIVE, 3);
        ports->SetLivePortFree(6, true);
    }

    void alarmsFromAnotherThreadReachTheGridOnTheGuiThread()
    {
        // As the live-view handle calls it: on its own thread, through the link. Thread checks
        // are fatal in tests, so a widget touched off the GUI thread ends the run.
        std::thread worker([&] {
            CRealPlayHandle *live = CRealPlayHandle::GetInstance();
            for (int w = 0; w < CAlarmVideoDlg::kAlarmWindows; ++w)
                emit live->sig_openAlarmLinkVideo(
                    Task(nvr, 1, {Action(nvr, w, w, 10)}, false, true));
        });
        worker.join();
        QCOMPARE(gui->Posted(CMD_OPEN_VIDEO).size(), CAlarmVideoDlg::kAlarmWindows);
        for (int w = 0; w < CAlarmVideoDlg::kAlarmWindows; ++w)
            QVERIFY(dlg->Grid()->Title(w).isEmpty()); // not yet: the titles are queued
        const QString title = QStringLiteral("127.0.0.5:[%1]").arg(AlarmFixture::T("Alarm.Motion"));
        QTRY_COMPARE(dlg->Grid()->Title(8), title);
        QCOMPARE(dlg->Grid()->Title(0), title);
    }
};

QTEST_MAIN(TestAlarmVideo)
#include "tst_gui_alarmvideo.moc"
