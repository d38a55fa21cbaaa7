/*
 * Builds a temporary program tree from the built one, by linking the large shared folders and
 * copying the user files, and enters test devices in the store. The constructor points the program
 * directory into that tree and the destructor points it back. Loading the store in between is left
 * to the caller, and AddGalleryDevice works on whichever store is loaded at that moment.
 */
#include "GalleryDemo.h"

#include "app/ProgramDir.h"
#include "store/DataCenter.h"

#include <QDir>
#include <QFile>

GalleryDemoFolder::GalleryDemoFolder() : m_oldProgramDir(qgetenv("CORVANE_PROGRAM_DIR"))
{
    const QString dist = ProgramDirectory() + QStringLiteral("/..");
    QDir().mkpath(m_dir.filePath(QStringLiteral("bin")));
    QDir().mkpath(m_dir.filePath(QStringLiteral("User/admin")));
    QFile::link(QDir(dist).absoluteFilePath(QStringLiteral("Resources")),
                m_dir.filePath(QStringLiteral("Resources")));
    QFile::link(QDir(dist).absoluteFilePath(QStringLiteral("Language")),
                m_dir.filePath(QStringLiteral("Language")));
    // A file missing from the built tree is skipped without notice, as the result of copy is not
    // looked at.
    for (const char *file :
         {"Config.ini", "admin/userinfo.xml", "admin/userlist.xml", "admin/data.xml"})
        QFile::copy(dist + QStringLiteral("/User/") + QLatin1String(file),
                    m_dir.filePath(QStringLiteral("User/") + QLatin1String(file)));
    // The store writes these back and wants them owner-only, as the program keeps them.
    for (const QString &f :
         {QStringLiteral("User/admin/data.xml"), QStringLiteral("User/admin/userlist.xml")})
        QFile::setPermissions(m_dir.filePath(f), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Set last, because the sources above are found through the old program directory.
    qputenv("CORVANE_PROGRAM_DIR", m_dir.filePath(QStringLiteral("bin")).toLocal8Bit());
}

GalleryDemoFolder::~GalleryDemoFolder()
{
    qputenv("CORVANE_PROGRAM_DIR", m_oldProgramDir);
}

long AddGalleryDevice(const char *name, int port, int channels, int alarmInputs, int group)
{
    DEVICE_INFO d;
    qstrncpy(d.DevName, name, sizeof d.DevName);
    qstrncpy(d.Adress, "127.0.0.1", sizeof d.Adress);
    qstrncpy(d.UserName, "admin", sizeof d.UserName);
    d.Port = port;
    d.TotalChannel = channels;
    d.AlarmChannel = alarmInputs;
    d.OrgID = group;
    return CDataCenter::GetInstance()->AddDevice(&d);
}
