/*
 * Converts between codes, short texts and bytes for the rest of the client, and measures disk
 * space. The colon parsers share one acceptance test and one splitter, the disk functions all go
 * through querySpace, and the UTF-8 copy and the trace share one character check. Several
 * functions write through reference parameters and leave them alone for input they do not know, so
 * the caller's preset value is the fallback. The only state that changes between calls is the
 * installed space provider, guarded by its own mutex; a provider has to be installed before the
 * queries meant to use it.
 */
#include "app/GlobalFunc.h"

#include "app/InitLanguage.h"
#include "app/LogCategories.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStorageInfo>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// ---- user texts -------------------------------------------------------------------------------

QString MessageErrorKey(int command, int result, int stateCode)
{
    // The command decides which code counts and how it reads: -7 is a removed device for 14 and
    // 403, taken from result, but a device that cannot be found for 3, taken from stateCode. Only
    // command 3 has a success text, so result 0 under 14 or 403 ends in the unknown error key.
    switch (command) {
    case 14: // capture done
        switch (result) {
        case -8:
            return QStringLiteral("Tip.Capture error:No power!");
        case -7:
            return QStringLiteral("Tip.Capture error:The device is removed!");
        case -6:
            return QStringLiteral("Tip.Capture error:Login device failed!");
        case -2:
            return QStringLiteral("Tip.Capture error:Disk full!");
        default:
            return QStringLiteral("Tip.Capture error:Unknown error!");
        }
    case 403: // start-playback reply
        switch (result) {
        case -10:
            return QStringLiteral("Tip.The channel is opened!");
        case -9:
            return QStringLiteral("Tip.Open file failed!");
        case -8:
            return QStringLiteral("Tip.No power!");
        case -7:
            return QStringLiteral("Tip.The device is removed!");
        default:
            return QStringLiteral("Tip.Unknown error!");
        }
    case 7: // playback event
        return QStringLiteral("Tip.Playback or download error!");
    case 3: // video state
        switch (stateCode) {
        case 0:
            return QStringLiteral("Tip.Success!");
        case -3:
            return QStringLiteral("Tip.The device is not online!");
        case -5:
            return QStringLiteral("Tip.Network time out");
        case -7:
            return QStringLiteral("Tip.Can't find the device!");
        case -11:
            return QStringLiteral("Tip.Error Happens When Open Channel");
        case -12:
            return QStringLiteral("Tip.Connect Camera Failed!");
        case -13:
            return QStringLiteral("Tip.The digi channel has not connected!");
        case -14:
            return QStringLiteral("Tip.Camera Is Opened");
        default:
            return QStringLiteral("Tip.Unknown error!");
        }
    case 6: // video lost
        return stateCode == -1 ? QStringLiteral("Tip.Rtsp error!")
                               : QStringLiteral("Tip.Unknown error!");
    default:
        return QString();
    }
}

QString GetMessageErrorText(int command, int result, int stateCode)
{
    const QString key = MessageErrorKey(command, result, stateCode);
    // An unhandled command returns here, so the translator is never asked for an empty key.
    if (key.isEmpty())
        return key;
    return CInitLanguage::GetInstance()->Translate(key);
}

// ---- colon syntax -----------------------------------------------------------------------------

namespace {
// Only the position of the first colon counts: ":1:2" is rejected although a second colon follows.
bool hasColonAfterFirst(const QString &text)
{
    return !text.isEmpty() && text.indexOf(QLatin1Char(':')) > 0;
}

// Splits at successive first colons into count parts; the last part is the rest.
void splitParts(const QString &text, int *out, int count)
{
    // Every element of out is written, whatever the caller preset. With count 3, "5:6" gives 5, 6,
    // 0, because rest is empty once the colons run out. "1:2:3:4" gives 1, 2, 0, because the last
    // part is "3:4", which toInt does not accept.
    QString rest = text;
    for (int i = 0; i < count; ++i) {
        const int colon = rest.indexOf(QLatin1Char(':'));
        if (i == count - 1 || colon < 0) {
            out[i] = rest.toInt();
            rest.clear();
            continue;
        }
        out[i] = rest.left(colon).toInt();
        rest = rest.mid(colon + 1);
    }
}
}

int SplitColonPair(const QString &text, QString &first, QString &second)
{
    if (!hasColonAfterFirst(text))
        return -1;
    // Later colons stay in the second part: "a:b:c" gives "a" and "b:c". The text is read again
    // after first is assigned, so first must not be the same object as text.
    const int colon = text.indexOf(QLatin1Char(':'));
    first = text.left(colon);
    second = text.mid(colon + 1);
    return 0;
}

