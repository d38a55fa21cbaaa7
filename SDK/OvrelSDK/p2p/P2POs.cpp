/*
 * Wraps POSIX time, thread, mutex and random calls behind small functions that mostly report
 * failure by return value instead of throwing. Threads and semaphores are heap records behind
 * opaque handles, so each successful start needs one join and each create one close. The clock
 * functions share a freezable value guarded by a mutex, while sleeping uses real time throughout.
 * The byte-order helpers work byte by byte and hold no state.
 */
#include "P2POs.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Guards the two clock fields below.
std::mutex g_clockMutex;
bool g_clockFrozen = false;
OsTimeValue g_frozen = {0, 0};

} // namespace

// A frozen value is copied under the lock; the system clock is read after the lock is released.
int Os_GetTimeOfDay(OsTimeValue *tv)
{
    if (!tv)
        return -1;
    {
        std::lock_guard<std::mutex> lock(g_clockMutex);
        if (g_clockFrozen) {
            *tv = g_frozen;
            return 0;
        }
    }
    timeval now;
    gettimeofday(&now, nullptr);
    tv->seconds = static_cast<int32_t>(now.tv_sec);
    tv->microseconds = static_cast<int32_t>(now.tv_usec);
    return 0;
}

// Widened to 64 bits so that callers can add intervals to it without overflow.
int64_t Os_Time()
{
    OsTimeValue tv;
    Os_GetTimeOfDay(&tv);
    return tv.seconds;
}

void Os_SetTestClock(const OsTimeValue *tv)
{
    std::lock_guard<std::mutex> lock(g_clockMutex);
    // Flag and value change under one lock, so a reader cannot pair the new flag with the old
    // value.
    g_clockFrozen = tv != nullptr;
    if (tv)
        g_frozen = *tv;
}

void Os_SleepMicroseconds(int microseconds)
{
    // Rounds down: 1999 µs gives 1 ms, 999 µs gives 0 and returns at once.
    const int ms = microseconds / 1000;
    if (ms <= 0)
        return;
    // nanosleep writes the time left back into this struct, so a retry waits only for the
    // remainder.
    timespec ts;
    ts.tv_sec = ms / 1000;
    // The nanoseconds must stay below one second: 2500 ms becomes 2 s and 500000000 ns.
    ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    // A signal handler must not shorten a protocol wait.
    while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
    }
}

void Os_SleepSeconds(int seconds)
{
    if (seconds <= 0)
        return;
    Os_SleepMicroseconds(seconds * 1000000);
}

struct OsThreadRec
{
    pthread_t thread;
};

// The new thread may run before *out is written, so fn must not rely on finding its own handle
// there.
OsThread Os_ThreadStart(OsThread *out, OsThreadFunc fn, void *argument)
{
    OsThread handle = nullptr;
    if (fn) {
        handle = new (std::nothrow) OsThreadRec;
        if (handle && pthread_create(&handle->thread, nullptr, fn, argument) != 0) {
            // No thread exists to join, so the record is released here.
            delete handle;
            handle = nullptr;
        }
    }
    if (out)
        *out = handle;
    return handle;
}

// The handle is dead afterwards; the caller must clear its copy, since a second join would use
// freed memory.
int Os_ThreadJoin(OsThread thread)
{
    if (!thread)
        return 0;
    pthread_join(thread->thread, nullptr);
    delete thread;
    return 0;
}

int Os_LockInit(OsLock *lock)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // Recursive: the owning thread may lock again, and must unlock as many times as it locked.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    const int rc = pthread_mutex_init(&lock->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    return rc == 0 ? 0 : -1;
}

int Os_LockDestroy(OsLock *lock)
{
    pthread_mutex_destroy(&lock->mutex);
    return 0;
}

int Os_Lock(OsLock *lock)
{
    pthread_mutex_lock(&lock->mutex);
    return 0;
}

int Os_Unlock(OsLock *lock)
{
    pthread_mutex_unlock(&lock->mutex);
    return 0;
}

// The count is 0 or 1 and changes only under the mutex; the condition announces the step from 0 to
// 1.
struct OsSemRec
{
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    int count;
};

int Os_SemCreate(OsSem *out, int initialCount)
{
    if (!out)
        return -1;
    OsSem sem = new (std::nothrow) OsSemRec;
    if (!sem) {
        *out = nullptr;
        return -1;
    }
    pthread_mutex_init(&sem->mutex, nullptr);
    pthread_cond_init(&sem->cond, nullptr);
    // Any positive start value becomes 1, a negative one 0.
    sem->count = initialCount > 0 ? 1 : 0;
    *out = sem;
    return 0;
}

// Posts do not add up: two posts before a wait release one waiter, and the second returns -1.
int Os_SemPost(OsSem sem)
{
    if (!sem)
        return -1;
    pthread_mutex_lock(&sem->mutex);
    int rc = -1;
    if (sem->count == 0) {
        sem->count = 1;
        pthread_cond_signal(&sem->cond);
        rc = 0;
    }
    pthread_mutex_unlock(&sem->mutex);
    return rc;
}

