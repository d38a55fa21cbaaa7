/*
 * Converts passwords to their stored text and back under one process-wide key. Encrypting
 * measures, pads, enciphers and then writes hexadecimal; decrypting runs the same steps backwards.
 * Both work in local buffers and touch the caller's only after the last check has passed. The key
 * is fetched on each call, so a replaced key applies from the next call on.
 */
#include "app/PasswordCipher.h"
#include "app/LogCategories.h"

#include "app/Blowfish.h"
#include "app/ProgramDir.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <cstring>
#include <vector>

namespace {
// Guards both the key and its loaded flag.
QMutex g_keyLock;
bool g_keyLoaded = false;
QByteArray g_key;

QByteArray keyFromSettings()
{
    const QString path = ProgramDirectory() + QStringLiteral("/../User/Config.ini");
    QSettings settings(path, QSettings::IniFormat);
    const QByteArray hex =
        settings.value(QStringLiteral("Security/PasswordKey")).toString().trimmed().toLatin1();
    if (hex.isEmpty())
        return QByteArray();
    // 112 digits make 56 bytes, the longest Blowfish key. The digits are checked here because
    // fromHex skips characters it does not know, and a typing error would quietly give a different
    // key.
    if (hex.size() % 2 != 0 || hex.size() > 112 ||
        std::strspn(hex.constData(), "0123456789abcdefABCDEF") != size_t(hex.size())) {
        qCWarning(lcApp, "Config.ini: Security/PasswordKey is not 2 to 112 hexadecimal digits; "
                         "using the default key");
        return QByteArray();
    }
    return QByteArray::fromHex(hex);
}

int hexValue(char c)
{
    // Lower-case digits are refused here, although the key setting accepts them.
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
}

QByteArray DefaultPasswordCipherKey()
{
    return QByteArray::fromHex("d4c1a9e07b3f6285");
}

QByteArray PasswordCipherKey()
{
    // Held during the read of the setting as well, so threads that arrive together load it once.
    // Callers get their own QByteArray, which a later replacement does not change.
    QMutexLocker lock(&g_keyLock);
    if (!g_keyLoaded) {
        g_key = keyFromSettings();
        if (g_key.isEmpty())
            g_key = DefaultPasswordCipherKey();
        g_keyLoaded = true;
    }
    return g_key;
}

void SetPasswordCipherKey(const QByteArray &key)
{
    QMutexLocker lock(&g_keyLock);
    g_key = key.left(56);
    // An empty key leaves the flag false, which makes the next PasswordCipherKey read the setting
    // again.
    g_keyLoaded = !g_key.isEmpty();
}

bool HexEncode(const unsigned char *bytes, char *out, int count)
{
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < count; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 0x0F];
    }
    return true;
}

bool HexDecode(const char *text, int textLength, unsigned char *out)
{
    if (textLength < 0 || textLength % 2 != 0)
        return false;
    for (int i = 0; i < textLength; i += 2) {
        const int hi = hexValue(text[i]);
        const int lo = hexValue(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out[i / 2] = uchar((hi << 4) | lo);
    }
    return true;
}

bool EncryptPassword(const char *plain, char *out, std::size_t outSize)
{
    if (!plain || !out)
        return false;
    // The scan stops at 96 bytes; reaching that count means no terminator was found in the
    // permitted length.
    const std::size_t n = strnlen(plain, kMaxPasswordCipherBytes);
    if (n >= std::size_t(kMaxPasswordCipherBytes))
        return false;
    // Rounds down to whole blocks and adds one: 5 bytes become 8, 8 become 16 and 95 become 96. A
    // full last block thus still gets a zero byte after it.
    const int padded = int(n & ~std::size_t(7)) + 8;
    // Two digits per byte and the terminator: a 5-byte password needs 17 bytes of room.
    if (outSize < std::size_t(2 * padded + 1))
        return false;

    std::vector<unsigned char> clear(padded, 0), cipher(padded, 0);
    std::memcpy(clear.data(), plain, n);
    const QByteArray key = PasswordCipherKey();
    CBlowfish bf(reinterpret_cast<const unsigned char *>(key.constData()), key.size());
    if (!bf.Encrypt(clear.data(), cipher.data(), padded, CBlowfish::ECB))
        return false;
    HexEncode(cipher.data(), out, padded);
    out[2 * padded] = '\0';
    return true;
}

bool DecryptPassword(const char *stored, char *out, std::size_t outSize)
{
    if (!stored || !out || outSize == 0)
        return false;
    // Never look further than one digit past the longest accepted form.
    const std::size_t digits = strnlen(stored, kMaxStoredPasswordDigits + 1);
    // One 8-byte block is 16 digits, so the accepted lengths run from 16 to 192 in steps of 16,
    // and the decoded bytes fit the 96-byte buffer.
    if (digits == 0 || digits > std::size_t(kMaxStoredPasswordDigits) || digits % 16 != 0)
        return false;
    const int bytes = int(digits / 2);

    unsigned char cipher[kMaxPasswordCipherBytes] = {};
    if (!HexDecode(stored, int(digits), cipher))
        return false;
    // One byte longer than the cipher text, so the text always ends with a zero.
    unsigned char clear[kMaxPasswordCipherBytes + 1] = {};
    const QByteArray key = PasswordCipherKey();
    CBlowfish bf(reinterpret_cast<const unsigned char *>(key.constData()), key.size());
    if (!bf.Decrypt(cipher, clear, bytes, CBlowfish::ECB))
        return false;
    // The first zero ends the password and drops the padding: a block holding "abc" and five zeros
    // gives length 3 and needs 4 bytes in out.
    const std::size_t len = strnlen(reinterpret_cast<const char *>(clear), bytes);
    if (len + 1 > outSize)
        return false;
    std::memcpy(out, clear, len);
    out[len] = '\0';
    return true;
}
