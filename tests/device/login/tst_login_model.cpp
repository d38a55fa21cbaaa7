// The login model with fake device libraries: the retry schedule, login requests and their
// results, channel counts, disconnections, modified and deleted devices, alarm merging and
// expiry on the test clock, and the logout of every device when the model goes.
#include "FakeOvrel.h"
#include "HubClient.h"
#include "TempProgramTree.h"
#include "TestDeviceStore.h"
#include "TestSdk.h"
#include "ManualClock.h"
#include "device/DDNSClient.h"
#include "device/LogicMdl.h"
#include "device/NetSdk.h"
#include "device/SdkManager.h"
#include "app/messages/AlarmMessages.h"
#include "app/messages/DeviceMessages.h"
#include "ddnsd.h"

#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

constexpr int kFacA = 1;
constexpr int kFacB = 2; // a second library with a state of its own
// Only a hang guard: every wait ends as soon as what it waits for is there.
constexpr int kWaitMs = 30000;

FakeOvrelControl Fake(int fac)
{
    return FakeAdapter(fac);
}

QString Arg(const std::string &args, int index)
{
    return QString::fromStdString(args).section(QLatin1Char(','), index, index);
}

std::string ChannelKey(long device, int channel)
{
    return QStringLiteral("%1:%2").arg(device).arg(channel).toStdString();
}

// The library's callback registrations of the kinds the login model uses (disconnection 3,
// device message 0), in order; other models register kinds of their own.
QStringList LoginCallbackCalls(int fac)
{
    QStringList calls;
    FakeOvrelControl f = Fake(fac);
    for (int i = 0; i < f.call_count("Ovrel_SetMessageCallback"); ++i) {
        const QString args = QString::fromStdString(f.last_args("Ovrel_SetMessageCallback", i));
        if (args.startsWith(QLatin1String("3,")) || args.startsWith(QLatin1String("0,")))
            calls << args;
    }
    return calls;
}

} // namespace

class TestLoginModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void retryScheduleForSeveralLostDevices();
    void loginRequests();
    void loginTypesReachTheLibrary_data();
    void loginTypesReachTheLibrary();
    void serialNumberDevicesAreFoundThroughDdns_data();
    void serialNumberDevicesAreFoundThroughDdns();
    void changedChannelCountIsNotified();
    void disconnectBecomesLostStateAndTheDeviceComesBack();
    void disconnectForUnknownOrZeroHandleChangesNothing();
    void modifiedDevice();
    void logoutsAndDeletion();
    void alarms_data();
    void alarms();
    void everyDeviceLoggedOutAtDestruction();
    void callbacksRacingTheModelsEnd();

private:
    CLoginDeviceMdl *Model() { return m_gui.LoginModel(); }
    long AddDevice(const char *address, int fac, int loginType = LOGIN_TYPE_IP)
    {
        DEVICE_INFO d = TestDeviceStore::Record(m_store.Root(), address, 8000, fac, loginType);
        qstrncpy(d.PassWord, "pw", sizeof d.PassWord);
        return m_store.Add(d);
    }
    long LoggedIn(const char *address, int fac)
    {
        const long id = AddDevice(address, fac);
        if (id <= 0 || !m_gui.QueueForLogin(id) || m_gui.Login(id) != 0)
            return -1;
        return id;
    }
    // Moves the clock one second on and waits for the retry loop's visit.
    bool Tick()
    {
        const int n = Model()->RetryVisitCount();
        m_clock->advanceMSecs(1000);
        return Model()->WaitForRetryVisits(n + 1, kWaitMs);
    }
    int Handle(long device) { return m_store.Copy(device).LoginHandle; }

    std::unique_ptr<TempProgramTree> m_tree;
    TestDeviceStore m_store;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<CLogicMdl> m_hub;
    HubClient m_gui;
};

void TestLoginModel::initTestCase()
{
    m_tree = std::make_unique<TempProgramTree>(TempProgramTree::Empty);
    QVERIFY(m_tree->isValid());
    const QString fake = qEnvironmentVariable("CORVANE_FAKE_OVREL");
    QVERIFY(LoadNetLibraries(
        *m_tree, {{QStringLiteral("libFakeA.so"), fake}, {QStringLiteral("libFakeB.so"), fake}},
        {{QStringLiteral("libFakeA.so"), kFacA}, {QStringLiteral("libFakeB.so"), kFacB}}));
}

