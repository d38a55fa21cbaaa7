// The adapter's live-stream calls against a scripted vendor table: the vendor wait for relayed
// logins, the error a failed start reports, a refused data callback and the order of a stop.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DeviceSession.h"
#include "OvrelSDK.h"
#include "VendorTable.h"

namespace {

// Plays the vendor's side of a live stream: the fakes log each open, set, remove and stop in
// g_script.calls, and answer as the script tells them. Starting a stream hands FakeSet a thunk and
// a user value, through which Deliver later pushes frames; OnData turns what arrives into strings
// in g_data. The tests change the script between calls and then check return values, the order of
// calls and the data that got through. SetUp resets both globals, so no test sees another's calls.
struct Script
{
    int realHandle = 2001;
    int lastError = 0;
    bool setResult = true;
    bool removeResult = true;
    bool stopResult = true;
    std::vector<std::string> calls;
    NET_REALPLAY_REQ req{};
    int wait = -1;
    KESTRIN_REALDATA_CALLBACK thunk = nullptr;
    void *thunkUser = nullptr;
};
Script g_script;

int FakeRealPlay(int, const NET_REALPLAY_REQ *req, int wait)
{
    g_script.calls.push_back("open");
    // Copied by value, so the test can look at the request after the call has returned.
    g_script.req = *req;
    g_script.wait = wait;
    return g_script.realHandle;
}
// Not logged in calls, so the expected lists hold only the stream steps.
int FakeLastError()
{
    return g_script.lastError;
}
bool FakeSet(int, KESTRIN_REALDATA_CALLBACK cb, void *user)
{
    g_script.calls.push_back("set");
    g_script.thunk = cb;
    g_script.thunkUser = user;
    return g_script.setResult;
}
bool FakeRemove(int, KESTRIN_REALDATA_CALLBACK, void *)
{
    g_script.calls.push_back("remove");
    return g_script.removeResult;
}
bool FakeStop(int)
{
    g_script.calls.push_back("stop");
    return g_script.stopResult;
}

std::vector<std::string> g_data;
int OnData(int handle, int dataType, const char *data, int length, void *)
{
    // One string per block, such as "2001:2:a" for handle 2001, type 2 and text "a".
    g_data.push_back(std::to_string(handle) + ":" + std::to_string(dataType) + ":" +
                     std::string(data, length));
    return 0;
}

template <typename F> void Put(KESTRIN_ORDINAL_TABLE *t, int ordinal, F f)
{
    t->slot[ordinal] = reinterpret_cast<void (*)(void)>(f);
}

class StreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_script = Script();
        g_data.clear();
        std::memset(&m_table, 0, sizeof m_table);
        Put(&m_table, 3, &FakeLastError);
        Put(&m_table, 14, &FakeRealPlay);
        Put(&m_table, 15, &FakeStop);
        Put(&m_table, 19, &FakeSet);
        Put(&m_table, 20, &FakeRemove);
        OvrelSetVendorTable(&m_table);
    }
    void TearDown() override
    {
        Ovrel_UnInitSDK();
        OvrelSetVendorTable(nullptr);
    }
    // What the vendor does on its own thread with a block of the stream.
    void Deliver(const char *text)
    {
        NET_FRAME f{2, text, static_cast<int32_t>(std::strlen(text))};
        // A failed assertion here leaves only Deliver; the calling test carries on.
        ASSERT_NE(g_script.thunk, nullptr);
        g_script.thunk(g_script.realHandle, &f, g_script.thunkUser);
    }
    KESTRIN_ORDINAL_TABLE m_table;
};

