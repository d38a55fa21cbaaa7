#pragma once
// Registers the user management page with the main window's page registry. Called once by the
// program at start-up, before the main window exists. GUI thread only.
void RegisterPersonnelPages();
