// The device-side peer program as a child process for the end-to-end tests, with its output lines
// collected, and a polling wait for observable states. Used from the test's main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace p2ptest {

// Runs a program as a child process and lets a test wait for what it prints. Start forks with the
// child's standard output on a pipe, and a reader thread appends each line to a list guarded by a
// mutex. WaitLine polls that list through WaitUntil. Stop signals the child, reaps it and joins
// the reader, which ends when the pipe's last write end is closed.
inline bool WaitUntil(const std::function<bool()> &pred, int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One more look after the deadline counts a condition that came true during the last sleep;
    // with a time-out of 0 it is the only look.
    return pred();
}

// The peer program as a child process, with its output lines collected.
class PeerProgram
{
public:
    ~PeerProgram() { Stop(SIGTERM); }

    // extra: more arguments for the program (such as "--hold", "1").
    bool Start(uint16_t serverPort, const std::string &id, const char *version,
               const std::vector<std::string> &extra = {})
    {
        const char *dist = std::getenv("CORVANE_DIST_DIR");
        if (!dist)
            return false;
        const std::string program = std::string(dist) + "/bin/p2ppeer";
        std::vector<std::string> args = {
            "p2ppeer",           "--server", "127.0.0.1:" + std::to_string(serverPort), "--id", id,
            "--local-addresses", "127.0.0.1"};
        if (version) {
            args.push_back("--version");
            args.push_back(version);
        }
        args.insert(args.end(), extra.begin(), extra.end());
        // The pointers lead into the strings of args, so args must not change from here until
        // execv.
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0)
            return false;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        // If the parent kept this write end, the reader would get no end of file and the join in
        // Stop would hang.
        close(out[1]);
        m_reader = std::thread([this, fd = out[0]] {
            FILE *f = fdopen(fd, "r");
            char line[256];
            while (f && std::fgets(line, sizeof line, f)) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_lines.emplace_back(line);
            }
            if (f)
                fclose(f);
        });
        return m_pid > 0;
    }
    pid_t Pid() const { return m_pid; }
    // Lines stay in the list, so one printed before the call matches too.
    bool WaitLine(const std::string &prefix, int timeoutMs)
    {
        return WaitUntil(
            [&] {
                std::lock_guard<std::mutex> lock(m_mutex);
                for (const auto &l : m_lines) {
                    if (l.compare(0, prefix.size(), prefix) == 0)
                        return true;
                }
                return false;
            },
            timeoutMs);
    }
    // A second call, such as the destructor's, finds m_pid at -1 and does nothing. The wait has no
    // time limit, so the signal must end the program.
    void Stop(int signal)
    {
        if (m_pid > 0) {
            kill(m_pid, signal);
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
        if (m_reader.joinable())
            m_reader.join();
    }

private:
    pid_t m_pid = -1;
    std::thread m_reader;
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

} // namespace p2ptest
