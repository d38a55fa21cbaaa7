// The simulated camera's picture and sound: a scrolling stripe pattern with a bouncing block, a
// caption "D<device> C<channel>" and the time of day drawn with a 3x5 block font, and a steady
// tone in G.711 A-law.
#include "MediaSource.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>

namespace devsim {

namespace {

// 3x5 glyphs, one row of three bits per entry, top row first.
struct Glyph
{
    char c;
    // The bit worth 4 is the left cell and the bit worth 1 the right, so the 6 in the second row
    // of '1' lights the left and middle cells.
    uint8_t rows[5];
};
// ReadRecordedTime also looks glyphs up backwards, by their rows, so no two entries may have the
// same pattern. The blank has to stay last because GlyphRows falls back on the last entry.
constexpr Glyph kGlyphs[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 7, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 1, 1}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {':', {0, 2, 0, 2, 0}}, {'D', {6, 5, 5, 5, 6}},
    {'C', {7, 4, 4, 4, 7}}, {'-', {0, 0, 7, 0, 0}}, {' ', {0, 0, 0, 0, 0}},
};

const uint8_t *GlyphRows(char c)
{
    for (const Glyph &g : kGlyphs)
        if (g.c == c)
            return g.rows;
    return kGlyphs[sizeof kGlyphs / sizeof kGlyphs[0] - 1].rows;
}

// Clips the rectangle to the picture, so callers may pass positions partly or wholly outside it.
// Cutting at the left or top also shrinks the size: x = -3 with w = 5 becomes x = 0 with w = 2.
// What lies wholly outside ends with a size of zero or less and draws nothing.
void FillRect(uint8_t *luma, int stride, int width, int height, int x, int y, int w, int h,
              uint8_t value)
{
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    if (x + w > width)
        w = width - x;
    if (y + h > height)
        h = height - y;
    if (w <= 0 || h <= 0)
        return;
    for (int r = 0; r < h; ++r)
        std::memset(luma + static_cast<ptrdiff_t>(y + r) * stride + x, value,
                    static_cast<size_t>(w));
}

// Draws text with cells of `cell` pixels on a dark box; returns the width drawn.
int DrawText(uint8_t *luma, int stride, int width, int height, int x, int y, int cell,
             const char *text)
{
    int n = static_cast<int>(std::strlen(text));
    // Three cells of glyph and one of gap.
    int advance = 4 * cell;
    // The box leaves one cell of margin around the five rows of text. Its dark 16 against the
    // glyphs' 235 is what lets ReadRecordedTime tell the cells apart with a threshold of 128.
    FillRect(luma, stride, width, height, x - cell, y - cell, n * advance + cell, 7 * cell, 16);
    for (int i = 0; i < n; ++i) {
        const uint8_t *rows = GlyphRows(text[i]);
        for (int r = 0; r < 5; ++r)
            for (int b = 0; b < 3; ++b)
                if (rows[r] & (4 >> b))
                    FillRect(luma, stride, width, height, x + i * advance + b * cell, y + r * cell,
                             cell, cell, 235);
    }
    return n * advance;
}

} // namespace

