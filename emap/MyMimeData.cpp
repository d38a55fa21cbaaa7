/*
 * Reads the picture id once, when the entry is set, so a receiver can work without the entry.
 */
#include "emap/MyMimeData.h"

#include "emap/EMapFile.h"
#include "emap/MyListWidgetItem.h"

#include <climits>

const char MyMimeData::kFormat[] = "mydata";

MyMimeData::MyMimeData() : m_formats({QString::fromLatin1(kFormat)})
{}

void MyMimeData::SetItem(QListWidgetItem *item)
{
    m_item = item;
    // Cleared first, so a foreign entry or an unusable id does not keep the previous picture's id.
    m_pictureId = 0;
    qint64 id = 0;
    if (auto *entry = dynamic_cast<CMyListWidgetItem *>(item)) {
        if (CEMapFile::Number(entry->Node(), "id", &id) && id > 0 && id <= INT_MAX)
            m_pictureId = int(id);
    }
}

bool MyMimeData::hasFormat(const QString &format) const
{
    return m_formats.contains(format) || QMimeData::hasFormat(format);
}
