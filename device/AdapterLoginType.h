#pragma once
// The adapter's login kind for a stored login type: a cloud id, the tunnel port and port mapping
// have their own kinds, every other type logs in directly. The client's login model and the
// backup program log in the same way. Any thread.
#include "store/DeviceRecords.h"

inline int AdapterLoginType(int storeLoginType)
{
    switch (storeLoginType) {
    case LOGIN_TYPE_CLOUD_ID:
        return 1;
    case LOGIN_TYPE_TUNNEL:
        return 2;
    case LOGIN_TYPE_PORT_MAPPING:
        return 3;
    default:
        return 0;
    }
}
