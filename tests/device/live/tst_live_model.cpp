// The live-view model end to end: GUI messages through the hub to the model, the fake adapter
// delivering real H.264 blocks into the model's stream sessions, the real decode channels, the
// real play library and the real window players (with a renderer that counts pictures).
#include "HubClient.h"
#include "PictureLog.h"
#include "TestDeviceStore.h"
#include "TestSdk.h"
#include "FakeSdkTree.h"
#include "device/SdkManager.h"
#include "app/messages/DeviceMessages.h"
#include "app/messages/LiveViewMessages.h"

#include "media/DecodeChannel.h"
#include "media/DecodeChannelMgr.h"
#include "app/InitLanguage.h"
#include "device/LogicMdl.h"
#include "device/LoginMdl.h"
#include "ManualClock.h"
#include "media/NewPlayer.h"
#include "device/RealPlayMdl.h"
#include "store/RecordFileMgr.h"
#include "RequestSink.h"
#include "TestStream.h"
#include "TypedMessageCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QtTest>

#include <csignal>
#include <memory>
#include <vector>

#include <sys/resource.h>

namespace {
const QDateTime kStart(QDate(2024, 3, 5), QTime(8, 9, 10));

// The frames of a recording in the block format when the file is whole: its stream head
// first, then frames only, with rising sequence numbers, and nothing torn at the end;
// -1 otherwise.
int WholeRecordingFrames(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = file.readAll();
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
    size_t at = 0;
    int frames = 0;
    int64_t lastSequence = -1;
    while (at < size_t(bytes.size())) {
        const streamformat::ParsedBlock block =
            streamformat::ParseBlock(data + at, size_t(bytes.size()) - at);
        if (block.status == streamformat::ParseStatus::kSystemHeader && at == 0) {
        } else if (block.status == streamformat::ParseStatus::kFrame && at > 0 &&
                   int64_t(block.frame.sequence) > lastSequence) {
            lastSequence = block.frame.sequence;
            ++frames;
        } else {
            return -1;
        }
        at += block.consumed;
    }
    return frames;
}
} // namespace

class TestLiveModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void openShareAndClose();
    void sixtyFifthOpenFindsNoPort();
    void openRefusals_data();
    void openRefusals();
    void closeCameraKeepsSessionForReuse();
    void closeRepliesWithoutSession();
    void exchangeDisplaySwapsWindows();
    void recordingSplitsAndPlaysBack();
    void closingWindowsStopsRecording();
    void lowDiskSpace_data();
    void lowDiskSpace();
    void splitThatCannotBeginTheNextFile();
    void writesThatFailEndTheRecording();
    void snapshots_data();
    void snapshots();
    void sameNamedDevicesInOneSecond();
    void openWithCaptureFlag_data();
    void openWithCaptureFlag();
    void hostileDeviceNameStaysInFolders();
    void deviceLostAndBack();
    void deviceDropsAndTheLoginModelBringsItBack();
    void lostStreamStates();
    void stateCallbackAfterModelGoneIsIgnored();
    void soundVolumeAndColour();
    void decodePasswordBringsPictures();
    void lockedStreamRecordings_data();
    void lockedStreamRecordings();

private:
    QWidget *Window(int i) { return m_windows[size_t(i)].get(); }
    // Installs a hand-moved process clock for the rest of the test. The model's threads (the
    // free-space watcher, the login retries) read it until the hub is gone, so cleanup() drops
    // it only after the hub.
    ManualClock &UseClock()
    {
        m_clock = std::make_unique<ManualClock>(kStart);
        return *m_clock;
    }
    CRealPlayMdl *Model() { return static_cast<CRealPlayMdl *>(m_hub->GetModel(MODULE_REALPLAY)); }

    template <class Typed> int Post(const Typed &m) { return m_gui.Post(m); }
    // Posts a request and returns the result of its reply (HubClient::kNoReply when none came).
    template <class Typed> int Request(const Typed &m) { return m_gui.Request(m); }
    bool Event(int command, MODEL_MESSAGE *out, const HubClient::Predicate &pred = nullptr,
               int ms = 5000)
    {
        return m_gui.WaitEvent(command, out, pred, ms);
    }
    // Opens a channel in a window and returns the result of EVT_VIDEO_STATE.
    int Open(long device, int channel, QWidget *window, int kind = 1, int windowNumber = 0)
    {
        m_sink.Clear();
        Post(OpenRequest(device, channel, window, kind, windowNumber));
        MODEL_MESSAGE ev{};
        if (!Event(EVT_VIDEO_STATE, &ev))
            return HubClient::kNoReply;
        // The window players make and start the window on this (the GUI) thread, from queued
        // signals; pictures decoded before that are dropped.
        DeliverQueued();
        return VideoStateEvent::Decode(ev).result;
    }
    // Runs on this (the GUI) thread what other threads queued for it before now: the model
    // hands windows to the window players (made, started and dropped here) before it answers.
    static void DeliverQueued()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static OpenVideoRequest OpenRequest(long device, int channel, QWidget *window, int kind,
                                        int windowNumber)
    {
        OpenVideoRequest open;
        open.deviceId = int(device);
        open.channel = channel;
        open.openKind = kind;
        open.windowNumber = windowNumber;
        open.windowKey = quintptr(window);
        open.windowHandle = window ? quintptr(window->winId()) : 0;
        return open;
    }
    // The stream serial the last open's answer named (0: none).
    int AnsweredSerial()
    {
        MODEL_MESSAGE ev{};
        return Event(EVT_VIDEO_STATE, &ev) ? VideoStateEvent::Decode(ev).streamSerial : -1;
    }
    // Whether a live port runs the stream of that serial for the device channel.
    static bool RunsStream(int serial, long device, int channel)
    {
        for (int port = 0; port < CDecodeChannelMgr::kLivePorts; ++port) {
            int runDevice = 0;
            int runChannel = 0;
            if (CDecodeChannelMgr::GetInstance()->LiveStreamOf(port, serial, &runDevice,
                                                               &runChannel))
                return runDevice == int(device) && runChannel == channel;
        }
        return false;
    }
    int Close(long device, int channel, QWidget *window, int kind = 1, bool force = false)
    {
        CloseVideoRequest close;
        close.deviceId = int(device);
        close.channel = channel;
        close.openKind = kind;
        close.force = force ? 1 : 0;
        close.windowKey = quintptr(window);
        close.windowHandle = window ? quintptr(window->winId()) : 0;
        return Request(close);
    }
    // Delivers blocks [from, to) of a stream on the adapter's thread (block 0 is the header).
    bool Feed(int fac, int handle, const std::vector<std::vector<uint8_t>> &blocks, size_t from,
              size_t to)
    {
        FakeOvrelControl ctl = FakeAdapter(fac);
        for (size_t i = from; i < to && i < blocks.size(); ++i)
            if (!ctl.fire_stream(handle, i == 0 ? 1 : 2,
                                 reinterpret_cast<const char *>(blocks[i].data()),
                                 int(blocks[i].size())))
                return false;
        return true;
    }
    // Waits until the decode thread of every open live channel has read all that was fed to it:
    // a recording takes the stream's head, and each block, as that thread reads them, which a
    // loaded machine may leave for a while.
    static bool AllFedRead()
    {
        CDecodeChannelMgr *mgr = CDecodeChannelMgr::GetInstance();
        return QTest::qWaitFor(
            [mgr] {
                for (int i = 0; i < CDecodeChannelMgr::kLivePorts; ++i) {
                    CDecodeChannel *channel = mgr->GetChannel(i);
                    if (channel && channel->IsOpened() && channel->GetSourceBufferRemain(0) != 0)
                        return false;
                }
                return true;
            },
            30000);
    }
    // Waits until the live channel showing `window` has decoded `frames` pictures since it
    // opened. Its decode thread hands each frame to the recording before it decodes it, and every
    // frame of the test stream gives one picture at once, so by then each frame fed has reached
    // the record file's writer: a split or a stop that follows closes a file holding them all.
    // (The file's size cannot tell: the writer buffers the last blocks until the file closes.)
    static bool AllFedRecorded(QWidget *window, unsigned frames)
    {
        CDecodeChannelMgr *mgr = CDecodeChannelMgr::GetInstance();
        return QTest::qWaitFor(
            [mgr, window, frames] {
                for (int i = 0; i < CDecodeChannelMgr::kLivePorts; ++i) {
                    CDecodeChannel *channel = mgr->GetChannel(i);
                    if (channel && channel->IsOpened() && channel->HasWnd(window))
                        return channel->DecodedPictureCount() >= frames;
                }
                return false;
            },
            30000);
    }
    static CHANNEL_STATE State(long device, int channel)
    {
        CHANNEL_STATE s;
        CDataCenter::GetInstance()->GetChannelState(CRealPlayMdl::SessionKey(int(device), channel),
                                                    &s);
        return s;
    }
    static int FreeLivePorts()
    {
        // Counts by taking and giving back every port.
        CDecodeChannelMgr *mgr = CDecodeChannelMgr::GetInstance();
        std::vector<int> taken;
        int port = -1;
        while (mgr->FindFreeLivePort(&port) == 0) {
            mgr->SetLivePortFree(port, false);
            taken.push_back(port);
        }
        for (int p : taken)
            mgr->SetLivePortFree(p, true);
        return int(taken.size());
    }

    FakeSdkTree m_tree;
    std::vector<std::unique_ptr<QWidget>> m_windows;
    std::vector<std::vector<uint8_t>> m_blocks;
    std::vector<std::vector<uint8_t>> m_secretBlocks;
    std::unique_ptr<TestDeviceStore> m_store;
    std::unique_ptr<CLogicMdl> m_hub;
    std::unique_ptr<ManualClock> m_clock; // see UseClock()
    HubClient m_gui;
    RequestSink &m_sink = m_gui.Sink();
    std::atomic<quint64> m_freeBytes{quint64(1) << 40};
};

