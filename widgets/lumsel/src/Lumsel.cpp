/*
 * Lays video cells out in a square grid and turns the mouse on them into signals for the page.
 * Relayout is the one place that positions cells and bars; it follows the enlarged window if there
 * is one and the chosen split otherwise, so a change to either must be followed by a call to it.
 * The per-window setters look their cell up with CellAt and do nothing for an index out of range.
 * A left press ties a drag state to one window, and moves and the release act only for that
 * window.
 */
#include "Lumsel.h"

#include "LumselCell.h"
#include "LumselTimeBar.h"
#include "LumselWnd.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QApplication>
#include <QPainter>
#include <QToolButton>
#include <QtMath>

namespace {

const int kMaxWindows = 64;
// Pixels between neighbouring cells, and between the cells and the time bar.
const int kGap = 2;

// The path lives in a function static, so it is constructed on first use and can be set before any
// grid exists.
QString &LanguageFilePath()
{
    static QString path;
    return path;
}

// The smallest k whose square holds the windows: 4 gives 2, 5 to 9 give 3, 10 gives 4.
int Side(int shown)
{
    int k = 1;
    while (k * k < shown)
        ++k;
    return k;
}

} // namespace

CLumsel::CLumsel(QWidget *parent, _WND_TYPE type, int count) : QWidget(parent), m_type(type)
{
    // Registered by name so that sig_OnWndBtnClick can also pass its button through a queued
    // connection.
    qRegisterMetaType<Btn_type_EX>("Btn_type_EX");
    // The pages bind every video window by its native handle (winId). Without this, that would
    // also make every title bar, slider and label beside a video window a native window of its
    // own: more windows for the system to manage and, once a window shows OpenGL pictures, raster
    // windows that the OpenGL composition cannot draw into.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    setObjectName(QStringLiteral("lumsel"));
    // One style sheet for every window (one per button would be parsed 64 times over).
    setStyleSheet(QStringLiteral(
        "QLabel#title{color:#d8dce4;font-size:11px;}"
        "QLabel#speed{color:#9ad0ff;font-size:11px;}"
        "QLabel#message{color:#ffd070;background:rgba(0,0,0,150);border-radius:3px;padding:2px "
        "6px;}"
        "QToolButton{border:none;border-radius:2px;padding:1px;background:transparent;}"
        "QToolButton:hover{background:#3c4350;}"
        "QToolButton:pressed{background:#2a6fa8;}"
        // A button that is on (sound, a recording) shows it plainly on either title bar.
        "QToolButton:checked{background:#2f6fb0;border:1px solid #8fbceb;}"
        "QToolButton#btnRecord:checked{background:#6e2228;border:1px solid #ff8a80;}"));
    // Clamped before the cells are made, since Count() and every index check follow from the
    // number created here.
    count = qBound(1, count, kMaxWindows);
    m_cells.reserve(count);
    for (int i = 0; i < count; ++i)
        m_cells.push_back(new CLumselCell(this, i, type, this));
    if (type == WND_TYPE_PLAYBACK) {
        m_timeBar = new CLumselTimeBar(this);
        // The position is dropped and the active window reported instead; a receiver reads the
        // time with GetSelectedTime.
        connect(m_timeBar, &CLumselTimeBar::sig_released, this,
                [this](int) { emit sig_TimerSliderReleased(m_active); });
        connect(m_timeBar, &CLumselTimeBar::sig_doubleClicked, this,
                [this](int) { emit sig_TimerSliderdbClicked(m_active); });
    }
    // The live grid's buttons start disabled until a window plays; the others take clicks
    // (their pages ignore buttons of idle windows).
    m_toolsEnabled = type != WND_TYPE_LIVE;
    for (CLumselCell *cell : m_cells)
        cell->SetToolsEnabled(m_toolsEnabled);
    m_shown = qMin(4, count);
    if (type == WND_TYPE_LIVE)
        CreateSplitBar();
    // Called for every kind of grid, because it also tells the cells to hide their progress. It
    // lays out the grid, so the bars and m_shown must be set before it.
    ChangePlaybackViewType(PLAYBACK_VIEW_TIMEBAR);
    SetActiveWnd(0);
    Relayout();
}

// The cells and bars are child widgets, which the QWidget destructor deletes.
CLumsel::~CLumsel() = default;

