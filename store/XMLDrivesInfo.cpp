/*
 * Keeps an ordered list of drive paths without duplicates and converts it to and from a small XML
 * document. Loading passes each entry through AddDrive, so a path that the file repeats is listed
 * once. GetFirstDrive and GetNextDrive walk the list through one shared cursor, an index into the
 * list.
 */
#include "store/XMLDrivesInfo.h"

#include "store/StoreXmlIo.h"

#include <tinyxml.h>

using namespace storexml;

int XMLDrivesInfo::LoadFile(const char *path)
{
    if (!path)
        return kNullPath;
    TiXmlDocument doc;
    if (!LoadDocument(doc, path))
        return kFileError;
    // From here on the old entries are gone, even when DrivesInfo turns out to be missing.
    m_drives.clear();
    m_cursor = 0;
    const TiXmlElement *top = doc.FirstChildElement("DrivesInfo");
    if (!top)
        return kNoTopElement;
    for (const TiXmlElement *e = top->FirstChildElement("Drive"); e;
         e = e->NextSiblingElement("Drive")) {
        const char *file = e->Attribute("FilePath");
        if (!file)
            return kMissingAttribute;
        AddDrive(QString::fromUtf8(file));
    }
    return kOk;
}

int XMLDrivesInfo::SaveFile(const char *path) const
{
    if (!path)
        return kNullPath;
    TiXmlDocument doc;
    AddDeclaration(doc);
    TiXmlElement *top = new TiXmlElement("DrivesInfo");
    for (const QString &drive : m_drives) {
        TiXmlElement *e = new TiXmlElement("Drive");
        e->SetAttribute("FilePath", drive.toUtf8().constData());
        top->LinkEndChild(e);
    }
    doc.LinkEndChild(top);
    return SaveDocument(doc, path, false) ? kOk : kFileError;
}

bool XMLDrivesInfo::AddDrive(const QString &path)
{
    if (m_drives.contains(path))
        return false;
    m_drives.append(path);
    return true;
}

bool XMLDrivesInfo::HasDrive(const QString &path) const
{
    return m_drives.contains(path);
}

void XMLDrivesInfo::RemoveDrive(const QString &path)
{
    const int i = m_drives.indexOf(path);
    if (i < 0)
        return;
    m_drives.removeAt(i);
    // Entries behind the removed one move down by one: with the cursor at 2, removing entry 0
    // makes it 1, still the same path.
    if (m_cursor > i)
        --m_cursor;
}

int XMLDrivesInfo::GetFirstDrive(QString &out)
{
    m_cursor = 0;
    if (m_drives.isEmpty())
        return -1;
    out = m_drives.first();
    return 0;
}

int XMLDrivesInfo::GetNextDrive(QString &out)
{
    if (m_cursor >= m_drives.size())
        return -1;
    // The cursor stops at the list's size, so calls after the end keep returning -1.
    ++m_cursor;
    if (m_cursor >= m_drives.size())
        return -1;
    out = m_drives.at(m_cursor);
    return 0;
}
