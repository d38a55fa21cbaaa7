#pragma once
// The program's logging categories, one per component, and the forwarding of every Qt log
// record to the file logger. Any thread.
//
//   qCDebug(lcLogin) << "device" << id << "logged out";
//
// Categories are switched with QT_LOGGING_RULES (e.g. "corvane.device.*.debug=false").
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcApp)     // corvane.app: start-up, settings, language, prompts
Q_DECLARE_LOGGING_CATEGORY(lcStore)   // corvane.store: the data store and its files
Q_DECLARE_LOGGING_CATEGORY(lcDevice)  // corvane.device: the hub and the library tables
Q_DECLARE_LOGGING_CATEGORY(lcLogin)   // corvane.device.login: logins, logouts, device messages
Q_DECLARE_LOGGING_CATEGORY(lcLive)    // corvane.device.live: live streams, recordings, snapshots
Q_DECLARE_LOGGING_CATEGORY(lcMedia)   // corvane.media: decode channels, players, renderers
Q_DECLARE_LOGGING_CATEGORY(lcGui)     // corvane.gui: widgets and pages
Q_DECLARE_LOGGING_CATEGORY(lcTrace)   // corvane.trace: the debug trace lines (DebugPrintf)
Q_DECLARE_LOGGING_CATEGORY(lcAdapter) // corvane.device.adapter: the adapter's own log lines
Q_DECLARE_LOGGING_CATEGORY(lcPlayLib) // corvane.media.playlib: the play library's own log lines

// Whether the records, after the file logger, also go to the handler installed before (Qt's own
// writes to the standard error stream, i.e. the terminal).
enum class LogEcho { Terminal, FileOnly };

// Installs (again, if another was installed since) a message handler that writes each record
// (category, text, source place) to the file logger's registry (CLogRegistry) and, with
// LogEcho::Terminal, then hands it to the handler that was installed before. Called once at
// start-up.
void InstallLogForwarding(LogEcho echo = LogEcho::Terminal);

// The program's choice: the log file only, unless CORVANE_LOG_CONSOLE is set to anything but
// "0" or empty, so that a program started from a terminal keeps it quiet.
LogEcho LogEchoFromEnvironment();
