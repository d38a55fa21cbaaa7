// Decode channels over fake play libraries (what is passed to the library) and over the real
// one (pictures reach every registered window).
#include "media/DecodeSoftChannel.h"
#include "DecodeTestSupport.h"

#include <QtTest>

#include <memory>

namespace {
// Play factories of the test SDK folder: 1, 3 and 4 are fakes, 7 the real library.
// Net factory 5 is decoded by 1, net factory 6 by 7 (the net entries are only there for the
// decode table: any loadable file does).
const QByteArray kSdkInfo = R"(<?xml version="1.0" encoding="UTF-8"?>
<NetSDK><Total Number="2">
  <NetSDKName path="libNet5.so" fac="5" Dirpath="." Info="Five" decode="1"/>
  <NetSDKName path="libNet6.so" fac="6" Dirpath="." Info="Six" decode="7"/>
</Total></NetSDK>
<PlaySDK><Total Number="4">
  <PlaySDKName path="libPlay1.so" fac="1" Dirpath="."/>
  <PlaySDKName path="libPlay3.so" fac="3" Dirpath="."/>
  <PlaySDKName path="libPlay4.so" fac="4" Dirpath="."/>
  <PlaySDKName path="libPlayApi.so" fac="7" Dirpath="."/>
</Total></PlaySDK>
)";

// Fields are counted from 0, so index 2 of "9,0,10,20,30,40" gives "10". An index past the end
// gives an empty string instead of failing. A value that holds a comma itself would shift the
// fields after it.
QString Arg(const std::string &args, int index)
{
    return QString::fromStdString(args).split(QLatin1Char(',')).value(index);
}
} // namespace

// The libraries, the recorder and both windows are shared by the whole run. Each test opens
// channel numbers of its own, and a number is used twice only where the test is about opening it
// again.
class TestDecodeChannel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void windowRegistry();
    void openStreamPassesBufferModeCallbackAndChannel();
    void fileNameGivesFactory_data();
    void fileNameGivesFactory();
    void startAndPauseDependOnFactory();
    void stopEmptiesRegistryEvenWhenLibraryFails();
    void noLibraryCallsNothing();
    void frameSizeIsComputed();
    void resetBufferAndColour();
    void realLibraryFansFramesOutToTwoWindows();
    void deletingAnOpenChannelClosesItsPort();
    void refusedFileLeavesTheStreamToItsClose();

private:
    FakeSdkTree m_tree;
    // Registered process-wide through a plain pointer, so it has to live as long as any channel
    // may call it.
    RecordingPlayers m_players;
    // Never shown; they serve as the keys under which the recorder files calls and frames.
    QWidget m_w1, m_w2;
};

// The SDK folder is loaded once, because CSdkManager is process-wide and a second layout in the
// same program is not supported.
void TestDecodeChannel::initTestCase()
{
    QVERIFY(m_tree.isValid());
    QVERIFY(!FakeSdkTree::fakePlayApi().isEmpty());
    QVERIFY(LoadSdkTree(m_tree, kSdkInfo,
                        {{QStringLiteral("libNet5.so"), FakeSdkTree::fakePlayApi()},
                         {QStringLiteral("libNet6.so"), FakeSdkTree::fakePlayApi()},
                         {QStringLiteral("libPlay1.so"), FakeSdkTree::fakePlayApi()},
                         {QStringLiteral("libPlay3.so"), FakeSdkTree::fakePlayApi()},
                         {QStringLiteral("libPlay4.so"), FakeSdkTree::fakePlayApi()},
                         {QStringLiteral("libPlayApi.so"), RealPlayLibrary()}}));
    for (int fac : {1, 3, 4, 7})
        QVERIFY2(CSdkManager::GetInstance()->GetPlaySdk(fac), qPrintable(QString::number(fac)));
    // The tests that open with net factory 5 look for their calls in the fake of factory 1, so
    // they depend on this mapping.
    QCOMPARE(CSdkManager::GetInstance()->GetDecodeFac(5), 1);
    SetWindowPlayers(&m_players);
    m_players.name(&m_w1, QStringLiteral("w1"));
    m_players.name(&m_w2, QStringLiteral("w2"));
}

// Gives each test, and each data row, an empty log and fresh fakes. The names w1 and w2 survive,
// since clear() leaves them alone. Factory 7 is not in the list because it is the real library and
// has no fake controls.
void TestDecodeChannel::init()
{
    m_players.clear();
    m_players.probePictures = false;
    for (int fac : {1, 3, 4})
        FakeOf(fac).reset();
}

