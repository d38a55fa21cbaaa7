// The configuration and PTZ model over the real adapter library with simulated devices on
// loopback addresses: a PTZ command parked behind a login, presets and a cruise set through the
// model, channel names refreshed, the time sync, a network change over the LAN that reaches
// only the device it names, and a recorder channel put on a decoder output by an alarm link.
#include "AdapterHubRig.h"
#include "HubClient.h"
#include "ManualClock.h"
#include "TempProgramTree.h"
#include "TestDeviceStore.h"
#include "TestSdk.h"
#include "device/LogicMdl.h"
#include "app/messages/ConfigureMessages.h"
#include "app/messages/DeviceConfigMessages.h"
#include "devsim.h"
#include "kestrin.h"
#include "kestrin_config.h"
#include "kestrin_wire.h"

#include <QtTest>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Sends requests through the hub as the GUI would and checks them at up to three places: the
// reply, the data store and what the simulated device received or stored. The adapter is loaded
// once for the whole run under the factory code kFac, while init() starts a simulator and a hub
// for each test. Tests that need a stored device online mostly call Online(), which adds the
// record, queues it and logs in. After Request() the results can be read at once, because the
// reply was waited for; after Post() a test waits for an event or polls the simulator.
constexpr int kFac = 1;
// Only a hang guard: every wait ends as soon as what it waits for is there.
constexpr int kWaitMs = 30000;
// A LAN search waits the library's full search time (and a loaded machine more).
constexpr int kSearchEndMs = 60000;

// Counts the messages of one type that a device has received; a negative command takes them
// whatever their command is. Comparing the count with 1 shows that a message came, and that it
// came once.
int Received(const devsim::Simulator &sim, int device, kestrin::Msg type, int command = -1)
{
    const auto all = sim.ReceivedMessages(device);
    return int(std::count_if(all.begin(), all.end(), [&](const devsim::Received &r) {
        return r.type == static_cast<uint16_t>(type) && (command < 0 || r.command == command);
    }));
}

} // namespace

class TestConfigureE2eDevice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void ptzForLoggedOutDeviceRunsOnceAfterTheLogin();
    void presetsAndCruiseReachTheDevice();
    void channelNamesRefresh();
    void timeSyncReachesTheDevice();
    void networkChangeOverTheLanReachesOnlyItsDevice();
    void networkChangeThroughAShortLogin();
    void wallLinkNamesTheChannelAndItsProtocol();

private:
    long AddStored(int simDevice, const char *address = "127.0.0.1")
    {
        return m_store.Add(
            TestDeviceStore::Record(m_store.Root(), address, m_sim->Port(simDevice), kFac));
    }
    long Online(int simDevice)
    {
        const long dev = AddStored(simDevice);
        if (!m_gui.QueueForLogin(dev, kWaitMs) || m_gui.Login(dev, kWaitMs) != 0)
            return 0;
        return dev;
    }

    // Must stay above the references below: members are initialised in this order, and these bind
    // to parts of the rig.
    AdapterHubRig m_rig;
    TestDeviceStore &m_store = m_rig.store;
    // A reference to the pointer and not to the simulator, so it follows when the rig fills or
    // replaces it for a test.
    std::unique_ptr<devsim::Simulator> &m_sim = m_rig.sim;
    std::unique_ptr<ManualClock> &m_clock = m_rig.clock;
    HubClient &m_gui = m_rig.gui;
};

void TestConfigureE2eDevice::initTestCase()
{
    if (!AdapterHubRig::AdapterBuilt())
        QSKIP("the adapter library is not built");
    QVERIFY(m_rig.loadAdapter(kFac));
}

void TestConfigureE2eDevice::cleanupTestCase()
{
    m_rig.tree.reset();
}

void TestConfigureE2eDevice::init()
{
    // The simulator starts first because the LAN target below is asked from it, and the hub starts
    // last, when the variable is set.
    QVERIFY(m_rig.startSimulator());
    // LAN datagrams go to the simulator only.
    qputenv("KESTRIN_LAN_TARGETS", QByteArray::fromStdString(m_sim->LanTarget()));
    // The login model's retry loop stands still: logins happen when the test asks for them.
    QVERIFY(m_rig.startHub(kWaitMs));
}

void TestConfigureE2eDevice::cleanup()
{
    m_rig.stop();
}

