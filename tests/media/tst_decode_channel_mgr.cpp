// The decode channel manager: channels, live ports, decode-error events, talk audio.
#include "media/DecodeChannelMgr.h"
#include "media/DecodeSoftChannel.h"
#include "DecodeTestSupport.h"
#include "app/GlobalContext.h"
#include "ManualClock.h"
#include "app/ModelMessage.h"
#include "TypedMessageCheck.h"
#include "app/messages/LiveViewMessages.h"

#include <QtTest>

namespace {
// Play factory 0 is the real library (as in the shipped SDK list), 1 and 2 are fakes.
// Net factory 5 is decoded by 1, net factory 8 by 0; net factory 2 has no entry.
const QByteArray kSdkInfo = R"(<?xml version="1.0" encoding="UTF-8"?>
<NetSDK><Total Number="2">
  <NetSDKName path="libNet5.so" fac="5" Dirpath="." Info="Five" decode="1"/>
  <NetSDKName path="libNet8.so" fac="8" Dirpath="." Info="Eight" decode="0"/>
</Total></NetSDK>
<PlaySDK><Total Number="3">
  <PlaySDKName path="libPlayApi.so" fac="0" Dirpath="."/>
  <PlaySDKName path="libPlay1.so" fac="1" Dirpath="."/>
  <PlaySDKName path="libPlay2.so" fac="2" Dirpath="."/>
</Total></PlaySDK>
)";

QList<MODEL_MESSAGE_HEAD> TakeInbox()
{
    QList<MODEL_MESSAGE_HEAD> out;
    MODEL_MESSAGE_HEAD m;
    while (CGlobalContext::GetInstance()->TakeFirstMessage(&m) == 0)
        out << m;
    return out;
}

struct Capture
{
    static void Callback(const char *, int, void *) {}
};
} // namespace

class TestDecodeChannelMgr : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void createChannels();
    void livePorts();
    void decodeErrorsAreThrottled_data();
    void decodeErrorsAreThrottled();
    void reportsNameTheStreamOfTheirPort_data();
    void reportsNameTheStreamOfTheirPort();
    void missingPasswordGivesOneEventAndNoPictures();
    void talkAudio();
    void talkAudioOnTheRealLibrary();
    void stopAllSound();

private:
    CDecodeChannelMgr *Mgr() { return CDecodeChannelMgr::GetInstance(); }

    FakeSdkTree m_tree;
    RecordingPlayers m_players;
    QWidget *m_window = reinterpret_cast<QWidget *>(quintptr(0x1000)); // a key only
};

void TestDecodeChannelMgr::initTestCase()
{
    QVERIFY(LoadSdkTree(m_tree, kSdkInfo,
                        {{QStringLiteral("libNet5.so"), FakeSdkTree::fakePlayApi()},
                         {QStringLiteral("libNet8.so"), FakeSdkTree::fakePlayApi()},
                         {QStringLiteral("libPlayApi.so"), RealPlayLibrary()},
                         {QStringLiteral("libPlay1.so"), FakeSdkTree::fakePlayApi()},
                         {QStringLiteral("libPlay2.so"), FakeSdkTree::fakePlayApi()}}));
    for (int fac : {0, 1, 2})
        QVERIFY(CSdkManager::GetInstance()->GetPlaySdk(fac));
    SetWindowPlayers(&m_players);
}

void TestDecodeChannelMgr::init()
{
    TakeInbox();
    m_players.clear();
    FakeOf(1).reset();
    FakeOf(2).reset();
}

void TestDecodeChannelMgr::cleanupTestCase()
{
    CDecodeChannelMgr::ReleaseInstance();
    SetWindowPlayers(nullptr);
}

void TestDecodeChannelMgr::createChannels()
{
    QVERIFY(!Mgr()->CreateChannels(81));
    QCOMPARE(Mgr()->GetChannelCount(), 0);
    QVERIFY(!Mgr()->GetChannel(0));

    QVERIFY(Mgr()->CreateChannels(80));
    CDecodeChannel *first = Mgr()->GetChannel(0);
    CDecodeChannel *last = Mgr()->GetChannel(79);
    QVERIFY(first && last);
    QCOMPARE(last->GetPort(), 79);
    QVERIFY(!Mgr()->GetChannel(80));
    QVERIFY(!Mgr()->GetChannel(-1));
    QVERIFY(Mgr()->CreateChannels(80));
    QCOMPARE(Mgr()->GetChannel(0), first);
    QCOMPARE(Mgr()->GetChannel(79), last);
}

