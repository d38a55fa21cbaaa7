#pragma once
// The client's one main window: a frameless frame with the top bar (logo strip, user-menu and
// window buttons, one button per page, full screen), the side area, the centre (the current
// page) and the status bar (alarm ticker, CPU usage).
//
// It owns the client core (CClientCore: device libraries, decode channels, hub, message
// dispatch, shut-down of the device logic) and fills in its own receivers of the dispatch. It
// makes the controllers with the core's request entry as their sink and connects the signals it
// acts on to its operations (MainWidgetLinks.cpp); the live grid and the device tree connect to
// the controllers themselves. It hands the sink and the operations the pages need to the pages
// through their context.
//
// Threads: widgets and slots on the GUI thread. The operations the controllers' signals reach
// run on the emitting thread (any thread); they only emit signals (queued to the GUI thread
// when the caller is another thread) or post into the device logic.
#include "app/InitLanguage.h"
#include "LumselTypes.h"
#include "controllers/ModelRequestSink.h"
#include "mainwindow/DeviceTimeCheck.h"
#include "store/DeviceRecords.h"
#include "mainwindow/BackUpControl.h"
#include "mainwindow/ClientCore.h"
#include "mainwindow/DeviceDirectory.h"
#include "mainwindow/MessageDispatcher.h"
#include "mainwindow/PageRegistry.h"

#include <QPointer>
#include <QRect>

#include <atomic>
#include <functional>
#include <memory>

namespace Ui {
class CMainWidget;
}

class CDisplayWidget;
class CPlayWndInfo;
class CRTMonitorOption;
class CLogicMdl;
class CMyThread;
class CTamsin;
struct DecodeErrorEvent;
struct NoticeEvent;
struct VolumeEvent;
class CMyToolButton;
class CPageFrame;
class QAction;
class QToolButton;

// What the main window needs from outside, replaceable by tests. Every member may stay empty.
struct MainWidgetOptions
{
    // Loads the device libraries, creates the decode channels and the hub; empty: the
    // program's own (SDKInfo.xml of the program, 80 decode channels, the program's models).
    std::function<CLogicMdl *()> createHub;
    // Starts the backup program at start-up as the user's settings say.
    bool startBackup = true;
    // Creates the CPU-usage widget of the status bar.
    bool cpuWidget = true;
};

class CMainWidget : public CTranslationBase
{
    Q_OBJECT
public:
    using Options = MainWidgetOptions;
    explicit CMainWidget(CLanguageManage *languageSource, const Options &options = Options());
    ~CMainWidget() override;

    // --- what the controllers and pages tell the window (any thread) ---
    // Alarm notice and system-information notice for the alarm list and ticker.
    void InsertAlarmInfo(MODEL_MESSAGE_HEAD message);
    void InsertOperateInfo(MODEL_MESSAGE_HEAD message);
    // Makes a live window the active one (a number outside the grid: the first).
    void SetActiveWnd(int window);
    // Shows the tip only when show is true.
    void ShowTipMessage(const QString &text, bool show);

    // --- device logic ------------------------------------------------------------------------
    CClientCore &Core() { return m_core; }
    CMessageDispatcher &Dispatcher() { return m_core.Dispatcher(); }
    void StopMessageThread() { m_core.Dispatcher().Stop(); }
    CLogicMdl *LogicMdl() const { return m_core.LogicMdl(); }

    // The user's devices and groups, with the signals of their changes.
    CDeviceDirectory &Devices() { return m_devices; }
    // What the window hands each page it makes.
    const PageContext &ContextForPages() const { return m_pageContext; }

