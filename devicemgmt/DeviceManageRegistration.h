#pragma once
// Offers the device management page to the main window (called once by the program at
// start-up, before the main window exists). GUI thread only.

void RegisterDeviceManagePages();