QRgb ParseRgbColor(const QString &text)
{
    if (!hasColonAfterFirst(text))
        return qRgb(10, 10, 10);
    int c[3] = {0, 0, 0};
    splitParts(text, c, 3);
    return qRgb(c[0], c[1], c[2]);
}

QString ParseRgbStyleText(const QString &text)
{
    // The tens survive only when the text is rejected; once splitParts runs, a missing part
    // becomes 0, not 10.
    int c[3] = {10, 10, 10};
    if (hasColonAfterFirst(text))
        splitParts(text, c, 3);
    return QStringLiteral("rgb(%1,%2,%3);").arg(c[0]).arg(c[1]).arg(c[2]);
}

void ParseFourInts(const QString &text, int &a, int &b, int &c, int &d)
{
    if (!hasColonAfterFirst(text))
        return;
    // Parsing into a local array keeps the four outputs untouched until the text is accepted;
    // after that all four change, so "1:2" sets 1, 2, 0, 0.
    int v[4] = {0, 0, 0, 0};
    splitParts(text, v, 4);
    a = v[0];
    b = v[1];
    c = v[2];
    d = v[3];
}

// ---- typed addresses --------------------------------------------------------------------------

bool IsDottedIpv4(const QString &text)
{
    // Anchored as a whole: a plain "$" would also let a closing line break through.
    static const QRegularExpression dotted(QRegularExpression::anchoredPattern(
        QStringLiteral("([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})")));
    const QRegularExpressionMatch match = dotted.match(text);
    if (!match.hasMatch())
        return false;
    for (int i = 1; i <= 4; ++i) {
        if (match.captured(i).toInt() > 255)
            return false;
    }
    return true;
}

// ---- time ---------------------------------------------------------------------------------------

void TimeToFields(CalendarFields &fields, time_t t)
{
    // Date and time come from one QDateTime, so the fields belong to the same instant even next to
    // midnight or a clock change.
    const QDateTime dt = QDateTime::fromSecsSinceEpoch(qint64(t));
    const QDate date = dt.date();
    const QTime time = dt.time();
    fields.year = date.year();
    fields.month = date.month();
    fields.day = date.day();
    fields.hour = time.hour();
    fields.minute = time.minute();
    fields.second = time.second();
}

// ---- backup program -------------------------------------------------------------------------

namespace {
// The index is the command code in both directions, so reordering entries renumbers the commands.
// Both functions below repeat the size 5 in their bounds.
const char *const kQprocessCommands[5] = {
    "qprocess::start\n", "qprocess::pause\n",   "qprocess::resum\n",
    "qprocess::quite\n", "qprocess::restart\n",
};
}

void QprocessCommandText(int code, QString &text)
{
    if (code >= 0 && code < 5)
        text = QString::fromLatin1(kQprocessCommands[code]);
}

void QprocessCommandFromText(const QString &text, int &code)
{
    for (int i = 0; i < 5; ++i) {
        // The line end is part of the comparison: "qprocess::pause" without it matches nothing and
        // code keeps its old value.
        if (text == QLatin1String(kQprocessCommands[i])) {
            code = i;
            return;
        }
    }
}

// ---- alarm and record types -----------------------------------------------------------------

void AlarmTypeToRecordType(int alarmType, int &recordType, bool picture)
{
    // Types 2 and 3 have picture forms only, and these cross over: 2 becomes 16 and 3 becomes 15.
    // Without picture they leave recordType as it was, so the caller should preset it.
    switch (alarmType) {
    case 0:
        recordType = picture ? 11 : 1;
        break;
    case 1:
        recordType = picture ? 12 : 2;
        break;
    case 2:
        if (picture)
            recordType = 16;
        break;
    case 3:
        if (picture)
            recordType = 15;
        break;
    default:
        break;
    }
}

void RecordTypeToAlarmType(int recordType, int &alarmType)
{
    // Recordings and pictures fall together, so the way back loses the picture flag: 2 and 12 both
    // give 1. Record types 0, 3 and 4 stem from no alarm and change nothing.
    switch (recordType) {
    case 1:
    case 11:
        alarmType = 0;
        break;
    case 2:
    case 12:
        alarmType = 1;
        break;
    case 15:
        alarmType = 3;
        break;
    case 16:
        alarmType = 2;
        break;
    default:
        break;
    }
}

QRgb RecordTypeColor(int recordType)
{
    static const QRgb colors[5] = {
        qRgb(0, 255, 0), qRgb(255, 0, 0), qRgb(255, 255, 0), qRgb(0, 255, 0), qRgb(0, 0, 255),
    };
    // The bounds check protects the array index; picture types such as 11 also end up grey.
    if (recordType < 0 || recordType > 4)
        return qRgb(128, 128, 128);
    return colors[recordType];
}

// ---- disk space -----------------------------------------------------------------------------

