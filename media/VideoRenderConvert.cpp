/*
 * Turns planar YUV 4:2:0 pictures into 24-bit B, G, R or into packed and planar YUV surfaces, and
 * scales finished 24-bit pictures to 32-bit pixels. The smoothing and the scaling converter
 * prepare a row of luma and chroma, give its runs of 16 pixels to the fastest row function the
 * processor has, and finish the rest through lookup tables; the plain converter uses the tables
 * alone. Shared state is the tables and the row function choice, both set up once on first use,
 * and scratch rows that belong to the calling thread. No converter depends on an earlier call to
 * another.
 */
#include "media/VideoRenderConvert.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <tmmintrin.h>
#endif

namespace {

// Products scaled by 8192 (13 bits), so a pixel costs additions and one shift per colour. 9535 * i
// - 152560 equals 9535 * (i - 16): luma 16 gives 0, and luma 235 with neutral chroma gives 2088165
// >> 13 = 254. The largest sums stay near 4.4 million, far inside an int.
struct Bgr24Tables
{
    int y[256];   // 9535 * i - 152560
    int cbB[256]; // 16531 * (i - 128)
    int cbG[256]; // 3203 * (i - 128)
    int crG[256]; // 6660 * (i - 128)
    int crR[256]; // 13074 * (i - 128)
};

Bgr24Tables g_tables;
std::once_flag g_tablesOnce;

// Converters fetch this reference once per picture and pass it down, so the once-check is not paid
// per pixel. After call_once returns the tables are only read, which lets several threads convert
// at the same time without a lock.
const Bgr24Tables &Tables()
{
    std::call_once(g_tablesOnce, [] {
        for (int i = 0; i < 256; ++i) {
            g_tables.y[i] = 9535 * i - 152560;
            g_tables.cbB[i] = 16531 * (i - 128);
            g_tables.cbG[i] = 3203 * (i - 128);
            g_tables.crG[i] = 6660 * (i - 128);
            g_tables.crR[i] = 13074 * (i - 128);
        }
    });
    return g_tables;
}

// Strong colours leave the byte range on both sides, so each result is limited before it is
// narrowed; a bare cast would wrap, turning 256 into 0.
inline uchar Clamp255(int v)
{
    return static_cast<uchar>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// The sum is taken as int, so 255 and 255 give 255 and not an overflow. Halves round up, as in the
// SSE2 average, so the tail of a smoothed row follows the same rule as its vector part.
inline uchar Avg(uchar a, uchar b)
{
    return static_cast<uchar>((a + b + 1) >> 1);
}

// One pixel through the 13-bit tables.
inline void TablePixel(const Bgr24Tables &t, uchar *out, uchar y, uchar cb, uchar cr)
{
    const int yt = t.y[y];
    out[0] = Clamp255((yt + t.cbB[cb]) >> 13);
    out[1] = Clamp255((yt - t.cbG[cb] - t.crG[cr]) >> 13);
    out[2] = Clamp255((yt + t.crR[cr]) >> 13);
}

// Pixels [from, width) of one row through the tables; chroma sample x / 2, clamped to the
// last one of the row.
void TableRow(const Bgr24Tables &t, uchar *out, const uchar *y, const uchar *cb, const uchar *cr,
              int cw, int from, int width)
{
    // cw must be at least 1, or the clamp would give index -1. The clamp serves odd widths: with 5
    // pixels and 2 chroma samples, x = 4 asks for sample 2 and gets sample 1.
    for (int x = from; x < width; ++x) {
        const int c = std::min(x >> 1, cw - 1);
        TablePixel(t, out + 3 * x, y[x], cb[c], cr[c]);
    }
}

// 16 pixels in 16-bit arithmetic with saturation:
// Y' = (Y - 16) * 74; B = (Y' + 129 Cb') >> 6; G = (Y' - (25 Cb' + 52 Cr')) >> 6;
// R = (Y' + 102 Cr') >> 6; packed to bytes with unsigned saturation.
#if defined(__SSE2__)
// The three colour planes of 16 pixels (chroma: 8 samples, one per two pixels).
inline void Block16Planes(const uchar *y, const uchar *cb, const uchar *cr, __m128i *plane)
{
    // The factors are scaled by 64, so every single product fits a signed 16-bit lane: luma gives
    // -1184 to 17686 and the largest chroma factor, 129, gives -16512 to 16383. The result is
    // coarser than the tables: luma 235 with neutral chroma gives 16206 >> 6 = 253 here and 254
    // there.
    const __m128i zero = _mm_setzero_si128();
    const __m128i k16 = _mm_set1_epi16(16), k128 = _mm_set1_epi16(128);
    const __m128i k74 = _mm_set1_epi16(74), k102 = _mm_set1_epi16(102);
    const __m128i k52 = _mm_set1_epi16(52), k25 = _mm_set1_epi16(25);
    const __m128i k129 = _mm_set1_epi16(129);
    const __m128i yv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(y));
    __m128i cbv = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(cb));
    __m128i crv = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(cr));
    // Each chroma sample is doubled so that it lines up with the two pixels it covers; the halves
    // can then be widened exactly like luma.
    cbv = _mm_unpacklo_epi8(cbv, cbv);
    crv = _mm_unpacklo_epi8(crv, crv);
    __m128i res[3][2];
    for (int half = 0; half < 2; ++half) {
        __m128i yw = half ? _mm_unpackhi_epi8(yv, zero) : _mm_unpacklo_epi8(yv, zero);
        __m128i cbw = half ? _mm_unpackhi_epi8(cbv, zero) : _mm_unpacklo_epi8(cbv, zero);
        __m128i crw = half ? _mm_unpackhi_epi8(crv, zero) : _mm_unpacklo_epi8(crv, zero);
        yw = _mm_mullo_epi16(_mm_sub_epi16(yw, k16), k74);
        cbw = _mm_sub_epi16(cbw, k128);
        crw = _mm_sub_epi16(crw, k128);
        // The saturating add matters for blue. Y = 255 with Cb = 255 gives 17686 + 16383 = 34069,
        // which is held at 32767 and ends as 255; a wrapping add would make it negative and the
        // brightest blue would come out as 0.
        res[0][half] = _mm_srai_epi16(_mm_adds_epi16(yw, _mm_mullo_epi16(cbw, k129)), 6);
        res[1][half] = _mm_srai_epi16(_mm_subs_epi16(yw, _mm_adds_epi16(_mm_mullo_epi16(cbw, k25),
                                                                        _mm_mullo_epi16(crw, k52))),
                                      6);
        res[2][half] = _mm_srai_epi16(_mm_adds_epi16(yw, _mm_mullo_epi16(crw, k102)), 6);
    }
    // The pack limits to 0..255 while narrowing, so the negative and above-255 values left by the
    // shift need no clamp of their own. Plane order is B, G, R, the byte order of the output.
    for (int p = 0; p < 3; ++p)
        plane[p] = _mm_packus_epi16(res[p][0], res[p][1]);
}