void TestLiveModel::initTestCase()
{
    QVERIFY(LoadFakeLiveSdk(m_tree, BuiltPlayLibrary()));
    QVERIFY(CSdkManager::GetInstance()->GetPlaySdk(0));
    QVERIFY(CDecodeChannelMgr::GetInstance()->CreateChannels(CDecodeChannelMgr::kMaxChannels));
    InstallLoggingRenderer();
    NewPlayer::GetInstance();
    for (int i = 0; i < 70; ++i)
        m_windows.push_back(std::make_unique<QWidget>());

    teststream::StreamOptions o;
    o.frames = 50;
    o.gop = 25;
    m_blocks = teststream::MakeStream(o);
    o.password = "gate-7";
    o.gop = 10;
    o.frames = 40;
    m_secretBlocks = teststream::MakeStream(o);

    SetFreeSpaceProvider([this](const QString &, quint64 &total, quint64 &freeBytes) {
        total = quint64(1) << 41;
        freeBytes = m_freeBytes.load();
        return true;
    });
}

void TestLiveModel::init()
{
    m_freeBytes = quint64(1) << 40;
    m_store = std::make_unique<TestDeviceStore>();
    QVERIFY(m_store->Open(true));
    FakeAdapter(0).reset();
    FakeAdapter(3).reset();
    PictureLog::Get().Clear();
    m_hub = std::make_unique<CLogicMdl>([](int module, CProcessBase *hub) -> CProcessBase * {
        return module == MODULE_REALPLAY ? new CRealPlayMdl(hub) : nullptr;
    });
    m_gui.Attach(m_hub.get());
    m_sink.Clear();
}

void TestLiveModel::cleanup()
{
    m_gui.Detach();
    m_hub.reset(); // the model closes what is still open
    CRecordFileManager::ReleaseInstance();
    m_clock.reset();
    QCOMPARE(FreeLivePorts(), 64);
    DeliverQueued(); // the window players drop their windows
    m_store.reset();
}

void TestLiveModel::cleanupTestCase()
{
    SetFreeSpaceProvider(nullptr);
    NewPlayer::ReleaseInstance();
    CDecodeChannelMgr::ReleaseInstance();
}

// One stream feeds every window that shows the channel; it stops with the last window.
void TestLiveModel::openShareAndClose()
{
    const long gate = m_store->AddOnline("Gate", 3, 7);
    QWidget *a = Window(0), *b = Window(1), *c = Window(2);

    QCOMPARE(Open(gate, 2, a, 1, 5), 0);
    MODEL_MESSAGE ev{};
    QVERIFY(Event(EVT_VIDEO_STATE, &ev));
    const VideoStateEvent opened = VideoStateEvent::Decode(ev);
    QCOMPARE(opened.channel, 2);
    QCOMPARE(opened.windowNumber, 5);
    QCOMPARE(opened.deviceId, int(gate));
    QCOMPARE(opened.openKind, 1);
    // The answer names the stream the window plays.
    QVERIFY(RunsStream(opened.streamSerial, gate, 2));
    const int handle = Model()->GetRealHandle(int(gate), 2);
    QVERIFY(handle != 0);
    FakeOvrelControl ctl = FakeAdapter(3);
    QCOMPARE(ctl.call_count("Ovrel_StartRealPlay"), 1);
    QVERIFY(QString::fromStdString(ctl.last_args("Ovrel_StartRealPlay"))
                .startsWith(QLatin1String("7,2,0,0,")));
    QCOMPARE(State(gate, 2).PlayState, 1);
    QCOMPARE(State(gate, 2).WndKindMask, 1);

    QVERIFY(Feed(3, handle, m_blocks, 0, 15));
    QVERIFY(PictureLog::Get().WaitPictures(a, 5));
    QVERIFY(qAbs(PictureLog::Get().SampleLuma(a) - 40) <= 6);

    // An alarm window shares the stream (its answer names the same one); a second live-grid
    // window is refused.
    QCOMPARE(Open(gate, 2, b, 2), 0);
    QCOMPARE(AnsweredSerial(), opened.streamSerial);
    QCOMPARE(Open(gate, 2, c, 1), -14);
    QCOMPARE(AnsweredSerial(), 0);
    QCOMPARE(ctl.call_count("Ovrel_StartRealPlay"), 1);
    QCOMPARE(State(gate, 2).WndKindMask, 3);
    const int beforeA = PictureLog::Get().Pictures(a);
    QVERIFY(Feed(3, handle, m_blocks, 15, 30));
    QVERIFY(PictureLog::Get().WaitPictures(b, 3));
    QVERIFY(PictureLog::Get().WaitPictures(a, beforeA + 3));
    QCOMPARE(PictureLog::Get().Pictures(c), 0);

    // Closing the alarm window leaves the stream running for the grid window.
    QCOMPARE(Close(gate, 2, b, 2), 0);
    QCOMPARE(ctl.call_count("Ovrel_StopRealPlay"), 0);
    QCOMPARE(State(gate, 2).WndKindMask, 1);
    QCOMPARE(State(gate, 2).PlayState, 1);
    QTest::qWait(50); // pictures still being decoded for b arrive before the count
    const int stillB = PictureLog::Get().Pictures(b), stillA = PictureLog::Get().Pictures(a);
    QVERIFY(Feed(3, handle, m_blocks, 30, 45));
    QVERIFY(PictureLog::Get().WaitPictures(a, stillA + 3));
    QCOMPARE(PictureLog::Get().Pictures(b), stillB);

    // The last window stops the stream and frees the port.
    QCOMPARE(Close(gate, 2, a, 1), 0);
    QCOMPARE(ctl.call_count("Ovrel_StopRealPlay"), 1);
    QCOMPARE(QString::fromStdString(ctl.last_args("Ovrel_StopRealPlay")),
             QStringLiteral("%1,7,2").arg(handle));
    QCOMPARE(Model()->SessionCount(), 0);
    QCOMPARE(State(gate, 2).PlayState, 0);
    QCOMPARE(State(gate, 2).WndKindMask, 0);
    QCOMPARE(State(gate, 2).OpenReturned, 1);
    QCOMPARE(FreeLivePorts(), 64);
    QCOMPARE(ctl.fire_stream(handle, 2, "x", 1), 0); // the adapter forgot the stream

    // Opened again, the channel runs a stream of its own.
    QCOMPARE(Open(gate, 2, a, 1), 0);
    const int again = AnsweredSerial();
    QVERIFY(again != opened.streamSerial);
    QVERIFY(RunsStream(again, gate, 2));
    QCOMPARE(Close(gate, 2, a, 1), 0);
}

void TestLiveModel::sixtyFifthOpenFindsNoPort()
{
    const long dev = m_store->AddOnline("Wall", 3, 7);
    for (int ch = 0; ch < 64; ++ch)
        QCOMPARE(Open(dev, ch, Window(ch)), 0);
    QCOMPARE(FreeLivePorts(), 0);
    QCOMPARE(Open(dev, 64, Window(64)), -1);
    QCOMPARE(FakeAdapter(3).call_count("Ovrel_StartRealPlay"), 64);
    QCOMPARE(Model()->GetRealHandle(int(dev), 64), 0);

    QCOMPARE(Close(dev, 10, Window(10)), 0);
    QCOMPARE(Open(dev, 64, Window(64)), 0); // the failed session is reused
    QCOMPARE(Request(CloseDeviceVideosRequest{int(dev)}), 0);
    QCOMPARE(FakeAdapter(3).call_count("Ovrel_StopRealPlay"), 65);
    QCOMPARE(FreeLivePorts(), 64);
    QCOMPARE(State(dev, 64).PlayState, 0);
}

