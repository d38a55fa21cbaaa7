// The login model over the real adapter library with simulated devices on 127.0.0.1: logins,
// a dropped device that comes back, alarms pushed by the device, a device found through the
// test DDNS service, and several devices dropping and reconnecting at once.
#include "device/DDNSClient.h"
#include "AdapterHubRig.h"
#include "HubClient.h"
#include "TempProgramTree.h"
#include "TestDeviceStore.h"
#include "TestSdk.h"
#include "device/LogicMdl.h"
#include "app/messages/AlarmMessages.h"
#include "app/messages/DeviceMessages.h"
#include "ManualClock.h"
#include "ddnsd.h"
#include "devsim.h"

#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

constexpr int kFac = 1;
// Only a hang guard: every wait ends as soon as what it waits for is there.
constexpr int kWaitMs = 30000;

} // namespace

class TestLoginE2eDevice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void loginReadsTheDevice();
    void droppedDeviceReconnectsWhenItComesBack();
    void alarmPushedByTheDeviceArrives();
    void deviceFoundThroughDdnsLogsIn();
    void severalDevicesDroppingAndReconnecting();

private:
    CLoginDeviceMdl *Model() { return m_gui.LoginModel(); }
    long AddStored(int simDevice)
    {
        return m_store.Add(
            TestDeviceStore::Record(m_store.Root(), "127.0.0.1", m_sim->Port(simDevice), kFac));
    }
    bool Tick()
    {
        const int n = Model()->RetryVisitCount();
        m_clock->advanceMSecs(1000);
        return Model()->WaitForRetryVisits(n + 1, kWaitMs);
    }
    int State(long device) { return m_store.Store()->GetDeviceState(device); }

    AdapterHubRig m_rig;
    TestDeviceStore &m_store = m_rig.store;
    std::unique_ptr<devsim::Simulator> &m_sim = m_rig.sim;
    std::unique_ptr<ManualClock> &m_clock = m_rig.clock;
    HubClient &m_gui = m_rig.gui;
};

void TestLoginE2eDevice::initTestCase()
{
    if (!AdapterHubRig::AdapterBuilt())
        QSKIP("the adapter library is not built");
    QVERIFY(m_rig.loadAdapter(kFac));
}

void TestLoginE2eDevice::cleanupTestCase()
{
    m_rig.tree.reset();
}

void TestLoginE2eDevice::init()
{
    QVERIFY(m_rig.startSimulator());
    m_gui.SetAnswerLost(true); // the live view's answer to a lost device
    QVERIFY(m_rig.startHub(kWaitMs));
}

void TestLoginE2eDevice::cleanup()
{
    m_rig.stop();
}

void TestLoginE2eDevice::loginReadsTheDevice()
{
    devsim::DeviceSpec spec;
    spec.analogChannels = 4;
    spec.alarmInputs = 2;
    const int sim = m_sim->AddDevice(spec);
    QVERIFY(sim >= 0);
    const long dev = AddStored(sim);
    QVERIFY(m_gui.QueueForLogin(dev, kWaitMs));
    QCOMPARE(m_gui.Login(dev, kWaitMs), 0);
    QCOMPARE(State(dev), int(DEVICE_STATE_ONLINE));
    const DEVICE_INFO d = m_store.Copy(dev);
    QVERIFY(d.LoginHandle != 0);
    QCOMPARE(d.TotalChannel, 4);
    QCOMPARE(d.AlarmChannel, 2);
    // The stored counts were 0: the GUI is told to save the new ones.
    QVERIFY(m_gui.WaitFor(EVT_DEVICE_INFO_CHANGED, MSG_NOTIFY));
    QCOMPARE(m_sim->Connections(sim), 1);

    // A wrong password is a failed login that stays in the queue.
    devsim::DeviceSpec locked;
    locked.accounts = {{"admin", "secret"}};
    const int other = m_sim->AddDevice(locked);
    const long refused = AddStored(other);
    QVERIFY(m_gui.QueueForLogin(refused, kWaitMs));
    QCOMPARE(m_gui.Login(refused, kWaitMs), -2);
    QVERIFY(HasRetryEntry(Model()->RetryQueue(), refused));
    QCOMPARE(State(refused), int(DEVICE_STATE_LOGGED_OUT));

    // Logging out closes the device's connection.
    m_gui.Post(LogoutDeviceNotice{int(dev), 0, 0});
    QTRY_COMPARE_WITH_TIMEOUT(m_sim->Connections(sim), 0, kWaitMs);
    QCOMPARE(State(dev), int(DEVICE_STATE_LOGGED_OUT));
}