void TestDecodeChannelMgr::livePorts()
{
    int port = -7;
    QCOMPARE(Mgr()->FindFreeLivePort(&port), 0);
    QCOMPARE(port, 0);
    for (int p = 0; p < 64; ++p)
        QCOMPARE(Mgr()->SetLivePortFree(p, false), 0);
    port = -7;
    QCOMPARE(Mgr()->FindFreeLivePort(&port), -1);
    QCOMPARE(port, -7);
    QCOMPARE(Mgr()->SetLivePortFree(64, true), -1);
    QCOMPARE(Mgr()->SetLivePortFree(-1, true), -1);
    QCOMPARE(Mgr()->SetLivePortFree(17, true), 0);
    QCOMPARE(Mgr()->FindFreeLivePort(&port), 0);
    QCOMPARE(port, 17);
    for (int p = 0; p < 64; ++p)
        Mgr()->SetLivePortFree(p, true);
}

void TestDecodeChannelMgr::decodeErrorsAreThrottled_data()
{
    // Two reports on one port: (seconds between them, second code, events expected).
    QTest::addColumn<int>("gap");
    QTest::addColumn<int>("secondCode");
    QTest::addColumn<int>("events");
    QTest::newRow("same code at once") << 0 << 1 << 1;
    QTest::newRow("same code 10 s later") << 10 << 1 << 1;
    QTest::newRow("same code 11 s later") << 11 << 1 << 2;
    QTest::newRow("other code at once") << 0 << 2 << 2;
}

void TestDecodeChannelMgr::decodeErrorsAreThrottled()
{
    QFETCH(int, gap);
    QFETCH(int, secondCode);
    QFETCH(int, events);
    ManualClock clock;
    static int port = 20; // a fresh port per row: the records are per port
    ++port;
    CDecodeChannelMgr::DecodeErrorCallback(port, 1, Mgr());
    clock.advanceSecs(gap);
    CDecodeChannelMgr::DecodeErrorCallback(port, secondCode, Mgr());
    CDecodeChannelMgr::DecodeErrorCallback(port, 1, nullptr); // no manager: nothing
    const QList<MODEL_MESSAGE_HEAD> inbox = TakeInbox();
    QCOMPARE(inbox.size(), events);
    const MODEL_MESSAGE_HEAD &m = inbox.first();
    QCOMPARE(m.command, int(EVT_DECODE_ERROR));
    QCOMPARE(m.kind, int(MSG_NOTIFY));
    const DecodeErrorEvent error = DecodeErrorEvent::Decode(m);
    QCOMPARE(error.decodeChannel, port);
    QCOMPARE(error.errorCode, 1);
    QVERIFY(EncodesAs<DecodeErrorEvent>(m)); // nothing else in the record
    QCOMPARE(m.result, 0);
    if (events == 2)
        QCOMPARE(DecodeErrorEvent::Decode(inbox.last()).errorCode, secondCode);
}

void TestDecodeChannelMgr::reportsNameTheStreamOfTheirPort_data()
{
    // A stream on live port 30 reports a missing password; then the port ...
    QTest::addColumn<QString>("then");
    QTest::addColumn<int>("events"); // ... and the next report at once gives this many events
    QTest::newRow("keeps its stream") << "keeps" << 1;
    QTest::newRow("is given back and serves the next stream") << "given back" << 2;
    QTest::newRow("serves the next stream after a failed open") << "next" << 2;
}

