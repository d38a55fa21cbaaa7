/*
 * Converts text, dates, addresses and codes between the client's forms and the vendor module's.
 * The text functions share one strict decoder, ValidSequence, and one encoder, EncodeUtf8, and
 * differ mainly in what they do with a bad byte: drop it, replace it with '?', or throw.
 * Utf8CharToUnicode is the exception, with a looser decoder of its own. The date functions work in
 * the host's local time zone, and the code mappings are plain lookups. Nothing here keeps state
 * between calls.
 */
#include "Conversions.h"
#include "OvrelSDKError.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

inline bool IsCont(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Length of the valid UTF-8 character at p (at most `left` bytes), 0 when invalid or truncated.
// Overlong forms, surrogates and values above U+10FFFF are invalid.
size_t ValidSequence(const unsigned char *p, size_t left, uint32_t *cp)
{
    if (left == 0)
        return 0;
    unsigned char c = p[0];
    if (c < 0x80) {
        *cp = c;
        return 1;
    }
    size_t n;
    uint32_t v;
    uint32_t min;
    // C0 and C1 are left out because they could only lead overlong forms of values below 0x80. F5
    // and above are left out of the last range because they would exceed U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        v = c & 0x1F;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        v = c & 0x0F;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        v = c & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // This test comes before any continuation byte is read, so a lead byte at the end of the text
    // never causes a read past `left`.
    if (left < n)
        return 0;
    for (size_t i = 1; i < n; ++i) {
        if (!IsCont(p[i]))
            return 0;
        // Each continuation byte adds six bits. E2 82 AC starts as 0x02, becomes 0x82 and ends as
        // 0x20AC.
        v = (v << 6) | (p[i] & 0x3F);
    }
    // The lead byte alone does not rule out every bad value: E0 80 80 decodes to 0, below its
    // minimum of 0x800, ED A0 80 to the surrogate 0xD800, and F4 90 80 80 to 0x110000.
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return 0;
    *cp = v;
    return n;
}

// Writes one to four bytes and no NUL, so callers use the returned count. Surrogates and values
// above U+10FFFF are not checked here; a caller that must refuse them does so first.
size_t EncodeUtf8(uint32_t cp, char *out)
{
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

} // namespace

int AnsiCharToUnicode(const char *two, wchar_t *out)
{
    if (!two || !out)
        return 0;
    uint32_t cp = 0;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(two);
    // Only a complete two-byte character counts. An ASCII byte gives length 1 and a three-byte
    // lead does not fit in two bytes, so both return 0 and leave *out alone.
    if (ValidSequence(p, 2, &cp) != 2)
        return 0;
    *out = static_cast<wchar_t>(cp);
    return 1;
}

int UnicodeCharToAnsi(const wchar_t *unit, char *out)
{
    if (!unit || !out || *unit == 0)
        return 0;
    // wchar_t can be wider than 16 bits, so only the low 16 bits are taken as the unit. That also
    // keeps the encoding to at most three bytes.
    uint32_t cp = static_cast<uint32_t>(*unit) & 0xFFFF;
    // Half of a surrogate pair is no character by itself and has no valid UTF-8 form, so it
    // becomes '?'.
    if (cp >= 0xD800 && cp <= 0xDFFF) {
        out[0] = '?';
        return 1;
    }
    return static_cast<int>(EncodeUtf8(cp, out));
}

int UnicodeCharToUtf8(char *out, unsigned short unit)
{
    if (unit == 0 || !out)
        return -1;
    return static_cast<int>(EncodeUtf8(unit, out));
}

// More lenient than ValidSequence: it also accepts the old five- and six-byte forms and does not
// test for overlong values or surrogates. With a null `out` it only measures the sequence.
int Utf8CharToUnicode(unsigned short *out, const char *utf8)
{
    if (!utf8)
        return -1;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(utf8);
    unsigned char c = p[0];
    int n;
    uint32_t v;
    if (c <= 0x7F) {
        n = 1;
        v = c;
    } else if (c >= 0xC0 && c <= 0xDF) {
        n = 2;
        v = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        v = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF7) {
        n = 4;
        v = c & 0x07;
    } else if (c >= 0xF8 && c <= 0xFB) {
        n = 5;
        v = c & 0x03;
    } else if (c >= 0xFC && c <= 0xFD) {
        n = 6;
        v = c & 0x01;
    } else {
        // Bytes 80 to BF, FE and FF end up here. *out keeps its old value, so a caller has to test
        // for 8 before using it.
        return 8;
    }
    // A missing continuation byte (the text's end included) ends the sequence there: nothing
    // beyond it is read, and the caller is told how far it got.
    int i = 1;
    for (; i < n; ++i) {
        if (!IsCont(p[i]))
            break;
        v = (v << 6) | (p[i] & 0x3F);
    }
    // Only the low 16 bits are kept: F0 9F 98 80 is U+1F600, stored as 0xF600 with a return value
    // of 4. After an early stop the value holds just the bits gathered so far.
    if (out)
        *out = static_cast<unsigned short>(v);
    return i;
}

void Utf8ToAnsi(const char *utf8, char *out)
{
    if (!out)
        return;
    if (!utf8) {
        out[0] = out[1] = 0;
        return;
    }
    const unsigned char *p = reinterpret_cast<const unsigned char *>(utf8);
    size_t left = std::strlen(utf8);
    size_t o = 0;
    while (left > 0) {
        uint32_t cp;
        size_t n = ValidSequence(p, left, &cp);
        // Skipping a single byte lets decoding resume at the next possible lead. A truncated E2 82
        // is dropped in two rounds, because 82 cannot lead a character either.
        if (n == 0) {
            ++p;
            --left;
            continue;
        }
        std::memcpy(out + o, p, n);
        o += n;
        p += n;
        left -= n;
    }
    // The output is never longer than the input, since characters are copied whole or dropped, so
    // these two NULs stay inside the buffer size asked of the caller.
    out[o] = 0;
    out[o + 1] = 0;
}

void AnsiToUtf8(const char *ansi, char *out)
{
    if (!out)
        return;
    size_t n = ansi ? std::strlen(ansi) : 0;
    // Clears the whole 2 * n + 2 bytes and not just the part used, so the caller's buffer really
    // must be that large. A null text still clears two bytes.
    std::memset(out, 0, 2 * n + 2);
    if (!ansi)
        return;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(ansi);
    size_t left = n;
    size_t o = 0;
    while (left > 0) {
        uint32_t cp;
        size_t k = ValidSequence(p, left, &cp);
        if (k == 0) {
            out[o++] = '?';
            ++p;
            --left;
            continue;
        }
        std::memcpy(out + o, p, k);
        o += k;
        p += k;
        left -= k;
    }
    out[o] = 0;
}

void AnsiToUtf8Field(const char *ansi, size_t ansiMax, char *out, size_t outSize)
{
    if (!out || outSize == 0)
        return;
    std::memset(out, 0, outSize);
    if (!ansi)
        return;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(ansi);
    size_t left = 0;
    // The length is found by hand so that a fixed field without a NUL is read no further than
    // ansiMax.
    while (left < ansiMax && p[left])
        ++left;
    size_t o = 0;
    while (left > 0) {
        uint32_t cp;
        size_t k = ValidSequence(p, left, &cp);
        const char *src = reinterpret_cast<const char *>(p);
        size_t step = k;
        if (k == 0) {
            src = "?";
            k = 1;
            step = 1;
        }
        // Stops before a character that would not fit beside the final NUL. With outSize 4, "ab"
        // followed by a three-byte character gives 2 + 3 > 3, so the result is "ab".
        if (o + k > outSize - 1)
            break;
        std::memcpy(out + o, src, k);
        o += k;
        p += step;
        left -= step;
    }
}

// The length comes from size(), so embedded NULs are converted like other characters. One bad byte
// discards the whole result by throwing; callers must be ready to catch.
std::wstring Utf82Unicode(const std::string &utf8)
{
    std::wstring out;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(utf8.data());
    size_t left = utf8.size();
    while (left > 0) {
        uint32_t cp;
        size_t n = ValidSequence(p, left, &cp);
        if (n == 0)
            throw std::runtime_error("Invalid UTF-8 sequence.");
        out.push_back(static_cast<wchar_t>(cp));
        p += n;
        left -= n;
    }
    return out;
}

std::string UnicodeToAnsi(const std::wstring &text)
{
    std::string out;
    char buf[4];
    for (wchar_t w : text) {
        uint32_t cp = static_cast<uint32_t>(w);
        if (cp == 0)
            break;
        // A negative wchar_t turns into a large unsigned value in the cast and is replaced here
        // too. The check keeps EncodeUtf8 within its four-byte range.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back('?');
            continue;
        }
        out.append(buf, EncodeUtf8(cp, buf));
    }
    return out;
}

