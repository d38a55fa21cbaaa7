#pragma once
// What the data store holds about the person at the keyboard and the program's settings: the
// user files, the monitor scheme, the backup plan files and the settings record. CDataCenter
// includes this header for its members of that kind.
#include "SystemSettings.h"
#include "UserNames.h"
#include "XMLBackupPlan.h"
#include "XMLDrivesInfo.h"
#include "XMLMonitorScheme.h"
#include "XMLUserInfo.h"
#include "XMLUserList.h"

// The rights of UserPower, one bit each.
enum UserRight {
    RightMonitorPlan = 0,   // monitor plans and tours
    RightPlayback = 1,      // playback and record search
    RightPTZControl = 2,
    RightBackup = 3,        // storage (backup) plans
    RightDeviceManage = 4,
    RightDecodeControl = 5, // decoders and the TV wall; the administrator needs it granted too
    RightAlarmLink = 6,
    RightEmap = 7
};
