#pragma once
// Reads the operation-log notices that GUI code posted into the application context's inbox
// (system-information notices, the texts the main window would add to the operation log).
//
//   PostedNotices::Drop();                     // forget what earlier steps posted
//   ... click ...
//   QCOMPARE(PostedNotices::Take(), QStringList{"Deleted monitor task[Hall]"});
//
// Takes every message out of the inbox; other messages are dropped. The test's thread.
#include <QStringList>

namespace PostedNotices {
// Texts of the system-information notices now in the inbox, oldest first; empties the inbox.
QStringList Take();
// Empties the inbox.
void Drop();
} // namespace PostedNotices
