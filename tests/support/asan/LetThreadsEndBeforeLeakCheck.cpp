// Linked into every test program of an address-sanitizer build only. QThread::wait() returns
// once the thread's function has finished, but the system thread is still on its way out: only
// then does it drop its reference to Qt's per-thread record, which the QThread object shared with
// it. A test that stops a thread just before the program ends (its fixtures go last) can reach the
// leak check, which runs at exit, while that thread has not yet been scheduled to finish; the
// record then has no owner left and is reported as a leak inside Qt's thread constructor, now and
// then, on a busy machine. So before the check the program gives its other threads a moment to
// end (at most 300 ms, and only as long as their number still falls); a leak of ours is still
// reported, as its memory has no owner whatever the threads do.
#include <dirent.h>
#include <time.h>

#include <cstdlib>

namespace {

int ThreadCount()
{
    DIR *tasks = opendir("/proc/self/task");
    if (!tasks)
        return 1;
    int count = 0;
    while (const dirent *entry = readdir(tasks)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    closedir(tasks);
    return count;
}

void LetThreadsEnd()
{
    constexpr int kStepMs = 5;
    constexpr int kQuietSteps = 10; // no thread ended for 50 ms: the rest stay to the end
    constexpr int kMaxSteps = 60;   // 300 ms at most
    int last = ThreadCount();
    int quiet = 0;
    for (int step = 0; step < kMaxSteps && last > 1 && quiet < kQuietSteps; ++step) {
        const timespec pause{0, kStepMs * 1000 * 1000};
        nanosleep(&pause, nullptr);
        const int now = ThreadCount();
        quiet = now < last ? 0 : quiet + 1;
        last = now;
    }
}

// The sanitizer registers its leak check first, so it runs after every exit handler registered
// later, this one included.
[[maybe_unused]] const int kRegistered = std::atexit(LetThreadsEnd);

} // namespace
