// The record-query thread against a scripted vendor: client threads that start queries at the same
// moment, and a device whose pages never move on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "Conversions.h"
#include "OvrelSDK.h"
#include "VendorTable.h"

namespace {

// Runs record queries on the SDK's own thread against a vendor table in which slot 21 alone is
// filled, so the fake placed there decides how a query goes. The fakes count their calls in
// g_searches and OnQuery counts callbacks in a Calls, and the tests hold both against the number
// of starts that returned 0. Use must come before the first query, because it installs the table
// and zeroes the counter.
constexpr time_t kFirst = 1700000000;
std::atomic<int> g_searches{0};

int FailingFindFile(int, const NET_PLAYBACK_REQ *, NET_RECORD_FILE *, int, int *count, int)
{
    ++g_searches;
    *count = 0;
    return 0;
}

// Always a full page of files that ended an hour before the query's start.
int StuckFindFile(int, const NET_PLAYBACK_REQ *, NET_RECORD_FILE *buffer, int size, int *count, int)
{
    ++g_searches;
    int n = size / static_cast<int>(sizeof(NET_RECORD_FILE));
    for (int i = 0; i < n; ++i) {
        // With i = 0 a file runs from two hours to one hour before kFirst. The same times come
        // back on each call, so paging by time gains nothing from asking again.
        std::memset(&buffer[i], 0, sizeof buffer[i]);
        TimeToNetTimeEx(&buffer[i].start, kFirst - 7200 + i);
        TimeToNetTimeEx(&buffer[i].end, kFirst - 3600);
    }
    *count = n;
    return 1;
}

struct Calls
{
    std::mutex lock;
    int callbacks = 0;
    // Starts at -2 so that a test expecting 0 cannot pass on a value no callback wrote.
    int count = -2;
};

void OnQuery(const RECORD_FILE_INFO *, int count, void *user)
{
    auto *c = static_cast<Calls *>(user);
    std::lock_guard<std::mutex> g(c->lock);
    ++c->callbacks;
    c->count = count;
}

class RecordThreadTest : public ::testing::Test
{
protected:
    void Use(void (*findFile)(void))
    {
        g_searches = 0;
        std::memset(&m_table, 0, sizeof m_table);
        m_table.slot[21] = findFile;
        OvrelSetVendorTable(&m_table);
    }
    void TearDown() override
    {
        Ovrel_UnInitSDK(); // waits for the query thread
        OvrelSetVendorTable(nullptr);
    }
    static RECORD_QUERY Query()
    {
        RECORD_QUERY q;
        std::memset(&q, 0, sizeof q);
        q.loginHandle = 5;
        q.startTime = static_cast<uint32_t>(kFirst);
        q.endTime = static_cast<uint32_t>(kFirst + 86400);
        q.maxResults = 1024;
        return q;
    }
    // The callback writes on the query thread, hence the lock for reading.
    static int CallbacksOf(Calls &c)
    {
        std::lock_guard<std::mutex> g(c.lock);
        return c.callbacks;
    }
    KESTRIN_ORDINAL_TABLE m_table;
};

TEST_F(RecordThreadTest, QueriesStartedAtOnceEachGetTheirOwnSingleCallback)
{
    Use(reinterpret_cast<void (*)(void)>(&FailingFindFile));
    constexpr int kThreads = 4, kTries = 2000;
    Calls calls[kThreads];
    int started[kThreads] = {};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Holds each thread back until all four exist, so that their first starts collide.
            while (!go)
                std::this_thread::yield();
            RECORD_QUERY q = Query();
            // A start may be refused while another query runs; only a return of 0 counts, and only
            // those owe a callback.
            for (int i = 0; i < kTries; ++i)
                if (Ovrel_QueryRecrodFile(&q, &OnQuery, &calls[t]) == 0)
                    ++started[t];
        });
    }
    go = true;
    for (auto &t : threads)
        t.join();
    Ovrel_UnInitSDK(); // the last query has finished when this returns
    int total = 0;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(CallbacksOf(calls[t]), started[t]) << "thread " << t;
        total += started[t];
    }
    EXPECT_GT(total, 0);
    // The first page already fails, so each accepted query costs exactly one search.
    EXPECT_EQ(g_searches.load(), total);
}

TEST_F(RecordThreadTest, PagesThatNeverMoveOnEndTheSearch)
{
    Use(reinterpret_cast<void (*)(void)>(&StuckFindFile));
    Calls calls;
    RECORD_QUERY q = Query();
    ASSERT_EQ(Ovrel_QueryRecrodFile(&q, &OnQuery, &calls), 0);
    ASSERT_TRUE([&] {
        for (int i = 0; i < 500; ++i) {
            if (CallbacksOf(calls) > 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }());
    // Read without the lock: OnQuery sets count in the same locked section as callbacks, and no
    // second query is running.
    EXPECT_EQ(calls.count, 0) << "every file ended before the query's start";
    EXPECT_EQ(g_searches.load(), 1);
}

} // namespace
