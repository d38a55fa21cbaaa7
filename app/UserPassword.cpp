/*
 * Turns passwords into self-describing PBKDF2 strings and checks typed ones against them. The salt
 * and iteration count are stored beside the key, so a check repeats the derivation with the stored
 * values and compares the two keys. A stored value without the prefix goes through the older
 * decryption instead, and a match there gets its own result so that the caller can tell the two
 * forms apart.
 */
#include "app/UserPassword.h"

#include "app/PasswordCipher.h"

#include <QCryptographicHash>
#include <QList>
#include <QPasswordDigestor>
#include <QRandomGenerator>

#include <cstring>

namespace {
const char kPrefix[] = "$pbkdf2-sha256$";
constexpr int kIterations = 100000;
// A file may name its own count; one that would stall the login or is too weak is refused.
constexpr int kMinIterations = 1000;
constexpr int kMaxIterations = 10000000;
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
// A value written here takes 15 + 6 + 1 + 32 + 1 + 64 = 119 bytes, well inside this limit.
constexpr std::size_t kMaxStored = 255;

QByteArray Derive(const QString &plain, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, plain.toUtf8(), salt,
                                              iterations, kKeyBytes);
}

// Lower case only, as toHex writes it; the exact length keeps fromHex from yielding a short salt
// or key.
bool IsHex(const QByteArray &text, int digits)
{
    if (text.size() != digits)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}
} // namespace

QByteArray HashUserPassword(const QString &plain)
{
    if (plain.size() > kMaxUserPasswordLength)
        return QByteArray();
    QByteArray salt(kSaltBytes, '\0');
    // Four 32-bit words fill the 16 bytes, so the salt size must stay a multiple of 4.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), kSaltBytes / 4);
    const QByteArray key = Derive(plain, salt, kIterations);
    if (key.size() != kKeyBytes)
        return QByteArray();
    return QByteArray(kPrefix) + QByteArray::number(kIterations) + '$' + salt.toHex() + '$' +
           key.toHex();
}

bool IsUserPasswordHash(const char *stored)
{
    return stored && std::strncmp(stored, kPrefix, sizeof(kPrefix) - 1) == 0;
}

UserPasswordCheck CheckUserPassword(const char *stored, const QString &typed)
{
    if (!stored || typed.size() > kMaxUserPasswordLength)
        return UserPasswordWrong;
    // Looking one byte past the limit tells a full 255-byte value from a longer one.
    const std::size_t length = strnlen(stored, kMaxStored + 1);
    if (length > kMaxStored)
        return UserPasswordWrong;

    if (IsUserPasswordHash(stored)) {
        const QList<QByteArray> parts =
            QByteArray(stored + sizeof(kPrefix) - 1, int(length - (sizeof(kPrefix) - 1)))
                .split('$');
        if (parts.size() != 3 || !IsHex(parts[1], 2 * kSaltBytes) ||
            !IsHex(parts[2], 2 * kKeyBytes))
            return UserPasswordWrong;
        bool ok = false;
        const int iterations = parts[0].toInt(&ok);
        if (!ok || iterations < kMinIterations || iterations > kMaxIterations)
            return UserPasswordWrong;
        const QByteArray key = Derive(typed, QByteArray::fromHex(parts[1]), iterations);
        return SameBytes(key, QByteArray::fromHex(parts[2])) ? UserPasswordRight
                                                             : UserPasswordWrong;
    }

    // The old cipher form; DecryptPassword refuses what does not fit the buffer.
    char plain[256] = {};
    if (!DecryptPassword(stored, plain))
        return UserPasswordWrong;
    const bool same = SameBytes(QByteArray(plain), typed.toUtf8());
    std::memset(plain, 0, sizeof(plain));
    return same ? UserPasswordRightOld : UserPasswordWrong;
}

bool SameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // Differences pile up without an early exit: 0x41 against 0x43 leaves 0x02, which no later
    // byte can clear.
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= uchar(a[i]) ^ uchar(b[i]);
    return diff == 0;
}
