// The recordings the simulated device makes from its config: the same config gives the same list
// and the same bytes, the days follow their schedule, and days counted back from today stop now.
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "devsim.h"

namespace {

// tm_isdst = -1 lets mktime decide whether summer time applies on that date. mktime also
// normalizes a day outside the month, so day 0 of April becomes 31 March.
int64_t LocalMidnight(int year, int month, int day)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}

// The fixed first day keeps the schedule independent of when the test runs.
devsim::DeviceSpec ScheduledSpec()
{
    devsim::DeviceSpec spec;
    spec.analogChannels = 3;
    spec.recordDays = 2;
    spec.recordFrom = "2026-03-10";
    // From 00:10 to 23:50 is 1420 minutes, which is 202 segments of 7 minutes with 6 minutes left
    // over.
    spec.recordSegmentMinutes =
        7; // does not divide the day: the last segment before 23:50 is short
    return spec;
}

// The name is compared too, so generated names must also be the same on both simulators.
bool SameEntry(const devsim::Recording &a, const devsim::Recording &b)
{
    return a.channel == b.channel && a.type == b.type && a.start == b.start && a.end == b.end &&
           a.name == b.name;
}

TEST(DevsimRecordings, TheSameConfigGivesTheSameEntriesAndBytes)
{
    devsim::Simulator one, two;
    ASSERT_TRUE(one.Start());
    ASSERT_TRUE(two.Start());
    int a = one.AddDevice(ScheduledSpec());
    int b = two.AddDevice(ScheduledSpec());
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    auto la = one.Recordings(a), lb = two.Recordings(b);
    ASSERT_FALSE(la.empty());
    ASSERT_EQ(la.size(), lb.size());
    for (size_t i = 0; i < la.size(); ++i)
        ASSERT_TRUE(SameEntry(la[i], lb[i])) << la[i].name << " / " << lb[i].name;
    // A picture: equal bytes on both devices.
    const devsim::Recording *picture = nullptr;
    // Types above 10 are pictures. The pointer refers into la, which must not change while it is
    // in use.
    for (auto &r : la)
        if (!picture && r.type > 10 && r.channel == 2)
            picture = &r;
    ASSERT_NE(picture, nullptr);
    auto pa = one.RecordingContent(a, picture->name);
    // Rules out that the comparison below passes on two empty results.
    ASSERT_GT(pa.size(), 2u);
    EXPECT_EQ(pa, two.RecordingContent(b, picture->name));
    // Recordings (a short one of each device's, made twice): the same bytes every time they are
    // made, different bytes for different spans.
    const devsim::Recording shortOne{2, 3, la.front().start, la.front().start + 4, ""};
    // The entry is given without a name; AddRecording returns the name under which the content is
    // fetched. Ends are inclusive, so start to start + 4 is five seconds.
    const std::string na = one.AddRecording(a, shortOne), nb = two.AddRecording(b, shortOne);
    auto ra = one.RecordingContent(a, na);
    ASSERT_FALSE(ra.empty());
    EXPECT_EQ(ra, one.RecordingContent(a, na));
    EXPECT_EQ(ra, two.RecordingContent(b, nb));
    // Shifted by 5, this span begins right after shortOne ends and lasts as long, so the size must
    // match while the bytes differ.
    const std::string later =
        one.AddRecording(a, devsim::Recording{2, 3, shortOne.start + 5, shortOne.end + 5, ""});
    auto rl = one.RecordingContent(a, later);
    EXPECT_EQ(rl.size(), ra.size()) << "every second of a channel is as long as any other";
    EXPECT_NE(rl, ra);
}

