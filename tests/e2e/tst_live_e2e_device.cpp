// Live video end to end with the program's components: a simulated device on 127.0.0.1, the
// adapter, its network layer and the play library loaded from a temporary program tree through
// SDKInfo.xml, the hub with the login and live-view models, the decode channels and the window
// players with real windows. Only the renderer at the very end is a stand-in that keeps what it
// was given, so the pictures can be read back.
#include "Caption.h"
#include "LiveRig.h"
#include "PictureLog.h"
#include "TempProgramTree.h"
#include "device/RealPlayMdl.h"
#include "app/messages/DeviceMessages.h"
#include "app/messages/LiveViewMessages.h"

#include "media/DecodeChannelMgr.h"
#include "media/NewPlayer.h"
#include "devsim.h"
#include "kestrin_wire.h"

#include <QtTest>

#include <memory>

using namespace e2e;

namespace {

constexpr int kWaitMs = LiveRig::kWaitMs;
constexpr int kChannels = 16;
const QSize kMain(704, 576);
const QSize kSub(352, 288);
constexpr int kSubStream = 2;
constexpr int kMainStream = 0;

} // namespace

// Helpers that check with QVERIFY return from themselves only; the test stops with them.
#define EXPECT_CHANNEL(...)                                                                        \
    do {                                                                                           \
        ExpectChannel(__VA_ARGS__);                                                                \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (0)

class TestLiveE2eDevice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void openShowsTheChannel_data();
    void openShowsTheChannel();
    void oneStreamFeedsTwoWindows();
    void deviceDropsAndVideoReturns();

private:
    int Open(int channel, QWidget *window, int openKind = 1, int streamType = kSubStream)
    {
        return m_rig.Open(channel, window, openKind, streamType);
    }
    int Close(int channel, QWidget *window, int openKind = 1)
    {
        return m_rig.Close(channel, window, openKind);
    }
    // Live streams the device was asked for on this channel.
    int StreamRequests(int channel) const
    {
        int n = 0;
        for (const devsim::Received &r : m_sim->ReceivedMessages(m_simDevice))
            n += r.type == uint16_t(kestrin::Msg::MediaOpen) && r.command == kestrin::kMediaLive &&
                 r.channel == channel;
        return n;
    }
    // Waits for more pictures in the window and checks that the newest one is the channel's test
    // picture at the size of the stream.
    void ExpectChannel(QWidget *window, int channel, QSize size, int pictures = 5)
    {
        const int before = PictureLog::Get().Pictures(window);
        QVERIFY2(
            PictureLog::Get().WaitPictures(window, before + pictures, kWaitMs),
            qPrintable(
                QStringLiteral("%1 pictures").arg(PictureLog::Get().Pictures(window) - before)));
        QSize shown;
        const std::vector<uint8_t> luma = PictureLog::Get().Luma(window, &shown);
        QCOMPARE(shown, size);
        const QString got = CaptionCells(luma, shown, m_simDevice, channel);
        const QString want = ExpectedCaption(size, m_simDevice, channel);
        QVERIFY2(got == want,
                 qPrintable(QStringLiteral("caption read back:\n%1expected:\n%2").arg(got, want)));
    }
    // The window draws nothing more, also after the stream's last pictures could have arrived.
    void ExpectNoMorePictures(QWidget *window)
    {
        const int n = PictureLog::Get().Pictures(window);
        QTest::qWait(300); // time for pictures still under way: none comes
        QCOMPARE(PictureLog::Get().Pictures(window), n);
    }

    std::unique_ptr<TempProgramTree> m_tree;
    std::unique_ptr<devsim::Simulator> m_sim;
    int m_simDevice = -1;
    LiveRig m_rig;
    std::vector<std::unique_ptr<QWidget>> m_windows;
};

