/*
 * Turns a password into a hex string and back with a 32-byte random key kept in a file: the first
 * 16 bytes key Blowfish, the last 16 the HMAC. Enciphering makes the key when no whole one is
 * found; deciphering only reads it, as a newly drawn key could not match an existing value. Checks
 * on a stored value run from cheap to costly, length and digits first, then key and tag, and the
 * cipher text is deciphered only after the tag agrees.
 */
#include "app/RememberedLogin.h"

#include "app/Blowfish.h"
#include "app/LogCategories.h"
#include "app/ProgramDir.h"
#include "app/UserPassword.h"

#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int kKeyBytes = 32; // 16 for the cipher, 16 for the tag
constexpr int kIvBytes = 8;
constexpr int kTagBytes = 16;
// The padded password: at most kMaxUserPasswordLength characters of up to 4 UTF-8 bytes each.
constexpr int kMaxCipherBytes = ((4 * kMaxUserPasswordLength) / 8 + 1) * 8;

QByteArray ReadKey()
{
    QFile file(RememberedLoginKeyPath());
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // One byte more than needed is asked for, so a longer file shows up as 33 bytes and is refused
    // like a short one.
    const QByteArray key = file.read(kKeyBytes + 1);
    return key.size() == kKeyBytes ? key : QByteArray();
}

QByteArray MakeKey()
{
    const QByteArray existing = ReadKey();
    if (!existing.isEmpty())
        return existing;
    const QString path = RememberedLoginKeyPath();
    const QByteArray native = QFile::encodeName(path);
    // A key file cut short by a crash is useless: it is made again.
    ::unlink(native.constData());
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return ReadKey(); // another instance made it first
    QByteArray key(kKeyBytes, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(key.data()), kKeyBytes / 4);
    // Synced before the key is handed out, so nothing is enciphered under a key whose bytes may
    // not have reached the disk.
    const bool written = ::write(fd, key.constData(), key.size()) == key.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        qCWarning(lcApp, "cannot write the login key file");
        ::unlink(native.constData());
        return QByteArray();
    }
    return key;
}

QByteArray Tag(const QByteArray &key, const QByteArray &ivAndCipher)
{
    return QMessageAuthenticationCode::hash(ivAndCipher, key.mid(16), QCryptographicHash::Sha256)
        .left(kTagBytes);
}

// Big-endian: bytes 01 02 03 04 give 0x01020304. Without the uchar cast a byte of 0x80 or more
// could be sign-extended and spoil the higher ones.
quint32 Word(const char *p)
{
    return (quint32(uchar(p[0])) << 24) | (quint32(uchar(p[1])) << 16) |
           (quint32(uchar(p[2])) << 8) | uchar(p[3]);
}

} // namespace

QString RememberedLoginKeyPath()
{
    return QDir::cleanPath(ProgramDirectory() + QStringLiteral("/../User/LoginKey.bin"));
}

QByteArray EncipherRememberedPassword(const QString &plain)
{
    if (plain.size() > kMaxUserPasswordLength)
        return QByteArray();
    const QByteArray key = MakeKey();
    if (key.isEmpty())
        return QByteArray();
    QByteArray iv(kIvBytes, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(iv.data()), kIvBytes / 4);

    QByteArray padded = plain.toUtf8();
    // 5 bytes get 3 zeros, 8 get a whole block of 8 more; deciphering finds the end at the first
    // zero.
    padded.append(8 - padded.size() % 8, '\0'); // always at least one zero byte
    const quint32 chain[2] = {Word(iv.constData()), Word(iv.constData() + 4)};
    CBlowfish cipher(reinterpret_cast<const uchar *>(key.constData()), 16, chain);
    QByteArray body(padded.size(), '\0');
    cipher.Encrypt(reinterpret_cast<const uchar *>(padded.constData()),
                   reinterpret_cast<uchar *>(body.data()), padded.size(), CBlowfish::CBC);
    padded.fill('\0');
    const QByteArray ivAndCipher = iv + body;
    return (ivAndCipher + Tag(key, ivAndCipher)).toHex().toUpper();
}

bool DecipherRememberedPassword(const QByteArray &stored, QString *plain)
{
    if (!plain)
        return false;
    // Checked before anything is decoded: a value of any length in Config.ini costs nothing.
    const int maxDigits = 2 * (kIvBytes + kMaxCipherBytes + kTagBytes);
    if (stored.size() > maxDigits || stored.size() % 2 != 0)
        return false;
    // fromHex skips characters that are not hex digits, so they must be refused before it runs.
    for (char c : stored)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    const QByteArray bytes = QByteArray::fromHex(stored);
    // Goes negative for short input, 10 bytes giving -14, which the test below refuses together
    // with an empty value.
    const int cipherBytes = bytes.size() - kIvBytes - kTagBytes;
    if (cipherBytes < 8 || cipherBytes % 8 != 0)
        return false;
    const QByteArray key = ReadKey();
    if (key.isEmpty())
        return false;
    const QByteArray ivAndCipher = bytes.left(kIvBytes + cipherBytes);
    if (!SameBytes(Tag(key, ivAndCipher), bytes.right(kTagBytes)))
        return false;

    const quint32 chain[2] = {Word(bytes.constData()), Word(bytes.constData() + 4)};
    CBlowfish cipher(reinterpret_cast<const uchar *>(key.constData()), 16, chain);
    QByteArray padded(cipherBytes, '\0');
    cipher.Decrypt(reinterpret_cast<const uchar *>(bytes.constData() + kIvBytes),
                   reinterpret_cast<uchar *>(padded.data()), cipherBytes, CBlowfish::CBC);
    const QString text = QString::fromUtf8(padded.constData(),
                                           int(strnlen(padded.constData(), size_t(cipherBytes))));
    padded.fill('\0');
    // The byte limit alone lets longer passwords through, since it allows 4 bytes a character and
    // ASCII takes 1.
    if (text.size() > kMaxUserPasswordLength)
        return false;
    *plain = text;
    return true;
}
