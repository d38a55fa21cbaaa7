#include "app/DisplayFormats.h"

#include <QDateTime>

QString DateTimeText(time_t t)
{
    return QDateTime::fromSecsSinceEpoch(qint64(t)).toString(QStringLiteral("yyyy.MM.dd hh:mm:ss"));
}

QString ByteSizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(qMax<qint64>(bytes, 0));
    static const char *const units[] = {"KB", "MB", "GB"};
    double value = double(bytes) / 1024;
    int unit = 0;
    // A value that one decimal would round up to 1024 reads in the next unit.
    while (unit < 2 && value >= 1023.95) {
        value /= 1024;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
}