void TestLiveE2eDevice::initTestCase()
{
    m_tree = std::make_unique<TempProgramTree>(TempProgramTree::Empty);
    QVERIFY(m_tree->isValid());
    QString why;
    QVERIFY2(InstallProgramSdk(*m_tree, &why), qPrintable(why));
    QVERIFY(CDecodeChannelMgr::GetInstance()->CreateChannels(CDecodeChannelMgr::kMaxChannels));
    InstallLoggingRenderer();
    PictureLog::Get().SetKeepLuma(true);
    NewPlayer::GetInstance();
    for (int i = 0; i < 3; ++i) {
        m_windows.push_back(std::make_unique<QWidget>());
        m_windows.back()->resize(kSub);
    }

    m_sim = std::make_unique<devsim::Simulator>();
    QVERIFY(m_sim->Start());
    devsim::DeviceSpec spec;
    spec.name = "Yard recorder";
    spec.analogChannels = kChannels;
    spec.mainWidth = kMain.width();
    spec.mainHeight = kMain.height();
    spec.subWidth = kSub.width();
    spec.subHeight = kSub.height();
    m_simDevice = m_sim->AddDevice(spec);
    QVERIFY(m_simDevice >= 0);
}

void TestLiveE2eDevice::init()
{
    QString why;
    QVERIFY2(m_rig.Start(m_sim->Port(m_simDevice), true, &why), qPrintable(why));
    m_sim->ClearReceived(m_simDevice);
}

void TestLiveE2eDevice::cleanup()
{
    m_rig.Stop();
    // The next test starts from a device without streams or logins.
    QVERIFY(devsim::Simulator::WaitFor(
        [&] { return m_sim->RunningEncoders() == 0 && m_sim->Connections(m_simDevice) == 0; },
        kWaitMs));
}

void TestLiveE2eDevice::cleanupTestCase()
{
    m_sim.reset();
    NewPlayer::ReleaseInstance();
    CDecodeChannelMgr::ReleaseInstance();
    m_windows.clear();
    m_tree.reset();
}

// The stream type picks the device's main or sub stream; the window shows the channel's own
// picture at that stream's size.
void TestLiveE2eDevice::openShowsTheChannel_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("streamType");
    QTest::addColumn<QSize>("size");
    QTest::newRow("sub stream, channel 1") << 0 << kSubStream << kSub;
    QTest::newRow("sub stream, channel 16") << 15 << kSubStream << kSub;
    QTest::newRow("main stream, channel 7") << 6 << kMainStream << kMain;
}

void TestLiveE2eDevice::openShowsTheChannel()
{
    QFETCH(int, channel);
    QFETCH(int, streamType);
    QFETCH(QSize, size);
    QWidget *w = m_windows[0].get();
    QCOMPARE(Open(channel, w, 1, streamType), 0);
    EXPECT_CHANNEL(w, channel, size);
    QCOMPARE(StreamRequests(channel), 1);
    QCOMPARE(m_sim->RunningEncoders(), 1);

    QCOMPARE(Close(channel, w), 0);
    QCOMPARE(m_rig.LiveModel()->SessionCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_sim->RunningEncoders(), 0, kWaitMs);
    ExpectNoMorePictures(w);
}

// A second window of the channel shares the stream; closing one keeps it for the other; closing
// the last one stops it at the device.
void TestLiveE2eDevice::oneStreamFeedsTwoWindows()
{
    QWidget *grid = m_windows[0].get(), *alarm = m_windows[1].get();
    QCOMPARE(Open(4, grid, 1), 0);
    EXPECT_CHANNEL(grid, 4, kSub);
    QCOMPARE(Open(4, alarm, 2), 0);
    EXPECT_CHANNEL(alarm, 4, kSub);
    EXPECT_CHANNEL(grid, 4, kSub);
    QCOMPARE(StreamRequests(4), 1);
    QCOMPARE(m_sim->RunningEncoders(), 1);
    QCOMPARE(m_rig.LiveModel()->SessionCount(), 1);

    QCOMPARE(Close(4, alarm, 2), 0);
    EXPECT_CHANNEL(grid, 4, kSub, 10);
    ExpectNoMorePictures(alarm);
    QCOMPARE(StreamRequests(4), 1);
    QCOMPARE(m_sim->RunningEncoders(), 1);

    QCOMPARE(Close(4, grid, 1), 0);
    QCOMPARE(m_rig.LiveModel()->SessionCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_sim->RunningEncoders(), 0, kWaitMs);
    ExpectNoMorePictures(grid);
    // The login stays; only the stream ended.
    QCOMPARE(m_sim->Connections(m_simDevice), 1);
}

