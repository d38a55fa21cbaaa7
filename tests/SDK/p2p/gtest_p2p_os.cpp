// The tunnel client's portable layer: time and sleeping, threads and the binary semaphore, random
// bounds, bounded formatting, splitting, dotted quads, TEA, MD5, the block queue and the socket
// helpers on loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "P2PBlockQueue.h"
#include "P2PNet.h"
#include "P2POs.h"
#include "P2PText.h"

namespace {

using Steady = std::chrono::steady_clock;

// Measures on the steady clock, so neither a wall-clock adjustment nor a clock frozen with
// Os_SetTestClock can distort the result. The cast drops fractions of a microsecond.
int64_t ElapsedUs(Steady::time_point since)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Steady::now() - since).count();
}

// --- Sleeping ---

struct SleepCase
{
    // The lower bound is inclusive and the upper one exclusive. The upper bounds of the real
    // sleeps are wide because a busy machine may wake the thread late.
    int microseconds;
    int64_t atLeastUs;
    int64_t belowUs;
};

class SleepTest : public ::testing::TestWithParam<SleepCase>
{};

TEST_P(SleepTest, WaitsWholeMilliseconds)
{
    const SleepCase c = GetParam();
    const auto start = Steady::now();
    Os_SleepMicroseconds(c.microseconds);
    const int64_t us = ElapsedUs(start);
    EXPECT_GE(us, c.atLeastUs);
    EXPECT_LT(us, c.belowUs);
}

// 999 µs is below one millisecond and must return like 0 does, while 1000 µs must really wait. A
// sleep that rounded up would take at least 1000 µs for the 999 case and fail its upper bound.
INSTANTIATE_TEST_SUITE_P(Resolution, SleepTest,
                         ::testing::Values(SleepCase{0, 0, 1000}, SleepCase{999, 0, 1000},
                                           SleepCase{1000, 1000, 200000},
                                           SleepCase{20000, 20000, 250000}));

TEST(OsClock, TestClockFreezesWhatTheProtocolSees)
{
    OsTimeValue frozen = {1700000000, 250000};
    // The test clock has no handle or scope of its own: once set, both Os_GetTimeOfDay and Os_Time
    // report the frozen value.
    Os_SetTestClock(&frozen);
    OsTimeValue tv;
    EXPECT_EQ(Os_GetTimeOfDay(&tv), 0);
    EXPECT_EQ(tv.seconds, 1700000000);
    EXPECT_EQ(tv.microseconds, 250000);
    EXPECT_EQ(Os_Time(), 1700000000);
    // Passing null brings the real clock back. Without this step later tests in the same process
    // would still read 1700000000.
    Os_SetTestClock(nullptr);
    // Two seconds of tolerance, because the two clock reads may fall on either side of a change of
    // second.
    EXPECT_NEAR(static_cast<double>(Os_Time()), static_cast<double>(time(nullptr)), 2.0);
    EXPECT_EQ(Os_GetTimeOfDay(nullptr), -1);
}

// --- Threads, locks, semaphore ---

// A join waits for the thread however long it takes to stop (here longer than two seconds); a
// thread is never left running with its handle gone.
TEST(OsThread, JoinWaitsForTheThreadToEnd)
{
    // Static because the thread function is a lambda without captures, which is what lets it
    // convert to a plain function pointer. It therefore keeps its value between repeated runs and
    // has to be reset before the thread starts.
    static std::atomic<bool> done;
    done = false;
    OsThread t = Os_ThreadStart(
        nullptr,
        [](void *) -> void * {
            Os_SleepMicroseconds(2300000);
            // Set after the sleep, so a join that gave up early would find it still false.
            done = true;
            return nullptr;
        },
        nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Os_ThreadJoin(t), 0);
    EXPECT_TRUE(done.load());
    // Joining a null handle counts as success, so a caller may join a thread that was not started.
    EXPECT_EQ(Os_ThreadJoin(nullptr), 0);
}

TEST(OsLock, IsRecursive)
{
    OsLock lock;
    ASSERT_EQ(Os_LockInit(&lock), 0);
    EXPECT_EQ(Os_Lock(&lock), 0);
    // The same thread takes the lock a second time; a plain mutex would block or fail here. Each
    // lock is then matched by one unlock before the lock is destroyed.
    EXPECT_EQ(Os_Lock(&lock), 0);
    EXPECT_EQ(Os_Unlock(&lock), 0);
    EXPECT_EQ(Os_Unlock(&lock), 0);
    EXPECT_EQ(Os_LockDestroy(&lock), 0);
}