void CLumsel::SetLanguageFile(const QString &file)
{
    LanguageFilePath() = file;
}

QString CLumsel::LanguageFile()
{
    return LanguageFilePath();
}

// The index check the per-window calls rely on: null for anything outside 0..Count()-1.
CLumselCell *CLumsel::CellAt(int n) const
{
    return n >= 0 && n < Count() ? m_cells[size_t(n)] : nullptr;
}

void *CLumsel::GetHWND(int n) const
{
    // The address stored is that of the QWidget. A user must cast it back to QWidget first;
    // casting straight to another base of the video widget could give a wrong address.
    return Window(n);
}

QWidget *CLumsel::Window(int n) const
{
    CLumselCell *cell = CellAt(n);
    return cell ? cell->Wnd() : nullptr;
}

int CLumsel::IndexOf(const QWidget *window) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_cells[size_t(i)]->Wnd() == window)
            return i;
    return -1;
}

QWidget *CLumsel::Cell(int n) const
{
    return CellAt(n);
}

QWidget *CLumsel::TimeBar() const
{
    return m_timeBar;
}

QAbstractButton *CLumsel::ToolButton(int n, Btn_type_EX button) const
{
    CLumselCell *cell = CellAt(n);
    return cell ? cell->Button(button) : nullptr;
}

// ---- layout ----------------------------------------------------------------------------------

void CLumsel::SetShowWndNo(int count)
{
    // Both values must be set before Relayout reads them. No sig_wndNumberChanged is sent from
    // here, so a page that calls this does not hear its own change back.
    m_shown = qBound(1, count, Count());
    m_enlarged = -1;
    Relayout();
    KeepActiveShown();
}

// A split that hides the active window makes the first window shown the active one: what the
// pages act on (the PTZ panel, the tools) is always a window the operator sees.
void CLumsel::KeepActiveShown()
{
    if (IsWndShown(m_active))
        return;
    // Window 0 is a sure choice: the caller has just ended the enlargement, and at least one
    // window is shown.
    SetActiveWnd(0);
    emit sig_activeWnd(0);
}

// The live grid's split bar: the user picks how many windows are shown (square splits up to the
// grid's count); the page hears of it through sig_wndNumberChanged.
void CLumsel::CreateSplitBar()
{
    m_splitBar = new QWidget(this);
    m_splitBar->setObjectName(QStringLiteral("splitBar"));
    auto *layout = new QHBoxLayout(m_splitBar);
    layout->setContentsMargins(0, 2, 2, 0);
    layout->setSpacing(2);
    layout->addStretch(1);
    // Only full squares within the count get a button: 64 windows give 1, 4, 9 and so on up to 64,
    // while 10 windows stop at 9.
    for (int side = 1; side * side <= Count(); ++side) {
        const int n = side * side;
        auto *button = new QToolButton(m_splitBar);
        button->setObjectName(QStringLiteral("split%1").arg(n));
        button->setText(QString::number(n));
        button->setCheckable(true);
        button->setFixedSize(26, 18);
        button->setStyleSheet(
            QStringLiteral("QToolButton{color:#d8dce4;background:#2d343d;border:1px solid #3d4652;}"
                           "QToolButton:checked{background:#2f6fb0;border-color:#4f8fd0;}"));
        // A click toggles the button by itself, so clicking the split already in use would leave
        // it unchecked. SetShowWndNo puts the marks right again through Relayout and
        // UpdateSplitBar.
        connect(button, &QToolButton::clicked, this, [this, n] {
            SetShowWndNo(n);
            emit sig_wndNumberChanged(n);
        });
        layout->addWidget(button);
    }
}

void CLumsel::UpdateSplitBar()
{
    if (!m_splitBar)
        return;
    const int shown = ShowWndNo();
    // A split that is not a full square, such as 5, leaves every button unchecked. While a window
    // is enlarged, button 1 is the checked one.
    for (QToolButton *button : m_splitBar->findChildren<QToolButton *>())
        button->setChecked(button->text().toInt() == shown);
}

int CLumsel::ShowWndNo() const
{
    return m_enlarged >= 0 ? 1 : m_shown;
}

bool CLumsel::IsWndShown(int n) const
{
    if (n < 0 || n >= Count())
        return false;
    // An enlarged window hides all others, whatever the split; otherwise the shown windows are the
    // first m_shown.
    return m_enlarged >= 0 ? n == m_enlarged : n < m_shown;
}