namespace {
// Guards g_spaceProvider only; it is not held while a provider runs.
QMutex g_spaceLock;
FreeSpaceProvider g_spaceProvider;

bool storageInfoProvider(const QString &path, quint64 &total, quint64 &free)
{
    if (path.isEmpty())
        return false;
    // A record folder may not exist yet: ask about the nearest existing folder along the path.
    QFileInfo info(QDir::cleanPath(QDir(QDir::currentPath()).absoluteFilePath(path)));
    // Climbs one folder at a time: with only /mnt/rec existing, /mnt/rec/a/b is answered for
    // /mnt/rec. A root is its own parent, which ends the loop when not even the root exists.
    while (!info.exists()) {
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath())
            return false;
        info = QFileInfo(parent);
    }
    const QStorageInfo storage(info.absoluteFilePath());
    // QStorageInfo reports -1 bytes for an invalid volume, which the casts below would turn into
    // an enormous size.
    if (!storage.isValid() || !storage.isReady())
        return false;
    total = quint64(storage.bytesTotal());
    free = quint64(storage.bytesFree());
    return true;
}

bool querySpace(const QString &path, quint64 &total, quint64 &free)
{
    // The copy lets the provider run outside the lock, so a slow disk does not block other threads
    // and a provider may itself call SetFreeSpaceProvider without deadlock. A replaced provider
    // can therefore still be running for a moment after the replacement.
    FreeSpaceProvider provider;
    {
        QMutexLocker lock(&g_spaceLock);
        provider = g_spaceProvider;
    }
    return provider ? provider(path, total, free) : storageInfoProvider(path, total, free);
}
}

void SetFreeSpaceProvider(FreeSpaceProvider provider)
{
    QMutexLocker lock(&g_spaceLock);
    g_spaceProvider = std::move(provider);
}

bool GetDiskSpace(unsigned &result, const QString &path, int unit)
{
    result = 0;
    quint64 total = 0, free = 0;
    if (!querySpace(path, total, free))
        return false;
    // Shifting rounds down: 500107862016 bytes >> 30 gives 465. An unknown unit keeps 0 and still
    // returns true, as long as the volume answered.
    quint64 value = 0;
    if (unit == 0)
        value = total >> 30;
    else if (unit == 1)
        value = free >> 20;
    // Free space of 4 PiB or more exceeds 32 bits in MiB; the cast alone would wrap it to a small
    // number.
    result = value > 0xFFFFFFFFu ? 0xFFFFFFFFu : unsigned(value);
    return true;
}

bool GetFreeBytes(const QString &path, quint64 &freeBytes)
{
    quint64 total = 0;
    if (querySpace(path, total, freeBytes))
        return true;
    // A provider may have written a value before failing, so it is cleared here.
    freeBytes = 0;
    return false;
}

int CheckFreeSpace(const QString &path, unsigned minimumMiB)
{
    unsigned freeMiB = 0;
    if (!GetDiskSpace(freeMiB, path, 1))
        return -1;
    // The comparison is strict and works on rounded MiB: with a minimum of 1024, 1024.9 MiB free
    // counts as 1024 and gives -2.
    return freeMiB > minimumMiB ? 0 : -2;
}

QString GetDriveName(const QString &path)
{
    const int colon = path.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return QString();
    // Lower case makes "D:/rec" and "d:/rec" share the key "d".
    return path.left(colon).toLower();
}

// ---- UTF-8 text ---------------------------------------------------------------------------------

