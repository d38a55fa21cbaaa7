#pragma once
// Copying outside text into the fixed text fields of the store's records. A text that does not
// fit is cut at the last whole UTF-8 character that leaves room for the terminator, so a cut
// never leaves half a character behind.
//
// Threads: any (pure functions).
#include <cstddef>
#include <string>

// Copies src (UTF-8, may be null) into dst[size] and terminates it; size 0 copies nothing.
void StoreCopyText(char *dst, std::size_t size, const char *src);

template <std::size_t N> inline void StoreSetText(char (&dst)[N], const char *src)
{
    StoreCopyText(dst, N, src);
}

// The length of a fixed field's text: stops at the terminator or at the end of the field,
// whichever comes first (a record filled from outside may lack the terminator).
std::size_t StoreTextLength(const char *field, std::size_t size);

template <std::size_t N> inline std::size_t StoreTextLength(const char (&field)[N])
{
    return StoreTextLength(field, N);
}

// A fixed field's text as a string, read up to its terminator or the end of the field.
template <std::size_t N> inline std::string StoreFieldText(const char (&field)[N])
{
    return std::string(field, StoreTextLength(field, N));
}