// The recorder is a member of this object, so the process-wide pointer to it is taken back before
// the object goes.
void TestDecodeChannel::cleanupTestCase()
{
    SetWindowPlayers(nullptr);
}

void TestDecodeChannel::windowRegistry()
{
    CDecodeSoftChannel channel(2);
    channel.AddWnd(&m_w1, 0);
    channel.AddWnd(&m_w1, 0); // already registered: left alone
    channel.AddWnd(&m_w2, 0);
    QCOMPARE(channel.GetWndCount(), 2);
    QVERIFY(channel.HasWnd(&m_w1));
    // Each new window gives an "add" and a "play". The repeated AddWnd of w1 adds nothing, which
    // leaves four entries instead of six.
    QCOMPARE(m_players.calls(), QStringList({"add:w1", "play:w1", "add:w2", "play:w2"}));

    // Never registered, so a zoom for it must not reach the players: it would show in the log as
    // "zoom:?". RemoveWnd returns the number of windows left, hence 2 for the stranger and 1 once
    // w1 is out.
    QWidget stranger;
    channel.SetZoomRegion(&stranger, QPoint(1, 1), QPoint(5, 5));
    channel.SetDisplayRange(&m_w2, QPoint(1, 1), QPoint(5, 5), true);
    QCOMPARE(channel.RemoveWnd(&stranger, 0), 2);
    QCOMPARE(channel.RemoveWnd(&m_w1, 0), 1);
    QVERIFY(!channel.HasWnd(&m_w1));
    // Skips the four entries checked above. A window is stopped before it is removed.
    QCOMPARE(m_players.calls().mid(4), QStringList({"range:w2", "stop:w1", "remove:w1"}));
    channel.RemoveAllWnd();
    QCOMPARE(channel.GetWndCount(), 0);
    // Four entries from the adding and three from the middle part make seven to skip.
    QCOMPARE(m_players.calls().mid(7), QStringList({"stop:w2", "remove:w2"}));
}

void TestDecodeChannel::openStreamPassesBufferModeCallbackAndChannel()
{
    FakePlayApiControl fake = FakeOf(1);
    CDecodeSoftChannel live(3), playback(66);
    QVERIFY(live.OpenStreamEx(0, 5, true));
    QCOMPARE(live.GetDecodeFac(), 1);
    QVERIFY(live.IsOpened());
    // Field 0 is the channel's number, field 2 is 0 for live and 1 for playback, and field 3 is
    // the callback, which must not be null. Field 5 is the channel's own address, the pointer that
    // DisplayCallback takes as its last argument to find its channel.
    const std::string args = fake.last_args("PlayApi_OpenStreamEx");
    QCOMPARE(Arg(args, 0), QStringLiteral("3"));
    QCOMPARE(Arg(args, 1), QStringLiteral("7680000"));
    QCOMPARE(Arg(args, 2), QStringLiteral("0"));
    QVERIFY(Arg(args, 3) != QStringLiteral("0"));
    QCOMPARE(Arg(args, 4), QStringLiteral("1"));
    QCOMPARE(Arg(args, 5), QStringLiteral("%1").arg(quintptr(&live), 0, 16).prepend("0x"));

    QVERIFY(playback.OpenStreamEx(0, 5, false));
    QCOMPARE(Arg(fake.last_args("PlayApi_OpenStreamEx"), 2), QStringLiteral("1"));

    // Open already: true at once, the factory is still taken over.
    QVERIFY(live.OpenStreamEx(0, 1, true));
    // One call for live and one for playback; the repeated open of live never reached the library.
    QCOMPARE(fake.call_count("PlayApi_OpenStreamEx"), 2);
    QVERIFY(live.CloseStream(0));
    QVERIFY(!live.IsOpened());
    QVERIFY2(live.CloseStream(0), "nothing open: true without a call");
    QCOMPARE(fake.call_count("PlayApi_CloseStream"), 1);

    // A refused open leaves the channel closed.
    fake.set_result("PlayApi_OpenStreamEx", 0);
    CDecodeSoftChannel refused(4);
    QVERIFY(!refused.OpenStreamEx(0, 5, true));
    QVERIFY(!refused.IsOpened());
}

