// The live stream session on its own, against the recording fake adapter and fake play library:
// what it asks of both in which order, what a failed preparation leaves behind, file names,
// record modes, volume levels, sound and the decode password.
#include "HubClient.h"
#include "LongFolder.h"
#include "PictureLog.h"
#include "RunOnWorker.h"
#include "TestDeviceStore.h"
#include "TestSdk.h"
#include "FakeSdkTree.h"
#include "device/SdkManager.h"
#include "app/messages/DeviceMessages.h"
#include "app/messages/LiveViewMessages.h"

#include "media/DecodeChannel.h"
#include "media/DecodeChannelMgr.h"
#include "FakePlayApi.h"
#include "ManualClock.h"
#include "media/PlaySdk.h"
#include "device/RealPlaySession.h"

#include <QtTest>

namespace {

// Asks the SDK manager again on every call, so the control follows whichever play library is
// loaded at that moment. A missing SDK gives a control over a null module, which initTestCase
// rules out with valid() before other tests rely on it.
FakePlayApiControl Play()
{
    CPlaySdk *sdk = CSdkManager::GetInstance()->GetPlaySdk(0);
    return FakePlayApiControl(sdk ? sdk->GetModule() : nullptr);
}

QString PlayArgs(const char *name, int index = -1)
{
    char buf[1024];
    return Play().call_args(name, index, buf, sizeof buf) < 0 ? QStringLiteral("<none>")
                                                              : QString::fromUtf8(buf);
}

QString AdapterArgs(int fac, const char *name, int index = -1)
{
    return QString::fromStdString(FakeAdapter(fac).last_args(name, index));
}

// Makes a window pointer out of a bare number. No widget exists at that address, so it serves
// purely as an identity to compare; code under test that dereferenced it would crash.
QWidget *Key(quintptr v)
{
    return reinterpret_cast<QWidget *>(v);
}

CDecodeChannel *Channel(int port)
{
    return CDecodeChannelMgr::GetInstance()->GetChannel(port);
}

} // namespace

// The SDK manager, the channel manager and the fakes outlive a single test function, while the
// device store is rebuilt for each one. A test therefore has to close its sessions and give back
// the ports it took, which cleanup checks.
class TestLiveSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The fake libraries must be loaded first, because Play() finds its module through the SDK
        // manager. The channels are created once here and shared by all tests, so their state
        // carries over from one test to the next.
        QVERIFY(LoadFakeLiveSdk(m_tree, FakeSdkTree::fakePlayApi()));
        QVERIFY(Play().valid());
        QVERIFY(CDecodeChannelMgr::GetInstance()->CreateChannels(CDecodeChannelMgr::kMaxChannels));
    }
    void init()
    {
        m_store = std::make_unique<TestDeviceStore>();
        QVERIFY(m_store->Open(true));
        // The numbers after the name are the factory and the login handle: Gate is factory 3 with
        // login 7, which the sessions report back through Factory() and LoginHandle().
        m_gate = m_store->AddOnline("Gate", 3, 7);
        m_zero = m_store->AddOnline("Zero", 0, 11);
        // Resetting drops forced results and recorded calls of the previous test, so that call
        // counts start from zero.
        FakeAdapter(0).reset();
        FakeAdapter(3).reset();
        Play().reset();
    }
    void cleanup()
    {
        int port = -1;
        // Port 0 being the first free one again shows that the test gave its port back. Asking
        // does not reserve the port, since the next test's session still gets port 0. The -1 start
        // value proves that the call wrote the result.
        QCOMPARE(CDecodeChannelMgr::GetInstance()->FindFreeLivePort(&port), 0);
        QCOMPARE(port, 0);
        m_store.reset();
    }
    void cleanupTestCase() { CDecodeChannelMgr::ReleaseInstance(); }

    void openAndCloseByWindow();
    void preparationFailuresLeaveNothingBehind_data();
    void preparationFailuresLeaveNothingBehind();
    void adapterRefusalReturnsItsError();
    void dataGoesStraightToTheChannel();
    void recordFileNames_data();
    void recordFileNames();
    void recordModes();
    void recordPathMustFitTheIndex_data();
    void recordPathMustFitTheIndex();
    void volumeLevels_data();
    void volumeLevels();
    void soundByFactory();
    void decodePassword();

private:
    FakeSdkTree m_tree;
    std::unique_ptr<TestDeviceStore> m_store;
    long m_gate = 0;
    long m_zero = 0;
};

