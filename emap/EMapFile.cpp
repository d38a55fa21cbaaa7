/*
 * Reads, writes and edits the map.info document and turns its elements into 64-bit marker keys.
 * Load always leaves a usable document, so the other methods find their sections through Section
 * and treat a null one as nothing to do. Attributes pass through Text and Number, and Number
 * leaves its output untouched on failure, which callers use to preset defaults. DeviceKey,
 * PictureKey, KeyId and KeyOf share one bit layout and have to change together.
 */
#include "emap/EMapFile.h"

#include "store/DataCenter.h"
#include "store/StoreXmlIo.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <tinyxml.h>

#include <climits>

namespace {
// Hot-point keys start above every device key (device ids are 32-bit: id x 1024 < 2^42).
constexpr MapMarkerKey kPictureKeyBase = MapMarkerKey(1) << 42;
// Ten bits make 1024 keys per id, exactly two channel types of kChannelsPerType each; changing one
// constant means changing the other.
constexpr int kKeyIdShift = 10;

// An empty array means that the file could not be opened or read; a file of zero length still has
// a 32-byte digest.
QByteArray FileDigest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return QByteArray();
    return hash.result();
}
} // namespace

void InitEmapResourcesOnce();

QString CEMapFile::MapsFolder()
{
    return CDataCenter::GetInstance()->GetUserFolder() + QStringLiteral("/maps/");
}

QString CEMapFile::FilePath()
{
    return MapsFolder() + QStringLiteral("map.info");
}

void CEMapFile::BuildSkeleton(TiXmlDocument &doc)
{
    // Drops whatever a failed parse left behind. LinkEndChild hands over ownership, so doc frees
    // the whole tree.
    doc.Clear();
    auto *root = new TiXmlElement("EMAPDATA");
    auto *global = new TiXmlElement("GlobalID");
    global->SetAttribute("id", kFirstGlobalId);
    root->LinkEndChild(global);
    root->LinkEndChild(new TiXmlElement("IMGINFO"));
    root->LinkEndChild(new TiXmlElement("MAPINFO"));
    doc.LinkEndChild(root);
}

bool CEMapFile::Load(TiXmlDocument &doc, const QString &path)
{
    doc.Clear();
    // A file that parses but has no root element counts as unreadable too.
    if (storexml::LoadDocument(doc, path.toUtf8().constData()) && doc.RootElement())
        return true;
    BuildSkeleton(doc);
    return false;
}

bool CEMapFile::Save(const TiXmlDocument &doc, const QString &path)
{
    return storexml::SaveDocument(doc, path.toUtf8().constData(), false);
}

TiXmlElement *CEMapFile::Section(TiXmlDocument &doc, const char *name)
{
    TiXmlElement *root = doc.RootElement();
    return root ? root->FirstChildElement(name) : nullptr;
}

TiXmlElement *CEMapFile::FindImage(TiXmlElement *imgInfo, int id)
{
    if (!imgInfo)
        return nullptr;
    // Compares every child element whatever its tag; with duplicate ids the first one wins.
    for (TiXmlElement *img = imgInfo->FirstChildElement(); img; img = img->NextSiblingElement()) {
        qint64 value = 0;
        if (Number(img, "id", &value) && value == id)
            return img;
    }
    return nullptr;
}

int CEMapFile::RemoveHotPoints(TiXmlElement *mapInfo, qint64 pictureId)
{
    if (!mapInfo)
        return 0;
    int removed = 0;
    for (TiXmlElement *scene = mapInfo->FirstChildElement("SCENE"); scene;
         scene = scene->NextSiblingElement("SCENE")) {
        TiXmlElement *hotPoint = scene->FirstChildElement("IIMG");
        while (hotPoint) {
            // Fetched before the removal, since RemoveChild deletes hotPoint and its sibling link
            // with it.
            TiXmlElement *next = hotPoint->NextSiblingElement("IIMG");
            qint64 id = 0;
            if (Number(hotPoint, "id", &id) && id == pictureId) {
                scene->RemoveChild(hotPoint);
                ++removed;
            }
            hotPoint = next;
        }
    }
    return removed;
}

int CEMapFile::AddPicture(TiXmlDocument &doc, const QString &name, const QString &image,
                          const QString &desc)
{
    TiXmlElement *imgInfo = Section(doc, "IMGINFO");
    TiXmlElement *global = Section(doc, "GlobalID");
    if (!imgInfo || !global)
        return 0;
    // The preset stays when GlobalID has no readable id, and a lower value such as 37 is raised to
    // it, so the first picture gets 10001 in both cases.
    qint64 counter = kFirstGlobalId;
    Number(global, "id", &counter);
    if (counter < kFirstGlobalId)
        counter = kFirstGlobalId;
    // Keeps counter + 1 within an int; the document is still unchanged at this point.
    if (counter >= INT_MAX)
        return 0;
    const int id = int(counter + 1);
    auto *img = new TiXmlElement("IMG");
    img->SetAttribute("id", id);
    img->SetAttribute("name", name.toUtf8().constData());
    img->SetAttribute("image", image.toUtf8().constData());
    img->SetAttribute("desc", desc.toUtf8().constData());
    img->SetAttribute("parentid", 0);
    imgInfo->LinkEndChild(img);
    global->SetAttribute("id", id);
    return id;
}

