// The adapter and its vendor layer against simulated devices on 127.0.0.1.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "DeviceSession.h"
#include "OvrelSDK.h"
#include "devsim.h"
#include "kestrin.h"
#include "kestrin_wire.h"

namespace {

using devsim::Simulator;

// How long a step waits for the device: only a hang guard, generous for a loaded machine under a
// sanitizer.
constexpr int kWait = 30000;

// Gathers what the two callbacks report. The callbacks append while the test thread polls, so
// every access from a callback or a counter goes through the lock.
struct Events
{
    std::mutex lock;
    // One entry per loss, in the order {login, a, b} of OnDisconnect. The tests read [0] as the
    // lost handle and [1] as the reason, for example KESTRIN_ERR_TIMEOUT.
    std::vector<std::vector<int>> disconnects;
    struct Message
    {
        int login;
        int type;
        // The state bytes as delivered, indexed by channel: 1 while the alarm is on, 0 once it is
        // off.
        std::vector<uint8_t> row;
    };
    std::vector<Message> messages;
    // Takes the lock itself, and std::mutex is not recursive, so code that already holds it must
    // read the vector's size directly.
    size_t DisconnectCount()
    {
        std::lock_guard<std::mutex> g(lock);
        return disconnects.size();
    }
    size_t MessageCount()
    {
        std::lock_guard<std::mutex> g(lock);
        return messages.size();
    }
};
// The way from the plain callback functions to the running test's Events. The callbacks don't
// check it for null, so it is set before they are registered and cleared only after they are
// removed and the SDK is down.
Events *g_events = nullptr;

void OnDisconnect(int login, int a, int b, void *)
{
    std::lock_guard<std::mutex> g(g_events->lock);
    g_events->disconnects.push_back({login, a, b});
}

void OnMessage(int login, int type, const char *states, int length, void *)
{
    std::lock_guard<std::mutex> g(g_events->lock);
    // The bytes are copied, so a test can inspect them long after the callback has returned.
    g_events->messages.push_back({login, type, std::vector<uint8_t>(states, states + length)});
}

// Gives each test its own simulator, initialised SDK and event record. The order matters: the
// simulator has to run before its targets can be put into the environment, and the environment has
// to be complete before the SDK is initialised.
class DeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Short enough for a silent device to be found within seconds, long enough that a loaded
        // machine does not miss the three heartbeat answers in a row that end a login.
        ::setenv("KESTRIN_HEARTBEAT_MS", "500", 1);
        g_events = &m_events;
        ASSERT_TRUE(m_sim.Start());
        ::setenv("KESTRIN_LAN_TARGETS", m_sim.LanTarget().c_str(), 1);
        ::setenv("KESTRIN_DIRECTORY", m_sim.DirectoryTarget().c_str(), 1);
        ASSERT_TRUE(Ovrel_InitSDK(3));
        // Slot 3 carries disconnections and slot 0 device messages. The functions pass through
        // void pointers, so the compiler cannot check their signatures; a change to either
        // parameter list must be matched by hand to what the SDK calls.
        Ovrel_SetMessageCallback(3, reinterpret_cast<void *>(&OnDisconnect), nullptr);
        Ovrel_SetMessageCallback(0, reinterpret_cast<void *>(&OnMessage), nullptr);
    }
    void TearDown() override
    {
        // Taken down from the top: callbacks first, then the SDK, then the simulator. Stopping the
        // simulator earlier would look like lost devices to logins still open and could add
        // disconnections.
        Ovrel_SetMessageCallback(3, nullptr, nullptr);
        Ovrel_SetMessageCallback(0, nullptr, nullptr);
        Ovrel_UnInitSDK();
        m_sim.Stop();
        g_events = nullptr;
    }
    // Uses EXPECT because the fatal ASSERT macros only work in functions returning void; a failed
    // add is recorded and the negative id still goes back to the caller.
    int AddDevice(devsim::DeviceSpec spec = devsim::DeviceSpec())
    {
        int id = m_sim.AddDevice(spec);
        EXPECT_GE(id, 0);
        return id;
    }
    // Returns the login handle, or 0 on failure. The default name and password match the account
    // of a default DeviceSpec, so most tests call it with the device alone. Without an out
    // argument the description goes into a local that is thrown away.
    int Login(int dev, const char *user = "admin", const char *password = "",
              DEVICE_LOGIN_RESULT *out = nullptr)
    {
        DEVICE_LOGIN_RESULT r{};
        int h = Ovrel_LoginDevice("127.0.0.1", m_sim.Port(dev), user, password, out ? out : &r, 0);
        return h;
    }
    Simulator m_sim;
    Events m_events;
};

// The first five fields configure the simulated device and the last two are the expected answers.
// The cases are initialised by position, so a new field must not be slipped in between without
// changing each of them.
struct DescriptionCase
{
    int kind;
    int analog;
    int digital;
    int ext;
    const char *model;
    int devType;
    // Not simply a copy of ext: the DVR with 3 extension channels expects 3, but the NVR with 8
    // digital and 3 extension channels expects 8, its digital count.
    int countC;
};

class LoginDescription : public DeviceTest, public ::testing::WithParamInterface<DescriptionCase>
{};