// Follows one session with two windows. The stream belongs to the session, not to a window, so it
// must survive the first Close and stop with the last.
void TestLiveSession::openAndCloseByWindow()
{
    CRealPlaySession session(int(m_gate), 2);
    session.SetStreamType(1);
    QCOMPARE(RunOnWorker([&] { return session.Open(Key(0xA0), 0xA1); }), 0);
    QCOMPARE(session.DecodePort(), 0);
    QCOMPARE(session.RealHandle(), 101);
    QCOMPARE(session.Factory(), 3);
    QCOMPARE(session.LoginHandle(), 7);
    // Only the first three arguments are compared, beginning with decode port 0; the rest are left
    // open.
    QCOMPARE(PlayArgs("PlayApi_OpenStreamEx").section(',', 0, 2), QStringLiteral("0,7680000,0"));
    QCOMPARE(PlayArgs("PlayApi_StartPlay"), QStringLiteral("0,0"));
    // Login 7, channel 2 and stream type 1 come from the device and from the two session settings
    // above. The prefix match leaves the later arguments unchecked.
    QVERIFY(AdapterArgs(3, "Ovrel_StartRealPlay").startsWith(QStringLiteral("7,2,1,0,")));
    int port = -1;
    QCOMPARE(CDecodeChannelMgr::GetInstance()->FindFreeLivePort(&port), 0);
    QCOMPARE(port, 1); // port 0 is taken

    session.AddWindow(Key(0xB0), 0xB1);
    QCOMPARE(session.GetWindowCount(), 2);
    // Close returns the number of windows still attached. With one left, the handle and the port
    // stay and the adapter is not asked to stop.
    QCOMPARE(session.Close(Key(0xA0), 0xA1), 1);
    QCOMPARE(session.RealHandle(), 101);
    QCOMPARE(session.DecodePort(), 0);
    QCOMPARE(FakeAdapter(3).call_count("Ovrel_StopRealPlay"), 0);
    QVERIFY(session.HasWindow(Key(0xB0)));

    // The last window takes the stream down: the adapter gets handle, login and channel, the play
    // library stops and closes its stream, and handle and port fall back to 0 and -1.
    QCOMPARE(session.Close(Key(0xB0), 0xB1), 0);
    QCOMPARE(AdapterArgs(3, "Ovrel_StopRealPlay"), QStringLiteral("101,7,2"));
    QCOMPARE(Play().call_count("PlayApi_StopPlay"), 1);
    QCOMPARE(Play().call_count("PlayApi_CloseStream"), 1);
    QCOMPARE(session.RealHandle(), 0);
    QCOMPARE(session.DecodePort(), -1);
    QVERIFY(!Channel(0)->IsOpened());
}

void TestLiveSession::preparationFailuresLeaveNothingBehind_data()
{
    // Each row names the play library function that is made to return 0, which the session takes
    // as failure.
    QTest::addColumn<QString>("failing");
    QTest::newRow("stream does not open") << QStringLiteral("PlayApi_OpenStreamEx");
    QTest::newRow("play does not start") << QStringLiteral("PlayApi_StartPlay");
}

// A failed preparation must not leave the window on the port's channel: the next session that
// takes the free port would draw its pictures into this window too.
void TestLiveSession::preparationFailuresLeaveNothingBehind()
{
    QFETCH(QString, failing);
    Play().set_result(failing.toUtf8().constData(), 0);
    CRealPlaySession session(int(m_gate), 0);
    QCOMPARE(RunOnWorker([&] { return session.Open(Key(0xA0), 0); }),
             CRealPlaySession::kOpenFailed);
    QCOMPARE(session.DecodePort(), -1);
    QCOMPARE(Channel(0)->GetWndCount(), 0);
    QVERIFY(!Channel(0)->IsOpened());
    // The decoder is prepared before the device is asked for a stream, so a failure there must
    // never reach the adapter.
    QCOMPARE(FakeAdapter(3).call_count("Ovrel_StartRealPlay"), 0);

    // The next session on the same port shows only its own window.
    Play().reset();
    // Reuses port 0 while the failed session object still exists, so a leftover window A0 would
    // show up in the count of this channel.
    CRealPlaySession next(int(m_gate), 1);
    QCOMPARE(RunOnWorker([&] { return next.Open(Key(0xC0), 0); }), 0);
    QCOMPARE(next.DecodePort(), 0);
    QCOMPARE(Channel(0)->GetWndCount(), 1);
    QVERIFY(!Channel(0)->HasWnd(Key(0xA0)));
    // A null window ends the session whatever windows it still has, here C0, and returns 0.
    QCOMPARE(next.Close(nullptr, 0), 0);
}

