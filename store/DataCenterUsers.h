#pragma once
// What the data store holds about the person at the keyboard and the program's settings: the
// user files, the monitor scheme, the backup plan files and the settings record. CDataCenter
// includes this header for its members of that kind.
//
// Threads: as CDataCenter: any thread; the settings lock guards user name, folder and settings.
#include "store/SystemSettings.h"
#include "store/UserNames.h"
#include "store/XMLBackupPlan.h"
#include "store/XMLDrivesInfo.h"
#include "store/XMLMonitorScheme.h"
#include "store/XMLUserInfo.h"
#include "store/XMLUserList.h"

// The rights of UserPower, one bit each.
enum UserRight {
    RightMonitorPlan = 0, // monitor plans and tours
    RightPlayback = 1,    // playback and record search
    RightPTZControl = 2,
    RightBackup = 3, // storage (backup) plans
    RightDeviceManage = 4,
    RightDecodeControl = 5, // decoders and the TV wall; the administrator needs it granted too
    RightAlarmLink = 6,
    RightEmap = 7
};
