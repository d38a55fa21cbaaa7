#pragma once
// Stateless helpers shared across the client: user texts for device-logic results, the colon
// syntax of the skin files, typed IPv4 addresses, calendar fields, the command lines of the backup program, alarm and
// record types, free disk space, UTF-8 text for the adapter and play libraries, and the debug
// trace. All are reentrant.
//
// Threads: any.
#include <QRgb>
#include <QString>
#include <cstddef>
#include <ctime>
#include <functional>

// ---- user texts for results -----------------------------------------------------------------

// The translated text for a failed or finished operation, chosen by the message's command
// (14 capture done, 403 start-playback reply, 7 playback event, 3 video state, 6 video lost)
// and its code: the result for 14 and 403, the state code (the payload int at offset 20) for
// 3 and 6. Empty for any other command.
QString GetMessageErrorText(int command, int result, int stateCode);
// The untranslated key GetMessageErrorText looks up; empty for any other command.
QString MessageErrorKey(int command, int result, int stateCode);
// The same for a model message: its command, its result and its state code, which
// MessageStateCode (found beside the message's type) reads.
template <typename Message> QString GetMessageErrorText(const Message &msg)
{
    return GetMessageErrorText(msg.command, msg.result, MessageStateCode(msg));
}

// ---- the colon syntax of the skin files -----------------------------------------------------

// Splits at the first colon: 0 with both parts set; -1 (parts untouched) when the text is
// empty or has no colon after its first character.
int SplitColonPair(const QString &text, QString &first, QString &second);
// "r:g:b" as a colour; qRgb(10, 10, 10) when the text is empty or has no colon after its first
// character. A part that is no number counts as 0.
QRgb ParseRgbColor(const QString &text);
// The same parse as the style fragment "rgb(r,g,b);".
QString ParseRgbStyleText(const QString &text);
// "a:b:c:d" into four ints; untouched when the text is empty or has no colon after its first
// character.
void ParseFourInts(const QString &text, int &a, int &b, int &c, int &d);

// ---- typed addresses --------------------------------------------------------------------------

// A dotted IPv4 address of four decimal numbers, each 0 to 255 ("999.1.1.1" is none), and
// nothing else: no sign, space or line break before, between or after them.
bool IsDottedIpv4(const QString &text);

// ---- time -----------------------------------------------------------------------------------

struct CalendarFields
{
    qint32 year = 0;
    qint32 month = 0; // 1-12
    qint32 day = 0;   // 1-31
    qint32 hour = 0;
    qint32 minute = 0;
    qint32 second = 0;
};

// Local-time calendar fields of a time_t.
void TimeToFields(CalendarFields &fields, time_t t);

// ---- backup program command lines -----------------------------------------------------------

// 0 start, 1 pause, 2 resume, 3 quit, 4 restart: "qprocess::start\n" ... Other codes leave the
// text unchanged.
void QprocessCommandText(int code, QString &text);
// The reverse, exact comparison; other texts leave the code unchanged.
void QprocessCommandFromText(const QString &text, int &code);

// ---- alarm and record types -----------------------------------------------------------------

// Alarm types: 0 alarm input, 1 motion, 2 tamper, 3 video loss. Record types: 0 all, 1 alarm,
// 2 motion, 3 normal, 4 manual; pictures 10 higher (11 alarm, 12 motion, 15 video loss,
// 16 tamper). Types outside the tables leave the output unchanged.
void AlarmTypeToRecordType(int alarmType, int &recordType, bool picture);
void RecordTypeToAlarmType(int recordType, int &alarmType);

// The time-bar colour of a record type 0-4 (all and normal green, alarm red, motion yellow,
// manual blue); grey for any other type.
QRgb RecordTypeColor(int recordType);

// ---- disk space -----------------------------------------------------------------------------

// Asks about the volume that holds path (the nearest existing folder along it). Fills total and
// free bytes; false when the volume cannot be queried. Tests install their own.
using FreeSpaceProvider =
    std::function<bool(const QString &path, quint64 &totalBytes, quint64 &freeBytes)>;
// Installs a provider; an empty function restores the default (QStorageInfo).
void SetFreeSpaceProvider(FreeSpaceProvider provider);

// Unit 0: total capacity in GiB; unit 1: free space in MiB (both rounded down); any other unit
// 0. False (result 0) when the volume of path cannot be queried.
bool GetDiskSpace(unsigned &result, const QString &path, int unit);
// The free bytes of path's volume; false (0) when it cannot be queried.
bool GetFreeBytes(const QString &path, quint64 &freeBytes);
// 0 when the free space of path's volume, in whole MiB, is above minimumMiB; -2 when it is at
// or below; -1 when the volume cannot be queried.
int CheckFreeSpace(const QString &path, unsigned minimumMiB);
// The part of path before its first colon, lower case; empty when there is no colon. The
// local record index files recordings under this key.
QString GetDriveName(const QString &path);

// A text from a device, a user or a file made fit to be part of a file name: separators and
// control characters become "_", and no ".." is left, so the name stays inside its folder.
QString SafeFileNamePart(const QString &text);

// ---- text for the adapter and play libraries (UTF-8 on this platform) ----------------------

// Writes one UTF-16 unit as UTF-8 into out (room for 4 bytes); a lone surrogate becomes "?".
// Returns the number of bytes written, 0 for a null pointer.
int WideCharToAnsi(const wchar_t *wide, char *out);
// Decodes the character at the start of utf8 into a 16-bit code: its length in bytes; 8 when
// the first byte cannot start a character or a following byte is not a continuation byte
// (so a character cut short by the terminating zero gives 8, and nothing past it is read);
// -1 for a null pointer.
int Utf8CharToUnicode(unsigned short *out, const char *utf8);
// Copies the valid UTF-8 characters of a zero-terminated text into out (outSize bytes), always
// zero-terminated, never cutting a character: bytes that cannot start a character and
// malformed sequences are skipped; a character that does not fit ends the copy. Returns the
// number of bytes written without the terminator.
std::size_t Utf8ToAnsi(const char *utf8, char *out, std::size_t outSize);
template <std::size_t N> std::size_t Utf8ToAnsi(const char *utf8, char (&out)[N])
{
    return Utf8ToAnsi(utf8, out, N);
}

// ---- debug trace ----------------------------------------------------------------------------

// printf-style trace line, cut to 255 bytes on a character boundary, logged as a debug record
// of the trace category (corvane.trace); a trailing line end is dropped.
void DebugPrintf(const char *format, ...) Q_ATTRIBUTE_FORMAT_PRINTF(1, 2);
