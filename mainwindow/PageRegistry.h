#pragma once
// The pages and windows the main window shows but does not build itself: each page's folder
// offers a creator, and the program registers them at start-up before the main window exists
// (pages sit beside the main window, not below it, so the window cannot name them). A page
// without a creator leaves its place empty. GUI thread only.
#include "controllers/Controllers.h"
#include "widgets/PageFrame.h"

#include <QRect>
#include <QWidget>

#include <functional>

class CBackUpControl;
class CDeviceDirectory;
class CMessageDispatcher;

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

// The typed links between the main window and the pages it cannot name, and between pages that
// cannot name one another. The main window owns one and hands it to every page it makes; whoever
// speaks emits, and a page's creator connects its receiver with pointer-to-member syntax, so a
// renamed receiver fails to compile instead of leaving a call that finds nothing.
// Emitted on the GUI thread unless a signal says otherwise.
class CPageLinks : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // Main window -> playback window: show it in the main window's place (its geometry, the
    // geometry its restore button goes back to, the maximise button's state), in full screen
    // or not.
    void sig_ShowPlayback(const CPageFrame::Place &mainPlace, bool fullScreen);
    // Main window, on its message thread -> playback window: a message in a playback window
    // (the decode-password prompt). Receivers connect so that it reaches the GUI thread.
    void sig_PlaybackWndMessage(int window, const QString &text);
    // Main window -> remote-configuration host: show the configuration of the device
    // (0: none chosen).
    void sig_ShowRemoteConfigure(ulong device);
    // Main window -> business page: the user opened the page (it opens its first module).
    void sig_ShowBusinessPage();
    // User page -> alarm list: users were added, changed or deleted.
    void sig_UsersChanged();
};

// What the main window hands each page it makes: the page's parent and the parts of the
// window's work a page may use. A member may be empty (a window without that part); the objects
// outlive the pages, which the main window deletes first.
struct PageContext
{
    QWidget *parent = nullptr;                // the main window
    CDeviceDirectory *devices = nullptr;      // device and group editing, with its signals
    CMessageDispatcher *dispatcher = nullptr; // receivers of the hub's replies and events
    CBackUpControl *backUp = nullptr;         // the backup program link
    Controllers controllers;                  // the GUI controllers the main window made
    CPageLinks *links = nullptr;              // the main window's typed links to the pages
    // Shows a tip in the screen's corner.
    std::function<void(const QString &text)> showTip;
    // Makes a window of the live grid the active one (a number outside the grid: the first).
    std::function<void(int window)> setActiveWnd;
    // Refreshes the live-view side panel when the window is the active one.
    std::function<void(int window)> freshRtMonitor;
    // Shows a page of the main window by its button's number (0 live view .. 5 system).
    std::function<void(int page)> changePage;
    // Turns the main window's full screen on or off.
    std::function<void(bool on)> setFullScreen;
    // The main window takes the place of a page window the user leaves (the playback window).
    std::function<void(const CPageFrame::Place &place)> takePlace;
    // Shuts the program down (restart: start it again; ask: ask the user first).
    std::function<void(bool restart, bool ask)> shutDown;
    // Shows the e-map window at the main window's size.
    std::function<void()> showEmap;
    // Shows the remote configuration of a device.
    std::function<void(long device)> showRemoteConfigure;
    // Calls alarm(notice id) for each alarm notice and info(notice id, text) for each system
    // notice the window inserts into the notice pool, on the GUI thread, for as long as
    // receiver lives.
    std::function<void(QObject *receiver, std::function<void(long notice)> alarm,
                       std::function<void(long notice, const QString &text)> info)>
        followNotices;
};

// Creates the page with context.parent as parent; the page connects itself to the signals it
// follows and fills its receivers of the message dispatch.
using PageCreator = std::function<QWidget *(const PageContext &context)>;

void RegisterPage(MainPage page, PageCreator creator);
// Null when no creator is registered.
QWidget *CreatePage(MainPage page, const PageContext &context);
bool HasPage(MainPage page);