void TestLoginModel::cleanupTestCase()
{
    m_tree.reset();
}

void TestLoginModel::init()
{
    Fake(kFacA).reset();
    Fake(kFacB).reset();
    QVERIFY(m_store.Open());
    m_clock = std::make_unique<ManualClock>();
    m_gui.Clear();
    m_gui.SetAnswerLost(false);
    // The program's own factory makes the login model.
    m_hub = std::make_unique<CLogicMdl>();
    QVERIFY(dynamic_cast<CLoginDeviceMdl *>(m_hub->GetModel(MODULE_LOGIN)));
    m_gui.Attach(m_hub.get());
    // The loop's first visit happens at once; from then on visits follow the test's clock.
    QVERIFY(Model()->WaitForRetryVisits(1, kWaitMs));
    QVERIFY(Model()->WaitForExpiryPasses(1, kWaitMs));
}

void TestLoginModel::cleanup()
{
    m_gui.Detach();
    m_hub.reset();
    m_clock.reset();
    m_store.Close();
}

// Five devices that cannot be reached: one entry is visited per second; each device is tried on
// its visits 1, 2, 3, 6 and 11, that is at seconds 1, 6, 11, 26 and 51 for the first device.
void TestLoginModel::retryScheduleForSeveralLostDevices()
{
    Fake(kFacA).set_result("Ovrel_LoginDevice", 0);
    QStringList addresses;
    for (int i = 0; i < 5; ++i) {
        addresses << QStringLiteral("10.0.0.%1").arg(i + 1);
        const long id = AddDevice(qPrintable(addresses.last()), kFacA);
        QVERIFY(id > 0);
        QVERIFY(m_gui.QueueForLogin(id));
    }
    QStringList expected, actual;
    for (int second = 1; second <= 55; ++second) {
        const int ownVisit = (second - 1) / 5 + 1;
        if (ownVisit <= 3 || ownVisit % 5 == 1)
            expected << QStringLiteral("%1@%2").arg(addresses[(second - 1) % 5]).arg(second);
        const int before = Fake(kFacA).call_count("Ovrel_LoginDevice");
        QVERIFY(Tick());
        for (int i = before; i < Fake(kFacA).call_count("Ovrel_LoginDevice"); ++i)
            actual << QStringLiteral("%1@%2")
                          .arg(Arg(Fake(kFacA).last_args("Ovrel_LoginDevice", i), 0))
                          .arg(second);
    }
    QCOMPARE(actual, expected);
    const std::deque<LOGIN_RETRY_ENTRY> queue = Model()->RetryQueue();
    QCOMPARE(int(queue.size()), 5);
    for (const LOGIN_RETRY_ENTRY &e : queue) {
        QCOMPARE(e.nTries, 3);
        QCOMPARE(e.nTick, 1);
    }
    QCOMPARE(m_gui.Matching(EVT_DEVICE_STATE).size(), 0);

    // Once the devices answer, each leaves the queue at its next try and is reported online.
    Fake(kFacA).set_result("Ovrel_LoginDevice", 7);
    for (int second = 0; second < 25 && !Model()->RetryQueue().empty(); ++second)
        QVERIFY(Tick());
    QVERIFY(Model()->RetryQueue().empty());
    QVERIFY(m_gui.WaitFor([](const MODEL_MESSAGE &) { return true; }));
    QTRY_COMPARE(m_gui.Matching(EVT_DEVICE_STATE).size(), 5);
}

