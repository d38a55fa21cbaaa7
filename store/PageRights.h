#pragma once
// Which pages of the top bar the logged-in user may open: one rule for every window that shows
// the bar (the main window and the playback window). Any thread that may read the store.

// The top bar's page buttons, in the bar's order.
enum MainPageButton {
    PAGE_BUTTON_MONITOR = 0, // live view
    PAGE_BUTTON_PLAYBACK,    // playback window
    PAGE_BUTTON_PERSONNEL,   // user management
    PAGE_BUTTON_DEVICES,     // device management
    PAGE_BUTTON_BUSINESS,    // business page
    PAGE_BUTTON_SYSTEM,      // system settings
    PAGE_BUTTON_COUNT
};

// The administrator may open every page. Another user never the user management; the playback
// and the device management with their rights; the business page with the right of any of its
// modules (monitor plans, backup, alarm linkage, e-map); the live view and the system settings
// always.
bool MayOpenPage(MainPageButton page);