TEST_P(LoginDescription, FillsTheResultFromTheDevice)
{
    const DescriptionCase &c = GetParam();
    devsim::DeviceSpec spec;
    spec.kind = c.kind;
    spec.analogChannels = c.analog;
    spec.digitalChannels = c.digital;
    spec.extChannels = c.ext;
    spec.alarmInputs = 6;
    spec.alarmOutputs = 2;
    spec.talkChannels = 1;
    spec.model = c.model;
    spec.accounts = {{"admin", "s3cret"}};
    int dev = AddDevice(spec);
    DEVICE_LOGIN_RESULT r;
    std::memset(&r, 0, sizeof r);
    // Three fields get recognisable values before the login, so that the checks below can tell
    // "left alone" from "set to zero".
    r.reserved = 77;
    r.byte32 = 0xA5;
    r.byte33 = 0x5A;
    int h = Login(dev, "admin", "s3cret", &r);
    ASSERT_NE(h, 0);
    // The total covers both sorts of channel: the HVR case with 4 analog and 4 digital channels
    // expects 8 here and 4 in digitChannel.
    EXPECT_EQ(r.totalChannel, c.analog + c.digital);
    EXPECT_EQ(r.digitChannel, c.digital);
    EXPECT_EQ(r.alarmChannel, 6);
    EXPECT_EQ(r.countB, 2);
    EXPECT_EQ(r.countC, c.countC);
    EXPECT_EQ(r.countD, 1);
    // The type follows the kind with two exceptions among the cases: an MVR is reported as
    // DEVICE_TYPE_DVR, and the NVR whose model is "X-Qeb-200" as DEVICE_TYPE_QEB, so the model
    // text can override the kind.
    EXPECT_EQ(r.devType, c.devType);
    EXPECT_EQ(r.reserved, 77);
    EXPECT_EQ(r.byte32, 0xA5);
    EXPECT_EQ(r.byte33, 0x5A);
    // The login opened the alarm subscription.
    EXPECT_TRUE(Simulator::WaitFor([&] { return m_sim.Subscribers(dev) == 1; }, kWait));
    EXPECT_TRUE(Ovrel_Logout(h));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LoginDescription,
    ::testing::Values(DescriptionCase{KESTRIN_KIND_DVR, 4, 0, 3, "SIM-DVR", DEVICE_TYPE_DVR, 3},
                      DescriptionCase{KESTRIN_KIND_NVR, 0, 8, 3, "SIM-NVR", DEVICE_TYPE_NVR, 8},
                      DescriptionCase{KESTRIN_KIND_IPC, 1, 0, 0, "SIM-IPC", DEVICE_TYPE_IPC, 0},
                      DescriptionCase{KESTRIN_KIND_HVR, 4, 4, 0, "SIM-HVR", DEVICE_TYPE_HVR, 0},
                      DescriptionCase{KESTRIN_KIND_MVR, 2, 0, 0, "SIM-MVR", DEVICE_TYPE_DVR, 0},
                      DescriptionCase{KESTRIN_KIND_NVR, 0, 4, 0, "X-Qeb-200", DEVICE_TYPE_QEB, 4}));

// A count of 255 from the device means "unknown". The login still succeeds, but the fields that
// depend on it keep what the caller had put there.
TEST_F(DeviceTest, UnknownCountsLeaveTheCallersValues)
{
    devsim::DeviceSpec spec;
    spec.analogChannels = 255;
    spec.alarmInputs = 255;
    int dev = AddDevice(spec);
    DEVICE_LOGIN_RESULT r{};
    // Three different values, so that a field written from the wrong source would show.
    // digitChannel is expected to stay as well, although only the analog count is unknown.
    r.totalChannel = 11;
    r.digitChannel = 12;
    r.alarmChannel = 13;
    ASSERT_NE(Login(dev, "admin", "", &r), 0);
    EXPECT_EQ(r.totalChannel, 11);
    EXPECT_EQ(r.digitChannel, 12);
    EXPECT_EQ(r.alarmChannel, 13);
}

// The credentials and device state of one refused login, with the vendor error it must give. The
// last two cases use the right password, so their refusal can only come from the lock or the
// fault.
struct RefusalCase
{
    const char *name;
    const char *user;
    const char *password;
    bool locked;
    bool refuse;
    int error;
};

class LoginRefusal : public DeviceTest, public ::testing::WithParamInterface<RefusalCase>
{};

