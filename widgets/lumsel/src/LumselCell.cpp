/*
 * Builds one grid window's widgets according to its type and keeps them in step with what the grid
 * sets. User input goes outward: a tool button click or a slider release calls the grid with this
 * window's index. State comes back through the setters, which store it and then redraw the
 * affected buttons, labels or sliders from the stored values. Live, alarm and playback windows
 * differ in which buttons and sliders exist, so the setters check optional widgets for null and
 * ignore a call that has nothing to act on.
 */
#include "LumselCell.h"

#include "Lumsel.h"
#include "LumselIcons.h"
#include "LumselSlider.h"
#include "LumselWnd.h"

#include "app/InitLanguage.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const int kBar = 18; // title bar height
const int kIcon = 14;

// A value outside the switch gives an empty tip. The stop-record text has no button of its own
// here: ApplyButtonLook puts it on the record button while a live window's recording is on.
QString ButtonTip(Btn_type_EX button)
{
    CInitLanguage *lang = CInitLanguage::GetInstance();
    switch (button) {
    case BTN_CLOSE:
        return lang->Translate(QStringLiteral("Lumsel.Close"));
    case BTN_RECORD:
        return lang->Translate(QStringLiteral("Lumsel.Record"));
    case BTN_STOP_RECORD:
        return lang->Translate(QStringLiteral("Lumsel.Stop record"));
    case BTN_SNAPSHOT:
        return lang->Translate(QStringLiteral("Lumsel.Snapshot"));
    case BTN_SOUND:
        return lang->Translate(QStringLiteral("Lumsel.Sound"));
    case BTN_OPEN_FILE:
        return lang->Translate(QStringLiteral("Lumsel.Open file"));
    case BTN_PAUSE:
        return lang->Translate(QStringLiteral("Lumsel.Pause"));
    case BTN_FAST:
        return lang->Translate(QStringLiteral("Lumsel.Fast"));
    case BTN_SLOW:
        return lang->Translate(QStringLiteral("Lumsel.Slow"));
    }
    return QString();
}

// AddButton indexes this array with the button's enum value, so the entries must stand in enum
// order, and a new button type needs an entry before it can be added to a cell.
const char *kButtonNames[] = {"btnClose",    "btnRecord", "btnStopRecord",
                              "btnSnapshot", "btnSound",  "btnOpenFile",
                              "btnPause",    "btnFast",   "btnSlow"};

} // namespace

