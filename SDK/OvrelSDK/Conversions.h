// Text and time conversions between the client (UTF-8, time_t) and the vendor module (its code
// page, broken-down local date-times), and the device-kind mappings. The code page of the vendor
// boundary is UTF-8 on this platform, so the "ANSI" conversions validate and copy: a byte that
// cannot be part of a UTF-8 character is dropped or replaced, never passed on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "kestrin.h"

// One-character helpers.
// Two bytes of the vendor code page (one two-byte character) to one UTF-16 unit; 1 or 0.
int AnsiCharToUnicode(const char *two, wchar_t *out);
// One UTF-16 unit to the vendor code page (at most 3 bytes); returns the byte count.
int UnicodeCharToAnsi(const wchar_t *unit, char *out);
// One UTF-16 unit to UTF-8 (1 to 3 bytes); -1 and nothing written for the unit 0.
int UnicodeCharToUtf8(char *out, unsigned short unit);
// Decodes the UTF-8 sequence at utf8 into one 16-bit unit; returns the sequence length (1-6),
// 8 for a byte that cannot lead a sequence (nothing decoded), -1 for a null pointer.
int Utf8CharToUnicode(unsigned short *out, const char *utf8);

// NUL-terminated UTF-8 to the vendor code page; out must hold 2 * strlen(utf8) + 2 bytes. Bytes
// that cannot start a character and truncated characters are skipped; ends with two NULs.
void Utf8ToAnsi(const char *utf8, char *out);
// Vendor code page to UTF-8; out must hold 2 * strlen(ansi) + 2 bytes. Invalid bytes become '?'.
void AnsiToUtf8(const char *ansi, char *out);
// Same, into a field of outSize bytes, always NUL-terminated, never cutting a character.
void AnsiToUtf8Field(const char *ansi, size_t ansiMax, char *out, size_t outSize);

// UTF-8 to wide text; throws std::runtime_error("Invalid UTF-8 sequence.") for invalid input.
std::wstring Utf82Unicode(const std::string &utf8);
// Wide text to the vendor code page, up to the first NUL.
std::string UnicodeToAnsi(const std::wstring &text);

// Dotted IPv4 text to the four bytes in text order (network order in memory); 0 with fewer than
// three dots.
uint32_t IpTextToInt(const char *dotted);
// Four address bytes to dotted text (out holds at least 16 bytes).
void IpIntToText(const uint8_t bytes[4], char *out, size_t size);

void TimeToNetTime(NET_TIME *out, time_t t);
void TimeToNetTimeEx(NET_TIME_EX *out, time_t t);
time_t NetTimeToTime(const NET_TIME *in);
time_t NetTimeExToTime(const NET_TIME_EX *in);

// Device kinds: the DEVICE_TYPE a login reports for a vendor kind.
int32_t LoginDeviceType(int32_t vendorKind);
// The DEVICE_TYPE of a search result; false leaves the field as it was.
bool SearchDeviceType(int32_t vendorKind, int32_t *out);
// The vendor PTZ code of a client PTZ command; -1 for a command this adapter refuses.
int PtzCommandToVendor(int command);
// The kind text of the device attributes ("DVR", ...); null for an unknown kind.
const char *DeviceKindText(int32_t vendorKind);
// Why a start of a playback or a download failed (OVREL_ERR_) from the vendor's last error.
int StartFailureOf(int vendorError);
