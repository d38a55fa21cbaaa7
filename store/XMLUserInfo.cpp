/*
 * Keeps one user's record in memory and moves it to and from XML: LoadFile refills it from a
 * Userinfo element and its UserDevice children, and SaveFile writes the same attributes back. The
 * devices sit in a list with one shared read cursor, set by GetFirstDevice and advanced by
 * GetNextDevice. Code that removes entries also moves the cursor off them, so a walk can be cut
 * short but never stands on a deleted entry. Adding and updating go by device address, removal by
 * id or by address and port.
 */
#include "store/XMLUserInfo.h"

#include "store/StoreXmlIo.h"

#include <tinyxml.h>

#include <cstring>
#include <string>

using namespace storexml;

USER_DEVICE::USER_DEVICE()
{
    // Clearing the raw bytes works because the struct holds only character arrays and integers; a
    // member with its own constructor, such as a std::string, would be corrupted here.
    std::memset(this, 0, sizeof(*this));
}

// The cursor starts at the end, so GetNextDevice returns -1 until GetFirstDevice has placed it.
XMLUserInfo::XMLUserInfo() : UserID(0), UserType(0), UserPower(0), m_cursor(m_devices.end())
{
    std::memset(UserName, 0, sizeof(UserName));
    std::memset(UserPassword, 0, sizeof(UserPassword));
    std::memset(PicturePath, 0, sizeof(PicturePath));
    std::memset(UserPhone, 0, sizeof(UserPhone));
}

void XMLUserInfo::SetUserName(const char *text)
{
    StoreSetText(UserName, text);
}
void XMLUserInfo::SetUserPassword(const char *text)
{
    StoreSetText(UserPassword, text);
}
void XMLUserInfo::SetPicturePath(const char *text)
{
    StoreSetText(PicturePath, text);
}
void XMLUserInfo::SetUserPhone(const char *text)
{
    StoreSetText(UserPhone, text);
}

int XMLUserInfo::LoadFile(const char *path)
{
    if (!path)
        return kNullPath;
    TiXmlDocument doc;
    if (!LoadDocument(doc, path))
        return kFileError;
    // Cleared only after the document has loaded, so an unreadable file leaves the record as it
    // was. Any later failure has already lost the old devices.
    ClearDevices();

    const TiXmlElement *top = doc.FirstChildElement("Userinfo");
    if (!top)
        return kNoTopElement;

    // The texts are checked first and stored last, so a record missing one keeps its old texts.
    const char *name = top->Attribute("UserName");
    if (!name)
        return kMissingText;
    const char *picture = top->Attribute("PicturePath");
    if (!picture)
        return kMissingText;
    const char *phone = top->Attribute("UserPhone");
    if (!phone)
        return kMissingText;
    const char *password = top->Attribute("UserPassword");
    if (!password)
        return kMissingText;

    // Numbers go straight into the fields, so a stop at UserPower leaves the new UserID and
    // UserType beside the old texts.
    if (!ReadUInt(top, "UserID", &UserID))
        return kMissingNumber;
    if (!ReadInt(top, "UserType", &UserType))
        return kMissingNumber;
    if (!ReadInt(top, "UserPower", &UserPower))
        return kMissingNumber;

    StoreSetText(UserName, name);
    StoreSetText(PicturePath, picture);
    StoreSetText(UserPhone, phone);
    StoreSetText(UserPassword, password);

    // A device with a missing attribute ends the load with an error code, but the devices before
    // it stay listed and the user's own fields are already replaced. Entries are appended without
    // the address check of AddDevice, so duplicates in the file are kept.
    for (const TiXmlElement *e = top->FirstChildElement("UserDevice"); e;
         e = e->NextSiblingElement("UserDevice")) {
        USER_DEVICE device;
        const char *devName = e->Attribute("DeviceName");
        const char *devIp = e->Attribute("DeviceIP");
        if (!devName || !devIp)
            return kMissingText;
        if (!ReadInt(e, "DeviceType", &device.DeviceType) ||
            !ReadInt(e, "DevicePort", &device.DevicePort) || !ReadUInt(e, "ID", &device.ID))
            return kMissingNumber;
        StoreSetText(device.DeviceName, devName);
        StoreSetText(device.DeviceIP, devIp);
        m_devices.push_back(device);
    }
    return kOk;
}