TEST(OsSem, CountsToOneAndWakesAWaiter)
{
    OsSem sem = nullptr;
    // The count runs 0, 1, refused at 1, then back to 0 by the wait. The waiter started below
    // therefore finds nothing to take and has to block.
    ASSERT_EQ(Os_SemCreate(&sem, 0), 0);
    EXPECT_EQ(Os_SemPost(sem), 0);
    EXPECT_EQ(Os_SemPost(sem), -1); // already at its maximum
    EXPECT_EQ(Os_SemWait(sem), 0);
    std::atomic<bool> woken{false};
    std::thread waiter([&] {
        Os_SemWait(sem);
        woken = true;
    });
    // Gives the waiter time to reach its wait. If it starts later than that, the check below still
    // holds, because nothing has been posted yet.
    Os_SleepMicroseconds(50000);
    // EXPECT rather than ASSERT: returning from the test here would destroy a thread that is still
    // joinable, which ends the process.
    EXPECT_FALSE(woken.load());
    EXPECT_EQ(Os_SemPost(sem), 0);
    waiter.join();
    EXPECT_TRUE(woken.load());
    EXPECT_EQ(Os_SemClose(&sem), 0);
    // Close takes the address of the handle and clears it, so a second close sees null and reports
    // -1 instead of releasing the semaphore twice.
    EXPECT_EQ(sem, nullptr);
    EXPECT_EQ(Os_SemClose(&sem), -1);
}

// --- Random numbers ---

struct RandomCase
{
    // The range is half open: lo can be drawn, hi cannot. {5, 6} therefore has 5 as its one
    // possible result.
    int lo, hi;
};

class RandomTest : public ::testing::TestWithParam<RandomCase>
{};

// rand() spans 0..2^31-1 with this C library; the bounds hold for every draw and every span.
TEST_P(RandomTest, MillionDrawsStayInBounds)
{
    const RandomCase c = GetParam();
    Os_SeedRandom();
    // Starting at the opposite extremes makes the first draw replace both values.
    int lowest = INT_MAX, highest = INT_MIN;
    for (int i = 0; i < 1000000; ++i) {
        const int r = Os_Random(c.lo, c.hi);
        // ASSERT stops at the first draw out of bounds; EXPECT could print up to a million
        // failures.
        ASSERT_GE(r, c.lo);
        ASSERT_LT(r, c.hi);
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
    }
    // Computed in 64 bits, because INT_MAX - INT_MIN is 4294967295 and does not fit an int.
    const int64_t span = static_cast<int64_t>(c.hi) - c.lo;
    if (span <= 100) { // small spans: every value comes up
        EXPECT_EQ(lowest, c.lo);
        EXPECT_EQ(highest, c.hi - 1);
    } else { // and large ones reach both ends of the range
        // The extremes must lie within one percent of the ends. For 1000 to 20000 the span is
        // 19000, so the lowest draw must be below 1190 and the highest above 19810. A generator
        // whose output is too narrow for the span fails here even though its draws are in bounds.
        EXPECT_LT(lowest - static_cast<int64_t>(c.lo), span / 100);
        EXPECT_GT(highest - static_cast<int64_t>(c.lo), span - span / 100);
    }
}

INSTANTIATE_TEST_SUITE_P(Spans, RandomTest,
                         ::testing::Values(RandomCase{5, 6}, RandomCase{-10, 10},
                                           RandomCase{1, 65535}, RandomCase{1000, 20000},
                                           RandomCase{2000, 65535}, RandomCase{1, 16777215},
                                           RandomCase{1, INT_MAX}, RandomCase{INT_MIN, INT_MAX}));

TEST(OsRandom, EmptySpanGivesLo)
{
    // An empty span and a reversed one both give lo, so callers need not check the order of their
    // bounds first.
    EXPECT_EQ(Os_Random(7, 7), 7);
    EXPECT_EQ(Os_Random(9, 3), 9);
}

// --- Formatting and text ---

struct FormatCase
{
    // The size passed to Os_Format, terminator included. It has to stay below 32, since the test
    // also looks at the byte with that index in its 32-byte buffer.
    int size;
    const char *text;
    const char *stored;
    // Counts the characters stored, without the terminator. Unlike snprintf, it is not the length
    // the full text would have had: 11 characters into 8 bytes give 7.
    int count;
};

class FormatTest : public ::testing::TestWithParam<FormatCase>
{};