// Each refusal is tried twice. The adapter's login only returns 0, so the same attempt is repeated
// directly at the vendor layer, which reports the reason both through its error argument and
// through Kestrin_GetLastError.
TEST_P(LoginRefusal, FailsWithTheVendorError)
{
    const RefusalCase &c = GetParam();
    devsim::DeviceSpec spec;
    spec.accounts = {{"admin", "right"}};
    int dev = AddDevice(spec);
    m_sim.SetLocked(dev, c.locked);
    if (c.refuse)
        m_sim.SetFault(dev, devsim::Fault::RefuseLogin);
    DEVICE_LOGIN_RESULT r{};
    // A value no login would produce, so that any write to the result on the failure path is
    // noticed.
    r.totalChannel = -7;
    EXPECT_EQ(Ovrel_LoginDevice("127.0.0.1", m_sim.Port(dev), c.user, c.password, &r, 0), 0);
    EXPECT_EQ(r.totalChannel, -7) << "nothing written on failure";
    int error = 0;
    NET_DEVICE_INFO info{};
    EXPECT_EQ(
        Kestrin_Login("127.0.0.1", m_sim.Port(dev), c.user, c.password, &info, 0, &error, 0, 0), 0);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(Kestrin_GetLastError(), c.error);
    // Two logins have failed by now; neither may leave a connection open at the device.
    EXPECT_EQ(m_sim.Connections(dev), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Device, LoginRefusal,
    ::testing::Values(
        RefusalCase{"wrong password", "admin", "wrong", false, false, KESTRIN_ERR_PASSWORD},
        RefusalCase{"empty password", "admin", "", false, false, KESTRIN_ERR_PASSWORD},
        RefusalCase{"unknown user", "guest", "right", false, false, KESTRIN_ERR_USER},
        RefusalCase{"locked", "admin", "right", true, false, KESTRIN_ERR_LOCKED},
        RefusalCase{"refused", "admin", "right", false, true, KESTRIN_ERR_REFUSED}));

TEST_F(DeviceTest, PasswordNeverCrossesTheWire)
{
    devsim::DeviceSpec spec;
    spec.accounts = {{"admin", "VeryDistinctivePassword"}};
    int dev = AddDevice(spec);
    ASSERT_NE(Login(dev, "admin", "VeryDistinctivePassword"), 0);
    for (const auto &r : m_sim.ReceivedMessages(dev)) {
        // Built from the whole byte range, not from a C string, so a zero byte inside a binary
        // body does not end the search early. Looking for just a part of the password also catches
        // a truncated copy.
        std::string body(r.body.begin(), r.body.end());
        EXPECT_EQ(body.find("VeryDistinctive"), std::string::npos);
    }
}

TEST_F(DeviceTest, PushedAlarmsReachTheMessageCallback)
{
    int dev = AddDevice();
    int h = Login(dev);
    ASSERT_NE(h, 0);
    // The subscription is opened by the login but reaches the device in its own time. An alarm
    // pushed before it arrives would have no subscriber, and the pushes below each expect to reach
    // one.
    ASSERT_TRUE(Simulator::WaitFor([&] { return m_sim.Subscribers(dev) == 1; }, kWait));
    EXPECT_EQ(m_sim.PushAlarm(dev, 2, 4, 0), 1); // motion on, channel 2
    EXPECT_EQ(m_sim.PushAlarm(dev, 1, 5, 0), 1); // video loss on, channel 1
    EXPECT_EQ(m_sim.PushAlarm(dev, 2, 4, 1), 1); // motion off
    EXPECT_EQ(m_sim.PushAlarm(dev, 0, 3, 0), 1); // no row: dropped by the adapter
    ASSERT_TRUE(Simulator::WaitFor([&] { return m_events.MessageCount() >= 3; }, kWait));
    // Leaves time for a fourth message to turn up. Without the pause the exact count below could
    // pass before the alarm that should be dropped had been handled.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Held to the end of the test, which is why the next line reads the vector itself instead of
    // calling MessageCount.
    std::lock_guard<std::mutex> g(m_events.lock);
    ASSERT_EQ(m_events.messages.size(), 3u);
    EXPECT_EQ(m_events.messages[0].login, h);
    EXPECT_EQ(m_events.messages[0].type, DEVICE_MESSAGE_MOTION);
    // The row is indexed by channel, so the alarm on channel 2 sets element 2. The third push ends
    // in 1 instead of 0, meaning the alarm has stopped, and the same element is then 0.
    EXPECT_EQ(m_events.messages[0].row[2], 1);
    EXPECT_EQ(m_events.messages[1].type, DEVICE_MESSAGE_VIDEO_LOSS);
    EXPECT_EQ(m_events.messages[1].row[1], 1);
    EXPECT_EQ(m_events.messages[2].type, DEVICE_MESSAGE_MOTION);
    EXPECT_EQ(m_events.messages[2].row[2], 0);
}

// The device closes the connection while the login is in use. The loss must be reported once with
// the login's handle, and neither later heartbeats nor the logout may report it again.
TEST_F(DeviceTest, DroppedDeviceFiresDisconnectExactlyOnce)
{
    int dev = AddDevice();
    int h = Login(dev);
    ASSERT_NE(h, 0);
    m_sim.DropConnections(dev);
    ASSERT_TRUE(Simulator::WaitFor([&] { return m_events.DisconnectCount() == 1; }, kWait));
    // Several heartbeat periods later there is still just the one.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(m_events.DisconnectCount(), 1u);
    EXPECT_EQ(m_events.disconnects[0][0], h);
    // Calls on the lost handle fail cleanly; the logout after a loss reports no disconnect.
    uint8_t buf[516];
    EXPECT_FALSE(Ovrel_GetDevConfig(h, 111, -1, nullptr, buf, 500, 0, false));
    Ovrel_Logout(h);
    EXPECT_EQ(m_events.DisconnectCount(), 1u);
}

// Here the device merely stops answering, so the missing heartbeat answers are what reveal the
// loss. With a 500 ms period and three misses needed, that takes some seconds at most on an idle
// machine.
TEST_F(DeviceTest, SilentDeviceIsFoundByTheHeartbeat)
{
    int dev = AddDevice();
    int h = Login(dev);
    ASSERT_NE(h, 0);
    m_sim.SetFault(dev, devsim::Fault::StopAnswering);
    ASSERT_TRUE(Simulator::WaitFor([&] { return m_events.DisconnectCount() == 1; }, kWait));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(m_events.DisconnectCount(), 1u);
    // The second value is the reason. Silence gives a timeout, whereas a malformed stream gives
    // KESTRIN_ERR_PROTOCOL, as in the oversized frame test.
    EXPECT_EQ(m_events.disconnects[0][1], KESTRIN_ERR_TIMEOUT);
}

// The counterpart of the silent device: the pause is about twice the time that three missed
// heartbeats would need to end the login, and nothing may be reported in it.
TEST_F(DeviceTest, HeartbeatsKeepAQuietLoginAlive)
{
    int dev = AddDevice();
    ASSERT_NE(Login(dev), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(3000)); // six heartbeat periods
    EXPECT_EQ(m_events.DisconnectCount(), 0u);
    EXPECT_EQ(m_sim.Connections(dev), 1);
}

// Works without the fixture because the simulator needs its own options and the vendor layer is
// used directly. It therefore has to set the heartbeat period, initialise the layer and clean it
// up itself.
TEST(DeviceSide, QuietClientIsDroppedAndAHeartbeatingOneIsKept)
{
    // The device drops a client that sent nothing for three seconds; the vendor layer's login
    // beats every half second, so that a loaded machine never leaves it quiet that long.
    devsim::Options options;
    options.clientTimeoutMs = 3000;
    Simulator sim(options);
    ASSERT_TRUE(sim.Start());
    int dev = sim.AddDevice(devsim::DeviceSpec());
    ASSERT_GE(dev, 0);

    // A client that logs in by hand and then says nothing.
    int fd = kestrin::ConnectTcp("127.0.0.1", sim.Port(dev), kWait);
    ASSERT_GE(fd, 0);
    kestrin::FrameHeader h;
    std::vector<uint8_t> nonce, reply;
    // The device speaks first: its opening frame carries a random nonce that the login digest is
    // computed over, so the request cannot be built before this frame is read.
    ASSERT_TRUE(kestrin::RecvFrame(fd, &h, &nonce, kWait));
    ASSERT_EQ(nonce.size(), kestrin::kNonceSize);
    auto digest = kestrin::LoginDigest(nonce.data(), "admin", "");
    kestrin::Writer w;
    // The body must keep this order of name, digest and two 32-bit integers, since it is sent as a
    // plain run of fields. The password itself is not among them.
    w.Str("admin").Bytes(digest.data(), digest.size()).I32(0).I32(0);
    ASSERT_TRUE(kestrin::SendFrame(fd, kestrin::Msg::LoginRequest, 1, w.Data(), kWait));
    ASSERT_TRUE(kestrin::RecvFrame(fd, &h, &reply, kWait));
    // The reply begins with a 32-bit result, and 0 means the login was accepted.
    ASSERT_EQ(kestrin::Reader(reply).I32(), 0);
    EXPECT_EQ(sim.Connections(dev), 1);

    // The vendor layer's heartbeats keep its own login alive meanwhile.
    ::setenv("KESTRIN_HEARTBEAT_MS", "500", 1);
    ASSERT_EQ(Kestrin_Init(nullptr, nullptr), 1);
    NET_DEVICE_INFO info{};
    int error = 0;
    int login = Kestrin_Login("127.0.0.1", sim.Port(dev), "admin", "", &info, 0, &error, kWait, 0);
    ASSERT_NE(login, 0);

    char c;
    // The device has nothing more to send to this client, so the read ends without its byte. The
    // connection count checked next shows which of the two clients has gone.
    EXPECT_FALSE(kestrin::RecvAll(fd, &c, 1, kWait)) << "the quiet client is cut off";
    ::close(fd);
    // Two clients were connected, the silent one and the vendor layer's login, and exactly one
    // must remain.
    EXPECT_TRUE(Simulator::WaitFor([&] { return sim.Connections(dev) == 1; }, kWait));
    // Longer than the device waits for a quiet client: the beating one is still there.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    EXPECT_EQ(sim.Connections(dev), 1);
    Kestrin_Cleanup();
}

TEST_F(DeviceTest, LogoutIsNoDisconnection)
{
    int dev = AddDevice();
    int h = Login(dev);
    ASSERT_NE(h, 0);
    EXPECT_TRUE(Ovrel_Logout(h));
    // The device notices the closed connection a little after the logout returns, so its count is
    // polled instead of being read once.
    ASSERT_TRUE(Simulator::WaitFor([&] { return m_sim.Connections(dev) == 0; }, kWait));
    // A disconnection reported by mistake would come from another thread; this gives it time to
    // arrive before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(m_events.DisconnectCount(), 0u);
    EXPECT_FALSE(Ovrel_Logout(h)) << "a second logout finds no subscription";
}

TEST_F(DeviceTest, ConfigurationRecordRoundTrips)
{
    int dev = AddDevice();
    int h = Login(dev);
    ASSERT_NE(h, 0);
    std::vector<uint8_t> record(516);
    // Kept to a byte, the pattern repeats only after 256 entries: index 36 gives 253 and index 37
    // gives 260, stored as 4. A shifted or shortened copy therefore cannot compare equal.
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<uint8_t>(i * 7 + 1);
    ASSERT_TRUE(Ovrel_SetDevConfig(h, 111, -1, record.data(), 0, false));
    std::vector<uint8_t> stored;
    // The adapter's command 111 is kept by the device under vendor command 36, and the test checks
    // the bytes there before reading them back through the adapter.
    ASSERT_TRUE(m_sim.StoredConfig(dev, 36, -1, &stored));
    EXPECT_EQ(stored, record);
    std::vector<uint8_t> back(516, 0);
    ASSERT_TRUE(Ovrel_GetDevConfig(h, 111, -1, nullptr, back.data(), 1000, 0, false));
    EXPECT_EQ(back, record);

    // Records are kept per command and channel.
    std::vector<uint8_t> a(40, 0xAA), b(40, 0xBB), out(40, 0);
    // The handle returned by the adapter's login is accepted by the vendor functions as it is, so
    // both layers can be used on one connection.
    ASSERT_EQ(Kestrin_SetConfig(h, 500, 1, a.data(), 40, kWait), 1);
    ASSERT_EQ(Kestrin_SetConfig(h, 500, 2, b.data(), 40, kWait), 1);
    int returned = 0;
    // Channel 2 was written last. Getting 0xAA back shows that it did not replace the record of
    // channel 1 under the same command.
    ASSERT_EQ(Kestrin_GetConfig(h, 500, 1, out.data(), 40, &returned, kWait), 1);
    EXPECT_EQ(out, a);
    EXPECT_EQ(returned, 40);
    // A buffer too small for the record is refused, not overrun.
    std::vector<uint8_t> small(8, 0x11);
    // The stored record has 40 bytes and the buffer 8. The call must fail as a whole: even the 8
    // bytes that would fit stay at 0x11.
    EXPECT_EQ(Kestrin_GetConfig(h, 500, 2, small.data(), 8, &returned, kWait), 0);
    EXPECT_EQ(Kestrin_GetLastError(), KESTRIN_ERR_BUFFER);
    EXPECT_EQ(small, std::vector<uint8_t>(8, 0x11));
    // Writes of commands that only read fail without device traffic.
    m_sim.ClearReceived(dev);
    EXPECT_FALSE(Ovrel_SetDevConfig(h, 120, -1, record.data(), 0, false));
    EXPECT_TRUE(m_sim.ReceivedMessages(dev).empty());
}

TEST_F(DeviceTest, ChannelNamesAndTalkFormatsAfterLogin)
{
    devsim::DeviceSpec spec;
    spec.analogChannels = 3;
    int dev = AddDevice(spec);
    int h = Login(dev);
    ASSERT_NE(h, 0);
    std::vector<CHANNEL_NAME_INFO> names(32);
    // Filled with a non-zero byte so that entries beyond the device's three channels can be seen
    // to be written too: entry 31 must get its channel number and an empty name.
    std::memset(names.data(), 0x7F, names.size() * sizeof names[0]);
    ASSERT_TRUE(
        Ovrel_GetDevConfig(h, DEV_CONFIG_CHANNEL_NAME, -1, nullptr, names.data(), -1, 0, false));
    EXPECT_EQ(names[0].channel, 0);
    EXPECT_STREQ(names[0].name, "Channel 01");
    EXPECT_STREQ(names[2].name, "Channel 03");
    EXPECT_EQ(names[31].channel, 31);
    EXPECT_STREQ(names[31].name, "");

    // A name the device stored with a byte that is no character comes out without it.
    std::vector<uint8_t> raw(2048, 0);
    const char stored[] = "Gate \xC3\xA9\xFF";
    std::memcpy(raw.data() + 64, stored, std::strlen(stored));
    m_sim.StoreConfig(dev, 31, -1, raw);
    ASSERT_TRUE(
        Ovrel_GetDevConfig(h, DEV_CONFIG_CHANNEL_NAME, -1, nullptr, names.data(), 1000, 0, false));
    // The bytes C3 A9 form one valid UTF-8 character and are kept. FF can never occur in UTF-8 and
    // is replaced by a question mark, leaving the rest of the name intact.
    EXPECT_STREQ(names[1].name, "Gate \xC3\xA9?");

    TALK_AUDIO_FORMATS formats;
    std::memset(&formats, 0, sizeof formats);
    m_sim.ClearReceived(dev);
    ASSERT_TRUE(
        Ovrel_GetDevConfig(h, DEV_CONFIG_TALK_FORMATS, -1, nullptr, &formats, 1000, 0, false));
    EXPECT_EQ(formats.count, 1);
    EXPECT_EQ(formats.formats[0].codec, 2);
    EXPECT_EQ(formats.formats[0].bitsPerSample, 16);
    EXPECT_EQ(formats.formats[0].sampleRate, 8000);
    EXPECT_TRUE(m_sim.ReceivedMessages(dev).empty()) << "the talk formats need no device traffic";
}

TEST_F(DeviceTest, ExportsBeforeInitReachAnUninitialisedVendor)
{
    int dev = AddDevice();
    // Undoes the fixture's initialisation, so the login below runs against a vendor layer that is
    // down. It must fail before any attempt reaches the device.
    Ovrel_UnInitSDK();
    DEVICE_LOGIN_RESULT r{};
    EXPECT_EQ(Ovrel_LoginDevice("127.0.0.1", m_sim.Port(dev), "admin", "", &r, 0), 0);
    EXPECT_EQ(Kestrin_GetLastError(), KESTRIN_ERR_NOT_INIT);
    EXPECT_EQ(m_sim.LoginAttempts(dev), 0);
    // Brings the SDK back up, which shows that it can be initialised again after being shut down
    // and leaves it in the state TearDown expects.
    ASSERT_TRUE(Ovrel_InitSDK(3));
    Ovrel_SetMessageCallback(3, reinterpret_cast<void *>(&OnDisconnect), nullptr);
    EXPECT_NE(Login(dev), 0);
}

TEST_F(DeviceTest, ListQueryBlockReadAndPtzAtTheVendorLayer)
{
    int dev = AddDevice();
    int h = Login(dev);
    ASSERT_NE(h, 0);
    std::vector<uint8_t> list(300, 0x42);
    // The simulator answers a list query from the record stored under command -13 and channel 0,
    // so storing one sets the answer.
    m_sim.StoreConfig(dev, -13, 0, list);
    uint8_t input[32] = {1, 2, 3};
    std::vector<uint8_t> out(20484, 0);
    ASSERT_TRUE(Kestrin_QueryList(h, input, out.data(), static_cast<int>(out.size()), 1000));
    EXPECT_EQ(out[0], 0x42);
    EXPECT_EQ(out[299], 0x42);
    // The answer has 300 bytes, indexes 0 to 299, and the output was zeroed before, so the first
    // byte behind the answer must still be 0.
    EXPECT_EQ(out[300], 0);
    // Filled with 0xEE so that the zero found at the front afterwards must have come from the
    // read.
    std::vector<uint8_t> block(KESTRIN_BLOCK_SIZE, 0xEE);
    ASSERT_TRUE(Kestrin_ReadBlock(h, 1, block.data(), 1000));
    EXPECT_EQ(block[0], 0);
    m_sim.ClearReceived(dev);
    // Channel 2 and command 28 must appear unchanged in the one frame sent. The received list was
    // cleared just before, so the frame is the first entry.
    EXPECT_TRUE(Kestrin_PtzControl(h, 2, 28, 5, 6, 7, true));
    auto got = m_sim.ReceivedMessages(dev);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, static_cast<uint16_t>(kestrin::Msg::Ptz));
    EXPECT_EQ(got[0].channel, 2);
    EXPECT_EQ(got[0].command, 28);
    // Handles that do not exist fail with their error.
    EXPECT_FALSE(Kestrin_QueryList(99999, input, out.data(), 10, 100));
    EXPECT_EQ(Kestrin_GetLastError(), KESTRIN_ERR_HANDLE);
}