void TestLoginModel::loginRequests()
{
    CHANNEL_NAME_TABLE names;
    std::memset(&names, 0, sizeof names);
    names.entries[0].channel = 0;
    qstrncpy(names.entries[0].name, "Gate", sizeof names.entries[0].name);
    Fake(kFacA).set_config(DEV_CONFIG_CHANNEL_NAME, &names, sizeof names);
    TALK_AUDIO_FORMATS formats;
    std::memset(&formats, 0, sizeof formats);
    formats.count = 1;
    formats.formats[0].codec = TALK_CODEC_ALAW;
    Fake(kFacA).set_config(DEV_CONFIG_TALK_FORMATS, &formats, sizeof formats);

    // Added twice, queued once.
    const long dev = AddDevice("10.0.1.1", kFacA);
    const long other = AddDevice("10.0.1.2", kFacA);
    m_gui.Post(DeviceAddedNotice{int(dev)});
    QVERIFY(m_gui.QueueForLogin(dev));
    QVERIFY(m_gui.QueueForLogin(other));
    QCOMPARE(int(Model()->RetryQueue().size()), 2);

    QCOMPARE(m_gui.Login(dev), 0);
    QVERIFY(m_gui.WaitFor([dev](const MODEL_MESSAGE &m) { return IsDeviceState(m, dev, 0); }));
    const std::string login = Fake(kFacA).last_args("Ovrel_LoginDevice");
    QCOMPARE(Arg(login, 0), QStringLiteral("10.0.1.1"));
    QCOMPARE(Arg(login, 1), QStringLiteral("8000"));
    QCOMPARE(Arg(login, 2), QStringLiteral("admin"));
    QCOMPARE(Arg(login, 3), QStringLiteral("pw"));
    QCOMPARE(Arg(login, 5), QStringLiteral("0"));
    QCOMPARE(m_store.Store()->GetDeviceState(dev), int(DEVICE_STATE_ONLINE));
    QCOMPARE(Handle(dev), 1);
    QVERIFY(Model()->HasAlarmStatus(dev));
    QVERIFY(!HasRetryEntry(Model()->RetryQueue(), dev));
    QCOMPARE(m_store.Store()->GetChannelName(dev, 0), QStringLiteral("Gate"));
    TALK_AUDIO_FORMAT format;
    QCOMPARE(m_store.Store()->FindTalkAudioFormat(dev, TALK_CODEC_ALAW, &format), 0);
    // Channel names are read without a wait limit of their own, talk formats with 1000 ms.
    QCOMPARE(Arg(Fake(kFacA).last_args("Ovrel_GetDevConfig", 0), 1), QStringLiteral("1"));
    QCOMPARE(Arg(Fake(kFacA).last_args("Ovrel_GetDevConfig", 0), 5), QStringLiteral("-1"));
    QCOMPARE(Arg(Fake(kFacA).last_args("Ovrel_GetDevConfig", 1), 1), QStringLiteral("2"));
    QCOMPARE(Arg(Fake(kFacA).last_args("Ovrel_GetDevConfig", 1), 5), QStringLiteral("1000"));

    // Online without an entry: 1, and no new login.
    QCOMPARE(m_gui.Login(dev), 1);
    QCOMPARE(Fake(kFacA).call_count("Ovrel_LoginDevice"), 1);
    // Offline without an entry: -1.
    const long stray = AddDevice("10.0.1.3", kFacA);
    QCOMPARE(m_gui.Login(stray), -1);

    // A failed login answers -2 and goes back into the queue with the failure counted; reads
    // of names and formats failing do not matter to a login that succeeds.
    Fake(kFacA).set_result("Ovrel_LoginDevice", 0);
    QCOMPARE(m_gui.Login(other), -2);
    std::deque<LOGIN_RETRY_ENTRY> queue = Model()->RetryQueue();
    QCOMPARE(int(queue.size()), 1);
    QCOMPARE(queue.back().nTries, 1);
    QCOMPARE(queue.back().nTick, 1);
    Fake(kFacA).set_result("Ovrel_LoginDevice", 9);
    Fake(kFacA).set_result("Ovrel_GetDevConfig", 0);
    QCOMPARE(m_gui.Login(other), 0);
    QCOMPARE(Handle(other), 9);

    // No library for the factory code: -1, and the entry stays for the retry loop to drop.
    const long noLibrary = AddDevice("10.0.1.4", 9);
    QVERIFY(m_gui.QueueForLogin(noLibrary));
    QCOMPARE(m_gui.Login(noLibrary), -1);
    QVERIFY(HasRetryEntry(Model()->RetryQueue(), noLibrary));
    QVERIFY(Tick());
    QVERIFY(!HasRetryEntry(Model()->RetryQueue(), noLibrary));
    // Reported: the two logins and the request for the device that was online already.
    QTRY_COMPARE(m_gui.Matching(EVT_DEVICE_STATE).size(), 3);
}