TEST_P(FormatTest, StoresAtMostSizeMinusOneAndTerminates)
{
    const FormatCase c = GetParam();
    char buf[32];
    // The filler makes any byte written by Os_Format visible, in particular one just past the
    // given size.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(Os_Format(buf, c.size, "%s", c.text), c.count);
    // With size 0 not even a terminator is written, so the buffer holds no string to compare.
    if (c.size > 0) {
        EXPECT_STREQ(buf, c.stored);
    }
    // For size 8 the text takes bytes 0 to 6 and the terminator byte 7, so byte 8 must be
    // untouched. For size 0 that already applies to byte 0.
    EXPECT_EQ(buf[c.size > 0 ? c.size : 0], 'x'); // nothing written past the buffer
}

// Size 1 has room for the terminator alone, which gives an empty string and a count of 0.
INSTANTIATE_TEST_SUITE_P(Bounds, FormatTest,
                         ::testing::Values(FormatCase{8, "elevenchars", "elevenc", 7},
                                           FormatCase{12, "elevenchars", "elevenchars", 11},
                                           FormatCase{1, "abc", "", 0},
                                           FormatCase{0, "abc", "", 0}));

struct SplitCase
{
    const char *text;
    // At most 8, the number of pointers the test provides.
    int maxFields;
    std::vector<std::string> fields;
};

class SplitTest : public ::testing::TestWithParam<SplitCase>
{};

TEST_P(SplitTest, SplitsInPlace)
{
    const SplitCase c = GetParam();
    // A writable copy including the terminator. The resulting fields are plain char pointers
    // without lengths, so the split has to end them inside the text itself, which a string literal
    // does not allow.
    std::vector<char> text(c.text, c.text + std::strlen(c.text) + 1);
    char *fields[8];
    const int n = Str_Split(text.data(), fields, c.maxFields, ',');
    // ASSERT, because the loop below uses n as an index into the expected fields.
    ASSERT_EQ(n, static_cast<int>(c.fields.size()));
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(fields[i], c.fields[i]) << i;
}

// Empty text gives no field at all, but a trailing separator gives an empty last one. When the
// limit is reached the last field keeps the rest with its separators: "a,b,c" with a limit of 2
// ends in "b,c".
INSTANTIATE_TEST_SUITE_P(Fields, SplitTest,
                         ::testing::Values(SplitCase{"a,b,,c", 8, {"a", "b", "", "c"}},
                                           SplitCase{"", 8, {}}, SplitCase{"abc", 8, {"abc"}},
                                           SplitCase{"a,", 8, {"a", ""}},
                                           SplitCase{"a,b,c", 2, {"a", "b,c"}}));

TEST(StrList, MatchesWholeFieldsOnly)
{
    EXPECT_TRUE(Str_ListContains("1.2.3.4,10.0.0.1,", "10.0.0.1", ','));
    // The wanted address is a prefix of the first entry here and a suffix of the entry in the next
    // check; a plain substring search would find it in both.
    EXPECT_FALSE(Str_ListContains("10.0.0.12,1.2.3.4,", "10.0.0.1", ','));
    EXPECT_FALSE(Str_ListContains("110.0.0.1", "10.0.0.1", ','));
    EXPECT_FALSE(Str_ListContains("", "a", ','));
    // An empty item matches an empty field, here the one between the two commas.
    EXPECT_TRUE(Str_ListContains("a,,b", "", ','));
}

struct QuadCase
{
    const char *text;
    int expected;
};

class DottedQuadTest : public ::testing::TestWithParam<QuadCase>
{};

TEST_P(DottedQuadTest, Checks)
{
    EXPECT_EQ(Net_IsDottedQuad(GetParam().text), GetParam().expected) << GetParam().text;
}

// Four numbers up to 255 are needed, with nothing before or after them. A first number of 0 is
// refused while later ones may be 0, and 0004 is refused although its value would be in range.
INSTANTIATE_TEST_SUITE_P(Texts, DottedQuadTest,
                         ::testing::Values(QuadCase{"1.2.3.4", 1}, QuadCase{"255.255.255.255", 1},
                                           QuadCase{"127.0.0.1", 1}, QuadCase{"1.0.0.0", 1},
                                           QuadCase{"0.1.2.3", 0}, QuadCase{"1.2.3.256", 0},
                                           QuadCase{"1.2.3", 0}, QuadCase{"1.2.3.4.5", 0},
                                           QuadCase{"1..3.4", 0}, QuadCase{"1.2.3.4 ", 0},
                                           QuadCase{"a.b.c.d", 0}, QuadCase{"", 0},
                                           QuadCase{"1.2.3.0004", 0}, QuadCase{"-1.2.3.4", 0}));

