// Record queries and playback control against a scripted vendor: result fields for picture
// searches, a search that fails on a later page, odd result rooms, and the control codes.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include "Conversions.h"
#include "DeviceSession.h"
#include "OvrelSDK.h"
#include "VendorTable.h"

namespace {

struct Script
{
    int pages = 0;         // searches answered so far
    int failFromPage = 99; // searches from this one on fail
    int perPage = 64;
    bool wildTimes = false; // entries whose date-time fields sit at the ends of their range
    int32_t entryType = 0;  // the type the device names for each entry (0: none)
    time_t first = 1700000000;
    std::vector<std::pair<int, int>> controls;
};
Script g_script;

int FakeFindFile(int, const NET_PLAYBACK_REQ *, NET_RECORD_FILE *buffer, int size, int *count, int)
{
    int page = g_script.pages++;
    if (page >= g_script.failFromPage)
        return 0;
    int n = std::min(g_script.perPage, size / static_cast<int>(sizeof(NET_RECORD_FILE)));
    for (int i = 0; i < n; ++i) {
        time_t start = g_script.first + 600 * (page * 64 + i);
        std::memset(&buffer[i], 0, sizeof buffer[i]);
        buffer[i].channel = 0x105; // only the low byte reaches the result
        buffer[i].size = 1000 + i;
        buffer[i].recordType = g_script.entryType;
        std::snprintf(buffer[i].name, sizeof buffer[i].name, "p%d_%d", page, i);
        TimeToNetTimeEx(&buffer[i].start, start);
        TimeToNetTimeEx(&buffer[i].end, start + 300);
        if (g_script.wildTimes) {
            const int32_t edge = (i % 2) ? INT32_MAX : INT32_MIN;
            for (NET_TIME_EX *t : {&buffer[i].start, &buffer[i].end})
                *t = NET_TIME_EX{edge, edge, edge, edge, edge, edge, edge};
            buffer[i].end.hour = edge == INT32_MAX ? INT32_MIN : INT32_MAX;
        }
    }
    *count = n;
    return 1;
}

bool FakeControl(int, int code, int value)
{
    g_script.controls.emplace_back(code, value);
    return true;
}

struct Result
{
    std::mutex lock;
    std::condition_variable cv;
    bool done = false;
    int count = -2;
    std::vector<RECORD_FILE_INFO> files;
};

void OnQuery(const RECORD_FILE_INFO *files, int count, void *user)
{
    auto *r = static_cast<Result *>(user);
    std::lock_guard<std::mutex> g(r->lock);
    r->count = count;
    if (count > 0)
        r->files.assign(files, files + count);
    r->done = true;
    r->cv.notify_all();
}

class RecordQueryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_script = Script();
        std::memset(&m_table, 0, sizeof m_table);
        m_table.slot[21] = reinterpret_cast<void (*)(void)>(&FakeFindFile);
        m_table.slot[27] = reinterpret_cast<void (*)(void)>(&FakeControl);
        OvrelSetVendorTable(&m_table);
    }
    void TearDown() override
    {
        Ovrel_UnInitSDK();
        OvrelSetVendorTable(nullptr);
    }
    // Runs one query to its callback.
    void Run(int recordType, int maxResults, Result *r)
    {
        RECORD_QUERY q;
        std::memset(&q, 0, sizeof q);
        q.loginHandle = 5;
        q.deviceId = 9;
        q.startTime = static_cast<uint32_t>(g_script.first);
        q.endTime = static_cast<uint32_t>(g_script.first + 86400 * 30);
        q.recordType = recordType;
        q.maxResults = maxResults;
        // The thread of the query before may still be finishing after its callback.
        int started = -1;
        for (int i = 0; i < 200 && (started = Ovrel_QueryRecrodFile(&q, &OnQuery, r)) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(started, 0);
        std::unique_lock<std::mutex> l(r->lock);
        ASSERT_TRUE(r->cv.wait_for(l, std::chrono::seconds(5), [&] { return r->done; }));
    }
    KESTRIN_ORDINAL_TABLE m_table;
};

