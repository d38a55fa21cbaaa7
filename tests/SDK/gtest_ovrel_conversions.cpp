// Text and time conversions at the vendor boundary, with the time zone pinned.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>

#include "Conversions.h"

namespace {

// Saves the process's time zone and restores it afterwards, since the environment is shared with
// the other tests in the program.
class PinnedZone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char *tz = std::getenv("TZ");
        // Keeps an unset TZ apart from an empty one, because the two can select different zones.
        // The text is copied, as setenv may invalidate the pointer from getenv.
        m_hadTz = tz != nullptr;
        if (tz)
            m_oldTz = tz;
    }
    void TearDown() override
    {
        if (m_hadTz)
            ::setenv("TZ", m_oldTz.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    // Changing the variable is not enough: tzset makes the C library take over the new zone before
    // the next conversion.
    static void Zone(const char *tz)
    {
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    bool m_hadTz = false;
    std::string m_oldTz;
};

TEST_F(PinnedZone, EpochInUtcPlusEightIsEightInTheMorning)
{
    // POSIX zone strings count hours west of Greenwich, so -8 means UTC+8 and time 0 reads 08:00.
    Zone("CST-8");
    NET_TIME t{};
    TimeToNetTime(&t, 0);
    EXPECT_EQ(t.year, 1970);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 1);
    EXPECT_EQ(t.hour, 8);
    EXPECT_EQ(t.minute, 0);
    EXPECT_EQ(t.second, 0);
    EXPECT_EQ(NetTimeToTime(&t), 0);
}

struct TimeCase
{
    const char *zone;
    time_t t;
    // The weekday is the fourth value, between day and hour, so {2001, 9, 9, 0, 1, 46, 40} is
    // 01:46:40.
    NET_TIME_EX local; // weekday not compared
};

class TimeTable : public PinnedZone, public ::testing::WithParamInterface<TimeCase>
{};

TEST_P(TimeTable, RoundTripsThroughLocalTime)
{
    const TimeCase &c = GetParam();
    Zone(c.zone);
    NET_TIME_EX ex{};
    ex.weekday = 99;
    TimeToNetTimeEx(&ex, c.t);
    EXPECT_EQ(ex.year, c.local.year);
    EXPECT_EQ(ex.month, c.local.month);
    EXPECT_EQ(ex.day, c.local.day);
    EXPECT_EQ(ex.hour, c.local.hour);
    EXPECT_EQ(ex.minute, c.local.minute);
    EXPECT_EQ(ex.second, c.local.second);
    EXPECT_EQ(ex.weekday, 99) << "the weekday is left as it was";
    // Converting back with the impossible weekday still in place shows that it has no influence on
    // the result.
    EXPECT_EQ(NetTimeExToTime(&ex), c.t);
    NET_TIME n{};
    TimeToNetTime(&n, c.t);
    EXPECT_EQ(NetTimeToTime(&n), c.t);
}

// EST5 moves the same instant to the previous day, 20:46:40 on the 8th. The central European
// string carries its own switching rules, so noon UTC reads 14:00 in July and 13:00 in January.
INSTANTIATE_TEST_SUITE_P(
    Zones, TimeTable,
    ::testing::Values(TimeCase{"UTC0", 1000000000, {2001, 9, 9, 0, 1, 46, 40}},
                      TimeCase{"CST-8", 1000000000, {2001, 9, 9, 0, 9, 46, 40}},
                      TimeCase{"EST5", 1000000000, {2001, 9, 8, 0, 20, 46, 40}},
                      // Daylight saving time: summer and winter in central Europe.
                      TimeCase{"CET-1CEST,M3.5.0,M10.5.0/3", 1719835200, {2024, 7, 1, 0, 14, 0, 0}},
                      TimeCase{"CET-1CEST,M3.5.0,M10.5.0/3", 1704110400, {2024, 1, 1, 0, 13, 0, 0}},
                      // Past 2038 the 64-bit time stays exact.
                      TimeCase{"UTC0", 4102444800, {2100, 1, 1, 0, 0, 0, 0}}));

// Date-times from devices may hold any values: each gives a time or mktime's -1, never an overflow.
TEST(DeviceTimes, FieldsAtTheEndsOfTheirRange)
{
    // A tm year is the calendar year minus 1900. INT32_MIN + 1899 is the last value for which that
    // subtraction leaves the 32-bit range, by exactly one.
    for (int32_t edge : {INT32_MIN, INT32_MIN + 1899, INT32_MAX, -1}) {
        NET_TIME_EX ex{edge, edge, edge, edge, edge, edge, edge};
        // The result is not compared, since it depends on the edge; an overflow in the arithmetic
        // would show under an undefined-behaviour checker.
        NetTimeExToTime(&ex);
        NET_TIME t{edge, edge, edge, edge, edge, edge};
        NetTimeToTime(&t);
        NET_TIME year{edge, 6, 15, 12, 0, 0};
        if (edge < INT32_MIN + 1900) {
            EXPECT_EQ(NetTimeToTime(&year), static_cast<time_t>(-1)) << edge;
        }
        NET_TIME month{2020, edge, 15, 12, 0, 0};
        NetTimeToTime(&month);
    }
}

TEST(IpText, BytesInTextOrder)
{
    uint32_t v = IpTextToInt("192.168.1.20");
    // Looking at the bytes in memory makes the check independent of the host's byte order.
    const uint8_t *b = reinterpret_cast<const uint8_t *>(&v);
    EXPECT_EQ(b[0], 0xC0);
    EXPECT_EQ(b[1], 0xA8);
    EXPECT_EQ(b[2], 0x01);
    EXPECT_EQ(b[3], 0x14);
    // Text with fewer than four numbers gives 0, as a null pointer does, so callers cannot tell
    // these apart from 0.0.0.0.
    EXPECT_EQ(IpTextToInt("10.1"), 0u);
    EXPECT_EQ(IpTextToInt("1.2.3"), 0u);
    EXPECT_EQ(IpTextToInt(nullptr), 0u);
    char text[16];
    IpIntToText(b, text, sizeof text);
    EXPECT_STREQ(text, "192.168.1.20");
    // At most three digits per number are read.
    v = IpTextToInt("1.2.3.4567");
    // From 4567 the digits 456 are read, and one byte keeps the low part: 456 - 256 = 200.
    EXPECT_EQ(reinterpret_cast<const uint8_t *>(&v)[3], 456 & 0xFF);
}

TEST(AnsiText, AsciiAndTwoByteCharactersCopyUnchanged)
{
    char out[64];
    std::memset(out, 'X', sizeof out);
    AnsiToUtf8("Camera 01", out);
    EXPECT_STREQ(out, "Camera 01");
    // "é" is below U+0800: two UTF-8 bytes, no zero byte between them.
    AnsiToUtf8("caf\xC3\xA9", out);
    EXPECT_STREQ(out, "caf\xC3\xA9");
    EXPECT_EQ(std::strlen(out), 5u);
    AnsiToUtf8("\xE9\x80\x9A\xE9\x81\x93", out); // two three-byte characters
    EXPECT_STREQ(out, "\xE9\x80\x9A\xE9\x81\x93");
}

TEST(AnsiText, InvalidBytesNeverPassAndOutputStaysInBounds)
{
    // Worst case for the 2n+2 buffer: every byte invalid.
    const char in[] = "\xFF\xFE\x80\xC3";
    // Four input bytes give 2 * 4 + 2 = 10 bytes of room. Each invalid byte becomes one question
    // mark, including the final 0xC3, whose second byte is missing.
    char out[2 * 4 + 2];
    AnsiToUtf8(in, out);
    EXPECT_STREQ(out, "????");

    char field[6];
    // Two letters, one three-byte character and the terminator fill the six bytes, so cd is
    // dropped. The literal is split because c and d would otherwise be read as part of the hex
    // escape.
    AnsiToUtf8Field("ab\xE9\x80\x9A"
                    "cd",
                    32, field, sizeof field);
    EXPECT_STREQ(field, "ab\xE9\x80\x9A") << "cut before the field end, never inside a character";
    AnsiToUtf8Field("abcdef", 3, field, sizeof field);
    EXPECT_STREQ(field, "abc") << "reads no further than the vendor field";
}

TEST(Utf8ToAnsiText, SkipsBytesThatCannotStartACharacter)
{
    char out[2 * 16 + 2];
    // With the buffer prefilled, the second zero byte checked below must have been written by the
    // conversion.
    std::memset(out, 'X', sizeof out);
    // The stray 0x80 and the unfinished sequence at the end vanish without a replacement, whereas
    // AnsiToUtf8 puts a question mark for such bytes.
    Utf8ToAnsi("a\x80"
               "b\xC3\xA9\xE9\x80",
               out);
    EXPECT_STREQ(out, "ab\xC3\xA9");
    EXPECT_EQ(out[5], 0) << "ends with two NUL bytes";
}

TEST(WideText, Utf8RoundTripAndErrors)
{
    EXPECT_EQ(Utf82Unicode("A\xC3\xA9\xE9\x80\x9A"), std::wstring(L"A\u00E9\u901A"));
    EXPECT_THROW(Utf82Unicode("bad\xC3"), std::runtime_error);
    EXPECT_THROW(Utf82Unicode("\xED\xA0\x80"), std::runtime_error); // a surrogate
    try {
        Utf82Unicode("\xFF");
        FAIL();
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Invalid UTF-8 sequence.");
    }
    EXPECT_EQ(UnicodeToAnsi(L"A\u00E9\u901A"), "A\xC3\xA9\xE9\x80\x9A");
    // The string holds five characters, but the conversion stops at the embedded zero.
    EXPECT_EQ(UnicodeToAnsi(std::wstring(L"ab\0cd", 5)), "ab");
}

TEST(WideText, EmptyTextLeavesTheLocaleAlone)
{
    // Passing a null pointer only queries the locale. The name is copied because a later setlocale
    // call may overwrite it.
    std::string before = std::setlocale(LC_ALL, nullptr);
    EXPECT_EQ(UnicodeToAnsi(L""), "");
    EXPECT_EQ(before, std::setlocale(LC_ALL, nullptr));
}

TEST(OneCharacter, Helpers)
{
    char buf[8] = {};
    // The result is the number of bytes written: one below U+0080, two below U+0800, three for
    // U+901A. A zero character gives -1.
    EXPECT_EQ(UnicodeCharToUtf8(buf, 0x41), 1);
    EXPECT_EQ(UnicodeCharToUtf8(buf, 0xE9), 2);
    EXPECT_EQ(UnicodeCharToUtf8(buf, 0x901A), 3);
    EXPECT_STREQ(buf, "\xE9\x80\x9A");
    EXPECT_EQ(UnicodeCharToUtf8(buf, 0), -1);

    unsigned short u = 0;
    EXPECT_EQ(Utf8CharToUnicode(&u, "\xE9\x80\x9A"), 3);
    EXPECT_EQ(u, 0x901A);
    EXPECT_EQ(Utf8CharToUnicode(&u, "\xC3\xA9"), 2);
    EXPECT_EQ(u, 0xE9);
    // A byte that cannot start a character gives 8, so the result must not be used as a step
    // through the text without a check.
    EXPECT_EQ(Utf8CharToUnicode(&u, "\x80"), 8);
    EXPECT_EQ(Utf8CharToUnicode(&u, nullptr), -1);
    // A sequence cut by the end of the text stops there instead of reading past it.
    EXPECT_EQ(Utf8CharToUnicode(&u, "\xE9"), 1);

    wchar_t w = 0;
    EXPECT_EQ(AnsiCharToUnicode("\xC3\xA9", &w), 1);
    EXPECT_EQ(w, L'\u00E9');
    EXPECT_EQ(AnsiCharToUnicode("\xFF\xFF", &w), 0);
    // The expected two bytes rely on w still holding the character from before the failed
    // conversion.
    EXPECT_EQ(UnicodeCharToAnsi(&w, buf), 2);
}

TEST(DeviceKinds, LoginSearchAndText)
{
    // Kinds 0, 4, 5 and 6 share login type 1, as does an unknown kind, so the login type cannot be
    // turned back into a kind.
    const int login[] = {1, 4, 2, 5, 1, 1, 1};
    const int search[] = {1, 4, 2, 5, 7, 8};
    const char *text[] = {"DVR", "NVR", "IPC", "HVR", "IVR", "MVR"};
    for (int k = 0; k <= 6; ++k)
        EXPECT_EQ(LoginDeviceType(k), login[k]) << k;
    EXPECT_EQ(LoginDeviceType(9), 1);
    for (int k = 0; k <= 5; ++k) {
        int32_t v = -5;
        EXPECT_TRUE(SearchDeviceType(k, &v));
        EXPECT_EQ(v, search[k]);
        EXPECT_STREQ(DeviceKindText(k), text[k]);
    }
    int32_t keep = 42;
    // An unknown kind returns false and leaves the output alone, so the caller must test the
    // result before using the value. The text lookup signals the same case with a null pointer.
    EXPECT_FALSE(SearchDeviceType(9, &keep));
    EXPECT_EQ(keep, 42);
    EXPECT_EQ(DeviceKindText(9), nullptr);
}

} // namespace