void TestLoginModel::loginTypesReachTheLibrary_data()
{
    QTest::addColumn<int>("storeType");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("dialled");
    QTest::addColumn<int>("sdkType");
    QTest::newRow("address") << int(LOGIN_TYPE_IP) << "10.0.2.1"
                             << "10.0.2.1" << 0;
    QTest::newRow("domain name") << int(LOGIN_TYPE_DOMAIN) << "127.0.0.9"
                                 << "127.0.0.9" << 0;
    QTest::newRow("cloud id") << int(LOGIN_TYPE_CLOUD_ID) << "CLOUD0001"
                              << "CLOUD0001" << 1;
    QTest::newRow("tunnel") << int(LOGIN_TYPE_TUNNEL) << "10.0.2.4"
                            << "10.0.2.4" << 2;
    QTest::newRow("port mapping") << int(LOGIN_TYPE_PORT_MAPPING) << "MAP0001"
                                  << "MAP0001" << 3;
}

void TestLoginModel::loginTypesReachTheLibrary()
{
    QFETCH(int, storeType);
    QFETCH(QString, address);
    QFETCH(QString, dialled);
    QFETCH(int, sdkType);
    const long dev = AddDevice(qPrintable(address), kFacA, storeType);
    QVERIFY(dev > 0);
    QVERIFY(m_gui.QueueForLogin(dev));
    QCOMPARE(m_gui.Login(dev), 0);
    const std::string args = Fake(kFacA).last_args("Ovrel_LoginDevice");
    QCOMPARE(Arg(args, 0), dialled);
    QCOMPARE(Arg(args, 5).toInt(), sdkType);
}

void TestLoginModel::serialNumberDevicesAreFoundThroughDdns_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<int>("devicePort");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("dialledPort");
    QTest::newRow("the device's port") << "SN-1" << 8101 << 0 << 8101;
    QTest::newRow("only the default port") << "SN-1" << 0 << 0 << 8000;
    QTest::newRow("unknown to the service") << "SN-2" << 8101 << -2 << 0;
}

void TestLoginModel::serialNumberDevicesAreFoundThroughDdns()
{
    QFETCH(QString, serial);
    QFETCH(int, devicePort);
    QFETCH(int, result);
    QFETCH(int, dialledPort);
    ddnsd::Server service;
    QVERIFY(service.Start());
    ddnsd::Entry entry;
    entry.address = "127.0.0.7";
    entry.devicePort = devicePort;
    entry.defaultPort = 8000;
    service.SetEntry("SN-1", entry);
    QVERIFY(m_tree->writeFile(
        QStringLiteral("User/Config.ini"),
        "[DDNS]\nServerIP=127.0.0.1\nServerPort=" + QByteArray::number(service.Port()) + "\n"));
    QVERIFY(CDDNSClient::GetInstance()->LoadSettings());

    const long dev = m_store.Add(TestDeviceStore::Record(m_store.Root(), "", 0, kFacA,
                                                         LOGIN_TYPE_SERIAL, qPrintable(serial)));
    QVERIFY(dev > 0);
    QVERIFY(m_gui.QueueForLogin(dev));
    QCOMPARE(m_gui.Login(dev), result);
    QCOMPARE(service.Queries(), std::vector<std::string>{serial.toStdString()});
    if (result != 0) {
        QCOMPARE(Fake(kFacA).call_count("Ovrel_LoginDevice"), 0);
        return;
    }
    const std::string args = Fake(kFacA).last_args("Ovrel_LoginDevice");
    QCOMPARE(Arg(args, 0), QStringLiteral("127.0.0.7"));
    QCOMPARE(Arg(args, 1).toInt(), dialledPort);
    QCOMPARE(Arg(args, 5), QStringLiteral("0"));
    const DEVICE_INFO after = m_store.Copy(dev);
    QCOMPARE(QByteArray(after.Adress), QByteArray("127.0.0.7"));
    QCOMPARE(after.Port, dialledPort);
}

