#pragma once
// Start with the desktop session: an autostart entry ("CorvaneClient.desktop") in the
// "autostart" folder of the user's configuration folder ($XDG_CONFIG_HOME, else ~/.config),
// which the desktop session runs at login. The entry starts the program with "-Auto", the
// argument that marks an automatic start. Any thread (each call works on the file alone).
#include <QString>

class CAutoStartEntry
{
public:
    // The entry's full path in the current user's configuration folder.
    static QString EntryPath();
    // Writes (or replaces) the entry so that it starts programFile; false when the folder or
    // the file cannot be written, or the path cannot be written into an entry.
    static bool Write(const QString &programFile);
    // Removes the entry; true when none is left (also when there was none).
    static bool Remove();
    // The Exec line's command for programFile: the path quoted for the desktop entry format,
    // then "-Auto". Empty for a path that no entry can hold (empty, or with a line break).
    static QString ExecCommand(const QString &programFile);
};