TEST_F(RecordQueryTest, PictureSearchFieldsAndLowBytes)
{
    g_script.perPage = 3;
    Result r;
    Run(12, 1024, &r);
    ASSERT_EQ(r.count, 3);
    EXPECT_EQ(r.files[0].deviceId, 9);
    EXPECT_EQ(r.files[0].pictureFlag, 1);
    EXPECT_EQ(r.files[0].recordType, 12);
    EXPECT_EQ(r.files[0].channel, 5);
    EXPECT_EQ(r.files[1].fileSize, 1001);
    EXPECT_STREQ(r.files[2].fileName, "p0_2");
    EXPECT_EQ(r.files[0].localFlag, 0);
}

// Whether a found entry is a picture is said by the entry itself: a search of every picture
// ("all" in picture mode sends 10, a multi-channel picture search 9) reports each picture with
// the type its device names, and as a picture also when the device names none.
struct RowTypeCase
{
    int queryType;
    int32_t entryType;
    int rowType;
    int picture;
};

class RecordQueryRowType : public RecordQueryTest, public ::testing::WithParamInterface<RowTypeCase>
{};

TEST_P(RecordQueryRowType, PictureFlagAndTypeOfTheRow)
{
    g_script.perPage = 2;
    g_script.entryType = GetParam().entryType;
    Result r;
    Run(GetParam().queryType, 1024, &r);
    ASSERT_EQ(r.count, 2);
    for (const RECORD_FILE_INFO &f : r.files) {
        EXPECT_EQ(f.recordType, GetParam().rowType);
        EXPECT_EQ(f.pictureFlag, GetParam().picture);
    }
}

INSTANTIATE_TEST_SUITE_P(
    SearchTypes, RecordQueryRowType,
    ::testing::Values(RowTypeCase{10, 12, 12, 1}, // all pictures: a motion picture
                      RowTypeCase{10, 14, 14, 1}, // all pictures: a manual picture
                      RowTypeCase{9, 11, 11, 1},  // every picture (multi-channel): an alarm one
                      RowTypeCase{10, 0, 10, 1},  // all pictures, the device names no type
                      RowTypeCase{13, 13, 13, 1}, // normal pictures
                      RowTypeCase{0, 3, 0, 0},    // all recordings keep the asked type
                      RowTypeCase{2, 2, 2, 0}));  // motion recordings

TEST_F(RecordQueryTest, LaterPageFailureDeliversWhatWasFound)
{
    g_script.failFromPage = 1;
    Result r;
    Run(0, 1024, &r);
    EXPECT_EQ(r.count, 64);
    EXPECT_EQ(g_script.pages, 2);
}

TEST_F(RecordQueryTest, RoomOfZeroOrLessFindsNothingWithoutHarm)
{
    Result zero, negative;
    Run(0, 0, &zero);
    EXPECT_EQ(zero.count, 0);
    Run(0, -5, &negative);
    EXPECT_EQ(negative.count, 0);
}

TEST_F(RecordQueryTest, DeviceDateTimesAtTheEndsOfTheirRangeEndTheSearchCleanly)
{
    g_script.wildTimes = true;
    g_script.perPage = 4;
    Result r;
    Run(0, 1024, &r);
    EXPECT_GE(r.count, 0);
    EXPECT_LE(r.count, 4);
}

TEST_F(RecordQueryTest, PlaybackControlCodes)
{
    EXPECT_TRUE(Ovrel_PlaybackControl(3, 1, 2, 0, 0));
    EXPECT_TRUE(Ovrel_PlaybackControl(3, 2, 3, 0, 0));
    EXPECT_TRUE(Ovrel_PausePlayback(3, 0, 0, true));
    EXPECT_TRUE(Ovrel_PausePlayback(3, 0, 0, false));
    EXPECT_TRUE(Ovrel_SeekPlayBack(3, 40, -1, 0, 0));
    EXPECT_TRUE(Ovrel_SeekPlayBack(3, -1, 70, 0, 0));
    EXPECT_FALSE(Ovrel_SeekPlayBack(3, 1, 2, 0, 0));
    std::vector<std::pair<int, int>> expected = {{3, 2}, {4, 3}, {0, 0}, {1, 0}, {2, 40}, {2, 70}};
    EXPECT_EQ(g_script.controls, expected);
}

} // namespace