// Takes the height of the bars off the bottom of the area, then divides the rest into k by k
// slots. Cells beyond the shown ones are hidden, and slots left over stay as painted background.
void CLumsel::Relayout()
{
    QRect area = rect();
    if (m_timeBar) {
        const bool bar = m_viewType == PLAYBACK_VIEW_TIMEBAR;
        m_timeBar->setVisible(bar);
        if (bar) {
            const int h = m_timeBar->height();
            m_timeBar->setGeometry(0, height() - h, width(), h);
            area.setBottom(area.bottom() - h - kGap);
        }
    }
    if (m_splitBar) {
        const int h = 20;
        m_splitBar->setGeometry(0, height() - h, width(), h);
        area.setBottom(area.bottom() - h);
        UpdateSplitBar();
    }
    const int shown = ShowWndNo();
    const int k = Side(shown);
    // The gaps come off before the division. With a width of 1001 and k = 3, cw is (1001 - 4) / 3
    // = 332, the columns start at 0, 334 and 668, and the last one is 1001 - 668 = 333 wide.
    const int cw = qMax(1, (area.width() - (k - 1) * kGap) / k);
    const int ch = qMax(1, (area.height() - (k - 1) * kGap) / k);
    // The last column and row take what the division leaves over.
    int slot = 0;
    for (int i = 0; i < Count(); ++i) {
        CLumselCell *cell = m_cells[size_t(i)];
        if (!IsWndShown(i)) {
            cell->hide();
            continue;
        }
        // Slots count shown windows, not window numbers: when window 7 is enlarged it takes slot 0
        // of a 1 by 1 split and fills the area.
        const int row = slot / k, col = slot % k;
        ++slot;
        const int x = area.left() + col * (cw + kGap);
        const int y = area.top() + row * (ch + kGap);
        // QRect::right() is the last pixel inside the rectangle, so the far edge is one more; the
        // same holds for bottom().
        const int w = col == k - 1 ? area.right() + 1 - x : cw;
        const int h = row == k - 1 ? area.bottom() + 1 - y : ch;
        cell->setGeometry(x, y, w, h);
        cell->show();
    }
}

void CLumsel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Relayout();
}

void CLumsel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(12, 14, 17));
}

// m_shown is left alone while a window is enlarged, so the next toggle can return to the same
// split; n does not matter then. With a split of 1 there is nothing to enlarge and no signal is
// sent.
void CLumsel::EnlargeToggle(int n)
{
    if (m_enlarged >= 0) {
        m_enlarged = -1;
        Relayout();
        emit sig_wndNumberChanged(m_shown);
    } else if (m_shown > 1) {
        m_enlarged = n;
        Relayout();
        emit sig_wndNumberChanged(1);
    }
}

// ---- windows ---------------------------------------------------------------------------------

void CLumsel::SetActiveWnd(int n)
{
    // An index out of range keeps the present active window. No signal is sent from here; the
    // mouse and button handlers and KeepActiveShown emit sig_activeWnd themselves.
    if (!CellAt(n))
        return;
    m_active = n;
    for (int i = 0; i < Count(); ++i)
        m_cells[size_t(i)]->SetActive(i == n);
    ApplyToolVisibility();
}

void CLumsel::ApplyToolVisibility()
{
    // Alarm windows all keep their tool buttons, active or not.
    if (m_type == WND_TYPE_ALARM)
        return;
    for (int i = 0; i < Count(); ++i)
        m_cells[size_t(i)]->SetToolsVisible(i == m_active);
}

void CLumsel::ResetWnd(int n)
{
    if (CLumselCell *cell = CellAt(n))
        cell->Reset();
}

void CLumsel::SetTitle(int n, const QString &text)
{
    if (CLumselCell *cell = CellAt(n))
        cell->SetTitle(text);
}

QString CLumsel::Title(int n) const
{
    CLumselCell *cell = CellAt(n);
    return cell ? cell->Title() : QString();
}

void CLumsel::SetMessage(int n, const QString &text)
{
    if (CLumselCell *cell = CellAt(n))
        cell->Wnd()->SetMessage(text);
}

