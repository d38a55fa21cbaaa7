#pragma once
// The video-window grid: up to 64 video windows laid out 1, 4, 9, 16, 25, 36 or 64 at a time,
// each with a title, a message line and tool buttons; the active window is framed. In playback
// use each window also shows its progress, speed and volume, and the grid a day time bar.
//
// The window widgets (GetHWND) are the drawing targets of the window players: the OpenGL
// renderer puts its view over them, the QImage renderer hands them its buffer through
// CVideoBufferTarget::SetVideoBuffer. The grid only lays them out and turns the mouse into signals; it never
// copies a picture. Every member is for the GUI thread only.
#include "LumselTypes.h"

#include <QPoint>
#include <QString>
#include <QWidget>

#include <vector>

class CLumselCell;
class CLumselTimeBar;
class QAbstractButton;

class CLumsel : public QWidget
{
    Q_OBJECT
public:
    // count windows (1..64) of the given kind; the first four are shown.
    CLumsel(QWidget *parent, _WND_TYPE type, int count);
    ~CLumsel() override;

    // The language file the grid's own texts come from (they are read through the program's
    // language table, which loads the same file).
    static void SetLanguageFile(const QString &file);
    static QString LanguageFile();

    _WND_TYPE Type() const { return m_type; }
    int Count() const { return int(m_cells.size()); }

    // Window n's video widget (a QWidget and CVideoBufferTarget), the same for the grid's life;
    // null for n outside 0..count-1.
    void *GetHWND(int n) const;
    QWidget *Window(int n) const;
    // The window whose video widget this is; -1 for none.
    int IndexOf(const QWidget *window) const;

    // Shows count windows (0..count-1) in the smallest square split that holds them; ends a
    // single-window enlargement. When the active window is no longer shown, window 0 becomes
    // the active one (sig_activeWnd).
    void SetShowWndNo(int count);
    // Windows shown now (1 while one window is enlarged).
    int ShowWndNo() const;
    bool IsWndShown(int n) const;

    void SetActiveWnd(int n);
    int ActiveWnd() const { return m_active; }
    // Back to the empty look: no picture, no title or message, buttons off, progress and speed
    // cleared, mouse function none.
    void ResetWnd(int n);

    void SetTitle(int n, const QString &text);
    QString Title(int n) const;
    void SetMessage(int n, const QString &text);
    QString Message(int n) const;

    // state 1 on, 0 off, -1 unavailable.
    void SetWndBtnState(int n, Btn_type_EX button, int state);
    int WndBtnState(int n, Btn_type_EX button) const;
    // The tool buttons of the active window take clicks only while enabled (the playback grid's
    // open-file button always does). second is the window's channel flag: kept, not shown.
    void SetToolBtnEnable(bool enabled, bool second);
    bool ToolBtnEnabled() const { return m_toolsEnabled; }

    // 1024 normal, 2048/4096/8192 fast, 512/256/128 slow.
    void SetSpeedInfo(int n, int speed);
    QString SpeedText(int n) const;
    // Volume 0..10 shown for window n, -1 = the active window.
    void SetVoiceValue(int n, int volume);
    int VoiceValue(int n) const;
    // Progress in thousandths (0..1000); ignored while the user drags the window's slider.
    void SetProgressValue(int n, int value);
    int ProgressValue(int n) const;

    // The day shown by the time bar (null: an empty day). The grid keeps the reference.
    void SetTimerPeriod(LumselDayBarPtr bar);
    LumselDayBarPtr TimerPeriod() const;
    // Moves the time bar's slider (ignored while the user drags it).
    void SetTimerSliderPose(short &hour, short &minute, short &second);
    // The time selected on the bar in the first three; the other three are set to 0.
    void GetSelectedTime(short &hour, short &minute, short &second, short &r1, short &r2,
                         short &r3) const;
    void ChangePlaybackViewType(PlaybackViewType type);
    PlaybackViewType ViewType() const { return m_viewType; }

    // Mouse function of window n: -1 reset, 0 none, 1 PTZ by mouse sector, 2 region selection.
    void SetFunctionParam(int n, int mode);
    int FunctionParam(int n) const;

    // Sub-widgets, for the pages' tests and the screenshots.
    QAbstractButton *ToolButton(int n, Btn_type_EX button) const;
    QWidget *Cell(int n) const;
    QWidget *TimeBar() const;

    // Called by the window widgets (GUI thread): the mouse on window n at pos (window pixels).
    void WndMousePress(int n, Qt::MouseButton button, QPoint pos);
    void WndMouseMove(int n, QPoint pos);
    void WndMouseRelease(int n, Qt::MouseButton button, QPoint pos);
    void WndMouseDoubleClick(int n, Qt::MouseButton button, QPoint pos);
    void WndWheel(int n, int delta);
    // Called by the cells.
    void CellButtonClicked(int n, Btn_type_EX button);
    void CellVolumeReleased(int n, int volume);
    void CellProgressReleased(int n, int value);

    // PTZ direction (1 up, 2 down, 3 left, 4 right, 5 up-left, 6 down-left, 7 up-right,
    // 8 down-right) for a point of a window of the given size; 0 in the centre.
    static int PtzSector(QSize size, QPoint pos);

signals:
    // The user selected a window, or the split hid the one that was active.
    void sig_activeWnd(int window);
    void sig_OnWndBtnClick(int window, Btn_type_EX button);
    void sig_OnRightMouseClick(int window);
    // direction 1-10, value 0 start, 1 stop.
    void sig_SendPtzCommand(int window, int direction, int value);
    // The rectangle being drawn in region mode (equal points: none).
    void sig_RectanglePoint(int window, QPoint p1, QPoint p2);
    void sig_ChangeWnd(int source, int target);
    // A region selected in region mode: the press and the release point, in window pixels.
    void sig_SelectRegion(int window, QPoint p1, QPoint p2);
    void sig_wndNumberChanged(int count);
    void sig_VoiceChanged(int window, int volume);
    void sig_DbClickWnd(int window);
    void sig_SliderMoved(int window, int position);
    void sig_TimerSliderdbClicked(int window);
    void sig_TimerSliderReleased(int window);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    enum DragMode { DragNone, DragPending, DragWindow, DragPtz, DragRegion };

    CLumselCell *CellAt(int n) const;
    int WindowAtGridPos(QPoint gridPos) const;
    void Relayout();
    void CreateSplitBar();
    void UpdateSplitBar();
    void ApplyToolVisibility();
    void KeepActiveShown();
    void EnlargeToggle(int n);

    _WND_TYPE m_type;
    std::vector<CLumselCell *> m_cells;
    CLumselTimeBar *m_timeBar = nullptr;
    QWidget *m_splitBar = nullptr; // the live grid's split buttons
    int m_shown = 4;               // the split chosen by SetShowWndNo or restored
    int m_enlarged = -1;           // the window shown alone, -1 none
    int m_active = 0;
    bool m_toolsEnabled = false;
    bool m_toolsSecond = false;
    PlaybackViewType m_viewType = PLAYBACK_VIEW_TIMEBAR;

    DragMode m_drag = DragNone;
    int m_dragWnd = -1;
    QPoint m_dragStart;
    int m_ptzDirection = 0;
    int m_dropTarget = -1;
};