void TestLoginModel::changedChannelCountIsNotified()
{
    DEVICE_LOGIN_RESULT result;
    std::memset(&result, 0, sizeof result);
    result.totalChannel = 8;
    result.alarmChannel = 4;
    result.countB = 2;
    result.countC = 3;
    result.digitChannel = 4;
    result.countD = 1;
    result.devType = DEVICE_TYPE_NVR;
    Fake(kFacA).set_login_result(&result);
    DEVICE_INFO d = TestDeviceStore::Record(m_store.Root(), "10.0.3.1", 8000, kFacA);
    d.TotalChannel = 4;
    d.AlarmChannel = 4;
    d.LoginByte32 = 5;
    const long dev = m_store.Add(d);
    QVERIFY(m_gui.QueueForLogin(dev));
    QCOMPARE(m_gui.Login(dev), 0);
    QCOMPARE(m_gui.Matching(EVT_DEVICE_INFO_CHANGED).size(), 1);
    QCOMPARE(
        DeviceInfoChangedEvent::Decode(m_gui.Matching(EVT_DEVICE_INFO_CHANGED).first()).deviceId,
        int(dev));
    const DEVICE_INFO after = m_store.Copy(dev);
    QCOMPARE(after.TotalChannel, 8);
    QCOMPARE(after.AlarmChannel, 4);
    QCOMPARE(after.AlarmOutChannel, 2);
    QCOMPARE(after.ExtChannel, 3);
    QCOMPARE(after.DigitChannel, 4);
    QCOMPARE(after.TalkChannel, 1);
    QCOMPARE(after.DevType, int(DEVICE_TYPE_NVR));
    QCOMPARE(int(after.LoginByte32), 5);

    // The same counts at the next login: no event.
    m_gui.Post(LogoutDeviceNotice{int(dev), LogoutDeviceNotice::kForNewLogin, Handle(dev)});
    QTRY_VERIFY(HasRetryEntry(Model()->RetryQueue(), dev));
    QCOMPARE(m_gui.Login(dev), 0);
    QCOMPARE(m_gui.Matching(EVT_DEVICE_INFO_CHANGED).size(), 1);
}

void TestLoginModel::disconnectBecomesLostStateAndTheDeviceComesBack()
{
    m_gui.SetAnswerLost(true);
    const long dev = LoggedIn("10.0.4.1", kFacB);
    QVERIFY(dev > 0);
    const int handle = Handle(dev);
    QVERIFY(handle != 0);
    const std::string key = ChannelKey(dev, 0);
    m_store.Store()->SetChannelState(key, CHANNEL_STATE{1, 2, 3, 0});

    QCOMPARE(Fake(kFacB).fire_disconnect(handle), 1);
    QVERIFY(m_gui.WaitFor([&](const MODEL_MESSAGE &m) { return IsDeviceState(m, dev, handle); }));
    // The GUI answered with a logout for a new login: the device waits in the queue, lost.
    QTRY_VERIFY(HasRetryEntry(Model()->RetryQueue(), dev));
    QCOMPARE(Model()->RetryQueue().front().nTries, 0);
    QCOMPARE(m_store.Store()->GetDeviceState(dev), int(DEVICE_STATE_RECONNECT));
    QCOMPARE(Handle(dev), 0);
    QCOMPARE(Fake(kFacB).last_args("Ovrel_Logout"), std::to_string(handle));
    CHANNEL_STATE state;
    QVERIFY(m_store.Store()->GetChannelState(key, &state));
    QCOMPARE(state.PlayState, 0);
    QCOMPARE(state.StreamType, 0);
    QCOMPARE(state.WndKindMask, 0);
    QCOMPARE(state.OpenReturned, 1);

    // The next visit logs it in again.
    m_gui.Clear();
    QVERIFY(Tick());
    QVERIFY(m_gui.WaitFor([&](const MODEL_MESSAGE &m) { return IsDeviceState(m, dev, 0); }));
    QCOMPARE(m_store.Store()->GetDeviceState(dev), int(DEVICE_STATE_ONLINE));
    QVERIFY(Handle(dev) != 0);
    QVERIFY(Model()->RetryQueue().empty());
}

