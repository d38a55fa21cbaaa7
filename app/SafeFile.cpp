#include "app/SafeFile.h"

#include "app/InitLanguage.h"
#include "app/LogCategories.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace safefile {

namespace {

// Settings files are small; anything larger is not one of ours.
constexpr std::size_t kMaxSettingsBytes = 4u << 20;

std::mutex g_lock;
std::vector<DamageNotice> g_notices;  // guarded by g_lock
std::set<std::string> g_refusedPaths; // damaged files that could not be moved; g_lock
std::set<QString> g_notedPaths;       // files the user has been told about; g_lock
std::set<std::string> g_standInPaths; // restored files that could not be written back; g_lock
std::function<void()> g_listener;     // g_lock

void SplitPath(const std::string &path, std::string *dir, std::string *base)
{
    const std::string::size_type slash = path.rfind('/');
    *dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    if (dir->empty())
        *dir = "/";
    *base = slash == std::string::npos ? path : path.substr(slash + 1);
}

// The rename itself lives in the folder: without this a power cut may bring back the old name.
void SyncFolder(const std::string &dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool WriteAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// "<dir>/.<base>.XXXXXX" with six letters or digits.
bool IsTemporaryOf(const char *entry, const std::string &base)
{
    const std::size_t len = std::strlen(entry);
    if (len != base.size() + 8 || entry[0] != '.' || entry[base.size() + 1] != '.')
        return false;
    if (std::strncmp(entry + 1, base.c_str(), base.size()) != 0)
        return false;
    for (std::size_t i = base.size() + 2; i < len; ++i) {
        const char c = entry[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// Keeps `path` as its backup: a second name for the same bytes, or a copy where the file system
// has no hard links. The old backup goes only once the new one is complete.
bool KeepAsBackup(const std::string &path)
{
    const std::string backup = BackupPath(path);
    const std::string staging = backup + ".new";
    ::unlink(staging.c_str());
    if (::link(path.c_str(), staging.c_str()) != 0) {
        const ReadResult current = ReadLimited(path, SIZE_MAX);
        if (current.status != ReadStatus::Ok)
            return false;
        const int fd = ::open(staging.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const bool ok =
            WriteAll(fd, current.bytes.data(), current.bytes.size()) && ::fsync(fd) == 0;
        ::close(fd);
        if (!ok) {
            ::unlink(staging.c_str());
            return false;
        }
    }
    return ::rename(staging.c_str(), backup.c_str()) == 0;
}

} // namespace

std::string BackupPath(const std::string &path)
{
    return path + ".bak";
}

bool RestoreFromBackup(const std::string &path)
{
    const std::string backup = BackupPath(path);
    const ReadResult copy = ReadLimited(backup, SIZE_MAX);
    struct stat st
    {};
    bool ok = copy.status == ReadStatus::Ok && ::stat(backup.c_str(), &st) == 0;
    if (ok) {
        ok = WriteAtomically(
            path, st.st_mode & 0777,
            [&copy](FILE *f) {
                return std::fwrite(copy.bytes.data(), 1, copy.bytes.size(), f) == copy.bytes.size();
            },
            nullptr);
    }
    if (!ok) {
        qCWarning(lcStore) << "cannot write the last good copy back as" << path.c_str();
        std::lock_guard lock(g_lock);
        g_standInPaths.insert(path);
    }
    return ok;
}

bool StandsInForFile(const std::string &path)
{
    std::lock_guard lock(g_lock);
    return g_standInPaths.count(path) != 0;
}

ReadResult ReadLimited(const std::string &path, std::size_t maxBytes)
{
    ReadResult result;
    // Non-blocking, so that a pipe in the file's place cannot stall the load.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            result.status = ReadStatus::Missing;
        } else {
            result.status = ReadStatus::Damaged;
            result.reason = "unreadable";
        }
        return result;
    }
    struct stat st
    {};
    result.status = ReadStatus::Damaged;
    if (::fstat(fd, &st) != 0) {
        result.reason = "unreadable";
    } else if (!S_ISREG(st.st_mode)) {
        result.reason = "not-a-file";
    } else if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        result.reason = "too-large";
    } else {
        result.bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        bool failed = false;
        char extra;
        while (!failed) {
            char *dst = got < result.bytes.size() ? &result.bytes[got] : &extra;
            const std::size_t want = got < result.bytes.size() ? result.bytes.size() - got : 1;
            const ssize_t n = ::read(fd, dst, want);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                failed = true;
            } else if (n == 0) {
                break;
            } else if (got >= result.bytes.size()) {
                // It grew while we read: take it as it is now, within the limit.
                if (result.bytes.size() >= maxBytes) {
                    result.reason = "too-large";
                    failed = true;
                } else {
                    result.bytes.push_back(extra);
                    ++got;
                }
            } else {
                got += static_cast<std::size_t>(n);
            }
        }
        result.bytes.resize(got);
        if (failed) {
            if (result.reason.empty())
                result.reason = "unreadable";
            result.bytes.clear();
        } else {
            result.status = ReadStatus::Ok;
        }
    }
    ::close(fd);
    return result;
}

void RemoveStaleTemporaries(const std::string &path)
{
    std::string dir, base;
    SplitPath(path, &dir, &base);
    if (base.empty())
        return;
    DIR *d = ::opendir(dir.c_str());
    if (!d)
        return;
    while (const dirent *entry = ::readdir(d)) {
        if (!IsTemporaryOf(entry->d_name, base))
            continue;
        const std::string temp = dir + "/" + entry->d_name;
        const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        // A live save holds its lock until the rename; a killed one held it no longer.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            struct stat st
            {};
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
                ::unlink(temp.c_str());
                qCInfo(lcStore) << "removed the temporary file of an interrupted save"
                                << temp.c_str();
            }
        }
        ::close(fd);
    }
    ::closedir(d);
}

