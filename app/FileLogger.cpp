/*
 * Turns log calls into records and hands each to the registered handlers, which write them to
 * stderr or to time-stamped files that roll over by size. The registry stamps a record with the
 * time and passes it on under its lock; each handler then filters by level, numbers the record and
 * formats it. File output goes through a buffer that is flushed before Publish returns, so the
 * buffer mainly serves to carry unwritten bytes over to a new file when a write fails.
 */
#include "app/FileLogger.h"

#include "app/Clock.h"

#include <QMutexLocker>
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

const char *LogLevelName(int level)
{
    static const char *const names[] = {"ALL",  "FINEST",  "FINER",  "FINE", "CONFIG",
                                        "INFO", "WARNING", "SEVERE", "OFF"};
    return level >= 0 && level <= 8 ? names[level] : "UNKNOWN";
}

std::string FormatLogRecord(const LOG_RECORD &record, bool longFormat)
{
    // The short form drops the level, time and source and keeps only the message line.
    if (!longFormat)
        return record.message + "\n";
    time_t t = time_t(record.seconds);
    struct tm local
    {};
    localtime_r(&t, &local);
    char when[64];
    std::strftime(when, sizeof when, "%d/%m/%Y %H:%M:%S.", &local);

    std::string text;
    text.reserve(160 + record.message.size() + record.sourceFile.size());
    text += "Logger name: ";
    text += record.loggerName;
    text += "\nLevel: ";
    text += LogLevelName(record.level);
    text += "\nTime: ";
    text += when;
    text += std::to_string(record.milliseconds);
    text += "\nSequence: ";
    text += std::to_string(record.sequence);
    text += "\nSource file: ";
    text += record.sourceFile;
    text += "\nSource line: ";
    text += std::to_string(record.sourceLine);
    text += "\nMessage: ";
    text += record.message;
    text += "\n\n";
    return text;
}

// ---- file handler -------------------------------------------------------------------------------

