#pragma once
// The text of the version box: one line per program of the client that is present, each
// "<label>\t<a.b.c.d>\r\n", with the version the build gave the client.
// Any thread (reads files only).
#include <QString>

// The client's version as four numbers, a.b.c.d.
QString ClientVersionText();

// The line of one program. path empty: the running program, labelled with its own file name.
// Otherwise the file name (no folder) of a program or library shipped beside the client,
// looked for in the program's folder; empty when it is not there.
QString GetFileVersionText(const QString &path, const QString &label);

// The three lines: the client, the backup program, the configuration panel.
QString BuildVersionText();