void TestLoginModel::disconnectForUnknownOrZeroHandleChangesNothing()
{
    const long offline = AddDevice("10.0.5.1", kFacA);
    const long online = LoggedIn("10.0.5.2", kFacA);
    QVERIFY(online > 0);
    // Handle 0 is what every device that is not logged in holds; it names no connection.
    Fake(kFacA).fire_disconnect(0);
    Fake(kFacA).fire_disconnect(999);
    // Anything the callbacks had sent would come before this reply.
    QCOMPARE(m_gui.Login(online), 1);
    for (const MODEL_MESSAGE &m : m_gui.Matching(EVT_DEVICE_STATE))
        QCOMPARE(DeviceStateEvent::Decode(m).lostLoginHandle, 0);
    QCOMPARE(m_store.Store()->GetDeviceState(offline), int(DEVICE_STATE_LOGGED_OUT));
    QCOMPARE(m_store.Store()->GetDeviceState(online), int(DEVICE_STATE_ONLINE));
}

void TestLoginModel::modifiedDevice()
{
    const long dev = LoggedIn("10.0.6.1", kFacA);
    QVERIFY(dev > 0);
    const int handle = Handle(dev);
    m_gui.Post(DeviceModifiedNotice{int(dev)});
    QVERIFY(m_gui.WaitFor([&](const MODEL_MESSAGE &m) { return IsDeviceState(m, dev, handle); }));
    QCOMPARE(m_store.Store()->GetDeviceState(dev), int(DEVICE_STATE_RECONNECT));

    // A device that waits in the queue is left to its next attempt.
    const long waiting = AddDevice("10.0.6.2", kFacA);
    QVERIFY(m_gui.QueueForLogin(waiting));
    m_gui.Post(DeviceModifiedNotice{int(waiting)});
    QCOMPARE(m_gui.Login(waiting), 0);
    QTRY_COMPARE(m_gui.Matching(EVT_DEVICE_STATE).size(), 3); // two logins and the modified device
}

void TestLoginModel::logoutsAndDeletion()
{
    const long a = LoggedIn("10.0.7.1", kFacA);
    Fake(kFacB).set_result("Ovrel_LoginDevice", 300);
    const long b = LoggedIn("10.0.7.2", kFacB);
    QVERIFY(a > 0 && b > 0);
    const int handleA = Handle(a);

    // A normal logout.
    m_gui.Clear();
    m_gui.Post(LogoutDeviceNotice{int(a), 0, 0});
    QVERIFY(m_gui.WaitFor([&](const MODEL_MESSAGE &m) { return IsDeviceState(m, a, 0); }));
    QCOMPARE(Fake(kFacA).last_args("Ovrel_Logout"), std::to_string(handleA));
    QCOMPARE(m_store.Store()->GetDeviceState(a), int(DEVICE_STATE_LOGGED_OUT));
    QCOMPARE(Handle(a), 0);
    QVERIFY(Model()->HasAlarmStatus(a));
    // Logged out already: nothing more happens.
    m_gui.Post(LogoutDeviceNotice{int(a), 0, 0});
    QCOMPARE(m_gui.Login(b), 1);
    QCOMPARE(Fake(kFacA).call_count("Ovrel_Logout"), 1);

    // A deleted device: logged out through the library of the factory code it names, its alarm
    // state dropped, so its messages go nowhere.
    m_gui.Post(LogoutDeviceNotice{int(b), kFacB, 300});
    m_gui.Post(DeviceDeletedNotice{int(b)});
    QTRY_VERIFY(!Model()->HasAlarmStatus(b));
    QCOMPARE(Fake(kFacB).last_args("Ovrel_Logout"), std::string("300"));
    QCOMPARE(Fake(kFacB).fire_message(300, ALARM_TYPE_INPUT, "\1", 1), 1);
    QVERIFY(Model()->WaitForMessagesHandled(kWaitMs));

    // A deleted device leaves the queue.
    const long c = AddDevice("10.0.7.3", kFacA);
    QVERIFY(m_gui.QueueForLogin(c));
    m_gui.Post(DeviceDeletedNotice{int(c)});
    QTRY_VERIFY(!HasRetryEntry(Model()->RetryQueue(), c));
    QCOMPARE(m_gui.Login(c), -1);
    QCOMPARE(m_gui.Matching(EVT_DEVICE_ALARM).size(), 0);
}

