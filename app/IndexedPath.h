#pragma once
// The whole path of a recording or a picture as the local record index keeps it. The index row
// (RECORD_FILE_INFO.fileName) and the live-view events that hand a finished file over (its name
// and its folder, a snapshot's path) hold it in 256-byte fields: at most 255 bytes of UTF-8. A
// longer path would reach the index cut short, naming no file, and the next search would delete
// that row, so the recording would never be listed. A file whose path does not fit is therefore
// not made, and a folder that leaves no room for the names made in it is not taken.
//
// Threads: any.
#include <QByteArray>
#include <QString>

constexpr int kIndexedPathMaxBytes = 255;
// The most a file name grows when it is taken: "_9999" before its extension (ReserveNewFileName).
constexpr int kTakenNameGrowthBytes = 5;

// Whether the index holds the path whole.
inline bool FitsIndexedPath(const QString &path)
{
    return path.toUtf8().size() <= kIndexedPathMaxBytes;
}

// Whether it does also after the name took the longest ending of a taken name.
inline bool FitsIndexedPathWhenTaken(const QString &path)
{
    return path.toUtf8().size() + kTakenNameGrowthBytes <= kIndexedPathMaxBytes;
}

// Whether every file name of at most nameBytes bytes (UTF-8), also taken, fits into the folder.
inline bool FolderFitsIndexedNames(const QString &folder, int nameBytes)
{
    return folder.toUtf8().size() + 1 + nameBytes + kTakenNameGrowthBytes <= kIndexedPathMaxBytes;
}
