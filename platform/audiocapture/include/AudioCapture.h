// Microphone capture from the desktop's sound server: the default input, mono, 8-bit unsigned or
// 16-bit signed little-endian PCM at the asked rate, handed to a callback in blocks of exactly
// the asked size, on the recorder's own capture thread.
//
// An input that is only the monitor of an output (what a sound server offers on a machine with
// no microphone: it would record silence, or the program's own playback) counts as no
// microphone. No server, no input, a format the server refuses: Open fails and says why; it
// never hands out blocks of silence in place of a microphone.
//
// A capture that ends by itself (the sound server went away, the input was removed) calls the end
// callback once, on the capture thread, with the reason; a capture ended by Close never does.
// The recorder stays open until Close, which the end callback may call.
//
// Threads: Open and Close from any thread, also from inside the callbacks. Once Close returned,
// neither callback of that capture is called again (from inside a callback: once it returned).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace audiocapture {

using BlockCallback = void (*)(const char *data, int length, void *user);
using EndCallback = void (*)(const char *why, void *user);

struct Format
{
    int bitsPerSample = 16; // 8 (unsigned) or 16 (signed, little-endian)
    int sampleRate = 8000;  // Hz
    int blockSize = 960;    // bytes handed to the callback at a time
};

class Recorder
{
public:
    // How long Open waits for the sound server before it gives up.
    static constexpr int kOpenTimeoutMs = 5000;

    Recorder() = default;
    ~Recorder(); // closes
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    static bool Valid(const Format &format);

    // Starts capturing; true once the server delivers. False when already open, for an invalid
    // format, or when no microphone can be opened (*why, when given, says what failed).
    bool Open(const Format &format, BlockCallback callback, void *user, std::string *why = nullptr,
              EndCallback ended = nullptr);
    // Ends the capture; false when none was open.
    bool Close();
    bool IsOpen() const;

    struct Session; // shared by the recorder and its capture thread

private:
    mutable std::mutex m_control; // serialises Open and Close
    std::shared_ptr<Session> m_session;
    std::thread m_thread;
};

} // namespace audiocapture
