/*
 * Builds the PTZ panel and turns its clicks into camera commands. The constructor lays out the
 * widgets, gives the buttons their command numbers and then creates the two set-up dialogs, whose
 * clicks enter the same slot_btnClicked. Speed, preset and cruise do not travel with a click:
 * slots keep them in the global context, where slot_btnClicked checks the preset and cruise
 * numbers before sending. Replies come back through HandlePtzReply, which moves to the GUI thread
 * and then corrects toggles and preset names. SetLiveView has to be called before the first click.
 */
#include "mainwindow/PTZContralWidget.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"
#include "controllers/ConfigureHandle.h"
#include "controllers/RealPlayHandle.h"
#include "mainwindow/PTZButtons.h"
#include "mainwindow/PtzFuncSetWidgetEx.h"
#include "mainwindow/PtzFunctionSetWidget.h"
#include "mainwindow/PtzSetupRequest.h"
#include "store/DataCenter.h"
#include "widgets/DimmedIcon.h"
#include "widgets/MySlider.h"
#include "widgets/PushButton.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QThread>
#include <QVBoxLayout>

#include <cstring>
#include <memory>

namespace {

// Both limits serve twice: InitCommands fills the combos from 1 up to them, and slot_btnClicked
// refuses numbers outside that range.
constexpr int kPresetCount = 255;
constexpr int kCruiseCount = 64;
// The light and wiper toggles' request: switch on or off, with the switch named by the value.
constexpr int kSwitchOn = 53;
constexpr int kSwitchOff = 54;
constexpr int kSwitchWiper = 1;
constexpr int kSwitchLight = 2;

// The camera functions whose running state the toggles show (scan, pattern, cruise, centre).
bool IsFunctionCode(int code)
{
    // InitCommands gives 14, 40, 44 and 48 to the cruise, centre, scan and pattern buttons; 41, 45
    // and 49 sit on no button of the panel. The light and wiper are left out because
    // FollowSwitchReply handles their replies.
    switch (code) {
    case 14:
    case 40:
    case 41:
    case 44:
    case 45:
    case 48:
    case 49:
        return true;
    default:
        return false;
    }
}

CInitLanguage *Language()
{
    return CInitLanguage::GetInstance();
}

}

// InitUi must run before InitCommands, which dereferences the buttons and relies on the signal
// connections made there. The dialogs come last and stay hidden until slot_btnConfig shows one.
PTZContralWidget::PTZContralWidget(QWidget *parent) : QFrame(parent)
{
    InitUi();
    InitCommands();
    m_pFunctionSet = new CPtzFunctionSetWidget(this);
    m_pFuncSetEx = new CPtzFuncSetWidgetEx(this);
    connect(m_pFunctionSet, &CPtzFunctionSetWidget::sig_btnClicked, this,
            &PTZContralWidget::slot_btnClicked);
    connect(m_pFuncSetEx, &CPtzFuncSetWidgetEx::sig_btnClicked, this,
            &PTZContralWidget::slot_btnClicked);
    // Until a live window is active the controls have nothing to act on, and show it.
    PtzWindowChannel shown;
    if (GetLiveWindowChannel(CGlobalContext::GetInstance()->m_nActiveLiveWnd, &shown)) {
        // A negative result means no factory is recorded for the device. It is then treated as 2,
        // which leaves the function toggles usable, since EnableControls turns them off only for
        // 1.
        const int recorded = GetDeviceFactory(shown.device);
        EnableControls(true, recorded < 0 ? 2 : recorded);
    } else {
        EnableControls(false, 0);
    }
}

// The dialogs exist once the constructor is done, so this can be called at any time after it. The
// panel keeps the handle too, for its own preset request in LoadPresetNames.
void PTZContralWidget::SetConfigure(CConfigureHandle *configure)
{
    m_pFunctionSet->SetConfigure(configure);
    m_pFuncSetEx->SetConfigure(configure);
    m_configure = configure;
}

// A width of 0 leaves the label free to take the size its layout gives it.
QLabel *PTZContralWidget::NewLabel(int width)
{
    auto *label = new QLabel(this);
    if (width > 0)
        label->setFixedWidth(width);
    return label;
}

// The button starts at 24 by 24. When the style call leaves both width and height above 0,
// setFixedSize replaces that minimum and maximum; otherwise the 24 by 24 stands.
CPushButton *PTZContralWidget::NewLensButton(bool plus)
{
    auto *button = new CPushButton(this);
    // Clicking a lens button leaves the keyboard focus where it was, for example in a combo being
    // typed into.
    button->setFocusPolicy(Qt::NoFocus);
    int width = 0;
    int height = 0;
    const QString group = plus ? QStringLiteral("PTZ_Camera_operation_ADD")
                               : QStringLiteral("PTZ_Camera_operation_DEL");
    button->setStyleSheet(
        CGlobalContext::GetInstance()->GetToolButtonStyle(group, width, height, false, false));
    button->setMinimumSize(24, 24);
    button->setMaximumSize(24, 24);
    if (width > 0 && height > 0)
        button->setFixedSize(width, height);
    return button;
}