// The device drops off the network while a channel is shown and recorded: the login model
// reports the lost login, the GUI answers as the live view does (log out for a new login, tell
// the hub), and the live-view model closes the stream and reports the recording ended by the
// lost device. Back on the network, the login model logs in again on its retry schedule and the
// channel opens with pictures again.
void TestLiveE2eDevice::deviceDropsAndVideoReturns()
{
    const long device = m_rig.Device();
    RequestSink &gui = m_rig.Sink();
    QWidget *w = m_windows[2].get();
    QCOMPARE(Open(9, w), 0);
    EXPECT_CHANNEL(w, 9, kSub);
    QCOMPARE(m_rig.Request(StartRecordRequest{int(device), 9}.Encode()), 0);
    // Past the next key frame (one a second), where the recording starts writing.
    EXPECT_CHANNEL(w, 9, kSub, 40);
    const int lost = TestDeviceStore::LoginHandle(device);

    gui.Clear();
    m_sim->SetOnline(m_simDevice, false);
    m_sim->DropConnections(m_simDevice);
    MODEL_MESSAGE ev{};
    QVERIFY(gui.WaitFor([&](const MODEL_MESSAGE &m) { return IsDeviceState(m, device, lost); }, &ev,
                        kWaitMs));
    m_rig.Post(LogoutDeviceNotice{int(device), LogoutDeviceNotice::kForNewLogin, lost}.Encode());
    m_rig.Post(DeviceDisconnectedNotice{int(device)}.Encode());
    QVERIFY(gui.WaitFor(EVT_RECORD_STOPPED, MSG_NOTIFY, &ev, kWaitMs));
    const RecordStoppedEvent stopped = RecordStoppedEvent::Decode(ev);
    QCOMPARE(stopped.reason, int(CRealPlayMdl::RECORD_STOP_DEVICE_LOST));
    QCOMPARE(stopped.deviceId, int(device));
    QCOMPARE(stopped.channel, 9);
    QTRY_COMPARE_WITH_TIMEOUT(m_rig.LiveModel()->SessionCount(), 0, kWaitMs);
    const QString record = stopped.directory + QLatin1Char('/') + stopped.fileName;
    QVERIFY2(QFileInfo(record).size() > 0, qPrintable(record));
    ExpectNoMorePictures(w);
    QTRY_COMPARE_WITH_TIMEOUT(TestDeviceStore::State(device), int(DEVICE_STATE_RECONNECT), kWaitMs);
    QCOMPARE(Open(9, w), -3);

    // Back on the network: the retry loop, one visit per second of the clock, logs in again.
    m_sim->SetOnline(m_simDevice, true);
    QDeadlineTimer deadline(kWaitMs);
    while (!m_rig.Online() && !deadline.hasExpired()) {
        const int visits = m_rig.LoginModel()->RetryVisitCount();
        m_rig.Clock()->advanceSecs(1);
        m_rig.LoginModel()->WaitForRetryVisits(visits + 1, 2000);
    }
    QVERIFY(m_rig.Online());
    QVERIFY(TestDeviceStore::LoginHandle(device) != 0);
    QCOMPARE(Open(9, w), 0);
    EXPECT_CHANNEL(w, 9, kSub);
}

QTEST_MAIN(TestLiveE2eDevice)
#include "tst_live_e2e_device.moc"