uint32_t IpTextToInt(const char *dotted)
{
    if (!dotted)
        return 0;
    uint8_t b[4] = {0, 0, 0, 0};
    const char *p = dotted;
    auto number = [](const char *s) {
        // At most three characters are copied into four zeroed bytes, so atoi always finds a NUL.
        // An empty part counts as 0.
        char digits[4] = {0, 0, 0, 0};
        for (int i = 0; i < 3 && s[i] && s[i] != '.'; ++i)
            digits[i] = s[i];
        return static_cast<uint8_t>(std::atoi(digits));
    };
    for (int i = 0; i < 3; ++i) {
        const char *dot = std::strchr(p, '.');
        if (!dot)
            return 0;
        b[i] = number(p);
        p = dot + 1;
    }
    b[3] = number(p);
    uint32_t v;
    std::memcpy(&v, b, 4);
    return v;
}

void IpIntToText(const uint8_t bytes[4], char *out, size_t size)
{
    std::snprintf(out, size, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
}

void TimeToNetTime(NET_TIME *out, time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    out->year = tm.tm_year + 1900;
    out->month = tm.tm_mon + 1;
    out->day = tm.tm_mday;
    out->hour = tm.tm_hour;
    out->minute = tm.tm_min;
    out->second = tm.tm_sec;
}

void TimeToNetTimeEx(NET_TIME_EX *out, time_t t)
{
    // Sets only these six fields. A caller that sends the whole record must clear it first, as
    // SynDeviceTime does.
    std::tm tm{};
    localtime_r(&t, &tm);
    out->year = tm.tm_year + 1900;
    out->month = tm.tm_mon + 1;
    out->day = tm.tm_mday;
    out->hour = tm.tm_hour;
    out->minute = tm.tm_min;
    out->second = tm.tm_sec;
}

namespace {
time_t LocalToTime(int year, int month, int day, int hour, int minute, int second)
{
    // Date-times also come from devices: a year or month whose offset does not fit an int is no
    // date (mktime's own failure value), rather than an overflow.
    if (year < INT_MIN + 1900 || month == INT_MIN)
        return static_cast<time_t>(-1);
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // With -1, mktime works out itself whether daylight saving applies on that date. It also
    // normalises fields out of range, so month 13 becomes January of the next year.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}
} // namespace

time_t NetTimeToTime(const NET_TIME *in)
{
    return LocalToTime(in->year, in->month, in->day, in->hour, in->minute, in->second);
}

time_t NetTimeExToTime(const NET_TIME_EX *in)
{
    return LocalToTime(in->year, in->month, in->day, in->hour, in->minute, in->second);
}

int32_t LoginDeviceType(int32_t vendorKind)
{
    switch (vendorKind) {
    case KESTRIN_KIND_NVR:
        return 4;
    case KESTRIN_KIND_IPC:
        return 2;
    case KESTRIN_KIND_HVR:
        return 5;
    default:
        return 1;
    }
}

bool SearchDeviceType(int32_t vendorKind, int32_t *out)
{
    // Indexed by vendor kind with the same 0 to 5 bounds as the table in DeviceKindText, so a new
    // kind needs an entry in both and a wider range check.
    static const int32_t kTypes[] = {1, 4, 2, 5, 7, 8};
    if (vendorKind < 0 || vendorKind > 5)
        return false;
    *out = kTypes[vendorKind];
    return true;
}

// The texts are static, so the caller must not free them and may keep the pointer.
const char *DeviceKindText(int32_t vendorKind)
{
    static const char *const kTexts[] = {"DVR", "NVR", "IPC", "HVR", "IVR", "MVR"};
    if (vendorKind < 0 || vendorKind > 5)
        return nullptr;
    return kTexts[vendorKind];
}

int StartFailureOf(int vendorError)
{
    switch (vendorError) {
    case KESTRIN_ERR_CONNECT:
    case KESTRIN_ERR_TIMEOUT:
    case KESTRIN_ERR_NETWORK:
        return OVREL_ERR_NO_ANSWER;
    case KESTRIN_ERR_PASSWORD:
    case KESTRIN_ERR_USER:
    case KESTRIN_ERR_LOCKED:
    case KESTRIN_ERR_REFUSED:
    case KESTRIN_ERR_PARAM:
    case KESTRIN_ERR_UNSUPPORTED:
    case KESTRIN_ERR_NOT_FOUND:
        return OVREL_ERR_REFUSED;
    case KESTRIN_ERR_FILE:
        return OVREL_ERR_LOCAL_FILE;
    default:
        // A number the vendor layer has no name for is the device's own answer: a refusal.
        return vendorError > KESTRIN_ERR_FILE ? OVREL_ERR_REFUSED : OVREL_ERR_OTHER;
    }
}
