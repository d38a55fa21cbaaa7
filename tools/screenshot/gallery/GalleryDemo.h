#pragma once
// The administrator's files of the built demo tree, copied into a temporary program tree that the
// program directory points into while the object lives, so that pages which change the store
// leave the built tree's user files untouched. The page loads the store itself, after releasing
// whatever of its own depends on the store.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class GalleryDemoFolder
{
public:
    GalleryDemoFolder();
    // The program directory points where it pointed before.
    ~GalleryDemoFolder();

    // A path inside the temporary program tree ("User/admin/data.xml").
    QString FilePath(const QString &relative) const { return m_dir.filePath(relative); }

    GalleryDemoFolder(const GalleryDemoFolder &) = delete;
    GalleryDemoFolder &operator=(const GalleryDemoFolder &) = delete;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldProgramDir;
};

// Enters a device on 127.0.0.1 with the default account in the loaded store; its id.
long AddGalleryDevice(const char *name, int port, int channels = 0, int alarmInputs = 0,
                      int group = 0);
