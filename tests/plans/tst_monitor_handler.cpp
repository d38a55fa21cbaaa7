// The runner's hands on the live view: which live windows the tour may use, and the open and
// close requests it posts, against the real window slots and live-view handle with the main
// window recorded.
#include "MainWindowRecorder.h"
#include "TestDeviceStore.h"

#include "app/GlobalContext.h"
#include "app/PlayWndInfo.h"
#include "controllers/RealPlayHandle.h"
#include "app/messages/LiveViewMessages.h"
#include "plans/ProjectCommandHandler.h"
#include "store/XMLMonitorScheme.h"

#include <QtTest>

#include <atomic>
#include <thread>

namespace {
void Show(int window, int mode, int kind, int device, int channel)
{
    CGlobalContext::GetInstance()->PlayWindows()->Update(
        CPlayWindows::LIVE, window, [&](CPlayWndInfo &slot) {
            slot.m_nPlayMode = mode;
            slot.m_nPlayKind = kind;
            slot.m_nPlayStatus = mode == CPlayWndInfo::PLAY_IDLE ? 0 : 1;
            slot.m_nDeviceId = device;
            slot.m_nChannel = channel;
        });
}
} // namespace

class TestMonitorHandler : public QObject
{
    Q_OBJECT
    TestDeviceStore m_store;
    MainWindowRecorder m_gui;
    long m_cam = 0;

private slots:
    void init()
    {
        QVERIFY(m_store.Open());
        m_cam = m_store.AddOnline("Cam", 3, 7);
        m_gui.Clear();
        m_gui.Start(nullptr);
        for (int i = 0; i < 4; ++i)
            Show(i, CPlayWndInfo::PLAY_IDLE, CPlayWndInfo::KIND_NONE, 0, 0);
    }
    void cleanup()
    {
        CProjectCommandHandler::ReleaseInstance();
        m_gui.Stop();
        CRealPlayHandle::ReleaseInstance();
        m_store.Close();
    }

