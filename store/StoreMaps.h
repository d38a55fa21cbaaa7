#pragma once
// Small pieces shared by the store's keyed tables (std::map). None of them locks: where a table
// has a lock the caller holds it around the call, so each table keeps the locking it always had.
//
// Threads: none of their own; callers hold the table's lock.

// Copies the entry of `key` to *out when out is given. False when the table has no such key.
template <typename Map, typename Key, typename Value>
bool StoreCopyEntry(const Map &map, const Key &key, Value *out)
{
    auto it = map.find(key);
    if (it == map.end())
        return false;
    if (out)
        *out = it->second;
    return true;
}

// A walk over a table whose cursor keeps the key of the next entry to hand out, not an
// iterator: an entry erased between two calls cannot leave the cursor dangling, and the walk
// goes on at the first key not below the one it stood on.
//
// Hands the first entry to `take` and puts the cursor on the second, if any. False when empty.
template <typename Map, typename Take>
bool StoreCursorFirst(Map &map, typename Map::key_type &cursor, bool &valid, Take take)
{
    valid = false;
    auto it = map.begin();
    if (it == map.end())
        return false;
    take(it->second);
    if (++it != map.end()) {
        cursor = it->first;
        valid = true;
    }
    return true;
}

// Hands the entry at the cursor to `take` and moves the cursor on. False when the walk is over.
template <typename Map, typename Take>
bool StoreCursorNext(Map &map, typename Map::key_type &cursor, bool &valid, Take take)
{
    if (!valid)
        return false;
    auto it = map.lower_bound(cursor);
    if (it == map.end()) {
        valid = false;
        return false;
    }
    take(it->second);
    if (++it != map.end())
        cursor = it->first;
    else
        valid = false;
    return true;
}

// A `take` for the walks above that copies the entry to *out when out is given.
template <typename Value> auto StoreCopyTo(Value *out)
{
    return [out](const Value &entry) {
        if (out)
            *out = entry;
    };
}

// Deletes the record a table owns under `key` and drops the key. False when there is none.
template <typename Map, typename Key> bool StoreEraseOwned(Map &map, const Key &key)
{
    auto it = map.find(key);
    if (it == map.end())
        return false;
    delete it->second;
    map.erase(it);
    return true;
}

// Deletes every record a table owns and empties it.
template <typename Map> void StoreClearOwned(Map &map)
{
    for (auto &entry : map)
        delete entry.second;
    map.clear();
}

// The record a table owns under `key`; null when there is none.
template <typename Map, typename Key>
typename Map::mapped_type StoreFindOwned(const Map &map, const Key &key)
{
    auto it = map.find(key);
    return it == map.end() ? nullptr : it->second;
}

// Puts `record` under `key`, deleting the record it replaces (unless that is `record` itself).
template <typename Map, typename Key>
void StoreReplaceOwned(Map &map, const Key &key, typename Map::mapped_type record)
{
    auto &slot = map[key];
    if (slot != record)
        delete slot;
    slot = record;
}