TEST(OsBytes, OrderHelpers)
{
    unsigned char b[4];
    Os_WriteLe16(b, 0x2012);
    // The stored bytes are checked one by one, because writing and reading back would also succeed
    // if both helpers used the same wrong order.
    EXPECT_EQ(b[0], 0x12);
    EXPECT_EQ(b[1], 0x20);
    EXPECT_EQ(Os_ReadLe16(b), 0x2012);
    Os_WriteBe16(b, 0x1201);
    EXPECT_EQ(b[0], 0x12);
    EXPECT_EQ(b[1], 0x01);
    EXPECT_EQ(Os_ReadBe16(b), 0x1201);
    Os_WriteLe32(b, 0x01020304);
    // The parentheses around the expected vector are needed: the preprocessor would otherwise
    // split the macro's arguments at the commas inside the braces.
    EXPECT_EQ(std::vector<unsigned char>(b, b + 4), (std::vector<unsigned char>{4, 3, 2, 1}));
    EXPECT_EQ(Os_ReadLe32(b), 0x01020304u);
    Os_WriteBe32(b, 0x01020304);
    EXPECT_EQ(std::vector<unsigned char>(b, b + 4), (std::vector<unsigned char>{1, 2, 3, 4}));
    EXPECT_EQ(Os_ReadBe32(b), 0x01020304u);
}

// --- TEA and MD5 ---

std::string Hex(const unsigned char *p, int n)
{
    static const char *digits = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < n; ++i) {
        // High half first, so 0x0a gives "0a". The unsigned type matters: a negative char would
        // index before the start of the table.
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

TEST(Tea, KnownVectors)
{
    // All-zero key and block: the words 0x41ea3a0a 0x94baa940, stored little-endian.
    unsigned char key[16] = {};
    unsigned char block[8] = {};
    Tea_EncryptBlock(block, key);
    EXPECT_EQ(Hex(block, 8), "0a3aea4140a9ba94");
    Tea_DecryptBlock(block, key);
    EXPECT_EQ(Hex(block, 8), "0000000000000000");

    for (int i = 0; i < 16; ++i)
        key[i] = static_cast<unsigned char>(i);
    // Distinct key bytes and distinct letters make a wrong byte order on the way in change the
    // result.
    std::memcpy(block, "ABCDEFGH", 8);
    Tea_EncryptBlock(block, key);
    EXPECT_EQ(Hex(block, 8), "a036842e484bb7d0");
    Tea_DecryptBlock(block, key);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(block), 8), "ABCDEFGH");
}

TEST(Tea, PaddedAndWholeBlockTails)
{
    const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Nine bytes of text followed by 0x55 filler, which shows whether a call touched the bytes
    // after the text.
    unsigned char plain[16] = {'a', 'b',  'c',  'd',  'e',  'f',  'g',  'h',
                               'i', 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};

    unsigned char data[16];
    std::memcpy(data, plain, 16);
    // The length is rounded up to whole blocks of 8, so the buffer needs room for 16 bytes
    // although 9 are passed.
    EXPECT_EQ(Tea_Encrypt(data, 9, key), 16); // 9 bytes take two blocks
    EXPECT_NE(std::memcmp(data + 8, plain + 8, 8), 0);
    // Takes the original length, not the 16 returned, and still restores both blocks. The tail
    // comes back as zeros because encryption replaced the filler with padding.
    Tea_Decrypt(data, 9, key);
    EXPECT_EQ(std::memcmp(data, plain, 9), 0);
    EXPECT_EQ(std::vector<unsigned char>(data + 9, data + 16),
              std::vector<unsigned char>(7, 0)); // zero padding

    std::memcpy(data, plain, 16);
    // Rounds down instead: 9 / 8 is one block, so the data never grows, but its last bytes travel
    // unencrypted.
    Tea_EncryptWhole(data, 9, key); // one whole block; the ninth byte stays plain
    EXPECT_NE(std::memcmp(data, plain, 8), 0);
    EXPECT_EQ(data[8], 'i');
    EXPECT_EQ(data[9], 0x55);
    Tea_DecryptWhole(data, 9, key);
    EXPECT_EQ(std::memcmp(data, plain, 16), 0);

    std::memcpy(data, plain, 16);
    Tea_EncryptWhole(data, 7, key); // below one block: nothing
    EXPECT_EQ(std::memcmp(data, plain, 16), 0);
    EXPECT_EQ(Tea_Encrypt(data, 0, key), 0);
    // A negative length is handed back unchanged and the data is left alone, as the comparison
    // after the last call confirms.
    EXPECT_EQ(Tea_Encrypt(data, -3, key), -3);
    Tea_Decrypt(data, 0, key);
    EXPECT_EQ(std::memcmp(data, plain, 16), 0);
}