// The disabled rule stands last in the style sheet on purpose: it has the same weight as the
// checked rule, so the later one wins and a toggle that is both checked and disabled shows the
// disabled picture. The three paths go in through one arg call, so a percent sign in a path is not
// taken for a placeholder.
CPushButton *PTZContralWidget::NewToggle()
{
    CGlobalContext *context = CGlobalContext::GetInstance();
    auto *button = new CPushButton(this);
    button->setCheckable(true);
    button->setMinimumSize(31, 17);
    button->setMaximumSize(31, 17);
    // A disabled switch is dimmed: it is disabled (and off) while the window has no live video.
    button->setStyleSheet(
        QStringLiteral("QToolButton{border:1px; background-image:url(%1);} "
                       "QToolButton:checked{ background-image:url(%2);} "
                       "QToolButton:disabled{ background-image:url(%3);}")
            .arg(context->GetIconPath(QStringLiteral("MainWnd"), QStringLiteral("off")),
                 context->GetIconPath(QStringLiteral("MainWnd"), QStringLiteral("on")),
                 context->GetIconPath(QStringLiteral("MainWnd"), QStringLiteral("off_disable"))));
    return button;
}

void PTZContralWidget::InitUi()
{
    CGlobalContext *context = CGlobalContext::GetInstance();
    // The style sheets set further down select the panel by this name, so the two must change
    // together. Selecting by name also keeps the background off the child widgets.
    setObjectName(QStringLiteral("PTZContralWidget"));

    m_pMainLayout = new QVBoxLayout(this);
    m_pMainLayout->setContentsMargins(9, 7, 9, 7);
    m_pMainLayout->setSpacing(5);
    m_pMainLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);

    m_pUpperLayout = new QHBoxLayout;
    m_pUpperLayout->setContentsMargins(0, 0, 0, 3);
    m_pUpperLayout->setSpacing(2);
    m_pMainLayout->addLayout(m_pUpperLayout);

    m_pPad = new CPTZButtons(this);
    m_pUpperLayout->addWidget(m_pPad);

    m_pLensLayout = new QGridLayout;
    m_pLensLayout->setContentsMargins(0, 0, 10, 0);
    m_pLensLayout->setHorizontalSpacing(0);
    m_pLensLayout->setVerticalSpacing(5);
    m_pUpperLayout->addLayout(m_pLensLayout);

    // Makes the picture label that heads a lens row; the key is the icon's name in the MainWnd
    // group.
    auto icon = [&](const char *key) {
        QLabel *label = NewLabel(0);
        label->setPixmap(
            QPixmap(context->GetIconPath(QStringLiteral("MainWnd"), QString::fromLatin1(key))));
        label->setAlignment(Qt::AlignCenter);
        return label;
    };
    m_pZoomIcon = icon("zoom");
    m_pApertureIcon = icon("aperture");
    m_pFocusIcon = icon("focus");
    m_pZoomPlus = NewLensButton(true);
    m_pZoomMinus = NewLensButton(false);
    m_pAperturePlus = NewLensButton(true);
    m_pApertureMinus = NewLensButton(false);
    m_pFocusPlus = NewLensButton(true);
    m_pFocusMinus = NewLensButton(false);
    m_pFocusMinus->setMinimumSize(0, 0);
    m_pLensLayout->addWidget(m_pZoomIcon, 0, 0);
    m_pLensLayout->addWidget(m_pZoomPlus, 0, 1);
    m_pLensLayout->addWidget(m_pZoomMinus, 0, 2);
    m_pLensLayout->addWidget(m_pApertureIcon, 1, 0);
    m_pLensLayout->addWidget(m_pAperturePlus, 1, 1);
    m_pLensLayout->addWidget(m_pApertureMinus, 1, 2);
    m_pLensLayout->addWidget(m_pFocusIcon, 2, 0);
    m_pLensLayout->addWidget(m_pFocusPlus, 2, 1);
    m_pLensLayout->addWidget(m_pFocusMinus, 2, 2);

    m_pSpeedLabel = NewLabel(60);
    m_pSpeedValue = NewLabel(0);
    m_pSpeedValue->setMinimumSize(30, 16);
    m_pSpeedValue->setMaximumSize(30, 16);
    m_pSpeedSlider = new CMySlider(this);

    m_pPresetLabel = NewLabel(60);
    m_pPresetCombo = new QComboBox(this);
    m_pPresetCombo->setEditable(true);
    m_pGotoPreset = new CPushButton(this);
    m_pGotoPreset->setMinimumSize(30, 23);
    m_pGotoPreset->setMaximumSize(35, 23);
    const QPixmap jump(
        context->GetIconPath(QStringLiteral("MainWnd"), QStringLiteral("preset_jump")));
    // The icon carries its own dimmed picture, so disabling the button in EnableControls is
    // visible without a style rule.
    m_pGotoPreset->setIcon(IconDimmedWhenDisabled(jump));
    m_pGotoPreset->setIconSize(jump.size());
    m_pGotoPreset->setStyleSheet(QStringLiteral("border-radius:3px"));

    m_pFunctionArea = new QWidget(this);
    m_pFunctionLayout = new QGridLayout(m_pFunctionArea);
    m_pFunctionLayout->setContentsMargins(0, 0, 0, 0);
    m_pFunctionLayout->setSpacing(4);
    m_pMainLayout->addWidget(m_pFunctionArea);

    m_pCruiseLabel = NewLabel(60);
    m_pCruiseLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pCruiseCombo = new QComboBox(this);
    m_pCruiseCombo->setEditable(true);
    m_pCruiseToggle = NewToggle();
    m_pConfigButton = new CPushButton(this);
    const QPixmap config(context->GetIconPath(QStringLiteral("MainWnd"), QStringLiteral("config")));
    m_pConfigButton->setIcon(IconDimmedWhenDisabled(config));
    m_pConfigButton->setIconSize(config.size());
    m_pConfigButton->setStyleSheet(
        QStringLiteral("border-top-right-radius:3px;border-bottom-right-radius:3px;"));

    m_pScanLabel = NewLabel(0);
    m_pScanToggle = NewToggle();
    m_pPatternLabel = NewLabel(0);
    m_pPatternToggle = NewToggle();
    m_pLightLabel = NewLabel(0);
    m_pLightToggle = NewToggle();
    m_pWiperLabel = NewLabel(0);
    m_pWiperToggle = NewToggle();

    // The grid has six columns. In rows 0 to 2 the label spans columns 0 and 1, so the speed row
    // is label 0-1, slider 2-4, value 5. Rows 3 and 4 each hold two label and toggle pairs,
    // starting at columns 0 and 3.
    m_pFunctionLayout->addWidget(m_pSpeedLabel, 0, 0, 1, 2);
    m_pFunctionLayout->addWidget(m_pSpeedSlider, 0, 2, 1, 3);
    m_pFunctionLayout->addWidget(m_pSpeedValue, 0, 5);
    m_pFunctionLayout->addWidget(m_pPresetLabel, 1, 0, 1, 2);
    m_pFunctionLayout->addWidget(m_pPresetCombo, 1, 2, 1, 2);
    m_pFunctionLayout->addWidget(m_pGotoPreset, 1, 4);
    m_pFunctionLayout->addWidget(m_pCruiseLabel, 2, 0, 1, 2);
    m_pFunctionLayout->addWidget(m_pCruiseCombo, 2, 2, 1, 2);
    m_pFunctionLayout->addWidget(m_pCruiseToggle, 2, 4);
    m_pFunctionLayout->addWidget(m_pConfigButton, 2, 5);
    m_pFunctionLayout->addWidget(m_pScanLabel, 3, 0);
    m_pFunctionLayout->addWidget(m_pScanToggle, 3, 1, 1, 2);
    m_pFunctionLayout->addWidget(m_pPatternLabel, 3, 3);
    m_pFunctionLayout->addWidget(m_pPatternToggle, 3, 4);
    m_pFunctionLayout->addWidget(m_pLightLabel, 4, 0);
    m_pFunctionLayout->addWidget(m_pLightToggle, 4, 1, 1, 2);
    m_pFunctionLayout->addWidget(m_pWiperLabel, 4, 3);
    m_pFunctionLayout->addWidget(m_pWiperToggle, 4, 4);

    // The width is fixed here, before the slider check below reads it. With a side width of 240
    // and margins of 12 on both sides the panel is 216 wide.
    const QMargins margins = context->GetMainSideContentMargins();
    setFixedWidth(context->GetMainSideWidth() - margins.left() - margins.right());
    if (context->GetOemType() == CGlobalContext::OEM_VANDEL) {
        setStyleSheet(QStringLiteral("QWidget#PTZContralWidget{background:rgb(0,0,0);};"));
        for (QLabel *label :
             {m_pZoomIcon, m_pApertureIcon, m_pFocusIcon, m_pSpeedLabel, m_pPresetLabel,
              m_pCruiseLabel, m_pScanLabel, m_pPatternLabel, m_pLightLabel, m_pWiperLabel})
            label->setStyleSheet(QStringLiteral("color:rgb(255,255,255)"));
    } else {
        setStyleSheet(QStringLiteral("QWidget#PTZContralWidget{%1}")
                          .arg(context->GetStyleValue(QStringLiteral("/MultiView/MAIN_BKGround"))));
    }
    // Below 220 the row is too narrow for the slider with its end buttons, so they are hidden; a
    // panel 216 wide loses them, one 220 wide keeps them.
    if (width() < 220)
        m_pSpeedSlider->SetButtonsVisible(false);

    // The slider drives two receivers: the label shows the number, the slot stores it for the
    // commands.
    connect(m_pSpeedSlider, &CMySlider::valueChanged, m_pSpeedValue,
            qOverload<int>(&QLabel::setNum));
    connect(m_pSpeedSlider, &CMySlider::valueChanged, this,
            &PTZContralWidget::slot_SpeedValueChange);
    // These buttons report a click as a command number and a value, and share one slot. A new
    // command button needs an entry here and a number in InitCommands. The configuration button is
    // absent because it opens a dialog and sends nothing.
    const CPushButton *buttons[] = {m_pPad->m_pBtnUp,
                                    m_pPad->m_pBtnUpRight,
                                    m_pPad->m_pBtnUpLeft,
                                    m_pPad->m_pBtnRight,
                                    m_pPad->m_pBtnDown,
                                    m_pPad->m_pBtnDownLeft,
                                    m_pPad->m_pBtnDownRight,
                                    m_pPad->m_pBtnLeft,
                                    m_pPad->m_pBtnCentre,
                                    m_pZoomPlus,
                                    m_pZoomMinus,
                                    m_pAperturePlus,
                                    m_pApertureMinus,
                                    m_pFocusPlus,
                                    m_pFocusMinus,
                                    m_pGotoPreset,
                                    m_pCruiseToggle,
                                    m_pScanToggle,
                                    m_pPatternToggle,
                                    m_pLightToggle,
                                    m_pWiperToggle};
    for (const CPushButton *button : buttons)
        connect(button, &CPushButton::sig_btnClick, this, &PTZContralWidget::slot_btnClicked);
    connect(m_pConfigButton, &CPushButton::clicked, this, &PTZContralWidget::slot_btnConfig);
    // Connected while the combos are still empty, so that filling them in InitCommands already
    // stores the first preset and cruise number.
    connect(m_pPresetCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &PTZContralWidget::slot_PointValueChange);
    connect(m_pCruiseCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &PTZContralWidget::slot_CruiseValueChange);

    // Last, because it sets text and tips on widgets that must all exist by now.
    InitTexts();
}