// Handle 55 has a stored login record and gets a wait of 10000; 56 has none and gets 0. The
// requested stream type is mapped as well: 3 goes out as stream 1, and 1 as stream 0.
TEST_F(StreamTest, RelayedLoginsWaitLongerAtTheVendor)
{
    LOGIN_RECORD r = NewLoginRecord();
    std::strcpy(r.deviceId, "DEV-7");
    r.loginHandle = 55;
    CDeviceSession::GetInstance()->StoreLogin("DEV-7", r);
    int error = 0, user = 0;
    EXPECT_EQ(Ovrel_StartRealPlay(55, 6, 3, 0, &OnData, &user, &error), 2001);
    EXPECT_EQ(g_script.wait, 10000);
    EXPECT_EQ(g_script.req.channel, 6);
    EXPECT_EQ(g_script.req.stream, 1);
    EXPECT_EQ(Ovrel_StartRealPlay(56, 0, 1, 0, &OnData, &user, &error), 2001);
    EXPECT_EQ(g_script.wait, 0) << "the vendor's default for a direct login";
    EXPECT_EQ(g_script.req.stream, 0);
}

TEST_F(StreamTest, FailedStartPassesTheVendorErrorAndNeverZero)
{
    g_script.realHandle = 0;
    g_script.lastError = KESTRIN_ERR_CONNECT;
    int error = 0, user = 0;
    EXPECT_EQ(Ovrel_StartRealPlay(1, 0, 0, 0, &OnData, &user, &error), 0);
    EXPECT_EQ(error, KESTRIN_ERR_CONNECT);
    g_script.lastError = 0; // a vendor that gives no reason: the caller takes 0 for success
    // Cleared so that the next check fails if the adapter leaves the error untouched.
    error = 0;
    EXPECT_EQ(Ovrel_StartRealPlay(1, 0, 0, 0, &OnData, &user, &error), 0);
    EXPECT_NE(error, 0);
    EXPECT_EQ(g_script.calls, (std::vector<std::string>{"open", "open"})) << "no callback set";
}

TEST_F(StreamTest, DataReachesTheCallerUntilAStopSucceeds)
{
    int error = 0, user = 0;
    ASSERT_EQ(Ovrel_StartRealPlay(1, 0, 0, 0, &OnData, &user, &error), 2001);
    Deliver("a");
    ASSERT_EQ(g_data, (std::vector<std::string>{"2001:2:a"}));

    // A refused remove ends the stop early, so the vendor's stop is not called.
    g_script.removeResult = false;
    EXPECT_EQ(Ovrel_StopRealPlay(2001, 0, 0), 0);
    g_script.removeResult = true;
    g_script.stopResult = false;
    EXPECT_EQ(Ovrel_StopRealPlay(2001, 0, 0), 0);
    // By now the vendor has accepted a remove, but its stop was refused. The adapter must keep its
    // own registration until both succeed, so "b" still arrives and "c" does not.
    Deliver("b");
    EXPECT_EQ(g_data.size(), 2u) << "still registered after a refused stop";
    g_script.stopResult = true;
    EXPECT_EQ(Ovrel_StopRealPlay(2001, 0, 0), 1);
    Deliver("c");
    EXPECT_EQ(g_data.size(), 2u);
    // Three stop attempts: remove alone, then remove and stop twice.
    EXPECT_EQ(g_script.calls, (std::vector<std::string>{"open", "set", "remove", "remove", "stop",
                                                        "remove", "stop"}));
}

TEST_F(StreamTest, RefusedCallbackOrNullUserDeliversNothing)
{
    int error = 0, user = 0;
    g_script.setResult = false;
    EXPECT_EQ(Ovrel_StartRealPlay(1, 0, 0, 0, &OnData, &user, &error), 2001)
        << "the stream runs all the same";
    Deliver("x");
    g_script.setResult = true;
    // A new handle keeps the second start apart from the first. This time the vendor accepts the
    // callback, so the null user value alone must hold back "y".
    g_script.realHandle = 2002;
    EXPECT_EQ(Ovrel_StartRealPlay(1, 0, 0, 0, &OnData, nullptr, &error), 2002);
    Deliver("y");
    EXPECT_TRUE(g_data.empty());
}

} // namespace