    // --- window ------------------------------------------------------------------------------
    void SetFullScreen(bool on);
    bool IsFullScreen() const;
    // Restores the saved live view (when the live view exists and the user asked for it).
    void LoadPreview();
    // The window's parts, for the pages and tests.
    QWidget *CenterPage() const { return m_pCurrentCenterPage; }
    QWidget *SidePage() const { return m_pCurrentSidePage; }
    QToolButton *PageButton(int page) const;
    QToolButton *CurrentPageButton() const;
    QWidget *Page(MainPage page) const;
    CDisplayWidget *DisplayWidget() const { return m_pDisplayWidget; }
    CRTMonitorOption *SidePanel() const { return m_pSidePanel; }
    CBackUpControl &BackUp() { return m_backUp; }
    CTamsin *CpuWidget() const { return m_pCpuWidget; }

signals:
    void sig_InsertAlarmInfo(long notice);
    void sig_InsertOperateInfo(long notice, QString text);
    // The live stream a live port serves waits for its decode password: its serial and device
    // channel (from the message thread, after the port was found still serving it).
    void sig_DecodePasswordWanted(int port, int streamSerial, int device, int channel);
    void sig_SetAudioVoice(int volume);
    void sig_showTipMessage(QString text);
    void sig_setActiceWnd(int window);

public:
    // The shut-down (see the .cpp); ask = false shuts down without the question.
    void on_closeBtn_clicked(bool restart, bool ask);

public slots:
    void intPageMonitor(bool checked = true);
    void intPlayback(bool checked = true);
    void intPagePersManage(bool checked = true);
    void intPageDevManage(bool checked = true);
    void intPageBusManage(bool checked = true);
    void intPageSysManage(bool checked = true);
    // The remote configuration of a device (0: none chosen yet).
    void intPageRemoteCfg(ulong device = 0);
    void translation(LanguageType type) override;
    void translation();
    void slot_onActiveWnd(int window);
    void slot_setDecVoice(int window, int volume);
    void SavePreview();
    void slot_ShowPlaybackDlg();
    void slot_ChangePage(int page);
    void slot_freshRtMonitor(int window);
    void slot_ShowAlarmLumsel();
    void slot_ShowEmap();
    void slot_showTipMessage(QString text);
    void slot_KeyBtnClick();
    // A tool button that starts and stops a monitor task: checked stops the running task;
    // unchecked offers the scheme's tasks in a menu at the cursor.
    void slot_TourTaskChanged(CMyToolButton *button);
    void slot_MenuTrigger(QAction *action);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The chrome shared with the playback window, on this window's form.
    void BuildFrame();
    void BuildSkin();
    void ApplyRights();
    // Makes the GUI controllers with the window's request sink and connects their signals to
    // the window's operations (MainWidgetLinks.cpp).
    Controllers CreateControllers();
    void ConnectReceivers();
    // Shows a page of the centre area (creating it once); false when the page is not built.
    void ShowCenterPage(MainPage page, QToolButton *button);
    void TakeCenterPage();
    // The status bar's parts: the CPU-usage widget in the window's bottom-right corner and the
    // alarm ticker over the rest of the bar, beside it.
    void PlaceStatusBar();
    void OnDecodeError(const DecodeErrorEvent &error);
    void OnVolume(const VolumeEvent &volume);
    // Keeps an alarm notice and announces it (sig_InsertAlarmInfo). Any thread: the message
    // thread and the alarm handle's.
    void InsertAlarmNotice(const NoticeEvent &alarm);
    // The same for a system-information notice (sig_InsertOperateInfo).
    void InsertOperateNotice(const NoticeEvent &info);
    void CloseAllWork();

    Ui::CMainWidget *m_pUi = nullptr;
    Options m_options;
    CDeviceDirectory m_devices;
    // What the window hands the pages it makes (filled once, in the constructor).
    PageContext m_pageContext;
    // The typed links to the pages the window cannot name (in the context).
    CPageLinks m_pageLinks;
    std::unique_ptr<CPageFrame> m_pFrame;
    QWidget *m_pCurrentSidePage = nullptr;
    QWidget *m_pCurrentCenterPage = nullptr;
    QWidget *m_pEmptyCenter = nullptr; // shown for a page that is not built
    QPointer<QWidget> m_pages[PAGE_KIND_COUNT];
    CTamsin *m_pCpuWidget = nullptr;
    CDisplayWidget *m_pDisplayWidget = nullptr;
    // Set once on the GUI thread before the message thread runs, never cleared while it runs.
    std::atomic<CRTMonitorOption *> m_pSidePanel{nullptr};
    CClientCore m_core;
    bool m_bClosedWork = false;
    int m_nTimeCheckTimer = 0;
    CBackUpControl m_backUp;
    // Made with the controllers; tells the devices through the configuration handle.
    std::unique_ptr<CDeviceTimeCheck> m_timeCheck;
};
