/*
 * Hands out the address of the CPlayWindows mutex, creating no second lock.
 */
#include "device/WndInfoLocker.h"

#include "app/PlayWindows.h"

std::recursive_mutex *CWndInfoLocker::Mutex()
{
    return &CPlayWindows::Mutex();
}
