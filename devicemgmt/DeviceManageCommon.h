#pragma once
// Small helpers shared by the device and group management pages: the operation-log line's
// text, the default device account and port, the check that a text fits a fixed record field,
// and the checks of what is typed as a device's address, port and account before it is stored
// or sent. GUI thread only.
#include <QString>

struct DEVICE_INFO;

// What an operation-log line says about a device, by its login type: the translated prefix of
// the action ("Add", "Edit" or "Del") and that kind of device followed by what reaches it (its
// address, domain name, serial number or cloud ID).
QString DeviceLogText(const char *action, const DEVICE_INFO &device);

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

// A port as typed: decimal digits only, 1 to 65535. The number goes to *port.
bool ParseDevicePort(const QString &text, int *port);
// An address for a device reached by address or domain name: an IPv4 address (IsDottedIpv4), an
// IPv6 address, or a host name (letters, digits and hyphens in dot-separated labels). A text of
// digits and dots only must be a valid IPv4 address.
bool IsDeviceAddress(const QString &text);
// A device login name may not hold a path separator or "..": such a name can reach file names
// built from it.
bool IsSafeDeviceUserName(const QString &text);