int Os_SemWait(OsSem sem)
{
    if (!sem)
        return -1;
    pthread_mutex_lock(&sem->mutex);
    // A loop, because a wait can end without a signal or another waiter may have taken the count
    // first.
    while (sem->count == 0)
        pthread_cond_wait(&sem->cond, &sem->mutex);
    sem->count = 0;
    pthread_mutex_unlock(&sem->mutex);
    return 0;
}

// No thread may still wait on or post to the semaphore, as its record is freed here.
int Os_SemClose(OsSem *sem)
{
    if (!sem || !*sem)
        return -1;
    pthread_cond_destroy(&(*sem)->cond);
    pthread_mutex_destroy(&(*sem)->mutex);
    delete *sem;
    *sem = nullptr;
    return 0;
}

int Os_Random(int lo, int hi)
{
    if (hi <= lo)
        return lo;
    // rand() spans 0..RAND_MAX (2^31 - 1 here, not 32767): scale in 64 bits so that neither the
    // product nor the result leaves the range.
    const int64_t span = static_cast<int64_t>(hi) - lo;
    const int64_t r = std::rand();
    // With lo 1 and hi 11, r = 2^30 gives 1 + 5 = 6, and r = RAND_MAX gives 1 + 9 = 10, so hi is
    // never reached.
    return static_cast<int>(lo + r * span / (static_cast<int64_t>(RAND_MAX) + 1));
}

void Os_SeedRandom()
{
    // The system clock even when a test has frozen the protocol clock.
    timeval now;
    gettimeofday(&now, nullptr);
    std::srand(static_cast<unsigned>(now.tv_usec));
}

// On failure the buffer may be partly filled, so callers must check the result. Length 0 succeeds
// without asking the system.
int Os_SecureRandom(void *buffer, int length)
{
    if (!buffer || length < 0)
        return -1;
    auto *out = static_cast<unsigned char *>(buffer);
    int got = 0;
    while (got < length) {
        // May deliver fewer bytes than asked for; the loop continues behind those already stored.
        const ssize_t n = getrandom(out + got, static_cast<size_t>(length - got), 0);
        if (n > 0) {
            got += static_cast<int>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    if (got == length)
        return 0;
    // A kernel without the call: the device file gives the same bytes.
    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // Goes on at got, keeping what getrandom delivered. End of file or a real error ends the loop.
    while (got < length) {
        const ssize_t n = read(fd, out + got, static_cast<size_t>(length - got));
        if (n > 0)
            got += static_cast<int>(n);
        else if (!(n < 0 && errno == EINTR))
            break;
    }
    close(fd);
    return got == length ? 0 : -1;
}

void Os_Zero(void *buffer, int length)
{
    if (buffer && length > 0)
        std::memset(buffer, 0, static_cast<size_t>(length));
}

int Os_Format(char *buffer, int size, const char *format, ...)
{
    if (!buffer || size <= 0)
        return 0;
    va_list args;
    va_start(args, format);
    // Returns the length the full text needs, not what was stored: 20 characters for size 16 are
    // reported as 15 below.
    const int n = std::vsnprintf(buffer, static_cast<size_t>(size), format, args);
    va_end(args);
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    return n < size ? n : size - 1;
}

// Reading single bytes makes alignment and host byte order irrelevant: 34 12 gives 0x1234.
uint16_t Os_ReadLe16(const void *p)
{
    const auto *b = static_cast<const uint8_t *>(p);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t Os_ReadLe32(const void *p)
{
    const auto *b = static_cast<const uint8_t *>(p);
    // Each byte is widened before its shift, as an int shifted by 24 could reach the sign bit.
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

// The same two bytes in the other order: 12 34 gives 0x1234.
uint16_t Os_ReadBe16(const void *p)
{
    const auto *b = static_cast<const uint8_t *>(p);
    return static_cast<uint16_t>((b[0] << 8) | b[1]);
}

uint32_t Os_ReadBe32(const void *p)
{
    const auto *b = static_cast<const uint8_t *>(p);
    return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
           (static_cast<uint32_t>(b[2]) << 8) | static_cast<uint32_t>(b[3]);
}

// The casts keep the low eight bits: 0x1234 is stored as 34 12.
void Os_WriteLe16(void *p, uint16_t v)
{
    auto *b = static_cast<uint8_t *>(p);
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
}

void Os_WriteLe32(void *p, uint32_t v)
{
    auto *b = static_cast<uint8_t *>(p);
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
    b[2] = static_cast<uint8_t>(v >> 16);
    b[3] = static_cast<uint8_t>(v >> 24);
}

void Os_WriteBe16(void *p, uint16_t v)
{
    auto *b = static_cast<uint8_t *>(p);
    b[0] = static_cast<uint8_t>(v >> 8);
    b[1] = static_cast<uint8_t>(v);
}

// Highest byte first: 0x01020304 is stored as 01 02 03 04.
void Os_WriteBe32(void *p, uint32_t v)
{
    auto *b = static_cast<uint8_t *>(p);
    b[0] = static_cast<uint8_t>(v >> 24);
    b[1] = static_cast<uint8_t>(v >> 16);
    b[2] = static_cast<uint8_t>(v >> 8);
    b[3] = static_cast<uint8_t>(v);
}
