#pragma once
// Offers the e-map window to the main window and the e-map editor to the business page.
// Called by the program at start-up, before the main window exists. GUI thread only.
void RegisterEMapPages();