void TestLiveModel::openRefusals_data()
{
    QTest::addColumn<int>("case_");
    QTest::addColumn<int>("adapterError");
    QTest::addColumn<int>("expected");
    QTest::newRow("device not in the store") << 0 << 0 << -7;
    QTest::newRow("device not online") << 1 << 0 << -3;
    QTest::newRow("adapter refuses -11200") << 2 << -11200 << -11;
    QTest::newRow("adapter refuses -10005") << 2 << -10005 << -5;
    QTest::newRow("adapter refuses other") << 2 << -77 << -1;
    QTest::newRow("no adapter for the factory") << 3 << 0 << -1;
}

void TestLiveModel::openRefusals()
{
    QFETCH(int, case_);
    QFETCH(int, adapterError);
    QFETCH(int, expected);
    long dev = m_store->AddOnline("Gate", case_ == 3 ? 5 : 3, 7);
    if (case_ == 0)
        dev += 100;
    if (case_ == 1)
        CDataCenter::GetInstance()->SetDeviceState(dev, 3);
    if (case_ == 2) {
        FakeAdapter(3).set_result("Ovrel_StartRealPlay", 0);
        FakeAdapter(3).set_error(adapterError);
    }
    QCOMPARE(Open(dev, 0, Window(0)), expected);
    QCOMPARE(FreeLivePorts(), 64);
    QCOMPARE(State(dev, 0).PlayState, 0);
    // Nothing of the failed open stays on the port's decode channel.
    QCOMPARE(CDecodeChannelMgr::GetInstance()->GetChannel(0)->GetWndCount(), 0);
    QVERIFY(!CDecodeChannelMgr::GetInstance()->GetChannel(0)->IsOpened());
    if (case_ == 2) {
        FakeAdapter(3).reset();
        QCOMPARE(Open(dev, 0, Window(0)), 0);
        QCOMPARE(Model()->SessionCount(), 1);
    }
}

void TestLiveModel::closeCameraKeepsSessionForReuse()
{
    const long gate = m_store->AddOnline("Gate", 3, 7);
    QCOMPARE(Open(gate, 1, Window(0)), 0);
    QCOMPARE(Request(CloseCameraVideoRequest{int(gate), 1}), 0);
    QCOMPARE(FakeAdapter(3).call_count("Ovrel_StopRealPlay"), 1);
    QCOMPARE(Model()->SessionCount(), 1);
    QCOMPARE(Model()->GetRealHandle(int(gate), 1), 0);
    QCOMPARE(State(gate, 1).PlayState, 0);
    QCOMPARE(FreeLivePorts(), 64);
    // A second camera close finds no port: nothing more is stopped.
    QCOMPARE(Request(CloseCameraVideoRequest{int(gate), 1}), 0);
    QCOMPARE(FakeAdapter(3).call_count("Ovrel_StopRealPlay"), 1);
    QCOMPARE(Open(gate, 1, Window(1)), 0);
    QCOMPARE(Model()->SessionCount(), 1);
}

void TestLiveModel::closeRepliesWithoutSession()
{
    const long gate = m_store->AddOnline("Gate", 3, 7);
    const long yard = m_store->AddOnline("Yard", 3, 8);
    QCOMPARE(Close(gate, 0, Window(0)), -1);
    QCOMPARE(Request(CloseCameraVideoRequest{int(gate), 0}), -1);
    QCOMPARE(Request(CloseDeviceVideosRequest{int(gate)}), -1); // empty map
    QCOMPARE(Request(StartRecordRequest{int(gate), 0}), -1);
    QCOMPARE(Request(StopRecordRequest{int(gate), 0}), -1);
    QCOMPARE(Request(SetDecodePasswordRequest{int(gate), 0}), -1);
    QCOMPARE(Request(ChannelMessage<155, MSG_REQUEST>{int(gate), 0}), -1);

    QCOMPARE(Open(yard, 0, Window(0)), 0);
    QCOMPARE(Request(CloseDeviceVideosRequest{int(gate)}), 0); // other device's session
    QCOMPARE(Model()->SessionCount(), 1);
    QCOMPARE(Request(StopRecordRequest{int(yard), 0}), -1); // not recording

    // Without a session: default values, a failed capture, nothing for the others.
    m_sink.Clear();
    Post(GetVolumeRequest{int(gate), 3});
    Post(GetVideoColorRequest{int(gate), 3});
    Post(CapturePictureRequest{int(gate), 3});
    MODEL_MESSAGE ev{};
    QVERIFY(Event(EVT_VOLUME, &ev));
    QCOMPARE(VolumeEvent::Decode(ev).level, 0);
    QVERIFY(Event(EVT_VIDEO_COLOR, &ev));
    const VideoColorEvent defaults = VideoColorEvent::Decode(ev);
    QCOMPARE(
        QList<int>({defaults.brightness, defaults.contrast, defaults.saturation, defaults.hue}),
        QList<int>({64, 64, 64, 64}));
    QVERIFY(Event(EVT_CAPTURE_DONE, &ev));
    QCOMPARE(CaptureDoneEvent::Decode(ev).result, -1);
    QCOMPARE(CaptureDoneEvent::Decode(ev).path, QString());
    QCOMPARE(CaptureDoneEvent::Decode(ev).time, qint64(0));
}

void TestLiveModel::exchangeDisplaySwapsWindows()
{
    const long gate = m_store->AddOnline("Gate", 3, 7);
    QWidget *a = Window(0), *b = Window(1);
    QCOMPARE(Open(gate, 0, a), 0);
    QCOMPARE(Open(gate, 1, b), 0);
    ExchangeDisplayRequest x;
    x.deviceA = int(gate);
    x.deviceB = int(gate);
    x.channelA = 0;
    x.channelB = 1;
    x.windowA = quintptr(a);
    x.windowB = quintptr(b);
    QCOMPARE(Request(x), 0);
    DeliverQueued();
    PictureLog::Get().Clear();
    QVERIFY(Feed(3, Model()->GetRealHandle(int(gate), 0), m_blocks, 0, 12));
    QVERIFY(PictureLog::Get().WaitPictures(b, 3));
    QCOMPARE(PictureLog::Get().Pictures(a), 0);
}