TEST_F(DeviceTest, DeviceActionsReachTheDevice)
{
    int dev = AddDevice();
    int h = Login(dev);
    ASSERT_NE(h, 0);
    m_sim.ClearReceived(dev);
    // The adapter's commands 32 and 140 carry no record. They are turned into device control
    // messages with the vendor commands 1 and 0, as checked below.
    EXPECT_TRUE(Ovrel_SetDevConfig(h, 32, -1, nullptr, 0, false));
    EXPECT_TRUE(Ovrel_SetDevConfig(h, 140, -1, nullptr, 0, false));
    EXPECT_TRUE(Ovrel_MakeKeyFrame(h, 1, 3));
    EXPECT_FALSE(Ovrel_MakeKeyFrame(h, 9, 0)) << "no such channel";
    EXPECT_TRUE(Ovrel_SynDeviceTime(h));
    auto got = m_sim.ReceivedMessages(dev);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].type, static_cast<uint16_t>(kestrin::Msg::DeviceControl));
    EXPECT_EQ(got[0].command, 1);
    EXPECT_EQ(got[1].command, 0);
    EXPECT_EQ(got[2].type, static_cast<uint16_t>(kestrin::Msg::KeyFrame));
    EXPECT_EQ(got[2].channel, 1);
    EXPECT_EQ(got[2].command, 1) << "stream type 3 asks for the sub stream";
    std::vector<uint8_t> time;
    // The time synchronisation shows up at the device as a stored record, under command 45,
    // holding the 32 bytes of a NET_TIME_EX.
    ASSERT_TRUE(m_sim.StoredConfig(dev, 45, -1, &time));
    ASSERT_EQ(time.size(), 32u);
    NET_TIME_EX t;
    // Copied instead of cast, because a byte vector gives no promise about the alignment or type
    // the structure needs.
    std::memcpy(&t, time.data(), sizeof t);
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // tm_year counts from 1900, so 125 stands for 2025. Only the year is compared, which keeps the
    // seconds between sending and checking out of the result.
    EXPECT_EQ(t.year, tm.tm_year + 1900);
}