void PTZContralWidget::InitTexts()
{
    m_pSpeedLabel->setText(Language()->Translate(QStringLiteral("PTZ.Speed")));
    m_pPresetLabel->setText(Language()->Translate(QStringLiteral("PTZ.Prepoint")));
    m_pCruiseLabel->setText(Language()->Translate(QStringLiteral("PTZ.LoopPoint")));
    m_pScanLabel->setText(Language()->Translate(QStringLiteral("PTZ.Scan")));
    m_pPatternLabel->setText(Language()->Translate(QStringLiteral("PTZ.Pattern")));
    m_pLightLabel->setText(Language()->Translate(QStringLiteral("PTZ.Light")));
    m_pWiperLabel->setText(Language()->Translate(QStringLiteral("PTZ.Wiper")));

    // The pad, the lens buttons and the toggles show pictures only: each says on hover what it
    // does, and each lens row's picture what the row's buttons move.
    const std::pair<QWidget *, QString> tips[] = {
        {m_pPad->m_pBtnUp, Language()->Translate(QStringLiteral("Hint.PTZ up"))},
        {m_pPad->m_pBtnDown, Language()->Translate(QStringLiteral("Hint.PTZ down"))},
        {m_pPad->m_pBtnLeft, Language()->Translate(QStringLiteral("Hint.PTZ left"))},
        {m_pPad->m_pBtnRight, Language()->Translate(QStringLiteral("Hint.PTZ right"))},
        {m_pPad->m_pBtnUpLeft, Language()->Translate(QStringLiteral("Hint.PTZ up left"))},
        {m_pPad->m_pBtnUpRight, Language()->Translate(QStringLiteral("Hint.PTZ up right"))},
        {m_pPad->m_pBtnDownLeft, Language()->Translate(QStringLiteral("Hint.PTZ down left"))},
        {m_pPad->m_pBtnDownRight, Language()->Translate(QStringLiteral("Hint.PTZ down right"))},
        {m_pPad->m_pBtnCentre, Language()->Translate(QStringLiteral("Hint.PTZ auto pan"))},
        {m_pZoomIcon, Language()->Translate(QStringLiteral("Hint.Zoom"))},
        {m_pFocusIcon, Language()->Translate(QStringLiteral("Hint.Focus"))},
        {m_pApertureIcon, Language()->Translate(QStringLiteral("Hint.Iris"))},
        {m_pZoomPlus, Language()->Translate(QStringLiteral("Hint.Zoom in"))},
        {m_pZoomMinus, Language()->Translate(QStringLiteral("Hint.Zoom out"))},
        {m_pFocusPlus, Language()->Translate(QStringLiteral("Hint.Focus plus"))},
        {m_pFocusMinus, Language()->Translate(QStringLiteral("Hint.Focus minus"))},
        {m_pAperturePlus, Language()->Translate(QStringLiteral("Hint.Iris open"))},
        {m_pApertureMinus, Language()->Translate(QStringLiteral("Hint.Iris close"))},
        {m_pGotoPreset, Language()->Translate(QStringLiteral("Hint.Go to preset"))},
        {m_pCruiseToggle, Language()->Translate(QStringLiteral("Hint.Start or stop cruise"))},
        {m_pConfigButton, Language()->Translate(QStringLiteral("Hint.Cruise settings"))},
        {m_pScanToggle, Language()->Translate(QStringLiteral("Hint.Start or stop scan"))},
        {m_pPatternToggle, Language()->Translate(QStringLiteral("Hint.Start or stop pattern"))},
        {m_pLightToggle, Language()->Translate(QStringLiteral("Hint.Light on or off"))},
        {m_pWiperToggle, Language()->Translate(QStringLiteral("Hint.Wiper on or off"))},
    };
    for (const auto &tip : tips)
        tip.first->setToolTip(tip.second);
}

