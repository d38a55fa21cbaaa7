/*
 * Works the folder out afresh at each call and caches nothing, so a changed variable takes effect
 * at once.
 */
#include "app/ProgramDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString ProgramDirectory()
{
    const QByteArray env = qgetenv("CORVANE_PROGRAM_DIR");
    if (!env.isEmpty())
        return QDir(QString::fromLocal8Bit(env)).absolutePath();
    // applicationDirPath() needs the application object and returns an empty string without it.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Before the application object exists (language set-up at start-up).
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

bool EnterProgramDirectory()
{
    return QDir::setCurrent(ProgramDirectory());
}