TEST_F(DeviceTest, DelayedAnswerTimesOutAndTheNextRequestGetsItsOwnAnswer)
{
    // The device answers nothing while it delays, heartbeats included: give the heartbeat room.
    Ovrel_UnInitSDK();
    ::setenv("KESTRIN_HEARTBEAT_MS", "2000", 1);
    // The new period is put into the environment while the SDK is down. Three missed beats at 2000
    // ms make about six seconds, well beyond the two second delay used below.
    ASSERT_TRUE(Ovrel_InitSDK(3));
    Ovrel_SetMessageCallback(3, reinterpret_cast<void *>(&OnDisconnect), nullptr);
    int dev = AddDevice();
    int h = Login(dev);
    ASSERT_NE(h, 0);
    // The two records differ in every byte, so the final comparison shows which request the answer
    // belonged to.
    std::vector<uint8_t> a(16, 1), b(16, 2), out(16, 0);
    ASSERT_EQ(Kestrin_SetConfig(h, 600, 0, a.data(), 16, kWait), 1);
    ASSERT_EQ(Kestrin_SetConfig(h, 601, 0, b.data(), 16, kWait), 1);
    // The answer comes long after the request's limit, so that a late look (a loaded machine)
    // cannot find it there already.
    m_sim.SetFault(dev, devsim::Fault::Delay, 2000);
    int returned = 0;
    // The request gives up after 100 ms while the answer takes 2000 ms, so it fails with a timeout
    // although the connection is sound.
    EXPECT_EQ(Kestrin_GetConfig(h, 600, 0, out.data(), 16, &returned, 100), 0);
    EXPECT_EQ(Kestrin_GetLastError(), KESTRIN_ERR_TIMEOUT);
    m_sim.SetFault(dev, devsim::Fault::None);
    std::this_thread::sleep_for(
        std::chrono::milliseconds(2100)); // the late answer arrives and is dropped
    // The late answer to command 600 has come in by now. Were it handed to whichever request is
    // waiting next, out would hold the ones of a instead of the twos of b.
    ASSERT_EQ(Kestrin_GetConfig(h, 601, 0, out.data(), 16, &returned, kWait), 1);
    EXPECT_EQ(out, b);
    EXPECT_EQ(m_events.DisconnectCount(), 0u);
}

