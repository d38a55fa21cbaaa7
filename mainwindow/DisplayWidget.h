#pragma once
// The video area of the live view: a grid of 64 video windows bound to the live window records,
// and what the user does in it (tool buttons, the right-button menu, PTZ with the mouse, zoom
// rectangles, region enlargement, dragging one window onto another) turned into requests to the
// device logic and the live-view handle. It re-opens the videos of devices that come back.
// GUI thread only; the main window's message thread reaches it through queued signals.
#include "LumselTypes.h"
#include "mainwindow/PageRegistry.h"

#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

class CDecodePasswordWaits;
class CLumsel;
class CPlayWndInfo;
class QAction;
class QGridLayout;
class QMenu;

class CDisplayWidget : public QWidget
{
    Q_OBJECT
public:
    // links: the live-view handle, which makes the grid's requests, and the side panel's
    // refresh (empty: nothing is refreshed).
    explicit CDisplayWidget(QWidget *parent = nullptr, const PageContext &links = PageContext());
    ~CDisplayWidget() override;

    CLumsel *Grid() const { return m_pLumsel; }
    // The grid's volume display of the active window.
    void SetVoiceValue(int value);
    bool IsReconnecting() const { return m_reconnectTimer.isActive(); }
    // The path a snapshot of the window is saved to; empty when the window shows no known device.
    static QString SnapshotPath(int window, int *pictureFormat = nullptr);
    // PTZ command code of a mouse direction 1-10; 255 for any other.
    static int PtzCodeOfDirection(int direction);
    // The menu of the last right click (tests pick its actions); null before.
    QMenu *LastMenu() const { return m_pMenu; }

signals:
    // The active window: chosen by the user in the grid, or by the program (slot_setActiveWnd).
    void sig_activeWnd(int window);

public slots:
    void setPageNum(int count);
    void onWndNumberChanged(int count);
    void slot_setActiveWnd(int window);
    void slot_OnWndBtnClicked(int window, Btn_type_EX button);
    void slot_resetWnd(int window);
    void slot_TimerOut();
    void slot_startReconnectTimer();
    void slot_SetWndBtnState(int window, Btn_type_EX button, int state);
    void slot_SetMessage(int window, int kind, QString text);
    void slot_SetWindTitle(int window, int kind, QString text);
    void slot_OnRBtnWnd(int window);
    void slot_OnMenuTriggered(QAction *action);
    void slot_OnPTZSend(int window, int direction, int value);
    void slot_RectanglePoint(int window, QPoint first, QPoint second);
    void slot_ExchangeDisplay(int source, int target);
    void slot_RealRange(int window, QPoint first, QPoint second);
    void slot_DbClickWnd(int window);
    void refreshWndStatus(CPlayWndInfo *info);
    // The stream the live port serves under that serial waits for its decode password: every
    // window that plays it says so (CDecodePasswordWaits) until a password is taken, the stream
    // ends, or the window shows something else.
    void slot_DecodePasswordWanted(int port, int streamSerial);
    // Brings the decode-password prompts in line with what the windows show now: a window
    // shows the prompt exactly while it plays a stream that waits for its password.
    void RefreshPasswordPrompts();

private:
    void FreshRtMonitor(int window);
    // Asks before a video that records is closed; true to go on.
    bool ConfirmStopRecording(int window);
    // The answer to a recording start that did not start every channel, naming those that were
    // not started.
    void ShowRecordResult(int result, const QStringList &notStarted);
    void SetMouseFunction(int window, int mode);
    void ToggleSound(int window);
    // Asks for the decode password of the window's stream and hands it to the device logic
    // (as the alarm pop-up does: CDecodePasswordDlg::AskForStream).
    void AskDecodePassword(int window);
    // A password went to the stream the window shows: no window of it waits any more (it says
    // again when the password is wrong).
    void PasswordGiven(int window);

    CLumsel *m_pLumsel = nullptr;
    QGridLayout *m_pLayout = nullptr;
    QTimer m_reconnectTimer;
    QMenu *m_pMenu = nullptr;
    // The windows that show the decode-password prompt (and offer to take the password).
    QSet<int> m_prompted;
    // The window that made this area; the layout moves the area under another widget.
    std::function<void(int window)> m_freshRtMonitor;
    CRealPlayHandle *m_liveView = nullptr;
    // The live-view handle's streams that wait for their decode password; null once the handle
    // is gone (the device logic ends before the main window's widgets).
    QPointer<CDecodePasswordWaits> m_passwordWaits;
};