QString CEMapFile::StorePicture(const QString &sourcePath, const QString &folder)
{
    const QFileInfo source(sourcePath);
    const QString name = source.fileName();
    if (name.isEmpty() || !source.isFile())
        return QString();
    QDir dir(folder);
    if (!dir.exists() && !QDir().mkpath(folder))
        return QString();
    QString candidate = name;
    // completeBaseName cuts only the last suffix: "a.b.png" gives "a.b" and ".png", so its second
    // copy is named "a.b (2).png".
    const QString base = source.completeBaseName();
    const QString suffix =
        source.suffix().isEmpty() ? QString() : QStringLiteral(".") + source.suffix();
    for (int n = 2; dir.exists(candidate); ++n) {
        // The paths are compared first, which spares hashing when the chosen file is the stored
        // one itself. Otherwise equal content reuses the name, and different content moves on to
        // the next number.
        const QString stored = dir.filePath(candidate);
        // The same picture again (also a file chosen from the maps folder itself).
        if (QFileInfo(stored).canonicalFilePath() == source.canonicalFilePath() ||
            FileDigest(stored) == FileDigest(sourcePath))
            return candidate;
        if (n > 100000)
            return QString();
        candidate = QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix);
    }
    // QFile::copy refuses to overwrite, so a file that appears under this name after the check
    // above makes the copy fail and is not lost.
    return QFile::copy(sourcePath, dir.filePath(candidate)) ? candidate : QString();
}

MapMarkerKey CEMapFile::DeviceKey(quint32 deviceId, int channelType, int channel)
{
    if (deviceId == 0 || (channelType != 0 && channelType != 1) || channel < 0 ||
        channel >= kChannelsPerType)
        return -1;
    // The id is widened before the shift, or its upper bits would be lost. Device 5, type 1,
    // channel 3 gives 5120 + 512 + 3 = 5635; the largest device id ends at 2^42 - 1, just below
    // the picture keys.
    return (MapMarkerKey(deviceId) << kKeyIdShift) + channelType * kChannelsPerType + channel;
}

MapMarkerKey CEMapFile::PictureKey(quint32 pictureId)
{
    if (pictureId == 0)
        return -1;
    // Picture 10001 gets 2^42 + 10241024; the low ten bits stay 0, as a picture has no channel.
    return kPictureKeyBase + (MapMarkerKey(pictureId) << kKeyIdShift);
}

bool CEMapFile::IsPictureKey(MapMarkerKey key)
{
    return key >= kPictureKeyBase;
}

quint32 CEMapFile::KeyId(MapMarkerKey key)
{
    if (key <= 0)
        return 0;
    // The mask removes the picture base and the shift the channel bits, so 5635 gives 5 and the
    // key of picture 10001 gives 10001 again.
    return quint32((key & (kPictureKeyBase - 1)) >> kKeyIdShift);
}

MapMarkerKey CEMapFile::KeyOf(const TiXmlElement *element)
{
    if (!element)
        return -1;
    qint64 id = 0;
    if (!Number(element, "id", &id) || id <= 0 || id > qint64(UINT_MAX))
        return -1;
    // Every element other than IDEV is taken as a picture, whose ids are int elsewhere and so end
    // at INT_MAX; device ids may use all 32 bits.
    if (element->ValueStr() != "IDEV")
        return id > INT_MAX ? -1 : PictureKey(quint32(id));
    qint64 channelType = 0;
    qint64 channel = 0;
    // A missing channel type or channel counts as 0.
    Number(element, "channelType", &channelType);
    Number(element, "channel", &channel);
    // Checked as 64-bit before the cast: 4294967299 would shrink to 3 and pass for a real channel.
    // The type is guarded likewise, by turning anything but 0 and 1 into -1, which DeviceKey
    // refuses.
    if (channel < 0 || channel >= kChannelsPerType)
        return -1;
    return DeviceKey(quint32(id), int(channelType == 0 || channelType == 1 ? channelType : -1),
                     int(channel));
}

QString CEMapFile::Text(const TiXmlElement *element, const char *name)
{
    const char *value = element ? element->Attribute(name) : nullptr;
    return value ? QString::fromUtf8(value) : QString();
}

bool CEMapFile::Number(const TiXmlElement *element, const char *name, qint64 *value)
{
    const char *text = element ? element->Attribute(name) : nullptr;
    if (!text)
        return false;
    bool ok = false;
    // Spaces around the number are accepted, but "12a" or a value beyond 64 bits fails.
    const qint64 read = QByteArray(text).trimmed().toLongLong(&ok);
    if (!ok)
        return false;
    if (value)
        *value = read;
    return true;
}

void CEMapFile::InitResources()
{
    InitEmapResourcesOnce();
}

// Outside every namespace, as the resource initialiser must be called.
void InitEmapResourcesOnce()
{
    // The local static runs the lambda on the first call only; later calls find it done.
    static const bool done = [] {
        Q_INIT_RESOURCE(emap);
        return true;
    }();
    Q_UNUSED(done);
}