int WideCharToAnsi(const wchar_t *wide, char *out)
{
    if (!wide || !out)
        return 0;
    // Only the low 16 bits are encoded, whatever the width of wchar_t. No terminator is written,
    // so the caller appends one after the returned count. For example, 0x20AC becomes E2 82 AC.
    const quint32 c = quint32(*wide) & 0xFFFF;
    if (c < 0x80) {
        out[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = char(0xC0 | (c >> 6));
        out[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    // Each half of a surrogate pair arrives alone and has no UTF-8 form, so a full pair comes out
    // as two "?" over two calls.
    if (c >= 0xD800 && c <= 0xDFFF) {
        out[0] = '?';
        return 1;
    }
    out[0] = char(0xE0 | (c >> 12));
    out[1] = char(0x80 | ((c >> 6) & 0x3F));
    out[2] = char(0x80 | (c & 0x3F));
    return 3;
}

int Utf8CharToUnicode(unsigned short *out, const char *utf8)
{
    if (!out || !utf8)
        return -1;
    // The lead byte gives the length, and its mask strips the length bits. Unlike validCharLength,
    // this also takes the old 5 and 6 byte forms and overlong ones. A zero byte decodes as a
    // character of length 1, so a loop over a text must test for the end itself.
    const auto *p = reinterpret_cast<const unsigned char *>(utf8);
    const unsigned char lead = p[0];
    int length;
    quint32 code;
    if (lead < 0x80) {
        *out = lead;
        return 1;
    } else if (lead >= 0xC0 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
        length = 4;
        code = lead & 0x07;
    } else if (lead >= 0xF8 && lead <= 0xFB) {
        length = 5;
        code = lead & 0x03;
    } else if (lead >= 0xFC && lead <= 0xFD) {
        length = 6;
        code = lead & 0x01;
    } else {
        // 8 is an error mark outside the lengths 1 to 6, not a distance to advance by; out is left
        // unwritten.
        return 8;
    }
    for (int i = 1; i < length; ++i) {
        // Stops at the terminating zero too, which is no continuation byte.
        if ((p[i] & 0xC0) != 0x80)
            return 8;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x02 to 0x82 to 0x20AC.
        code = (code << 6) | (p[i] & 0x3F);
    }
    *out = static_cast<unsigned short>(code);
    return length;
}

namespace {
// Length of the well-formed UTF-8 character at p (RFC 3629: no overlong forms, no surrogates,
// nothing above U+10FFFF); 0 when malformed or cut short by the terminating zero.
int validCharLength(const unsigned char *p)
{
    // A zero byte counts as a character of length 1 here, so callers have to stop at the
    // terminator themselves.
    const unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    int length;
    // The second byte carries the special limits: after E0 or F0 a low value would be overlong,
    // after ED a high one would be a surrogate, and after F4 a high one would pass U+10FFFF.
    unsigned char min2 = 0x80, max2 = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0)
            min2 = 0xA0;
        if (c == 0xED)
            max2 = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0)
            min2 = 0x90;
        if (c == 0xF4)
            max2 = 0x8F;
    } else {
        return 0;
    }
    // A terminating zero fails this range, so the loop below never reads beyond the end of a cut
    // text.
    if (p[1] < min2 || p[1] > max2)
        return 0;
    for (int i = 2; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    }
    return length;
}
}

std::size_t Utf8ToAnsi(const char *utf8, char *out, std::size_t outSize)
{
    if (!out || outSize == 0)
        return 0;
    std::size_t written = 0;
    if (utf8) {
        const auto *p = reinterpret_cast<const unsigned char *>(utf8);
        while (*p) {
            const int length = validCharLength(p);
            if (length == 0) {
                // Advancing by a single byte finds the next good character quickly: in E2 82 41
                // the first two bytes are dropped and "A" is kept.
                ++p; // skip a byte that starts no well-formed character
                continue;
            }
            // The extra 1 reserves the terminator. With outSize 4, "a" followed by a three-byte
            // character needs 1 + 3 + 1 = 5, so the copy stops at "a". Going on instead could let
            // a later, shorter character slip in after the gap.
            if (written + std::size_t(length) + 1 > outSize)
                break;
            std::memcpy(out + written, p, std::size_t(length));
            written += std::size_t(length);
            p += length;
        }
    }
    out[written] = '\0';
    return written;
}

// ---- debug trace ----------------------------------------------------------------------------

void DebugPrintf(const char *format, ...)
{
    if (!format)
        return;
    char buffer[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return;
    std::size_t len = std::strlen(buffer);
    // vsnprintf returns the length the full text would have had, so a value above the stored
    // length means the text was cut.
    if (std::size_t(n) > len) {
        // Cut: drop a character the cut went through.
        std::size_t start = len;
        while (start > 0 && (static_cast<unsigned char>(buffer[start - 1]) & 0xC0) == 0x80)
            --start;
        // start now lies just behind the last lead byte. If the 255 bytes end in E2 82, start is
        // 254, the character at 253 is incomplete and len becomes 253; a complete last character
        // stays.
        if (start > 0 &&
            validCharLength(reinterpret_cast<const unsigned char *>(buffer + start - 1)) == 0)
            len = start - 1;
        buffer[len] = '\0';
    }
    // One record per call, in the trace category (QT_LOGGING_RULES="corvane.trace.debug=false"
    // switches it off); the line end the callers write is the record's own.
    while (len > 0 && (buffer[len - 1] == '\n' || buffer[len - 1] == '\r'))
        buffer[--len] = '\0';
    qCDebug(lcTrace).noquote() << QString::fromUtf8(buffer, qsizetype(len));
}

QString SafeFileNamePart(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 ||
            c.unicode() == 0x7F)
            out += QLatin1Char('_');
        else
            out += c;
    }
    // Runs after the separators are replaced: "a/../b" is first "a_.._b", then "a____b". Single
    // dots stay, so a file extension survives.
    while (out.contains(QLatin1String("..")))
        out.replace(QLatin1String(".."), QLatin1String("__"));
    return out;
}
