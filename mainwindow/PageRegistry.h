#pragma once
// The pages and windows the main window shows but does not build itself: each page's folder
// offers a creator, and the program registers them at start-up before the main window exists
// (pages sit beside the main window, not below it, so the window cannot name them). A page
// without a creator leaves its place empty. GUI thread only.
#include <QWidget>

#include <functional>

enum MainPage {
    PAGE_DEVICE_MANAGE = 0, // device management page
    PAGE_SYSTEM_MANAGE,     // system settings page
    PAGE_PERSONNEL_MANAGE,  // user management page
    PAGE_BUSINESS,          // business page (plans, storage, TV wall, e-map editor)
    PAGE_PLAYBACK,          // playback window
    PAGE_ALARM_VIDEO,       // alarm video window
    PAGE_ALARM_LIST,        // alarm and information list
    PAGE_EMAP,              // e-map window
    PAGE_REMOTE_CONFIG,     // remote-configuration host
    PAGE_KIND_COUNT
};

// Creates the page with the main window as parent; the page connects itself to the window's
// signals and fills its receivers of the window's message dispatch.
using PageCreator = std::function<QWidget *(QWidget *mainWindow)>;

void RegisterPage(MainPage page, PageCreator creator);
// Null when no creator is registered.
QWidget *CreatePage(MainPage page, QWidget *mainWindow);
bool HasPage(MainPage page);
