#pragma once
// Shared by the monitor-task pages: changes of the monitor scheme that are kept only when
// MonitorScheme.xml could be written. (Their operation-log entries go through
// PostOperationLog, app/OperationLog.h.)
#include <functional>

class XMLMonitorScheme;

// Makes `change` to the data store's monitor scheme and saves the scheme to its file. When the
// file cannot be written, the scheme is put back as it was before the change (as the file
// holds it) and the result is false. GUI thread.
bool ChangeMonitorScheme(const std::function<void(XMLMonitorScheme *)> &change);
