// Stands in for the client in the test of scripts/demo: a real program file, so that the script
// knows it by its executable as it knows the client. Started without "-Auto" it waits until the
// test asks for a restart, then starts itself again detached with "-Auto" in a session of its own
// (as the client's restart after a logout does: the new process exists before the old one ends)
// and ends with the restart code. Started with "-Auto" it waits until the test lets it end.
// The test's folder is $DEMO_TEST_DIR: the program notes each step in client.log there and waits
// for the files "restart" and "quit" to appear.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <limits.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kRestartExitCode = 773;
// A stand-in left behind by a test that failed half-way ends by itself.
constexpr auto kLongestWait = std::chrono::minutes(5);

std::string g_dir;

void Note(const std::string &what)
{
    const std::string path = g_dir + "/client.log";
    if (FILE *log = std::fopen(path.c_str(), "a")) {
        std::fprintf(log, "%s %d\n", what.c_str(), int(getpid()));
        std::fclose(log);
    }
}

bool WaitForFile(const std::string &name)
{
    const std::string path = g_dir + "/" + name;
    const auto until = std::chrono::steady_clock::now() + kLongestWait;
    struct stat st;
    while (::stat(path.c_str(), &st) != 0) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A double fork with a new session in between, as a detached start is made; the caller waits
// only for the middle process, which ends once the new instance is forked.
bool StartDetachedAgain()
{
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return false;
    self[length] = '\0';
    const pid_t middle = ::fork();
    if (middle < 0)
        return false;
    if (middle == 0) {
        ::setsid();
        const pid_t instance = ::fork();
        if (instance == 0) {
            char *const arguments[] = {self, const_cast<char *>("-Auto"), nullptr};
            ::execv(self, arguments);
            ::_exit(127);
        }
        ::_exit(instance > 0 ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    const char *dir = std::getenv("DEMO_TEST_DIR");
    if (!dir) {
        std::fprintf(stderr, "demo stand-in: DEMO_TEST_DIR is not set\n");
        return 2;
    }
    g_dir = dir;
    const bool restarted = argc == 2 && std::strcmp(argv[1], "-Auto") == 0;
    if (restarted) {
        Note("restarted");
        WaitForFile("quit");
        Note("quits");
        return 0;
    }
    Note("started");
    if (!WaitForFile("restart"))
        return 0;
    if (!StartDetachedAgain()) {
        Note("restart failed");
        return 1;
    }
    Note("restarts");
    return kRestartExitCode;
}