void TestDecodeChannel::fileNameGivesFactory_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("factory");   // read from the name
    QTest::addColumn<int>("decodeFac"); // after the decode table
    QTest::addColumn<bool>("opened");
    QTest::addColumn<bool>("display"); // display callback passed
    // "05" is read as 5, and the decode table turns net factory 5 into play factory 1. Factories
    // without a net entry, such as 3 and 4 below, stay as they are.
    QTest::newRow("two digits") << "/rec/05_Gate_1_20240305_080910.h264" << 5 << 1 << true << true;
    QTest::newRow("factory 3 draws nothing") << "/rec/03_Door_2_x.h264" << 3 << 3 << true << false;
    QTest::newRow("no underscore") << "/rec/clip.h264" << 0 << 0 << false << false;
    // A backslash does not separate folders here, so the 05 is not found at the start of the name
    // and the factory is 0.
    QTest::newRow("backslashes only") << "C:\\rec\\05_Gate.h264" << 0 << 0 << false << false;
    QTest::newRow("whole name a number") << "/rec/4" << 4 << 4 << true << true;
    QTest::newRow("outside the table")
        << "/rec/123456_x.h264" << 123456 << 123456 << false << false;
}

void TestDecodeChannel::fileNameGivesFactory()
{
    QFETCH(QString, path);
    QFETCH(int, factory);
    QFETCH(int, decodeFac);
    QFETCH(bool, opened);
    QFETCH(bool, display);
    // Kept in a variable because the calls below take a bare pointer into it; a temporary would be
    // gone after its own statement.
    const QByteArray utf8 = path.toUtf8();
    QCOMPARE(CDecodeSoftChannel::FactoryFromFileName(utf8.constData()), factory);
    CDecodeSoftChannel channel(64);
    // No row expects the 99 passed here: the factory comes from the file name alone.
    QCOMPARE(channel.OpenFileEx(0, 99, utf8.constData()), opened);
    QCOMPARE(channel.GetDecodeFac(), decodeFac);
    QCOMPARE(channel.IsOpened(), opened);
    if (opened) {
        // Looked up only for opened files, since the refused rows have factory 0 or 123456, for
        // which the SDK folder has no library.
        const std::string args = FakeOf(decodeFac).last_args("PlayApi_OpenFileEx");
        QCOMPARE(Arg(args, 1), path);
        QCOMPARE(Arg(args, 3) != QStringLiteral("0"), display);
        QVERIFY(channel.CloseFile(0));
        QVERIFY(!channel.IsOpened());
    }
}

// Factory 4 is given the window handle and its pause stays in the library. Factory 1 is given 0 in
// place of the handle, and the channel pauses the registered windows itself.
void TestDecodeChannel::startAndPauseDependOnFactory()
{
    const WId hwnd = 0x4242;
    for (int fac : {1, 4}) {
        // Both rounds run inside one test, so init() does not empty the log between them.
        m_players.clear();
        FakePlayApiControl fake = FakeOf(fac);
        CDecodeSoftChannel channel(5);
        channel.AddWnd(&m_w1, hwnd);
        QVERIFY(channel.OpenStreamEx(0, fac, true));
        QVERIFY(channel.StartPlay(hwnd));
        QCOMPARE(Arg(fake.last_args("PlayApi_StartPlay"), 1),
                 fac == 4 ? QStringLiteral("0x4242") : QStringLiteral("0"));
        QVERIFY(channel.PlayPause(0, true));
        QCOMPARE(channel.GetPaused(), 1);
        // The first "play:w1" comes from AddWnd, the second from StartPlay.
        const QStringList expected =
            fac == 4 ? QStringList({"add:w1", "play:w1", "play:w1"})
                     : QStringList({"add:w1", "play:w1", "play:w1", "pause:w1"});
        QCOMPARE(m_players.calls(), expected);

        // A refused pause changes nothing.
        fake.set_result("PlayApi_PlayPause", 0);
        // Had the refusal been ignored, GetPaused would be 0 and factory 1 would have logged
        // "pause-off:w1".
        QVERIFY(!channel.PlayPause(0, false));
        QCOMPARE(channel.GetPaused(), 1);
        QCOMPARE(m_players.calls(), expected);
        QVERIFY(channel.StopPlay(0, 1));
        QCOMPARE(channel.GetPaused(), 0);
        channel.CloseStream(0);
    }
}

// StopPlay reports the library's failure, but lets go of the windows all the same, so none stays
// registered with a channel that its caller has stopped.
void TestDecodeChannel::stopEmptiesRegistryEvenWhenLibraryFails()
{
    FakePlayApiControl fake = FakeOf(1);
    fake.set_result("PlayApi_StopPlay", 0);
    CDecodeSoftChannel channel(6);
    channel.AddWnd(&m_w1, 0);
    channel.AddWnd(&m_w2, 0);
    QVERIFY(channel.OpenStreamEx(0, 5, true));
    QVERIFY(!channel.StopPlay(0, 1));
    QCOMPARE(channel.GetWndCount(), 0);
    QVERIFY(m_players.calls().contains("remove:w1"));
    QVERIFY(m_players.calls().contains("remove:w2"));
}

