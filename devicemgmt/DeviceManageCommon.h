#pragma once
// Small helpers shared by the device and group management pages: the main window's device and
// group operations, the operation-log line, the default device account and port, and the check
// that a text fits a fixed record field. GUI thread only.
#include <QString>

class CMainWidget;

// The main window while it exists; null before and after (the pages then refuse to change
// anything rather than change the store behind the window's back).
CMainWidget *DeviceManageMainWindow();

// Posts a system-information line of the operation log (EVT_NOTICE kind 10, the current
// time, the text in UTF-8 cut at a character boundary to fit the message) into the GUI inbox.
void PostOperationLog(const QString &text);

// True when the UTF-8 form of text fits a record field of fieldSize bytes with its final NUL.
bool FitsField(const QString &text, int fieldSize);

// The default device port of the skin: "3333" for OEM type 2, else "34567".
QString DefaultDevicePort();
// The default device login name (the administrator's name).
QString DefaultDeviceUserName();
// The default device passwords, from the global Config.ini (group DeviceDefaults, keys
// Password and PasswordFactory4, shipped with the program); empty when a key is missing: the
// program holds no copy of them.
QString DefaultDevicePassword();
QString DefaultDevicePasswordFactory4();
