#pragma once
// New recordings and pictures each take a file name that no other file has. Names built from a
// device name, a channel and the second can meet (device names need not be unique, and one
// click records or snaps every window at once), so the name is taken by making the file, empty
// and exclusively, before anything writes into it: a second window or program that builds the
// same name in the same moment finds it taken and goes on to the next ("name_2.ext", ...). The
// writer then opens the file it was given, which only it knows.
//
// Threads: any.
#include <QString>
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
