/*
 * Keeps the user accounts in a map ordered by id, together with the next id to give out, and moves
 * both to and from an XML file. AddUser vets the name, picks a free id and advances the counter,
 * which removal and Clear never lower. GetFirstUser and GetNextUser walk the map through one
 * shared cursor, and the removing methods reset it when its entry goes.
 */
#include "store/XMLUserList.h"

#include "store/StoreXmlIo.h"
#include "store/UserNames.h"

#include <tinyxml.h>

#include <QString>
#include <cstring>

using namespace storexml;

USER_LIST_ITEM::USER_LIST_ITEM()
{
    std::memset(this, 0, sizeof(*this));
}

XMLUserList::XMLUserList() : m_cursor(m_users.end()), m_nextId(1)
{}

int XMLUserList::LoadFile(const char *path)
{
    if (!path)
        return kNullPath;
    TiXmlDocument doc;
    if (!LoadDocument(doc, path))
        return kFileError;
    // Clear leaves m_nextId alone, so a file without a GlobalID element continues from the value
    // held before the load.
    Clear();

    const TiXmlElement *top = doc.FirstChildElement("Userinfo");
    if (!top)
        return kNoTopElement;

    // The element may be absent, but if it is there its ID must be readable, or the load stops
    // with an empty list.
    const TiXmlElement *global = top->FirstChildElement("GlobalID");
    if (global && !ReadInt(global, "ID", &m_nextId))
        return kMissingNumber;

    for (const TiXmlElement *e = top->FirstChildElement("User"); e;
         e = e->NextSiblingElement("User")) {
        USER_LIST_ITEM item;
        if (!ReadUInt(e, "UserID", &item.UserID))
            return kMissingNumber;
        const char *name = e->Attribute("UserName");
        if (!name)
            return kMissingText;
        StoreSetText(item.UserName, name);
        // When an id occurs twice in the file, the later entry replaces the earlier one.
        m_users[item.UserID] = item;
    }

    // A list without its next id (an old or hand-made file) must not hand out a listed id
    // again: start after the highest one.
    if (!global && !m_users.empty()) {
        // The map is sorted by id, so its last key is the highest. With ids 1, 4 and 7 and a next
        // id of 1, the next id becomes 8; a next id of 9 would stay. A highest id of INT32_MAX or
        // more is left to the search in AddUser, as one more would not fit.
        const uint32_t highest = m_users.rbegin()->first;
        if (highest < static_cast<uint32_t>(INT32_MAX) &&
            static_cast<int64_t>(m_nextId) <= static_cast<int64_t>(highest))
            m_nextId = static_cast<int32_t>(highest + 1);
    }
    return kOk;
}

int XMLUserList::SaveFile(const char *path) const
{
    if (!path)
        return kNullPath;
    TiXmlDocument doc;
    AddDeclaration(doc);
    TiXmlElement *top = new TiXmlElement("Userinfo");
    TiXmlElement *global = new TiXmlElement("GlobalID");
    WriteUInt(global, "ID", static_cast<uint32_t>(m_nextId));
    top->LinkEndChild(global);
    for (const auto &entry : m_users) {
        TiXmlElement *e = new TiXmlElement("User");
        WriteUInt(e, "UserID", entry.second.UserID);
        e->SetAttribute("UserName", entry.second.UserName);
        top->LinkEndChild(e);
    }
    doc.LinkEndChild(top);
    return SaveDocument(doc, path, true) ? kOk : kFileError;
}

// Both names are decoded from UTF-8 first, so that SameUserName compares characters and not bytes.
bool XMLUserList::HasUserName(const char *name) const
{
    if (!name)
        return false;
    const QString wanted = QString::fromUtf8(name);
    for (const auto &entry : m_users)
        if (SameUserName(QString::fromUtf8(entry.second.UserName), wanted))
            return true;
    return false;
}

// With a next id of 3 while 3 and 4 are listed, the entry gets 5 and the counter moves to 6. The
// id is also written into the caller's item; on -1 the item is unchanged. A next id of zero or
// below adds nobody.
int XMLUserList::AddUser(USER_LIST_ITEM &item)
{
    if (!IsSafeUserName(item.UserName) || HasUserName(item.UserName))
        return -1;
    // Never give an id that is listed already, even when the next id lags behind the list.
    while (m_nextId > 0 && m_users.count(static_cast<uint32_t>(m_nextId)))
        ++m_nextId;
    if (m_nextId <= 0)
        return -1;
    item.UserID = static_cast<uint32_t>(m_nextId);
    m_users[item.UserID] = item;
    return m_nextId++;
}

// The counter is not lowered, so the id of a removed user is not given out again by it.
int XMLUserList::RemoveUser(uint32_t id)
{
    auto it = m_users.find(id);
    if (it == m_users.end())
        return -1;
    if (it == m_cursor)
        m_cursor = m_users.end();
    m_users.erase(it);
    return 0;
}

int XMLUserList::RemoveUserByName(const char *name)
{
    if (!name)
        return -1;
    for (auto it = m_users.begin(); it != m_users.end(); ++it) {
        // Compares bytes, unlike HasUserName: "admin" does not remove "Admin", although AddUser
        // treats the two as the same name.
        if (std::strcmp(it->second.UserName, name) == 0) {
            if (it == m_cursor)
                m_cursor = m_users.end();
            m_users.erase(it);
            return 0;
        }
    }
    return -1;
}

int XMLUserList::GetUser(uint32_t id, USER_LIST_ITEM &out) const
{
    auto it = m_users.find(id);
    if (it == m_users.end())
        return -1;
    out = it->second;
    return 0;
}

int XMLUserList::GetFirstUser(USER_LIST_ITEM &out)
{
    m_cursor = m_users.begin();
    if (m_cursor == m_users.end())
        return -1;
    out = m_cursor->second;
    return 0;
}

// With erase set, the entry the cursor stands on is removed and the one after it is handed out: on
// user 2 of 1, 2 and 3, user 2 goes and out receives 3. If the last entry is erased the result is
// -1, yet the removal has taken place.
int XMLUserList::GetNextUser(USER_LIST_ITEM &out, bool erase)
{
    if (m_cursor == m_users.end())
        return -1;
    if (erase)
        m_cursor = m_users.erase(m_cursor);
    else
        ++m_cursor;
    if (m_cursor == m_users.end())
        return -1;
    out = m_cursor->second;
    return 0;
}

void XMLUserList::Clear()
{
    m_users.clear();
    m_cursor = m_users.end();
}

void XMLUserList::CopyFrom(const XMLUserList *other)
{
    if (!other || other == this)
        return;
    // The next id is copied along with the map, so the copy goes on numbering where the other
    // stands.
    m_users = other->m_users;
    m_cursor = m_users.end();
    m_nextId = other->m_nextId;
}

// The caller owns the returned object and must delete it.
XMLUserList *XMLUserList::Clone() const
{
    XMLUserList *copy = new XMLUserList;
    copy->CopyFrom(this);
    return copy;
}