// The numbers must agree with the code that tests them: 11 and 14 with slot_btnClicked, 14, 40, 44
// and 48 with IsFunctionCode. The light and wiper toggles carry 16 and 15 here, while
// FollowSwitchReply recognises their replies by 53 or 54 with the value 2 or 1.
void PTZContralWidget::InitCommands()
{
    m_pPad->m_pBtnUp->SetCommand(0);
    m_pPad->m_pBtnDown->SetCommand(1);
    m_pPad->m_pBtnLeft->SetCommand(2);
    m_pPad->m_pBtnRight->SetCommand(3);
    m_pPad->m_pBtnUpLeft->SetCommand(32);
    m_pPad->m_pBtnUpRight->SetCommand(33);
    m_pPad->m_pBtnDownLeft->SetCommand(34);
    m_pPad->m_pBtnDownRight->SetCommand(35);
    m_pPad->m_pBtnCentre->SetCommand(40);
    m_pZoomPlus->SetCommand(4);
    m_pZoomMinus->SetCommand(5);
    m_pFocusPlus->SetCommand(6);
    m_pFocusMinus->SetCommand(7);
    m_pAperturePlus->SetCommand(8);
    m_pApertureMinus->SetCommand(9);
    m_pGotoPreset->SetCommand(11);
    const std::pair<CPushButton *, int> toggles[] = {{m_pCruiseToggle, 14},
                                                     {m_pWiperToggle, 15},
                                                     {m_pLightToggle, 16},
                                                     {m_pScanToggle, 44},
                                                     {m_pPatternToggle, 48}};
    for (const auto &toggle : toggles) {
        toggle.first->SetCommand(toggle.second);
        toggle.first->SetToggleMode(true);
    }

    // The first item added to an empty combo becomes current and fires currentIndexChanged, so
    // m_nPtzCruise is 1 from here on without a click.
    for (int i = 1; i <= kCruiseCount; ++i)
        m_pCruiseCombo->addItem(QString::number(i));
    m_pCruiseCombo->setCurrentIndex(0);
    // Each item carries its number as data besides its text. The text may later become a name,
    // while the data keeps the number that is sent to the camera.
    for (int i = 1; i <= kPresetCount; ++i)
        m_pPresetCombo->addItem(QString::number(i), i);
    m_pSpeedSlider->SetRange(1, 15);
    m_pSpeedSlider->setValue(8);
    // The slot and the label are also set directly, so the stored speed and the shown one are 8
    // whether or not the slider signals this first value.
    slot_SpeedValueChange(8);
    m_pSpeedValue->setNum(8);
}