// `blocks` runs of 16 pixels; the planes interleaved byte by byte.
void BlockRowSse2(uchar *out, const uchar *y, const uchar *cb, const uchar *cr, int blocks)
{
    // Each block reads 16 luma and 8 chroma samples and writes exactly 48 bytes. The caller must
    // count only whole blocks, since nothing here checks the row's end.
    for (int b = 0; b < blocks; ++b, out += 48, y += 16, cb += 8, cr += 8) {
        alignas(16) uchar plane[3][16];
        __m128i v[3];
        Block16Planes(y, cb, cr, v);
        for (int p = 0; p < 3; ++p)
            _mm_store_si128(reinterpret_cast<__m128i *>(plane[p]), v[p]);
        for (int i = 0; i < 16; ++i) {
            out[3 * i] = plane[0][i];
            out[3 * i + 1] = plane[1][i];
            out[3 * i + 2] = plane[2][i];
        }
    }
}

// CORVANE_CONVERT_PORTABLE_ROW leaves the shuffles out, so that the tests also run the row of
// processors without them.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) &&                             \
    !defined(CORVANE_CONVERT_PORTABLE_ROW)
#define CORVANE_HAVE_SSSE3_ROW 1
// The same, the planes interleaved by byte shuffles: output byte i of the 48 is plane i % 3,
// pixel i / 3; each 16-byte third of the output takes its bytes from all three planes.
__attribute__((target("ssse3"))) void BlockRowSsse3(uchar *out, const uchar *y, const uchar *cb,
                                                    const uchar *cr, int blocks)
{
    // A shuffle index of -1 has its top bit set and yields a zero byte, so the three shuffled
    // planes can be joined by OR without disturbing one another. For example output byte 16 is
    // plane 1, pixel 5, which is why kPick[1][1] starts with 5 while the other two rows have -1
    // there. The alignment is required by the aligned loads below.
    alignas(16) static const signed char kPick[3][3][16] = {
        {{0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, 5},
         {-1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1},
         {-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1}},
        {{-1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10, -1},
         {5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10},
         {-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1}},
        {{-1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1, -1},
         {-1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1},
         {10, -1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15}}};
    __m128i pick[3][3];
    for (int k = 0; k < 3; ++k)
        for (int p = 0; p < 3; ++p)
            pick[k][p] = _mm_load_si128(reinterpret_cast<const __m128i *>(kPick[k][p]));
    for (int b = 0; b < blocks; ++b, out += 48, y += 16, cb += 8, cr += 8) {
        __m128i v[3];
        Block16Planes(y, cb, cr, v);
        for (int k = 0; k < 3; ++k) {
            const __m128i third = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v[0], pick[k][0]),
                                                            _mm_shuffle_epi8(v[1], pick[k][1])),
                                               _mm_shuffle_epi8(v[2], pick[k][2]));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16 * k), third);
        }
    }
}
#endif

