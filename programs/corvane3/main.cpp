// Program entry of Corvane3: the program sits above every folder of the client, so this file
// alone may name them all; it registers the pages the main window shows and runs the start-up.
#include "alarm/AlarmRegistration.h"
#include "devicemgmt/DeviceManageRegistration.h"
#include "emap/EMapRegistration.h"
#include "mainwindow/Startup.h"
#include "plans/BusinessRegistration.h"
#include "plans/MonitorTaskRegistration.h"
#include "playback/PlaybackRegistration.h"
#include "sysmgmt/PersonnelRegistration.h"
#include "sysmgmt/SystemRegistration.h"

#include <cstdlib>
#include <malloc.h>

int main(int argc, char *argv[])
{
    // Video streams come and go on threads of their own (the alarm pop-up's live for a few
    // seconds each). glibc gives new threads heap arenas of their own, up to eight per core, and
    // memory freed in one arena serves only the threads bound to it, so the program kept growing
    // for as long as devices and alarms came and went. Two arenas shared by all threads keep it
    // level; MALLOC_ARENA_MAX in the environment still decides when it is set.
    if (!std::getenv("MALLOC_ARENA_MAX"))
        mallopt(M_ARENA_MAX, 2);
    RegisterAlarmPages();
    RegisterDeviceManagePages();
    RegisterEMapPages();
    RegisterBusinessPage();
    RegisterMonitorTaskRunner();
    RegisterPlaybackPages();
    RegisterPersonnelPages();
    RegisterSystemPages();
    return RunCorvane(argc, argv);
}
