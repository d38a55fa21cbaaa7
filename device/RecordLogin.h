#pragma once
// Logging in to a device with the fields of its stored record, the same way for the client's
// login model and the backup program: a domain name is looked up first (its first address), the
// result record handed to the adapter starts from the stored channel and alarm counts, and the
// copy of the password is wiped after the call.
// Blocks for the name lookup and the login: never on the GUI thread.
#include "OvrelSDK.h"
#include "store/DeviceRecords.h"

class CNetSdk;

// The adapter's login handle, 0 when the login fails (a domain name that does not resolve goes
// to the adapter as an empty address, which it refuses); *result as the adapter left it.
int LoginWithRecord(CNetSdk *sdk, const DEVICE_INFO_FIELDS &device, int adapterLoginType,
                    DEVICE_LOGIN_RESULT *result);
