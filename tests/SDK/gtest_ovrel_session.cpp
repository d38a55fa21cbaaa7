// The device session against a scripted vendor table: initialisation results step by step, the
// message-callback registration and the turning of device messages into channel-state rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "DeviceSession.h"
#include "OvrelSDK.h"
#include "VendorTable.h"

namespace {

// What the scripted vendor answers and what it was asked.
struct Script
{
    // The defaults describe a vendor that accepts everything, so a test changes only the answer it
    // wants refused.
    int initResult = 1;
    bool messageResult = true;
    bool connectTimeResult = true;
    std::vector<std::string> calls;
    // The callbacks and user values handed over at initialisation are kept here, so that a test
    // can call them later in the vendor's place.
    KESTRIN_DISCONNECT_CALLBACK disconnect = nullptr;
    void *disconnectUser = nullptr;
    KESTRIN_MESSAGE_CALLBACK message = nullptr;
    void *messageUser = nullptr;
    int connectMs = 0, tries = 0;
};
Script g_script;

int FakeInit(KESTRIN_DISCONNECT_CALLBACK cb, void *user)
{
    g_script.calls.push_back("init");
    g_script.disconnect = cb;
    g_script.disconnectUser = user;
    return g_script.initResult;
}
bool FakeSetMessageCallback(KESTRIN_MESSAGE_CALLBACK cb, void *user)
{
    g_script.calls.push_back("message");
    g_script.message = cb;
    g_script.messageUser = user;
    return g_script.messageResult;
}
bool FakeSetConnectTime(int ms, int tries)
{
    g_script.calls.push_back("connect");
    g_script.connectMs = ms;
    g_script.tries = tries;
    return g_script.connectTimeResult;
}
void FakeCleanup()
{
    g_script.calls.push_back("cleanup");
}

// Slots hold one generic function pointer type, so the compiler cannot check a fake against its
// ordinal. The signature of f has to match what the adapter calls through that slot.
template <typename F> void Put(KESTRIN_ORDINAL_TABLE *t, int ordinal, F f)
{
    t->slot[ordinal] = reinterpret_cast<void (*)(void)>(f);
}

class SessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_script = Script();
        std::memset(&m_table, 0, sizeof m_table);
        Put(&m_table, 1, &FakeInit);
        Put(&m_table, 2, &FakeCleanup);
        Put(&m_table, 4, &FakeSetConnectTime);
        Put(&m_table, 7, &FakeSetMessageCallback);
        OvrelSetVendorTable(&m_table);
    }
    void TearDown() override
    {
        // Shutting down calls the vendor's cleanup through the table, so the table may be taken
        // away only afterwards.
        Ovrel_UnInitSDK();
        OvrelSetVendorTable(nullptr);
    }
    KESTRIN_ORDINAL_TABLE m_table;
};

// One set of vendor answers, with the return value and the exact list of vendor calls they must
// lead to.
struct InitCase
{
    int initResult;
    bool messageResult;
    bool connectTimeResult;
    bool expected;
    std::vector<std::string> calls;
};

class InitSequence : public SessionTest, public ::testing::WithParamInterface<InitCase>
{};

TEST_P(InitSequence, StopsAtTheFirstRefusal)
{
    const InitCase &c = GetParam();
    g_script.initResult = c.initResult;
    g_script.messageResult = c.messageResult;
    g_script.connectTimeResult = c.connectTimeResult;
    EXPECT_EQ(Ovrel_InitSDK(42), c.expected);
    EXPECT_EQ(g_script.calls, c.calls);
    // The factory code is kept whatever the outcome.
    EXPECT_EQ(CDeviceSession::GetInstance()->FactoryCode(), 42);
    // The connect time is set last, so three logged calls mean that it was reached and its
    // arguments are worth checking.
    if (g_script.calls.size() == 3) {
        EXPECT_EQ(g_script.connectMs, 5000);
        EXPECT_EQ(g_script.tries, 1);
    }
    // The thunks are registered with the session as their user value.
    EXPECT_EQ(g_script.disconnectUser, CDeviceSession::GetInstance());
}

// Only a positive init result counts as success: 1 and 5 go on, 0 and -3 stop after "init". A
// refused connect time still fails the whole call, although by then all three steps have been
// made.
INSTANTIATE_TEST_SUITE_P(
    Vendor, InitSequence,
    ::testing::Values(InitCase{1, true, true, true, {"init", "message", "connect"}},
                      InitCase{0, true, true, false, {"init"}},
                      InitCase{-3, true, true, false, {"init"}},
                      InitCase{1, false, true, false, {"init", "message"}},
                      InitCase{1, true, false, false, {"init", "message", "connect"}},
                      InitCase{5, true, true, true, {"init", "message", "connect"}}));