#else
// Same arithmetic as the vector rows, one pixel at a time. sat16 stands in for the saturating
// 16-bit adds, so the factors, shifts and limits must be changed here together with Block16Planes
// or the picture would depend on the processor.
void BlockRowPlain(uchar *out, const uchar *y, const uchar *cb, const uchar *cr, int blocks)
{
    auto sat16 = [](int v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); };
    for (int b = 0; b < blocks; ++b, out += 48, y += 16, cb += 8, cr += 8) {
        for (int i = 0; i < 16; ++i) {
            const int yw = (y[i] - 16) * 74;
            const int cbw = cb[i >> 1] - 128, crw = cr[i >> 1] - 128;
            out[3 * i] = Clamp255(sat16(yw + 129 * cbw) >> 6);
            out[3 * i + 1] = Clamp255(sat16(yw - sat16(25 * cbw + 52 * crw)) >> 6);
            out[3 * i + 2] = Clamp255(sat16(yw + 102 * crw) >> 6);
        }
    }
}
#endif

using BlockRowFn = void (*)(uchar *, const uchar *, const uchar *, const uchar *, int);

// The row function of this processor, chosen once.
BlockRowFn BlockRow()
{
    // The initialiser of a function-local static runs once even when threads arrive together, so
    // the processor is asked a single time. The SSSE3 row is compiled for its own target and must
    // only be reached after this check; other processors would fault on its shuffles.
    static const BlockRowFn fn = [] {
#if defined(CORVANE_HAVE_SSSE3_ROW)
        __builtin_cpu_init(); // harmless when already done; needed if the first call comes early
        if (__builtin_cpu_supports("ssse3"))
            return BlockRowSsse3;
#endif
#if defined(__SSE2__)
        return BlockRowSse2;
#else
        return BlockRowPlain;
#endif
    }();
    return fn;
}

// avg(avg(above, below), centre) per sample; the rounding average is the processor's own
// (pavgb computes (a + b + 1) >> 1 exactly).
void SmoothRow(uchar *out, const uchar *above, const uchar *centre, const uchar *below, int n)
{
    // The centre row weighs one half and its neighbours a quarter each, before rounding: above 10,
    // below 13 and centre 20 give avg(10, 13) = 12, then avg(12, 20) = 16. The vector loop runs
    // only while 16 whole samples remain, so it never reads or writes past n.
    int i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(above + i));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(centre + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(below + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_avg_epu8(_mm_avg_epu8(a, b), c));
    }
#endif
    for (; i < n; ++i)
        out[i] = Avg(Avg(above[i], below[i]), centre[i]);
}

