#pragma once
// The operation log's entries that pages write (a device added, a map or wall saved, a user
// edited, a monitor task changed) and the record clean-up's (the recordings it deleted): a
// system-information notice with the clock's time and the text, posted to the application
// context's inbox, from where the main window's message thread adds it to the operation log.
// Any thread (the inbox is locked).
#include <QString>

// The text is cut to the notice's text field (at most 255 bytes of UTF-8), before a character
// that would not fit whole, so that the field stays terminated and valid text.
void PostOperationLog(const QString &text);