CLumselCell::CLumselCell(CLumsel *grid, int index, _WND_TYPE type, QWidget *parent)
    : QWidget(parent), m_grid(grid), m_index(index), m_type(type)
{
    setObjectName(QStringLiteral("lumselCell%1").arg(index));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);

    m_titleBar = new QWidget(this);
    m_titleBar->setObjectName(QStringLiteral("titleBar"));
    m_titleBar->setFixedHeight(kBar);
    auto *bar = new QHBoxLayout(m_titleBar);
    bar->setContentsMargins(4, 0, 1, 0);
    bar->setSpacing(1);
    m_title = new QLabel(m_titleBar);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setMinimumWidth(1);
    // The size hint is ignored and the minimum is one pixel, so a long title can neither widen the
    // window nor push the buttons out.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->addWidget(m_title, 1);
    m_title->installEventFilter(this); // the title is elided to the room the label gets

    switch (type) {
    case WND_TYPE_LIVE:
        AddButton(BTN_RECORD);
        AddButton(BTN_SNAPSHOT);
        AddButton(BTN_SOUND);
        m_volume = new CLumselSlider(10, m_titleBar);
        m_volume->setFixedWidth(44);
        bar->addWidget(m_volume);
        AddButton(BTN_CLOSE);
        break;
    case WND_TYPE_ALARM:
        AddButton(BTN_CLOSE);
        break;
    case WND_TYPE_PLAYBACK:
        AddButton(BTN_OPEN_FILE);
        AddButton(BTN_PAUSE);
        AddButton(BTN_SLOW);
        AddButton(BTN_FAST);
        AddButton(BTN_RECORD);
        AddButton(BTN_SNAPSHOT);
        AddButton(BTN_SOUND);
        AddButton(BTN_CLOSE);
        break;
    }
    // The buttons sit in a map keyed by enum value, so they enter the bar in enum order, not in
    // the order of the AddButton calls above.
    for (auto &b : m_buttons)
        bar->addWidget(b.second);
    if (type == WND_TYPE_LIVE) {
        // Volume sits right after the sound button.
        bar->removeWidget(m_volume);
        // The slider went in before the buttons, so it is taken out first and the sound button's
        // index is read afterwards; that index is then already the final one. Close is re-added
        // last to end up at the right edge.
        bar->insertWidget(bar->indexOf(m_buttons[BTN_SOUND]) + 1, m_volume);
        bar->removeWidget(m_buttons[BTN_CLOSE]);
        bar->addWidget(m_buttons[BTN_CLOSE]);
    }
    layout->addWidget(m_titleBar);

    m_wnd = new CLumselWnd(grid, index, this);
    // The video widget's own size wishes are ignored, so it takes just the room the layout leaves
    // over.
    m_wnd->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    layout->addWidget(m_wnd, 1);

    if (type == WND_TYPE_PLAYBACK) {
        m_bottomBar = new QWidget(this);
        m_bottomBar->setObjectName(QStringLiteral("bottomBar"));
        m_bottomBar->setFixedHeight(kBar);
        auto *bottom = new QHBoxLayout(m_bottomBar);
        bottom->setContentsMargins(4, 0, 4, 0);
        bottom->setSpacing(6);
        m_progress = new CLumselSlider(1000, m_bottomBar);
        m_progress->setObjectName(QStringLiteral("progress"));
        bottom->addWidget(m_progress, 1);
        m_speed = new QLabel(m_bottomBar);
        m_speed->setObjectName(QStringLiteral("speed"));
        m_speed->setMinimumWidth(34);
        m_speed->setAlignment(Qt::AlignCenter);
        bottom->addWidget(m_speed);
        m_volume = new CLumselSlider(10, m_bottomBar);
        m_volume->setFixedWidth(50);
        bottom->addWidget(m_volume);
        layout->addWidget(m_bottomBar);
        // The slider signals on the user's release and not from SetValue, so positions the grid
        // sets do not come back to it as requests.
        connect(m_progress, &CLumselSlider::sig_released, this,
                [this](int value) { m_grid->CellProgressReleased(m_index, value); });
    }
    if (m_volume) {
        m_volume->setObjectName(QStringLiteral("volume"));
        m_volume->setToolTip(
            CInitLanguage::GetInstance()->Translate(QStringLiteral("Lumsel.Volume")));
        connect(m_volume, &CLumselSlider::sig_released, this,
                [this](int value) { m_grid->CellVolumeReleased(m_index, value); });
    }
    // This must follow the creation of the buttons and the volume slider, because it walks both.
    // An alarm window shows its close button from the start; the other types start with their
    // title bar tools hidden.
    SetToolsVisible(type == WND_TYPE_ALARM);
}

// Creates the button and records it as off, but does not place it: the constructor adds it to the
// title bar layout afterwards.
void CLumselCell::AddButton(Btn_type_EX button)
{
    auto *b = new QToolButton(m_titleBar);
    b->setObjectName(QLatin1String(kButtonNames[button]));
    b->setAutoRaise(true);
    b->setCheckable(true);
    b->setFocusPolicy(Qt::NoFocus);
    // The picture is made at 28 pixels and shown at 14, which leaves full detail for a screen with
    // a pixel ratio of 2.
    b->setIcon(LumselButtonIcon(button, kIcon * 2));
    b->setIconSize(QSize(kIcon, kIcon));
    b->setFixedSize(kBar, kBar);
    b->setToolTip(ButtonTip(button));
    connect(b, &QToolButton::clicked, this, [this, button]() {
        // The button shows what the page last set, not what the click toggled.
        ApplyButtonLook(button);
        m_grid->CellButtonClicked(m_index, button);
    });
    m_buttons[button] = b;
    m_states[button] = LUMSEL_BTN_OFF;
}