TEST_F(SessionTest, EmptyTableFailsInitWithoutCrashing)
{
    KESTRIN_ORDINAL_TABLE empty;
    std::memset(&empty, 0, sizeof empty);
    OvrelSetVendorTable(&empty);
    EXPECT_FALSE(Ovrel_InitSDK(1));
    DEVICE_LOGIN_RESULT r{};
    EXPECT_EQ(Ovrel_LoginDevice("127.0.0.1", 1, "admin", "", &r, 0), 0);
    EXPECT_FALSE(Ovrel_Logout(5));
    // The empty table is a local of this test, while TearDown still shuts down through whatever
    // table is set, so the fixture's own goes back in first.
    OvrelSetVendorTable(&m_table);
}

TEST_F(SessionTest, UnInitStartsOverWithFactoryCodeZero)
{
    ASSERT_TRUE(Ovrel_InitSDK(9));
    CDeviceSession *first = CDeviceSession::GetInstance();
    EXPECT_EQ(first->FactoryCode(), 9);
    Ovrel_UnInitSDK();
    EXPECT_EQ(g_script.calls.back(), "cleanup");
    // The session is asked for again instead of going through first, which was obtained before the
    // shutdown. The 9 given earlier must not carry over.
    EXPECT_EQ(CDeviceSession::GetInstance()->FactoryCode(), 0);
}

// Counts in a device's description are the device's own: any values give a result, no overflow.
int FakeLoginWideCounts(const char *, uint16_t, const char *, const char *, NET_DEVICE_INFO *info,
                        int, int *, int, int)
{
    std::memset(info, 0, sizeof *info);
    // The two counts add up to 4294967294, which does not fit the 32-bit total. The test expects
    // the total to be held at 2147483647, with the digital count passed on as it is.
    info->analogChannels = INT32_MAX;
    info->digitalChannels = INT32_MAX;
    info->deviceKind = INT32_MIN;
    return 1234;
}
bool FakeStartListen(int)
{
    return true;
}

TEST_F(SessionTest, LoginWithCountsAtTheirLimitsHoldsTheTotalToItsField)
{
    Put(&m_table, 5, &FakeLoginWideCounts);
    Put(&m_table, 8, &FakeStartListen);
    DEVICE_LOGIN_RESULT result;
    std::memset(&result, 0, sizeof result);
    ASSERT_EQ(
        CDeviceSession::GetInstance()->LoginDevice("127.0.0.1", 34567, "admin", "", &result, 0),
        1234);
    EXPECT_EQ(result.totalChannel, INT32_MAX);
    EXPECT_EQ(result.digitChannel, INT32_MAX);
}

// Covers the login store and the address lookup without any vendor login: records are built by
// hand and stored under their device id.
TEST_F(SessionTest, LoginRecordsAndMappedAddresses)
{
    CDeviceSession *s = CDeviceSession::GetInstance();
    LOGIN_RECORD fresh = NewLoginRecord();
    EXPECT_STREQ(fresh.deviceId, "");
    EXPECT_EQ(fresh.routeState, -24);
    EXPECT_EQ(fresh.loginHandle, 0);

    LOGIN_RECORD a = NewLoginRecord(), b = NewLoginRecord(), out = NewLoginRecord();
    std::strcpy(a.deviceId, "B-DEV");
    a.loginHandle = 1005;
    std::strcpy(b.deviceId, "A-DEV");
    b.loginHandle = 1005;
    b.localPort = 7;
    s->StoreLogin("B-DEV", a);
    s->StoreLogin("A-DEV", b);
    // Both records carry handle 1005 and B-DEV was stored first, so getting A-DEV shows that the
    // search goes by key and not by order of storing.
    EXPECT_EQ(s->FindLoginByHandle(1005, &out), 0);
    EXPECT_STREQ(out.deviceId, "A-DEV") << "the first record in key order";
    EXPECT_EQ(s->FindLoginByHandle(4, &out), -1);
    EXPECT_EQ(s->FindLoginByName("NONE", &out), -1);
    b.localPort = 9;
    s->StoreLogin("A-DEV", b); // replaces
    ASSERT_EQ(s->FindLoginByName("A-DEV", &out), 0);
    EXPECT_EQ(out.localPort, 9);

    char address[64] = "untouched";
    int port = -1;
    LOGIN_RECORD r = NewLoginRecord();
    EXPECT_EQ(s->GetMappedAddress("X", address, &port, &r), 0);
    EXPECT_STREQ(address, "untouched");
    EXPECT_EQ(port, -1);
    r.routeState = 0;
    r.localPort = 4321;
    EXPECT_EQ(s->GetMappedAddress("X", address, &port, &r), 0);
    EXPECT_STREQ(address, "127.0.0.1");
    EXPECT_EQ(port, 4321);
    r.loginHandle = 1009;
    EXPECT_EQ(s->GetMappedAddress("X", address, &port, &r), 1009);
}

