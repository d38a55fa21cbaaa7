#pragma once
// The store's XML files keep their records in lists of owned pointers walked with an iterator
// cursor; these are the steps every such list takes the same way.
//
// Threads: none of their own; the list's owner serialises access.
#include <list>

// Deletes every record of the list and empties it.
template <typename T> void StoreDeleteAll(std::list<T *> &list)
{
    for (T *p : list)
        delete p;
    list.clear();
}

// Puts the cursor on the first record and returns it; null when the list is empty.
template <typename T>
T *StoreListFirst(std::list<T *> &list, typename std::list<T *>::iterator &cursor)
{
    cursor = list.begin();
    return cursor == list.end() ? nullptr : *cursor;
}

// Moves the cursor on and returns the record it reaches; null at the end, and a cursor that is
// already past the end stays there.
template <typename T>
T *StoreListNext(std::list<T *> &list, typename std::list<T *>::iterator &cursor)
{
    if (cursor == list.end())
        return nullptr;
    ++cursor;
    return cursor == list.end() ? nullptr : *cursor;
}

// Appends a new record to the list, which owns it from then on, and returns it.
template <typename T> T *StoreAppend(std::list<T *> &list, T *record)
{
    list.push_back(record);
    return record;
}

// The first record for which `match` holds; null when there is none.
template <typename T, typename Match> T *StoreFindIf(const std::list<T *> &list, Match match)
{
    for (T *record : list)
        if (match(*record))
            return record;
    return nullptr;
}
