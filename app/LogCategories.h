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

// Installs a message handler that writes each record (category, text, source place) to the
// file logger's registry (CLogRegistry) and then hands it to the handler that was installed
// before (Qt's own writes to the standard error stream). Called once at start-up.
void InstallLogForwarding();
