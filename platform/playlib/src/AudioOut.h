// Sound output of the play library: 16-bit mono PCM at 8 kHz on the default output device,
// through Qt Multimedia. Silent when the process has no Qt application object or the machine
// has no output device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace playlib {

// G.711 to linear 16-bit PCM.
int16_t AlawToLinear(uint8_t a);
int16_t UlawToLinear(uint8_t u);

// Decodes a G.711 payload (codec kCodecG711A or kCodecG711U of the stream format) and applies
// the port's volume (0-65535).
void DecodeG711(uint8_t codec, const uint8_t *data, size_t length, int volume,
                std::vector<int16_t> &out);

class AudioOut
{
public:
    static constexpr int kSampleRate = 8000;

    // Queues samples for playing; dropped when there is no output or the queue is full.
    static void Play(const int16_t *samples, size_t count);
    // Drops what is queued (sound turned off).
    static void Flush();
    // Samples accepted for playing so far (0 while silent).
    static uint64_t SamplesQueued();
};

} // namespace playlib