QToolButton *CLumselCell::Button(Btn_type_EX button) const
{
    auto it = m_buttons.find(button);
    return it == m_buttons.end() ? nullptr : it->second;
}

// Derives checked, enabled, tip and visibility from the stored state, the window type and the
// tools flag. Call it after changing any of these; a button this window lacks is skipped.
void CLumselCell::ApplyButtonLook(Btn_type_EX button)
{
    QToolButton *b = Button(button);
    if (!b)
        return;
    const int state = ButtonState(button);
    b->setChecked(state == LUMSEL_BTN_ON);
    // A live window's button that is on stays enabled whichever window is active: it shows its
    // window's state (not a grey "off"), and its click picks that window first.
    const bool alwaysOn = m_type == WND_TYPE_ALARM || button == BTN_OPEN_FILE ||
                          (m_type == WND_TYPE_LIVE && state == LUMSEL_BTN_ON);
    // Unavailable beats every exception. With tools disabled, a live window's running record
    // button stays clickable while its idle snapshot button turns grey.
    b->setEnabled(state != LUMSEL_BTN_UNAVAILABLE && (m_toolsEnabled || alwaysOn));
    if (m_type == WND_TYPE_LIVE && button == BTN_RECORD)
        b->setToolTip(ButtonTip(state == LUMSEL_BTN_ON ? BTN_STOP_RECORD : BTN_RECORD));
    ApplyButtonVisibility(button);
}

// The active window shows all its tool buttons. Every other live window shows those that are
// on (its recording, its sound), pressed: each window shows its own state, not only the one
// whose button was clicked.
void CLumselCell::ApplyButtonVisibility(Btn_type_EX button)
{
    QToolButton *b = Button(button);
    if (!b)
        return;
    // In a live window with hidden tools, a sound button that is on stays visible and one that is
    // off disappears. Playback buttons get no such exception.
    const bool on = m_type == WND_TYPE_LIVE && ButtonState(button) == LUMSEL_BTN_ON;
    b->setVisible(m_toolsShown || on);
}

// The state is clamped to -1..1, so 5 is stored as 1. It is kept even for a button this window
// does not have, and ButtonState then returns it.
void CLumselCell::SetButtonState(Btn_type_EX button, int state)
{
    m_states[button] = qBound(-1, state, 1);
    ApplyButtonLook(button);
}

int CLumselCell::ButtonState(Btn_type_EX button) const
{
    auto it = m_states.find(button);
    return it == m_states.end() ? LUMSEL_BTN_OFF : it->second;
}

void CLumselCell::SetToolsVisible(bool visible)
{
    m_toolsShown = visible;
    for (auto &b : m_buttons)
        ApplyButtonVisibility(Btn_type_EX(b.first));
    // A playback window's volume slider lives in the bottom bar, so it does not follow the title
    // bar tools.
    if (m_volume && m_type == WND_TYPE_LIVE)
        m_volume->setVisible(visible);
}

void CLumselCell::SetToolsEnabled(bool enabled)
{
    m_toolsEnabled = enabled;
    for (auto &b : m_buttons)
        ApplyButtonLook(Btn_type_EX(b.first));
    if (m_volume)
        m_volume->setEnabled(enabled);
}

// Changes the painting alone. Tool visibility and enabling are separate calls that the caller has
// to make.
void CLumselCell::SetActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    update();
}

void CLumselCell::SetDropTarget(bool target)
{
    if (m_dropTarget == target)
        return;
    m_dropTarget = target;
    update();
}