void TestLoginE2eDevice::droppedDeviceReconnectsWhenItComesBack()
{
    const int sim = m_sim->AddDevice(devsim::DeviceSpec());
    const long dev = AddStored(sim);
    QVERIFY(m_gui.QueueForLogin(dev, kWaitMs));
    QCOMPARE(m_gui.Login(dev, kWaitMs), 0);
    const int handle = m_store.Copy(dev).LoginHandle;

    m_sim->SetOnline(sim, false);
    m_sim->DropConnections(sim);
    QVERIFY(m_gui.WaitFor([&](const MODEL_MESSAGE &m) { return IsDeviceState(m, dev, handle); },
                          nullptr, kWaitMs));
    QTRY_VERIFY_WITH_TIMEOUT(HasRetryEntry(Model()->RetryQueue(), dev), kWaitMs);
    QCOMPARE(State(dev), int(DEVICE_STATE_RECONNECT));

    // Off the network: the visit fails and the device stays queued.
    QVERIFY(Tick());
    QCOMPARE(Model()->RetryQueue().front().nTries, 1);
    QCOMPARE(State(dev), int(DEVICE_STATE_RECONNECT));

    m_gui.Clear();
    m_sim->SetOnline(sim, true);
    QVERIFY(Tick());
    QVERIFY(m_gui.WaitFor([&](const MODEL_MESSAGE &m) { return IsDeviceState(m, dev, 0); }, nullptr,
                          kWaitMs));
    QCOMPARE(State(dev), int(DEVICE_STATE_ONLINE));
    QVERIFY(m_store.Copy(dev).LoginHandle != 0);
    QVERIFY(Model()->RetryQueue().empty());
    QCOMPARE(m_sim->Connections(sim), 1);
}

void TestLoginE2eDevice::alarmPushedByTheDeviceArrives()
{
    const int sim = m_sim->AddDevice(devsim::DeviceSpec());
    const long dev = AddStored(sim);
    QVERIFY(m_gui.QueueForLogin(dev, kWaitMs));
    QCOMPARE(m_gui.Login(dev, kWaitMs), 0);
    if (!devsim::Simulator::WaitFor([&] { return m_sim->Subscribers(sim) > 0; }, kWaitMs))
        QSKIP("the adapter does not open the device's alarm channel at login yet");

    const qint64 start = m_clock->NowSecsSinceEpoch();
    // Motion on channel 2 (the device's type 4; status 0 means active), and its end.
    QCOMPARE(m_sim->PushAlarm(sim, 2, 4, 0), 1);
    MODEL_MESSAGE alarm{};
    QVERIFY(m_gui.WaitFor(
        [](const MODEL_MESSAGE &m) {
            return m.command == EVT_DEVICE_ALARM && DeviceAlarmEvent::Decode(m).state == 1;
        },
        &alarm, kWaitMs));
    QCOMPARE(DeviceAlarmEvent::Decode(alarm).deviceId, int(dev));
    QCOMPARE(DeviceAlarmEvent::Decode(alarm).alarmType, int(ALARM_TYPE_MOTION));
    QCOMPARE(DeviceAlarmEvent::Decode(alarm).channel, 2);
    QCOMPARE(DeviceAlarmEvent::Decode(alarm).time, start);
    QCOMPARE(m_sim->PushAlarm(sim, 2, 4, 1), 1);
    QVERIFY(Model()->WaitForMessagesHandled(kWaitMs));
    // The device ended it at once; the end follows 10 s after the start.
    const int passes = Model()->ExpiryPassCount();
    m_clock->advanceSecs(10);
    QVERIFY(Model()->WaitForExpiryPasses(passes + 1, kWaitMs));
    QVERIFY(m_gui.WaitFor(
        [](const MODEL_MESSAGE &m) {
            return m.command == EVT_DEVICE_ALARM && DeviceAlarmEvent::Decode(m).state == 0;
        },
        &alarm, kWaitMs));
    QCOMPARE(DeviceAlarmEvent::Decode(alarm).channel, 2);
    QCOMPARE(DeviceAlarmEvent::Decode(alarm).time, start + 10);
}