// Receives the clicks of the panel and of both dialogs, so the range checks apply to all of them.
// The numbers checked are those the combo slots last stored, not the text now in the combos.
void PTZContralWidget::slot_btnClicked(int code, int value)
{
    CORVANE_ASSERT_GUI_THREAD();
    CGlobalContext *context = CGlobalContext::GetInstance();
    // A typed preset or cruise number that names none would reach the camera as 0 or as a
    // number the device record cannot hold: such a click sends nothing.
    if (code == 11) {
        // An entry typed into the combo, such as 300, has no item data and is stored as 0, so it
        // is refused here.
        const int preset = context->m_nPtzPreset;
        if (preset < 1 || preset > kPresetCount)
            return;
    } else if (code == 14) {
        const int cruise = context->m_nPtzCruise;
        if (cruise < 1 || cruise > kCruiseCount) {
            // The click has already switched the toggle on. As nothing is sent, no reply would put
            // it back, so it is done here.
            m_pCruiseToggle->EmitBtnChecked(false);
            return;
        }
    }
    // Success is not known yet: the toggles are corrected later, when the reply reaches
    // HandlePtzReplyHere.
    m_liveView->SendPtzCommand(code, value, 0);
}

// Opens the dialog that suits the device of the active window: factory 2 gets the function-set
// dialog, other known ones the Ex dialog.
void PTZContralWidget::slot_btnConfig()
{
    CORVANE_ASSERT_GUI_THREAD();
    const int window = CGlobalContext::GetInstance()->m_nActiveLiveWnd;
    PtzWindowChannel shown;
    if (!GetLiveWindowChannel(window, &shown))
        return;
    const int fac = GetDeviceFactory(shown.device);
    // Unlike the enabling of the controls, which takes an unknown factory as 2, this opens nothing
    // when none is recorded.
    if (fac < 0)
        return;
    if (fac == 2) {
        // Init ties the dialog to the window and channel before it is shown. OnActiveWndChanged
        // hides it again when another live window takes over.
        m_pFunctionSet->Init(window, shown.device, shown.channel);
        m_pFunctionSet->show();
    } else {
        m_pFuncSetEx->Init(window, shown.device, shown.channel);
        m_pFuncSetEx->show();
    }
}

