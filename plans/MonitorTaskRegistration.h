#pragma once
// Installs the monitor-task runner where the live view starts and stops tours (the tour plan
// list, the live-view restore and the main window's shut-down). Called once by the program
// before the main window exists. GUI thread only.
void RegisterMonitorTaskRunner();