// Working rows kept between conversions so that their memory is reused instead of allocated for
// each picture. Their contents mean nothing after a conversion returns; each converter sizes and
// fills what it needs.
struct Scratch
{
    std::vector<uchar> luma[2];
    std::vector<uchar> cb, cr, neutral;
    std::vector<int> columns; // the source column of each output pixel of a scaled conversion
};

// One set per thread, so conversions on different threads need no lock. Two conversions nested on
// the same thread would overwrite each other's rows.
Scratch &ThreadScratch()
{
    thread_local Scratch s;
    return s;
}

// Checks the arguments of a conversion and turns a negative height into bottom-up output (dst at
// its last row, the stride negated); false when there is nothing to convert.
bool StartOutput(uchar *&dst, int &dstStride, const uchar *y, int width, int &height)
{
    // Only the destination and luma are required. Missing chroma is left to the converters, which
    // then draw in grey.
    if (!dst || !y || width <= 0 || height == 0)
        return false;
    // The caller's variables are changed, so its loops go on with a positive height and count rows
    // from the top of the picture. With height -3 and stride 300, dst moves 600 bytes on and the
    // stride becomes -300, which puts source row 0 last in memory.
    if (height < 0) {
        height = -height;
        dst += static_cast<qptrdiff>(height - 1) * dstStride;
        dstStride = -dstStride;
    }
    return true;
}

} // namespace

// Optional: the converters that use the tables build them on demand. Calling this earlier only
// moves that work out of the first picture.
void InitBGR24Tables()
{
    Tables();
}

void ConvertI420ToBGR24(uchar *dst, int dstStride, const uchar *y, const uchar *cb, const uchar *cr,
                        int yStride, int cStride, int width, int height)
{
    if (!StartOutput(dst, dstStride, y, width, height))
        return;
    const Bgr24Tables &t = Tables();
    Scratch &s = ThreadScratch();
    const int cw = width / 2, ch = height / 2;
    // A picture one pixel wide or high has no chroma samples under the width / 2 by height / 2
    // rule. It is drawn with the neutral value 128, as when a chroma plane is null, and
    // chromaWidth stays at 1 so that the clamp in TableRow has a valid index.
    const bool hasChroma = cw > 0 && ch > 0 && cb && cr;
    const int chromaWidth = std::max(cw, 1);
    s.neutral.assign(static_cast<size_t>(chromaWidth), 128);
    s.cb.resize(static_cast<size_t>(chromaWidth));
    s.cr.resize(static_cast<size_t>(chromaWidth));
    s.luma[0].resize(static_cast<size_t>(width));
    s.luma[1].resize(static_cast<size_t>(width));

    auto lumaRow = [&](int k) { return y + static_cast<qptrdiff>(k) * yStride; };
    // The clamp serves odd heights, where there is one more row pair than chroma rows. With height
    // 7 there are 4 pairs and 3 chroma rows, so pair 2 asks for row 3 below it and gets row 2.
    auto chromaRow = [&](const uchar *plane, int j) {
        return plane + static_cast<qptrdiff>(std::clamp(j, 0, ch - 1)) * cStride;
    };

    const int pairs = (height + 1) / 2;
    const int blocks = width / 16;
    const BlockRowFn blockRow = BlockRow();
    for (int j = 0; j < pairs; ++j) {
        const bool edgePair = j == 0 || j == pairs - 1;
        // Chroma of this row pair.
        const uchar *cbRow = s.neutral.data(), *crRow = s.neutral.data();
        if (hasChroma) {
            if (j == 0) {
                cbRow = chromaRow(cb, 0);
                crRow = chromaRow(cr, 0);
            } else if (j == pairs - 1) {
                cbRow = chromaRow(cb, j - 1);
                crRow = chromaRow(cr, j - 1);
            } else {
                SmoothRow(s.cb.data(), chromaRow(cb, j - 1), chromaRow(cb, j), chromaRow(cb, j + 1),
                          cw);
                SmoothRow(s.cr.data(), chromaRow(cr, j - 1), chromaRow(cr, j), chromaRow(cr, j + 1),
                          cw);
                cbRow = s.cb.data();
                crRow = s.cr.data();
            }
        }
        for (int r = 0; r < 2; ++r) {
            const int k = 2 * j + r;
            // With an odd height the last pair has a single row.
            if (k >= height)
                break;
            const uchar *yRow = lumaRow(k);
            // Smoothing reads the source rows and writes to scratch, so a smoothed row never feeds
            // into the next one. The first and last rows lack a neighbour and are used as they
            // are.
            if (k > 0 && k < height - 1) {
                SmoothRow(s.luma[r].data(), lumaRow(k - 1), yRow, lumaRow(k + 1), width);
                yRow = s.luma[r].data();
            }
            uchar *out = dst + static_cast<qptrdiff>(k) * dstStride;
            int from = 0;
            // Interior rows take whole blocks first and leave the tail to the tables: width 70
            // gives 4 blocks, and TableRow does pixels 64 to 69. Edge pairs keep from at 0 and go
            // through the tables completely.
            if (!edgePair) {
                blockRow(out, yRow, cbRow, crRow, blocks);
                from = blocks * 16;
            }
            TableRow(t, out, yRow, cbRow, crRow, chromaWidth, from, width);
        }
    }
}