// slot_btnClicked passes no speed along, so the global context is where the panel leaves it.
void PTZContralWidget::slot_SpeedValueChange(int value)
{
    CORVANE_ASSERT_GUI_THREAD();
    CGlobalContext::GetInstance()->m_nPtzSpeed = value;
}

// Reads the item's data and not its text: after SetPresetItemText the text may be "12-Gate", which
// converts to 0, while the data is still 12. An index without data, or -1, stores 0, which
// slot_btnClicked refuses.
void PTZContralWidget::slot_PointValueChange(int index)
{
    CORVANE_ASSERT_GUI_THREAD();
    CGlobalContext::GetInstance()->m_nPtzPreset = m_pPresetCombo->itemData(index).toInt();
}

// Cruise items are never renamed, so the text is the number. An entered 70 is stored as 70 and
// letters as 0; slot_btnClicked refuses both.
void PTZContralWidget::slot_CruiseValueChange(int)
{
    CORVANE_ASSERT_GUI_THREAD();
    CGlobalContext::GetInstance()->m_nPtzCruise = m_pCruiseCombo->currentText().toInt();
}

void PTZContralWidget::GetSpeed(int *speed) const
{
    if (speed)
        *speed = m_pSpeedSlider->Value();
}

// Gives the number of the current item, even when the item shows a name. A null pointer is
// ignored, as in the other two getters.
void PTZContralWidget::GetPresetNo(int *preset) const
{
    if (preset)
        *preset = m_pPresetCombo->currentData().toInt();
}

// The text of an editable combo includes what is being typed, so this can differ from
// m_nPtzCruise, which changes only with the current index.
void PTZContralWidget::GetCruiseNo(int *cruise) const
{
    if (cruise)
        *cruise = m_pCruiseCombo->currentText().toInt();
}

// The speed slider and the two combos stay usable in any state, since they only store choices.
// Checked states are not touched; callers set those separately.
void PTZContralWidget::EnableControls(bool enable, int fac)
{
    m_pPad->setEnabled(enable);
    for (CPushButton *button : {m_pZoomPlus, m_pZoomMinus, m_pAperturePlus, m_pApertureMinus,
                                m_pFocusPlus, m_pFocusMinus, m_pGotoPreset, m_pConfigButton})
        button->setEnabled(enable);
    // The function toggles need more than a live channel: with enable true and factory 1 the pad
    // and lens buttons work while these five stay disabled.
    for (CPushButton *button :
         {m_pCruiseToggle, m_pScanToggle, m_pPatternToggle, m_pLightToggle, m_pWiperToggle})
        button->setEnabled(enable && fac != 1);
}

// Sets all four buttons on each call, so at most one is on: mode 2 switches pattern on and the
// other three off, and 0 or an unknown mode switches all off.
void PTZContralWidget::CheckFunctionMode(int mode)
{
    m_pScanToggle->EmitBtnChecked(mode == 1);
    m_pPatternToggle->EmitBtnChecked(mode == 2);
    m_pCruiseToggle->EmitBtnChecked(mode == 3);
    m_pPad->m_pBtnCentre->EmitBtnChecked(mode == 4);
}

