#pragma once
// Stored passwords: the password bytes padded with zeros to whole 8-byte blocks (always at
// least one zero byte), enciphered with Blowfish in ECB mode under the password key, written as
// upper-case hexadecimal. userinfo.xml and Login/PW of the global Config.ini hold this form.
//
// The key is a setting: "Security/PasswordKey" of the global Config.ini (../User/Config.ini
// beside the program directory), 2 to 112 hexadecimal digits. Without that setting the key is
// d4c1a9e07b3f6285, the one every existing stored password was made with.
//
// Threads: any (the key is read once and then only read).
#include <QByteArray>
#include <cstddef>

// Longest stored form accepted: 96 cipher bytes, that is passwords of at most 95 bytes.
constexpr int kMaxPasswordCipherBytes = 96;
constexpr int kMaxStoredPasswordDigits = 2 * kMaxPasswordCipherBytes;

// Writes the stored form of plain (zero-terminated) into out, zero-terminated. False when the
// cipher fails, the password is longer than 95 bytes, or out (outSize bytes) cannot hold
// 2 x padded length + 1 bytes; out is then left as it was.
bool EncryptPassword(const char *plain, char *out, std::size_t outSize);

// Writes the password held by a stored form into out, zero-terminated. False, out untouched,
// when the stored form is not upper-case hexadecimal of 1 to 96 whole 8-byte blocks, or the
// password does not fit into outSize bytes with its terminator. Reads at most 193 bytes of
// stored.
bool DecryptPassword(const char *stored, char *out, std::size_t outSize);

// The same for a fixed-size buffer (the callers' zeroed 256-byte fields).
template <std::size_t N> bool EncryptPassword(const char *plain, char (&out)[N])
{
    return EncryptPassword(plain, out, N);
}
template <std::size_t N> bool DecryptPassword(const char *stored, char (&out)[N])
{
    return DecryptPassword(stored, out, N);
}

// Two upper-case digits per byte, high nibble first; no terminator. Always true.
bool HexEncode(const unsigned char *bytes, char *out, int count);
// One byte per two digits of text (textLength digits, "0"-"9" and "A"-"F" only). False when
// the length is odd or a character is no such digit.
bool HexDecode(const char *text, int textLength, unsigned char *out);

// The key in use. SetPasswordCipherKey replaces it for this process (an empty key goes back to
// the setting); the setting is read once, on first use.
QByteArray PasswordCipherKey();
void SetPasswordCipherKey(const QByteArray &key);
// The key without any setting.
QByteArray DefaultPasswordCipherKey();