void TestLiveModel::recordingSplitsAndPlaysBack()
{
    ManualClock &clock = UseClock();
    const long gate = m_store->AddOnline("Gate", 3, 7);
    QWidget *w = Window(0);
    QCOMPARE(Open(gate, 0, w), 0);
    const int handle = Model()->GetRealHandle(int(gate), 0);
    QVERIFY(Feed(3, handle, m_blocks, 0, 1));
    // The decode thread took the stream head. A recording begins its file with the head whether
    // it starts after the thread kept it or before the thread is done with it (the head is then
    // the first thing the recording is given), so nothing more is waited for.
    QVERIFY(AllFedRead());

    StartRecordRequest start{int(gate), 0};
    start.recordFormat = 0;
    QCOMPARE(Request(start), 0);
    QCOMPARE(
        CDataCenter::GetInstance()->GetChannelRecordFlag(CRealPlayMdl::SessionKey(int(gate), 0)),
        1);
    QVERIFY(Model()->IsWatcherRunning());
    QCOMPARE(Request(start), -1); // already recording
    const QString records = TestDeviceStore::Storage().manualRecordPath;
    const QString first = records + QStringLiteral("/03_Gate_1_20240305_080910.h264");
    QVERIFY2(QFile::exists(first), qPrintable(first));

    QVERIFY(Feed(3, handle, m_blocks, 1, 26)); // frames 0-24, key frame first
    QVERIFY(PictureLog::Get().WaitPictures(w, 20));
    QVERIFY(AllFedRecorded(w, 25)); // before the split closes the file

    // A pass at 29:55 leaves the file alone; the next pass, at 30:00, splits it.
    m_sink.Clear();
    clock.advanceSecs(30 * 60 - 5);
    QTest::qWait(400); // watcher passes at 29:55: none splits
    QCOMPARE(m_sink.Matching(EVT_RECORD_STOPPED).size(), 0);
    clock.advanceSecs(5);
    MODEL_MESSAGE ev{};
    QVERIFY(Event(EVT_RECORD_STOPPED, &ev));
    RecordStoppedEvent stopped = RecordStoppedEvent::Decode(ev);
    QCOMPARE(stopped.reason, int(CRealPlayMdl::RECORD_STOP_SPLIT));
    QCOMPARE(stopped.fileName, QStringLiteral("03_Gate_1_20240305_080910.h264"));
    QCOMPARE(stopped.directory, records);
    QCOMPARE(stopped.startTime, kStart.toSecsSinceEpoch());
    QCOMPARE(stopped.stopTime, kStart.toSecsSinceEpoch() + 1800);
    const QString second = records + QStringLiteral("/03_Gate_1_20240305_083910.h264");
    QTRY_VERIFY(QFile::exists(second));

    QVERIFY(Feed(3, handle, m_blocks, 26, 51)); // frames 25-49
    QVERIFY(PictureLog::Get().WaitPictures(w, 40));
    QVERIFY(AllFedRecorded(w, 50)); // before the stop closes the file
    m_sink.Clear();
    QCOMPARE(Request(StopRecordRequest{int(gate), 0}), 0);
    QVERIFY(Event(EVT_RECORD_STOPPED, &ev));
    stopped = RecordStoppedEvent::Decode(ev);
    QCOMPARE(stopped.reason, int(CRealPlayMdl::RECORD_STOP_REQUEST));
    QCOMPARE(stopped.fileName, QStringLiteral("03_Gate_1_20240305_083910.h264"));

    // Both files play back through the play library on a playback decode channel.
    CDecodeChannel *player = CDecodeChannelMgr::GetInstance()->GetChannel(64);
    for (const QString &file : {first, second}) {
        QWidget *screen = file == first ? Window(66) : Window(67);
        player->AddWnd(screen, 0);
        QVERIFY(player->OpenFileEx(0, 0, file.toUtf8().constData()));
        QVERIFY(player->StartPlay(0));
        QVERIFY2(PictureLog::Get().WaitPictures(screen, 20), qPrintable(file));
        QVERIFY(qAbs(PictureLog::Get().SampleLuma(screen) - 40) <= 6);
        player->StopPlay(0, 0);
        player->CloseFile(0);
    }
}

void TestLiveModel::closingWindowsStopsRecording()
{
    const long gate = m_store->AddOnline("Gate", 3, 7);
    QWidget *a = Window(0), *b = Window(1);
    QCOMPARE(Open(gate, 0, a, 1), 0);
    QCOMPARE(Open(gate, 0, b, 2), 0);
    QCOMPARE(Request(StartRecordRequest{int(gate), 0}), 0);
    m_sink.Clear();
    QCOMPARE(Close(gate, 0, b, 2), 0); // one of two windows: the recording goes on
    QCOMPARE(m_sink.Matching(EVT_RECORD_STOPPED).size(), 0);
    MODEL_MESSAGE ev{};
    QCOMPARE(Close(gate, 0, a, 1), 0); // the last one stops it
    QVERIFY(Event(EVT_RECORD_STOPPED, &ev));
    QCOMPARE(RecordStoppedEvent::Decode(ev).reason, 0);

    // The force flag stops it while another window remains.
    QCOMPARE(Open(gate, 0, a, 1), 0);
    QCOMPARE(Open(gate, 0, b, 2), 0);
    QCOMPARE(Request(StartRecordRequest{int(gate), 0}), 0);
    m_sink.Clear();
    QCOMPARE(Close(gate, 0, b, 2, true), 0);
    QVERIFY(Event(EVT_RECORD_STOPPED, &ev));
    QCOMPARE(Model()->GetRealHandle(int(gate), 0) != 0, true);
}

void TestLiveModel::lowDiskSpace_data()
{
    QTest::addColumn<int>("freeMiB");
    QTest::addColumn<bool>("overwrite");
    // Earlier recordings in the local record index, in MiB; the minimum free space is 4 MiB.
    QTest::addColumn<int>("indexedMiB");
    QTest::addColumn<int>("expectedEvent"); // 0 none, EVT_RECORD_STOPPED or EVT_DISK_RECYCLE
    QTest::newRow("2 MiB is enough") << 2 << false << 0 << 0;
    QTest::newRow("1 MiB stops recording") << 1 << false << 8 << int(EVT_RECORD_STOPPED);
    QTest::newRow("1 MiB with overwrite asks for recycling")
        << 1 << true << 8 << int(EVT_DISK_RECYCLE);
    // Deleting every earlier recording would not bring the disk back to its minimum: the
    // clean-up deletes nothing, so recording stops as with overwriting off.
    QTest::newRow("1 MiB with overwrite, deleting cannot make the room")
        << 1 << true << 2 << int(EVT_RECORD_STOPPED);
    QTest::newRow("1 MiB with overwrite, nothing to delete")
        << 1 << true << 0 << int(EVT_RECORD_STOPPED);
}

void TestLiveModel::lowDiskSpace()
{
    QFETCH(int, freeMiB);
    QFETCH(bool, overwrite);
    QFETCH(int, indexedMiB);
    QFETCH(int, expectedEvent);
    ManualClock &clock = UseClock();
    TestDeviceStore::EditStorage([&](STORAGE_SETTINGS &s) {
        s.overwriteManual = overwrite;
        s.minFreeSpaceMB = 4;
    });
    // The record index of this test's store, holding one earlier manual recording.
    CStorageInfoDb *index = CRecordFileManager::GetInstance()->Index();
    QVERIFY(index->OpenFile(m_store->Dir() + QStringLiteral("/StoryageInfo.db")));
    index->CreateTable(RECORD_TABLE_MANUAL);
    const QString records = TestDeviceStore::Storage().manualRecordPath;
    QVERIFY(QDir().mkpath(records));
    if (indexedMiB > 0) {
        const QString earlier = records + QStringLiteral("/earlier.h264");
        QFile file(earlier);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(qint64(indexedMiB) << 20));
        file.close();
        RECORD_FILE_INFO entry{};
        entry.deviceId = 1;
        entry.recordType = 4;
        entry.startTime = 1000;
        entry.endTime = 1060;
        qstrncpy(entry.fileName, earlier.toUtf8().constData(), sizeof entry.fileName);
        QVERIFY(index->InsertRecord(entry));
    }
    const long gate = m_store->AddOnline("Gate", 3, 7);
    QCOMPARE(Open(gate, 0, Window(0)), 0);
    m_freeBytes = quint64(freeMiB) * 1024 * 1024 + 1023;
    m_sink.Clear();
    QCOMPARE(Request(StartRecordRequest{int(gate), 0}), 0);
    MODEL_MESSAGE ev{};
    if (expectedEvent == 0) {
        clock.advanceSecs(5);
        QTest::qWait(400); // watcher passes with 2 MiB free: none stops the recording
        QCOMPARE(m_sink.Matching(EVT_RECORD_STOPPED).size() +
                     m_sink.Matching(EVT_DISK_RECYCLE).size(),
                 0);
        QVERIFY(Model()->IsWatcherRunning());
    } else if (expectedEvent == EVT_RECORD_STOPPED) {
        QVERIFY(Event(EVT_RECORD_STOPPED, &ev));
        QCOMPARE(RecordStoppedEvent::Decode(ev).reason, int(CRealPlayMdl::RECORD_STOP_DISK_FULL));
        QTRY_VERIFY(!Model()->IsWatcherRunning());
        QCOMPARE(m_sink.Matching(EVT_DISK_RECYCLE).size(), 0);
        // The next recording starts the watcher again.
        m_freeBytes = quint64(1) << 40;
        QCOMPARE(Request(StartRecordRequest{int(gate), 0}), 0);
        QVERIFY(Model()->IsWatcherRunning());
    } else {
        QVERIFY(Event(EVT_DISK_RECYCLE, &ev));
        clock.advanceSecs(5);
        m_sink.Clear();
        QVERIFY(Event(EVT_DISK_RECYCLE, &ev)); // and again on the next pass
        QCOMPARE(m_sink.Matching(EVT_RECORD_STOPPED).size(), 0);
    }
}