void TestLiveSession::adapterRefusalReturnsItsError()
{
    // A handle of 0 is the adapter's refusal; the error code set next is what Open has to pass on.
    FakeAdapter(3).set_result("Ovrel_StartRealPlay", 0);
    FakeAdapter(3).set_error(-11202);
    CRealPlaySession session(int(m_gate), 0);
    QCOMPARE(RunOnWorker([&] { return session.Open(Key(0xA0), 0); }), -11202);
    QCOMPARE(session.DecodePort(), -1);
    QCOMPARE(Channel(0)->GetWndCount(), 0);
    // By the time the adapter refuses, the play stream is already open, so Open has to close it
    // again before it returns.
    QCOMPARE(Play().call_count("PlayApi_CloseStream"), 1);

    // A refusal without an error code is still a failure, never an opened stream.
    FakeAdapter(3).set_error(0);
    CRealPlaySession silent(int(m_gate), 0);
    QCOMPARE(RunOnWorker([&] { return silent.Open(Key(0xA0), 0); }), CRealPlaySession::kOpenFailed);
    QCOMPARE(silent.DecodePort(), -1);
    QCOMPARE(Channel(0)->GetWndCount(), 0);

    // Missing pieces: the device, the adapter of its factory, a free port.
    CRealPlaySession unknown(int(m_gate) + 50, 0);
    QCOMPARE(RunOnWorker([&] { return unknown.Open(Key(0xA0), 0); }),
             CRealPlaySession::kOpenFailed);
    // Factory 9 has no fake adapter loaded, so the device is found but nothing can start its
    // stream.
    const long orphan = m_store->AddOnline("Orphan", 9, 1);
    CRealPlaySession noAdapter(int(orphan), 0);
    QCOMPARE(RunOnWorker([&] { return noAdapter.Open(Key(0xA0), 0); }),
             CRealPlaySession::kOpenFailed);
    // Marks the 64 live ports as taken, so that the search for a free one finds none.
    for (int p = 0; p < 64; ++p)
        CDecodeChannelMgr::GetInstance()->SetLivePortFree(p, false);
    // Clears the refusal set at the start, so the failure below can come only from the missing
    // port, and the later count of zero covers this attempt alone.
    FakeAdapter(3).reset();
    CRealPlaySession full(int(m_gate), 0);
    QCOMPARE(RunOnWorker([&] { return full.Open(Key(0xA0), 0); }), CRealPlaySession::kOpenFailed);
    QCOMPARE(full.DecodePort(), -1);
    QCOMPARE(FakeAdapter(3).call_count("Ovrel_StartRealPlay"), 0);
    // The channel manager is shared, so the ports are given back here; otherwise cleanup would not
    // find port 0 free.
    for (int p = 0; p < 64; ++p)
        CDecodeChannelMgr::GetInstance()->SetLivePortFree(p, true);
}

void TestLiveSession::dataGoesStraightToTheChannel()
{
    CRealPlaySession session(int(m_gate), 0);
    QCOMPARE(RunOnWorker([&] { return session.Open(Key(0xA0), 0); }), 0);
    // The array also holds a terminating zero, so the length 6 passed below covers just the
    // letters.
    const char block[] = "abcdef";
    QCOMPARE(FakeAdapter(3).fire_stream(session.RealHandle(), 2, block, 6), 1);
    QCOMPARE(Play().call_count("PlayApi_InputData"), 1);
    // The first argument is the decode port, the last two are the length 6 and the data type 2.
    // The part between them is not compared.
    QVERIFY(PlayArgs("PlayApi_InputData").startsWith(QStringLiteral("0,")));
    QVERIFY(PlayArgs("PlayApi_InputData").endsWith(QStringLiteral(",6,2")));
    // Without a session pointer the callback returns 0 and drops the block, so the input count
    // stays at 1.
    QCOMPARE(CRealPlaySession::DataCallback(101, 2, block, 6, nullptr), 0);
    QCOMPARE(Play().call_count("PlayApi_InputData"), 1);
    session.Close(nullptr, 0);
    // A late block after the close reaches no channel.
    QCOMPARE(CRealPlaySession::DataCallback(101, 2, block, 6, &session), 0);
    QCOMPARE(Play().call_count("PlayApi_InputData"), 1);
}