void TestDecodeChannel::noLibraryCallsNothing()
{
    CDecodeSoftChannel channel(7);
    QVERIFY(!channel.OpenStreamEx(0, 42, true)); // no play library 42
    // The factory is stored even though the open fails.
    QCOMPARE(channel.GetDecodeFac(), 42);
    QVERIFY(!channel.IsOpened());
    QVERIFY(!channel.StartPlay(0));
    QVERIFY(!channel.InputData(0, "x", 1, 0));
    QVERIFY(!channel.PlayPause(0, true));
    QCOMPARE(channel.GetPlayPos(0), 0.0f);
    QCOMPARE(channel.GetVolume(0), 0);
    QCOMPARE(channel.GetSourceBufferRemain(0), 0);
    // The 7 is a marker: a failed GetColor must leave the caller's variables untouched, while a
    // successful one overwrites them, as resetBufferAndColour() shows.
    int b = 7, c = 7, s = 7, h = 7;
    QVERIFY(!channel.GetColor(0, &b, &c, &s, &h));
    QCOMPARE(b, 7);
    // Empty logs show that a missing library is not replaced by one of the others.
    for (int fac : {1, 3, 4}) {
        char log[256] = "";
        FakeOf(fac).call_log(log, sizeof log);
        QCOMPARE(QByteArray(log), QByteArray());
    }
}

void TestDecodeChannel::frameSizeIsComputed()
{
    CDecodeSoftChannel channel(8);
    channel.AddWnd(&m_w1, 0);
    // 352 * 288 * 3 / 2 is 152064 bytes. The callback is told 1234 instead, and the window must
    // still get 152064, worked out from width and height. The content does not matter, as
    // probePictures is off.
    std::vector<char> frame(352 * 288 * 3 / 2);
    CDecodeChannel::DisplayCallback(8, frame.data(), 1234, 352, 288, 0, 0, &channel);
    CDecodeChannel::DisplayCallback(8, frame.data(), 1234, 352, 288, 0, 0, nullptr); // no channel
    const RecordingPlayers::Window w = m_players.window(&m_w1);
    QCOMPARE(w.frames, 1);
    QCOMPARE(w.heldFrames, 0); // no library kept it: the window copies it
    QCOMPARE(w.lastSize, 352 * 288 * 3 / 2);
    QCOMPARE(w.width, 352);
    QCOMPARE(w.height, 288);
}

void TestDecodeChannel::resetBufferAndColour()
{
    FakePlayApiControl fake = FakeOf(1);
    CDecodeSoftChannel channel(9);
    QVERIFY(channel.OpenStreamEx(0, 5, true));
    QVERIFY(channel.ResetBuffer(0));
    // One ResetBuffer makes two library calls, one with kind 3 and one with kind 1. With the
    // failing round below that makes 2 + 2 = 4.
    QCOMPARE(Arg(fake.last_args("PlayApi_ResetBuffer", 0), 1), QStringLiteral("3"));
    QCOMPARE(Arg(fake.last_args("PlayApi_ResetBuffer", 1), 1), QStringLiteral("1"));
    fake.set_result("PlayApi_ResetBuffer", 0);
    QVERIFY(!channel.ResetBuffer(0));
    QCOMPARE(fake.call_count("PlayApi_ResetBuffer"), 4); // both kinds, even after a failure

    QVERIFY(channel.SetColor(0, 10, 20, 30, 40));
    // The line begins with the channel's number, 9, and ends with the four colour values in the
    // order they were given.
    QCOMPARE(QString::fromStdString(fake.last_args("PlayApi_SetColor")),
             QStringLiteral("9,0,10,20,30,40"));
    int b = 7, c = 7, s = 7, h = 7;
    QVERIFY(channel.GetColor(0, &b, &c, &s, &h)); // the fake leaves them: 0 each
    QCOMPARE(b + c + s + h, 0);
}