TEST_F(DeviceTest, OversizedFrameFromTheDeviceClosesTheConnection)
{
    int dev = AddDevice();
    int h = Login(dev);
    ASSERT_NE(h, 0);
    // Returns 1 for the single connection the frame was sent on.
    EXPECT_EQ(m_sim.SendOversizedFrame(dev), 1);
    ASSERT_TRUE(Simulator::WaitFor([&] { return m_events.DisconnectCount() == 1; }, kWait));
    EXPECT_EQ(m_events.disconnects[0][1], KESTRIN_ERR_PROTOCOL);
    uint8_t buf[516];
    EXPECT_FALSE(Ovrel_GetDevConfig(h, 111, -1, nullptr, buf, 500, 0, false));
    EXPECT_TRUE(Simulator::WaitFor([&] { return m_sim.Connections(dev) == 0; }, kWait));
}

TEST_F(DeviceTest, OversizedFrameToTheDeviceClosesTheConnection)
{
    int dev = AddDevice();
    int fd = kestrin::ConnectTcp("127.0.0.1", m_sim.Port(dev), kWait);
    ASSERT_GE(fd, 0);
    kestrin::FrameHeader h;
    std::vector<uint8_t> payload;
    ASSERT_TRUE(kestrin::RecvFrame(fd, &h, &payload, kWait));
    EXPECT_EQ(h.type, static_cast<uint16_t>(kestrin::Msg::Challenge));
    kestrin::Writer w;
    // Writes a frame header by hand: magic, type, a zero, the number 1 and then the payload
    // length. The length is one more than the maximum and no payload follows, so the device has to
    // refuse on the header alone.
    w.U32(kestrin::kMagic).U16(static_cast<uint16_t>(kestrin::Msg::LoginRequest)).U16(0).U32(1);
    w.U32(kestrin::kMaxPayload + 1);
    ASSERT_TRUE(kestrin::SendAll(fd, w.Data().data(), w.Data().size(), 2000));
    char c;
    EXPECT_FALSE(kestrin::RecvAll(fd, &c, 1, 3000)) << "the device closes the connection";
    ::close(fd);
    // The device keeps serving.
    EXPECT_NE(Login(dev), 0);
}

TEST_F(DeviceTest, UnreachablePortFailsWithinTheConnectTimeout)
{
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    // The port stays 0 in the zeroed address, so the system picks a free one at bind. getsockname
    // then reads it back, and closing the socket leaves a port number that was valid a moment ago.
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
    socklen_t len = sizeof sa;
    ::getsockname(s, reinterpret_cast<sockaddr *>(&sa), &len);
    ::close(s); // nobody listens there now
    auto start = std::chrono::steady_clock::now();
    DEVICE_LOGIN_RESULT r{};
    EXPECT_EQ(Ovrel_LoginDevice("127.0.0.1", ntohs(sa.sin_port), "admin", "", &r, 0), 0);
    // The bound guards against a login that hangs or keeps retrying; a closed loopback port
    // normally refuses at once.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5500));
    EXPECT_EQ(Kestrin_GetLastError(), KESTRIN_ERR_CONNECT);
}

TEST_F(DeviceTest, LanSearchAndSettingsOverTheLan)
{
    devsim::DeviceSpec nvr;
    nvr.kind = KESTRIN_KIND_NVR;
    int dev0 = AddDevice();
    int dev1 = AddDevice(nvr);
    std::vector<DEVICE_SEARCH_INFO> found(OVREL_SEARCH_MAX);
    // Marks every entry, so that the check on found[2] can show that a search with two answers
    // writes just two entries.
    for (auto &f : found)
        f.devType = -9;
    int count = 0;
    ASSERT_TRUE(Ovrel_SearchDevice(found.data(), &count, 300));
    ASSERT_EQ(count, 2);
    // The answers may come in either order, so the entries are told apart by port. With two
    // devices the other index is 1 - i0.
    int i0 = found[0].port == m_sim.Port(dev0) ? 0 : 1;
    const DEVICE_SEARCH_INFO &a = found[i0];
    const DEVICE_SEARCH_INFO &b = found[1 - i0];
    EXPECT_STREQ(a.ip, "127.0.0.1");
    EXPECT_EQ(a.port, m_sim.Port(dev0));
    EXPECT_EQ(b.port, m_sim.Port(dev1));
    EXPECT_EQ(a.devType, DEVICE_TYPE_DVR);
    EXPECT_EQ(b.devType, DEVICE_TYPE_NVR);
    EXPECT_EQ(a.devFac, 3);
    EXPECT_STREQ(a.user, "admin");
    EXPECT_STREQ(a.mac, m_sim.Mac(dev0).c_str());
    EXPECT_EQ(a.netConfig.port, a.port);
    EXPECT_EQ(found[2].devType, -9) << "entries past the count untouched";

    // Starts from the second device's own settings, because they hold the MAC that selects the
    // device the change applies to. Only the port is altered.
    Zelm_CONFIG_NET_COMMON changed = b.netConfig;
    changed.port = 8000;
    EXPECT_EQ(OVREL_SetConfigOverNet(1, -1, &changed, sizeof changed, 10000), 1);
    std::vector<uint8_t> stored;
    ASSERT_TRUE(m_sim.StoredConfig(dev1, 20, -1, &stored));
    ASSERT_EQ(stored.size(), sizeof changed);
    EXPECT_EQ(std::memcmp(stored.data(), &changed, sizeof changed), 0);
    EXPECT_FALSE(m_sim.StoredConfig(dev0, 20, -1, &stored))
        << "only the device with that MAC changes";
}