namespace {
// Creates every missing folder along path (each prefix that ends before a separator).
bool createFolders(const std::string &path)
{
    // Starting at 1 skips a leading slash, whose prefix would be empty. The part after the last
    // separator is the file's base name and is not created: "./log/ClienetLog" checks "." and then
    // "./log".
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '/' && path[i] != '\\')
            continue;
        const std::string prefix = path.substr(0, i);
        struct stat st
        {};
        if (::stat(prefix.c_str(), &st) == 0)
            continue;
        // EEXIST is no failure: something else may have created the folder since the stat call.
        if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

long long fileSize(const std::string &name)
{
    struct stat st
    {};
    return ::stat(name.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}
}

CFileLogHandler::CFileLogHandler(int threshold, const char *baseName, unsigned int maxSize,
                                 bool console, bool longFormat)
    : CLogHandler(threshold, longFormat), m_baseName(baseName ? baseName : ""), m_maxSize(maxSize),
      m_console(console)
{
    if (console) {
        m_fd = STDERR_FILENO;
        return;
    }
    // A handler that is off creates neither folders nor a file.
    if (threshold == LOG_OFF)
        return;
    if (!createFolders(m_baseName))
        return;
    OpenLogFile();
    m_buffer = new char[kBufferSize];
    m_capacity = kBufferSize;
}

CFileLogHandler::~CFileLogHandler()
{
    // The console descriptor is the process's own stderr and stays open. The last flush runs
    // without retry, so that destruction does not start a new log file.
    if (!m_console) {
        WriteBuffer(false);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    delete[] m_buffer;
}

void CFileLogHandler::OpenLogFile()
{
    const time_t now = time_t(Clock().NowSecsSinceEpoch());
    struct tm local
    {};
    localtime_r(&now, &local);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "_%04d_%02d_%02d_%02d_%02d_%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::string name = m_baseName + stamp + ".log";
    // A roll-over within the same second would reopen the full file it just left: count on.
    for (int n = 1; fileSize(name) >= (long long)m_maxSize && n < 1000; ++n)
        name = m_baseName + stamp + "_" + std::to_string(n) + ".log";
    m_fileName = name;
    m_fd = ::open(name.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

// Writes out the buffer and returns 0 when it is empty, -2 when the disk or quota is full, and -1
// for other failures or when there is nothing to write to. A failed write closes the file; with
// retry set, the rest goes to a newly opened one, and the inner call passes false so that this
// happens at most once.
int CFileLogHandler::WriteBuffer(bool retry)
{
    if (m_console || m_fd < 0 || !m_buffer)
        return -1;
    int done = 0;
    while (done < m_fill) {
        const ssize_t n = ::write(m_fd, m_buffer + done, std::size_t(m_fill - done));
        if (n > 0) {
            done += int(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The error is saved before close() can change errno; a write of zero bytes counts as a
        // full disk.
        const int error = n < 0 ? errno : ENOSPC;
        // Keep what was not written at the start of the buffer.
        std::memmove(m_buffer, m_buffer + done, std::size_t(m_fill - done));
        // With 100 bytes buffered and 40 written, the other 60 now sit at the front, and a retry
        // starts with them.
        m_fill -= done;
        ::close(m_fd);
        m_fd = -1;
        if (error == ENOSPC || error == EDQUOT)
            return -2;
        if (!retry)
            return -1;
        OpenLogFile();
        return WriteBuffer(false);
    }
    m_fill = 0;
    return 0;
}

bool CFileLogHandler::Publish(LOG_RECORD &record)
{
    if (m_threshold == LOG_OFF || record.level < m_threshold)
        return true;
    // Numbers are per handler and are used up only by records that pass its threshold, so one
    // event can carry different numbers in two logs.
    record.sequence = m_sequence++;
    const std::string text = FormatLogRecord(record, m_longFormat);

    if (m_console) {
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += std::size_t(n);
        }
        return true;
    }

    std::size_t offset = 0;
    // Text longer than the buffer goes out in pieces, each flushed before the next is copied. The
    // size is checked after each piece, so a file can pass the limit by part of a record, and a
    // long record can continue in the next file.
    while (m_fd >= 0 && m_buffer) {
        const std::size_t room = std::size_t(m_capacity - m_fill);
        const std::size_t n = std::min(room, text.size() - offset);
        std::memcpy(m_buffer + m_fill, text.data() + offset, n);
        m_fill += int(n);
        offset += n;
        if (WriteBuffer() != 0)
            return false;
        if (m_fd >= 0 && fileSize(m_fileName) >= (long long)m_maxSize) {
            ::close(m_fd);
            m_fd = -1;
            OpenLogFile();
        }
        if (offset >= text.size())
            break;
    }
    return true;
}

// ---- registry -------------------------------------------------------------------------------

namespace {
std::mutex g_registryLock;
CLogRegistry *g_registry = nullptr;
}

CLogRegistry *CLogRegistry::GetInstance()
{
    // The lock covers creation, so two first callers get the same object. The constructor runs
    // under it and must not call GetInstance itself.
    std::lock_guard<std::mutex> lock(g_registryLock);
    if (!g_registry)
        g_registry = new CLogRegistry;
    return g_registry;
}

// Pointers obtained earlier are invalid after this; a later GetInstance builds a new registry with
// a new handler of its own.
void CLogRegistry::ReleaseInstance()
{
    std::lock_guard<std::mutex> lock(g_registryLock);
    delete g_registry;
    g_registry = nullptr;
}

CLogRegistry::CLogRegistry() : m_name("MulitCLog")
{
    m_formatBuffer[0] = '\0';
    m_own = new CFileLogHandler(LOG_ALL, "./log/ClienetLog", 1048576, false, true);
    m_handlers[0] = m_own;
}

CLogRegistry::~CLogRegistry()
{
    // Only the registry's own handler is deleted, even if TakeHandler has removed it from its
    // slot, so whoever takes it must not delete it. Handlers added from outside remain their
    // owner's to free.
    delete m_own;
}

int CLogRegistry::AddHandler(CLogHandler *handler)
{
    QMutexLocker lock(&m_lock);
    // The whole table is searched for the handler first, because a free slot may come before the
    // one it already holds; adding it twice would log each record twice.
    for (CLogHandler *h : m_handlers) {
        if (h == handler)
            return 1;
    }
    for (CLogHandler *&h : m_handlers) {
        if (!h) {
            h = handler;
            return 1;
        }
    }
    return -1;
}

CLogHandler *CLogRegistry::GetHandler(int slot)
{
    QMutexLocker lock(&m_lock);
    if (slot < 0 || slot >= kMaxHandlers)
        return nullptr;
    return m_handlers[slot];
}

CLogHandler *CLogRegistry::TakeHandler(int slot)
{
    QMutexLocker lock(&m_lock);
    if (slot < 0 || slot >= kMaxHandlers)
        return nullptr;
    CLogHandler *h = m_handlers[slot];
    m_handlers[slot] = nullptr;
    return h;
}

// The caller must hold m_lock, which protects the handler table and keeps records from different
// threads in one order.
void CLogRegistry::PublishLocked(int level, const char *sourceFile, int sourceLine,
                                 const char *message)
{
    LOG_RECORD record;
    record.level = level;
    record.loggerName = m_name;
    record.message = message ? message : "";
    record.sourceFile = sourceFile ? sourceFile : "";
    record.sourceLine = sourceLine;
    const qint64 ms = Clock().NowMSecsSinceEpoch();
    // Both parts come from a single clock reading, so they belong together: 1500 ms gives 1 second
    // and 500 milliseconds.
    record.seconds = ms / 1000;
    record.milliseconds = int(ms % 1000);
    for (CLogHandler *h : m_handlers) {
        if (h)
            h->Publish(record);
    }
}

bool CLogRegistry::Log(int level, const char *sourceFile, int sourceLine, const char *message)
{
    QMutexLocker lock(&m_lock);
    PublishLocked(level, sourceFile, sourceLine, message);
    return true;
}

bool CLogRegistry::LogFormat(int level, const char *sourceFile, int sourceLine, const char *format,
                             ...)
{
    // The lock is taken before formatting because all callers share m_formatBuffer. Text that does
    // not fit is cut by vsnprintf, and a null format logs an empty message.
    QMutexLocker lock(&m_lock);
    m_formatBuffer[0] = '\0';
    if (format) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(m_formatBuffer, sizeof m_formatBuffer, format, args);
        va_end(args);
    }
    PublishLocked(level, sourceFile, sourceLine, m_formatBuffer);
    return true;
}