// At the file split the next file cannot begin (the record folder is gone, a file in its
// place): the recording ends there as stopped for want of room, so the window does not go on
// showing a recording that writes nothing.
void TestLiveModel::splitThatCannotBeginTheNextFile()
{
    ManualClock &clock = UseClock();
    const long gate = m_store->AddOnline("Gate", 3, 7);
    QCOMPARE(Open(gate, 0, Window(0)), 0);
    QCOMPARE(Request(StartRecordRequest{int(gate), 0}), 0);
    const QString records = TestDeviceStore::Storage().manualRecordPath;
    QVERIFY(QDir(records).removeRecursively());
    QFile blocker(records);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    m_sink.Clear();
    clock.advanceSecs(30 * 60);
    MODEL_MESSAGE ev{};
    QVERIFY(Event(EVT_RECORD_STOPPED, &ev));
    QCOMPARE(RecordStoppedEvent::Decode(ev).reason, int(CRealPlayMdl::RECORD_STOP_SPLIT));
    QVERIFY(Event(EVT_RECORD_STOPPED, &ev, [](const MODEL_MESSAGE &m) {
        return RecordStoppedEvent::Decode(m).reason == CRealPlayMdl::RECORD_STOP_DISK_FULL;
    }));
    const RecordStoppedEvent ended = RecordStoppedEvent::Decode(ev);
    QCOMPARE(ended.fileName, QString()); // the closed file was reported with the split
    QCOMPARE(Request(StopRecordRequest{int(gate), 0}), -1); // nothing records any more
    QVERIFY(QFile::remove(records));
}

// The disk tells of room but takes no more of the file (here a file size limit, as a quota or
// an I/O error would): the next pass of the watcher ends the recording as one that could not be
// written, and the file plays back up to the failure.
void TestLiveModel::writesThatFailEndTheRecording()
{
    ManualClock &clock = UseClock();
    const long gate = m_store->AddOnline("Gate", 3, 7);
    QWidget *w = Window(0);
    QCOMPARE(Open(gate, 0, w), 0);
    const int handle = Model()->GetRealHandle(int(gate), 0);
    QVERIFY(Feed(3, handle, m_blocks, 0, 1));
    // The decode thread took the stream head. A recording begins its file with the head whether
    // it starts after the thread kept it or before the thread is done with it (the head is then
    // the first thing the recording is given), so nothing more is waited for.
    QVERIFY(AllFedRead());
    QCOMPARE(Request(StartRecordRequest{int(gate), 0}), 0);
    const QString path = TestDeviceStore::Storage().manualRecordPath +
                         QStringLiteral("/03_Gate_1_20240305_080910.h264");
    QVERIFY(QFile::exists(path));

    qint64 stream = 0;
    for (const auto &block : m_blocks)
        stream += qint64(block.size());
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    limit.rlim_cur = rlim_t(stream / 2);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const bool fed = Feed(3, handle, m_blocks, 1, m_blocks.size());
    // Blocks are written before they are decoded: by the 40th picture the file has met its limit.
    const bool shown = PictureLog::Get().WaitPictures(w, 40);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    QVERIFY(fed && shown);

    m_sink.Clear();
    clock.advanceSecs(5);
    MODEL_MESSAGE ev{};
    QVERIFY(Event(EVT_RECORD_STOPPED, &ev));
    const RecordStoppedEvent stopped = RecordStoppedEvent::Decode(ev);
    QCOMPARE(stopped.reason, int(CRealPlayMdl::RECORD_STOP_WRITE_FAILED));
    QCOMPARE(stopped.fileName, QFileInfo(path).fileName());
    QCOMPARE(Request(StopRecordRequest{int(gate), 0}), -1); // nothing records any more
    QVERIFY(QFileInfo(path).size() <= stream / 2);

    CDecodeChannel *player = CDecodeChannelMgr::GetInstance()->GetChannel(64);
    QWidget *screen = Window(66);
    player->AddWnd(screen, 0);
    QVERIFY(player->OpenFileEx(0, 0, path.toUtf8().constData()));
    QVERIFY(player->StartPlay(0));
    QVERIFY(PictureLog::Get().WaitPictures(screen, 10));
    player->StopPlay(0, 0);
    player->CloseFile(0);
    player->RemoveWnd(screen, 0);
}

void TestLiveModel::snapshots_data()
{
    QTest::addColumn<int>("captureFormat");
    QTest::addColumn<int>("captureKind");
    QTest::addColumn<QString>("name");
    const QString sensor = QStringLiteral("[%1]").arg(
        CInitLanguage::GetInstance()->Translate(QStringLiteral("Alarm.AlarmSensor")));
    const QString motion = QStringLiteral("[%1]").arg(
        CInitLanguage::GetInstance()->Translate(QStringLiteral("Alarm.Motion")));
    QTest::newRow("manual jpeg") << 0 << 14
                                 << QStringLiteral("[RealCapture][Gate_1]20240305_080910.jpg");
    QTest::newRow("manual bmp") << 1 << 14
                                << QStringLiteral("[RealCapture][Gate_1]20240305_080910.bmp");
    QTest::newRow("motion") << 0 << 12 << motion + QStringLiteral("[Gate_1]20240305_080910.jpg");
    QTest::newRow("kind outside the table")
        << 0 << 4 << sensor + QStringLiteral("[Gate_1]20240305_080910.jpg");
}