    void occupied_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("occupied");
        QTest::newRow("idle") << int(CPlayWndInfo::PLAY_IDLE) << 0 << false;
        QTest::newRow("the tour's own video")
            << int(CPlayWndInfo::PLAY_LIVE) << int(CPlayWndInfo::KIND_MONITOR_PLAN) << false;
        QTest::newRow("the operator's video")
            << int(CPlayWndInfo::PLAY_LIVE) << int(CPlayWndInfo::KIND_ORDINARY) << true;
        QTest::newRow("an alarm's video")
            << int(CPlayWndInfo::PLAY_LIVE) << int(CPlayWndInfo::KIND_ALARM_LINK) << true;
        QTest::newRow("remote playback")
            << int(CPlayWndInfo::PLAY_REMOTE) << int(CPlayWndInfo::KIND_MONITOR_PLAN) << true;
        QTest::newRow("local file") << int(CPlayWndInfo::PLAY_LOCAL_FILE) << 0 << true;
    }
    void occupied()
    {
        QFETCH(int, mode);
        QFETCH(int, kind);
        QFETCH(bool, occupied);
        Show(2, mode, kind, int(m_cam), 1);
        CProjectCommandHandler *handler = CProjectCommandHandler::GetInstance();
        QCOMPARE(handler->IsWndOccupied(2), occupied);
        QCOMPARE(handler->GetWndChannel(2), std::to_string(m_cam) + ":1");
        // Outside the live windows there is no slot.
        QVERIFY(handler->IsWndOccupied(64));
        QCOMPARE(handler->GetWndChannel(64), std::string());
    }

    // An open is posted as the tour's own video, and only when the window shows another channel.
    void openChannel()
    {
        CProjectCommandHandler *handler = CProjectCommandHandler::GetInstance();
        XMLChannel channel(int32_t(m_cam), 3, 2, 10, 0);
        QCOMPARE(handler->OpenChannel(&channel, 1), 0);
        QVERIFY(m_gui.WaitPosted(CMD_OPEN_VIDEO, 1));
        const OpenVideoRequest open =
            OpenVideoRequest::Decode(m_gui.Posted(CMD_OPEN_VIDEO).first());
        QCOMPARE(open.deviceId, int(m_cam));
        QCOMPARE(open.channel, 3);
        QCOMPARE(open.streamType, 2);
        QCOMPARE(open.openKind, int(CRealPlayHandle::OPEN_KIND_PLAN));
        QCOMPARE(open.windowNumber, 1);

        m_gui.Clear();
        Show(2, CPlayWndInfo::PLAY_LIVE, CPlayWndInfo::KIND_ORDINARY, int(m_cam), 3);
        QCOMPARE(handler->OpenChannel(&channel, 2), 0);
        QCOMPARE(handler->OpenChannel(&channel, 64), -1);
        QCOMPARE(m_gui.Posted().size(), 0);
    }

    // At stop someone else's live video of that very channel stays; everything else is closed.
    void stopWndChannel_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("closes");
        QTest::newRow("the operator's video of it") << int(CPlayWndInfo::KIND_ORDINARY) << 3 << 0;
        QTest::newRow("the operator's video of another")
            << int(CPlayWndInfo::KIND_ORDINARY) << 4 << 1;
        QTest::newRow("the tour's own video") << int(CPlayWndInfo::KIND_MONITOR_PLAN) << 3 << 1;
    }
    void stopWndChannel()
    {
        QFETCH(int, kind);
        QFETCH(int, channel);
        QFETCH(int, closes);
        Show(0, CPlayWndInfo::PLAY_LIVE, kind, int(m_cam), channel);
        CProjectCommandHandler::GetInstance()->StopWndChannel(int(m_cam), 3, 0);
        QCOMPARE(m_gui.Posted(CMD_CLOSE_VIDEO).size(), closes);
    }

    // The runner looks at a window and opens its channel there while the user fills windows on
    // the GUI thread: a window the user filled in between stays the user's (its record is not
    // turned into the tour's, its video is not closed for the tour's).
    void userFillsWindowsWhileTheRunnerSteps()
    {
        CProjectCommandHandler *handler = CProjectCommandHandler::GetInstance();
        const int window = 0;
        std::atomic<bool> done{false};
        std::thread runner([&] {
            XMLChannel first(int32_t(m_cam), 1, 0, 10, 0);
            XMLChannel second(int32_t(m_cam), 2, 0, 10, 0);
            for (int i = 0; i < 20000; ++i) {
                // One step of the tour on this window, as the runner's thread takes it.
                if (handler->IsWndOccupied(window))
                    continue;
                handler->GetWndChannel(window);
                handler->OpenChannel(i % 2 ? &first : &second, window);
            }
            done = true;
        });
        int taken = 0;
        int rounds = 0;
        QElapsedTimer spent;
        spent.start();
        for (; !done && spent.elapsed() < 5000; ++rounds) {
            Show(window, CPlayWndInfo::PLAY_LIVE, CPlayWndInfo::KIND_ORDINARY, int(m_cam), 5);
            std::this_thread::yield();
            PlayWndState slot;
            CGlobalContext::GetInstance()->PlayWindows()->Snapshot(CPlayWindows::LIVE, window,
                                                                   &slot);
            if (slot.m_nPlayKind != CPlayWndInfo::KIND_ORDINARY || slot.m_nChannel != 5)
                ++taken;
            Show(window, CPlayWndInfo::PLAY_IDLE, CPlayWndInfo::KIND_NONE, 0, 0);
            std::this_thread::yield();
        }
        runner.join();
        QVERIFY(rounds > 0);
        QCOMPARE(taken, 0);
        // A free window is still the tour's to open.
        XMLChannel channel(int32_t(m_cam), 3, 0, 10, 0);
        handler->OpenChannel(&channel, window);
        QVERIFY(m_gui.WaitPosted(CMD_OPEN_VIDEO, 1));
    }

    // CloseWnds closes the first windows whatever they show.
    void closeWnds()
    {
        Show(0, CPlayWndInfo::PLAY_LIVE, CPlayWndInfo::KIND_ORDINARY, int(m_cam), 0);
        Show(1, CPlayWndInfo::PLAY_LIVE, CPlayWndInfo::KIND_MONITOR_PLAN, int(m_cam), 1);
        Show(2, CPlayWndInfo::PLAY_LIVE, CPlayWndInfo::KIND_ORDINARY, int(m_cam), 2);
        CProjectCommandHandler::GetInstance()->CloseWnds(2);
        QList<int> windows;
        for (const MODEL_MESSAGE_HEAD &m : m_gui.Posted(CMD_CLOSE_VIDEO))
            windows << CloseVideoRequest::Decode(m).windowNumber;
        QCOMPARE(windows, (QList<int>{0, 1}));
    }
};

QTEST_GUILESS_MAIN(TestMonitorHandler)
#include "tst_monitor_handler.moc"