void DrawTestPicture(uint8_t *luma, int stride, int width, int height, int device, int channel,
                     int frame, int64_t unixSeconds, bool clock, const std::pair<int, int> *view)
{
    const int viewX = view ? view->first : 0, viewY = view ? view->second : 0;
    // Diagonal stripes that scroll two pixels per frame: one row pattern, shifted per row.
    const int period = 64;
    // One period longer than a row, so that a copy of `width` bytes can start at any shift from 0
    // to 63 without reading past the end.
    std::vector<uint8_t> pattern(static_cast<size_t>(width + period));
    for (int x = 0; x < width + period; ++x) {
        int phase = x % period;
        // Brightness climbs from 60 at phase 0 to 156 at phase 32 and falls back to 63 at phase
        // 63, so the stripes have no jump where the pattern repeats.
        pattern[static_cast<size_t>(x)] =
            static_cast<uint8_t>(phase < period / 2 ? 60 + 3 * phase : 60 + 3 * (period - phase));
    }
    for (int y = 0; y < height; ++y) {
        // The frame must not be negative: % would then give a negative shift and the copy would
        // start before the pattern.
        int shift = (2 * frame + y) % period;
        std::memcpy(luma + static_cast<ptrdiff_t>(y) * stride, pattern.data() + shift,
                    static_cast<size_t>(width));
    }
    int cell = width >= 600 ? 6 : width >= 300 ? 3 : 2;
    if (view) {
        // Marks on a grid of the scene, which move across the picture as the camera pans and
        // tilts, and a cross where the camera looked at first, which leaves the picture as it
        // turns away.
        const int spacing = 96, mark = 2 * cell;
        // The second % brings a negative remainder back into 0 to 95. With viewX = 100, 48 - 100
        // leaves -52, which becomes 44, so the first column of marks is at 44 and the next at 140.
        const int firstX = ((spacing / 2 - viewX) % spacing + spacing) % spacing;
        const int firstY = ((spacing / 2 - viewY) % spacing + spacing) % spacing;
        for (int y = firstY; y < height; y += spacing)
            for (int x = firstX; x < width; x += spacing)
                FillRect(luma, stride, width, height, x - mark / 2, y - mark / 2, mark, mark, 235);
        const int cx = width / 2 - viewX, cy = height / 2 - viewY, arm = 8 * cell;
        FillRect(luma, stride, width, height, cx - arm, cy - cell / 2, 2 * arm, cell, 235);
        FillRect(luma, stride, width, height, cx - cell / 2, cy - arm, cell, 2 * arm, 235);
    }
    // A block that bounces along a horizontal track of the scene.
    int block = height / 6;
    int track = width - block;
    // The position runs over twice the track and its second half is mirrored. At 352x288 the block
    // is 48 and the track 304; frame 100 gives 400, which is mirrored to 208. A picture no wider
    // than the block keeps it at 0, which also avoids a division by zero.
    int pos = track > 0 ? (4 * frame) % (2 * track) : 0;
    if (pos > track)
        pos = 2 * track - pos;
    FillRect(luma, stride, width, height, pos - viewX, height / 2 - block / 2 - viewY, block, block,
             220);

    char caption[32];
    std::snprintf(caption, sizeof caption, "D%d C%d", device + 1, channel + 1);
    DrawText(luma, stride, width, height, 2 * cell, 2 * cell, cell, caption);
    // Without the clock the bottom line stays free for DrawRecordedText, which draws at the same
    // place.
    if (!clock)
        return;
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    DrawText(luma, stride, width, height, 2 * cell, height - 8 * cell, cell, text);
}

namespace {

constexpr int kRecordedTimeLength = 19; // "YYYY-MM-DD HH:MM:SS"

// DrawRecordedText and ReadRecordedTime both take their cell size from here; the reader finds the
// glyphs only while the two agree.
int CellOf(int width)
{
    return width >= 600 ? 6 : width >= 300 ? 3 : 2;
}

} // namespace

void DrawRecordedTime(uint8_t *luma, int stride, int width, int height, int64_t unixSeconds)
{
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    DrawRecordedText(luma, stride, width, height, text);
}

void DrawRecordedText(uint8_t *luma, int stride, int width, int height, const char *text)
{
    const int cell = CellOf(width);
    DrawText(luma, stride, width, height, 2 * cell, height - 8 * cell, cell, text);
}

