#include "TempProgramTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {
const qint64 kLinkAtLeast = 256 * 1024;

bool copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    const QDir source(from);
    while (it.hasNext()) {
        const QString src = it.next();
        const QFileInfo info = it.fileInfo();
        const QString dst = to + QLatin1Char('/') + source.relativeFilePath(src);
        if (info.isSymLink()) {
            if (!QFile::link(info.symLinkTarget(), dst))
                return false;
        } else if (info.isDir()) {
            if (!QDir().mkpath(dst))
                return false;
        } else if (info.isFile()) {
            // The programs and libraries (170 MB, mostly the client) are only ever read: a hard
            // link where the file system allows one, so that tests running side by side do not
            // fill a small temporary folder with copies. writeFile replaces a file instead of
            // writing through, so a test never changes the build's own.
            if (info.size() >= kLinkAtLeast &&
                ::link(QFile::encodeName(src).constData(), QFile::encodeName(dst).constData()) == 0)
                continue;
            if (!QFile::copy(src, dst))
                return false;
        }
    }
    return true;
}
}

TempProgramTree::TempProgramTree(Layout layout)
{
    if (!m_dir.isValid())
        return;
    const QString dist = QString::fromLocal8Bit(qgetenv("CORVANE_DIST_DIR"));
    bool ok = true;
    if (layout == CopyDist && !dist.isEmpty() && QFileInfo(dist).isDir())
        ok = copyTree(dist, m_dir.path());
    for (const char *folder : {"bin", "User", "Language", "Resources"})
        ok = ok && QDir(m_dir.path()).mkpath(QLatin1String(folder));
    if (!ok)
        return;

    m_hadEnv = qEnvironmentVariableIsSet("CORVANE_PROGRAM_DIR");
    m_oldEnv = qgetenv("CORVANE_PROGRAM_DIR");
    m_oldCwd = QDir::currentPath();
    qputenv("CORVANE_PROGRAM_DIR", QFile::encodeName(binDir()));
    m_valid = QDir::setCurrent(binDir());
}

TempProgramTree::~TempProgramTree()
{
    if (m_oldCwd.isEmpty())
        return;
    QDir::setCurrent(m_oldCwd);
    if (m_hadEnv)
        qputenv("CORVANE_PROGRAM_DIR", m_oldEnv);
    else
        qunsetenv("CORVANE_PROGRAM_DIR");
}

QString TempProgramTree::path(const QString &relative) const
{
    return QDir(m_dir.path()).absoluteFilePath(relative);
}

bool TempProgramTree::writeFile(const QString &relative, const QByteArray &content) const
{
    const QString file = path(relative);
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    // A new file, never written through: the old one may be linked to the build's copy.
    QFile::remove(file);
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(content) == content.size();
}