// Scripts of device messages and clock moves, and the alarm events they must produce, as
// "type:channel:state@second".
//   msg T S   a device message of type T with the state digits S (one per channel)
//   adv N     the clock moves N seconds; an expiry pass follows
//   jump N    the wall clock alone moves N seconds (no expiry pass runs)
void TestLoginModel::alarms_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("events");
    const QString ch31 = QStringLiteral("1") + QString(30, QLatin1Char('0')) + QStringLiteral("1");
    QString wide(40, QLatin1Char('0'));
    wide[2] = QLatin1Char('1');
    wide[35] = QLatin1Char('1');

    QTest::newRow("motion ended early ends 10 s after its start")
        << QStringList{"msg 1 1", "adv 3", "msg 1 0", "adv 6", "adv 1", "adv 5"}
        << QStringList{"1:0:1@0", "1:0:0@10"};
    QTest::newRow("motion ended after its hold ends at once")
        << QStringList{"msg 1 1", "jump 12", "msg 1 0", "adv 1"}
        << QStringList{"1:0:1@0", "1:0:0@12"};
    QTest::newRow("motion the device never ends")
        << QStringList{"msg 1 01", "adv 9", "adv 1", "msg 1 00", "adv 10"}
        << QStringList{"1:1:1@0", "1:1:0@10"};
    QTest::newRow("motion started again while held is the same alarm")
        << QStringList{"msg 1 1", "adv 5", "msg 1 0", "msg 1 1", "adv 5"}
        << QStringList{"1:0:1@0", "1:0:0@10"};
    QTest::newRow("alarm input ends once")
        << QStringList{"msg 0 1", "msg 0 0", "msg 0 0"} << QStringList{"0:0:1@0", "0:0:0@0"};
    QTest::newRow("video loss lasts until the device ends it")
        << QStringList{"msg 3 1", "adv 15", "msg 3 0"} << QStringList{"3:0:1@0", "3:0:0@15"};
    QTest::newRow("video shelter: a new non-zero state is a new start")
        << QStringList{"msg 2 1", "adv 1", "msg 2 2", "adv 12", "msg 2 0"}
        << QStringList{"2:0:1@0", "2:0:1@1", "2:0:0@13"};
    QTest::newRow("channel 31, and channels beyond the length keep their state")
        << QStringList{"msg 5 " + ch31, "msg 5 0"} << QStringList{"5:0:1@0", "5:31:1@0", "5:0:0@0"};
    QTest::newRow("states beyond 32 channels are not alarms")
        << QStringList{"msg 0 " + wide} << QStringList{"0:2:1@0"};
    QTest::newRow("disk full only with one state")
        << QStringList{"msg 4 11", "msg 4 1", "msg 4 11", "msg 4 0"}
        << QStringList{"4:0:1@0", "4:0:0@0"};
    QTest::newRow("a start in the future never expires")
        << QStringList{"msg 1 1", "jump -100", "adv 15"} << QStringList{"1:0:1@0"};
}

void TestLoginModel::alarms()
{
    QFETCH(QStringList, script);
    QFETCH(QStringList, events);
    const long dev = LoggedIn("10.0.8.1", kFacA);
    QVERIFY(dev > 0);
    const int handle = Handle(dev);
    const qint64 start = m_clock->NowSecsSinceEpoch();
    for (const QString &step : script) {
        const QStringList w = step.split(QLatin1Char(' '));
        if (w[0] == QLatin1String("msg")) {
            QByteArray states;
            for (QChar c : w[2])
                states.append(char(c.digitValue()));
            QCOMPARE(Fake(kFacA).fire_message(handle, w[1].toInt(), states.constData(),
                                              int(states.size())),
                     1);
            QVERIFY(Model()->WaitForMessagesHandled(kWaitMs));
        } else if (w[0] == QLatin1String("adv")) {
            const int passes = Model()->ExpiryPassCount();
            m_clock->advanceSecs(w[1].toInt());
            QVERIFY(Model()->WaitForExpiryPasses(passes + 1, kWaitMs));
        } else {
            m_clock->setNow(QDateTime::fromMSecsSinceEpoch(m_clock->NowMSecsSinceEpoch() +
                                                           w[1].toLongLong() * 1000));
        }
    }
    // Everything sent so far reaches the GUI before this reply.
    QCOMPARE(m_gui.Login(dev), 1);
    QStringList seen;
    for (const MODEL_MESSAGE &m : m_gui.Matching(EVT_DEVICE_ALARM)) {
        const DeviceAlarmEvent alarm = DeviceAlarmEvent::Decode(m);
        QCOMPARE(alarm.deviceId, int(dev));
        QCOMPARE(m.source, int(MODULE_LOGIN));
        seen << QStringLiteral("%1:%2:%3@%4")
                    .arg(alarm.alarmType)
                    .arg(alarm.channel)
                    .arg(alarm.state)
                    .arg(alarm.time - start);
    }
    QCOMPARE(seen, events);
}