// ---- device messages ----

struct Delivered
{
    int login;
    int type;
    std::vector<uint8_t> row;
    void *user;
};
std::vector<Delivered> g_delivered;
void OnMessage(int login, int type, const char *states, int length, void *user)
{
    g_delivered.push_back({login, type, std::vector<uint8_t>(states, states + length), user});
}
std::vector<std::vector<int>> g_disconnects;
void OnDisconnect(int login, int a, int b, void *user)
{
    // The user value is stored as a number, because the test registers the plain integer 77 in
    // place of a real address.
    g_disconnects.push_back({login, a, b, static_cast<int>(reinterpret_cast<intptr_t>(user))});
}

class MessageTest : public SessionTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first: it resets the script and installs the table that
        // Ovrel_InitSDK needs to register the message callback.
        SessionTest::SetUp();
        g_delivered.clear();
        g_disconnects.clear();
        ASSERT_TRUE(Ovrel_InitSDK(1));
    }
    // What the vendor would do on its own thread.
    void Vendor(int login, int channel, int type, int status)
    {
        NET_ALARM_MSG m{channel, type, status};
        // Goes through the thunk and user value captured at initialisation. The answer to the
        // vendor is 1 even for messages that the adapter ignores.
        EXPECT_EQ(g_script.message(login, &m, sizeof m, g_script.messageUser), 1);
    }
};

// Ties a vendor message type to the row of the state block it changes and to the type number the
// client receives.
struct MessageCase
{
    int vendorType;
    int row; // -1: no row
    int clientType;
};

class MessageTable : public MessageTest, public ::testing::WithParamInterface<MessageCase>
{};

TEST_P(MessageTable, VendorTypeSelectsRowAndClientType)
{
    const MessageCase &c = GetParam();
    int marker = 0;
    Ovrel_SetMessageCallback(0, reinterpret_cast<void *>(&OnMessage), &marker);
    Vendor(11, 3, c.vendorType, 0);
    CHANNEL_STATE_BLOCK block;
    bool stored = CDeviceSession::GetInstance()->GetChannelStates(11, &block);
    // An unmapped type must leave no trace at all: no delivery, and no block created for login 11.
    if (c.row < 0) {
        EXPECT_TRUE(g_delivered.empty());
        EXPECT_FALSE(stored);
        return;
    }
    ASSERT_EQ(g_delivered.size(), 1u);
    EXPECT_EQ(g_delivered[0].login, 11);
    EXPECT_EQ(g_delivered[0].type, c.clientType);
    EXPECT_EQ(g_delivered[0].user, &marker);
    // A row has 32 bytes, one per channel. Status 0 on channel 3 sets byte 3 to 1 and leaves the
    // others at 0.
    std::vector<uint8_t> expect(32, 0);
    expect[3] = 1;
    EXPECT_EQ(g_delivered[0].row, expect);
    ASSERT_TRUE(stored);
    EXPECT_EQ(block.rows[c.row][3], 1);
}

// Row and client type are separate numbers and must not be swapped: vendor type 5 goes to row 2
// but is reported as 3, while type 6 goes to row 3 and is reported as 2. Types 1 and 2 share row
// 1.
INSTANTIATE_TEST_SUITE_P(Vendor, MessageTable,
                         ::testing::Values(MessageCase{1, 1, 0}, MessageCase{2, 1, 0},
                                           MessageCase{3, -1, 0}, MessageCase{4, 0, 1},
                                           MessageCase{5, 2, 3}, MessageCase{6, 3, 2},
                                           MessageCase{7, -1, 0}, MessageCase{0, -1, 0}));