void TestConfigureE2eDevice::ptzForLoggedOutDeviceRunsOnceAfterTheLogin()
{
    const int sim = m_sim->AddDevice(devsim::DeviceSpec());
    QVERIFY(sim >= 0);
    const long dev = AddStored(sim);
    // Brings the device to the logged-out state, checked next, without a login; the PTZ request
    // then has to cause it.
    QVERIFY(m_gui.QueueForLogin(dev, kWaitMs));
    QCOMPARE(m_store.Store()->GetDeviceState(dev), int(DEVICE_STATE_LOGGED_OUT));

    PtzControlRequest goTo;
    goTo.deviceId = int(dev);
    goTo.channel = 1;
    goTo.code = 11; // go to preset
    goTo.value = 5;
    // The reply comes after the login and the command, so the state and the simulator can be read
    // without another wait.
    QCOMPARE(m_gui.Request(goTo, kWaitMs), 0);
    QCOMPARE(m_store.Store()->GetDeviceState(dev), int(DEVICE_STATE_ONLINE));
    QCOMPARE(m_sim->Ptz(sim, 1).lastPreset, 5);
    // One message and not two: the parked command is not repeated after the login.
    QCOMPARE(Received(*m_sim, sim, kestrin::Msg::Ptz), 1);
}

void TestConfigureE2eDevice::presetsAndCruiseReachTheDevice()
{
    const int sim = m_sim->AddDevice(devsim::DeviceSpec());
    const long dev = Online(sim);
    QVERIFY(dev > 0);
    const std::string key = MakeChannelKey(dev, 0);

    PtzAddPointRequest preset;
    preset.target.deviceId = int(dev);
    preset.preset = 5;
    preset.name = "Door";
    QCOMPARE(m_gui.Request(preset.Encode(), kWaitMs), 0);
    // The request is used again with its name, so preset 6 is called Door too.
    preset.preset = 6;
    QCOMPARE(m_gui.Request(preset.Encode(), kWaitMs), 0);
    PtzAddTracePointRequest point;
    point.target.deviceId = int(dev);
    point.cruise = 1;
    point.preset = 5;
    QCOMPARE(m_gui.Request(point.Encode(), kWaitMs), 0);
    point.preset = 6;
    QCOMPARE(m_gui.Request(point.Encode(), kWaitMs), 0);

    devsim::Simulator::PtzState ptz = m_sim->Ptz(sim, 0);
    QCOMPARE(ptz.presets, (std::vector<int>{5, 6}));
    QCOMPARE(ptz.tourPoints, (std::vector<std::pair<int, int>>{{1, 5}, {1, 6}}));
    PTZ_PRESET_POINT cached{};
    QVERIFY(m_store.Store()->FindPtzPreset(key, 5, &cached));
    QCOMPARE(QByteArray(cached.name), QByteArray("Door"));
    std::vector<PTZ_PRESET_POINT> points;
    QCOMPARE(m_store.Store()->GetPtzCruisePointList(key, 1, &points), 2);

    // Deleting a preset takes it out of the cruise in the cache as on the device.
    PtzDelPointRequest remove;
    remove.target.deviceId = int(dev);
    remove.preset = 5;
    QCOMPARE(m_gui.Request(remove.Encode(), kWaitMs), 0);
    QCOMPARE(m_sim->Ptz(sim, 0).presets, (std::vector<int>{6}));
    QVERIFY(!m_store.Store()->FindPtzPreset(key, 5, &cached));
    QCOMPARE(m_store.Store()->GetPtzCruisePointList(key, 1, &points), 1);

    // A command the device refuses changes nothing in the cache.
    preset.preset = 0;
    QCOMPARE(m_gui.Request(preset.Encode(), kWaitMs), -1);
    QVERIFY(!m_store.Store()->FindPtzPreset(key, 0, &cached));
}

void TestConfigureE2eDevice::channelNamesRefresh()
{
    const int sim = m_sim->AddDevice(devsim::DeviceSpec());
    const long dev = Online(sim);
    QVERIFY(dev > 0);
    // One block of 64-byte names, one per channel; the zeros end the short texts. Channel 0 starts
    // at byte 0 and channel 1 at byte 64.
    std::vector<uint8_t> names(KESTRIN_CFG_CHANNELS * 64, 0);
    std::strcpy(reinterpret_cast<char *>(names.data()), "Gate");
    std::strcpy(reinterpret_cast<char *>(names.data()) + 64, "Yard");
    m_sim->StoreConfig(sim, KESTRIN_CFG_CHANNEL_NAMES, -1, names);

    QCOMPARE(m_gui.Request(RefreshChannelInfoRequest{int(dev)}.Encode(), kWaitMs), 0);
    // Read right after the reply, so the model must have put the names in the store before it
    // answers.
    QCOMPARE(m_store.Store()->GetChannelName(dev, 0), QStringLiteral("Gate"));
    QCOMPARE(m_store.Store()->GetChannelName(dev, 1), QStringLiteral("Yard"));
}

