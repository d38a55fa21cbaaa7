#pragma once
// New recordings and pictures each take a file name that no other file has. Names built from a
// device name, a channel and the second can meet (device names need not be unique, and one
// click records or snaps every window at once), so the name is taken by making the file, empty
// and exclusively, before anything writes into it: a second window or program that builds the
// same name in the same moment finds it taken and goes on to the next ("name_2.ext", ...). The
// writer then opens the file it was given, which only it knows. Downloads are written under an
// unfinished name and take their final one by a rename that never replaces a file.
//
// Threads: any.
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Which file stands at a path (its device and inode), so that a file can be told from another
// one that later took its name.
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;

    bool IsValid() const { return inode != 0; }
    bool operator==(const FileIdentity &other) const
    {
        return device == other.device && inode == other.inode;
    }
    bool operator!=(const FileIdentity &other) const { return !(*this == other); }
};

// Makes `path` as a new empty file, never opening one that exists; when the name is taken,
// the same name with "_2", "_3", ... before its extension (the part from the last "."). Returns
// the path of the file it made, and its identity in *identity; empty when it could make none
// (no such folder, no right to write there, a name too long, or every name up to "_9999"
// taken).
QString ReserveNewFileName(const QString &path, FileIdentity *identity = nullptr);

// The identity of what stands at path, a link itself and not what it points at; invalid when
// nothing does.
FileIdentity FileIdentityOf(const QString &path);

// Removes path only while it is still the file of that identity (never a file that took the
// name since): true when it was removed.
bool RemoveFileIfSame(const QString &path, const FileIdentity &identity);

// ---- downloads: a free name looked for, then taken by a rename -------------------------------

// A path for a new file that takes nobody's name: path itself when nothing is there under it
// (nor under path followed by any of alsoTakenWith, e.g. the ".part" of a download under way);
// otherwise the name with "_2", "_3", ... before its extension ("folder/name_2.h264"), the first
// that is free in the same sense. Nothing is made: a caller that must be sure creates the file
// exclusively, or renames with RenameWithoutReplacing, and asks again when that fails.
QString UniqueFilePath(const QString &path, const QStringList &alsoTakenWith = QStringList());
// Gives the file at from the name to, never replacing a file that is there: false, with from
// left as it was, when to exists or the rename fails.
bool RenameWithoutReplacing(const QString &from, const QString &to);

// A download is written under its final name with this ending and gets the final name only once
// it is complete ("03_Gate_1_20240305_100000.h264.part").
QString UnfinishedDownloadPath(const QString &finalPath);
// Whether a file name is that of an unfinished download the client writes: a recording or a
// picture name (".h264", ".avi", ".jpg") followed by the unfinished ending.
bool IsUnfinishedDownloadName(const QString &fileName);
// A final name for a new download that no file and no download under way has (UniqueFilePath).
QString UniqueDownloadPath(const QString &path);
