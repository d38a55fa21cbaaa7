#include "app/CrashDump.h"

#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <initializer_list>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

char g_dumpName[256] = "Test.dmp";

// Writes a NUL-terminated text; write(2) is async-signal-safe, the stdio functions are not.
void WriteText(int fd, const char *text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(fd, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

void WriteNumber(int fd, long value)
{
    char digits[24];
    int i = sizeof(digits) - 1;
    digits[i] = '\0';
    const bool negative = value < 0;
    unsigned long v =
        negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        digits[--i] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0 && i > 1);
    if (negative)
        digits[--i] = '-';
    WriteText(fd, digits + i);
}

void OnFatalSignal(int signalNumber)
{
    WriteCrashDump(g_dumpName, signalNumber);
    // Let the default action end the process (and leave a core when the system keeps them).
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

} // namespace

bool WriteCrashDump(const char *fileName, int signalNumber)
{
    const int fd = ::open(fileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    WriteText(fd, "Corvane3 crash dump\nsignal: ");
    WriteNumber(fd, signalNumber);
    WriteText(fd, "\nprocess: ");
    WriteNumber(fd, static_cast<long>(::getpid()));
    WriteText(fd, "\nthread: ");
    WriteNumber(fd, static_cast<long>(::syscall(SYS_gettid)));
    WriteText(fd, "\nbacktrace:\n");
    void *frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
    return true;
}

void InstallCrashHandler(const char *fileName)
{
    if (fileName) {
        std::strncpy(g_dumpName, fileName, sizeof(g_dumpName) - 1);
        g_dumpName[sizeof(g_dumpName) - 1] = '\0';
    }
    // backtrace() loads its unwinder on first use, which allocates: do it now, not in the handler.
    void *frame[1];
    ::backtrace(frame, 1);

    // The handler runs on an alternate stack so that a stack overflow can still be reported.
    static char alternateStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof(alternateStack);
    ::sigaltstack(&stack, nullptr);

    struct sigaction action
    {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        ::sigaction(s, &action, nullptr);
}

void IgnoreWriteSignals()
{
    struct sigaction ignore
    {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int s : {SIGXFSZ, SIGPIPE})
        ::sigaction(s, &ignore, nullptr);
}
