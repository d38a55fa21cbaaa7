#pragma once
// Operation-log entries of the monitor-task pages: a system-information notice with the current
// time and the text, posted to the GUI inbox for the main window's operation log.
// Any thread (the inbox is locked).
#include <QString>

void PostMonitorNotice(const QString &text);
