#pragma once
// Where the program lives. Every "../X" path of the client (../User, ../Language,
// ../Resources, SDK/) resolves from the program's own directory, which start-up makes the
// current directory. Tests run against a temporary copy of the runnable tree by setting
// CORVANE_PROGRAM_DIR; this is the only place that reads it.
//
// Threads: any; the directory is settled at start-up before other threads exist.
#include <QString>

// The program directory: $CORVANE_PROGRAM_DIR when set and not empty, otherwise the directory
// of the running executable (QCoreApplication::applicationDirPath(), or /proc/self/exe when no
// application object exists yet).
QString ProgramDirectory();

// Makes ProgramDirectory() the current directory; false when it cannot be entered.
bool EnterProgramDirectory();
