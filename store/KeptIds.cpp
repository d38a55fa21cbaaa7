#include "store/KeptIds.h"

#include "store/StoreXmlIo.h"

#include <tinyxml.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An element of a file and the attributes of it that hold a device or group id.
struct IdAttribute
{
    const char *element;
    const char *attribute;
};

struct KeptFile
{
    const char *name; // below the user folder
    std::initializer_list<IdAttribute> ids;
};

const KeptFile kKeptFiles[] = {
    {"data.xml", {{"Org", "ID"}, {"Device", "ID"}}},
    {"MonitorScheme.xml", {{"Channel", "id"}}},
    {"alarmlink.xml", {{"AlarmDevice", "DevID"}, {"Policy", "DevID"}, {"Policy", "Decoder"}}},
    {"backup.xml", {{"Channel", "DevID"}}},
    {"userinfo.xml", {{"UserDevice", "ID"}}},
    {"TVWall.xml", {{"MONITOR", "DEVID"}}},
    {"preview.xml", {{"Wnd", "DevID"}}},
    {"maps/map.info", {{"IDEV", "id"}}},
};

// An id as the files hold it (decimal, written unsigned by some); ids the counter could never
// have given (0, negative, at or above INT_MAX) do not count.
int IdValue(const char *text)
{
    if (!text)
        return 0;
    char *end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    return end != text && value > 0 && value < INT_MAX ? int(value) : 0;
}

bool IsDeviceFile(const KeptFile &file)
{
    return std::strcmp(file.name, "data.xml") == 0;
}

int HighestIn(const TiXmlElement *element, const KeptFile &file)
{
    int highest = 0;
    for (const TiXmlElement *e = element; e; e = e->NextSiblingElement()) {
        for (const IdAttribute &id : file.ids) {
            if (std::strcmp(e->Value(), id.element) == 0)
                highest = std::max(highest, IdValue(e->Attribute(id.attribute)));
        }
        highest = std::max(highest, HighestIn(e->FirstChildElement(), file));
    }
    return highest;
}

// The first bytes of a regular file (a pipe or a device in its place is not read); empty when
// there is none.
std::string ReadHead(const QString &path, std::size_t maxBytes)
{
    std::string bytes;
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0)
        return bytes;
    struct stat st
    {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        bytes.resize(std::min<std::size_t>(std::size_t(st.st_size), maxBytes));
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, &bytes[got], bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += std::size_t(n);
        }
        bytes.resize(got);
    }
    ::close(fd);
    return bytes;
}

std::size_t SkipBlanks(const std::string &text, std::size_t i)
{
    while (i < text.size() &&
           (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    return i;
}

bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == ':';
}

// A file that does not parse (cut short, a stray byte): every start tag that can still be made
// out is read for the id attributes, up to where the bytes end. It may count an id that a parser
// would not see (inside a comment, say); a floor a little high costs nothing.
int HighestInText(const std::string &text, const KeptFile &file)
{
    int highest = 0;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while ((i = text.find('<', i)) != std::string::npos) {
        ++i;
        std::size_t nameEnd = i;
        while (nameEnd < n && IsNameChar(text[nameEnd]))
            ++nameEnd;
        const std::string element = text.substr(i, nameEnd - i);
        i = nameEnd;
        if (element.empty())
            continue;
        // Its attributes, up to the end of the tag or the start of the next one.
        while (i < n && text[i] != '>' && text[i] != '<') {
            if (!IsNameChar(text[i])) {
                ++i;
                continue;
            }
            std::size_t attrEnd = i;
            while (attrEnd < n && IsNameChar(text[attrEnd]))
                ++attrEnd;
            const std::string attribute = text.substr(i, attrEnd - i);
            i = SkipBlanks(text, attrEnd);
            if (i >= n || text[i] != '=')
                continue;
            ++i;
            i = SkipBlanks(text, i);
            if (i >= n || (text[i] != '"' && text[i] != '\''))
                continue;
            const char quote = text[i++];
            const std::size_t close = text.find(quote, i);
            const std::string value =
                text.substr(i, close == std::string::npos ? n - i : close - i);
            i = close == std::string::npos ? n : close + 1;
            for (const IdAttribute &id : file.ids) {
                if (element == id.element && attribute == id.attribute)
                    highest = std::max(highest, IdValue(value.c_str()));
            }
            if (IsDeviceFile(file) && element == "GlobalID" && attribute == "ID")
                highest = std::max(highest, IdValue(value.c_str()) - 1);
        }
    }
    return highest;
}

int HighestInFile(const QString &path, const KeptFile &file)
{
    TiXmlDocument doc;
    if (!storexml::ReadDocument(doc, QFile::encodeName(path).constData())) {
        // Missing, or there but not usable: what can still be read of it counts.
        return HighestInText(ReadHead(path, storexml::kMaxFileBytes), file);
    }
    int highest = HighestIn(doc.FirstChildElement(), file);
    // A device file's next id: the ids below it were given, even if no element shows them now.
    if (const TiXmlElement *global =
            IsDeviceFile(file) ? doc.FirstChildElement("GlobalID") : nullptr)
        highest = std::max(highest, IdValue(global->Attribute("ID")) - 1);
    return highest;
}

// The file and the copies of it that the program keeps beside it: its last good copy and the
// damaged versions that were moved aside (safefile).
QStringList KeptCopies(const QString &userFolder, const KeptFile &file)
{
    const QString path = userFolder + QLatin1String(file.name);
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QDir folder(path.left(slash));
    const QString name = path.mid(slash + 1);
    QStringList copies{path, path + QStringLiteral(".bak")};
    const QStringList aside = folder.entryList({name + QStringLiteral(".damaged-*")},
                                               QDir::Files | QDir::Hidden | QDir::System |
                                                   QDir::NoSymLinks | QDir::CaseSensitive,
                                               QDir::Name);
    for (const QString &damaged : aside)
        copies << folder.filePath(damaged);
    return copies;
}

} // namespace

namespace keptids {

int HighestNamedId(const QString &usersFolder)
{
    int highest = 0;
    const QDir users(usersFolder);
    // Each user's folder; links are not followed (a folder of ours is never one).
    const QStringList folders =
        users.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden);
    for (const QString &folder : folders) {
        const QString base = users.filePath(folder) + QLatin1Char('/');
        for (const KeptFile &file : kKeptFiles) {
            for (const QString &copy : KeptCopies(base, file))
                highest = std::max(highest, HighestInFile(copy, file));
        }
    }
    return highest;
}

} // namespace keptids