// Brings the panel in line with the window: first the enabled state, then the toggles, then the
// preset names. It also has to forget the light and wiper state of the channel shown before.
void PTZContralWidget::OnActiveWndChanged(int window)
{
    // No live window is active: nothing to act on, the controls say so.
    if (window < 0 || window >= CPlayWindows::Count(CPlayWindows::LIVE)) {
        EnableControls(false, 0);
        // With no channel behind the window this only puts the plain numbers back into the preset
        // combo.
        LoadPresetNames(window, true);
        return;
    }
    PtzWindowChannel shown;
    if (GetLiveWindowChannel(window, &shown)) {
        const int recorded = GetDeviceFactory(shown.device);
        EnableControls(true, recorded < 0 ? 2 : recorded);
        CHANNEL_PTZ_STATE state;
        // The call returns 0 when the store has a state for the channel. Otherwise the local state
        // holds nothing usable, so known guards each read of it and everything counts as off.
        const bool known = CDataCenter::GetInstance()->GetChannelPtzState(
                               PtzChannelKey(shown.device, shown.channel), &state) == 0;
        CheckFunctionMode(known ? state.FunctionMode : 0);
        m_bLightOn = known && state.LightFlag != 0;
        m_bWiperOn = known && state.WiperFlag != 0;
    } else {
        EnableControls(false, 0);
        CheckFunctionMode(0);
        m_bLightOn = m_bWiperOn = false;
    }
    // Runs for both branches, so a window without video shows both switches off instead of those
    // of the previous channel.
    m_pLightToggle->EmitBtnChecked(m_bLightOn);
    m_pWiperToggle->EmitBtnChecked(m_bWiperOn);
    // Both dialogs were initialised for a particular window and channel; left open they would go
    // on showing the old one.
    m_pFunctionSet->hide();
    m_pFuncSetEx->hide();
    // Passing true lets a list missing from the cache be fetched. The names then arrive through
    // HandlePtzReplyHere.
    LoadPresetNames(window, true);
}

void PTZContralWidget::FollowSwitchReply(int device, int channel, int code, int value, bool done)
{
    // Nothing reports the light or the wiper back from the camera: the panel remembers what the
    // replies said, and a switch the camera did not make shows again what was last made (also
    // after two quick clicks that both failed). Only while the toggles still show the channel
    // the request was for: a window change has set them from that window's channel.
    if (code != kSwitchOn && code != kSwitchOff)
        return;
    // The value picks a toggle and its remembered flag as a pair, so the end of the method serves
    // both switches. Any other value leaves toggle null and the reply is ignored.
    CPushButton *toggle = nullptr;
    bool *made = nullptr;
    if (value == kSwitchLight) {
        toggle = m_pLightToggle;
        made = &m_bLightOn;
    } else if (value == kSwitchWiper) {
        toggle = m_pWiperToggle;
        made = &m_bWiperOn;
    }
    PtzWindowChannel shown;
    if (!toggle || !GetLiveWindowChannel(CGlobalContext::GetInstance()->m_nActiveLiveWnd, &shown) ||
        shown.device != device || shown.channel != channel)
        return;
    // On success only the flag changes, because the click already moved the toggle. For example,
    // code 53 with value 2 sets m_bLightOn to true when done; when it failed, the toggle returns
    // to the old m_bLightOn.
    if (done)
        *made = code == kSwitchOn;
    else
        toggle->EmitBtnChecked(*made);
}

// Row i stands for preset i + 1. Only the texts change, not the item data, and rows added by
// typing beyond the first 255 are left alone.
void PTZContralWidget::ResetPresetTexts()
{
    for (int i = 0; i < kPresetCount && i < m_pPresetCombo->count(); ++i)
        m_pPresetCombo->setItemText(i, QString::number(i + 1));
}

// Fills the combo from the store's cache. A window without a channel or a device without a known
// factory gets plain numbers, and factories other than 2 leave the texts as they are. With request
// true a missing list is asked for and the method returns; the reply calls it again with request
// false, so an answer that brings no list cannot start an endless round of requests.
void PTZContralWidget::LoadPresetNames(int window, bool request)
{
    PtzWindowChannel shown;
    if (!GetLiveWindowChannel(window, &shown)) {
        ResetPresetTexts();
        return;
    }
    const std::string key = PtzChannelKey(shown.device, shown.channel);
    CDataCenter *store = CDataCenter::GetInstance();
    const bool cached = store->HasPtzPresets(key);
    const int fac = GetDeviceFactory(shown.device);
    if (fac < 0) {
        ResetPresetTexts();
        return;
    }
    if (fac != 2)
        return;
    if (!cached && request) {
        if (m_configure)
            m_configure->PtzGetPresets(MakePtzSetupTarget(0, shown.device, shown.channel), true);
        return;
    }
    auto list = std::make_unique<PTZ_PRESET_CONFIG>();
    // Cleared first, so that a field the store does not fill reads as zero.
    std::memset(list.get(), 0, sizeof *list);
    // Also reached without a cached list when request is false; the texts then stay unchanged.
    if (!store->GetPtzPresetList(key, list.get()))
        return;
    for (int i = 0; i < list->count; ++i)
        SetPresetItemText(list->points[i]);
    // An empty list gives the loop nothing to write, so the names of an earlier channel would stay
    // without this.
    if (list->count == 0)
        ResetPresetTexts();
}

