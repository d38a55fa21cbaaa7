/*
 * Both ways to a free name walk the same series of numbered candidates. ReserveNewFileName settles
 * the matter by creating the file, so the name is held once it returns. UniqueFilePath only looks,
 * so its answer can go stale, and RenameWithoutReplacing is what finally decides whether the name
 * is won. No state is kept between calls: the file system alone arbitrates between threads and
 * programs.
 */
#include "app/NewFileName.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio> // renameat2

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMaxNumber = 9999;
const QLatin1String kUnfinishedEnding(".part");

// The n-th name for path: path itself for 1, else "_n" before the extension of the name (the
// part from its last "."; a name's leading dot is no extension), never in a folder's dots.
QString NumberedName(const QString &path, int n)
{
    if (n <= 1)
        return path;
    // For n = 2, "/a/x.avi" has its slash at 2 and its dot at 4, so it splits at the dot into
    // "/a/x_2.avi". In "/a.b/clip" the dot lies before the slash, and in "/a/.cfg" right behind
    // it; both get the number at the very end.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const int split = dot > slash + 1 ? dot : int(path.size());
    return path.left(split) + QLatin1Char('_') + QString::number(n) + path.mid(split);
}

bool AnyExists(const QString &path, const QStringList &alsoTakenWith)
{
    // exists() follows links and is false for a link whose target is gone; the second test counts
    // such a link as taken too.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return true;
    for (const QString &ending : alsoTakenWith) {
        const QString other = path + ending;
        if (QFileInfo::exists(other) || QFileInfo(other).isSymLink())
            return true;
    }
    return false;
}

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
    for (int n = 1; n <= kMaxNumber; ++n) {
        const QString candidate = NumberedName(path, n);
        const QByteArray native = QFile::encodeName(candidate);
        // O_EXCL makes the look and the creation one step, so of two callers with the same
        // candidate only one succeeds.
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            // Only a taken name leads on to the next number; another error, such as a missing
            // folder, ends the search at once.
            if (errno == EEXIST)
                continue;
            return QString();
        }
        struct stat st;
        // If fstat fails the path is still returned, with the identity left invalid, and
        // RemoveFileIfSame then refuses to delete the file.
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
    // An identity that was never filled in equals the one a missing path yields, so it is turned
    // away before the comparison.
    if (!identity.IsValid() || FileIdentityOf(path) != identity)
        return false;
    return ::unlink(QFile::encodeName(path).constData()) == 0;
}

QString UniqueFilePath(const QString &path, const QStringList &alsoTakenWith)
{
    for (int n = 1;; ++n) {
        const QString candidate = NumberedName(path, n);
        if (!AnyExists(candidate, alsoTakenWith))
            return candidate;
    }
}

bool RenameWithoutReplacing(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return true;
    // These codes say that the flag or the call is not supported. Any other, EEXIST included, is a
    // final answer.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    // A file system that cannot rename without replacing: a hard link fails on a name that is
    // taken; a file system without hard links leaves only a look before the rename.
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return true;
    }
    if (errno == EEXIST || QFileInfo::exists(to) || QFileInfo(to).isSymLink())
        return false;
    return ::rename(source.constData(), target.constData()) == 0;
}

QString UnfinishedDownloadPath(const QString &finalPath)
{
    return finalPath + kUnfinishedEnding;
}

bool IsUnfinishedDownloadName(const QString &fileName)
{
    if (!fileName.endsWith(kUnfinishedEnding))
        return false;
    const QString finalName = fileName.chopped(kUnfinishedEnding.size());
    for (const char *ending : {".h264", ".avi", ".jpg"}) {
        const QLatin1String e(ending);
        // "a.avi.part" leaves "a.avi", 5 characters against 4, and passes; ".avi.part" leaves the
        // bare ending and does not.
        if (finalName.size() > e.size() && finalName.endsWith(e))
            return true;
    }
    return false;
}

QString UniqueDownloadPath(const QString &path)
{
    // While "x.avi.part" exists, "x.avi" counts as taken and the result is "x_2.avi".
    return UniqueFilePath(path, {kUnfinishedEnding});
}
