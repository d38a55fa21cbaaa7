#pragma once
// Opening a folder or a URL in the desktop's programs goes through one seam: code calls
// OpenUrl instead of QDesktopServices::openUrl. Tests install a hook that records the URL
// (tests/support/OpenUrlRecorder.h). GUI thread only.
#include <functional>

class QUrl;

// Returns what the open returned.
using OpenUrlHookFn = std::function<bool(const QUrl &url)>;

// Installs the hook; an empty function restores QDesktopServices::openUrl.
void SetOpenUrlHook(OpenUrlHookFn hook);

bool OpenUrl(const QUrl &url);
