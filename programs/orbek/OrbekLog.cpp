/*
 * Appends time-stamped lines to a text file opened once, in the constructor; when that open fails
 * nothing tries again, so Write drops every later line.
 */
#include "OrbekLog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

COrbekLog::COrbekLog(const QString &path) : m_file(path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
}

void COrbekLog::Write(const QString &text)
{
    if (!m_file.isOpen())
        return;
    const QString line =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ")) + text +
        QLatin1Char('\n');
    m_file.write(line.toUtf8());
    m_file.flush();
}