TEST_F(MessageTest, RowKeepsEveryChannelsLatestStatePerDevice)
{
    Ovrel_SetMessageCallback(0, reinterpret_cast<void *>(&OnMessage), nullptr);
    Vendor(1, 3, 4, 0); // motion on, channel 3
    Vendor(1, 5, 4, 0); // motion on, channel 5
    Vendor(2, 7, 4, 0); // another device
    Vendor(1, 3, 4, 5); // motion off, channel 3
    // Each message delivers the whole row, not just the channel that changed. For device 1, byte 3
    // goes 1, 1, 0 over its three messages, while byte 5 stays at 1 once set.
    ASSERT_EQ(g_delivered.size(), 4u);
    EXPECT_EQ(g_delivered[1].row[3], 1);
    EXPECT_EQ(g_delivered[1].row[5], 1);
    EXPECT_EQ(g_delivered[2].row[3], 0) << "devices keep separate blocks";
    EXPECT_EQ(g_delivered[2].row[7], 1);
    EXPECT_EQ(g_delivered[3].row[3], 0);
    EXPECT_EQ(g_delivered[3].row[5], 1);
    // Logout forgets the block: the next login under that handle starts from zero.
    Ovrel_Logout(1);
    CHANNEL_STATE_BLOCK block;
    EXPECT_FALSE(CDeviceSession::GetInstance()->GetChannelStates(1, &block));
    EXPECT_TRUE(CDeviceSession::GetInstance()->GetChannelStates(2, &block));
}

// Valid channels are 0 to 31, so 32 and -1 are the nearest values outside on either side.
TEST_F(MessageTest, ChannelOutsideTheBlockIsIgnored)
{
    Ovrel_SetMessageCallback(0, reinterpret_cast<void *>(&OnMessage), nullptr);
    Vendor(1, 32, 4, 0);
    Vendor(1, -1, 4, 0);
    EXPECT_TRUE(g_delivered.empty());
}

// The first argument picks the callback: 0 takes device messages, 3 takes disconnections, and 7
// registers nothing. Each kind keeps its own function and user value.
TEST_F(MessageTest, RegistrationKindsAndReplacement)
{
    int a = 0, b = 0;
    Ovrel_SetMessageCallback(7, reinterpret_cast<void *>(&OnMessage), &a); // ignored kind
    Vendor(1, 0, 4, 0);
    EXPECT_TRUE(g_delivered.empty()) << "no callback: nothing delivered";
    CHANNEL_STATE_BLOCK block;
    EXPECT_FALSE(CDeviceSession::GetInstance()->GetChannelStates(1, &block)) << "and no state kept";

    Ovrel_SetMessageCallback(0, reinterpret_cast<void *>(&OnMessage), &a);
    Ovrel_SetMessageCallback(0, reinterpret_cast<void *>(&OnMessage), &b); // the last call wins
    Vendor(1, 0, 4, 0);
    ASSERT_EQ(g_delivered.size(), 1u);
    EXPECT_EQ(g_delivered[0].user, &b);

    // A null function ends delivery, so the count stays at the 1 reached before.
    Ovrel_SetMessageCallback(0, nullptr, &b); // switched off
    Vendor(1, 0, 4, 0);
    EXPECT_EQ(g_delivered.size(), 1u);

    // Disconnections go through unchanged with their two values.
    g_script.disconnect(9, 4, 5, g_script.disconnectUser);
    EXPECT_TRUE(g_disconnects.empty());
    Ovrel_SetMessageCallback(3, reinterpret_cast<void *>(&OnDisconnect),
                             reinterpret_cast<void *>(intptr_t{77}));
    g_script.disconnect(9, 4, 5, g_script.disconnectUser);
    ASSERT_EQ(g_disconnects.size(), 1u);
    EXPECT_EQ(g_disconnects[0], (std::vector<int>{9, 4, 5, 77}));
}

// The user value is the thunks' only way to the session. With null there they must return without
// using it, and the message and stream thunks still answer 1.
TEST_F(MessageTest, ThunksWithoutSessionDoNothing)
{
    NET_ALARM_MSG m{0, 4, 0};
    EXPECT_EQ(CDeviceSession::MessageThunk(1, &m, sizeof m, nullptr), 1);
    CDeviceSession::DisconnectThunk(1, 0, 0, nullptr);
    NET_FRAME f{1, "x", 1};
    EXPECT_EQ(CDeviceSession::StreamDataThunk(1, &f, nullptr), 1);
    EXPECT_TRUE(g_delivered.empty());
}

} // namespace
