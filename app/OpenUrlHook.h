#pragma once
// Opening a folder, a file or a URL in the desktop's programs goes through one seam: code calls
// OpenUrl instead of QDesktopServices::openUrl. The desktop's opener (xdg-open) is run with the
// URL as its one argument and is not waited for; how it ended comes back later, so an opener
// that starts but fails is noticed. Tests install a hook that records the URL and says how the
// open went (tests/support/OpenUrlRecorder.h). GUI thread only.
#include <functional>

class QObject;
class QUrl;

// Returns whether the desktop opened the URL.
using OpenUrlHookFn = std::function<bool(const QUrl &url)>;

// Installs the hook; an empty function restores the desktop's opener.
void SetOpenUrlHook(OpenUrlHookFn hook);

// Opens url without waiting. done(opened) follows once, on the GUI thread, in a later turn of
// the event loop and only while receiver lives: when the opener could not be started (false),
// or when it ends: true for an exit code of 0, false for another code or a crash. An opener that
// waits for the program it started says nothing until that program ends.
void OpenUrl(const QUrl &url, QObject *receiver, std::function<void(bool opened)> done);