void TestConfigureE2eDevice::timeSyncReachesTheDevice()
{
    const int sim = m_sim->AddDevice(devsim::DeviceSpec());
    const long dev = Online(sim);
    QVERIFY(dev > 0);
    m_sim->ClearReceived(sim);
    // A notice brings no reply, so the next line polls the simulator until the message is there.
    m_gui.Post(SyncDeviceTimeNotice{int(dev)}.Encode());
    QTRY_COMPARE_WITH_TIMEOUT(Received(*m_sim, sim, kestrin::Msg::SetConfig), 1, kWaitMs);
    // Asked as a request, the reply says whether the device took the time.
    QCOMPARE(m_gui.Request(SyncDeviceTimeRequest{int(dev)}.Encode(), kWaitMs), 0);
    // The device now refuses the setting but still receives it, so the count ends at 3: the
    // notice, the accepted request and the refused one.
    m_sim->SetConfigResult(sim, 45, KESTRIN_ERR_REFUSED);
    QCOMPARE(m_gui.Request(SyncDeviceTimeRequest{int(dev)}.Encode(), kWaitMs), -1);
    QCOMPARE(Received(*m_sim, sim, kestrin::Msg::SetConfig), 3);
}

void TestConfigureE2eDevice::networkChangeOverTheLanReachesOnlyItsDevice()
{
    // Neither device is put in the store by the test; the LAN search is what finds them, and the
    // different addresses tell them apart.
    devsim::DeviceSpec a;
    a.address = "127.0.0.2";
    devsim::DeviceSpec b;
    b.address = "127.0.0.3";
    const int simA = m_sim->AddDevice(a);
    const int simB = m_sim->AddDevice(b);
    QVERIFY(simA >= 0 && simB >= 0);

    m_gui.Post(SearchDevicesNotice().Encode());
    MODEL_MESSAGE end{};
    QVERIFY(m_gui.WaitEvent(
        EVT_SEARCH_RESULT, &end,
        [](const MODEL_MESSAGE &m) { return SearchResultEvent::Decode(m).factory == kFac; },
        kSearchEndMs));
    QCOMPARE(end.result, 0);
    // The address in the structure is the search key; the call fills in the rest, such as port,
    // mac and netConfig.
    DEVICE_SEARCH_INFO found{};
    std::strcpy(found.ip, "127.0.0.2");
    QCOMPARE(m_store.Store()->GetSearchDeviceByIp(&found), 0);
    QCOMPARE(found.port, int(m_sim->Port(simA)));
    QCOMPARE(QByteArray(found.mac), QByteArray::fromStdString(m_sim->Mac(simA)));

    // Starts from the settings the search found, so the port is all that changes.
    Zelm_CONFIG_NET_COMMON changed = found.netConfig;
    changed.port = 9100;
    LOGININFO login{};
    login.DevFac = kFac;
    std::strcpy(login.address, found.ip);
    // The old port, since the device has not been told of 9100 yet when the request goes out.
    login.port = found.port;
    SetConfigOverNetRequest overNet;
    overNet.network = changed;
    overNet.login = login;
    m_sim->ClearReceived(simA);
    m_sim->ClearReceived(simB);
    QCOMPARE(m_gui.Request(overNet.Encode(), kSearchEndMs), 0);

    QCOMPARE(Received(*m_sim, simA, kestrin::Msg::NetConfigSet), 1);
    QCOMPARE(Received(*m_sim, simB, kestrin::Msg::NetConfigSet), 0);
    std::vector<uint8_t> stored;
    QVERIFY(m_sim->StoredConfig(simA, KESTRIN_CFG_NET, -1, &stored));
    QCOMPARE(stored.size(), sizeof changed);
    Zelm_CONFIG_NET_COMMON now;
    std::memcpy(&now, stored.data(), sizeof now);
    QCOMPARE(now.port, 9100);
    // The second device has no stored network record at all, not just an unchanged one.
    QVERIFY(!m_sim->StoredConfig(simB, KESTRIN_CFG_NET, -1, &stored));
}