QString CLumsel::Message(int n) const
{
    CLumselCell *cell = CellAt(n);
    return cell ? cell->Wnd()->Message() : QString();
}

void CLumsel::SetWndBtnState(int n, Btn_type_EX button, int state)
{
    if (CLumselCell *cell = CellAt(n))
        cell->SetButtonState(button, state);
}

int CLumsel::WndBtnState(int n, Btn_type_EX button) const
{
    CLumselCell *cell = CellAt(n);
    return cell ? cell->ButtonState(button) : LUMSEL_BTN_OFF;
}

void CLumsel::SetToolBtnEnable(bool enabled, bool second)
{
    m_toolsEnabled = enabled;
    m_toolsSecond = second;
    // Every cell is told, not just the active one, so a later change of the active window only has
    // to switch visibility.
    for (CLumselCell *cell : m_cells)
        cell->SetToolsEnabled(enabled);
}

void CLumsel::SetSpeedInfo(int n, int speed)
{
    if (CLumselCell *cell = CellAt(n))
        cell->SetSpeed(speed);
}

QString CLumsel::SpeedText(int n) const
{
    CLumselCell *cell = CellAt(n);
    return cell ? cell->SpeedText() : QString();
}

void CLumsel::SetVoiceValue(int n, int volume)
{
    // Resolved before the lookup, because CellAt would reject -1; VoiceValue does the same.
    if (n < 0)
        n = m_active;
    if (CLumselCell *cell = CellAt(n))
        cell->SetVolume(volume);
}

int CLumsel::VoiceValue(int n) const
{
    CLumselCell *cell = CellAt(n < 0 ? m_active : n);
    return cell ? cell->Volume() : 0;
}

void CLumsel::SetProgressValue(int n, int value)
{
    if (CLumselCell *cell = CellAt(n))
        cell->SetProgress(value);
}

int CLumsel::ProgressValue(int n) const
{
    CLumselCell *cell = CellAt(n);
    return cell ? cell->Progress() : 0;
}

// ---- time bar --------------------------------------------------------------------------------

void CLumsel::SetTimerPeriod(LumselDayBarPtr bar)
{
    if (m_timeBar)
        m_timeBar->SetDay(std::move(bar));
}

LumselDayBarPtr CLumsel::TimerPeriod() const
{
    return m_timeBar ? m_timeBar->Day() : LumselDayBarPtr();
}

void CLumsel::SetTimerSliderPose(short &hour, short &minute, short &second)
{
    if (!m_timeBar)
        return;
    // A time with one bad part is ignored as a whole, and the slider stays where it was.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return;
    // Seconds since midnight: 13:30:05 becomes 46800 + 1800 + 5 = 48605. The shorts are promoted
    // to int, so the product does not overflow.
    m_timeBar->SetPosition(hour * 3600 + minute * 60 + second);
}

void CLumsel::GetSelectedTime(short &hour, short &minute, short &second, short &r1, short &r2,
                              short &r3) const
{
    // The reverse of SetTimerSliderPose: 48605 gives 13, then 810 % 60 = 30, then 5. A grid
    // without a time bar reports 00:00:00.
    const int pos = m_timeBar ? m_timeBar->Position() : 0;
    hour = short(pos / 3600);
    minute = short(pos / 60 % 60);
    second = short(pos % 60);
    r1 = r2 = r3 = 0;
}

void CLumsel::ChangePlaybackViewType(PlaybackViewType type)
{
    m_viewType = type;
    for (CLumselCell *cell : m_cells)
        cell->ShowProgress(type == PLAYBACK_VIEW_PROGRESS);
    Relayout();
}

// ---- mouse -----------------------------------------------------------------------------------

void CLumsel::SetFunctionParam(int n, int mode)
{
    CLumselCell *cell = CellAt(n);
    if (!cell)
        return;
    cell->SetFunctionParam(mode < 0 ? LUMSEL_FUNC_NONE : qMin(mode, int(LUMSEL_FUNC_REGION)));
    // Takes away a rectangle that region mode may have left on the picture.
    cell->Wnd()->ShowSelection(QRect());
    cell->Wnd()->setCursor(mode == LUMSEL_FUNC_PTZ || mode == LUMSEL_FUNC_REGION ? Qt::CrossCursor
                                                                                 : Qt::ArrowCursor);
    if (m_dragWnd == n)
        m_drag = DragNone;
}