// The full text is kept apart from the label, which holds the shortened form, so the title can
// grow back when the window widens.
void CLumselCell::SetTitle(const QString &text)
{
    m_titleText = text;
    m_title->setToolTip(text);
    ElideTitle();
}

void CLumselCell::ElideTitle()
{
    const int room = qMax(0, m_title->width());
    m_title->setText(m_title->fontMetrics().elidedText(m_titleText, Qt::ElideRight, room));
}

void CLumselCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    ElideTitle();
}

// The label can change width while the cell does not, for instance when tool buttons appear or
// hide, so resizeEvent alone would leave a stale title. Setting the text here does not start a
// loop, since the label's width does not depend on its text.
bool CLumselCell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_title && event->type() == QEvent::Resize)
        ElideTitle();
    return QWidget::eventFilter(watched, event);
}

// A speed of 1024 is normal: 2048 shows 2X, 1024 shows 1X and 256 shows 1/4X. Zero or a negative
// speed blanks the label, and the first test keeps zero away from the second division.
void CLumselCell::SetSpeed(int speed)
{
    if (!m_speed)
        return;
    QString text;
    if (speed >= 1024)
        text = QStringLiteral("%1X").arg(speed / 1024);
    else if (speed > 0)
        text = QStringLiteral("1/%1X").arg(1024 / speed);
    m_speed->setText(text);
}

QString CLumselCell::SpeedText() const
{
    return m_speed ? m_speed->text() : QString();
}

void CLumselCell::SetVolume(int volume)
{
    if (m_volume)
        m_volume->SetValue(volume);
}

int CLumselCell::Volume() const
{
    return m_volume ? m_volume->Value() : 0;
}

void CLumselCell::SetProgress(int value)
{
    if (m_progress)
        m_progress->SetValue(value);
}

int CLumselCell::Progress() const
{
    return m_progress ? m_progress->Value() : 0;
}

// Hides the progress slider alone; the speed label and volume slider stay in the bottom bar.
void CLumselCell::ShowProgress(bool show)
{
    if (m_progress)
        m_progress->setVisible(show);
}

// Returns the window to its empty look. The volume, the active mark and the tools flags keep their
// values, as they are not touched here.
void CLumselCell::Reset()
{
    m_wnd->ClearPicture();
    m_wnd->SetMessage(QString());
    m_wnd->ShowSelection(QRect());
    SetTitle(QString());
    for (auto &s : m_states)
        s.second = LUMSEL_BTN_OFF;
    // This runs after the states are cleared because ApplyButtonLook reads them.
    for (auto &b : m_buttons)
        ApplyButtonLook(Btn_type_EX(b.first));
    SetProgress(0);
    if (m_speed)
        m_speed->clear();
    m_function = LUMSEL_FUNC_NONE;
}

void CLumselCell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor back(24, 27, 32);
    p.fillRect(rect(), back);
    // The band uses the layout's 2 pixel margin and the bar height, so it lies exactly behind the
    // title bar; change them together.
    if (m_active)
        p.fillRect(QRect(2, 2, width() - 4, kBar), QColor(36, 58, 80));
    else
        p.fillRect(QRect(2, 2, width() - 4, kBar), QColor(34, 38, 45));
    QColor frame = QColor(58, 63, 72);
    int pen = 1;
    // The drag highlight is tested first, so it wins over the active frame when both apply.
    if (m_dropTarget) {
        frame = QColor(255, 196, 64);
        pen = 2;
    } else if (m_active) {
        frame = QColor(58, 160, 235);
        pen = 2;
    }
    p.setPen(QPen(frame, pen));
    p.setBrush(Qt::NoBrush);
    const qreal half = pen / 2.0;
    // The rectangle is inset by half the pen so the stroke stays inside the widget. At width 100
    // with pen 2 it runs from 1 to 99 and the stroke covers 0 to 100, within the margin the child
    // widgets leave free.
    p.drawRect(QRectF(half, half, width() - pen, height() - pen));
}