void TestLiveSession::recordFileNames_data()
{
    // Only mode 1 gives .avi; modes 0 and 7 both give .h264. The factory is padded to two digits.
    QTest::addColumn<int>("factory");
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("expected");
    QTest::newRow("raw stream") << 3 << QStringLiteral("Gate") << 0
                                << QStringLiteral("03_Gate_1_20240305_080910.h264");
    QTest::newRow("avi") << 3 << QStringLiteral("Gate") << 1
                         << QStringLiteral("03_Gate_1_20240305_080910.avi");
    QTest::newRow("other mode") << 12 << QStringLiteral("Gate") << 7
                                << QStringLiteral("12_Gate_1_20240305_080910.h264");
    // Two dots in a row become two underscores and each slash becomes one, so "../x/y" turns into
    // "___x_y". The fourth underscore in front is the separator after the factory.
    QTest::newRow("parent and separators")
        << 3 << QStringLiteral("../x/y") << 0 << QStringLiteral("03____x_y_1_20240305_080910.h264");
    QTest::newRow("backslash and control")
        << 3 << QStringLiteral("a\\b\tc") << 0 << QStringLiteral("03_a_b_c_1_20240305_080910.h264");
    // The first two dots are replaced as a pair and the third stays, which gives "__." for "...".
    QTest::newRow("dots only") << 3 << QStringLiteral("...") << 0
                               << QStringLiteral("03___._1_20240305_080910.h264");
    // Spaces and letters outside ASCII are kept, so a path can need more bytes than it has
    // characters.
    QTest::newRow("non-ASCII") << 3 << QStringLiteral("Tor Süd") << 0
                               << QStringLiteral("03_Tor Süd_1_20240305_080910.h264");
}

void TestLiveSession::recordFileNames()
{
    QFETCH(int, factory);
    QFETCH(QString, device);
    QFETCH(int, mode);
    QFETCH(QString, expected);
    // The time is built as local time and the name is expected to show the same local time, so the
    // result does not depend on the machine's time zone.
    const qint64 start = QDateTime(QDate(2024, 3, 5), QTime(8, 9, 10)).toSecsSinceEpoch();
    // The channel is passed counted from 0 and written counted from 1, hence the "_1_" in the
    // expected names.
    QCOMPARE(CRealPlaySession::RecordFileName(factory, device, 0, start, mode), expected);
}

void TestLiveSession::recordModes()
{
    // Recording takes its start time from the clock, so fixing it makes the file names
    // predictable.
    ManualClock clock(QDateTime(QDate(2024, 3, 5), QTime(8, 9, 10)));
    const QString dir = TestDeviceStore::Storage().manualRecordPath;
    CRealPlaySession session(int(m_gate), 0);
    QVERIFY(!session.StartRecord(1)); // no channel yet
    QCOMPARE(RunOnWorker([&] { return session.Open(Key(0xA0), 0); }), 0);
    QVERIFY(session.StartRecord(1));
    QCOMPARE(PlayArgs("PlayApi_StartDataRecord"),
             QStringLiteral("0,%1/03_Gate_1_20240305_080910.avi,1").arg(dir));
    QCOMPARE(session.RecordDirectory(), dir);
    QVERIFY(QDir(dir).exists());
    session.StopRecord();
    QVERIFY(!session.IsRecording());
    QCOMPARE(Play().call_count("PlayApi_StopDataRecord"), 1);
    // Moves the time from 08:09:10 to 08:10:10, so the second recording gets a name of its own
    // instead of meeting the one already used.
    clock.advanceSecs(60);
    QVERIFY(session.StartRecord(-1)); // the previous mode again
    QCOMPARE(PlayArgs("PlayApi_StartDataRecord"),
             QStringLiteral("0,%1/03_Gate_1_20240305_081010.avi,1").arg(dir));
    QCOMPARE(session.RecordStartTime(), clock.NowSecsSinceEpoch());
    session.StopRecord();
    QVERIFY(session.StartRecord(0));
    QVERIFY(PlayArgs("PlayApi_StartDataRecord").endsWith(QStringLiteral(".h264,0")));
    session.StopRecord();

    // A refusal by the play library must also leave the session in the not recording state, not
    // just return false.
    Play().set_result("PlayApi_StartDataRecord", 0);
    QVERIFY(!session.StartRecord(-1));
    QVERIFY(!session.IsRecording());
    session.Close(nullptr, 0);
}

