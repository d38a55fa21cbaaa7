#pragma once
// Small pieces shared by the store's keyed tables (std::map). None of them locks: the caller
// holds the table's own lock around the call, so each table keeps the lock it always had.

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
