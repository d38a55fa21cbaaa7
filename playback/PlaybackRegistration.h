#pragma once
// Offers the playback window to the main window. Called once by the program at start-up, before
// the main window exists. GUI thread only.
void RegisterPlaybackPages();