// The record index keeps a file's whole path in 255 bytes: a recording whose path, or whose
// taken name's path, would be longer does not start and leaves no file; one that fits records.
void TestLiveSession::recordPathMustFitTheIndex_data()
{
    // The length is that of folder, slash and the 30-byte name together, so 255 bytes means a
    // folder path of 224.
    QTest::addColumn<int>("bytes"); // of the planned path
    QTest::addColumn<QString>("fill");
    QTest::addColumn<bool>("taken");       // another file has the planned name already
    QTest::addColumn<QString>("recorded"); // the name recorded into; empty: refused
    const QString name = QStringLiteral("03_Gate_1_20240305_080910.h264");
    QTest::newRow("255 bytes: recorded") << 255 << QStringLiteral("d") << false << name;
    QTest::newRow("256 bytes: refused") << 256 << QStringLiteral("d") << false << QString();
    // This letter takes two bytes in UTF-8, so the path has fewer than 256 characters and would
    // pass if characters were counted instead of bytes.
    QTest::newRow("256 bytes, fewer characters: refused")
        << 256 << QStringLiteral("\u00e9") << false << QString();
    // A taken name gets "_2" before the extension, two bytes more: 253 grows to 255 and still
    // fits, while 254 in the next row grows to 256 and is refused.
    QTest::newRow("taken name of 255 bytes: recorded")
        << 253 << QStringLiteral("d") << true << QStringLiteral("03_Gate_1_20240305_080910_2.h264");
    QTest::newRow("taken name of 256 bytes: refused")
        << 254 << QStringLiteral("d") << true << QString();
}

void TestLiveSession::recordPathMustFitTheIndex()
{
    QFETCH(int, bytes);
    QFETCH(QString, fill);
    QFETCH(bool, taken);
    QFETCH(QString, recorded);
    ManualClock clock(QDateTime(QDate(2024, 3, 5), QTime(8, 9, 10)));
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString name = QStringLiteral("03_Gate_1_20240305_080910.h264");
    // Subtracts the slash and the name from the wanted total. The name is plain ASCII, so its size
    // in characters is also its size in bytes.
    const QString folder = MakeFolderOfBytes(base.path(), bytes - 1 - name.size(), fill.at(0));
    QVERIFY(!folder.isEmpty());
    const QString planned = folder + QLatin1Char('/') + name;
    QCOMPARE(planned.toUtf8().size(), bytes);
    if (taken) {
        QFile other(planned);
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("another file");
    }
    TestDeviceStore::EditStorage([&](STORAGE_SETTINGS &s) { s.manualRecordPath = folder; });

    CRealPlaySession session(int(m_gate), 0);
    QCOMPARE(RunOnWorker([&] { return session.Open(Key(0xA0), 0); }), 0);
    // Listed just before the start, so it includes the file that occupies the planned name, and
    // any difference afterwards comes from the recording.
    const QStringList before = QDir(folder).entryList(QDir::Files);
    QCOMPARE(session.StartRecord(0), !recorded.isEmpty());
    QCOMPARE(session.IsRecording(), !recorded.isEmpty());
    QStringList after = before;
    if (!recorded.isEmpty()) {
        QCOMPARE(PlayArgs("PlayApi_StartDataRecord"),
                 QStringLiteral("0,%1/%2,0").arg(folder, recorded));
        QCOMPARE(session.RecordFileName(), recorded);
        after << recorded;
        session.StopRecord();
    } else {
        // The length is checked before the play library is asked to record.
        QCOMPARE(Play().call_count("PlayApi_StartDataRecord"), 0);
    }
    // The recorded name was appended at the end, while the folder listing below is sorted by name.
    after.sort();
    // No file is left behind by a refused start.
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), after);
    session.Close(nullptr, 0);
}

void TestLiveSession::volumeLevels_data()
{
    // One level is 6553 raw steps, so level 7 is 7 * 6553 = 45871. Reading divides back: 65535 /
    // 6553 gives 10, and 0 is raised to the lowest level 1.
    QTest::addColumn<int>("raw");
    QTest::addColumn<int>("level");
    QTest::newRow("0 reads as 1") << 0 << 1;
    QTest::newRow("level 1") << 6553 << 1;
    QTest::newRow("level 2") << 13106 << 2;
    QTest::newRow("level 7") << 45871 << 7;
    QTest::newRow("level 10") << 65530 << 10;
    QTest::newRow("full") << 65535 << 10;
    // Only the low 16 bits count. Undivided by that mask, 111407 / 6553 would read as level 17.
    QTest::newRow("wider than 16 bits") << 65536 + 45871 << 7;
}

