/*
 * Formats a printf-style line into a fixed buffer for Qt's debug output.
 */
#include "StoreTrace.h"

#include <QDebug>

#include <cstdarg>
#include <cstdio>

void StoreTrace(const char *format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    QByteArray line(text);
    // qDebug ends the line itself; a newline kept here would add a blank one.
    while (line.endsWith('\n'))
        line.chop(1);
    qDebug().noquote() << QString::fromUtf8(line);
}
