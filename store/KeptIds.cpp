#include "store/KeptIds.h"

#include "store/StoreXmlIo.h"

#include <tinyxml.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <cstdlib>
#include <cstring>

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

int HighestInFile(const QString &path, const KeptFile &file)
{
    TiXmlDocument doc;
    if (!storexml::ReadDocument(doc, QFile::encodeName(path).constData()))
        return 0;
    int highest = HighestIn(doc.FirstChildElement(), file);
    // A device file's next id: the ids below it were given, even if no element shows them now.
    if (const TiXmlElement *global =
            std::strcmp(file.name, "data.xml") == 0 ? doc.FirstChildElement("GlobalID") : nullptr)
        highest = std::max(highest, IdValue(global->Attribute("ID")) - 1);
    return highest;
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
        for (const KeptFile &file : kKeptFiles)
            highest = std::max(highest, HighestInFile(base + QLatin1String(file.name), file));
    }
    return highest;
}

} // namespace keptids