void TestDecodeChannelMgr::reportsNameTheStreamOfTheirPort()
{
    QFETCH(QString, then);
    QFETCH(int, events);
    ManualClock clock;
    const int port = 30;
    const int first = Mgr()->BeginLiveStream(port, 7, 2);
    QVERIFY(first > 0);
    CDecodeChannelMgr::DecodeErrorCallback(port, 1, Mgr());
    int second = first;
    if (then == QLatin1String("given back")) {
        Mgr()->SetLivePortFree(port, false);
        Mgr()->SetLivePortFree(port, true);
        // Between the streams the port serves none.
        QVERIFY(!Mgr()->LiveStreamOf(port, first));
        second = Mgr()->BeginLiveStream(port, 8, 0);
    } else if (then == QLatin1String("next")) {
        second = Mgr()->BeginLiveStream(port, 8, 0);
    }
    // The next stream, opened at once, says that it wants a password too: that is news.
    CDecodeChannelMgr::DecodeErrorCallback(port, 1, Mgr());
    const QList<MODEL_MESSAGE_HEAD> inbox = TakeInbox();
    QCOMPARE(inbox.size(), events);
    QCOMPARE(DecodeErrorEvent::Decode(inbox.first()).streamSerial, first);
    QCOMPARE(DecodeErrorEvent::Decode(inbox.last()).streamSerial, second);
    int device = -1;
    int channel = -1;
    QVERIFY(Mgr()->LiveStreamOf(port, second, &device, &channel));
    QCOMPARE(device, second == first ? 7 : 8);
    QCOMPARE(channel, second == first ? 2 : 0);
    QCOMPARE(Mgr()->LiveStreamOf(port, first), second == first);
    QVERIFY(!Mgr()->LiveStreamOf(port, 0));
    QVERIFY(!Mgr()->LiveStreamOf(port + 1, second)); // a serial names one port's stream
    Mgr()->SetLivePortFree(port, true);
    QVERIFY(!Mgr()->LiveStreamOf(port, second));

    // Playback channels serve no live stream: their reports carry none.
    QCOMPARE(Mgr()->BeginLiveStream(CDecodeChannelMgr::kLivePorts, 7, 2), 0);
    Mgr()->ForgetDecodeError(CDecodeChannelMgr::kLivePorts + 1); // each row reports once
    CDecodeChannelMgr::DecodeErrorCallback(CDecodeChannelMgr::kLivePorts + 1, 1, Mgr());
    const QList<MODEL_MESSAGE_HEAD> playback = TakeInbox();
    QCOMPARE(playback.size(), 1);
    QCOMPARE(DecodeErrorEvent::Decode(playback.first()).streamSerial, 0);
}

// End to end: a stream that needs a password on a live channel of the real library; the
// callback registered at creation reaches the GUI inbox, throttled; no picture is shown.
void TestDecodeChannelMgr::missingPasswordGivesOneEventAndNoPictures()
{
    QVERIFY(Mgr()->CreateChannels(80));
    teststream::StreamOptions o;
    o.password = "gate-7";
    o.gop = 10;
    const auto blocks = teststream::MakeStream(o);
    CDecodeChannel *channel = Mgr()->GetChannel(5);
    channel->AddWnd(m_window, 0);
    QVERIFY(channel->OpenStreamEx(0, 0, true));
    QCOMPARE(channel->GetDecodeFac(), 0);
    QVERIFY(channel->StartPlay(0));
    auto feed = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            QVERIFY(channel->InputData(0, reinterpret_cast<const char *>(blocks[i].data()),
                                       int(blocks[i].size()), i ? 2 : 1));
    };
    feed(0, 21);
    feed(0, 1); // the device sends its header again: the library asks again
    feed(21, 31);
    QTRY_COMPARE_WITH_TIMEOUT(channel->GetSourceBufferRemain(0), 0, 10000);
    // The decode thread files the error once it has decoded what it was fed.
    QTRY_VERIFY(CGlobalContext::GetInstance()->InboxCount() > 0);
    QList<MODEL_MESSAGE_HEAD> inbox = TakeInbox();
    QCOMPARE(inbox.size(), 1);
    QCOMPARE(inbox.first().command, int(EVT_DECODE_ERROR));
    QCOMPARE(DecodeErrorEvent::Decode(inbox.first()).decodeChannel, 5);
    QCOMPARE(DecodeErrorEvent::Decode(inbox.first()).errorCode, 1);
    QCOMPARE(m_players.window(m_window).frames, 0);

    // The password the operator typed: pictures from the next key frame.
    PLAYAPI_DECODE_PASSWORD_PARAM pw{};
    qstrncpy(pw.password, "gate-7", sizeof pw.password);
    QVERIFY(channel->SetParam(0, PLAYAPI_PARAM_DECODE_PASSWORD, &pw));
    feed(31, blocks.size());
    QVERIFY(m_players.waitFrames(m_window, 20));
    QVERIFY(TakeInbox().isEmpty());
    QVERIFY(channel->StopPlay(0, 1));
    QVERIFY(channel->CloseStream(0));
}