TEST(DevsimRecordings, EachDayIsBackToBackWithOneRecordingOverMidnight)
{
    devsim::Simulator sim;
    ASSERT_TRUE(sim.Start());
    int dev = sim.AddDevice(ScheduledSpec());
    ASSERT_GE(dev, 0);
    // day3 is the midnight that closes the second recorded day.
    const int64_t day1 = LocalMidnight(2026, 3, 10), day2 = LocalMidnight(2026, 3, 11),
                  day3 = LocalMidnight(2026, 3, 12);
    for (int channel = 0; channel < 3; ++channel) {
        std::vector<devsim::Recording> recordings;
        std::map<int64_t, int> pictures; // time -> type
        for (auto &r : sim.Recordings(dev, channel)) {
            ASSERT_EQ(r.channel, channel);
            if (r.type > 10) {
                EXPECT_EQ(r.start, r.end);
                pictures[r.start] = r.type;
            } else {
                recordings.push_back(r);
            }
        }
        ASSERT_FALSE(recordings.empty());
        EXPECT_EQ(recordings.front().start, day1 + 600) << "the first day starts at 00:10";
        // The end is the last second included, so 599 seconds after midnight is 00:09:59.
        EXPECT_EQ(recordings.back().end, day3 + 599) << "the last day ends at 00:10 after it";
        // kinds is indexed by recording type, 1 to 4, and slot 0 stays unused. The range asserts
        // in the loop must come before the increment.
        int overMidnight = 0, kinds[5] = {};
        for (size_t i = 0; i < recordings.size(); ++i) {
            const devsim::Recording &r = recordings[i];
            ASSERT_GE(r.type, 1);
            ASSERT_LE(r.type, 4);
            ++kinds[r.type];
            EXPECT_LT(r.start, r.end);
            // A loose upper bound of 420 + 1200 = 1620 seconds, which also admits the 1200-second
            // recording over midnight.
            EXPECT_LE(r.end - r.start + 1, 7 * 60 + 1200);
            if (i + 1 < recordings.size()) {
                EXPECT_EQ(recordings[i + 1].start, r.end + 1)
                    << "back to back, no overlap: " << r.name;
            }
            // Ten minutes before day2 and before day3 is 23:50 on each of the two days, so both
            // must be met for the count of 2 below.
            if (r.start == day2 - 600 || r.start == day3 - 600) {
                EXPECT_EQ(r.end, r.start + 1199) << "23:50 to 00:10";
                ++overMidnight;
            }
            // Every motion, alarm and manual recording has its picture five seconds in.
            auto p = pictures.find(r.start + 5);
            if (r.type == 3) {
                EXPECT_EQ(p, pictures.end());
            } else {
                ASSERT_NE(p, pictures.end()) << r.name;
                // A picture's type is its recording's type plus 10: 1 gives 11, 2 gives 12 and 4
                // gives 14.
                EXPECT_EQ(p->second, r.type + 10);
                // Matched pictures are removed, so whatever remains after the loop has no
                // recording.
                pictures.erase(p);
            }
        }
        EXPECT_EQ(overMidnight, 2);
        EXPECT_TRUE(pictures.empty()) << "no picture without its recording";
        EXPECT_GT(kinds[1], 0);
        EXPECT_GT(kinds[2], 0);
        EXPECT_GT(kinds[4], 0);
        EXPECT_GT(kinds[3], kinds[1] + kinds[2] + kinds[4]);
    }
}

TEST(DevsimRecordings, DaysUpToTodayStopAtTheDevicesStart)
{
    devsim::Simulator sim;
    ASSERT_TRUE(sim.Start());
    devsim::DeviceSpec spec;
    spec.analogChannels = 1;
    spec.recordDays = 2;
    // The device takes its current time somewhere between these two readings; the earlier one
    // gives the expected first day, the later one the limit for the ends.
    std::time_t before = std::time(nullptr);
    int dev = sim.AddDevice(spec);
    std::time_t after = std::time(nullptr);
    ASSERT_GE(dev, 0);
    auto list = sim.Recordings(dev, 0);
    ASSERT_FALSE(list.empty());
    std::tm tm{};
    localtime_r(&before, &tm);
    // On the first of a month tm_mday - 1 is 0, which LocalMidnight turns into the last day of the
    // month before.
    const int64_t yesterday = LocalMidnight(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday - 1);
    EXPECT_EQ(list.front().start, yesterday + 600) << "two days: yesterday and today";
    for (auto &r : list)
        EXPECT_LE(r.end, static_cast<int64_t>(after)) << "nothing in the future: " << r.name;
}

} // namespace
