#pragma once
// The client's only process-wide error handling: a fatal signal on any thread writes
// "Test.dmp" in the current directory (a text dump: the signal, the faulting thread and a
// backtrace) and ends the process without further ado. Installed once at start-up, GUI thread.

// Installs the handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT. fileName is kept (its
// bytes are copied; at most 255 characters).
void InstallCrashHandler(const char *fileName = "Test.dmp");

// Writes the dump for a signal to fileName (create or truncate). Only calls that are safe inside
// a signal handler are used. True when the file was written.
bool WriteCrashDump(const char *fileName, int signalNumber);
