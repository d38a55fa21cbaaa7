/*
 * Encodes PCM samples by table lookup: the magnitude picks a code computed once from the segment
 * formulas, and a negative sample then clears the top bit.
 */
#include "media/G711.h"

#include <array>

namespace {

// A-law code (with the even bits inverted, as transmitted) of a non-negative 16-bit value.
uint8_t AlawOfPositive(int value)
{
    // 992 gives v = 124, seg = 2 and code 0x2F, which the final XOR turns into 0xFA.
    int v = value >> 3; // 13-bit magnitude
    int seg = 0;
    while (seg < 8 && v > ((0x20 << seg) - 1))
        ++seg;
    uint8_t code;
    if (seg >= 8)
        code = 0x7F;
    else if (seg < 2)
        code = static_cast<uint8_t>((seg << 4) | ((v >> 1) & 0x0F));
    else
        code = static_cast<uint8_t>((seg << 4) | ((v >> seg) & 0x0F));
    return static_cast<uint8_t>(code ^ 0xD5);
}

// mu-law code of a non-negative 16-bit value.
uint8_t UlawOfPositive(int value)
{
    const int kBias = 0x84;
    const int kClip = 32635;
    int v = value > kClip ? kClip : value;
    // The bias keeps bit 7 set, so segment 0 always matches; the clip keeps the sum within 32767.
    // 996 gives 1128, segment 3, mantissa 1, code 0xCE.
    v += kBias;
    int seg = 7;
    for (int mask = 0x4000; seg > 0 && !(v & mask); mask >>= 1)
        --seg;
    const int mantissa = (v >> (seg + 3)) & 0x0F;
    return static_cast<uint8_t>(~((seg << 4) | mantissa) & 0xFF);
}

// The spacing loses nothing: A-law codes change only at multiples of 16, mu-law codes only at 4 +
// 8 * j.
struct Tables
{
    std::array<uint8_t, 2048> alaw{}; // code of 16 * k
    std::array<uint8_t, 4096> ulaw{}; // code of 4 + 8 * j
    Tables()
    {
        for (int k = 0; k < 2048; ++k)
            alaw[k] = AlawOfPositive(16 * k);
        for (int j = 0; j < 4096; ++j)
            ulaw[j] = UlawOfPositive(4 + 8 * j);
    }
};

const Tables &G711Tables()
{
    static const Tables tables;
    return tables;
}

inline int Magnitude(short sample)
{
    // Negating as int avoids overflow, and the limit keeps both table indexes in range (2047 and
    // 4095).
    int m = sample < 0 ? -static_cast<int>(sample) : sample;
    return m > 32767 ? 32767 : m;
}

} // namespace

uint8_t LinearToAlaw(short sample)
{
    const uint8_t code = G711Tables().alaw[Magnitude(sample) >> 4];
    return sample < 0 ? static_cast<uint8_t>(code & 0x7F) : code;
}

uint8_t LinearToUlaw(short sample)
{
    const int m = Magnitude(sample);
    // Magnitudes 0 to 3 lie below the first table entry and share code 0xFF.
    uint8_t code = m <= 3 ? 0xFF : G711Tables().ulaw[(m - 4) >> 3];
    return sample < 0 ? static_cast<uint8_t>(code & 0x7F) : code;
}

int PcmToAlaw(const short *pcm, char *out, int byteLength, int *outLength)
{
    const int count = byteLength > 0 ? byteLength / 2 : 0;
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<char>(LinearToAlaw(pcm[i]));
    if (outLength)
        *outLength = count;
    return 1;
}

int PcmToUlaw(const short *pcm, char *out, int byteLength, int *outLength)
{
    const int count = byteLength > 0 ? byteLength / 2 : 0;
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<char>(LinearToUlaw(pcm[i]));
    if (outLength)
        *outLength = count;
    return 1;
}
