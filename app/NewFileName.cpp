#include "app/NewFileName.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMaxNumber = 9999;

FileIdentity IdentityOf(const struct stat &st)
{
    FileIdentity id;
    id.device = quint64(st.st_dev);
    id.inode = quint64(st.st_ino);
    return id;
}

} // namespace

QString ReserveNewFileName(const QString &path, FileIdentity *identity)
{
    if (identity)
        *identity = FileIdentity();
    if (path.isEmpty())
        return QString();
    // The number goes before the extension of the name, never into the folder's part.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const int split = dot > slash + 1 ? dot : int(path.size());
    const QString stem = path.left(split);
    const QString extension = path.mid(split);
    for (int n = 1; n <= kMaxNumber; ++n) {
        const QString candidate =
            n == 1 ? path : stem + QLatin1Char('_') + QString::number(n) + extension;
        const QByteArray native = QFile::encodeName(candidate);
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return QString();
        }
        struct stat st;
        if (identity && ::fstat(fd, &st) == 0)
            *identity = IdentityOf(st);
        ::close(fd);
        return candidate;
    }
    return QString();
}

FileIdentity FileIdentityOf(const QString &path)
{
    struct stat st;
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return FileIdentity();
    return IdentityOf(st);
}

bool RemoveFileIfSame(const QString &path, const FileIdentity &identity)
{
    if (!identity.IsValid() || FileIdentityOf(path) != identity)
        return false;
    return ::unlink(QFile::encodeName(path).constData()) == 0;
}