void ConvertI420ToBGR24Plain(uchar *dst, int dstStride, const uchar *y, const uchar *cb,
                             const uchar *cr, int yStride, int cStride, int width, int height)
{
    if (!StartOutput(dst, dstStride, y, width, height))
        return;
    const Bgr24Tables &t = Tables();
    const int cw = width / 2, ch = height / 2;
    const bool hasChroma = cw > 0 && ch > 0 && cb && cr;
    // A single sample is enough because TableRow is then told the chroma width is 1 and clamps
    // every index to 0.
    static const uchar neutral[1] = {128};
    for (int k = 0; k < height; k += 2) {
        const uchar *cbRow = neutral, *crRow = neutral;
        if (hasChroma) {
            // For an odd height the last row shares the last chroma row: height 5 has 2 of them,
            // so k = 4 asks for row 2 and gets row 1.
            const int j = std::min(k / 2, ch - 1);
            cbRow = cb + static_cast<qptrdiff>(j) * cStride;
            crRow = cr + static_cast<qptrdiff>(j) * cStride;
        }
        for (int r = 0; r < 2 && k + r < height; ++r)
            TableRow(t, dst + static_cast<qptrdiff>(k + r) * dstStride,
                     y + static_cast<qptrdiff>(k + r) * yStride, cbRow, crRow, hasChroma ? cw : 1,
                     0, width);
    }
}

