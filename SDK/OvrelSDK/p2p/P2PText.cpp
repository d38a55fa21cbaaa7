/*
 * Splits and searches separated text, runs byte buffers through a block cipher and writes digests
 * as hex. No state is kept between calls: results go into the caller's buffers. The buffer
 * functions walk their data in 8-byte steps through the two block functions, so data must be
 * undone with the same key and the same tail rule, padded or whole-block, that it was made with.
 */
#include "P2PText.h"

#include <cstring>
#include <openssl/evp.h>

#include "P2POs.h"

int Str_Split(char *text, char **fields, int maxFields, char sep)
{
    if (!text || !*text || !fields || maxFields <= 0)
        return 0;
    int n = 0;
    char *p = text;
    fields[n++] = p;
    // Neighbouring separators give empty fields. With maxFields 2, "a,b,c" becomes "a" and "b,c",
    // as the loop ends before the second separator is cut.
    while (n < maxFields) {
        char *s = std::strchr(p, sep);
        if (!s)
            break;
        *s = '\0';
        p = s + 1;
        fields[n++] = p;
    }
    return n;
}

bool Str_ListContains(const char *list, const char *text, char sep)
{
    if (!list || !text)
        return false;
    const size_t length = std::strlen(text);
    for (const char *p = list; *p;) {
        const char *end = std::strchr(p, sep);
        const size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
        // The lengths must agree first, so "12" is not found in "123,4".
        if (n == length && std::strncmp(p, text, n) == 0)
            return true;
        if (!end)
            break;
        p = end + 1;
    }
    return false;
}

namespace {

constexpr uint32_t kDelta = 0x9E3779B9u;

} // namespace

void Tea_EncryptBlock(unsigned char block[8], const unsigned char key[16])
{
    uint32_t v0 = Os_ReadLe32(block), v1 = Os_ReadLe32(block + 4);
    const uint32_t k0 = Os_ReadLe32(key), k1 = Os_ReadLe32(key + 4);
    const uint32_t k2 = Os_ReadLe32(key + 8), k3 = Os_ReadLe32(key + 12);
    uint32_t sum = 0;
    for (int i = 0; i < 32; ++i) {
        sum += kDelta;
        v0 += ((v1 << 4) + k0) ^ (v1 + sum) ^ ((v1 >> 5) + k1);
        v1 += ((v0 << 4) + k2) ^ (v0 + sum) ^ ((v0 >> 5) + k3);
    }
    Os_WriteLe32(block, v0);
    Os_WriteLe32(block + 4, v1);
}

void Tea_DecryptBlock(unsigned char block[8], const unsigned char key[16])
{
    uint32_t v0 = Os_ReadLe32(block), v1 = Os_ReadLe32(block + 4);
    const uint32_t k0 = Os_ReadLe32(key), k1 = Os_ReadLe32(key + 4);
    const uint32_t k2 = Os_ReadLe32(key + 8), k3 = Os_ReadLe32(key + 12);
    // Starts from the sum encryption ended with, modulo 2^32, and undoes the rounds backwards: v1
    // before v0, and the sum lowered last.
    uint32_t sum = kDelta * 32u;
    for (int i = 0; i < 32; ++i) {
        v1 -= ((v0 << 4) + k2) ^ (v0 + sum) ^ ((v0 >> 5) + k3);
        v0 -= ((v1 << 4) + k0) ^ (v1 + sum) ^ ((v1 >> 5) + k1);
        sum -= kDelta;
    }
    Os_WriteLe32(block, v0);
    Os_WriteLe32(block + 4, v1);
}

int Tea_PaddedLength(int n)
{
    return n <= 0 ? n : (n + 7) / 8 * 8;
}

int Tea_Encrypt(unsigned char *data, int n, const unsigned char key[16])
{
    if (n <= 0)
        return n;
    const int padded = Tea_PaddedLength(n);
    // Writes up to 7 bytes past n: for n = 13 the padded length is 16 and three bytes are zeroed.
    std::memset(data + n, 0, static_cast<size_t>(padded - n));
    for (int i = 0; i < padded; i += 8)
        Tea_EncryptBlock(data + i, key);
    return padded;
}

void Tea_Decrypt(unsigned char *data, int n, const unsigned char key[16])
{
    // A partial last block is still processed whole, so n = 13 changes 16 bytes.
    for (int i = 0; i < n; i += 8)
        Tea_DecryptBlock(data + i, key);
}

void Tea_EncryptWhole(unsigned char *data, int n, const unsigned char key[16])
{
    // For n = 20 two blocks change and the last 4 bytes stay as they were.
    for (int i = 0; i + 8 <= n; i += 8)
        Tea_EncryptBlock(data + i, key);
}

void Tea_DecryptWhole(unsigned char *data, int n, const unsigned char key[16])
{
    for (int i = 0; i + 8 <= n; i += 8)
        Tea_DecryptBlock(data + i, key);
}

void Md5_Hex(const void *data, int length, char out[33])
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (length < 0)
        length = 0;
    // A length of zero or less hashes the empty input without touching data, which may then be
    // null. On failure out becomes an empty string.
    if (EVP_Digest(length > 0 ? data : "", static_cast<size_t>(length), digest, &size, EVP_md5(),
                   nullptr) != 1 ||
        size != 16) {
        out[0] = '\0';
        return;
    }
    static const char kHex[] = "0123456789abcdef";
    for (unsigned i = 0; i < 16; ++i) {
        out[2 * i] = kHex[digest[i] >> 4];
        out[2 * i + 1] = kHex[digest[i] & 15];
    }
    out[32] = '\0';
}