int CLumsel::FunctionParam(int n) const
{
    CLumselCell *cell = CellAt(n);
    return cell ? cell->FunctionParam() : LUMSEL_FUNC_NONE;
}

// Splits the window into thirds both ways and looks the direction up by row and column. In a 640
// by 480 window the point (600, 100) gives column 1800 / 640 = 2 and row 300 / 480 = 0, so 7,
// up-right. The bounds give points outside the window the nearest edge sector.
int CLumsel::PtzSector(QSize size, QPoint pos)
{
    if (size.width() <= 0 || size.height() <= 0)
        return 0;
    const int col = qBound(0, pos.x() * 3 / size.width(), 2);
    const int row = qBound(0, pos.y() * 3 / size.height(), 2);
    static const int kDirections[3][3] = {{5, 1, 7}, {3, 0, 4}, {6, 2, 8}};
    return kDirections[row][col];
}

int CLumsel::WindowAtGridPos(QPoint gridPos) const
{
    for (int i = 0; i < Count(); ++i) {
        CLumselCell *cell = m_cells[size_t(i)];
        // A hidden cell keeps its old geometry, so without the IsWndShown test it could be found
        // under a visible one. Gaps, bars and points outside the grid give -1.
        if (IsWndShown(i) && cell->geometry().contains(gridPos))
            return i;
    }
    return -1;
}

void CLumsel::WndMousePress(int n, Qt::MouseButton button, QPoint pos)
{
    CLumselCell *cell = CellAt(n);
    if (!cell)
        return;
    // The window becomes active before the button is looked at, so a page handling a right click
    // already has the right window selected. The signal is sent on every press, even when the
    // window was active before.
    SetActiveWnd(n);
    emit sig_activeWnd(n);
    if (button == Qt::RightButton) {
        emit sig_OnRightMouseClick(n);
        return;
    }
    if (button != Qt::LeftButton)
        return;
    // Moves and releases are accepted only from this window until the release clears it.
    m_dragWnd = n;
    m_dragStart = pos;
    switch (cell->FunctionParam()) {
    case LUMSEL_FUNC_PTZ:
        m_ptzDirection = PtzSector(cell->Wnd()->size(), pos);
        // The centre sector is 0: no command is sent and no drag starts, so the release sends no
        // stop either.
        m_drag = m_ptzDirection ? DragPtz : DragNone;
        if (m_ptzDirection)
            emit sig_SendPtzCommand(n, m_ptzDirection, 0);
        break;
    case LUMSEL_FUNC_REGION:
        m_drag = DragRegion;
        break;
    default:
        // It is not yet known whether this is a click or a drag; the first move far enough away
        // decides.
        m_drag = DragPending;
        break;
    }
}

void CLumsel::WndMouseMove(int n, QPoint pos)
{
    CLumselCell *cell = CellAt(n);
    if (!cell || n != m_dragWnd)
        return;
    switch (m_drag) {
    case DragPending:
        // Measured from the press point, so a slightly shaky click does not turn into a window
        // drag.
        if ((pos - m_dragStart).manhattanLength() < QApplication::startDragDistance())
            return;
        m_drag = DragWindow;
        cell->Wnd()->setCursor(Qt::ClosedHandCursor);
        // The move that starts the drag also marks the target under the mouse.
        Q_FALLTHROUGH();
    case DragWindow: {
        // pos is relative to the pressed video widget and can lie outside it, since Qt keeps
        // sending moves to the widget that was pressed. Cell geometry is in grid coordinates,
        // hence the mapping.
        const int target = WindowAtGridPos(cell->Wnd()->mapTo(this, pos));
        // The window being dragged is no target for itself.
        const int shownTarget = target == n ? -1 : target;
        // The marks change only when the target does. CellAt returns null for -1, which covers
        // moving from or to no target.
        if (shownTarget != m_dropTarget) {
            if (CLumselCell *old = CellAt(m_dropTarget))
                old->SetDropTarget(false);
            if (CLumselCell *now = CellAt(shownTarget))
                now->SetDropTarget(true);
            m_dropTarget = shownTarget;
        }
        break;
    }
    case DragRegion: {
        // Held within the picture: for a width of 640, x stays in 0..639 even when the mouse
        // leaves the window.
        const QPoint p2(qBound(0, pos.x(), cell->Wnd()->width() - 1),
                        qBound(0, pos.y(), cell->Wnd()->height() - 1));
        // normalized() is for the drawing only; the signal keeps the press point first, whichever
        // way the user drags.
        cell->Wnd()->ShowSelection(QRect(m_dragStart, p2).normalized());
        emit sig_RectanglePoint(n, m_dragStart, p2);
        break;
    }
    default:
        break;
    }
}

