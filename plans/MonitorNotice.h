#pragma once
// Shared by the monitor-task pages: operation-log entries (a system-information notice with the
// current time and the text, posted to the GUI inbox for the main window's operation log), and
// changes of the monitor scheme that are kept only when MonitorScheme.xml could be written.
#include <QString>

#include <functional>

class XMLMonitorScheme;

// Any thread (the inbox is locked).
void PostMonitorNotice(const QString &text);

// Makes `change` to the data store's monitor scheme and saves the scheme to its file. When the
// file cannot be written, the scheme is put back as it was before the change (as the file
// holds it) and the result is false. GUI thread.
bool ChangeMonitorScheme(const std::function<void(XMLMonitorScheme *)> &change);
