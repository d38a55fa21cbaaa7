#pragma once
// Whether a folder chosen for recordings or pictures leaves room, in the record index's path
// field (app/IndexedPath.h), for the longest name a file made in it can take, also with the
// ending of a taken name: a recording of the live view or of the backup program (both name their
// files alike), or a picture of the live view. The System page refuses a folder that does not,
// so that no recording or picture is refused later for the length of its path.
//
// Threads: any (the picture names' prefixes are read from the language table).
#include <QString>

bool RecordFolderFitsItsFiles(const QString &folder);
bool PictureFolderFitsItsFiles(const QString &folder);
