#include "SoundServer.h"

#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// How long the server may take to come up: only a hang guard, generous for a loaded machine.
constexpr int kStartTimeoutMs = 30000;

std::string FindInPath(const char *name)
{
    const char *path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty())
            continue;
        const std::string candidate = dir + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

bool Connectable(const std::string &socketPath)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

} // namespace

SoundServer::SoundServer()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/corvane-sound-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()))
        m_dir = buffer.data();
    // A socket path must fit sockaddr_un; a long TMPDIR falls back to /tmp.
    if (m_dir.empty() || m_dir.size() + 8 >= sizeof(sockaddr_un{}.sun_path)) {
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir);
        char fallback[] = "/tmp/corvane-sound-XXXXXX";
        m_dir = ::mkdtemp(fallback) ? fallback : "";
    }
    m_socket = m_dir + "/native";
}

SoundServer::~SoundServer()
{
    Stop();
    if (!m_dir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
}

std::string SoundServer::Program()
{
    return FindInPath("pulseaudio");
}

void SoundServer::UseForThisProcess() const
{
    ::setenv("PULSE_SERVER", Address().c_str(), 1);
}

bool SoundServer::Start(int toneHz, std::string *why)
{
    Stop();
    const std::string program = Program();
    if (program.empty()) {
        *why = "the pulseaudio program is not installed";
        return false;
    }
    if (m_dir.empty()) {
        *why = "no private folder for the sound server";
        return false;
    }
    std::error_code ignored;
    for (const char *sub : {"home", "runtime", "state"})
        std::filesystem::create_directories(m_dir + "/" + sub, ignored);
    std::filesystem::remove(m_socket, ignored);
    std::filesystem::remove(m_dir + "/server.log", ignored);

    // Only what the test needs: the socket (no cookie to share), a null output and the input.
    // The tone is played into a null sink of its own and taken from there as a source of its
    // own, which a loopback keeps listened to at a short latency: the tone then comes in real
    // time in small pieces, as from a microphone, to every capture but the first (which may wait
    // up to two seconds). The sine source module would post two seconds at a time, which a
    // talk mostly drops while it starts.
    const std::string script = m_dir + "/server.pa";
    {
        std::ofstream out(script);
        out << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << m_socket
            << "\n"
            << "load-module module-null-sink sink_name=silent\n"
            << "set-default-sink silent\n";
        if (toneHz > 0)
            out << "load-module module-null-sink sink_name=voice rate=" << kToneRate
                << " channels=1\n"
                << "load-module module-remap-source source_name=tone master=voice.monitor\n"
                << "load-module module-loopback source=tone sink=silent latency_msec=20\n"
                << "load-module module-sine sink=voice frequency=" << toneHz << "\n"
                << "set-default-source tone\n";
        else
            out << "set-default-source silent.monitor\n";
        if (!out) {
            *why = "cannot write " + script;
            return false;
        }
    }

    // Everything the server writes stays in the folder; no session bus, no display, no real-time
    // scheduling to ask for. It runs as root too (a CI container): as a per-user server, never as
    // the system-wide one.
    std::vector<std::string> args = {program,
                                     "-n",
                                     "--daemonize=no",
                                     "--system=false",
                                     "--exit-idle-time=-1",
                                     "--use-pid-file=false",
                                     "--realtime=false",
                                     "--high-priority=false",
                                     "--disable-shm=true",
                                     "--log-target=file:" + m_dir + "/server.log",
                                     "-F",
                                     script};
    std::vector<std::string> env = {"HOME=" + m_dir + "/home",
                                    "PULSE_RUNTIME_PATH=" + m_dir + "/runtime",
                                    "PULSE_STATE_PATH=" + m_dir + "/state",
                                    "XDG_CONFIG_HOME=" + m_dir + "/home",
                                    "XDG_RUNTIME_DIR=" + m_dir + "/runtime",
                                    "DBUS_SESSION_BUS_ADDRESS=disabled:",
                                    "PATH=/usr/bin:/bin"};
    std::vector<char *> argv, envp;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        if (devNull >= 0)
            ::close(devNull);
        *why = std::string("cannot start the sound server: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        // Only async-signal-safe calls here: the test process has threads.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlives a test that dies
        if (::getppid() != parent)
            ::_exit(127);
        if (devNull >= 0) {
            ::dup2(devNull, 0);
            ::dup2(devNull, 1);
            ::dup2(devNull, 2);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (devNull >= 0)
        ::close(devNull);
    m_pid = pid;
    if (!WaitReady(why)) {
        Stop();
        return false;
    }
    return true;
}

bool SoundServer::WaitReady(std::string *why)
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_pid = -1;
            std::ostringstream text;
            text << "the sound server ended at once (";
            if (WIFEXITED(status))
                text << "exit code " << WEXITSTATUS(status);
            else
                text << "signal " << WTERMSIG(status);
            text << "): " << LogTail();
            *why = text.str();
            return false;
        }
        // The socket is made after the script's modules loaded, the input among them.
        if (Connectable(m_socket))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    *why = "the sound server did not open its socket within " +
           std::to_string(kStartTimeoutMs / 1000) + " s: " + LogTail();
    return false;
}

std::string SoundServer::LogTail() const
{
    std::ifstream in(m_dir + "/server.log");
    std::string line, lines;
    std::vector<std::string> all;
    while (std::getline(in, line))
        all.push_back(line);
    const size_t from = all.size() > 8 ? all.size() - 8 : 0;
    for (size_t i = from; i < all.size(); ++i)
        lines += (lines.empty() ? "" : " | ") + all[i];
    return lines.empty() ? std::string("(no log)") : lines;
}

void SoundServer::Stop()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (::waitpid(m_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_pid = -1;
    std::error_code ignored;
    std::filesystem::remove(m_socket, ignored);
}
