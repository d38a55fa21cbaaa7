#include "device/WndInfoLocker.h"

std::recursive_mutex *CWndInfoLocker::Mutex()
{
    static std::recursive_mutex mutex;
    return &mutex;
}