// Reads back what DrawRecordedTime drew by sampling the middle of every glyph cell, away from the
// edges that compression blurs. Returns -1 when the text doesn't fit the picture, a glyph matches
// none in the table, or the characters don't form a date and time. At width 352 the cell is 3 and
// the text needs 6 + 19 * 12 = 234 pixels.
int64_t ReadRecordedTime(const std::function<int(int x, int y)> &luma, int width, int height)
{
    const int cell = CellOf(width);
    const int x0 = 2 * cell, y0 = height - 8 * cell;
    if (y0 < 0 || x0 + kRecordedTimeLength * 4 * cell > width)
        return -1;
    char text[kRecordedTimeLength + 1] = {};
    for (int i = 0; i < kRecordedTimeLength; ++i) {
        uint8_t rows[5] = {};
        for (int r = 0; r < 5; ++r)
            for (int b = 0; b < 3; ++b)
                if (luma(x0 + i * 4 * cell + b * cell + cell / 2, y0 + r * cell + cell / 2) >= 128)
                    rows[r] = static_cast<uint8_t>(rows[r] | (4 >> b));
        char found = 0;
        for (const Glyph &g : kGlyphs)
            if (std::memcmp(g.rows, rows, sizeof rows) == 0)
                found = g.c;
        if (!found)
            return -1;
        text[i] = found;
    }
    std::tm tm{};
    char tail = 0;
    // The extra %c catches characters left after the seconds: a seventh conversion makes the count
    // differ from 6 and the text is refused.
    if (std::sscanf(text, "%4d-%2d-%2d %2d:%2d:%2d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                    &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &tail) != 6)
        return -1;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // Lets mktime work out daylight saving itself, since the drawn text doesn't carry it. The
    // local time zone must be the one the text was drawn in.
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}

// Encodes by segment and four bits of step. Sample 1000 becomes 125, which lies in segment 2; the
// code 0x2F xor 0xD5 gives 0xFA. Silence (0) gives 0xD5.
uint8_t LinearToAlaw(int16_t sample)
{
    static const int kSegmentEnd[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
    int value = sample >> 3; // 13 significant bits
    int mask;
    if (value >= 0) {
        mask = 0xD5;
    } else {
        mask = 0x55;
        // Maps -1 to 0 and -4096 to 4095, so negative values use the same segment table without
        // overflowing it.
        value = -value - 1;
    }
    int segment = 0;
    while (segment < 8 && value > kSegmentEnd[segment])
        ++segment;
    if (segment >= 8)
        return static_cast<uint8_t>(0x7F ^ mask);
    int code = segment << 4;
    // The two lowest segments share a step size, hence the same shift by 1.
    code |= segment < 2 ? (value >> 1) & 0x0F : (value >> segment) & 0x0F;
    return static_cast<uint8_t>(code ^ mask);
}

// The match is exact and case-sensitive; an empty name or x264's "placebo" is refused.
bool KnownPreset(const std::string &name)
{
    static const char *const kPresets[] = {"ultrafast", "superfast", "veryfast", "faster",  "fast",
                                           "medium",    "slow",      "slower",   "veryslow"};
    for (const char *p : kPresets)
        if (name == p)
            return true;
    return false;
}

namespace {

constexpr int kStampBlock = 8;
constexpr uint32_t kStampCheck = 0x5a3c96e1u;

} // namespace

// Draws three rows of 32 blocks, highest bit first, so kStampWidth and kStampHeight must cover at
// least 256 by 24 pixels. A smaller picture is left unstamped.
void DrawPictureStamp(uint8_t *luma, int stride, int width, int height, uint32_t number,
                      uint32_t millis)
{
    if (width < kStampWidth || height < kStampHeight)
        return;
    // The third word ties the other two together: 5 and 7 give 0x5a3c96e3. Because of the
    // constant, an all-black or all-white area doesn't pass as a stamp.
    const uint32_t words[3] = {number, millis, number ^ millis ^ kStampCheck};
    for (int row = 0; row < 3; ++row)
        for (int bit = 0; bit < 32; ++bit) {
            const uint8_t value = (words[row] >> (31 - bit)) & 1 ? 235 : 16;
            for (int y = 0; y < kStampBlock; ++y)
                std::memset(luma + static_cast<ptrdiff_t>(row * kStampBlock + y) * stride +
                                bit * kStampBlock,
                            value, kStampBlock);
        }
}

// Samples the centre of each block that DrawPictureStamp draws. On false, *number and *millis are
// left untouched.
bool ReadPictureStamp(const uint8_t *luma, int stride, int width, int height, uint32_t *number,
                      uint32_t *millis)
{
    if (!luma || width < kStampWidth || height < kStampHeight)
        return false;
    uint32_t words[3] = {0, 0, 0};
    for (int row = 0; row < 3; ++row)
        for (int bit = 0; bit < 32; ++bit) {
            const uint8_t v =
                luma[static_cast<ptrdiff_t>(row * kStampBlock + kStampBlock / 2) * stride +
                     bit * kStampBlock + kStampBlock / 2];
            words[row] = (words[row] << 1) | (v >= 128 ? 1u : 0u);
        }
    if ((words[0] ^ words[1] ^ kStampCheck) != words[2])
        return false;
    *number = words[0];
    *millis = words[1];
    return true;
}

} // namespace devsim