struct Md5Case
{
    const char *text;
    const char *digest;
};

class Md5Test : public ::testing::TestWithParam<Md5Case>
{};

TEST_P(Md5Test, TestSuite)
{
    // 32 hex digits and the terminator.
    char out[33];
    Md5_Hex(GetParam().text, static_cast<int>(std::strlen(GetParam().text)), out);
    EXPECT_STREQ(out, GetParam().digest);
}

// MD5 works on 64-byte blocks and appends at least 9 bytes. The 62-character text thus spills into
// a second block through its padding alone (62 + 9 = 71), and the 80-character text through its
// data.
INSTANTIATE_TEST_SUITE_P(
    Rfc1321, Md5Test,
    ::testing::Values(
        Md5Case{"", "d41d8cd98f00b204e9800998ecf8427e"},
        Md5Case{"a", "0cc175b9c0f1b6a831c399e269772661"},
        Md5Case{"abc", "900150983cd24fb0d6963f7d28e17f72"},
        Md5Case{"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        Md5Case{"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        Md5Case{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                "d174ab98d277d9f5a5611c2c9f419d9f"},
        Md5Case{"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
                "57edf4a22be3c955ac49da2e2107b67a"}));

// --- Block queue ---

TEST(BlockQueue, CapacityBelow52IsRefused)
{
    EXPECT_EQ(BlockQueue_Create(51), nullptr);
    // The smallest capacity accepted.
    BlockQueue *q = BlockQueue_Create(52);
    ASSERT_NE(q, nullptr);
    BlockQueue_Free(q);
}

TEST(BlockQueue, BlockCostIsRoundedPayloadPlusHead)
{
    // The values fit 32 plus the payload rounded down to a multiple of 4: 6 bytes cost 36, and the
    // 20-byte payloads of the next test cost 52.
    EXPECT_EQ(BlockQueue_BlockCost(0), 32);
    EXPECT_EQ(BlockQueue_BlockCost(3), 32);
    EXPECT_EQ(BlockQueue_BlockCost(4), 36);
    EXPECT_EQ(BlockQueue_BlockCost(6), 36);
}

TEST(BlockQueue, FullQueueRefusesAndStaysUnchanged)
{
    // 200 bytes: three 20-byte blocks cost 156; a fourth needs 52 plus 28 free bytes, 44 are left.
    BlockQueue *q = BlockQueue_Create(200);
    // 19 characters and the terminator fill the 20 bytes exactly.
    const char payload[20] = "0123456789abcdefghi";
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(BlockQueue_Push(q, payload, 20, i, static_cast<uint16_t>(i), 7), 0);
    EXPECT_EQ(BlockQueue_BytesUsed(q), 156);
    // Refused because 200 - 156 = 44 is less than 80. The tags of 9 must not show up later, and
    // count and bytes used must stay as they were.
    EXPECT_LT(BlockQueue_Push(q, payload, 20, 9, 9, 9), 0);
    EXPECT_EQ(BlockQueue_Count(q), 3);
    EXPECT_EQ(BlockQueue_BytesUsed(q), 156);
    BlockQueueItem item;
    ASSERT_EQ(BlockQueue_Peek(q, &item), 0);
    EXPECT_EQ(item.session, 0);
    EXPECT_EQ(item.length, 20);
    EXPECT_EQ(std::memcmp(item.data, payload, 20), 0);
    // Once the oldest block is gone, the next one goes to the start of the ring.
    ASSERT_EQ(BlockQueue_Pop(q), 0);
    // Now 200 - 104 = 96 bytes are free, enough for the 80 required. The 44 bytes at the end
    // cannot hold a block of 52, but the space freed at the front can.
    EXPECT_EQ(BlockQueue_Push(q, payload, 20, 3, 3, 3), 0);
    // Blocks leave in the order they were pushed, although the last one lies in front of the
    // others in memory.
    for (int expected = 1; expected <= 3; ++expected) {
        ASSERT_EQ(BlockQueue_Peek(q, &item), 0);
        EXPECT_EQ(item.session, expected);
        ASSERT_EQ(BlockQueue_Pop(q), 0);
    }
    BlockQueue_Free(q);
}

TEST(BlockQueue, TakeCopiesTagsAndTruncates)
{
    BlockQueue *q = BlockQueue_Create(1024);
    // Six bytes including the terminator, with tags that need the full unsigned 16 bits.
    ASSERT_EQ(BlockQueue_Push(q, "CLOSE", 6, 12, 65535, 0xFF02), 0);
    char buf[4];
    int session = 0;
    uint16_t channel = 0, sub = 0;
    // Take copies what fits, returns the number of bytes copied and removes the whole block. The
    // two bytes that did not fit are lost.
    EXPECT_EQ(BlockQueue_Take(q, buf, sizeof buf, &session, &channel, &sub), 4);
    EXPECT_EQ(std::string(buf, 4), "CLOS");
    EXPECT_EQ(session, 12);
    EXPECT_EQ(channel, 65535);
    EXPECT_EQ(sub, 0xFF02);
    EXPECT_EQ(BlockQueue_Count(q), 0);
    // An empty queue gives 0 here, whereas Pop and Peek give -1. The tag pointers may be null when
    // the caller does not need them.
    EXPECT_EQ(BlockQueue_Take(q, buf, sizeof buf, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(BlockQueue_Pop(q), -1);
    BlockQueueItem item;
    EXPECT_EQ(BlockQueue_Peek(q, &item), -1);
    ASSERT_EQ(BlockQueue_Push(q, "x", 1, 0, 0, 0), 0);
    BlockQueue_Clear(q);
    EXPECT_EQ(BlockQueue_Count(q), 0);
    EXPECT_EQ(BlockQueue_BytesUsed(q), 0);
    BlockQueue_Free(q);
}

// Random pushes and pops against a plain FIFO: order, contents and accounting agree through many
// wrap-arounds of a small ring, and a block is refused whenever the free room is short.
TEST(BlockQueue, WrapAroundKeepsFifoOrder)
{
    constexpr int kCapacity = 300;
    BlockQueue *q = BlockQueue_Create(kCapacity);
    std::deque<std::vector<unsigned char>> model;
    // A fixed seed, so a failing sequence can be repeated.
    std::mt19937 gen(1234);
    int used = 0, pushed = 0, wrapsAtLeast = 0, refusedWithRoom = 0;
    int64_t bytesThrough = 0;
    for (int step = 0; step < 20000; ++step) {
        if (gen() % 2 == 0) {
            // Payloads of 0 to 89 bytes, so empty blocks and lengths that are not multiples of 4
            // are covered too.
            std::vector<unsigned char> block(gen() % 90);
            for (auto &b : block)
                b = static_cast<unsigned char>(gen());
            const int cost = BlockQueue_BlockCost(static_cast<int>(block.size()));
            const int rc = BlockQueue_Push(q, block.data(), static_cast<int>(block.size()), pushed,
                                           static_cast<uint16_t>(pushed), 0);
            // This is a necessary condition, not a sufficient one. A 20-byte payload costs 52 and
            // needs 80 free bytes, so it must be refused with 79 free, yet may also be refused
            // with more when the space is split.
            if (kCapacity - used < cost + 28) {
                ASSERT_LT(rc, 0);
            }
            // The model changes on success alone, so the checks at the end of the step also prove
            // that a refused push left the queue unchanged.
            if (rc == 0) {
                model.push_back(block);
                used += cost;
                ++pushed;
                bytesThrough += cost;
            } else if (kCapacity - used >= cost + 28) {
                ++refusedWithRoom; // room, but not in one piece
            }
        } else if (!model.empty()) {
            BlockQueueItem item;
            ASSERT_EQ(BlockQueue_Peek(q, &item), 0);
            ASSERT_EQ(item.length, static_cast<int>(model.front().size()));
            if (!model.front().empty()) { // memcmp on an empty block may be given a null pointer
                ASSERT_EQ(std::memcmp(item.data, model.front().data(), model.front().size()), 0);
            }
            used -= BlockQueue_BlockCost(item.length);
            ASSERT_EQ(BlockQueue_Pop(q), 0);
            model.pop_front();
        }
        ASSERT_EQ(BlockQueue_Count(q), static_cast<int>(model.size()));
        // Compared after each step, so an accounting error shows at the operation that caused it.
        ASSERT_EQ(BlockQueue_BytesUsed(q), used);
    }
    // Each 300 bytes of accepted cost are at least one trip round the ring. This and the next
    // check make sure the run really exercised wrapping and split free space.
    wrapsAtLeast = static_cast<int>(bytesThrough / kCapacity);
    EXPECT_GT(wrapsAtLeast, 100);
    EXPECT_GT(refusedWithRoom, 0);
    BlockQueue_Free(q);
}

TEST(BlockQueue, ProducerAndConsumerOnTwoThreads)
{
    BlockQueue *q = BlockQueue_Create(4096);
    // As a constexpr it can be used inside the lambda without being captured.
    constexpr int kBlocks = 20000;
    std::thread producer([q] {
        for (int i = 0; i < kBlocks;) {
            // The counter is both payload and session tag and advances after a successful push, so
            // a full queue means a retry and not a lost block.
            if (BlockQueue_Push(q, &i, sizeof i, i, 0, 0) == 0)
                ++i;
            else
                std::this_thread::yield();
        }
    });
    int expected = 0;
    while (expected < kBlocks) {
        int value = -1, session = -1;
        if (BlockQueue_Take(q, &value, sizeof value, &session, nullptr, nullptr) == sizeof value) {
            // The strict sequence exposes lost, repeated or swapped blocks, and checking payload
            // and tag together exposes a block whose parts do not belong together.
            ASSERT_EQ(value, expected);
            ASSERT_EQ(session, expected);
            ++expected;
        } else {
            std::this_thread::yield();
        }
    }
    // The producer uses the queue until it returns, so the join has to come before the free.
    producer.join();
    BlockQueue_Free(q);
}

// --- Sockets ---

// A connected loopback TCP pair: first the client, second the accepted side.
std::pair<int, int> TcpPair()
{
    // Port 0 lets the system pick a free port, which is then read back for the client.
    int listener = Net_Listen(0, "127.0.0.1");
    EXPECT_GE(listener, 0);
    const uint16_t port = Net_LocalPort(listener);
    int client = Net_Socket(SOCK_STREAM);
    // Connecting before accepting works on a single thread, because the system completes the
    // handshake for a listening socket and queues the connection.
    EXPECT_EQ(Net_ConnectTimeout(client, "127.0.0.1", port, 2), 1);
    const int server = Net_Accept(listener, nullptr, 2000000);
    EXPECT_GE(server, 0);
    // Closing the listener does not affect the connection already accepted.
    Net_Close(&listener);
    return {client, server};
}

TEST(Net, SendAllCompletesPartialSendsToASlowReader)
{
    auto [client, server] = TcpPair();
    // A small buffer against 524288 bytes of data, so that one send call cannot take everything.
    Net_SetBuffers(client, 4096, 0);
    std::vector<unsigned char> data(1 << 19);
    // i * 7 alone repeats every 256 bytes. The second term shifts the pattern by one every 512
    // bytes, so a lost or repeated 512-byte piece changes the data.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 7 + (i >> 9));
    std::vector<unsigned char> received;
    // Reading needs its own thread: the sender waits for room that appears as the other end reads.
    std::thread reader([&] {
        unsigned char buf[8192];
        while (received.size() < data.size()) {
            // The two-second limit ends the loop if the data stops coming, so the join below
            // cannot hang.
            const int n = Net_Recv(server, buf, sizeof buf, 2000000);
            if (n <= 0)
                break;
            received.insert(received.end(), buf, buf + n);
            Os_SleepMicroseconds(1000); // slower than the sender
        }
    });
    EXPECT_EQ(Net_SendAll(client, data.data(), static_cast<int>(data.size())),
              static_cast<int>(data.size()));
    reader.join();
    // Read after the join, since the reader thread fills this vector without a lock.
    EXPECT_EQ(received, data);
    Net_Close(&client);
    Net_Close(&server);
    EXPECT_EQ(client, NET_NO_SOCKET);
}

TEST(Net, ResetPeerGivesAnErrorNotSigpipe)
{
    // The default action of SIGPIPE ends the process: surviving is the check.
    auto previous = std::signal(SIGPIPE, SIG_DFL);
    auto [client, server] = TcpPair();
    // Lingering switched on with a time of 0 makes close send a reset instead of an orderly end.
    linger hard = {1, 0};
    setsockopt(server, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    Net_Close(&server); // reset
    Os_SleepMicroseconds(50000);
    std::vector<char> data(65536, 'x');
    int rc = 0;
    // An early send may still be accepted into the socket buffer before the reset is noticed,
    // hence several rounds, stopping at the first error.
    for (int i = 0; i < 5 && rc >= 0; ++i)
        rc = Net_SendAll(client, data.data(), static_cast<int>(data.size()));
    // A broken connection gives -2, distinct from the -1 for having no socket.
    EXPECT_EQ(rc, -2);
    Net_Close(&client);
    std::signal(SIGPIPE, previous);
}

TEST(Net, NoSocketIsMinusOneAndDescriptorZeroIsASocket)
{
    EXPECT_EQ(Net_SendAll(NET_NO_SOCKET, "x", 1), -1);
    EXPECT_EQ(Net_WaitReadable(NET_NO_SOCKET, 1000), -1);
    EXPECT_EQ(Net_Accept(NET_NO_SOCKET, nullptr, 1000), NET_NO_SOCKET);
    int none = NET_NO_SOCKET;
    Net_Close(&none);
    EXPECT_EQ(none, NET_NO_SOCKET);

    // With standard input closed, the next socket is descriptor 0 and must work like any other.
    const int savedStdin = dup(0);
    ASSERT_GE(savedStdin, 0);
    // The system hands out the lowest free descriptor, so the next socket gets 0. Code that took 0
    // to mean "no socket" would fail in the steps below.
    close(0);
    int sock = Net_BindUdp(0, "127.0.0.1");
    EXPECT_EQ(sock, 0);
    int sender = Net_Socket(SOCK_DGRAM);
    Net_SendToHost(sender, "ping", 4, "127.0.0.1", Net_LocalPort(sock));
    char buf[8] = {};
    EXPECT_EQ(Net_RecvFrom(sock, buf, sizeof buf, nullptr, 1000000), 4);
    Net_Close(&sock);
    EXPECT_EQ(sock, NET_NO_SOCKET);
    Net_Close(&sender);
    // Puts standard input back on descriptor 0 for the tests that follow, then drops the spare
    // copy.
    dup2(savedStdin, 0);
    close(savedStdin);
}

TEST(Net, TimeoutsReturnNothing)
{
    int udp = Net_BindUdp(0, "127.0.0.1");
    ASSERT_GE(udp, 0);
    char buf[16];
    sockaddr_in from;
    auto start = Steady::now();
    // A timeout gives 0, not a negative value, so callers can tell silence from an error.
    EXPECT_EQ(Net_RecvFrom(udp, buf, sizeof buf, &from, 30000), 0);
    // One millisecond of slack below the 30 ms asked for.
    EXPECT_GE(ElapsedUs(start), 29000);
    EXPECT_EQ(Net_Recv(udp, buf, sizeof buf, 10000), 0);
    EXPECT_EQ(Net_WaitReadable(udp, 10000), 0);
    int listener = Net_Listen(0, "127.0.0.1");
    EXPECT_EQ(Net_Accept(listener, nullptr, 10000), NET_NO_SOCKET);
    // The port is read while the listener is open. Once it is closed nobody listens there, so the
    // connection attempt is refused and gives 0.
    const uint16_t closedPort = Net_LocalPort(listener);
    Net_Close(&listener);
    int tcp = Net_Socket(SOCK_STREAM);
    EXPECT_EQ(Net_ConnectTimeout(tcp, "127.0.0.1", closedPort, 1), 0);
    Net_Close(&tcp);
    Net_Close(&udp);
}

TEST(Net, ResolveAndLocalAddresses)
{
    sockaddr_in a;
    ASSERT_EQ(Net_Resolve("127.0.0.9", 4321, &a), 1);
    // Room for the longest dotted quad, 15 characters, and the terminator.
    char text[16];
    Net_AddressText(&a, text);
    EXPECT_STREQ(text, "127.0.0.9");
    EXPECT_EQ(ntohs(a.sin_port), 4321);
    EXPECT_EQ(Net_Resolve("localhost", 80, &a), 1);
    EXPECT_EQ(Net_Resolve("", 80, &a), 0);

    char list[256];
    const int n = Net_GetLocalAddresses(list, sizeof list);
    // Split a copy, because splitting cuts the text up in place.
    std::vector<char> copy(list, list + std::strlen(list) + 1);
    char *fields[32];
    // Equal counts also rule out a trailing comma, which would add an empty field.
    EXPECT_EQ(Str_Split(copy.data(), fields, 32, ','), n);
    for (int i = 0; i < n; ++i) {
        EXPECT_STRNE(fields[i], "127.0.0.1");
        EXPECT_EQ(Net_IsDottedQuad(fields[i]), 1) << fields[i];
    }
    // A buffer too small for any address lists none and stays terminated.
    char tiny[4];
    // Even the shortest dotted quad takes 7 characters, so none fits in 4 bytes, and no partial
    // address may be left behind.
    EXPECT_EQ(Net_GetLocalAddresses(tiny, sizeof tiny), 0);
    EXPECT_STREQ(tiny, "");
}

} // namespace
