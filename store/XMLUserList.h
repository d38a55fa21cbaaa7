#pragma once
// The list of all local user accounts and the next user id, kept in userlist.xml.
//
// Threads: one thread at a time; the data store's settings lock guards it.
#include <cstdint>
#include <map>

struct USER_LIST_ITEM
{
    char UserName[256]; // also the name of the user's folder
    uint32_t UserID;

    USER_LIST_ITEM();
};

class XMLUserList
{
public:
    XMLUserList();
    XMLUserList(const XMLUserList &) = delete;
    XMLUserList &operator=(const XMLUserList &) = delete;

    // 0; -101 null path; -102 cannot be loaded (the list is unchanged); -201, -401, -402 as the
    // reader stops (the entries read so far stay).
    int LoadFile(const char *path);
    // Owner-only. 0; -101 null path; -102 cannot be written.
    int SaveFile(const char *path) const;

    // A listed name equals the text ignoring case.
    bool HasUserName(const char *name) const;
    // Gives the entry the next free id and stores it; returns that id. -1 when the name is
    // listed already (ignoring case) or cannot name a folder.
    int AddUser(USER_LIST_ITEM &item);
    int RemoveUser(uint32_t id);
    int RemoveUserByName(const char *name); // exact match
    int GetUser(uint32_t id, USER_LIST_ITEM &out) const;
    int GetFirstUser(USER_LIST_ITEM &out);
    int GetNextUser(USER_LIST_ITEM &out, bool erase);
    void Clear();
    void CopyFrom(const XMLUserList *other);
    XMLUserList *Clone() const;

    int32_t GetNextUserId() const { return m_nextId; }
    int Count() const { return static_cast<int>(m_users.size()); }

private:
    using Map = std::map<uint32_t, USER_LIST_ITEM>;
    Map m_users;
    Map::iterator m_cursor;
    int32_t m_nextId;
};
