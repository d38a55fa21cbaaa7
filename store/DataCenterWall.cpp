// The TV wall's decoders as the login finds them in the user's TVWall.xml: only the ids, for
// the alarm linkage; the TV wall page replaces them with its monitors' when it loads.
#include "store/DataCenter.h"

#include "store/StoreXmlIo.h"

#include <tinyxml.h>

#include <QFile>

#include <algorithm>
#include <utility>

int CDataCenter::LoadWallDecoders()
{
    const QString folder = GetUserFolder();
    if (folder.isEmpty())
        return storexml::kNullPath;
    TiXmlDocument doc;
    if (!storexml::LoadDocument(
            doc, QFile::encodeName(folder + QStringLiteral("/TVWall.xml")).constData()))
        return storexml::kFileError;
    QList<quint32> decoders;
    int result = 0;
    const TiXmlElement *root = doc.FirstChildElement("TVWALL");
    if (!root)
        result = -1;
    int32_t width = 0, height = 0;
    if (root &&
        (!storexml::ReadInt(root, "WIDTH", &width) || !storexml::ReadInt(root, "HEIGHT", &height)))
        result = storexml::kMissingNumber;
    // The wall reads the first MONITOR and every element after it, and stops at the first one
    // that lacks a value.
    for (const TiXmlElement *e = result == 0 ? root->FirstChildElement("MONITOR") : nullptr; e;
         e = e->NextSiblingElement()) {
        int32_t value = 0;
        uint32_t device = 0;
        if (!storexml::ReadInt(e, "LEFT", &value) || !storexml::ReadInt(e, "TOP", &value) ||
            !storexml::ReadInt(e, "WIDTH", &value) || !storexml::ReadInt(e, "HEIGHT", &value) ||
            !storexml::ReadUInt(e, "DEVID", &device)) {
            result = storexml::kMissingNumber;
            break;
        }
        if (device != 0 && GetDevice(long(device)))
            decoders.append(device);
    }
    SetWallDecoders(std::move(decoders));
    return result;
}

void CDataCenter::SetWallDecoders(QList<quint32> decoders)
{
    std::sort(decoders.begin(), decoders.end());
    decoders.erase(std::unique(decoders.begin(), decoders.end()), decoders.end());
    m_wallDecoders = std::move(decoders);
}