int XMLUserInfo::SaveFile(const char *path) const
{
    if (!path)
        return kNullPath;
    TiXmlDocument doc;
    AddDeclaration(doc);
    // LinkEndChild hands each element over to its parent, so doc frees the whole tree when it goes
    // out of scope, even if saving fails.
    TiXmlElement *top = new TiXmlElement("Userinfo");
    top->SetAttribute("UserName", UserName);
    top->SetAttribute("PicturePath", PicturePath);
    top->SetAttribute("UserPhone", UserPhone);
    top->SetAttribute("UserPassword", UserPassword);
    WriteUInt(top, "UserID", UserID);
    WriteInt(top, "UserType", UserType);
    WriteInt(top, "UserPower", UserPower);
    for (const USER_DEVICE &d : m_devices) {
        TiXmlElement *e = new TiXmlElement("UserDevice");
        e->SetAttribute("DeviceName", d.DeviceName);
        e->SetAttribute("DeviceIP", d.DeviceIP);
        WriteInt(e, "DeviceType", d.DeviceType);
        WriteInt(e, "DevicePort", d.DevicePort);
        WriteUInt(e, "ID", d.ID);
        top->LinkEndChild(e);
    }
    doc.LinkEndChild(top);
    return SaveDocument(doc, path, true) ? kOk : kFileError;
}

bool XMLUserInfo::HasDeviceIp(const char *ip) const
{
    if (!ip)
        return false;
    for (const USER_DEVICE &d : m_devices)
        if (std::strcmp(d.DeviceIP, ip) == 0)
            return true;
    return false;
}

// The address alone is the key: a second device at the same address is refused even if its port is
// 8001 instead of 8000.
int XMLUserInfo::AddDevice(const USER_DEVICE &device)
{
    if (HasDeviceIp(device.DeviceIP))
        return -1;
    m_devices.push_back(device);
    return 0;
}

// Overwrites the whole entry in place, ID and port included, so its position in the list and a
// cursor standing on it stay valid.
int XMLUserInfo::UpdateDevice(const USER_DEVICE &device)
{
    for (USER_DEVICE &d : m_devices) {
        if (std::strcmp(d.DeviceIP, device.DeviceIP) == 0) {
            d = device;
            return 0;
        }
    }
    return -1;
}

// Returns the entry after the removed one. If the cursor's own entry goes, GetNextDevice gives -1
// until GetFirstDevice restarts the walk.
XMLUserInfo::DeviceList::iterator XMLUserInfo::Erase(DeviceList::iterator it)
{
    // A cursor standing on the removed entry would dangle: it moves to the end instead.
    if (it == m_cursor)
        m_cursor = m_devices.end();
    return m_devices.erase(it);
}

// Removes the first entry with this id and stops; an unknown id changes nothing.
void XMLUserInfo::RemoveDevice(uint32_t id)
{
    for (auto it = m_devices.begin(); it != m_devices.end(); ++it) {
        if (it->ID == id) {
            Erase(it);
            return;
        }
    }
}

void XMLUserInfo::RemoveDeviceByAddress(const char *ipAndPort)
{
    if (!ipAndPort)
        return;
    for (auto it = m_devices.begin(); it != m_devices.end(); ++it) {
        // Whole strings are compared, so address cam1 with port 8000 matches only cam1:8000, and
        // the argument never has to be split at a colon.
        std::string key = std::string(it->DeviceIP) + ":" + std::to_string(it->DevicePort);
        if (key == ipAndPort) {
            Erase(it);
            return;
        }
    }
}

void XMLUserInfo::ClearDevices()
{
    m_devices.clear();
    m_cursor = m_devices.end();
}

int XMLUserInfo::GetFirstDevice(USER_DEVICE &out)
{
    m_cursor = m_devices.begin();
    if (m_cursor == m_devices.end())
        return -1;
    out = *m_cursor;
    return 0;
}

int XMLUserInfo::GetNextDevice(USER_DEVICE &out)
{
    if (m_cursor == m_devices.end())
        return -1;
    // The cursor stands on the device handed out last, so it steps before reading. Once at the end
    // it stays there, and out is left untouched.
    ++m_cursor;
    if (m_cursor == m_devices.end())
        return -1;
    out = *m_cursor;
    return 0;
}

int XMLUserInfo::CopyFrom(const XMLUserInfo *other)
{
    if (!other)
        return -1;
    // Without this check a self-copy would clear its own devices before copying them.
    if (other == this)
        return 0;
    ClearDevices();
    UserID = other->UserID;
    UserType = other->UserType;
    UserPower = other->UserPower;
    std::memcpy(UserName, other->UserName, sizeof(UserName));
    std::memcpy(UserPassword, other->UserPassword, sizeof(UserPassword));
    std::memcpy(PicturePath, other->PicturePath, sizeof(PicturePath));
    std::memcpy(UserPhone, other->UserPhone, sizeof(UserPhone));
    m_devices = other->m_devices;
    // An iterator belongs to one list, so the other record's cursor cannot be taken over.
    m_cursor = m_devices.end();
    return 0;
}

// The caller owns the returned object and must delete it.
XMLUserInfo *XMLUserInfo::Clone() const
{
    XMLUserInfo *copy = new XMLUserInfo;
    copy->CopyFrom(this);
    return copy;
}
