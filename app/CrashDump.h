#pragma once
// The client's only process-wide error handling: a fatal signal on any thread writes
// "Test.dmp" in the current directory (a text dump: the signal, the faulting thread and a
// backtrace) and ends the process without further ado. Installed once at start-up, GUI thread.
// A write that fails is no such fault: the signals the system sends for a write past the file
// size limit and for one to a closed pipe are ignored, so that the write fails with its error.

// Installs the handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT. fileName is kept (its
// bytes are copied; at most 255 characters).
void InstallCrashHandler(const char *fileName = "Test.dmp");

// Writes the dump for a signal to fileName (create or truncate). Only calls that are safe inside
// a signal handler are used. True when the file was written.
bool WriteCrashDump(const char *fileName, int signalNumber);

// Sets SIGXFSZ and SIGPIPE to ignored: a write past the file size limit (RLIMIT_FSIZE, as
// `ulimit -f` sets it) then fails with EFBIG, and one to a pipe or socket whose reader has gone
// (a terminal pipe such as `Corvane3 | head`) with EPIPE, for the writer to handle, instead of
// ending the whole program without a dump. The first thing start-up does, before any thread
// or file is opened; the setting holds for every thread.
void IgnoreWriteSignals();
