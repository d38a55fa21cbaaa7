#pragma once
// Names of the client's local user accounts. A user name is also the name of the user's folder
// below ../User, so names that could leave that folder are refused; a name is matched without
// regard to case, and the folder is spelled as the name is stored in the user list.
//
// Threads: any (pure functions).
#include <QString>

// The administrator's fixed account name; also the name of the administrator's folder and the
// default device and dynamic-DNS login name.
QString AdminUserName();

// False for an empty name, ".", "..", a name holding "/" or "\\", or a control character.
bool IsSafeUserName(const QString &name);
bool IsSafeUserName(const char *utf8Name);

// True when the two names are equal ignoring case (both lowered).
bool SameUserName(const QString &a, const QString &b);

// The absolute, cleaned path of the folder ../User beside the program (it may not exist).
QString GlobalUserDirectory();

// The spelling under which an entered name is stored: the administrator's fixed name for the
// administrator; otherwise the first name of the administrator's userlist.xml that matches
// ignoring case; otherwise the first folder below ../User whose name matches ignoring case;
// otherwise the name as entered. Empty when the name is not safe.
QString StoredUserName(const QString &enteredName);

// The user folder of a stored name: GlobalUserDirectory() + "/" + name; empty for an unsafe name.
QString UserFolderOf(const QString &storedName);