void ConvertI420ToBGR24Scaled(uchar *dst, int dstStride, const uchar *y, const uchar *cb,
                              const uchar *cr, int yStride, int cStride, int width, int height,
                              int dstWidth, int dstHeight)
{
    // The source size is checked here because StartOutput sees only the output size. The sign of
    // dstHeight alone selects bottom-up output; a negative source height is refused.
    if (width <= 0 || height <= 0 || dstWidth <= 0 ||
        !StartOutput(dst, dstStride, y, dstWidth, dstHeight))
        return;
    const Bgr24Tables &t = Tables();
    Scratch &s = ThreadScratch();
    const int cw = width / 2, ch = height / 2;
    const bool hasChroma = cw > 0 && ch > 0 && cb && cr;
    const int pairs = (dstWidth + 1) / 2;
    // The picked columns are one table for the whole picture; each output row gathers its luma
    // and its chroma pairs into rows the block converter reads as a picture of dstWidth pixels.
    s.columns.resize(static_cast<size_t>(dstWidth));
    // The product is taken in 64 bits because position times width can pass the int range. Going
    // from 1920 to 640 picks columns 0, 3, 6 and so on; the result is always below width, so no
    // read leaves the row.
    for (int x = 0; x < dstWidth; ++x)
        s.columns[size_t(x)] = int(qint64(x) * width / dstWidth);
    s.luma[0].resize(static_cast<size_t>(dstWidth));
    // Filled with 128, not just resized: without chroma the gathering below is skipped and these
    // values are what the row functions read.
    s.cb.assign(static_cast<size_t>(pairs), 128);
    s.cr.assign(static_cast<size_t>(pairs), 128);
    // Plain pointers: stores through the byte rows could otherwise alias the vectors' own.
    uchar *yRow = s.luma[0].data(), *cbRow = s.cb.data(), *crRow = s.cr.data();
    const int *picked = s.columns.data();

    const int blocks = dstWidth / 16;
    const BlockRowFn blockRow = BlockRow();
    int previous = -1;
    for (int row = 0; row < dstHeight; ++row) {
        const int sy = int(qint64(row) * height / dstHeight);
        uchar *out = dst + static_cast<qptrdiff>(row) * dstStride;
        // When enlarging, neighbouring output rows pick the same source row (2 rows to 4 gives 0,
        // 0, 1, 1), so the finished row is copied. Subtracting the stride reaches the previous
        // output row in bottom-up output too. previous starts at -1, so the first row is never
        // copied.
        if (sy == previous) {
            memcpy(out, out - dstStride, static_cast<size_t>(dstWidth) * 3);
            continue;
        }
        const uchar *source = y + static_cast<qptrdiff>(sy) * yStride;
        for (int x = 0; x < dstWidth; ++x)
            yRow[x] = source[picked[x]];
        // Chroma is gathered again only when the chroma row changes; source rows 0 and 1 share
        // one. The test needs the old value of previous, so that is updated only afterwards.
        if (hasChroma &&
            (previous < 0 || std::min(sy / 2, ch - 1) != std::min(previous / 2, ch - 1))) {
            const qptrdiff offset = static_cast<qptrdiff>(std::min(sy / 2, ch - 1)) * cStride;
            for (int k = 0; k < pairs; ++k) {
                const int c = std::min(picked[2 * k] / 2, cw - 1);
                cbRow[k] = cb[offset + c];
                crRow[k] = cr[offset + c];
            }
        }
        previous = sy;
        // The gathered rows hold dstWidth luma and (dstWidth + 1) / 2 chroma samples, enough for
        // every whole block and for the table tail.
        blockRow(out, yRow, cbRow, crRow, blocks);
        TableRow(t, out, yRow, cbRow, crRow, pairs, blocks * 16, dstWidth);
    }
}

namespace {

// UYVY (chromaFirst) or YUY2 rows.
void PackInterleaved(const uchar *y, const uchar *u, const uchar *v, uchar *dst, int pitch,
                     int width, int height, bool chromaFirst)
{
    // A null u or v is accepted and gives neutral chroma.
    if (!y || !dst || width <= 0 || height <= 0)
        return;
    const int cw = width / 2, ch = height / 2;
    const bool hasChroma = cw > 0 && ch > 0 && u && v;
    static const uchar neutral[1] = {128};
    for (int r = 0; r < height; ++r) {
        const uchar *yRow = y + static_cast<qptrdiff>(r) * width;
        const uchar *uRow = neutral, *vRow = neutral;
        if (hasChroma) {
            const int j = std::min(r / 2, ch - 1);
            uRow = u + static_cast<qptrdiff>(j) * cw;
            vRow = v + static_cast<qptrdiff>(j) * cw;
        }
        uchar *out = dst + static_cast<qptrdiff>(r) * pitch;
        const int pairs = width / 2;
        for (int i = 0; i < pairs; ++i) {
            uchar *o = out + 4 * i;
            if (chromaFirst) {
                o[0] = uRow[i];
                o[1] = yRow[2 * i];
                o[2] = vRow[i];
                o[3] = yRow[2 * i + 1];
            } else {
                o[0] = yRow[2 * i];
                o[1] = uRow[i];
                o[2] = yRow[2 * i + 1];
                o[3] = vRow[i];
            }
        }
        // Writing a full group of four here would run 2 bytes past width * 2. For width 5 the last
        // pixel goes to bytes 8 and 9 with U sample 1, and its V is not stored.
        if (width & 1) {
            const int x = width - 1;
            const int c = hasChroma ? std::min(x / 2, cw - 1) : 0;
            uchar *o = out + 2 * x;
            if (chromaFirst) {
                o[0] = uRow[c];
                o[1] = yRow[x];
            } else {
                o[0] = yRow[x];
                o[1] = uRow[c];
            }
        }
    }
}

} // namespace

