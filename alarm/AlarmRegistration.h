#pragma once
// Registers the alarm pages with the main window's page registry: the alarm and information
// list, which the main window creates hidden at start-up; with it come the alarm ticker in the
// window's status bar and the connections of both to the window's notice and device signals.
// Also the alarm video pop-up (created hidden at start-up) and the business page's alarm-linkage
// module: the alarm-source list as its tool-box item and the linkage editor as its page.
// Call once at start-up, before the main window exists. GUI thread only.
void RegisterAlarmPages();