void TestConfigureE2eDevice::networkChangeThroughAShortLogin()
{
    // The test does not add the device to the store, so the request itself carries the login data.
    const int sim = m_sim->AddDevice(devsim::DeviceSpec());
    QVERIFY(sim >= 0);
    LOGININFO login{};
    login.DevFac = kFac;
    std::strcpy(login.address, "127.0.0.1");
    login.port = m_sim->Port(sim);
    std::strcpy(login.user, "admin");
    Zelm_NET_CONFIGURE network{};
    std::strcpy(network.ip, "127.0.0.1");
    std::strcpy(network.mask, "255.0.0.0");
    std::strcpy(network.gateway, "127.0.0.254");
    network.port = 9200;
    ChangeDeviceNetRequest change;
    change.network = network;
    change.login = login;
    QCOMPARE(m_gui.Request(change.Encode(), kWaitMs), 0);

    std::vector<uint8_t> stored;
    QVERIFY(m_sim->StoredConfig(sim, KESTRIN_CFG_NET, -1, &stored));
    // The request has a Zelm_NET_CONFIGURE while the device stores a Zelm_CONFIG_NET_COMMON, so
    // the port also shows that the settings were converted on the way.
    Zelm_CONFIG_NET_COMMON now;
    QCOMPARE(stored.size(), sizeof now);
    std::memcpy(&now, stored.data(), sizeof now);
    QCOMPARE(now.port, 9200);
    // The model's own login ends with the change.
    QTRY_COMPARE_WITH_TIMEOUT(m_sim->Connections(sim), 0, kWaitMs);

    // A refused login changes nothing.
    std::strcpy(login.password, "wrong");
    // change holds copies, so the login and the network settings have to be assigned again after
    // they are edited.
    change.login = login;
    network.port = 9300;
    change.network = network;
    QCOMPARE(m_gui.Request(change.Encode(), kWaitMs), -1);
    QVERIFY(m_sim->StoredConfig(sim, KESTRIN_CFG_NET, -1, &stored));
    std::memcpy(&now, stored.data(), sizeof now);
    QCOMPARE(now.port, 9200);
}

void TestConfigureE2eDevice::wallLinkNamesTheChannelAndItsProtocol()
{
    devsim::DeviceSpec decoderSpec;
    decoderSpec.kind = KESTRIN_KIND_NVR;
    decoderSpec.analogChannels = 0;
    decoderSpec.digitalChannels = 4;
    devsim::DeviceSpec recorderSpec;
    recorderSpec.address = "127.0.0.2";
    recorderSpec.channelNames = {"Lobby", "Front Door"};
    const int simDecoder = m_sim->AddDevice(decoderSpec);
    const int simRecorder = m_sim->AddDevice(recorderSpec);
    QVERIFY(simDecoder >= 0 && simRecorder >= 0);
    const long decoder = Online(simDecoder);
    const long recorder = m_store.Add(
        TestDeviceStore::Record(m_store.Root(), "127.0.0.2", m_sim->Port(simRecorder), kFac));
    QVERIFY(decoder > 0 && recorder > 0);
    QVERIFY(m_gui.QueueForLogin(recorder, kWaitMs));
    QCOMPARE(m_gui.Login(recorder, kWaitMs), 0);
    // Puts the recorder's channel names in the store; the link request itself carries none.
    QCOMPARE(m_gui.Request(RefreshChannelInfoRequest{int(recorder)}.Encode(), kWaitMs), 0);

    // The decoder's output 2 shows its own "Camera 02" to begin with; the alarm puts the
    // recorder's channel 2 there.
    LinkWallChannelRequest link;
    link.decoderId = int(decoder);
    // Channels count from 0 here: 1 is output 2 on the decoder, and 1 in sourceChannel is Front
    // Door, the second name in recorderSpec.
    link.decoderChannel = 1;
    link.sourceId = int(recorder);
    link.sourceChannel = 1;
    // This request answers 1 when it has worked, where the others in these tests answer 0.
    QCOMPARE(m_gui.Request(link.Encode(), kWaitMs), 1);

    std::vector<uint8_t> whole;
    QVERIFY(m_sim->StoredConfig(simDecoder, KESTRIN_CFG_TOUR, -1, &whole));
    NET_CFG_TOUR output;
    // The block holds one NET_CFG_TOUR per output; output 2 is the second, so it starts sizeof
    // output bytes in and two records must be there.
    QVERIFY(whole.size() >= 2 * sizeof output);
    std::memcpy(&output, whole.data() + sizeof output, sizeof output);
    QCOMPARE(output.enabled, 1);
    QCOMPARE(output.mode, 0);
    QCOMPARE(output.value12, 0);
    const NET_CFG_TOUR_SOURCE &shown = output.sources[0];
    QCOMPARE(int(shown.enabled), 1);
    QCOMPARE(QByteArray(shown.name), QByteArray("Front Door"));
    QCOMPARE(QByteArray(shown.address), QByteArray("127.0.0.2"));
    QCOMPARE(shown.port, int(m_sim->Port(simRecorder)));
    QCOMPARE(shown.channel, 1);
    // A device of the program's own store: the decoder speaks the vendor's own protocol to it.
    QCOMPARE(shown.protocol, int(KESTRIN_TOUR_PROTOCOL_NATIVE));
    QCOMPARE(int(shown.presetEnabled), 0);
}

QTEST_GUILESS_MAIN(TestConfigureE2eDevice)
#include "tst_configure_e2e_device.moc"
