#pragma once
// Offers the device management page and the remote-configuration host to the main window (called once by the program at
// start-up, before the main window exists). GUI thread only.

void RegisterDeviceManagePages();