// Preset numbers start at 1 and rows at 0, so preset 12 is row 11. A number of 0 or above the row
// count has no row and is skipped.
void PTZContralWidget::SetPresetItemText(const PTZ_PRESET_POINT &point)
{
    const int number = point.presetNo;
    if (number == 0 || number > m_pPresetCombo->count())
        return;
    // The length is bounded by the size of the array, so a name that fills it without a closing
    // zero is not read past its end.
    const QString name =
        QString::fromUtf8(point.name, int(qstrnlen(point.name, sizeof point.name)));
    // Preset 12 named Gate shows as "12-Gate", without a name as "12". The name is inserted last,
    // so a percent sign in it is not taken for a placeholder.
    m_pPresetCombo->setItemText(number - 1, name.isEmpty()
                                                ? QString::number(number)
                                                : QStringLiteral("%1-%2").arg(number).arg(name));
}

// Work runs at once when the caller is already on the widget's thread; otherwise it is queued
// there and this returns before it is done.
void PTZContralWidget::HandlePtzReply(const MODEL_MESSAGE_HEAD &request,
                                      const MODEL_MESSAGE_HEAD &reply)
{
    if (QThread::currentThread() == thread()) {
        HandlePtzReplyHere(request, reply);
        return;
    }
    // Both heads are captured by value, because the caller's references may be gone when the call
    // runs. With the panel as context object, a call still waiting is dropped if the panel is
    // destroyed.
    QMetaObject::invokeMethod(
        this, [this, request, reply]() { HandlePtzReplyHere(request, reply); },
        Qt::QueuedConnection);
}

void PTZContralWidget::HandlePtzReplyHere(const MODEL_MESSAGE_HEAD &request,
                                          const MODEL_MESSAGE_HEAD &reply)
{
    switch (request.command) {
    case CMD_PTZ_GET_PRESETS:
    case CMD_PTZ_ADD_POINT:
    case CMD_PTZ_DEL_POINT: {
        // Both dialogs get the reply, whichever of them is open.
        m_pFunctionSet->HandlePtzReply(request, reply);
        m_pFuncSetEx->HandlePtzReply(request, reply);
        CGlobalContext *context = CGlobalContext::GetInstance();
        const int active = context->m_nActiveLiveWnd;
        PtzWindowChannel shown;
        const PtzSetupTarget target = PtzSetupTarget::Decode(request);
        // The names are reloaded only when the reply is for the channel the active window shows; a
        // late reply for another channel must not rename the presets on view.
        if (GetLiveWindowChannel(active, &shown) && shown.device == target.deviceId &&
            shown.channel == target.channel)
            LoadPresetNames(active, false);
        break;
    }
    // The panel shows cruises as bare numbers, so only the dialogs have something to update.
    case CMD_PTZ_GET_CRUISE:
    case CMD_PTZ_ADD_TRACE_POINT:
    case CMD_PTZ_DEL_TRACE_POINT:
        m_pFunctionSet->HandlePtzReply(request, reply);
        m_pFuncSetEx->HandlePtzReply(request, reply);
        break;
    case CMD_PTZ_CONTROL: {
        // Called for every control reply; it ignores codes other than the two switch codes. A
        // result of 0 counts as done.
        const PtzControlRequest control = PtzControlRequest::Decode(request);
        FollowSwitchReply(control.deviceId, control.channel, control.code, control.value,
                          reply.result == 0);
        // Moves, lens steps and preset jumps do not change the running function, so the toggles
        // stay as they are.
        if (!IsFunctionCode(control.code))
            break;
        CHANNEL_PTZ_STATE state;
        const bool known = CDataCenter::GetInstance()->GetChannelPtzState(
                               PtzChannelKey(control.deviceId, control.channel), &state) == 0;
        // The mode comes from the store and not from the request, so the toggles follow what is
        // recorded whether or not the command succeeded.
        CheckFunctionMode(known ? state.FunctionMode : 0);
        break;
    }
    default:
        break;
    }
}
