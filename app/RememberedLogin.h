#pragma once
// The remembered login password ("Login/PW" of the global Config.ini). It is enciphered under a
// key drawn at random for this installation and kept owner-only beside Config.ini, so the
// value is of no use on another machine or to another local account:
//   upper-case hex of  iv (8) | Blowfish-CBC of the zero-padded UTF-8 password | tag (16)
// with the tag an HMAC-SHA256 of iv and cipher text, so a foreign or damaged value is refused
// rather than deciphered into garbage. The login dialog uses this form only where the desktop
// has no keyring (mainwindow/RememberedPassword.h).
//
// Threads: GUI thread (the login dialog and the password change).
#include <QByteArray>
#include <QString>

// The key file: ../User/LoginKey.bin beside the program.
QString RememberedLoginKeyPath();

// The stored form of the password; the key is made on first use. Empty when the password is
// longer than kMaxUserPasswordLength or the key cannot be made.
QByteArray EncipherRememberedPassword(const QString &plain);

// The password of a stored form. False, *plain untouched, when there is no key, the value was
// made under another key, is damaged, or holds a password longer than kMaxUserPasswordLength.
bool DecipherRememberedPassword(const QByteArray &stored, QString *plain);