void ConvertI420ToUYVY(const uchar *y, const uchar *u, const uchar *v, uchar *dst, int pitch,
                       int width, int height)
{
    PackInterleaved(y, u, v, dst, pitch, width, height, true);
}

void ConvertI420ToYUY2(const uchar *y, const uchar *u, const uchar *v, uchar *dst, int pitch,
                       int width, int height)
{
    PackInterleaved(y, u, v, dst, pitch, width, height, false);
}

void ConvertI420ToYV12(const uchar *y, const uchar *u, const uchar *v, uchar *dst, int pitch,
                       int width, int height)
{
    if (!y || !dst || width <= 0 || height <= 0)
        return;
    for (int r = 0; r < height; ++r)
        memcpy(dst + static_cast<qptrdiff>(r) * pitch, y + static_cast<qptrdiff>(r) * width,
               static_cast<size_t>(width));
    const int cw = width / 2, ch = height / 2, cpitch = pitch / 2;
    // Without chroma the luma is already in place and the chroma part of the surface is left as it
    // was.
    if (cw <= 0 || ch <= 0 || !u || !v)
        return;
    // V comes before U in this layout. With pitch 8 and height 4, V starts at byte 32 and U at
    // byte 40, and the surface ends at byte 48.
    uchar *vPlane = dst + static_cast<qptrdiff>(pitch) * height;
    uchar *uPlane = vPlane + static_cast<qptrdiff>(cpitch) * ch;
    for (int r = 0; r < ch; ++r) {
        memcpy(vPlane + static_cast<qptrdiff>(r) * cpitch, v + static_cast<qptrdiff>(r) * cw,
               static_cast<size_t>(cw));
        memcpy(uPlane + static_cast<qptrdiff>(r) * cpitch, u + static_cast<qptrdiff>(r) * cw,
               static_cast<size_t>(cw));
    }
}

void ScaleBGR24ToRGB32(const uchar *src, int width, int height, uchar *dst, int dstStride,
                       int dstWidth, int dstHeight)
{
    if (!src || !dst || width <= 0 || height <= 0 || dstWidth <= 0 || dstHeight <= 0)
        return;
    // Byte offsets of the picked pixels, worked out once so that the rows need no division per
    // pixel.
    std::vector<int> columns(static_cast<size_t>(dstWidth));
    for (int x = 0; x < dstWidth; ++x)
        columns[size_t(x)] = int(qint64(x) * width / dstWidth) * 3;
    const size_t stride = size_t(width) * 3;
    int previous = -1;
    for (int y = 0; y < dstHeight; ++y) {
        const int sy = int(qint64(y) * height / dstHeight);
        // Pixels are stored as whole 32-bit words, so dst and dstStride should keep each row
        // aligned to 4 bytes.
        auto *out = reinterpret_cast<quint32 *>(dst + size_t(y) * dstStride);
        if (sy == previous) {
            memcpy(out, dst + size_t(y - 1) * dstStride, size_t(dstWidth) * 4);
            continue;
        }
        previous = sy;
        const uchar *row = src + size_t(sy) * stride;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        // B, G, R and the byte after them read as one word are the pixel 0xffRRGGBB once the top
        // byte is set. The last row's last pixel has no byte after it: that row goes by bytes.
        if (sy < height - 1) {
            // Bytes 0x10, 0x20, 0x30 become 0xff302010. Whatever the fourth byte holds, usually
            // the next pixel's blue, is covered by the OR with 0xff000000.
            for (int x = 0; x < dstWidth; ++x) {
                quint32 word;
                memcpy(&word, row + columns[size_t(x)], sizeof word);
                out[x] = 0xff000000u | word;
            }
            continue;
        }
#endif
        // Builds the same pixel value from single bytes, reading exactly three per pixel; it
        // serves the last source row and big-endian machines.
        for (int x = 0; x < dstWidth; ++x) {
            const uchar *px = row + columns[size_t(x)];
            out[x] = 0xff000000u | (quint32(px[2]) << 16) | (quint32(px[1]) << 8) | px[0];
        }
    }
}
