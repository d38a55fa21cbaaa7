// Pixel converters and packers of the renderers: expected bytes for uniform and strong colours,
// vertical smoothing, byte order of the packers, and odd sizes that must stay inside the planes.
#include "media/VideoRenderConvert.h"

#include <QtTest>
#include <vector>

namespace {

// Runs the pixel converters, scalers and packers on planes built in memory and compares the bytes
// they write with worked-out values or with the same formulas written out per pixel. The
// conversion tables are set up once before the first test, since edge rows and row tails go
// through them while whole 16-pixel blocks use 16-bit arithmetic with slightly different results.
// Tests with fixed colours state both results, and those with random planes compute the expected
// bytes for each pixel. Destinations start with filler bytes, and many have guard or padding
// bytes, so that a missed or stray write shows up.
struct Bgr
{
    // Same order as the bytes in memory. They are int rather than uchar so that comparisons and
    // failure messages deal in numbers.
    int b, g, r;
};

// A picture with separately allocated planes of exactly the layout's size, so that AddressSanitizer
// catches any read outside them.
struct Picture
{
    int width, height;
    // The chroma sizes round down: 5 x 4 gives 20 luma and 2 x 2 chroma samples, 3 x 3 gives a
    // single chroma sample, and a picture one pixel wide or high has none.
    std::vector<uchar> y, u, v;
    Picture(int w, int h, uchar yv, uchar uv, uchar vv)
        : width(w), height(h), y(size_t(w) * h, yv), u(size_t(w / 2) * (h / 2), uv),
          v(size_t(w / 2) * (h / 2), vv)
    {}
    // An empty vector's data() may or may not be null, so a missing plane is passed as a definite
    // null pointer.
    const uchar *U() const { return u.empty() ? nullptr : u.data(); }
    const uchar *V() const { return v.empty() ? nullptr : v.data(); }
};

// The converter written out pixel by pixel, as plainly as the formulas go: edge row pairs and
// row tails through the 13-bit tables, the rest in 16-bit arithmetic saturated at every step;
// luma and chroma rows smoothed with avg(avg(above, below), centre).
std::vector<uchar> ReferenceBGR24(const std::vector<uchar> &yPlane,
                                  const std::vector<uchar> &cbPlane,
                                  const std::vector<uchar> &crPlane, int yStride, int cStride,
                                  int w, int h)
{
    // Rounds halves up, so the nesting order matters: avg(avg(a, b), c) gives c half the weight
    // and is not the mean of three values.
    auto avg = [](int a, int b) { return (a + b + 1) >> 1; };
    auto clamp255 = [](int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
    auto sat16 = [](int v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); };
    // An odd last row counts as a pair of its own while the chroma sizes round down: height 9 has
    // 5 pairs but 4 chroma rows. The blocks end at the last multiple of 16, so width 33 leaves one
    // tail pixel.
    const int cw = w / 2, ch = h / 2, pairs = (h + 1) / 2, blockEnd = w / 16 * 16;
    auto Y = [&](int row, int x) { return int(yPlane[size_t(row) * yStride + x]); };
    auto C = [&](const std::vector<uchar> &plane, int row, int x) {
        // Needed for odd heights: with height 9, pair 3 asks for chroma row 4 below it, but the
        // last row is 3.
        row = row < 0 ? 0 : (row > ch - 1 ? ch - 1 : row);
        return int(plane[size_t(row) * cStride + x]);
    };
    std::vector<uchar> out(size_t(w) * 3 * h);
    for (int k = 0; k < h; ++k) {
        const int j = k / 2;
        // Heights up to 4 have at most two pairs, so all their rows go through the tables.
        const bool edgePair = j == 0 || j == pairs - 1;
        for (int x = 0; x < w; ++x) {
            // Only the very first and last rows are left unsmoothed. The inner row of an edge pair
            // is still smoothed, although it goes through the tables.
            const int luma =
                (k == 0 || k == h - 1) ? Y(k, x) : avg(avg(Y(k - 1, x), Y(k + 1, x)), Y(k, x));
            // 128 is neutral chroma, so a picture without chroma samples comes out grey.
            int cb = 128, cr = 128;
            if (cw > 0 && ch > 0) {
                // The last column of an odd width has no chroma sample of its own and shares its
                // neighbour's: with width 5, x = 4 would give sample 2, but only 0 and 1 exist.
                const int c = x / 2 < cw ? x / 2 : cw - 1;
                auto chroma = [&](const std::vector<uchar> &plane) {
                    // Tested before the last pair, because a picture with a single pair is both,
                    // and the other branch would start from row -1.
                    if (j == 0)
                        return C(plane, 0, c);
                    if (j == pairs - 1)
                        return C(plane, j - 1, c);
                    return avg(avg(C(plane, j - 1, c), C(plane, j + 1, c)), C(plane, j, c));
                };
                cb = chroma(cbPlane);
                cr = chroma(crPlane);
            }
            uchar *p = out.data() + size_t(k) * w * 3 + 3 * x;
            if (edgePair || x >= blockEnd) {
                // This is 9535 * (luma - 16) multiplied out, with 13 fraction bits. Luma 235 gives
                // 2088165, and shifted right by 13 that is 254, not 255.
                const int yt = 9535 * luma - 152560;
                p[0] = uchar(clamp255((yt + 16531 * (cb - 128)) >> 13));
                p[1] = uchar(clamp255((yt - 3203 * (cb - 128) - 6660 * (cr - 128)) >> 13));
                p[2] = uchar(clamp255((yt + 13074 * (cr - 128)) >> 13));
            } else {
                // The same scale with only 6 fraction bits: luma 235 gives 219 * 74 = 16206, and
                // shifted right by 6 that is 253, one less than through the tables.
                const int yw = (luma - 16) * 74, cbw = cb - 128, crw = cr - 128;
                // Blue is the one sum that can leave the 16-bit range. With luma and Cb at 255 it
                // is 17686 + 16383 = 34069, which saturates to 32767 and ends as 255. Wrapping
                // round instead would make it negative and turn the pixel's blue to 0.
                p[0] = uchar(clamp255(sat16(yw + 129 * cbw) >> 6));
                p[1] = uchar(clamp255(sat16(yw - sat16(25 * cbw + 52 * crw)) >> 6));
                p[2] = uchar(clamp255(sat16(yw + 102 * crw) >> 6));
            }
        }
    }
    return out;
}

// Rows count from the start of the buffer, so in a picture written bottom-up row 0 is its bottom
// row.
Bgr PixelAt(const std::vector<uchar> &dst, int stride, int x, int row)
{
    const uchar *p = dst.data() + size_t(row) * stride + 3 * x;
    return {p[0], p[1], p[2]};
}

} // namespace

