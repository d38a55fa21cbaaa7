#pragma once
// A list of drive paths with an XML form of its own (DrivesInfo / Drive FilePath="...").
//
// Threads: one thread at a time (its owner's); not locked.
#include <QString>
#include <QStringList>

class XMLDrivesInfo
{
public:
    // 0; -101 null path; -102 cannot be loaded (the list is unchanged); -201 no DrivesInfo;
    // -202 a Drive without FilePath (the entries read so far stay).
    int LoadFile(const char *path);
    int SaveFile(const char *path) const;

    bool AddDrive(const QString &path); // false when listed already
    bool HasDrive(const QString &path) const;
    void RemoveDrive(const QString &path);
    int GetFirstDrive(QString &out);
    int GetNextDrive(QString &out);
    int Count() const { return m_drives.size(); }

private:
    QStringList m_drives;
    int m_cursor = 0;
};
