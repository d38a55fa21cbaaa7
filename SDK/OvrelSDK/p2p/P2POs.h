// The portable layer of the tunnel client: time, sleeping, threads, locks, the binary semaphore,
// random numbers, bounded formatting and the byte-order helpers of the wire formats.
// Every function may be called from any thread.
#pragma once

#include <pthread.h>
#include <cstdint>

// Seconds and microseconds since 1970-01-01 UTC.
struct OsTimeValue
{
    int32_t seconds;
    int32_t microseconds;
};

// Current time value; -1 when tv is null, else 0.
int Os_GetTimeOfDay(OsTimeValue *tv);
// Whole seconds of the same clock (what the protocol's timestamps carry).
int64_t Os_Time();
// Tests only: freeze the clock at *tv (null: back to the system clock). Waits and time-outs are
// not affected; only what Os_GetTimeOfDay and Os_Time report.
void Os_SetTestClock(const OsTimeValue *tv);

// Sleeps microseconds / 1000 whole milliseconds (below 1000 µs: no wait).
void Os_SleepMicroseconds(int microseconds);
void Os_SleepSeconds(int seconds);

// A joinable thread; 0 = none.
typedef struct OsThreadRec *OsThread;
typedef void *(*OsThreadFunc)(void *argument);
// Starts fn(argument); the handle (0 on failure) is stored in *out when out is given and returned.
OsThread Os_ThreadStart(OsThread *out, OsThreadFunc fn, void *argument);
// Waits until the thread has ended and frees the handle; 0 (also for a null handle). A thread is
// never abandoned: its owner stops it first, so the wait is short.
int Os_ThreadJoin(OsThread thread);

// A recursive lock.
struct OsLock
{
    pthread_mutex_t mutex;
};
int Os_LockInit(OsLock *lock);
int Os_LockDestroy(OsLock *lock);
int Os_Lock(OsLock *lock);
int Os_Unlock(OsLock *lock);

// A semaphore whose count is at most 1.
typedef struct OsSemRec *OsSem;
// -1 on failure, else 0 with the semaphore in *out.
int Os_SemCreate(OsSem *out, int initialCount);
// Raises the count; -1 when it is already 1 or on error, else 0.
int Os_SemPost(OsSem sem);
// Waits without time-out until the count is 1, then lowers it; 0, or -1 for a null semaphore.
int Os_SemWait(OsSem sem);
// Frees the semaphore and sets *sem to 0; 0, or -1 when there was none.
int Os_SemClose(OsSem *sem);

// Uniform in [lo, hi) for any span that fits in an int (lo when hi <= lo). Callers seed rand()
// with Os_SeedRandom.
int Os_Random(int lo, int hi);
// Seeds the C library's generator with the microseconds of the current time.
void Os_SeedRandom();
// Fills buffer with bytes from the system's secure random source, for values a third host must not
// be able to predict (unlike Os_Random's); 0, or -1 when the source failed.
int Os_SecureRandom(void *buffer, int length);

void Os_Zero(void *buffer, int length);
// printf into buffer: at most size - 1 characters, always terminated (nothing for size <= 0).
// Returns the number of characters stored.
int Os_Format(char *buffer, int size, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// Byte order of the wire formats: the session messages are little-endian, the reliable stream and
// the tunnel's control messages big-endian. p must hold the bytes read or written.
uint16_t Os_ReadLe16(const void *p);
uint32_t Os_ReadLe32(const void *p);
uint16_t Os_ReadBe16(const void *p);
uint32_t Os_ReadBe32(const void *p);
void Os_WriteLe16(void *p, uint16_t v);
void Os_WriteLe32(void *p, uint32_t v);
void Os_WriteBe16(void *p, uint16_t v);
void Os_WriteBe32(void *p, uint32_t v);