class TestRenderConvert : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls this once before the other tests, so the tables are in place for every
    // conversion.
    void initTestCase() { InitBGR24Tables(); }

    // 40 x 8: two 16-pixel blocks and 8 table pixels per row; row pairs 0 and 3 are edge pairs.
    void uniformColours_data()
    {
        QTest::addColumn<int>("Y");
        QTest::addColumn<int>("Cb");
        QTest::addColumn<int>("Cr");
        QTest::addColumn<QList<int>>("edge");   // B, G, R through the 13-bit tables
        QTest::addColumn<QList<int>>("middle"); // B, G, R through the 16-bit blocks
        QTest::newRow("black") << 16 << 128 << 128 << QList<int>{0, 0, 0} << QList<int>{0, 0, 0};
        QTest::newRow("white") << 235 << 128 << 128 << QList<int>{254, 254, 254}
                               << QList<int>{253, 253, 253};
        QTest::newRow("grey") << 128 << 128 << 128 << QList<int>{130, 130, 130}
                              << QList<int>{129, 129, 129};
        QTest::newRow("red") << 81 << 90 << 240 << QList<int>{0, 0, 254} << QList<int>{0, 0, 253};
        QTest::newRow("green") << 145 << 54 << 34 << QList<int>{0, 255, 0} << QList<int>{0, 254, 0};
        QTest::newRow("blue") << 41 << 240 << 110 << QList<int>{255, 0, 0} << QList<int>{254, 0, 0};
        // Luma below 16 is not clamped before the sum. In the blocks green is -1184 + 77 * 128 =
        // 8672, and shifted right by 6 that is 135, while blue and red go negative and clamp to 0.
        QTest::newRow("all zero") << 0 << 0 << 0 << QList<int>{0, 135, 0} << QList<int>{0, 135, 0};
        // The two paths differ by 2 in green here: 1026264 >> 13 is 125 and 7907 >> 6 is 123. Blue
        // also goes through the 16-bit saturation.
        QTest::newRow("all 255") << 255 << 255 << 255 << QList<int>{255, 125, 255}
                                 << QList<int>{255, 123, 255};
    }

    void uniformColours()
    {
        QFETCH(int, Y);
        QFETCH(int, Cb);
        QFETCH(int, Cr);
        QFETCH(QList<int>, edge);
        QFETCH(QList<int>, middle);
        const int w = 40, h = 8, stride = w * 3;
        // Averaging equal samples changes nothing, so on uniform planes the smoothing drops out
        // and only the choice of arithmetic decides the result.
        Picture pic(w, h, uchar(Y), uchar(Cb), uchar(Cr));
        std::vector<uchar> dst(size_t(stride) * h, 0x77);
        ConvertI420ToBGR24(dst.data(), stride, pic.y.data(), pic.U(), pic.V(), w, w / 2, w, h);
        for (int row = 0; row < h; ++row) {
            const bool edgePair = row < 2 || row >= h - 2;
            for (int x = 0; x < w; ++x) {
                // 40 pixels hold two blocks, so columns 32 to 39 are the table tail even in the
                // middle rows.
                const QList<int> &want = (edgePair || x >= 32) ? edge : middle;
                const Bgr got = PixelAt(dst, stride, x, row);
                if (got.b != want[0] || got.g != want[1] || got.r != want[2])
                    QFAIL(qPrintable(QString("pixel %1,%2: %3 %4 %5")
                                         .arg(x)
                                         .arg(row)
                                         .arg(got.b)
                                         .arg(got.g)
                                         .arg(got.r)));
            }
        }
    }

    // One bright luma row is spread over its neighbours; chroma rows are smoothed per row pair,
    // the last pair re-using the chroma row of the pair before it.
    void verticalSmoothing()
    {
        // One whole block without a tail, so rows 2 to 5 use the 16-bit arithmetic throughout.
        const int w = 16, h = 8, stride = w * 3;
        Picture luma(w, h, 16, 128, 128);
        std::fill(luma.y.begin() + 3 * w, luma.y.begin() + 4 * w, uchar(216));
        std::vector<uchar> dst(size_t(stride) * h);
        ConvertI420ToBGR24(dst.data(), stride, luma.y.data(), luma.U(), luma.V(), w, w / 2, w, h);
        // Row 3 is smoothed to avg(16, 216) = 116, and 100 * 74 >> 6 is 115. Rows 2 and 4 get
        // avg(116, 16) = 66, and 50 * 74 >> 6 is 57. Rows further away do not see the bright row.
        const int wantLuma[8] = {0, 0, 57, 115, 57, 0, 0, 0};
        for (int row = 0; row < h; ++row)
            QCOMPARE(PixelAt(dst, stride, 5, row).b, wantLuma[row]);

        Picture chroma(w, h, 128, 128, 128);
        // Chroma row 2 belongs to picture rows 4 and 5. Chroma rows are w / 2 bytes long here,
        // hence the offset.
        std::fill(chroma.u.begin() + 2 * (w / 2), chroma.u.begin() + 3 * (w / 2), uchar(228));
        ConvertI420ToBGR24(dst.data(), stride, chroma.y.data(), chroma.U(), chroma.V(), w, w / 2, w,
                           h);
        // Cb per pair is 128, 153, 178 and 228. Pair 1 sees the bright row only as a neighbour,
        // pair 2 has it as its centre, and pair 3 takes it unsmoothed, so blue there overflows and
        // clamps to 255. Pairs 0 and 3 use the tables, which is why their red is 130 and not 129.
        const Bgr wantPair[4] = {{130, 130, 130}, {179, 119, 129}, {230, 109, 129}, {255, 91, 130}};
        for (int row = 0; row < h; ++row) {
            const Bgr got = PixelAt(dst, stride, 7, row);
            QCOMPARE(got.b, wantPair[row / 2].b);
            QCOMPARE(got.g, wantPair[row / 2].g);
            QCOMPARE(got.r, wantPair[row / 2].r);
        }
    }

    void negativeHeightWritesBottomUp()
    {
        const int w = 4, h = 4, stride = w * 3;
        Picture pic(w, h, 16, 128, 128);
        std::fill(pic.y.begin(), pic.y.begin() + w, uchar(235)); // top row white
        std::vector<uchar> dst(size_t(stride) * h);
        // Only the height changes sign. The destination pointer and stride stay those of a
        // top-down picture, and the source's top row must land in the last row of memory.
        ConvertI420ToBGR24(dst.data(), stride, pic.y.data(), pic.U(), pic.V(), w, w / 2, w, -h);
        QCOMPARE(PixelAt(dst, stride, 0, h - 1).g, 254);
        QCOMPARE(PixelAt(dst, stride, 0, 0).g, 0);
    }

    // Every size, odd ones included, converts and packs without touching memory outside the
    // planes (checked by AddressSanitizer) or the destination (guard bytes), and writes every
    // pixel.
    void oddSizesStayInside_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        // The widths lie below, at and just past multiples of 16, giving rows that are all tail,
        // all block or both. The heights include pictures without chroma, with edge pairs only,
        // and with a lone last row.
        const int sizes[][2] = {{1, 1},  {1, 2},  {2, 1},  {2, 2},  {3, 3},  {5, 4},   {15, 5},
                                {16, 3}, {16, 4}, {17, 7}, {31, 4}, {33, 9}, {47, 11}, {64, 6}};
        for (const auto &s : sizes)
            QTest::addRow("%dx%d", s[0], s[1]) << s[0] << s[1];
    }

    void oddSizesStayInside()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        const int guard = 64;
        Picture pic(w, h, 16, 128, 128);
        // The guard lies only behind the data, so it catches writes past the end but not before
        // the start.
        auto guarded = [&](size_t bytes) { return std::vector<uchar>(bytes + guard, 0xA5); };
        auto guardIntact = [&](const std::vector<uchar> &buf) {
            for (size_t i = buf.size() - guard; i < buf.size(); ++i)
                if (buf[i] != 0xA5)
                    return false;
            return true;
        };

        for (int plain = 0; plain < 2; ++plain) {
            std::vector<uchar> bgr = guarded(size_t(w) * 3 * h);
            // Everything but the guard gets another filler. Black converts to 0 on both paths, so
            // a byte that was skipped stays 0x77 and fails the check below.
            std::fill(bgr.begin(), bgr.end() - guard, uchar(0x77));
            if (plain)
                ConvertI420ToBGR24Plain(bgr.data(), w * 3, pic.y.data(), pic.U(), pic.V(), w, w / 2,
                                        w, h);
            else
                ConvertI420ToBGR24(bgr.data(), w * 3, pic.y.data(), pic.U(), pic.V(), w, w / 2, w,
                                   h);
            QVERIFY(guardIntact(bgr));
            for (size_t i = 0; i < size_t(w) * 3 * h; ++i)
                QCOMPARE(int(bgr[i]), 0); // black everywhere: every byte written
        }

        // The packers are checked only for staying inside their buffer here; packerByteOrder
        // checks what they write. Both formats take two bytes per pixel, so they share the buffer.
        std::vector<uchar> packed = guarded(size_t(w) * 2 * h);
        ConvertI420ToUYVY(pic.y.data(), pic.U(), pic.V(), packed.data(), w * 2, w, h);
        QVERIFY(guardIntact(packed));
        ConvertI420ToYUY2(pic.y.data(), pic.U(), pic.V(), packed.data(), w * 2, w, h);
        QVERIFY(guardIntact(packed));
        // The luma plane plus two chroma planes whose sizes round down: 5 x 4 needs 20 + 2 * 4 =
        // 28 bytes.
        std::vector<uchar> yv12 = guarded(size_t(w) * h + 2 * size_t(w / 2) * (h / 2));
        ConvertI420ToYV12(pic.y.data(), pic.U(), pic.V(), yv12.data(), w, w, h);
        QVERIFY(guardIntact(yv12));
    }

    // Random pictures (saturating colours included) of many sizes, with rows padded beyond the
    // picture's width, come out byte for byte as the plain formulas give them.
    void matchesPlainFormulas_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("padding");
        // With 48 x 5 the rows are whole blocks and there is one middle pair, whose chroma row
        // below is missing and must be replaced by the last one. 100 x 3 has edge pairs only.
        const int sizes[][3] = {{352, 288, 0}, {176, 144, 32}, {100, 3, 0},  {48, 5, 7},
                                {33, 9, 3},    {47, 11, 0},    {17, 7, 1},   {16, 4, 0},
                                {2, 2, 0},     {1, 1, 0},      {1280, 8, 64}};
        for (const auto &s : sizes)
            QTest::addRow("%dx%d+%d", s[0], s[1], s[2]) << s[0] << s[1] << s[2];
    }

    void matchesPlainFormulas()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(int, padding);
        const int yStride = w + padding, cStride = w / 2 + padding;
        // The seed depends only on the size, so a failing row fails again with the same picture.
        quint32 seed = quint32(w * 7919 + h);
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            // The top byte is used because the low bits of such a generator repeat after short
            // periods.
            return uchar(seed >> 24);
        };
        std::vector<uchar> yPlane(size_t(yStride) * h), cb(size_t(cStride) * (h / 2)),
            cr(cb.size());
        // The padding gets random bytes as well, so a converter that stepped by the width instead
        // of the stride would read other values and differ from the reference.
        for (auto *plane : {&yPlane, &cb, &cr})
            for (uchar &c : *plane)
                c = next();
        std::vector<uchar> dst(size_t(w) * 3 * h, 0x77);
        ConvertI420ToBGR24(dst.data(), w * 3, yPlane.data(), cb.empty() ? nullptr : cb.data(),
                           cr.empty() ? nullptr : cr.data(), yStride, cStride, w, h);
        const std::vector<uchar> want = ReferenceBGR24(yPlane, cb, cr, yStride, cStride, w, h);
        for (size_t i = 0; i < want.size(); ++i)
            if (dst[i] != want[i])
                QFAIL(qPrintable(QString("pixel %1,%2 byte %3: %4, want %5")
                                     .arg(int(i / 3) % w)
                                     .arg(int(i / 3) / w)
                                     .arg(int(i % 3))
                                     .arg(dst[i])
                                     .arg(want[i])));
    }

    // Scaling to 32-bit pixels takes the nearest source pixel (x * width / dstWidth, likewise
    // down) with an opaque top byte, in both directions and at the last row and column; the
    // source buffer is exactly the picture's size, so AddressSanitizer sees any read past it.
    void scaleTakesNearestPixel_data()
    {
        QTest::addColumn<QSize>("from");
        QTest::addColumn<QSize>("to");
        QTest::newRow("up") << QSize(352, 288) << QSize(480, 300);
        QTest::newRow("down") << QSize(1920, 1080) << QSize(240, 135);
        QTest::newRow("same") << QSize(33, 9) << QSize(33, 9);
        QTest::newRow("one pixel up") << QSize(1, 1) << QSize(5, 3);
        QTest::newRow("to one pixel") << QSize(7, 5) << QSize(1, 1);
        QTest::newRow("one column") << QSize(1, 40) << QSize(3, 7);
    }

    void scaleTakesNearestPixel()
    {
        QFETCH(QSize, from);
        QFETCH(QSize, to);
        const int w = from.width(), h = from.height();
        std::vector<uchar> src(size_t(w) * 3 * h);
        // Adjacent bytes differ by 131 or 132 modulo 256, so a neighbouring pixel or a swapped
        // channel does not pass by chance.
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = uchar(i * 131 + i / 7);
        const int stride = to.width() * 4 + 8; // padding after each row stays untouched
        std::vector<uchar> dst(size_t(stride) * to.height(), 0x5A);
        ScaleBGR24ToRGB32(src.data(), w, h, dst.data(), stride, to.width(), to.height());
        for (int y = 0; y < to.height(); ++y) {
            for (int x = 0; x < to.width(); ++x) {
                // The division rounds down, so the index stays inside the source: from 352 to 480
                // columns, x = 479 gives 351, the last one. From 1920 to 240, every eighth column
                // is taken.
                const uchar *px = src.data() + (size_t(qint64(y) * h / to.height()) * w +
                                                size_t(qint64(x) * w / to.width())) *
                                                   3;
                const quint32 want =
                    0xff000000u | (quint32(px[2]) << 16) | (quint32(px[1]) << 8) | px[0];
                quint32 got;
                // Copied rather than read through a cast pointer, which would break the aliasing
                // rules. The value is in native byte order, like the one computed above.
                memcpy(&got, dst.data() + size_t(y) * stride + 4 * size_t(x), 4);
                if (got != want)
                    QFAIL(qPrintable(QString("pixel %1,%2: %3, want %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(got, 8, 16)
                                         .arg(want, 8, 16)));
            }
            for (int i = to.width() * 4; i < stride; ++i)
                QCOMPARE(int(dst[size_t(y) * stride + size_t(i)]), 0x5A);
        }
    }

    // Converting while scaling: the pixel x * width / dstWidth of the row y * height / dstHeight,
    // unsmoothed, the two pixels of an output pair taking the chroma under the first of them; 16
    // pixels at a time in 16-bit arithmetic, the row's tail through the tables. Random padded
    // planes of exactly their size (AddressSanitizer sees a read past them), rows of the output
    // padded with bytes that must stay as they were, and the output written bottom-up.
    void scaledConversionPicksNearestPixels_data()
    {
        QTest::addColumn<QSize>("from");
        QTest::addColumn<QSize>("to");
        QTest::addColumn<int>("padding");
        QTest::addColumn<bool>("bottomUp");
        QTest::newRow("1080p to a tile") << QSize(1920, 1080) << QSize(320, 225) << 0 << false;
        QTest::newRow("CIF to a small tile") << QSize(352, 288) << QSize(160, 112) << 16 << false;
        // 33 output columns make two blocks and one tail pixel, and the odd source width leaves
        // its last column without a chroma sample of its own.
        QTest::newRow("odd sizes") << QSize(101, 77) << QSize(33, 20) << 3 << false;
        QTest::newRow("same size") << QSize(48, 6) << QSize(48, 6) << 0 << false;
        QTest::newRow("bottom-up") << QSize(64, 40) << QSize(21, 13) << 0 << true;
        // Rows 0 to 2 of the output come from source row 0 and rows 3 and 4 from row 1, so source
        // rows are used two or three times.
        QTest::newRow("rows repeated, bottom-up") << QSize(40, 10) << QSize(20, 25) << 0 << true;
        QTest::newRow("to one pixel") << QSize(7, 5) << QSize(1, 1) << 0 << false;
        // A source one pixel wide has empty chroma planes, which are passed as null, so the result
        // must be grey.
        QTest::newRow("no chroma") << QSize(1, 9) << QSize(1, 3) << 0 << false;
    }

    void scaledConversionPicksNearestPixels()
    {
        QFETCH(QSize, from);
        QFETCH(QSize, to);
        QFETCH(int, padding);
        QFETCH(bool, bottomUp);
        const int w = from.width(), h = from.height(), dw = to.width(), dh = to.height();
        const int yStride = w + padding, cStride = w / 2 + padding, cw = w / 2, ch = h / 2;
        quint32 seed = quint32(w * 31 + dh);
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return uchar(seed >> 24);
        };
        std::vector<uchar> yPlane(size_t(yStride) * h), cb(size_t(cStride) * ch), cr(cb.size());
        for (auto *plane : {&yPlane, &cb, &cr})
            for (uchar &c : *plane)
                c = next();
        // The extra five bytes keep most rows off any alignment and serve as the padding checked
        // at the end of each row.
        const int stride = dw * 3 + 5;
        std::vector<uchar> dst(size_t(stride) * dh, 0x77);
        ConvertI420ToBGR24Scaled(dst.data(), stride, yPlane.data(),
                                 cb.empty() ? nullptr : cb.data(), cr.empty() ? nullptr : cr.data(),
                                 yStride, cStride, w, h, dw, bottomUp ? -dh : dh);

        auto clamp255 = [](int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
        auto sat16 = [](int v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); };
        const int blockEnd = dw / 16 * 16;
        for (int row = 0; row < dh; ++row) {
            const int sy = int(qint64(row) * h / dh);
            // Here row counts in picture order, and for bottom-up output it is mapped to its place
            // in memory.
            const uchar *out = dst.data() + size_t(bottomUp ? dh - 1 - row : row) * stride;
            for (int x = 0; x < dw; ++x) {
                const int luma = yPlane[size_t(sy) * yStride + size_t(qint64(x) * w / dw)];
                int cbv = 128, crv = 128;
                if (cw > 0 && ch > 0) {
                    // Clearing the low bit gives both pixels of a pair the first one's chroma.
                    // From 101 to 33 columns, x = 3 takes luma from column 9 but chroma from
                    // sample 3, found through x = 2 and column 6; its own column would give sample
                    // 4. The limit covers the last column of an odd width.
                    const int c = qMin(int(qint64(x & ~1) * w / dw) / 2, cw - 1);
                    const size_t at = size_t(qMin(sy / 2, ch - 1)) * cStride + c;
                    cbv = cb[at];
                    crv = cr[at];
                }
                int want[3];
                // Unlike in ReferenceBGR24, the row plays no part: the blocks of the first and
                // last rows use the 16-bit arithmetic too.
                if (x >= blockEnd) {
                    const int yt = 9535 * luma - 152560;
                    want[0] = clamp255((yt + 16531 * (cbv - 128)) >> 13);
                    want[1] = clamp255((yt - 3203 * (cbv - 128) - 6660 * (crv - 128)) >> 13);
                    want[2] = clamp255((yt + 13074 * (crv - 128)) >> 13);
                } else {
                    const int yw = (luma - 16) * 74, cbw = cbv - 128, crw = crv - 128;
                    want[0] = clamp255(sat16(yw + 129 * cbw) >> 6);
                    want[1] = clamp255(sat16(yw - sat16(25 * cbw + 52 * crw)) >> 6);
                    want[2] = clamp255(sat16(yw + 102 * crw) >> 6);
                }
                for (int i = 0; i < 3; ++i)
                    if (out[3 * x + i] != want[i])
                        QFAIL(qPrintable(QString("pixel %1,%2 byte %3: %4, want %5")
                                             .arg(x)
                                             .arg(row)
                                             .arg(i)
                                             .arg(out[3 * x + i])
                                             .arg(want[i])));
            }
            for (int i = dw * 3; i < stride; ++i)
                QCOMPARE(int(out[i]), 0x77);
        }
    }

    // 4 x 4 with distinct samples: Y 0x01..0x10, U 0x11..0x14, V 0x21..0x24 (2 x 2 chroma).
    void packerByteOrder()
    {
        const int w = 4, h = 4;
        // No two samples share a value, so each expected byte names exactly one source position.
        std::vector<uchar> y(16), u{0x11, 0x12, 0x13, 0x14}, v{0x21, 0x22, 0x23, 0x24};
        for (int i = 0; i < 16; ++i)
            y[size_t(i)] = uchar(i + 1);
        const int pitch = 10; // two bytes of padding per row stay untouched
        std::vector<uchar> out(size_t(pitch) * h, 0xEE);

        ConvertI420ToUYVY(y.data(), u.data(), v.data(), out.data(), pitch, w, h);
        // Each pair of pixels is stored as U, Y, V, Y. Rows 0 and 1 both carry the first chroma
        // row and rows 2 and 3 the second, repeated without smoothing.
        const std::vector<uchar> uyvy = {
            0x11, 0x01, 0x21, 0x02, 0x12, 0x03, 0x22, 0x04, 0xEE, 0xEE, 0x11, 0x05, 0x21, 0x06,
            0x12, 0x07, 0x22, 0x08, 0xEE, 0xEE, 0x13, 0x09, 0x23, 0x0A, 0x14, 0x0B, 0x24, 0x0C,
            0xEE, 0xEE, 0x13, 0x0D, 0x23, 0x0E, 0x14, 0x0F, 0x24, 0x10, 0xEE, 0xEE};
        QCOMPARE(out, uyvy);

        // Cleared again so that bytes left by the first packer cannot stand in for ones the second
        // fails to write.
        std::fill(out.begin(), out.end(), uchar(0xEE));
        ConvertI420ToYUY2(y.data(), u.data(), v.data(), out.data(), pitch, w, h);
        // The same samples with luma first: Y, U, Y, V.
        const std::vector<uchar> yuy2 = {
            0x01, 0x11, 0x02, 0x21, 0x03, 0x12, 0x04, 0x22, 0xEE, 0xEE, 0x05, 0x11, 0x06, 0x21,
            0x07, 0x12, 0x08, 0x22, 0xEE, 0xEE, 0x09, 0x13, 0x0A, 0x23, 0x0B, 0x14, 0x0C, 0x24,
            0xEE, 0xEE, 0x0D, 0x13, 0x0E, 0x23, 0x0F, 0x14, 0x10, 0x24, 0xEE, 0xEE};
        QCOMPARE(out, yuy2);

        // YV12 with pitch 6: Y rows at 0, 6, 12, 18; V rows (pitch 3) at 24, 27; U rows at 30, 33.
        std::vector<uchar> yv12(36, 0xEE);
        // The arguments give U before V, but the V plane is stored first. The buffer is exactly 4
        // * 6 luma bytes plus two planes of 2 * 3, and the end of each row's pitch keeps its
        // filler.
        ConvertI420ToYV12(y.data(), u.data(), v.data(), yv12.data(), 6, w, h);
        const std::vector<uchar> want = {0x01, 0x02, 0x03, 0x04, 0xEE, 0xEE, 0x05, 0x06, 0x07,
                                         0x08, 0xEE, 0xEE, 0x09, 0x0A, 0x0B, 0x0C, 0xEE, 0xEE,
                                         0x0D, 0x0E, 0x0F, 0x10, 0xEE, 0xEE, 0x21, 0x22, 0xEE,
                                         0x23, 0x24, 0xEE, 0x11, 0x12, 0xEE, 0x13, 0x14, 0xEE};
        QCOMPARE(yv12, want);
    }
};

// The converters work on plain memory, so a core application without a window system is enough.
QTEST_GUILESS_MAIN(TestRenderConvert)
#include "tst_render_convert.moc"
