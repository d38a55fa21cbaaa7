#pragma once
// Every change of a Config.ini file (the global one beside the program, a user's own) goes
// through UpdateSettingsFile, so that each save keeps the previous good file as "<file>.bak".
//
// Threads: any; two threads never change the same file at once (the settings lock, the GUI
// thread).
#include <QByteArray>
#include <QString>

#include <functional>

class QSettings;

// The file as it is, when good, is kept as its last good copy ("<file>.bak"; a damaged file
// never replaces it); the file is created owner-only (it may hold passwords), changed by
// `change`, written and made owner-only again. False when the file could not be written.
bool UpdateSettingsFile(const QString &path, const std::function<void(QSettings &)> &change);

// The global Config.ini as the program was installed with it (the built-in device defaults, the
// title, the language): what a damaged global file with no good copy falls back to.
QByteArray ShippedGlobalSettings();