void TestLoginModel::everyDeviceLoggedOutAtDestruction()
{
    const long a1 = LoggedIn("10.0.9.1", kFacA);
    const long a2 = LoggedIn("10.0.9.2", kFacA);
    Fake(kFacB).set_result("Ovrel_LoginDevice", 500);
    const long b = LoggedIn("10.0.9.3", kFacB);
    const long offline = AddDevice("10.0.9.4", kFacA);
    QVERIFY(a1 > 0 && a2 > 0 && b > 0 && offline > 0);
    // The callbacks were registered on both libraries, disconnection first, with the model.
    for (int fac : {kFacA, kFacB}) {
        const QStringList calls = LoginCallbackCalls(fac);
        QCOMPARE(calls.size(), 2);
        QCOMPARE(Arg(calls[0].toStdString(), 0), QStringLiteral("3"));
        QCOMPARE(Arg(calls[1].toStdString(), 0), QStringLiteral("0"));
        QVERIFY(Arg(calls[1].toStdString(), 2) != QStringLiteral("0"));
    }

    m_gui.Detach();
    m_hub.reset();
    QCOMPARE(Fake(kFacA).call_count("Ovrel_Logout"), 2);
    QCOMPARE(Fake(kFacA).last_args("Ovrel_Logout", 0), std::string("1"));
    QCOMPARE(Fake(kFacA).last_args("Ovrel_Logout", 1), std::string("2"));
    QCOMPARE(Fake(kFacB).call_count("Ovrel_Logout"), 1);
    QCOMPARE(Fake(kFacB).last_args("Ovrel_Logout"), std::string("500"));
    // The callbacks were taken back: nothing reaches a model that is gone.
    for (int fac : {kFacA, kFacB}) {
        const QStringList calls = LoginCallbackCalls(fac);
        QCOMPARE(calls.size(), 4);
        QCOMPARE(calls[2], QStringLiteral("3,0,0"));
        QCOMPARE(calls[3], QStringLiteral("0,0,0"));
    }
    QCOMPARE(Fake(kFacA).fire_disconnect(1), 0);
}

// The libraries call back on their own threads until the very moment the callbacks are taken
// back; a callback already under way must not reach a model that is being destroyed.
void TestLoginModel::callbacksRacingTheModelsEnd()
{
    const long dev = LoggedIn("10.0.10.1", kFacA);
    QVERIFY(dev > 0);
    const int handle = Handle(dev);
    std::atomic<bool> stop{false};
    std::atomic<int> delivered{0};
    std::vector<std::thread> firing;
    for (int t = 0; t < 3; ++t) {
        firing.emplace_back([&, t] {
            const char states[2] = {char(t % 2), 1};
            while (!stop) {
                delivered += Fake(kFacA).fire_message(handle, t % 4, states, 2);
                if (t == 0)
                    delivered += Fake(kFacA).fire_disconnect(handle);
            }
        });
    }
    QTRY_VERIFY(delivered.load() > 20);
    m_gui.Detach();
    m_hub.reset();
    const int atEnd = delivered.load();
    QTest::qWait(20); // the firing threads go on a while after the model is gone
    stop = true;
    for (std::thread &t : firing)
        t.join();
    // Once the model is gone nothing is delivered any more (a call under way may still count).
    QVERIFY(delivered.load() - atEnd <= 3);
}

QTEST_GUILESS_MAIN(TestLoginModel)
#include "tst_login_model.moc"