std::string KeepAside(const std::string &path, const std::string &reason)
{
    const std::string stamp = QDateTime::currentDateTimeUtc()
                                  .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"))
                                  .toStdString();
    const std::string stem = path + ".damaged-" + stamp + "-" + reason;
    std::string aside = stem;
    struct stat st
    {};
    for (int n = 2; ::lstat(aside.c_str(), &st) == 0 && n < 1000; ++n)
        aside = stem + "-" + std::to_string(n);
    if (::rename(path.c_str(), aside.c_str()) != 0) {
        qCWarning(lcStore) << "cannot move the damaged file" << path.c_str()
                           << "aside:" << std::strerror(errno)
                           << "- it is left in place and not written";
        std::lock_guard lock(g_lock);
        g_refusedPaths.insert(path);
        return std::string();
    }
    std::string dir, base;
    SplitPath(path, &dir, &base);
    SyncFolder(dir);
    return aside;
}

bool WriteAtomically(const std::string &path, unsigned mode,
                     const std::function<bool(FILE *)> &write,
                     const std::function<bool(const std::string &current)> &keepBackup)
{
    std::string dir, base;
    SplitPath(path, &dir, &base);
    if (path.empty() || base.empty())
        return false;
    {
        std::lock_guard lock(g_lock);
        if (g_refusedPaths.count(path))
            return false;
    }

    std::string pattern = dir + "/." + base + ".XXXXXX";
    std::vector<char> temp(pattern.begin(), pattern.end());
    temp.push_back('\0');
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    // Held until the rename (through the duplicate, which shares the lock), so that a load
    // running meanwhile does not take the file for a leftover.
    ::flock(fd, LOCK_EX);
    const int lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
    FILE *f = ::fdopen(fd, "w");
    if (!f) {
        ::close(fd);
        ok = false;
    } else {
        ok = write(f) && ok;
        // A write that failed part-way may leave nothing for fflush to report: the stream's
        // error flag is what tells.
        ok = (std::fflush(f) == 0) && !std::ferror(f) && ok;
        ok = (::fsync(::fileno(f)) == 0) && ok;
        ok = (std::fclose(f) == 0) && ok;
    }

    if (ok) {
        struct stat st
        {};
        if (::lstat(path.c_str(), &st) == 0) {
            if (S_ISREG(st.st_mode) && !keepBackup) {
                // Replaced without a backup.
            } else if (S_ISREG(st.st_mode) && keepBackup(path)) {
                if (!KeepAsBackup(path))
                    qCWarning(lcStore) << "cannot keep the previous version of" << path.c_str();
            } else if (!S_ISLNK(st.st_mode)) {
                // Whatever stands there cannot be used: it is kept, not replaced.
                const std::string reason = S_ISREG(st.st_mode) ? "not-well-formed" : "not-a-file";
                const std::string aside = KeepAside(path, reason);
                ok = !aside.empty();
                if (ok) {
                    qCWarning(lcStore)
                        << "the damaged file" << path.c_str() << "was kept as" << aside.c_str();
                    NoteDamagedFile({QFile::decodeName(path.c_str()),
                                     QFile::decodeName(aside.c_str()),
                                     QString::fromStdString(reason), false});
                }
            }
        }
    }
    if (ok)
        ok = ::rename(temp.data(), path.c_str()) == 0;
    if (ok)
        SyncFolder(dir);
    else
        ::unlink(temp.data());
    if (lockFd >= 0)
        ::close(lockFd);
    return ok;
}

