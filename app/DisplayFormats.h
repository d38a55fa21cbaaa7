#pragma once
// How the windows write moments and sizes, so that the lists of one page read like those of
// the next. Any thread.
#include <QString>
#include <QtGlobal>

#include <ctime>

// Local time as "yyyy.MM.dd hh:mm:ss", every field zero-padded.
QString DateTimeText(time_t t);
// A file or data size for people: bytes below 1 KB, else KB, MB or GB (1024-based) with one
// decimal, e.g. "25.2 MB".
QString ByteSizeText(qint64 bytes);