TEST_F(DeviceTest, SearchWithNoAnswerKeepsTheCount)
{
    // Nobody is left to answer the search. TearDown stops the simulator again, so Stop has to
    // tolerate a second call.
    m_sim.Stop();
    std::vector<DEVICE_SEARCH_INFO> found(OVREL_SEARCH_MAX);
    int count = 42;
    EXPECT_FALSE(Ovrel_SearchDevice(found.data(), &count, 100));
    EXPECT_EQ(count, 42);
}

TEST_F(DeviceTest, CloudIdentifierLogin)
{
    devsim::DeviceSpec spec;
    spec.cloudId = "CLOUD0001";
    int dev = AddDevice(spec);
    DEVICE_LOGIN_RESULT r{};
    // The identifier takes the place of the address, and the port is 0 because the lookup supplies
    // where to connect.
    int h = Ovrel_LoginDevice("CLOUD0001", 0, "admin", "", &r, SDK_LOGIN_BY_CLOUD_ID);
    ASSERT_NE(h, 0);
    EXPECT_EQ(r.totalChannel, 4);
    Ovrel_Logout(h);

    EXPECT_EQ(Ovrel_LoginDevice("NOSUCHID", 0, "admin", "", &r, SDK_LOGIN_BY_CLOUD_ID), 0);

    // An identifier that needs a reset is reset, and this login fails.
    m_sim.SetCloudStatus(dev, KESTRIN_CLOUD_NEEDS_RESET);
    m_sim.ClearReceived(dev);
    EXPECT_EQ(Ovrel_LoginDevice("CLOUD0001", 0, "admin", "", &r, SDK_LOGIN_BY_CLOUD_ID), 0);
    bool reset = false;
    for (auto &m : m_sim.ReceivedMessages(dev))
        reset |= m.type == static_cast<uint16_t>(kestrin::Msg::CloudReset);
    EXPECT_TRUE(reset);
    // The one attempt is the successful login at the start. Neither the unknown identifier nor the
    // one needing a reset may add another.
    EXPECT_EQ(m_sim.LoginAttempts(dev), 1)
        << "no vendor login for an identifier that needed a reset";
    // The reset above has cleared the status, so the same identifier now logs in without further
    // action.
    EXPECT_NE(Ovrel_LoginDevice("CLOUD0001", 0, "admin", "", &r, SDK_LOGIN_BY_CLOUD_ID), 0);
}

TEST_F(DeviceTest, TunnelLoginTakesTheAddressAndPortAsGiven)
{
    devsim::DeviceSpec spec;
    spec.accounts = {{"admin", "pw"}};
    int dev = AddDevice(spec);
    // The tunnel client starts once (its server never answers here); the second call only replaces
    // the settings. A login given an IPv4 address uses it as it stands.
    EXPECT_TRUE(OVREL_InitP2PServerAddress("127.0.0.1", 1, "", "account", 2));
    EXPECT_TRUE(OVREL_InitP2PServerAddress("127.0.0.1", 2, "", "account", 2));
    DEVICE_LOGIN_RESULT r{};
    int h = Ovrel_LoginDevice("127.0.0.1", m_sim.Port(dev), "admin", "pw", &r, SDK_LOGIN_BY_TUNNEL);
    ASSERT_NE(h, 0);
    EXPECT_EQ(r.totalChannel, 4);
    LOGIN_RECORD rec = NewLoginRecord();
    // The lookups in the session return 0 when a record was found. This one goes by handle, the
    // one after the failed attempt by the address used as name.
    ASSERT_EQ(CDeviceSession::GetInstance()->FindLoginByHandle(h, &rec), 0);
    EXPECT_STREQ(rec.deviceId, "") << "the latest tunnel login's record";
    // A failed attempt closes the tunnel port it was given and keeps a fresh record under the address.
    EXPECT_EQ(
        Ovrel_LoginDevice("127.0.0.1", m_sim.Port(dev), "admin", "wrong", &r, SDK_LOGIN_BY_TUNNEL),
        0);
    ASSERT_EQ(CDeviceSession::GetInstance()->FindLoginByName("127.0.0.1", &rec), 0);
    EXPECT_EQ(rec.loginHandle, 0);
    // The failed tunnel login leaves -24 as the route state and 0 as the handle in the address's
    // record.
    EXPECT_EQ(rec.routeState, -24);
    Ovrel_Logout(h);
}

// Tells whether something accepts connections on a local port. It makes a real connection and
// closes it at once, so a mapped port sees a short-lived client.
bool PortOpen(uint16_t port)
{
    int fd = kestrin::ConnectTcp("127.0.0.1", port, 1000);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Adds a device known by its serial and points the SDK at the simulator's directory with server
// type 3. The base set-up must run first, since it starts the simulator that supplies the
// directory port.
class PortMapTest : public DeviceTest
{
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        devsim::DeviceSpec spec;
        spec.serial = "MAPDEV01";
        spec.accounts = {{"admin", "pw"}};
        m_dev = AddDevice(spec);
        ASSERT_TRUE(OVREL_InitP2PServerAddress("127.0.0.1", m_sim.DirectoryPort(), "admin", "", 3));
    }
    // The port is 0 because the caller doesn't know it: the mapping opens a local port and the
    // login goes through that one.
    int MapLogin(const char *id, const char *password)
    {
        DEVICE_LOGIN_RESULT r{};
        return Ovrel_LoginDevice(id, 0, "admin", password, &r, SDK_LOGIN_BY_PORT_MAP);
    }
    // Reads the session's record for a device by name. If none is found the failure is recorded
    // and a fresh record is returned, so the caller's checks still run on defined values.
    LOGIN_RECORD Record(const char *id)
    {
        LOGIN_RECORD rec = NewLoginRecord();
        EXPECT_EQ(CDeviceSession::GetInstance()->FindLoginByName(id, &rec), 0);
        return rec;
    }
    int m_dev = -1;
};

