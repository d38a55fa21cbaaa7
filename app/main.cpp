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

int main(int argc, char *argv[])
{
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