void TestLiveModel::snapshots()
{
    QFETCH(int, captureFormat);
    QFETCH(int, captureKind);
    QFETCH(QString, name);
    UseClock();
    TestDeviceStore::EditStorage([&](STORAGE_SETTINGS &s) { s.captureFormat = captureFormat; });
    const long gate = m_store->AddOnline("Gate", 3, 7);
    QWidget *w = Window(0);
    QCOMPARE(Open(gate, 0, w), 0);
    QVERIFY(Feed(3, Model()->GetRealHandle(int(gate), 0), m_blocks, 0, 10));
    QVERIFY(PictureLog::Get().WaitPictures(w, 3));

    m_sink.Clear();
    CapturePictureRequest cap{int(gate), 0};
    cap.captureKind = captureKind;
    cap.pictureFormat = captureFormat;
    Post(cap);
    MODEL_MESSAGE ev{};
    QVERIFY(Event(EVT_CAPTURE_DONE, &ev));
    const CaptureDoneEvent done = CaptureDoneEvent::Decode(ev);
    QCOMPARE(done.result, 0);
    QCOMPARE(done.captureKind, captureKind);
    QCOMPARE(done.time, kStart.toSecsSinceEpoch());
    const QString path = done.path;
    QCOMPARE(path, TestDeviceStore::Storage().picturePath + QLatin1Char('/') + name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(2);
    QCOMPARE(head, captureFormat == 0 ? QByteArray("\xFF\xD8") : QByteArray("BM"));
    file.close();
    const QImage picture(path);
    QCOMPARE(picture.size(), QSize(352, 288));

    // A device that is not online gets nothing at all.
    CDataCenter::GetInstance()->SetDeviceState(gate, 3);
    m_sink.Clear();
    Post(cap);
    Post(GetVolumeRequest{int(gate), 0}); // a marker: the model handled the capture before it
    QVERIFY(Event(EVT_VOLUME, nullptr));
    QCOMPARE(m_sink.Matching(EVT_CAPTURE_DONE).size(), 0);
}

// An open that asks for a picture answers with the video state at once and with the capture
// once there is a picture: the first decoded picture gives it; a stream that closes first, or
// that gives no picture in time, gives a failed capture and no file.
void TestLiveModel::openWithCaptureFlag_data()
{
    QTest::addColumn<QString>("then");
    QTest::newRow("pictures come") << "feed";
    QTest::newRow("no picture in time") << "wait";
    QTest::newRow("the stream closes first") << "close";
}

void TestLiveModel::openWithCaptureFlag()
{
    QFETCH(QString, then);
    ManualClock &clock = UseClock();
    const long gate = m_store->AddOnline("Gate", 3, 7);
    m_sink.Clear();
    OpenVideoRequest open = OpenRequest(gate, 1, Window(0), 2, 9);
    open.captureKind = 12; // motion
    open.captureFlag = 1;
    Post(open);
    MODEL_MESSAGE state{}, capture{};
    QVERIFY(Event(EVT_VIDEO_STATE, &state));
    QCOMPARE(VideoStateEvent::Decode(state).result, 0);
    QCOMPARE(VideoStateEvent::Decode(state).windowNumber, 9);
    DeliverQueued();
    // Nothing is decoded yet: the capture (asked after the video state went out) waits for the
    // first picture.
    QTRY_COMPARE(Model()->WaitingCaptureCount(), 1);
    QCOMPARE(m_sink.Matching(EVT_CAPTURE_DONE).size(), 0);

    if (then == QLatin1String("feed"))
        QVERIFY(Feed(3, Model()->GetRealHandle(int(gate), 1), m_blocks, 0, 10));
    else if (then == QLatin1String("wait"))
        clock.advanceMSecs(CRealPlayMdl::kCaptureWaitMs);
    else
        QCOMPARE(Close(gate, 1, Window(0), 2), 0);
    QVERIFY(Event(EVT_CAPTURE_DONE, &capture));
    const CaptureDoneEvent taken = CaptureDoneEvent::Decode(capture);
    QCOMPARE(taken.channel, 1);
    QCOMPARE(taken.captureKind, 12);
    QCOMPARE(Model()->WaitingCaptureCount(), 0);
    const QString name =
        QStringLiteral("[%1][Gate_2]20240305_080910.jpg")
            .arg(CInitLanguage::GetInstance()->Translate(QStringLiteral("Alarm.Motion")));
    if (then == QLatin1String("feed")) {
        QCOMPARE(taken.result, 0);
        QCOMPARE(taken.time, kStart.toSecsSinceEpoch());
        QCOMPARE(QFileInfo(taken.path).fileName(), name);
        QCOMPARE(QImage(taken.path).size(), QSize(352, 288));
    } else {
        QCOMPARE(taken.result, -1);
        QVERIFY(!QFileInfo::exists(TestDeviceStore::Storage().picturePath + '/' + name));
    }
    QCOMPARE(m_sink.Matching(EVT_CAPTURE_DONE).size(), 1);
}

// A device name is device input: it cannot steer a recording or a snapshot out of its folder.
void TestLiveModel::hostileDeviceNameStaysInFolders()
{
    UseClock();
    // The store's folder lies in the shared temporary folder, where another program may keep an
    // "x" of its own.
    const bool besideStore = QFileInfo::exists(m_store->Dir() + QStringLiteral("/../x"));
    const long evil = m_store->AddOnline("../x/y", 3, 7);
    const long dots = m_store->AddOnline("..", 3, 8);
    QWidget *w = Window(0);
    QCOMPARE(Open(evil, 0, w), 0);
    QCOMPARE(Open(dots, 0, Window(1)), 0);
    QVERIFY(Feed(3, Model()->GetRealHandle(int(evil), 0), m_blocks, 0, 10));
    QVERIFY(PictureLog::Get().WaitPictures(w, 3));

    QCOMPARE(Request(StartRecordRequest{int(evil), 0}), 0);
    QCOMPARE(Request(StartRecordRequest{int(dots), 0}), 0);
    CapturePictureRequest cap{int(evil), 0};
    cap.captureKind = 14;
    m_sink.Clear();
    Post(cap);
    MODEL_MESSAGE ev{};
    QVERIFY(Event(EVT_CAPTURE_DONE, &ev));
    QCOMPARE(CaptureDoneEvent::Decode(ev).result, 0);
    const QFileInfo picture(CaptureDoneEvent::Decode(ev).path);
    QCOMPARE(picture.absolutePath(), QDir(TestDeviceStore::Storage().picturePath).absolutePath());
    QVERIFY(picture.exists());

    const QString records = TestDeviceStore::Storage().manualRecordPath;
    QCOMPARE(QDir(records).entryList(QDir::Files, QDir::Name),
             QStringList({QStringLiteral("03____1_20240305_080910.h264"),
                          QStringLiteral("03____x_y_1_20240305_080910.h264")}));
    // Nothing appeared beside or above the folders.
    QVERIFY(!QDir(m_store->Dir()).entryList().contains(QStringLiteral("x")));
    QCOMPARE(QFileInfo::exists(m_store->Dir() + QStringLiteral("/../x")), besideStore);
    QVERIFY(!QFileInfo::exists(records + QStringLiteral("/../x")));
}

// Two devices of one name record the same channel number, started in the same second (the
// grid's record button starts every open window at once), and take snapshots in that second:
// each recording and each picture gets a file of its own, and every file is whole.
void TestLiveModel::sameNamedDevicesInOneSecond()
{
    UseClock(); // stands still: everything below happens in one second
    const long first = m_store->AddOnline("Gate", 3, 7);
    const long second = m_store->AddOnline("Gate", 3, 8);
    QWidget *a = Window(0), *b = Window(1);
    QCOMPARE(Open(first, 0, a), 0);
    QCOMPARE(Open(second, 0, b, 1, 1), 0);
    const int handleA = Model()->GetRealHandle(int(first), 0);
    const int handleB = Model()->GetRealHandle(int(second), 0);
    QVERIFY(Feed(3, handleA, m_blocks, 0, 1));
    QVERIFY(Feed(3, handleB, m_blocks, 0, 1));
    // The decode threads took the stream heads, which begin each recording's file however the
    // start meets the thread's handling of them (as above).
    QVERIFY(AllFedRead());

    QCOMPARE(Request(StartRecordRequest{int(first), 0}), 0);
    QCOMPARE(Request(StartRecordRequest{int(second), 0}), 0);
    // Recordings of different lengths: a file that both wrote into holds neither whole.
    QVERIFY(Feed(3, handleA, m_blocks, 1, 26));
    QVERIFY(Feed(3, handleB, m_blocks, 1, 11));
    QVERIFY(PictureLog::Get().WaitPictures(a, 20));
    QVERIFY(PictureLog::Get().WaitPictures(b, 8));
    QVERIFY(AllFedRecorded(a, 25));
    QVERIFY(AllFedRecorded(b, 10));

    QStringList pictures;
    for (long device : {first, second, first}) {
        CapturePictureRequest cap{int(device), 0};
        cap.captureKind = 14;
        m_sink.Clear();
        Post(cap);
        MODEL_MESSAGE ev{};
        QVERIFY(Event(EVT_CAPTURE_DONE, &ev));
        const CaptureDoneEvent done = CaptureDoneEvent::Decode(ev);
        QCOMPARE(done.result, 0);
        QCOMPARE(done.time, kStart.toSecsSinceEpoch());
        pictures << done.path;
    }
    const QString folder = TestDeviceStore::Storage().picturePath + QLatin1Char('/');
    QCOMPARE(pictures,
             QStringList({folder + QStringLiteral("[RealCapture][Gate_1]20240305_080910.jpg"),
                          folder + QStringLiteral("[RealCapture][Gate_1]20240305_080910_2.jpg"),
                          folder + QStringLiteral("[RealCapture][Gate_1]20240305_080910_3.jpg")}));
    for (const QString &path : pictures)
        QCOMPARE(QImage(path).size(), QSize(352, 288));

    QStringList records;
    for (long device : {first, second}) {
        m_sink.Clear();
        QCOMPARE(Request(StopRecordRequest{int(device), 0}), 0);
        MODEL_MESSAGE ev{};
        QVERIFY(Event(EVT_RECORD_STOPPED, &ev));
        const RecordStoppedEvent stopped = RecordStoppedEvent::Decode(ev);
        QCOMPARE(stopped.deviceId, int(device));
        records << stopped.directory + QLatin1Char('/') + stopped.fileName;
    }
    const QString recordFolder = TestDeviceStore::Storage().manualRecordPath + QLatin1Char('/');
    QCOMPARE(records,
             QStringList({recordFolder + QStringLiteral("03_Gate_1_20240305_080910.h264"),
                          recordFolder + QStringLiteral("03_Gate_1_20240305_080910_2.h264")}));
    for (int i = 0; i < records.size(); ++i)
        QVERIFY2(WholeRecordingFrames(records.at(i)) == (i == 0 ? 25 : 10),
                 qPrintable(QStringLiteral("%1: %2 frames")
                                .arg(records.at(i))
                                .arg(WholeRecordingFrames(records.at(i)))));
}

// The device drops: the login model tells the hub (simulated here with its notification), the
// model closes the device's streams and stops their recordings; when the device is back online
// with a new login, the channel opens again and pictures flow.
void TestLiveModel::deviceLostAndBack()
{
    const long gate = m_store->AddOnline("Gate", 3, 7);
    const long yard = m_store->AddOnline("Yard", 3, 8);
    QWidget *w = Window(0);
    QCOMPARE(Open(gate, 0, w), 0);
    QCOMPARE(Open(gate, 1, Window(1)), 0);
    QCOMPARE(Open(yard, 0, Window(2)), 0);
    QCOMPARE(Request(StartRecordRequest{int(gate), 0}), 0);

    m_sink.Clear();
    CDataCenter::GetInstance()->SetDeviceState(gate, 3);
    Post(DeviceDisconnectedNotice{int(gate)});
    MODEL_MESSAGE ev{};
    QVERIFY(Event(EVT_RECORD_STOPPED, &ev));
    QCOMPARE(RecordStoppedEvent::Decode(ev).reason, int(CRealPlayMdl::RECORD_STOP_DEVICE_LOST));
    QCOMPARE(RecordStoppedEvent::Decode(ev).deviceId, int(gate));
    QTRY_COMPARE(Model()->SessionCount(), 1);
    QCOMPARE(FakeAdapter(3).call_count("Ovrel_StopRealPlay"), 2);
    QCOMPARE(FreeLivePorts(), 63);
    QCOMPARE(Open(gate, 0, w), -3);

    // Back online with a new login handle.
    TestDeviceStore::SetLoginHandle(gate, 9);
    CDataCenter::GetInstance()->SetDeviceState(gate, 2);
    PictureLog::Get().Clear();
    QCOMPARE(Open(gate, 0, w), 0);
    QVERIFY(QString::fromStdString(FakeAdapter(3).last_args("Ovrel_StartRealPlay"))
                .startsWith(QLatin1String("9,0,")));
    QVERIFY(Feed(3, Model()->GetRealHandle(int(gate), 0), m_blocks, 0, 12));
    QVERIFY(PictureLog::Get().WaitPictures(w, 3));
}

// The same with the program's own hub: the login model logs the device in, hears the adapter's
// disconnect and logs the device in again on its retry schedule; the live view's part (log out
// for a new login, report the disconnection to the hub, open again once online) is played by
// the test.
void TestLiveModel::deviceDropsAndTheLoginModelBringsItBack()
{
    ManualClock &clock = UseClock();
    m_gui.Detach();
    m_hub = std::make_unique<CLogicMdl>();
    m_gui.Attach(m_hub.get());
    auto *login = dynamic_cast<CLoginDeviceMdl *>(m_hub->GetModel(MODULE_LOGIN));
    QVERIFY(login);
    QVERIFY(Model());
    QVERIFY(login->WaitForRetryVisits(1, 30000));

    const long gate = m_store->AddOnline("Gate", 3, 0);
    CDataCenter::GetInstance()->SetDeviceState(gate, 0);
    Post(DeviceAddedNotice{int(gate)});
    QCOMPARE(Request(LoginDeviceRequest{int(gate)}), 0);
    auto loginHandle = [&] {
        DEVICE_INFO d;
        CDataCenter::GetInstance()->CopyDeviceInfo(gate, &d);
        return d.LoginHandle;
    };
    const int first = loginHandle();
    QVERIFY(first != 0);
    QCOMPARE(CDataCenter::GetInstance()->GetDeviceState(gate), 2);

    QWidget *w = Window(0);
    QCOMPARE(Open(gate, 0, w), 0);
    QVERIFY(Feed(3, Model()->GetRealHandle(int(gate), 0), m_blocks, 0, 10));
    QVERIFY(PictureLog::Get().WaitPictures(w, 3));
    QCOMPARE(Request(StartRecordRequest{int(gate), 0}), 0);

    // The connection drops.
    m_sink.Clear();
    QCOMPARE(FakeAdapter(3).fire_disconnect(first), 1);
    MODEL_MESSAGE ev{};
    QVERIFY(Event(EVT_DEVICE_STATE, &ev,
                  [&](const MODEL_MESSAGE &m) { return IsDeviceState(m, gate, first); }));
    // The live view answers a lost device with a logout for a new login and the disconnection
    // notice that makes the hub close the device's videos.
    Post(LogoutDeviceNotice{int(gate), LogoutDeviceNotice::kForNewLogin, first});
    Post(DeviceDisconnectedNotice{int(gate)});
    QVERIFY(Event(EVT_RECORD_STOPPED, &ev));
    QCOMPARE(RecordStoppedEvent::Decode(ev).reason, int(CRealPlayMdl::RECORD_STOP_DEVICE_LOST));
    QTRY_COMPARE(Model()->SessionCount(), 0);
    QCOMPARE(FakeAdapter(3).call_count("Ovrel_StopRealPlay"), 1);
    QCOMPARE(FreeLivePorts(), 64);
    QCOMPARE(Open(gate, 0, w), -3);

    // The retry loop brings it back on one of its next visits.
    QDeadlineTimer deadline(60000);
    while (CDataCenter::GetInstance()->GetDeviceState(gate) != 2 && !deadline.hasExpired()) {
        const int visits = login->RetryVisitCount();
        clock.advanceSecs(1);
        login->WaitForRetryVisits(visits + 1, 2000);
    }
    QCOMPARE(CDataCenter::GetInstance()->GetDeviceState(gate), 2);
    const int second = loginHandle();
    QVERIFY(second != 0 && second != first);

    PictureLog::Get().Clear();
    QCOMPARE(Open(gate, 0, w), 0);
    QVERIFY(QString::fromStdString(FakeAdapter(3).last_args("Ovrel_StartRealPlay"))
                .startsWith(QStringLiteral("%1,0,").arg(second)));
    QVERIFY(Feed(3, Model()->GetRealHandle(int(gate), 0), m_blocks, 0, 12));
    QVERIFY(PictureLog::Get().WaitPictures(w, 3));
}

// The adapters' stream-state reports: states 0-6 and 8 close the stream and report it lost.
void TestLiveModel::lostStreamStates()
{
    FakeOvrelControl ctl = FakeAdapter(3);
    // The model registered its callback with every adapter when it was made.
    const QString registration = QString::fromStdString(ctl.last_args("Ovrel_SetMessageCallback"));
    QVERIFY2(registration.startsWith(QLatin1String("10,")), qPrintable(registration));

    const long gate = m_store->AddOnline("Gate", 3, 7);
    QCOMPARE(Open(gate, 4, Window(0)), 0);
    const int handle = Model()->GetRealHandle(int(gate), 4);
    m_sink.Clear();
    CRealPlayMdl::StreamStateCallback(handle, 7, Model()); // ignored
    CRealPlayMdl::StreamStateCallback(handle, 3, Model());
    MODEL_MESSAGE ev{};
    QVERIFY(Event(EVT_VIDEO_LOST, &ev));
    QCOMPARE(m_sink.Matching(EVT_VIDEO_LOST).size(), 1);
    QVERIFY(EncodesAs<VideoLostEvent>(ev));
    QCOMPARE(VideoLostEvent::Decode(ev).result, -1);
    QCOMPARE(VideoLostEvent::Decode(ev).deviceId, int(gate));
    QCOMPARE(VideoLostEvent::Decode(ev).channel, 4);
    QCOMPARE(Model()->SessionCount(), 1); // kept for the next open
    QCOMPARE(Model()->GetRealHandle(int(gate), 4), 0);
    QCOMPARE(State(gate, 4).PlayState, 0);
    QCOMPARE(FreeLivePorts(), 64);

    QCOMPARE(Open(gate, 4, Window(0)), 0);
    m_sink.Clear();
    CRealPlayMdl::StreamStateCallback(Model()->GetRealHandle(int(gate), 4), 8, Model());
    QVERIFY(Event(EVT_VIDEO_LOST, &ev, nullptr, 5000));
    QCOMPARE(VideoLostEvent::Decode(ev).result, -2);
}

// An adapter may still hold the callback and its user value of a model that is gone (a call
// already on its way when the model took them back): such a call must not reach the model.
void TestLiveModel::stateCallbackAfterModelGoneIsIgnored()
{
    auto *model = new CRealPlayMdl(nullptr);
    void *stale = model;
    delete model;
    CRealPlayMdl::StreamStateCallback(1, 3, stale); // would touch freed memory (seen under ASan)
    CRealPlayMdl::StreamStateCallback(1, 3, nullptr);
}

void TestLiveModel::soundVolumeAndColour()
{
    const long gate = m_store->AddOnline("Gate", 3, 7);
    const long zero = m_store->AddOnline("Zero", 0, 11);
    QWidget *w = Window(0);
    QCOMPARE(Open(gate, 0, w), 0);
    QCOMPARE(Open(zero, 0, Window(1)), 0);
    QVERIFY(Feed(3, Model()->GetRealHandle(int(gate), 0), m_blocks, 0, 5));
    QVERIFY(PictureLog::Get().WaitPictures(w, 1));

    auto volumeAfter = [&](int level) {
        Post(SetVolumeRequest{int(gate), 0, level});
        m_sink.Clear();
        Post(GetVolumeRequest{int(gate), 0});
        MODEL_MESSAGE ev{};
        return Event(EVT_VOLUME, &ev) ? VolumeEvent::Decode(ev).level : HubClient::kNoReply;
    };
    QCOMPARE(volumeAfter(7), 7);
    QCOMPARE(volumeAfter(10), 10);
    QCOMPARE(volumeAfter(0), 1);

    SetVideoColorRequest colour{int(gate), 0};
    colour.brightness = 70;
    colour.contrast = 80;
    colour.saturation = 90;
    colour.hue = 100;
    Post(colour);
    m_sink.Clear();
    Post(GetVideoColorRequest{int(gate), 0});
    MODEL_MESSAGE ev{};
    QVERIFY(Event(EVT_VIDEO_COLOR, &ev));
    const VideoColorEvent colourBack = VideoColorEvent::Decode(ev);
    QCOMPARE(QList<int>({colourBack.brightness, colourBack.contrast, colourBack.saturation,
                         colourBack.hue}),
             QList<int>({70, 80, 90, 100}));

    // Sending audio to the device is switched only for factory 0.
    OpenSoundRequest sound{int(gate), 0};
    Post(sound);
    sound.deviceId = int(zero);
    Post(sound);
    Post(CloseSoundRequest{int(zero), 0});
    Post(CloseSoundRequest{int(gate), 0});
    m_sink.Clear();
    Post(GetVolumeRequest{int(gate), 0}); // a marker: the notifications before it ran
    QVERIFY(Event(EVT_VOLUME, &ev));
    const int zeroHandle = Model()->GetRealHandle(int(zero), 0);
    QCOMPARE(FakeAdapter(3).call_count("OVREL_AudioEnableSend"), 0);
    QCOMPARE(FakeAdapter(0).call_count("OVREL_AudioEnableSend"), 2);
    QCOMPARE(QString::fromStdString(FakeAdapter(0).last_args("OVREL_AudioEnableSend", 0)),
             QStringLiteral("%1,true").arg(zeroHandle));
    QCOMPARE(QString::fromStdString(FakeAdapter(0).last_args("OVREL_AudioEnableSend", 1)),
             QStringLiteral("%1,false").arg(zeroHandle));
}

// A stream that needs a decode password shows nothing until the operator's password is set.
void TestLiveModel::decodePasswordBringsPictures()
{
    const long gate = m_store->AddOnline("Gate", 3, 7);
    QWidget *w = Window(0);
    QCOMPARE(Open(gate, 0, w), 0);
    const int handle = Model()->GetRealHandle(int(gate), 0);
    QVERIFY(Feed(3, handle, m_secretBlocks, 0, 11));
    QTest::qWait(300); // time to decode the pictures, were there a password: none is drawn
    QCOMPARE(PictureLog::Get().Pictures(w), 0);

    SetDecodePasswordRequest pw{int(gate), 0};
    pw.pairMode = 0;
    pw.windowKey = quintptr(w);
    pw.partnerKey = quintptr(w->winId());
    pw.password = "gate-7";
    QCOMPARE(Request(pw), 0);
    QVERIFY(Feed(3, handle, m_secretBlocks, 11, m_secretBlocks.size()));
    QVERIFY(PictureLog::Get().WaitPictures(w, 5));
}

void TestLiveModel::lockedStreamRecordings_data()
{
    QTest::addColumn<int>("format");       // 0 .h264, 1 .avi
    QTest::addColumn<bool>("headerFirst"); // the stream's header came before the start
    QTest::newRow("h264 takes the blocks as they come") << 0 << true;
    QTest::newRow("avi is refused, saying why") << 1 << true;
    QTest::newRow("avi begun before the header ends once the lock shows") << 1 << false;
}

// A recording of a stream that waits for its decode password: a block file keeps the stream's
// protection and takes its frames; an AVI file cannot, so its start is refused with the reason,
// and one begun before the stream's header told of the password is stopped by the watcher.
void TestLiveModel::lockedStreamRecordings()
{
    QFETCH(int, format);
    QFETCH(bool, headerFirst);
    ManualClock &clock = UseClock();
    const long gate = m_store->AddOnline("Gate", 3, 7);
    QWidget *w = Window(0);
    QCOMPARE(Open(gate, 0, w), 0);
    const int handle = Model()->GetRealHandle(int(gate), 0);
    const std::string key = CRealPlayMdl::SessionKey(int(gate), 0);
    const QString folder = TestDeviceStore::Storage().manualRecordPath;
    const QString path = folder + QStringLiteral("/03_Gate_1_20240305_080910") +
                         (format == 1 ? QStringLiteral(".avi") : QStringLiteral(".h264"));
    if (headerFirst) {
        QVERIFY(Feed(3, handle, m_secretBlocks, 0, 1));
        CDecodeChannel *channel = nullptr;
        for (int i = 0; i < CDecodeChannelMgr::kLivePorts && !channel; ++i) {
            CDecodeChannel *c = CDecodeChannelMgr::GetInstance()->GetChannel(i);
            if (c && c->IsOpened() && c->HasWnd(w))
                channel = c;
        }
        QVERIFY(channel);
        QTRY_VERIFY(channel->WaitsForDecodePassword());
    }

    StartRecordRequest start{int(gate), 0};
    start.recordFormat = format;
    const int result = Request(start);
    const QList<MODEL_MESSAGE> replies = m_sink.Matching(CMD_START_RECORD, MSG_REPLY);
    QCOMPARE(replies.size(), 1);
    if (format == 1 && headerFirst) {
        QCOMPARE(result, -1);
        QCOMPARE(StartRecordReply::Decode(replies.first()).refusal,
                 int(StartRecordReply::kRefusedLocked));
        QCOMPARE(CDataCenter::GetInstance()->GetChannelRecordFlag(key), 0);
        QVERIFY2(QDir(folder).entryList(QDir::Files).isEmpty(), "no file is made");
        QCOMPARE(Request(StopRecordRequest{int(gate), 0}), -1); // nothing records
        return;
    }
    QCOMPARE(result, 0);
    QCOMPARE(CDataCenter::GetInstance()->GetChannelRecordFlag(key), 1);
    QVERIFY(QFile::exists(path));
    QVERIFY(Feed(3, handle, m_secretBlocks, headerFirst ? 1 : 0, m_secretBlocks.size()));
    QVERIFY(AllFedRead());
    QCOMPARE(PictureLog::Get().Pictures(w), 0); // no password: no picture

    if (format == 1) {
        // The watcher's next pass (at once when it came after the header) finds it locked.
        clock.advanceSecs(CRealPlayMdl::kWatcherPeriodMs / 1000);
        MODEL_MESSAGE ev{};
        QVERIFY(Event(EVT_RECORD_STOPPED, &ev));
        const RecordStoppedEvent stopped = RecordStoppedEvent::Decode(ev);
        QCOMPARE(stopped.reason, int(CRealPlayMdl::RECORD_STOP_LOCKED));
        QCOMPARE(stopped.fileName, QFileInfo(path).fileName());
        QCOMPARE(Request(StopRecordRequest{int(gate), 0}), -1); // nothing records any more
        QCOMPARE(QFileInfo(path).size(), qint64(0));
        return;
    }
    QCOMPARE(Request(StopRecordRequest{int(gate), 0}), 0);
    // Every frame, but perhaps the last, which the decode thread may have had in hand when the
    // stop came; the file begins with the stream's header and its password's verifier.
    const int frames = WholeRecordingFrames(path);
    QVERIFY2(frames >= int(m_secretBlocks.size()) - 2, qPrintable(QString::number(frames)));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(streamformat::kSystemHeaderSize);
    streamformat::SystemHeader system;
    QVERIFY(streamformat::DecodeSystemHeader(head.constData(), size_t(head.size()), &system));
    QVERIFY(system.flags & streamformat::kFlagPasswordRequired);

    // Played, it waits for its password, and then shows its pictures.
    CDecodeChannel *player = CDecodeChannelMgr::GetInstance()->GetChannel(64);
    QWidget *screen = Window(66);
    player->AddWnd(screen, 0);
    QVERIFY(player->OpenFileEx(0, 0, path.toUtf8().constData()));
    QVERIFY(player->StartPlay(0));
    QTRY_VERIFY(player->WaitsForDecodePassword());
    PLAYAPI_DECODE_PASSWORD_PARAM secret{};
    qstrncpy(secret.password, "gate-7", sizeof secret.password);
    QVERIFY(player->SetParam(0, PLAYAPI_PARAM_DECODE_PASSWORD, &secret));
    QVERIFY(PictureLog::Get().WaitPictures(screen, 10));
    player->StopPlay(0, 0);
    player->CloseFile(0);
    player->RemoveWnd(screen, 0);
}

QTEST_MAIN(TestLiveModel)
#include "tst_live_model.moc"