TEST_F(PortMapTest, LoginGoesThroughAMappedLocalPort)
{
    int h = MapLogin("MAPDEV01", "pw");
    ASSERT_NE(h, 0);
    LOGIN_RECORD rec = Record("MAPDEV01");
    EXPECT_STREQ(rec.deviceId, "MAPDEV01");
    EXPECT_EQ(rec.loginHandle, h);
    EXPECT_EQ(rec.routeState, 0);
    EXPECT_EQ(rec.loginType, 3);
    ASSERT_NE(rec.localPort, 0);
    // A port other than the device's own shows that the login did not bypass the mapping.
    EXPECT_NE(rec.localPort, m_sim.Port(m_dev));
    EXPECT_TRUE(PortOpen(static_cast<uint16_t>(rec.localPort)));

    // A second login of the logged-in device returns the same handle without a vendor login.
    EXPECT_EQ(MapLogin("MAPDEV01", "pw"), h);
    // Still 1 after two logins: the second was answered from the existing record.
    EXPECT_EQ(m_sim.LoginAttempts(m_dev), 1);

    // Traffic runs both ways through the mapping: an alarm reaches the client.
    ASSERT_TRUE(Simulator::WaitFor([&] { return m_sim.Subscribers(m_dev) == 1; }, kWait));
    m_sim.PushAlarm(m_dev, 1, 4, 0);
    EXPECT_TRUE(Simulator::WaitFor([&] { return m_events.MessageCount() == 1; }, kWait));

    // Logout gives the port back and keeps the record with handle 0 and port 0.
    Ovrel_Logout(h);
    rec = Record("MAPDEV01");
    EXPECT_EQ(rec.loginHandle, 0);
    EXPECT_EQ(rec.localPort, 0);
    EXPECT_TRUE(Simulator::WaitFor([&] { return m_sim.Connections(m_dev) == 0; }, kWait));
    EXPECT_EQ(m_events.DisconnectCount(), 0u);
}

TEST_F(PortMapTest, MappedPortCarriesSeveralConnectionsAtOnce)
{
    int h = MapLogin("MAPDEV01", "pw");
    ASSERT_NE(h, 0);
    // Read before the logout, which sets the record's port to 0; the last check needs the number
    // to see that the port has closed.
    uint16_t local = static_cast<uint16_t>(Record("MAPDEV01").localPort);
    std::vector<int> fds;
    for (int i = 0; i < 4; ++i) {
        // All four stay open together, next to the login's own connection, so the mapping carries
        // five at once.
        int fd = kestrin::ConnectTcp("127.0.0.1", local, kWait);
        ASSERT_GE(fd, 0);
        fds.push_back(fd);
    }
    // Every connection reaches the device, which greets each one.
    for (int fd : fds) {
        kestrin::FrameHeader hd;
        std::vector<uint8_t> payload;
        EXPECT_TRUE(kestrin::RecvFrame(fd, &hd, &payload, kWait));
        // The device sends its challenge as soon as a client connects. Receiving it shows that the
        // mapped connection was carried through to the device and not just accepted locally.
        EXPECT_EQ(hd.type, static_cast<uint16_t>(kestrin::Msg::Challenge));
        ::close(fd);
    }
    // The login's own connection is still served.
    uint8_t buf[516];
    EXPECT_TRUE(Ovrel_GetDevConfig(h, 111, -1, nullptr, buf, 1000, 0, false));
    Ovrel_Logout(h);
    EXPECT_FALSE(PortOpen(local)) << "the port is given back at logout";
}

TEST_F(PortMapTest, FailedLoginGivesThePortBackAndALaterAttemptMapsANewOne)
{
    EXPECT_EQ(MapLogin("MAPDEV01", "wrong"), 0);
    LOGIN_RECORD rec = Record("MAPDEV01");
    // A failed login through the mapping leaves route state -1, with port and handle both 0. The
    // next attempt starts over with a new mapping and sets the state back to 0.
    EXPECT_EQ(rec.routeState, -1);
    EXPECT_EQ(rec.localPort, 0);
    EXPECT_EQ(rec.loginHandle, 0);
    int h = MapLogin("MAPDEV01", "pw");
    ASSERT_NE(h, 0);
    rec = Record("MAPDEV01");
    EXPECT_EQ(rec.routeState, 0);
    EXPECT_NE(rec.localPort, 0);
    Ovrel_Logout(h);
}

TEST_F(PortMapTest, UnknownDeviceOrAccountFails)
{
    EXPECT_EQ(MapLogin("NOSUCHDEV", "pw"), 0);
    // The call reports the refused account but still stores it. That is why the login after it
    // fails, although the device's own password is right.
    EXPECT_FALSE(OVREL_InitP2PServerAddress("127.0.0.1", m_sim.DirectoryPort(), "admin", "bad", 3));
    EXPECT_EQ(MapLogin("MAPDEV01", "pw"), 0)
        << "the stored account is refused by the mapping server";
    // Both failures happened at the mapping server, before any login was sent to the device.
    EXPECT_EQ(m_sim.LoginAttempts(m_dev), 0);
    EXPECT_TRUE(OVREL_InitP2PServerAddress("127.0.0.1", m_sim.DirectoryPort(), "admin", "", 3));
    EXPECT_NE(MapLogin("MAPDEV01", "pw"), 0);
}

TEST_F(DeviceTest, ManyLoginsAndAlarmsInParallel)
{
    int dev = AddDevice();
    constexpr int kThreads = 4;
    // Sized before the threads start and never resized, so each thread can write its own element
    // without a lock. The handles are read only after the joins.
    std::vector<int> handles(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] { handles[i] = Login(dev); });
    for (auto &t : threads)
        t.join();
    for (int h : handles)
        ASSERT_NE(h, 0);
    ASSERT_TRUE(Simulator::WaitFor([&] { return m_sim.Subscribers(dev) == kThreads; }, kWait));
    // Alarms go out while half of the logins are being closed, so delivery and logout overlap.
    // Channels run from 0 to 7 and on and off alternate: i = 3 stops the alarm on channel 3.
    std::thread pusher([&] {
        for (int i = 0; i < 20; ++i)
            m_sim.PushAlarm(dev, i % 8, 4, i % 2);
    });
    // Closes logins 0 and 2 and leaves 1 and 3 open, hence the two connections expected at the
    // end. TearDown closes those when it shuts the SDK down.
    for (int i = 0; i < kThreads; i += 2)
        Ovrel_Logout(handles[i]);
    // The thread captures locals by reference, and destroying a thread that is still joinable ends
    // the program, so it has to be joined before the test returns.
    pusher.join();
    EXPECT_TRUE(Simulator::WaitFor([&] { return m_sim.Connections(dev) == kThreads / 2; }, kWait));
    EXPECT_EQ(m_events.DisconnectCount(), 0u);
}

} // namespace