void NoteDamagedFile(const DamageNotice &notice)
{
    // Bounded: a process that loads many files nobody asks about (a tool, a fuzzer) must not
    // grow without end; every notice is in the log anyway.
    constexpr std::size_t kMaxNotices = 64;
    std::function<void()> listener;
    {
        std::lock_guard lock(g_lock);
        if (!g_notedPaths.insert(QDir::cleanPath(notice.path)).second)
            return;
        if (g_notices.size() >= kMaxNotices)
            g_notices.erase(g_notices.begin());
        g_notices.push_back(notice);
        listener = g_listener;
    }
    if (listener)
        listener();
}

bool WasNoted(const QString &path)
{
    std::lock_guard lock(g_lock);
    return g_notedPaths.count(QDir::cleanPath(path)) != 0;
}

void SetDamageNoticeListener(std::function<void()> listener)
{
    std::lock_guard lock(g_lock);
    g_listener = std::move(listener);
}

std::vector<DamageNotice> TakeDamageNotices()
{
    std::lock_guard lock(g_lock);
    std::vector<DamageNotice> taken;
    taken.swap(g_notices);
    return taken;
}

QString DescribeDamageNotices(const std::vector<DamageNotice> &notices)
{
    CInitLanguage *language = CInitLanguage::GetInstance();
    QStringList lines;
    for (const DamageNotice &n : notices) {
        // The names stay outside the translated texts, so they are shown whatever the language.
        QString line = QStringLiteral("%1 (%2): ").arg(n.path, n.reason);
        line += n.keptAs.isEmpty()
                    ? language->Translate(QStringLiteral("System.Damaged file left in place"))
                    : language->Translate(QStringLiteral("System.Damaged file kept aside")) +
                          QLatin1Char(' ') + n.keptAs + QLatin1Char('.');
        line += QLatin1Char(' ');
        line += n.usedBackup ? language->Translate(QStringLiteral("System.Last good copy loaded"))
                : n.usedShipped
                    ? language->Translate(QStringLiteral("System.Shipped settings loaded"))
                    : language->Translate(QStringLiteral("System.Started without the file"));
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

namespace {

bool StartsWith(const std::string &text, const std::string &prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The text without its trailing blanks and line ends.
std::string TrimmedEnd(const std::string &text)
{
    std::string::size_type end = text.size();
    while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r' || text[end - 1] == ' ' ||
                       text[end - 1] == '\t'))
        --end;
    return text.substr(0, end);
}

std::string LineOf(const char *marker)
{
    return TrimmedEnd(marker);
}

// A file that the program wrote and that was cut short: it opens with the head line (or is the
// start of it) but does not end with the closing line.
bool CutShort(const std::string &bytes)
{
    const std::string head = LineOf(kSettingsHead);
    if (bytes.size() < head.size())
        return !bytes.empty() && StartsWith(head, bytes);
    if (!StartsWith(bytes, head))
        return false;
    const std::string body = TrimmedEnd(bytes);
    const std::string end = LineOf(kSettingsEnd);
    return body.size() < head.size() + end.size() ||
           body.compare(body.size() - end.size(), end.size(), end) != 0 ||
           (body.size() > end.size() && body[body.size() - end.size() - 1] != '\n');
}

// Empty when `bytes` can be an INI file of ours, else the reason.
std::string SettingsProblem(const std::string &path, const std::string &bytes)
{
    if (bytes.find('\0') != std::string::npos)
        return "not-text";
    if (CutShort(bytes))
        return "cut-short";
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    Q_UNUSED(text);
    if (utf8.hasError())
        return "not-text";
    QSettings settings(QFile::decodeName(path.c_str()), QSettings::IniFormat);
    if (settings.status() == QSettings::FormatError)
        return "not-well-formed";
    return std::string();
}

bool WriteBytes(const std::string &path, const std::string &bytes)
{
    return WriteAtomically(
        path, 0600,
        [&bytes](FILE *f) { return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(); },
        nullptr);
}

} // namespace

const char kSettingsHead[] = "; Corvane3 settings, complete only with the closing line below\n";
const char kSettingsEnd[] = "; end of the settings\n";

bool MarkSettingsFile(const QString &qpath)
{
    const std::string path = QFile::encodeName(qpath).toStdString();
    const ReadResult current = ReadLimited(path, kMaxSettingsBytes);
    if (current.status != ReadStatus::Ok)
        return false;
    // What QSettings wrote: its own lines only (it keeps no comments), but a file written by
    // another hand may still carry ours.
    std::string body = current.bytes;
    const std::string head = LineOf(kSettingsHead);
    if (StartsWith(body, head)) {
        const std::string::size_type eol = body.find('\n');
        body.erase(0, eol == std::string::npos ? body.size() : eol + 1);
    }
    body = TrimmedEnd(body);
    const std::string end = LineOf(kSettingsEnd);
    if (body.size() >= end.size() && body.compare(body.size() - end.size(), end.size(), end) == 0)
        body = TrimmedEnd(body.substr(0, body.size() - end.size()));
    const std::string marked =
        std::string(kSettingsHead) + body + (body.empty() ? "" : "\n") + kSettingsEnd;
    return WriteBytes(path, marked);
}

void KeepSettingsBackup(const QString &qpath)
{
    const std::string path = QFile::encodeName(qpath).toStdString();
    const ReadResult current = ReadLimited(path, kMaxSettingsBytes);
    if (current.status != ReadStatus::Ok || current.bytes.empty() ||
        !SettingsProblem(path, current.bytes).empty())
        return;
    const std::string backup = BackupPath(path);
    const ReadResult old = ReadLimited(backup, kMaxSettingsBytes);
    if (old.status != ReadStatus::Ok || old.bytes != current.bytes)
        WriteBytes(backup, current.bytes);
}

bool CheckSettingsFile(const QString &qpath, const QByteArray &shipped)
{
    const std::string path = QFile::encodeName(qpath).toStdString();
    ReadResult current = ReadLimited(path, kMaxSettingsBytes);
    if (current.status == ReadStatus::Missing)
        return true;
    if (current.status == ReadStatus::Ok)
        current.reason = SettingsProblem(path, current.bytes);
    if (current.reason.empty())
        return true;

    const std::string aside = KeepAside(path, current.reason);
    bool usedBackup = false;
    if (!aside.empty()) {
        const std::string backupPath = BackupPath(path);
        const ReadResult backup = ReadLimited(backupPath, kMaxSettingsBytes);
        if (backup.status == ReadStatus::Ok && SettingsProblem(backupPath, backup.bytes).empty())
            usedBackup = WriteBytes(path, backup.bytes);
    }
    // Without a good copy the shipped values (built-in defaults the program has nowhere else)
    // take the file's place rather than nothing.
    bool usedShipped = false;
    if (!aside.empty() && !usedBackup && !shipped.isEmpty())
        usedShipped = WriteBytes(path, shipped.toStdString());
    qCWarning(lcApp) << "the settings file" << qpath << "cannot be used (" << current.reason.c_str()
                     << "), kept as" << aside.c_str()
                     << (usedBackup    ? "; the last good copy is used"
                         : usedShipped ? "; the shipped settings are used"
                                       : "");
    DamageNotice notice{qpath, QFile::decodeName(aside.c_str()),
                        QString::fromStdString(current.reason), usedBackup};
    notice.usedShipped = usedShipped;
    NoteDamagedFile(notice);
    return false;
}

} // namespace safefile
