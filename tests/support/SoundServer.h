#pragma once
// A sound server of the test's own (PulseAudio), with no audio hardware: a null output and, as
// the default input, a sine wave at a known frequency (in real time, like a microphone; the first
// capture after a start may wait up to two seconds for it), or no input but the output's monitor. It
// listens on a socket in a private folder; PULSE_SERVER points this process's sound clients at
// it. Plain C++, for the QtTest and the GoogleTest programs alike.
#include <string>
#include <sys/types.h>

class SoundServer
{
public:
    static constexpr int kToneHz = 440;
    static constexpr int kToneRate = 8000;

    // Makes the private folder; the address is fixed from here on (the server is not started).
    SoundServer();
    // Stops the server and removes the folder.
    ~SoundServer();
    SoundServer(const SoundServer &) = delete;
    SoundServer &operator=(const SoundServer &) = delete;

    // The server program, or an empty text when it is not installed.
    static std::string Program();
    // The address clients use ("unix:<folder>/native").
    std::string Address() const { return "unix:" + m_socket; }
    // Points this process's sound clients at Address() (PULSE_SERVER). Call it before threads
    // that may read the environment run, and only once.
    void UseForThisProcess() const;

    // Starts the server: with a sine-wave input at toneHz as the default input, or with
    // toneHz 0 no input but the null output's monitor. False with the reason (and the server's
    // own words) in *why.
    bool Start(int toneHz, std::string *why);
    void Stop();
    bool Running() const { return m_pid > 0; }

private:
    bool WaitReady(std::string *why);
    std::string LogTail() const;

    std::string m_dir;
    std::string m_socket;
    pid_t m_pid = -1;
};
