#pragma once
// A small file logger: a registry of up to 128 handlers under one logger name, and a handler
// that writes records into dated files "<base>_YYYY_MM_DD_hh_mm_ss.log", starting a new file
// once the current one has reached its maximum size (1 MiB for the registry's own handler,
// base "./log/ClienetLog"). Records are published under the registry's mutex, so all threads'
// records reach every handler one at a time and in one order. Times come from Clock().
#include <QMutex>
#include <QtGlobal>
#include <string>

enum LogLevel {
    LOG_ALL = 0,
    LOG_FINEST = 1,
    LOG_FINER = 2,
    LOG_FINE = 3,
    LOG_CONFIG = 4,
    LOG_INFO = 5,
    LOG_WARNING = 6,
    LOG_SEVERE = 7,
    LOG_OFF = 8
};

// "ALL" ... "OFF"; "UNKNOWN" outside 0-8.
const char *LogLevelName(int level);

struct LOG_RECORD
{
    int level = 0;
    std::string loggerName;
    std::string message;
    std::string sourceFile;
    qint64 seconds = 0; // since 1970-01-01 UTC
    int milliseconds = 0;
    unsigned int sequence = 0; // set by the publishing handler
    int sourceLine = 0;
};

// The text of a record: the long form (logger, level, time, sequence, source file and line,
// message, blank line) or the short form (message and a line feed).
std::string FormatLogRecord(const LOG_RECORD &record, bool longFormat);

class CLogHandler
{
public:
    CLogHandler(int threshold, bool longFormat) : m_threshold(threshold), m_longFormat(longFormat)
    {}
    virtual ~CLogHandler() = default;
    virtual bool Publish(LOG_RECORD &record) = 0;

    int Threshold() const { return m_threshold; }

protected:
    unsigned int m_sequence = 0;
    int m_threshold;
    bool m_longFormat;
};

class CFileLogHandler : public CLogHandler
{
public:
    static constexpr int kBufferSize = 102400;

    // console: write to the standard error stream instead of files. Unless the threshold is
    // LOG_OFF, a file handler creates the folders along baseName and opens its first file.
    CFileLogHandler(int threshold, const char *baseName, unsigned int maxSize, bool console,
                    bool longFormat);
    ~CFileLogHandler() override;

    // Writes the record when its level reaches the threshold. False when the text could not be
    // written; a handler without a file drops records and returns true.
    bool Publish(LOG_RECORD &record) override;

    const std::string &CurrentFileName() const { return m_fileName; }
    bool IsOpen() const { return m_fd >= 0; }

private:
    void OpenLogFile();
    // -1 nothing to write to, -2 disk full, 0 written (or the rest kept).
    int WriteBuffer(bool retry = true);

    std::string m_baseName;
    std::string m_fileName;
    unsigned int m_maxSize;
    char *m_buffer = nullptr;
    int m_capacity = 0;
    int m_fill = 0;
    int m_fd = -1;
    bool m_console;
};

class CLogRegistry
{
public:
    static constexpr int kMaxHandlers = 128;

    // Created on first use with its own file handler in the first slot: threshold ALL, base
    // "./log/ClienetLog", 1 MiB files, long format. The logger name is "MulitCLog".
    static CLogRegistry *GetInstance();
    // Destroys the registry; its own handler flushes and closes its file.
    static void ReleaseInstance();

    // 1 when registered (or already registered), -1 when all 128 slots are taken.
    int AddHandler(CLogHandler *handler);
    CLogHandler *GetHandler(int slot);
    // Empties the slot and returns what it held.
    CLogHandler *TakeHandler(int slot);

    bool Log(int level, const char *sourceFile, int sourceLine, const char *message);
    // The message is cut to 1023 bytes.
    bool LogFormat(int level, const char *sourceFile, int sourceLine, const char *format, ...)
        Q_ATTRIBUTE_FORMAT_PRINTF(5, 6);

private:
    CLogRegistry();
    ~CLogRegistry();
    void PublishLocked(int level, const char *sourceFile, int sourceLine, const char *message);

    std::string m_name;
    QMutex m_lock;
    CLogHandler *m_handlers[kMaxHandlers] = {};
    CFileLogHandler *m_own = nullptr;
    char m_formatBuffer[1024];
};
