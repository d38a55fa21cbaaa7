// G.711 encoders against the textbook segment/quantisation encoders written here.
#include "media/G711.h"

#include <QtTest>
#include <vector>

namespace {

// A-law on the 13-bit magnitude: segment end points, 4-bit step inside the segment, even bits
// inverted.
int RefAlaw(int pcm)
{
    // Upper ends of the eight segments after the shift by 3. A 16-bit sample gives at most 4095
    // (0xFFF), so the check for segment 8 only matters for wider input.
    static const int segEnd[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
    int mask;
    pcm >>= 3;
    if (pcm >= 0) {
        // Sign bit 0x80 for non-negative samples combined with the 0x55 inversion; the negative
        // mask lacks the sign bit.
        mask = 0xD5;
    } else {
        mask = 0x55;
        pcm = -pcm - 1;
    }
    int seg = 0;
    while (seg < 8 && pcm > segEnd[seg])
        ++seg;
    if (seg >= 8)
        return 0x7F ^ mask;
    int code = seg << 4;
    // Segments 0 and 1 share a step of 2, hence the common shift by 1. Sample 1000 becomes 125,
    // segment 2, step 15, so 0x2F ^ 0xD5 = 0xFA.
    code |= (seg < 2 ? (pcm >> 1) : (pcm >> seg)) & 0x0F;
    return code ^ mask;
}

// mu-law on the 14-bit magnitude with the bias 33.
int RefUlaw(int pcm)
{
    static const int segEnd[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
    int mask;
    pcm >>= 2;
    if (pcm < 0) {
        pcm = -pcm;
        mask = 0x7F;
    } else {
        mask = 0xFF;
    }
    // The largest clipped value plus the bias is 8192, one above the last segment end, so full
    // scale takes the segment 8 exit: 32767 gives 0x7F ^ 0xFF = 0x80.
    if (pcm > 8159)
        pcm = 8159;
    pcm += 33;
    int seg = 0;
    while (seg < 8 && pcm > segEnd[seg])
        ++seg;
    if (seg >= 8)
        return 0x7F ^ mask;
    return ((seg << 4) | ((pcm >> (seg + 1)) & 0x0F)) ^ mask;
}

} // namespace

// The sweep relies on the reference encoders, the table on literal codes independent of them, and
// the buffer test on the per-sample functions the other two check.
class TestG711 : public QObject
{
    Q_OBJECT
private slots:
    // Non-negative samples equal the reference encoder exactly; a negative sample is the code of
    // its magnitude with the sign bit cleared (-32768 counts as -32767).
    void everySampleAgainstReference()
    {
        // The counter is an int because a short could never exceed 32767 and end the loop.
        for (int s = -32768; s <= 32767; ++s) {
            const int m = s == -32768 ? 32767 : (s < 0 ? -s : s);
            // The magnitude is passed because RefAlaw's own negative branch rounds differently:
            // -16 would give 0x55 there, while magnitude 16 gives 0xD4, or 0x54 without the sign
            // bit.
            const int wantA = s >= 0 ? RefAlaw(s) : (RefAlaw(m) & 0x7F);
            const int wantU = s >= 0 ? RefUlaw(s) : (RefUlaw(m) & 0x7F);
            if (LinearToAlaw(short(s)) != wantA)
                QFAIL(qPrintable(QString("A-law %1: %2, want %3")
                                     .arg(s)
                                     .arg(LinearToAlaw(short(s)))
                                     .arg(wantA)));
            if (LinearToUlaw(short(s)) != wantU)
                QFAIL(qPrintable(QString("mu-law %1: %2, want %3")
                                     .arg(s)
                                     .arg(LinearToUlaw(short(s)))
                                     .arg(wantU)));
        }
    }

    void extremes_data()
    {
        QTest::addColumn<int>("sample");
        QTest::addColumn<int>("alaw");
        QTest::addColumn<int>("ulaw");
        QTest::newRow("0") << 0 << 0xD5 << 0xFF;
        QTest::newRow("-1") << -1 << 0x55 << 0x7F;
        QTest::newRow("-3") << -3 << 0x55 << 0x7F;
        QTest::newRow("4") << 4 << 0xD5 << 0xFE;
        QTest::newRow("32767") << 32767 << 0xAA << 0x80;
        QTest::newRow("-32767") << -32767 << 0x2A << 0x00;
        QTest::newRow("-32768") << -32768 << 0x2A << 0x00;
    }

    void extremes()
    {
        QFETCH(int, sample);
        QFETCH(int, alaw);
        QFETCH(int, ulaw);
        QCOMPARE(int(LinearToAlaw(short(sample))), alaw);
        QCOMPARE(int(LinearToUlaw(short(sample))), ulaw);
    }

    void bufferEncoders()
    {
        const std::vector<short> pcm = {0, 1000, -1000, 32767};
        // The filler 0x5A differs from the code of the fourth sample (0xAA), so a write past the
        // third shows.
        std::vector<char> out(8, char(0x5A));
        int outLength = -1;
        // An odd byte length ignores the last byte.
        QCOMPARE(PcmToAlaw(pcm.data(), out.data(), 7, &outLength), 1);
        QCOMPARE(outLength, 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(uchar(out[size_t(i)]), LinearToAlaw(pcm[size_t(i)]));
        QCOMPARE(out[3], char(0x5A));

        QCOMPARE(PcmToUlaw(pcm.data(), out.data(), 8, &outLength), 1);
        QCOMPARE(outLength, 4);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(uchar(out[size_t(i)]), LinearToUlaw(pcm[size_t(i)]));

        // Refilled so that an empty input, which still returns 1, can be seen to write nothing;
        // outLength must drop from 4 to 0.
        std::fill(out.begin(), out.end(), char(0x5A));
        QCOMPARE(PcmToAlaw(pcm.data(), out.data(), 0, &outLength), 1);
        QCOMPARE(outLength, 0);
        QCOMPARE(out[0], char(0x5A));
    }
};

QTEST_GUILESS_MAIN(TestG711)
#include "tst_g711.moc"
