#pragma once
// G.711 encoders for the talk path: 16-bit linear PCM to A-law or mu-law, one byte per sample.
//
// Threads: any (pure functions).
#include <cstdint>

// Encodes byteLength / 2 samples (a trailing odd byte is ignored); *outLength := byteLength / 2.
// Always returns 1.
int PcmToAlaw(const short *pcm, char *out, int byteLength, int *outLength);
int PcmToUlaw(const short *pcm, char *out, int byteLength, int *outLength);

// One sample. A negative sample is coded as the code of its magnitude with the sign bit cleared;
// -32768 counts as -32767.
uint8_t LinearToAlaw(short sample);
uint8_t LinearToUlaw(short sample);
