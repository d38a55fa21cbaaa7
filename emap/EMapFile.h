#pragma once
// The electronic maps of one user: map.info in the "maps" folder of the user's folder, beside
// the map pictures. Reading (with the skeleton of an empty file when it cannot be read),
// writing (through a temporary file and a rename), the picture ids, the marker keys and the
// copy of a chosen picture into the maps folder.
//
// Marker keys: a device marker's key is id x 1024 + channel type x 512 + channel, so that a
// device owns the keys id x 1024 .. id x 1024 + 1023. Device ids and picture ids grow from
// separate counters and may meet, so a hot point's key lives in a range of its own above
// every device key; keys are 64-bit, so no id of the file can overflow them.
//
// Threads: the GUI thread (the documents are those of the e-map window and editor).
#include <QString>
#include <QtGlobal>

class TiXmlDocument;
class TiXmlElement;

// The key of one marker on a map; 0 is no key (a marker not stored yet), -1 an invalid one.
typedef qint64 MapMarkerKey;

class CEMapFile
{
public:
    // The id GlobalID holds in a new file: the first picture gets 10001.
    static constexpr int kFirstGlobalId = 10000;
    // Channel index limit of a device key (alarm inputs and video channels 0..511 each).
    static constexpr int kChannelsPerType = 512;

    // The user's maps folder, ending in "/", and the path of map.info in it.
    static QString MapsFolder();
    static QString FilePath();

    // Loads the file into doc; when it cannot be read, doc is emptied and gets the skeleton
    // EMAPDATA { GlobalID id=10000, IMGINFO, MAPINFO }. Nothing is written. True when the file
    // was read.
    static bool Load(TiXmlDocument &doc, const QString &path);
    static void BuildSkeleton(TiXmlDocument &doc);
    // Writes the whole document to path (temporary file and rename); false on failure.
    static bool Save(const TiXmlDocument &doc, const QString &path);

    // The first child element of the root of the given name (IMGINFO, MAPINFO, GlobalID).
    static TiXmlElement *Section(TiXmlDocument &doc, const char *name);
    // The IMG of imgInfo whose id equals id; none when there is none.
    static TiXmlElement *FindImage(TiXmlElement *imgInfo, int id);
    // Adds an IMG (the next id, raised in GlobalID) to IMGINFO; the new id, or 0 when the
    // document lacks IMGINFO or GlobalID, or the id range is exhausted.
    static int AddPicture(TiXmlDocument &doc, const QString &name, const QString &image,
                          const QString &desc);

    // Copies the picture file at sourcePath into folder under its own bare name. A different
    // file already stored under that name is never replaced, nor is the new picture silently
    // taken for it: the copy gets a free name ("name (2).ext", ...). The same picture chosen
    // again (equal content) reuses the stored file. The stored bare file name, or an empty
    // string when the copy failed.
    static QString StorePicture(const QString &sourcePath, const QString &folder);

    // Removes from every SCENE of mapInfo the hot points (IIMG) that lead to the picture id; how
    // many went. Only for elements no marker is built from: a map's markers go through its
    // scene (CMapScene::RemoveHotPointsTo), which frees their elements itself.
    static int RemoveHotPoints(TiXmlElement *mapInfo, qint64 pictureId);

    // Keys. DeviceKey: -1 for a channel type other than 0 or 1 or a channel outside 0..511.
    static MapMarkerKey DeviceKey(quint32 deviceId, int channelType, int channel);
    static MapMarkerKey PictureKey(quint32 pictureId);
    static bool IsPictureKey(MapMarkerKey key);
    // The device or picture id of a key.
    static quint32 KeyId(MapMarkerKey key);
    // The key of a marker element (IDEV: a device key; IIMG or IMG: a picture key); -1 when the
    // element lacks an id or holds values no key can take.
    static MapMarkerKey KeyOf(const TiXmlElement *element);

    // Attribute helpers: the attribute as text (UTF-8), as a number (false when absent or not
    // a number).
    static QString Text(const TiXmlElement *element, const char *name);
    static bool Number(const TiXmlElement *element, const char *name, qint64 *value);

    // Makes the compiled-in pictures of the e-map available (static library resources).
    static void InitResources();
};
