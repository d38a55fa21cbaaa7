#pragma once
// A desktop opener of the test's own on the program search path: an "xdg-open" that writes each
// argument it got on a line of its log and ends with the exit code given. The real opening code
// runs (no hook); the test reads what the opener was asked and decides how it ends.
//
//   FakeOpener opener(3); // starts, then fails
//   ... the page opens a picture ...
//   QTRY_COMPARE(opener.Calls(), QStringList{path});
//
// Puts its folder first on PATH on construction and the old PATH back on destruction. GUI
// thread only; no other test code may change PATH meanwhile.
#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

class FakeOpener
{
public:
    explicit FakeOpener(int exitCode) : m_oldPath(qgetenv("PATH"))
    {
        if (!m_dir.isValid())
            return;
        QFile script(m_dir.filePath(QStringLiteral("xdg-open")));
        if (!script.open(QIODevice::WriteOnly))
            return;
        script.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; "
                                    "done\nexit %2\n")
                         .arg(LogPath())
                         .arg(exitCode)
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(m_dir.path()) + ':' + m_oldPath);
        m_valid = true;
    }
    ~FakeOpener() { qputenv("PATH", m_oldPath); }
    FakeOpener(const FakeOpener &) = delete;
    FakeOpener &operator=(const FakeOpener &) = delete;

    bool IsValid() const { return m_valid; }
    // The arguments of every run so far, in order, one entry each.
    QStringList Calls() const
    {
        QFile log(LogPath());
        if (!log.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'));
        lines.removeAll(QString());
        return lines;
    }

private:
    QString LogPath() const { return m_dir.filePath(QStringLiteral("calls.log")); }

    QTemporaryDir m_dir;
    QByteArray m_oldPath;
    bool m_valid = false;
};