void TestLiveSession::volumeLevels()
{
    QFETCH(int, raw);
    QFETCH(int, level);
    CRealPlaySession session(int(m_gate), 0);
    int got = -1;
    QVERIFY(!session.GetVolume(&got)); // no channel
    QCOMPARE(RunOnWorker([&] { return session.Open(Key(0xA0), 0); }), 0);
    QVERIFY(session.SetVolume(7));
    QCOMPARE(PlayArgs("PlayApi_SetVolume"), QStringLiteral("0,45871"));
    // The forced return value is the raw volume that GetVolume has to convert, independent of the
    // level set above.
    Play().set_result("PlayApi_GetVolume", raw);
    QVERIFY(session.GetVolume(&got));
    QCOMPARE(got, level);
    session.Close(nullptr, 0);
}

// Sending the operator's audio to the device is switched only for factory 0, and not for a
// local-only sound.
void TestLiveSession::soundByFactory()
{
    CRealPlaySession zero(int(m_zero), 0);
    CRealPlaySession gate(int(m_gate), 0);
    QVERIFY(!zero.OpenSound(false)); // no channel
    QCOMPARE(RunOnWorker([&] { return zero.Open(Key(0xA0), 0); }), 0);
    QCOMPARE(RunOnWorker([&] { return gate.Open(Key(0xB0), 0); }), 0);

    QVERIFY(zero.OpenSound(false));
    QCOMPARE(AdapterArgs(0, "OVREL_AudioEnableSend"),
             QStringLiteral("%1,true").arg(zero.RealHandle()));
    // The argument true means local sound only: it succeeds, but the count stays at the one call
    // made before.
    QVERIFY(zero.OpenSound(true));
    QCOMPARE(FakeAdapter(0).call_count("OVREL_AudioEnableSend"), 1);
    QVERIFY(zero.CloseSound());
    QCOMPARE(AdapterArgs(0, "OVREL_AudioEnableSend"),
             QStringLiteral("%1,false").arg(zero.RealHandle()));

    QVERIFY(gate.OpenSound(false));
    // For factory 3 closing returns false although opening succeeded, and neither call reaches the
    // adapter.
    QVERIFY(!gate.CloseSound());
    QCOMPARE(FakeAdapter(3).call_count("OVREL_AudioEnableSend"), 0);

    // If the play library cannot start the sound, the device must not be told to expect audio. The
    // adapter is reset so that the earlier calls do not count.
    Play().set_result("PlayApi_PlaySound", 0);
    FakeAdapter(0).reset();
    QVERIFY(!zero.OpenSound(false));
    QCOMPARE(FakeAdapter(0).call_count("OVREL_AudioEnableSend"), 0);
    zero.Close(nullptr, 0);
    gate.Close(nullptr, 0);
}

void TestLiveSession::decodePassword()
{
    CRealPlaySession session(int(m_gate), 0);
    QVERIFY(!session.SetDecodePassword(3, "pw", Key(0xA0), 0)); // no channel
    QCOMPARE(RunOnWorker([&] { return session.Open(Key(0xA0), 0xA1); }), 0);
    // The fourth argument decides what happens to the window: 0 detaches it, a nonzero value
    // attaches it.
    QVERIFY(session.SetDecodePassword(3, "pw", Key(0xA0), 0)); // window A leaves
    QCOMPARE(session.GetWindowCount(), 0);
    // Having no window left this way does not end the session, unlike Close: the password can
    // still be set, here to null.
    QVERIFY(session.SetDecodePassword(2, nullptr, Key(0xA0), 0xA1)); // and joins again
    QVERIFY(session.HasWindow(Key(0xA0)));
    // Each successful call sets two parameters, 10 and then 11, so two calls make four. The
    // attempt before Open adds none.
    QCOMPARE(Play().call_count("PlayApi_SetParam"), 4);
    QVERIFY(PlayArgs("PlayApi_SetParam", 0).startsWith(QStringLiteral("0,10,")));
    QVERIFY(PlayArgs("PlayApi_SetParam", 1).startsWith(QStringLiteral("0,11,")));
    session.Close(nullptr, 0);
}

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included below for the test slots to be found.
QTEST_MAIN(TestLiveSession)
#include "tst_live_session.moc"
