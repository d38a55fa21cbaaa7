#pragma once
// A folder in which no file can be written while this object lives, also for a test run as
// root (whom permissions do not stop): the folder is moved aside and a plain file takes its
// name, so a save into it cannot even create its temporary file. The destructor puts the folder
// back. Meanwhile its files are read at Aside(name).
//
//   UnwritableFolder blocked(store.Dir());
//   QVERIFY(blocked.isValid());
//   ... press Save: the save fails ...
//   QCOMPARE(ReadFile(blocked.Aside("MonitorScheme.xml")), before);
//
// The test's thread only.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

class UnwritableFolder
{
public:
    explicit UnwritableFolder(const QString &folder)
        : m_folder(QDir::cleanPath(folder)), m_aside(m_folder + QStringLiteral(".away"))
    {
        if (!QDir().rename(m_folder, m_aside))
            return;
        QFile blocker(m_folder);
        m_valid = blocker.open(QIODevice::WriteOnly);
    }
    ~UnwritableFolder() { Restore(); }
    UnwritableFolder(const UnwritableFolder &) = delete;
    UnwritableFolder &operator=(const UnwritableFolder &) = delete;

    bool isValid() const { return m_valid; }
    QString Aside(const QString &name) const { return m_aside + QLatin1Char('/') + name; }

    // Puts the folder back now (once).
    void Restore()
    {
        if (!QFileInfo(m_aside).isDir())
            return;
        QFile::remove(m_folder);
        QDir().rename(m_aside, m_folder);
        m_valid = false;
    }

private:
    QString m_folder;
    QString m_aside;
    bool m_valid = false;
};
