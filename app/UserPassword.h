#pragma once
// How user passwords are kept in userinfo.xml: a salted PBKDF2-HMAC-SHA256 hash, written as
//   $pbkdf2-sha256$<iterations>$<salt, 32 hex digits>$<key, 64 hex digits>
// in the record's password field. Files from before hashing hold the reversible cipher text of
// PasswordCipher.h instead; such a value is still accepted, and the login replaces it by a hash.
//
// Threads: any (no shared state).
#include <QByteArray>
#include <QString>

// The longest password any password field of the client takes, in characters.
constexpr int kMaxUserPasswordLength = 32;

// The stored form of a new password: a fresh salt and the hash. Empty when the password is
// longer than kMaxUserPasswordLength or no random salt could be drawn.
QByteArray HashUserPassword(const QString &plain);

// True when stored (zero-terminated) begins with the hash prefix.
bool IsUserPasswordHash(const char *stored);

enum UserPasswordCheck {
    UserPasswordWrong = 0,   // wrong, too long, or the stored value is unreadable
    UserPasswordRight = 1,   // right, and stored as a hash
    UserPasswordRightOld = 2 // right, but stored in the old cipher form: store a hash instead
};

// Checks a typed password against the stored value (hash or old cipher text; at most
// 255 bytes of stored are read).
UserPasswordCheck CheckUserPassword(const char *stored, const QString &typed);

// Equal length and content, in a time that does not depend on where they differ: for keys, tags
// and tokens, whose comparison must not tell a guesser how much of a guess was right.
bool SameBytes(const QByteArray &a, const QByteArray &b);
