/*
 * Copies text into fixed-size fields and measures it there, without writing or scanning past the
 * field's end.
 */
#include "store/StoreText.h"

#include <cstring>

void StoreCopyText(char *dst, std::size_t size, const char *src)
{
    if (!dst || size == 0)
        return;
    if (!src) {
        dst[0] = '\0';
        return;
    }
    std::size_t len = std::strlen(src);
    if (len >= size) {
        len = size - 1;
        // Back off over continuation bytes so that the cut falls between characters.
        std::size_t cut = len;
        // With size 4 and "ab" plus a three-byte character, len is 3; src[3] is a continuation
        // byte, so cut drops to 2 and "ab" remains.
        while (cut > 0 && (static_cast<unsigned char>(src[cut]) & 0xC0) == 0x80)
            --cut;
        len = cut;
    }
    std::memcpy(dst, src, len);
    // Zeroing the whole rest terminates the text and clears what a longer one left.
    std::memset(dst + len, 0, size - len);
}

std::size_t StoreTextLength(const char *field, std::size_t size)
{
    const void *end = std::memchr(field, '\0', size);
    return end ? static_cast<std::size_t>(static_cast<const char *>(end) - field) : size;
}
