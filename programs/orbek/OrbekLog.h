#pragma once
// The backup program's log: one time-stamped line per event, appended to a text file and
// flushed at once, so a reader sees every line as soon as it is written. Main thread only.
#include <QFile>
#include <QString>

class COrbekLog
{
public:
    // Opens (creating its folder) the file for appending; lines are dropped when it cannot be
    // opened.
    explicit COrbekLog(const QString &path);

    bool IsOpen() const { return m_file.isOpen(); }
    QString Path() const { return m_file.fileName(); }

    // "yyyy-MM-dd hh:mm:ss <text>" in local time.
    void Write(const QString &text);

private:
    QFile m_file;
};
