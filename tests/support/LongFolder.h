#pragma once
// A folder whose path has an exact length in bytes of UTF-8, made below a base folder (with the
// folders between), for tests of paths near the record index's limit.
//
//   const QString folder = MakeFolderOfBytes(temp.path(), 158);   // 158 bytes, made
#include <QByteArray>
#include <QDir>
#include <QString>

// base + "/" + names of `fill` characters (at most 100 each), `bytes` bytes long in all; empty
// when base is already too long or the folder cannot be made. fill is one character of one or
// two bytes (the last name makes up an odd byte with a one-byte character).
inline QString MakeFolderOfBytes(const QString &base, int bytes, QChar fill = QLatin1Char('d'))
{
    const int fillBytes = QString(fill).toUtf8().size();
    QString path = base;
    int left = bytes - base.toUtf8().size();
    if (left < 2)
        return QString();
    while (left > 0) {
        // "/" and at least one byte follow; the last name takes what is left.
        int nameBytes = qMin(100, left - 1);
        if (left - (nameBytes + 1) == 1)
            --nameBytes;
        QString name;
        int made = 0;
        while (made + fillBytes <= nameBytes) {
            name += fill;
            made += fillBytes;
        }
        while (made < nameBytes) {
            name += QLatin1Char('d');
            ++made;
        }
        path += QLatin1Char('/') + name;
        left -= nameBytes + 1;
    }
    if (path.toUtf8().size() != bytes || !QDir().mkpath(path))
        return QString();
    return path;
}