void TestDecodeChannelMgr::talkAudio()
{
    FakePlayApiControl fake = FakeOf(1);
    QVERIFY(Mgr()->OpenTalkAudio(99, 5));
    QCOMPARE(QString::fromStdString(fake.last_args("PlayApi_OpenStream")),
             QStringLiteral("99,0,0,1024000"));
    QCOMPARE(QString::fromStdString(fake.last_args("PlayApi_SetStreamOpenMode")),
             QStringLiteral("99,0"));
    QCOMPARE(QString::fromStdString(fake.last_args("PlayApi_SetDisplayBuf")),
             QStringLiteral("99,6"));
    QCOMPARE(QString::fromStdString(fake.last_args("PlayApi_StartPlay")), QStringLiteral("99,0"));
    QCOMPARE(fake.call_count("PlayApi_PlaySound"), 1);
    QVERIFY(Mgr()->InputTalkAudio(99, 5, "abc", 3, 4));
    QCOMPARE(fake.call_count("PlayApi_InputData"), 1);

    // Sound refused: the port is stopped and closed again.
    fake.set_result("PlayApi_PlaySound", 0);
    QVERIFY(!Mgr()->OpenTalkAudio(100, 5));
    QCOMPARE(fake.call_count("PlayApi_StopPlay"), 1);
    QCOMPARE(fake.call_count("PlayApi_CloseStream"), 1);
    // Start refused: closed, not stopped.
    fake.set_result("PlayApi_StartPlay", 0);
    QVERIFY(!Mgr()->OpenTalkAudio(100, 5));
    QCOMPARE(fake.call_count("PlayApi_StopPlay"), 1);
    QCOMPARE(fake.call_count("PlayApi_CloseStream"), 2);

    // Close calls all three even when one fails.
    fake.set_result("PlayApi_StopPlay", 0);
    QVERIFY(!Mgr()->CloseTalkAudio(99, 5));
    QCOMPARE(fake.call_count("PlayApi_StopSound"), 1);
    QCOMPARE(fake.call_count("PlayApi_CloseStream"), 3);

    QVERIFY(Mgr()->OpenAudioRecord(&Capture::Callback, 16, 8000, 960, 0, this, 5));
    const QStringList args =
        QString::fromStdString(fake.last_args("PlayApi_OpenAudioRecord")).split(',');
    QCOMPARE(args.mid(1, 4).join(','), QStringLiteral("16,8000,960,0"));
    QVERIFY(Mgr()->CloseAudioRecord(5));

    // No decode entry for net factory 2: no fall-back to play library 2 for talk.
    QVERIFY(!Mgr()->OpenTalkAudio(99, 2));
    QCOMPARE(FakeOf(2).call_count("PlayApi_OpenStream"), 0);
}

// The device's talk audio (bare A-law) played on port 99 of the real library; silent here (no
// output device), but the whole path runs.
void TestDecodeChannelMgr::talkAudioOnTheRealLibrary()
{
    QVERIFY(Mgr()->OpenTalkAudio(99, 8));
    const QByteArray alaw(960, char(0xD5));
    for (int i = 0; i < 10; ++i)
        QVERIFY(Mgr()->InputTalkAudio(99, 8, alaw.constData(), alaw.size(), 4));
    QTRY_COMPARE_WITH_TIMEOUT(CSdkManager::GetInstance()->GetPlaySdk(0)->GetSourceBufferRemain(99),
                              0, 30000);
    QVERIFY(Mgr()->CloseTalkAudio(99, 8));
    QVERIFY(!Mgr()->InputTalkAudio(99, 8, alaw.constData(), alaw.size(), 4)); // closed
}

void TestDecodeChannelMgr::stopAllSound()
{
    QVERIFY(StopAllSound());
    QCOMPARE(FakeOf(1).call_count("PlayApi_StopSound"), 1);
    QCOMPARE(FakeOf(2).call_count("PlayApi_StopSound"), 1);
}

QTEST_MAIN(TestDecodeChannelMgr)
#include "tst_decode_channel_mgr.moc"