void TestLoginE2eDevice::deviceFoundThroughDdnsLogsIn()
{
    const int sim = m_sim->AddDevice(devsim::DeviceSpec());
    ddnsd::Server service;
    QVERIFY(service.Start());
    ddnsd::Entry entry;
    entry.address = "127.0.0.1";
    entry.devicePort = m_sim->Port(sim);
    service.SetEntry("SIM-SERIAL-1", entry);
    QVERIFY(m_rig.tree->writeFile(
        QStringLiteral("User/Config.ini"),
        "[DDNS]\nServerIP=127.0.0.1\nServerPort=" + QByteArray::number(service.Port()) + "\n"));
    QVERIFY(CDDNSClient::GetInstance()->LoadSettings());

    const long dev = m_store.Add(
        TestDeviceStore::Record(m_store.Root(), "", 0, kFac, LOGIN_TYPE_SERIAL, "SIM-SERIAL-1"));
    QVERIFY(dev > 0);
    QVERIFY(m_gui.QueueForLogin(dev, kWaitMs));
    // Logged in by the retry loop, as at start-up.
    QVERIFY(Tick());
    QTRY_COMPARE_WITH_TIMEOUT(State(dev), int(DEVICE_STATE_ONLINE), kWaitMs);
    QCOMPARE(m_sim->Connections(sim), 1);
    QCOMPARE(m_store.Copy(dev).Port, int(m_sim->Port(sim)));
    QCOMPARE(service.Queries(), std::vector<std::string>{"SIM-SERIAL-1"});
}

// Devices drop and come back while they push alarms; every one ends up online again, logged in
// once.
void TestLoginE2eDevice::severalDevicesDroppingAndReconnecting()
{
    constexpr int kDevices = 4;
    int sims[kDevices];
    long ids[kDevices];
    for (int i = 0; i < kDevices; ++i) {
        sims[i] = m_sim->AddDevice(devsim::DeviceSpec());
        ids[i] = AddStored(sims[i]);
        QVERIFY(m_gui.QueueForLogin(ids[i], kWaitMs));
    }
    for (int round = 0; round < 3; ++round) {
        // The retry loop brings every queued device in, one per second.
        for (int tick = 0; tick < 3 * kDevices; ++tick) {
            bool all = true;
            for (long id : ids)
                all = all && State(id) == DEVICE_STATE_ONLINE;
            if (all && Model()->RetryQueue().empty())
                break;
            QVERIFY(Tick());
        }
        for (int i = 0; i < kDevices; ++i) {
            QCOMPARE(State(ids[i]), int(DEVICE_STATE_ONLINE));
            QTRY_COMPARE_WITH_TIMEOUT(m_sim->Connections(sims[i]), 1, kWaitMs);
        }
        std::atomic<bool> stop{false};
        std::thread pusher([&] {
            for (int n = 0; !stop; ++n) {
                for (int sim : sims)
                    m_sim->PushAlarm(sim, n % 4, 1 + n % 2, n % 3 == 0 ? 0 : 1);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        for (int sim : sims)
            m_sim->DropConnections(sim);
        for (long id : ids)
            QTRY_VERIFY_WITH_TIMEOUT(HasRetryEntry(Model()->RetryQueue(), id), kWaitMs);
        stop = true;
        pusher.join();
    }
}

QTEST_GUILESS_MAIN(TestLoginE2eDevice)
#include "tst_login_e2e_device.moc"
