#include "device/WndInfoLocker.h"

QRecursiveMutex *CWndInfoLocker::Mutex()
{
    static QRecursiveMutex mutex;
    return &mutex;
}