void CLumsel::WndMouseRelease(int n, Qt::MouseButton button, QPoint pos)
{
    CLumselCell *cell = CellAt(n);
    if (!cell || button != Qt::LeftButton || n != m_dragWnd) {
        return;
    }
    // The state is copied and cleared before any signal goes out, so a slot that calls back into
    // the grid finds no drag under way.
    const DragMode mode = m_drag;
    m_drag = DragNone;
    m_dragWnd = -1;
    switch (mode) {
    case DragPtz:
        // The stop carries the direction sent at the start, even if the mouse has since moved into
        // another sector.
        emit sig_SendPtzCommand(n, m_ptzDirection, 1);
        m_ptzDirection = 0;
        break;
    case DragRegion: {
        const QPoint p2(qBound(0, pos.x(), cell->Wnd()->width() - 1),
                        qBound(0, pos.y(), cell->Wnd()->height() - 1));
        cell->Wnd()->ShowSelection(QRect());
        // Equal points take the drawn rectangle away again.
        emit sig_RectanglePoint(n, m_dragStart, m_dragStart);
        // A click without movement selects no region.
        if (p2 != m_dragStart)
            emit sig_SelectRegion(n, m_dragStart, p2);
        break;
    }
    case DragWindow: {
        cell->Wnd()->setCursor(Qt::ArrowCursor);
        if (CLumselCell *old = CellAt(m_dropTarget))
            old->SetDropTarget(false);
        m_dropTarget = -1;
        // The target is worked out again from the release point, not taken from the last move. The
        // grid only reports source and target; its cells stay where they are.
        const int target = WindowAtGridPos(cell->Wnd()->mapTo(this, pos));
        if (target >= 0 && target != n)
            emit sig_ChangeWnd(n, target);
        break;
    }
    default:
        break;
    }
}

void CLumsel::WndMouseDoubleClick(int n, Qt::MouseButton button, QPoint)
{
    CLumselCell *cell = CellAt(n);
    if (!cell || button != Qt::LeftButton)
        return;
    // The press that opened the double click may have started a PTZ move: it ends with the
    // release that follows.
    emit sig_DbClickWnd(n);
    // With a mouse function set, quick repeated clicks belong to that function and must not change
    // the layout.
    if (cell->FunctionParam() == LUMSEL_FUNC_NONE)
        EnlargeToggle(n);
}

void CLumsel::WndWheel(int n, int delta)
{
    CLumselCell *cell = CellAt(n);
    if (!cell || delta == 0 || cell->FunctionParam() != LUMSEL_FUNC_PTZ)
        return;
    // The wheel uses directions beyond the eight of PtzSector. It has no release to end a
    // movement, so the stop follows the start at once.
    const int direction = delta > 0 ? 9 : 10;
    emit sig_SendPtzCommand(n, direction, 0);
    emit sig_SendPtzCommand(n, direction, 1);
}

void CLumsel::CellButtonClicked(int n, Btn_type_EX button)
{
    CLumselCell *cell = CellAt(n);
    if (!cell)
        return;
    // Unlike a mouse press, a button click reports the active window only when it changes, and
    // does so before the click itself is reported.
    if (n != m_active) {
        SetActiveWnd(n);
        emit sig_activeWnd(n);
    }
    // In the live view the record button stops recording while it shows recording.
    if (m_type == WND_TYPE_LIVE && button == BTN_RECORD &&
        cell->ButtonState(BTN_RECORD) == LUMSEL_BTN_ON)
        button = BTN_STOP_RECORD;
    emit sig_OnWndBtnClick(n, button);
}

void CLumsel::CellVolumeReleased(int n, int volume)
{
    // Passed on with its window number; the active window does not change, unlike after a button
    // click.
    emit sig_VoiceChanged(n, volume);
}

void CLumsel::CellProgressReleased(int n, int value)
{
    emit sig_SliderMoved(n, value);
}