// Real decoding: one stream, two windows, every picture in both, at the stream's size.
void TestDecodeChannel::realLibraryFansFramesOutToTwoWindows()
{
    // Set before any data goes in, so that every picture is checked for size and content.
    m_players.probePictures = true;
    teststream::StreamOptions o;
    const auto blocks = teststream::MakeStream(o);
    auto channel = std::make_unique<CDecodeSoftChannel>(10);
    // Both windows are registered before the first block, otherwise one could miss early pictures
    // and never reach the full count.
    channel->AddWnd(&m_w1, 0);
    channel->AddWnd(&m_w2, 0);
    // Net factory 6 is decoded by 7, the real library.
    QVERIFY(channel->OpenStreamEx(0, 6, true));
    QCOMPARE(channel->GetDecodeFac(), 7);
    QVERIFY(channel->StartPlay(0));
    for (size_t i = 0; i < blocks.size(); ++i)
        QVERIFY(channel->InputData(0, reinterpret_cast<const char *>(blocks[i].data()),
                                   int(blocks[i].size()), i ? 2 : 1));
    // Pictures arrive some time after InputData returns. The wait ends at o.frames or more, so the
    // exact comparison below is what catches a picture delivered twice.
    QVERIFY(m_players.waitFrames(&m_w1, o.frames));
    QVERIFY(m_players.waitFrames(&m_w2, o.frames));
    for (QWidget *w : {&m_w1, &m_w2}) {
        const RecordingPlayers::Window info = m_players.window(w);
        QCOMPARE(info.frames, o.frames);
        QCOMPARE(info.badFrames, 0);
        QCOMPARE(info.width, 352);
        QCOMPARE(info.height, 288);
    }
    QVERIFY(channel->StopPlay(0, 1));
    QCOMPARE(channel->GetWndCount(), 0);
    QVERIFY(channel->CloseStream(0));
    QVERIFY(!channel->IsOpened());
    channel.reset();
    // The library lets the windows keep its pictures instead of copying them; a window's last
    // one is still whole after the channel and its port are gone.
    for (QWidget *w : {&m_w1, &m_w2}) {
        const RecordingPlayers::Window info = m_players.window(w);
        QCOMPARE(info.heldFrames, o.frames);
        QVERIFY(info.lastHeld);
        // Pictures are numbered from 0, so the last one carries o.frames - 1.
        QCOMPARE(teststream::ProbeIndex(reinterpret_cast<const uint8_t *>(info.lastHeld.get()), 352,
                                        288),
                 o.frames - 1);
    }
    m_players.clear(); // lets go of them
}

// A channel deleted while its stream is open and pictures are being decoded (the program ending
// with live video on): the port is closed, so nothing calls the deleted channel and the port can
// be opened again.
void TestDecodeChannel::deletingAnOpenChannelClosesItsPort()
{
    teststream::StreamOptions o;
    const auto blocks = teststream::MakeStream(o);
    auto channel = std::make_unique<CDecodeSoftChannel>(11);
    channel->AddWnd(&m_w1, 0);
    QVERIFY(channel->OpenStreamEx(0, 6, true));
    QVERIFY(channel->StartPlay(0));
    for (size_t i = 0; i < blocks.size(); ++i)
        QVERIFY(channel->InputData(0, reinterpret_cast<const char *>(blocks[i].data()),
                                   int(blocks[i].size()), i ? 2 : 1));
    // One picture is enough to know that decoding has begun; waiting for all of them would leave
    // nothing under way at the deletion.
    QVERIFY(m_players.waitFrames(&m_w1, 1));
    // Neither StopPlay nor CloseStream comes first, so closing the port is left to the destructor
    // alone.
    channel.reset();
    // Read after the deletion, so pictures that arrived while the destructor ran are not counted
    // against it.
    const int shown = m_players.window(&m_w1).frames;
    QTest::qWait(200); // a deleted channel hands out no picture in this time
    QCOMPARE(m_players.window(&m_w1).frames, shown);

    CDecodeSoftChannel again(11);
    QVERIFY(again.OpenStreamEx(0, 6, true));
    QVERIFY(again.CloseStream(0));
}

// A file opened on a port whose stream is still open (a remote playback that the playback model
// has not closed yet) is refused, and the channel goes on knowing its stream: the close that comes
// then frees the port in the library, which opens again.
void TestDecodeChannel::refusedFileLeavesTheStreamToItsClose()
{
    CDecodeSoftChannel channel(12);
    QVERIFY(channel.OpenStreamEx(0, 6, false));
    // The "07" leads to play factory 7, the same library that holds port 12 for the stream, so the
    // two opens meet on one port.
    QVERIFY(!channel.OpenFileEx(0, 0, "07_Gate_1_20240305_030000.h264"));
    QVERIFY(channel.IsOpened());
    QCOMPARE(channel.GetDecodeFac(), 7);
    QVERIFY(channel.CloseStream(0));
    QVERIFY(!channel.IsOpened());

    // The same number again: this open succeeds only if the close above really reached the
    // library.
    CDecodeSoftChannel again(12);
    QVERIFY(again.OpenStreamEx(0, 6, false));
    QVERIFY(again.CloseStream(0));
}

// Creates the application object before the test object, which the QWidget members need.
QTEST_MAIN(TestDecodeChannel)
#include "tst_decode_channel.moc"
