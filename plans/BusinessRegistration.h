#pragma once
// Offers the business page to the main window (PAGE_BUSINESS). Called once by the program at
// start-up, before the main window is built. GUI thread.
void RegisterBusinessPage();
