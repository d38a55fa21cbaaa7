/*
 * Turns a top-bar page into a yes or no by asking the store afresh on each call, with no state
 * kept here.
 */
#include "store/PageRights.h"

#include "store/DataCenter.h"

bool MayOpenPage(MainPageButton page)
{
    CDataCenter *store = CDataCenter::GetInstance();
    // Must precede the switch, whose personnel case refuses without checking any right.
    if (store->IsAdmin())
        return true;
    switch (page) {
    case PAGE_BUTTON_PERSONNEL:
        return false;
    case PAGE_BUTTON_PLAYBACK:
        return store->HasRight(RightPlayback);
    case PAGE_BUTTON_DEVICES:
        return store->HasRight(RightDeviceManage);
    case PAGE_BUTTON_BUSINESS:
        return store->HasRight(RightMonitorPlan) || store->HasRight(RightBackup) ||
               store->HasRight(RightAlarmLink) || store->HasRight(RightEmap);
    // A page added to the enum without its own case is open to every user.
    default:
        return true;
    }
}
